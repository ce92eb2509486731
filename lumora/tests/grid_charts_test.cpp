// The overview chart grid: 3 x 3 layout, Chart1's look at the first activation, copying chart
// settings, legends under the mouse and the chart editor.
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTest>

#include "main_fixture.h"
#include "wait.h"

using namespace testing_support;

namespace {

Auftrag geraete(const QString &messnr, std::array<QString, 9> names)
{
    Auftrag a;
    a.messnr = messnr;
    a.names = names;
    return a;
}

void mausUeber(QWidget *w)
{
    QMouseEvent ev(QEvent::MouseMove, QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
    QApplication::sendEvent(w, &ev);
}

}  // namespace

class LumoraGrid : public LumoraFixture {
protected:
    QFrame *chartPanel() { return widget<QFrame>("ChartPanel"); }
};

// Cells of client width div 3 by client height div 3, top-left corners at (c*w+1, r*h+1),
// positions row by row; the voltage chart reaches up to 10 pixels below the comment memo.
TEST_F(LumoraGrid, NineChartsFillAThreeByThreeGrid)
{
    start();
    window->show();
    for (const QSize panel : {QSize(600, 450), QSize(601, 452)}) {
        SCOPED_TRACE(panel.width());
        chartPanel()->resize(panel);  // the resize lays the charts out
        for (int d = 1; d <= 9; ++d) {
            const int r = (d - 1) / 3, c = (d - 1) % 3;
            EXPECT_EQ(chart(d)->geometry(), QRect(c * 200 + 1, r * 150 + 1, 200, 150)) << d;
            EXPECT_TRUE(chart(d)->isVisibleTo(window.get()));
            EXPECT_TRUE(chart(d)->isEnabled());
        }
    }
    EXPECT_EQ(chart(1)->objectName(), QStringLiteral("Chart1"));
    EXPECT_EQ(chart(5)->objectName(), QStringLiteral("chart5"));
    QWidget *kopf = widget("KopfdatenPanel");
    QWidget *memo = widget("Kommentar");
    kopf->resize(324, 700);
    window->ChartsAnordnen();
    const QRect u = spannungChart()->geometry();
    EXPECT_EQ(u.height(), 700 - memo->y() - memo->height() - 10);
    EXPECT_EQ(u.bottom(), 699);
    EXPECT_EQ(u.width(), 324);
}

// The voltage chart keeps to the bottom of the header panel and reaches up to 10 pixels below the
// comment memo whatever size the window takes, growing or shrinking.
TEST_F(LumoraGrid, VoltageChartFollowsTheWindow)
{
    start();
    window->resize(800, 600);
    window->show();
    QApplication::processEvents();
    window->FormActivate();
    QWidget *kopf = widget("KopfdatenPanel");
    QWidget *memo = widget("Kommentar");
    for (const QSize groesse : {QSize(1400, 1000), QSize(900, 650), QSize(1280, 1024), QSize(800, 600)}) {
        SCOPED_TRACE(groesse.height());
        window->setWindowState(Qt::WindowNoState);
        window->resize(groesse);
        QApplication::processEvents();
        ASSERT_EQ(window->size(), groesse);
        const QRect u = spannungChart()->geometry();
        EXPECT_EQ(u.height(), kopf->height() - memo->y() - memo->height() - 10);
        EXPECT_EQ(u.bottom(), kopf->height() - 1);
        EXPECT_EQ(u.left(), 0);
        EXPECT_EQ(u.width(), kopf->width());
        EXPECT_GT(u.height(), 0);
        EXPECT_EQ(chart(9)->geometry().bottom(), chartPanel()->height() / 3 * 3);
    }
}

// The first activation gives every chart Chart1's look and maximises the window; later layouts
// no longer copy it.
TEST_F(LumoraGrid, FirstActivationCopiesTheLookOfChart1Once)
{
    start();
    EXPECT_TRUE(window->ErsteAktivierung);
    EXPECT_TRUE(chart(4)->xAxis->label().isEmpty());
    window->show();
    window->FormActivate();
    EXPECT_FALSE(window->ErsteAktivierung);
    EXPECT_TRUE(window->windowState() & Qt::WindowMaximized);
    for (int d = 2; d <= 9; ++d) {
        SCOPED_TRACE(d);
        QCustomPlot *c = chart(d);
        EXPECT_EQ(c->xAxis->label(), QStringLiteral("h"));
        EXPECT_EQ(c->yAxis->label(), QStringLiteral("mA"));
        EXPECT_EQ(c->yAxis2->label(), QStringLiteral("°C"));
        EXPECT_FALSE(c->yAxis2->grid()->visible());
        EXPECT_TRUE(chartgitter::Ticker(c->xAxis).DatumZeit);
        EXPECT_EQ(chartgitter::Ticker(c->xAxis).DatumZeitformat, QStringLiteral("dd.mm  hh:mm"));
        EXPECT_EQ(chartgitter::Ticker(c->yAxis).Wertformat, QStringLiteral("#,##0.0"));
        EXPECT_EQ(chartgitter::Ticker(c->yAxis2).Wertformat, QStringLiteral("#,##0"));
        EXPECT_DOUBLE_EQ(c->xAxis->tickLabelRotation(), chart(1)->xAxis->tickLabelRotation());
        EXPECT_EQ(c->axisRect()->insetLayout()->insetAlignment(0), Qt::AlignTop | Qt::AlignRight);
        EXPECT_FALSE(c->legend->visible());
        EXPECT_EQ(c->interactions(), QCP::Interactions());
    }
    chart(1)->yAxis->setLabel(QStringLiteral("neu"));
    window->FormActivate();
    chartPanel()->resize(chartPanel()->width() + 30, chartPanel()->height());
    EXPECT_EQ(chart(2)->yAxis->label(), QStringLiteral("mA"));
}

// A layout shows the charts of positions without a device again, empty and without a title.
TEST_F(LumoraGrid, ResizeShowsChartsOfEmptyPositionsAgain)
{
    start({geraete("G1", {QStringLiteral("A")})});
    insertRange(keys[0], 1, 3);
    pick("G1");
    EXPECT_FALSE(chart(2)->isVisibleTo(window.get()));
    window->show();
    chartPanel()->resize(612, 480);
    for (int d = 2; d <= 9; ++d) {
        EXPECT_TRUE(chart(d)->isVisibleTo(window.get())) << d;
        EXPECT_EQ(chart(d)->graph(0)->dataCount(), 0);
        EXPECT_EQ(chartgitter::Titel(chart(d)), QString());
    }
    EXPECT_EQ(chartgitter::Titel(chart(1)), QStringLiteral("A"));
    EXPECT_EQ(chart(1)->graph(0)->dataCount(), 3);
}

// Switching "Temp" off in chart 5's legend switches it off in all nine charts, which also take
// chart 5's axes and series settings; titles and data stay.
TEST_F(LumoraGrid, LegendClickCopiesSeriesAndAxesOfThatChart)
{
    std::array<QString, 9> names;
    for (int d = 1; d <= 9; ++d)
        names[size_t(d - 1)] = QStringLiteral("G%1").arg(d);
    start({geraete("L1", names)});
    insertRange(keys[0], 1, 6);
    pick("L1");
    QCustomPlot *c5 = chart(5);
    chartgitter::FestSetzen(c5->yAxis, 0, 3);
    chartgitter::FestSetzen(c5->xAxis, zeitpunkt(2), zeitpunkt(4));
    chartgitter::SetStairs(c5->graph(1), true, true);
    c5->graph(0)->setPen(QPen(Qt::green));
    chartgitter::SetAktiv(c5->graph(2), false);
    window->ChartClickLegend(c5);
    for (int d = 1; d <= 9; ++d) {
        SCOPED_TRACE(d);
        QCustomPlot *c = chart(d);
        EXPECT_FALSE(c->graph(2)->visible());
        EXPECT_TRUE(c->graph(0)->visible());
        EXPECT_EQ(c->yAxis->range(), QCPRange(0, 3));
        EXPECT_FALSE(chartgitter::Automatisch(c->xAxis));
        EXPECT_NEAR(c->xAxis->range().upper, zeitpunkt(4), 1e-9);
        EXPECT_DOUBLE_EQ(c->yAxis2->range().upper, 145);
        EXPECT_TRUE(chartgitter::InvertedStairs(c->graph(1)));
        EXPECT_EQ(c->graph(1)->lineStyle(), QCPGraph::lsStepRight);
        EXPECT_EQ(c->graph(0)->pen().color(), QColor(Qt::green));
        EXPECT_EQ(chartgitter::Titel(c), names[size_t(d - 1)]);
        EXPECT_EQ(c->graph(0)->dataCount(), 6);
        EXPECT_FALSE(c->legend->visible());
    }
    // The real legend: a click on the entry switches the series and copies to the others.
    window->show();
    QCustomPlot *c3 = chart(3);
    c3->resize(400, 300);
    window->ChartMouseMove(c3);
    c3->replot();
    QCPAbstractLegendItem *eintrag = c3->legend->itemWithPlottable(c3->graph(2));
    ASSERT_TRUE(eintrag);
    const QPoint p = eintrag->outerRect().center();
    QTest::mouseClick(c3, Qt::LeftButton, Qt::NoModifier, p);
    // It takes effect once it is sure to be no double click.
    const auto alleAn = [&] {
        for (int d = 1; d <= 9; ++d)
            if (!chart(d)->graph(2)->visible())
                return false;
        return true;
    };
    EXPECT_TRUE(testing_support::waitFor(alleAn));
    for (int d = 1; d <= 9; ++d)
        EXPECT_TRUE(chart(d)->graph(2)->visible()) << d;

    // Nothing is copied while the program closes.
    AppClosing = true;
    chartgitter::SetAktiv(c5->graph(0), false);
    window->ChartClickLegend(c5);
    EXPECT_TRUE(chart(1)->graph(0)->visible());
}

// Every legend of the ten charts has one check-box entry per series, ticked while the series is
// on; the box is drawn, and drawn differently when the series is off.
TEST_F(LumoraGrid, LegendsHaveOneCheckBoxPerSeries)
{
    start();
    window->show();
    window->FormActivate();
    QList<QCustomPlot *> charts{spannungChart()};
    for (int d = 1; d <= 9; ++d)
        charts << chart(d);
    for (QCustomPlot *c : charts) {
        SCOPED_TRACE(c->objectName().toStdString());
        ASSERT_EQ(c->legend->itemCount(), c->graphCount());
        for (int k = 0; k < c->graphCount(); ++k) {
            auto *e = dynamic_cast<TLegendenEintrag *>(c->legend->item(k));
            ASSERT_TRUE(e) << k;
            EXPECT_EQ(e->plottable(), c->graph(k));
            EXPECT_TRUE(e->Angehakt());
        }
    }
    QCustomPlot *c = chart(4);
    c->resize(400, 300);
    c->legend->setVisible(true);
    auto *e = dynamic_cast<TLegendenEintrag *>(c->legend->item(1));
    auto kaestchen = [&] {
        c->replot();
        return c->toPixmap(400, 300).toImage().copy(e->Kaestchen());
    };
    const QImage an = kaestchen();
    chartgitter::SetAktiv(c->graph(1), false);
    EXPECT_FALSE(e->Angehakt());
    const QImage aus = kaestchen();
    ASSERT_FALSE(an.isNull());
    EXPECT_NE(an, aus);
    // The box is a frame: its corner pixel is drawn, its inside white when off.
    EXPECT_LT(aus.pixelColor(0, 0).lightness(), 200);
    EXPECT_EQ(aus.pixelColor(aus.width() / 2, aus.height() / 2), QColor(Qt::white));
}

// Only the chart under the mouse shows its legend; panels and header controls hide all legends
// and keep the chart under the mouse.
TEST_F(LumoraGrid, LegendOnlyUnderTheMouse)
{
    start();
    auto sichtbar = [&] {
        QList<int> v;
        for (int d = 1; d <= 9; ++d)
            if (chart(d)->legend->visible())
                v << d;
        if (spannungChart()->legend->visible())
            v << 0;
        return v;
    };
    mausUeber(chart(3));
    EXPECT_EQ(sichtbar(), QList<int>{3});
    EXPECT_EQ(window->ChartUnterMaus, 3);
    mausUeber(chart(8));
    EXPECT_EQ(sichtbar(), QList<int>{8});
    EXPECT_EQ(window->ChartUnterMaus, 8);
    mausUeber(widget("KopfdatenPanel"));
    EXPECT_TRUE(sichtbar().isEmpty());
    EXPECT_EQ(window->ChartUnterMaus, 8);
    mausUeber(spannungChart());
    EXPECT_EQ(sichtbar(), QList<int>{0});
    EXPECT_EQ(window->ChartUnterMaus, 0);
    mausUeber(chart(1));
    mausUeber(edit("Laufzeit"));
    EXPECT_TRUE(sichtbar().isEmpty());
    EXPECT_EQ(window->ChartUnterMaus, 1);
    mausUeber(button("BitBtn1"));
    mausUeber(chart(2));
    mausUeber(widget("Bedienpanel"));
    EXPECT_TRUE(sichtbar().isEmpty());
}

// The editor on the voltage chart changes that chart only; on a device chart its changes go to
// all nine charts when it closes.
TEST_F(LumoraGrid, ChartEditorChangesTheChartUnderTheMouse)
{
    start({geraete("E1", {QStringLiteral("A"), QStringLiteral("B")})});
    insertRange(keys[0], 1, 4);
    pick("E1");
    QWidget *gezeigtAuf = nullptr;

    mausUeber(spannungChart());
    testing_support::onModal("TChartEditor", [&](QWidget *w) {
        gezeigtAuf = w;
        w->findChild<QCheckBox *>(QStringLiteral("Aktiv0"))->setChecked(false);
        static_cast<QDialog *>(w)->accept();
    });
    window->Bearbeiten1->trigger();
    EXPECT_EQ(gezeigtAuf, window->ChartEditor);
    EXPECT_EQ(window->ChartEditor->chart(), spannungChart());
    EXPECT_FALSE(spannungChart()->graph(0)->visible());
    for (int d = 1; d <= 9; ++d)
        EXPECT_TRUE(chart(d)->graph(0)->visible()) << d;

    mausUeber(chart(2));
    testing_support::onModal("TChartEditor", [&](QWidget *w) {
        w->findChild<QCheckBox *>(QStringLiteral("Aktiv1"))->setChecked(false);
        w->findChild<QCheckBox *>(QStringLiteral("AutomatischLinks"))->setChecked(false);
        w->findChild<QDoubleSpinBox *>(QStringLiteral("MinimumLinks"))->setValue(-2);
        w->findChild<QDoubleSpinBox *>(QStringLiteral("MaximumLinks"))->setValue(20);
        static_cast<QDialog *>(w)->accept();
    });
    window->Bearbeiten1Click();
    EXPECT_EQ(window->ChartEditor->chart(), chart(2));
    for (int d = 1; d <= 9; ++d) {
        EXPECT_FALSE(chart(d)->graph(1)->visible()) << d;
        EXPECT_EQ(chart(d)->yAxis->range(), QCPRange(-2, 20)) << d;
    }

    // Cancelled: nothing changes on the chart.
    testing_support::onModal("TChartEditor", [&](QWidget *w) {
        w->findChild<QCheckBox *>(QStringLiteral("Aktiv0"))->setChecked(false);
        static_cast<QDialog *>(w)->reject();
    });
    window->Bearbeiten1Click();
    EXPECT_TRUE(chart(2)->graph(0)->visible());
}

// The axis bounds as typed: a "." is the decimal point (in the program's number format it would
// group thousands), and a minus begins a negative bound.
TEST_F(LumoraGrid, ChartEditorTakesBoundsAsTyped)
{
    start({geraete("E1", {QStringLiteral("A")})});
    insertRange(keys[0], 1, 4);
    pick("E1");
    const struct {
        const char *min, *max;
        QCPRange range;
    } faelle[] = {{"-0.3", "2.5", QCPRange(-0.3, 2.5)}, {"-0,3", "1.25", QCPRange(-0.3, 1.25)}};
    for (const auto &f : faelle) {
        SCOPED_TRACE(f.min);
        mausUeber(chart(2));
        testing_support::onModal("TChartEditor", [&](QWidget *w) {
            w->findChild<QCheckBox *>(QStringLiteral("AutomatischLinks"))->setChecked(false);
            for (auto [name, text] : {std::pair{"MinimumLinks", f.min}, std::pair{"MaximumLinks", f.max}}) {
                auto *s = w->findChild<QDoubleSpinBox *>(QString::fromLatin1(name));
                s->selectAll();
                QTest::keyClicks(s, QString::fromLatin1(text));
            }
            static_cast<QDialog *>(w)->accept();
        });
        window->Bearbeiten1Click();
        EXPECT_EQ(chart(2)->yAxis->range(), f.range);
    }
}

// Axis labels use the program's decimal separator and the day numbers' date-time form.
TEST_F(LumoraGrid, AxisLabelsInTheProgramsFormats)
{
    start();
    struct Ticker : TAchsenTicker {
        using TAchsenTicker::getTickLabel;
        using TAchsenTicker::getTickStep;
    };
    Ticker t;
    t.Wertformat = QStringLiteral("#,##0.0");
    EXPECT_EQ(t.getTickLabel(12.25, QLocale::c(), 'g', 2), QStringLiteral("12,3"));
    EXPECT_EQ(t.getTickLabel(-1e-15, QLocale::c(), 'g', 2), QStringLiteral("0,0"));
    t.DatumZeit = true;
    t.DatumZeitformat = QStringLiteral("dd.mm  hh:mm");
    EXPECT_EQ(t.getTickLabel(platform::encodeDate(2026, 3, 14) + 0.75, QLocale::c(), 'g', 2),
              QStringLiteral("14.03  18:00"));
    // Time steps are whole minutes, hours or days.
    t.setTickCount(5);
    EXPECT_DOUBLE_EQ(t.getTickStep(QCPRange(46000, 46000.2)), 1.0 / 24);
    EXPECT_DOUBLE_EQ(t.getTickStep(QCPRange(46000, 46010)), 2.0);
}
