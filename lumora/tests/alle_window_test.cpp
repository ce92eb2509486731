// The all-curves window: its 27 series, the filling from the main window's arrays and axes,
// the device and curve check lists, reopening, the header and the chart editor entry.
#include <QAction>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include "alle_fixture.h"
#include "ufoauswertunguebersicht_charts.h"

using namespace testing_support;

namespace {

Auftrag auftrag(const QString &messnr, std::array<QString, 9> names, double iRmMax = 9, double tC = 125)
{
    Auftrag a;
    a.messnr = messnr;
    a.names = names;
    a.iRmMax = iRmMax;
    a.tC = tC;
    return a;
}

std::array<QString, 9> namen(std::initializer_list<int> positionen)
{
    std::array<QString, 9> n{};
    for (int d : positionen)
        n[size_t(d - 1)] = QStringLiteral("Dev%1").arg(d);
    return n;
}

}  // namespace

class LumoraAlle : public AlleFixture {
protected:
    // A header edit of the main window itself (the all-curves window has edits of the same names).
    QLineEdit *hauptfenster(const char *name)
    {
        QLineEdit *e = window->centralWidget()->findChild<QLineEdit *>(QString::fromLatin1(name));
        EXPECT_TRUE(e) << name;
        return e;
    }
};

// The window as created: caption, border icons, lists, and the 27 series in the order the
// code addresses them (3 * (d - 1) + k), with titles, colours, axes and stairs.
TEST_F(LumoraAlle, CreatedWithListsTickedAndSeriesInPositionOrder)
{
    starteMitAlle({});
    EXPECT_EQ(FOHTRBAlle, alle);
    EXPECT_EQ(alle->windowTitle(), QStringLiteral("RERI517 Alle Kurven"));
    EXPECT_TRUE(alle->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(alle->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(alle->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_EQ(alle->BitBtn1->text(), QStringLiteral("&Zurück"));
    EXPECT_EQ(alle->Button4->text(), QStringLiteral("Alle &ein"));
    EXPECT_EQ(alle->Button3->text(), QStringLiteral("Alle &aus"));
    EXPECT_EQ(alle->Bearbeiten1->text(), QStringLiteral("Charteinstellung ändern"));
    for (const char *name : {"BitBtn1", "Button3", "Button4", "Kurven", "Kanaele", "Achart", "ChartEditor1",
                             "PopupMenu1", "EdAuftrag", "rthjc", "SperrStromMaxGesamt"})
        EXPECT_TRUE(alle->findChild<QObject *>(QString::fromLatin1(name))) << name;
    EXPECT_FALSE(alle->Achart->isEnabled());

    ASSERT_EQ(alle->Kurven->count(), 3);
    const QStringList kurven{QStringLiteral("i R"), QStringLiteral("i D"), QStringLiteral("Temp")};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(alle->Kurven->item(i)->text(), kurven[i]);
        EXPECT_TRUE(kurve(i));
    }
    ASSERT_EQ(alle->Kanaele->count(), 9);
    for (int d = 1; d <= 9; ++d) {
        EXPECT_EQ(alle->Kanaele->item(d - 1)->text(), QStringLiteral(" %1").arg(d));
        EXPECT_TRUE(kanal(d));
        EXPECT_TRUE(alle->Kanaele->item(d - 1)->flags() & Qt::ItemIsEnabled);
    }

    QCustomPlot *c = alle->Achart;
    ASSERT_EQ(c->graphCount(), 27);
    EXPECT_FALSE(c->legend->visible());
    EXPECT_EQ(c->xAxis->label(), QStringLiteral("h"));
    EXPECT_EQ(c->yAxis->label(), QStringLiteral("mA"));
    EXPECT_EQ(c->yAxis2->label(), QStringLiteral("°C"));
    struct Art {
        const char *name;
        QColor farbe;
        QCPAxis *achse;
    };
    const Art arten[3] = {{"IDRM", Qt::red, c->yAxis}, {"IRRM", Qt::blue, c->yAxis}, {"Temp", QColor(64, 0, 0), c->yAxis2}};
    for (int d = 1; d <= 9; ++d) {
        for (int k = 0; k < 3; ++k) {
            QCPGraph *g = c->graph(3 * (d - 1) + k);
            SCOPED_TRACE(qPrintable(g->objectName()));
            const QString name = QString::fromLatin1(arten[k].name) + QString::number(d);
            EXPECT_EQ(g->objectName(), name);
            EXPECT_EQ(g->name(), d == 6 && k == 2 ? QString() : name);
            EXPECT_EQ(g->pen().color(), arten[k].farbe);
            EXPECT_EQ(g->valueAxis(), arten[k].achse);
            EXPECT_EQ(g->keyAxis(), c->xAxis);
            EXPECT_TRUE(chartgitter::Stairs(g));
            EXPECT_FALSE(chartgitter::InvertedStairs(g));
        }
    }
}

// The series take the main window's arrays with each position's point count (positions
// without a device stay empty); the axes come from the last pick and from the bottom axis of
// the first device chart.
TEST_F(LumoraAlle, FillTakesArraysCountsAndAxesOfMainWindow)
{
    starteMitAlle({auftrag("M1", namen({1, 4, 9}), 9, 125)});
    insertRows(keys[0], {4, 2, 6, 1, 3, 5});
    pick("M1");
    ASSERT_EQ(window->Satzanzahl, 6);

    alleInEinemChart([&] {
        EXPECT_TRUE(alle->Achart->isEnabled());
        QCustomPlot *c = alle->Achart;
        EXPECT_DOUBLE_EQ(c->yAxis->range().lower, -1);
        EXPECT_DOUBLE_EQ(c->yAxis->range().upper, 10);
        EXPECT_FALSE(chartgitter::Automatisch(c->yAxis));
        EXPECT_DOUBLE_EQ(c->yAxis2->range().lower, 0);
        EXPECT_DOUBLE_EQ(c->yAxis2->range().upper, 145);
        EXPECT_FALSE(chartgitter::Automatisch(c->yAxis2));
        // Bottom axis as the first device chart's: automatic over the time values, its labels.
        EXPECT_TRUE(chartgitter::Automatisch(c->xAxis));
        EXPECT_NEAR(c->xAxis->range().lower, zeitpunkt(1), 1e-8);
        EXPECT_NEAR(c->xAxis->range().upper, zeitpunkt(6), 1e-8);
        EXPECT_TRUE(chartgitter::Ticker(c->xAxis).DatumZeit);
        EXPECT_EQ(chartgitter::Ticker(c->xAxis).DatumZeitformat, chartgitter::Ticker(chart(1)->xAxis).DatumZeitformat);
        EXPECT_EQ(c->xAxis->tickLabelRotation(), chart(1)->xAxis->tickLabelRotation());

        for (int d = 1; d <= 9; ++d) {
            const bool geraet = d == 1 || d == 4 || d == 9;
            const TGeraetekurven &k = window->Kurvendaten[d];
            const QVector<double> *werte[3] = {&k.IDRM, &k.IRRM, &k.T};
            for (int s = 0; s < 3; ++s) {
                SCOPED_TRACE(testing::Message() << "position " << d << " series " << s);
                QCPGraph *g = alle->Serie(d, s);
                ASSERT_EQ(g->dataCount(), geraet ? 6 : 0);
                // A position without a device keeps its item and is ticked, its series empty.
                EXPECT_TRUE(kanal(d));
                if (!geraet)
                    continue;
                EXPECT_EQ(graphValues(g), *werte[s]);
                EXPECT_EQ(graphKeys(g), window->Kurvendaten.Zeitpunkte);
            }
        }
        EXPECT_NEAR(graphValues(alle->Serie(4, TFOHTRBAlle::SerieTemp)).value(2), wertT(3, 4), 1e-9);
        EXPECT_NEAR(graphValues(alle->Serie(9, TFOHTRBAlle::SerieIRRM)).value(5), wertIRRM(6, 9), 1e-9);
    });
    EXPECT_FALSE(alle->Achart->isEnabled());
}

// The curve list switches one kind of curve for the ticked devices only; "Alle aus" hides
// every series whatever the curve list says, "Alle ein" ticks all devices again.
TEST_F(LumoraAlle, CheckListsChooseDevicesAndKindsOfCurve)
{
    starteMitAlle({auftrag("M1", namen({1, 2, 3, 4, 5, 6, 7, 8, 9}))});
    insertRange(keys[0], 1, 3);
    pick("M1");
    alle->KurvenFuellen(*window);
    alle->show();
    erwarteSichtbarkeit();
    for (int d = 1; d <= 9; ++d)
        for (int k = 0; k < 3; ++k)
            ASSERT_TRUE(sichtbar(d, k));

    klicken(alle->Kanaele, 2, false);  // device 3
    erwarteSichtbarkeit();
    EXPECT_FALSE(sichtbar(3, TFOHTRBAlle::SerieTemp));

    // Unticking "i R" hides the IRRM series and nothing else.
    klicken(alle->Kurven, TFOHTRBAlle::KurveIR, false);
    for (int d = 1; d <= 9; ++d) {
        EXPECT_FALSE(sichtbar(d, TFOHTRBAlle::SerieIRRM)) << d;
        EXPECT_EQ(sichtbar(d, TFOHTRBAlle::SerieIDRM), d != 3) << d;
        EXPECT_EQ(sichtbar(d, TFOHTRBAlle::SerieTemp), d != 3) << d;
    }
    // Ticking it again shows them for the ticked devices only.
    klicken(alle->Kurven, TFOHTRBAlle::KurveIR, true);
    for (int d = 1; d <= 9; ++d)
        EXPECT_EQ(sichtbar(d, TFOHTRBAlle::SerieIRRM), d != 3) << d;

    // "i D" drives the IDRM series (not IRRM).
    klicken(alle->Kurven, TFOHTRBAlle::KurveID, false);
    EXPECT_FALSE(sichtbar(1, TFOHTRBAlle::SerieIDRM));
    EXPECT_TRUE(sichtbar(1, TFOHTRBAlle::SerieIRRM));
    erwarteSichtbarkeit();

    // The user's own key on the device list.
    alle->Kanaele->setCurrentRow(7);
    QTest::keyClick(alle->Kanaele, Qt::Key_Space);
    EXPECT_FALSE(kanal(8));
    EXPECT_FALSE(sichtbar(8, TFOHTRBAlle::SerieIRRM));
    erwarteSichtbarkeit();

    alle->Button3->click();
    for (int d = 1; d <= 9; ++d)
        EXPECT_FALSE(kanal(d)) << d;
    klicken(alle->Kurven, TFOHTRBAlle::KurveID, true);
    for (int d = 1; d <= 9; ++d)
        for (int k = 0; k < 3; ++k)
            EXPECT_FALSE(sichtbar(d, k)) << d << " " << k;

    klicken(alle->Kurven, TFOHTRBAlle::KurveTemp, false);
    alle->Button4->click();
    for (int d = 1; d <= 9; ++d)
        EXPECT_TRUE(kanal(d)) << d;
    EXPECT_TRUE(sichtbar(3, TFOHTRBAlle::SerieIDRM));
    EXPECT_FALSE(sichtbar(3, TFOHTRBAlle::SerieTemp));
    erwarteSichtbarkeit();
    alle->BitBtn1->click();
    EXPECT_FALSE(alle->isVisible());
    EXPECT_FALSE(alle->Achart->isEnabled());
}

// The device ticks outlive a closing; the curve items are ticked again at every showing.
// Escape does not close the window (it closes by "&Zurück").
TEST_F(LumoraAlle, DeviceTicksStayCurveTicksReturnOnReopening)
{
    starteMitAlle({auftrag("M1", namen({1, 2, 5}))});
    insertRange(keys[0], 1, 4);
    pick("M1");
    alleInEinemChart([&] {
        klicken(alle->Kanaele, 1, false);
        klicken(alle->Kanaele, 4, false);
        klicken(alle->Kurven, TFOHTRBAlle::KurveTemp, false);
        klicken(alle->Kurven, TFOHTRBAlle::KurveIR, false);
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(alle, &esc);
        EXPECT_TRUE(alle->isVisible());
    });
    EXPECT_FALSE(alle->Achart->isEnabled());

    alleInEinemChart([&] {
        EXPECT_TRUE(alle->Achart->isEnabled());
        for (int d = 1; d <= 9; ++d)
            EXPECT_EQ(kanal(d), d != 2 && d != 5) << d;
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(kurve(i)) << i;
        erwarteSichtbarkeit();
        EXPECT_FALSE(sichtbar(2, TFOHTRBAlle::SerieIDRM));
        EXPECT_TRUE(sichtbar(1, TFOHTRBAlle::SerieTemp));
        // Unticked or not, series of positions without a device stay empty.
        EXPECT_EQ(alle->Serie(3, TFOHTRBAlle::SerieIDRM)->dataCount(), 0);
        EXPECT_EQ(alle->Serie(5, TFOHTRBAlle::SerieIDRM)->dataCount(), 4);
    });
    EXPECT_FALSE(alle->Achart->isEnabled());
}

// After "aktualisieren" the next opening shows the new rows, with the axes of the last pick
// even when the order's header has changed since.
TEST_F(LumoraAlle, ReopeningAfterRefreshShowsNewRowsWithAxesOfPick)
{
    starteMitAlle({auftrag("M1", namen({2}), 4, 60)});
    insertRange(keys[0], 1, 3);
    pick("M1");
    alleInEinemChart([&] { EXPECT_EQ(alle->Serie(2, 0)->dataCount(), 3); });

    insertRange(keys[0], 4, 10);
    exec(QStringLiteral("UPDATE AUFTRAEGE SET I_RM_MAX = 99, T_C = 300 WHERE AUFTRAGKEY = :K"), {{"K", keys[0]}});
    button("BitBtn4")->click();
    ASSERT_EQ(window->Satzanzahl, 10);

    alleInEinemChart([&] {
        QCustomPlot *c = alle->Achart;
        EXPECT_EQ(alle->Serie(2, TFOHTRBAlle::SerieIRRM)->dataCount(), 10);
        EXPECT_EQ(graphValues(alle->Serie(2, TFOHTRBAlle::SerieIDRM)), window->Kurvendaten[2].IDRM);
        EXPECT_NEAR(c->xAxis->range().upper, zeitpunkt(10), 1e-8);
        EXPECT_DOUBLE_EQ(c->yAxis->range().lower, -0.5);
        EXPECT_DOUBLE_EQ(c->yAxis->range().upper, 5);
        EXPECT_DOUBLE_EQ(c->yAxis2->range().upper, 80);
    });
}

// The header shows the order shown, in the main window's formats; a later pick follows.
TEST_F(LumoraAlle, HeaderShowsOrderOfMainWindow)
{
    Auftrag a = auftrag("M7", namen({1}), 2.3, 150);
    a.extra = "BAUFORM = 'TO-247', BEDIENER = 'Meier', GENERATORKONFIG = 'Diode', DAUER_GESAMT_STD = 1000, "
              "RESTLAUFZEIT = 12.5, U_AUFDRUCK = -1200, PROZ_AUFDRUCK = -80, U_S = 960.4, I_RM_SUM_MAX = -4, "
              "DATUM = '2026-03-14'";
    starteMitAlle({a, auftrag("M8", namen({1}), 1, 20)});
    pick("M7");
    alleInEinemChart([&] {
        auto *e = alle->findChild<QLineEdit *>(QStringLiteral("EdAuftrag"));
        ASSERT_TRUE(e);
        EXPECT_EQ(e->text(), QStringLiteral("M7"));
        EXPECT_EQ(alle->findChild<QLineEdit *>(QStringLiteral("rthjc"))->text(), QStringLiteral("150,0 °C"));
        for (const char *name : {"dxDBEdit1", "Charge", "Genkonfig", "Strang", "Bediener", "Datum", "Laufzeit",
                                 "Restlaufzeit", "Aufdruckspannung", "Sperrspannung", "U_S", "rthjc",
                                 "SperrstromMax", "SperrStromMaxGesamt"}) {
            auto *meins = alle->findChild<QLineEdit *>(QString::fromLatin1(name));
            ASSERT_TRUE(meins) << name;
            EXPECT_FALSE(meins->text().isEmpty()) << name;
            EXPECT_EQ(meins->text(), hauptfenster(name)->text()) << name;
        }
    });
    pick("M8");
    EXPECT_EQ(alle->findChild<QLineEdit *>(QStringLiteral("EdAuftrag"))->text(), QStringLiteral("M8"));
    EXPECT_EQ(alle->findChild<QLineEdit *>(QStringLiteral("SperrstromMax"))->text(), hauptfenster("SperrstromMax")->text());
}

// The pop-up entry opens the chart editor on this window's chart.
TEST_F(LumoraAlle, PopupEntryOpensEditorOnChart)
{
    starteMitAlle({auftrag("M1", namen({1}))});
    pick("M1");
    alleInEinemChart([&] {
        bool editor = false;
        testing_support::onModal("ChartEditor1", [&](QWidget *w) {
            editor = w == alle->ChartEditor1;
            EXPECT_EQ(alle->ChartEditor1->chart(), alle->Achart);
            alle->ChartEditor1->reject();
        });
        alle->Bearbeiten1->trigger();
        EXPECT_TRUE(editor);
        EXPECT_TRUE(alle->isVisible());
    });
}

// The fast-pen setting reaches every series, also after an opening.
TEST_F(LumoraAlle, FastpenSettingReachesEverySeries)
{
    starteMitAlle({auftrag("M1", namen({1}))}, QStringLiteral("[Charteinstellungen]\r\nFastpen=0\r\n"));
    ASSERT_FALSE(Fastpen);
    pick("M1");
    alleInEinemChart([&] {
        for (int d = 1; d <= 9; ++d)
            for (int k = 0; k < 3; ++k)
                EXPECT_FALSE(chartgitter::FastPen(alle->Serie(d, k))) << d << " " << k;
    });
}
