// The detail window: its components, opening for a device position, the pick list and the
// chart.
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include "detail_fixture.h"
#include "ufoauswertunguebersicht_charts.h"

namespace {

// Builds the device name for a position, so name(3) gives "Dev3". The tests compare pick-list
// entries, window titles and chart titles against it.
QString name(int d) { return QStringLiteral("Dev%1").arg(d); }

// Fills all nine positions in order, with index d-1 holding name(d). For example, index 0 holds
// "Dev1" and index 8 holds "Dev9".
std::array<QString, 9> alleNamen()
{
    std::array<QString, 9> n;
    for (int d = 1; d <= 9; ++d)
        n[size_t(d - 1)] = name(d);
    return n;
}

}  // namespace

// Checks the window right after creation, before any position is opened. It expects three buttons
// with mnemonic texts, every header field read-only, an editable pick list showing nine entries at
// once, and a chart that starts disabled with no legend.
TEST_F(DetailTest, ComponentsAndStateAfterCreation)
{
    EXPECT_EQ(FOHTRBDetail, detail.get());
    for (const char *n : {"BitBtn1", "BitBtn2", "BitBtn3"})
        EXPECT_TRUE(detail->findChild<QPushButton *>(n)) << n;
    EXPECT_EQ(knopf("BitBtn1")->text(), "&Zurück");
    EXPECT_EQ(knopf("BitBtn2")->text(), "&Report anzeigen");
    EXPECT_EQ(knopf("BitBtn3")->text(), "Report &bearbeiten");
    for (const char *n : {"EdAuftrag", "dxDBEdit1", "Charge", "Genkonfig", "Strang", "Bediener", "Datum", "Laufzeit",
                          "Restlaufzeit", "Aufdruckspannung", "Sperrspannung", "U_S", "rthjc", "SperrstromMax",
                          "SperrStromMaxGesamt"}) {
        auto *e = detail->findChild<QLineEdit *>(n);
        ASSERT_TRUE(e) << n;
        EXPECT_TRUE(e->isReadOnly()) << n;
    }
    EXPECT_TRUE(detail->findChild<QListWidget *>("ChartListBox1"));
    EXPECT_TRUE(detail->findChild<QCustomPlot *>("Detailchart"));
    EXPECT_TRUE(detail->findChild<TChartEditor *>("ChartEditor1"));
    EXPECT_EQ(detail->findChild<QAction *>("Bearbeiten1")->text(), "Charteinstellung ändern");
    EXPECT_EQ(pruefling()->maxVisibleItems(), 9);
    EXPECT_TRUE(pruefling()->isEditable());
    // No close box: the maximise button is the only border icon.
    EXPECT_FALSE(detail->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(detail->windowFlags() & Qt::WindowMaximizeButtonHint);

    // Bundles what each series should have: its object name, legend title, pen colour and value
    // axis. Temperature is the only series on yAxis2, the right axis.
    struct S {
        QCPGraph *g;
        const char *name, *titel;
        QColor farbe;
        QCPAxis *achse;
    };
    QCustomPlot *c = chart();
    for (const S &s : {S{detail->Series_ID, "Series_ID", "i D", Qt::red, c->yAxis},
                       S{detail->Series_IR, "Series_IR", "i R", Qt::blue, c->yAxis},
                       S{detail->Series_T, "Series_T", "Temp", QColor(0x80, 0, 0), c->yAxis2}}) {
        EXPECT_EQ(s.g->objectName(), s.name);
        EXPECT_EQ(s.g->name(), s.titel);
        EXPECT_EQ(s.g->pen().color(), s.farbe);
        EXPECT_EQ(s.g->valueAxis(), s.achse);
        EXPECT_TRUE(chartgitter::Stairs(s.g));
        EXPECT_FALSE(chartgitter::Aktiv(s.g));
    }
    EXPECT_FALSE(c->isEnabled());
    EXPECT_FALSE(c->legend->visible());
}

// Fixes chart 3's axes in the main window before opening position 3. The detail chart is expected
// to show upper bounds of 42 and 145 taken from those axes.
TEST_F(DetailTest, OpeningPositionShowsItsCurvesNamesAxesAndHeader)
{
    geraete(alleNamen());
    chartgitter::FestSetzen(haupt->Charts[3]->yAxis, -4.2, 42);
    chartgitter::FestSetzen(haupt->Charts[3]->yAxis2, 0, 145);
    QStringList items;
    QString text, caption, titel, mess;
    QList<double> id, ir, t;
    bool aktiv = false, enabled = false;
    double links = 0, rechts = 0;
    // The lambda runs while the window is open, so every value is copied into locals here. Once
    // the window closes, the series are inactive and the chart is disabled, so these readings
    // could not be taken afterwards.
    const int ergebnis = oeffnenDetail(3, [&] {
        for (int i = 0; i < pruefling()->count(); ++i)
            items << pruefling()->itemText(i);
        text = pruefling()->currentText();
        caption = detail->windowTitle();
        titel = chartgitter::Titel(chart());
        id = werte(detail->Series_ID);
        ir = werte(detail->Series_IR);
        t = werte(detail->Series_T);
        aktiv = chartgitter::Aktiv(detail->Series_ID) && chartgitter::Aktiv(detail->Series_T);
        enabled = chart()->isEnabled();
        links = chart()->yAxis->range().upper;
        rechts = chart()->yAxis2->range().upper;
        mess = detail->findChild<QLineEdit *>("EdAuftrag")->text();
    });
    EXPECT_EQ(ergebnis, QDialog::Accepted);
    QStringList erwartet;
    for (int d = 1; d <= 9; ++d)
        erwartet << name(d);
    EXPECT_EQ(items, erwartet);
    EXPECT_EQ(text, name(3));
    EXPECT_EQ(caption, "Detailansicht " + name(3));
    EXPECT_EQ(titel, name(3));
    // ASSERT rather than EXPECT, so that the loop's at(i) never reads past the end of a short
    // series.
    ASSERT_EQ(id.size(), kZeilen);
    for (int i = 0; i < kZeilen; ++i) {
        EXPECT_DOUBLE_EQ(id.at(i), idrm(3, i));
        EXPECT_DOUBLE_EQ(ir.at(i), irrm(3, i));
        EXPECT_DOUBLE_EQ(t.at(i), temp(3, i));
    }
    EXPECT_TRUE(aktiv);
    EXPECT_TRUE(enabled);
    EXPECT_DOUBLE_EQ(links, 42);
    EXPECT_DOUBLE_EQ(rechts, 145);
    // "A-1" is the fixture's measurement number, and it is expected to appear in the order field.
    EXPECT_EQ(mess, "A-1");
    // Closed: the series inactive and the chart disabled; the pick list keeps its state.
    EXPECT_FALSE(chartgitter::Aktiv(detail->Series_ID));
    EXPECT_FALSE(chartgitter::Aktiv(detail->Series_IR));
    EXPECT_FALSE(chartgitter::Aktiv(detail->Series_T));
    EXPECT_FALSE(chart()->isEnabled());
    EXPECT_EQ(pruefling()->currentText(), name(3));
}

// Positions 2 and 5 carry names that differ only in case. Opening position 5 shows the curves of
// position 2, the first match, so row 0 equals idrm(2, 0). The title still shows "D-2", the name
// of position 5.
TEST_F(DetailTest, SameNameIgnoringCaseShowsTheFirstPosition)
{
    auto n = alleNamen();
    n[1] = "d-2";
    n[4] = "D-2";
    geraete(n);
    QList<double> id;
    QString caption;
    oeffnenDetail(5, [&] {
        id = werte(detail->Series_ID);
        caption = detail->windowTitle();
    });
    ASSERT_EQ(id.size(), kZeilen);
    EXPECT_DOUBLE_EQ(id.at(0), idrm(2, 0));
    EXPECT_EQ(caption, "Detailansicht D-2");
}

TEST_F(DetailTest, PickListSwitchesDevicesEmptyItemAndUnknownTextShowNoCurves)
{
    auto n = alleNamen();
    n[3] = QString();   // position 4 has no device
    geraete(n);
    QList<double> nach7, leer, unbekannt;
    QString captionLeer, captionUnbekannt;
    oeffnenDetail(1, [&] {
        // Indices count from zero, so index 6 selects position 7. Its temperature row 2 must equal
        // temp(7, 2).
        pruefling()->setCurrentIndex(6);
        nach7 = werte(detail->Series_T);
        pruefling()->setEditText("gibt es nicht");   // typed: names no device
        unbekannt = werte(detail->Series_IR);
        captionUnbekannt = detail->windowTitle();
        // Index 3 is position 4, whose name was cleared. The title then reads "Detailansicht "
        // plus an empty name, keeping the trailing space, and no curves are shown.
        pruefling()->setCurrentIndex(3);
        leer = werte(detail->Series_ID);
        captionLeer = detail->windowTitle();
    });
    ASSERT_EQ(nach7.size(), kZeilen);
    EXPECT_DOUBLE_EQ(nach7.at(2), temp(7, 2));
    EXPECT_TRUE(leer.isEmpty());
    EXPECT_EQ(captionLeer, "Detailansicht ");
    EXPECT_TRUE(unbekannt.isEmpty());
    // Text that names no device still becomes the title, but it loads no series.
    EXPECT_EQ(captionUnbekannt, "Detailansicht gibt es nicht");
}

// Unticking the first entry in the series list must switch off only Series_ID, while temperature
// stays active.
TEST_F(DetailTest, SeriesListSwitchesSeriesOnAndOff)
{
    geraete(alleNamen());
    bool idAus = true, tAn = false;
    oeffnenDetail(2, [&] {
        auto *liste = detail->findChild<QListWidget *>("ChartListBox1");
        // A failing ASSERT inside the lambda leaves only the lambda, not the whole test.
        ASSERT_EQ(liste->count(), 3);
        EXPECT_EQ(liste->item(0)->text(), "i D");
        EXPECT_EQ(liste->item(0)->checkState(), Qt::Checked);
        liste->item(0)->setCheckState(Qt::Unchecked);
        idAus = !chartgitter::Aktiv(detail->Series_ID);
        tAn = chartgitter::Aktiv(detail->Series_T);
    });
    EXPECT_TRUE(idAus);
    EXPECT_TRUE(tAn);
}

// No close box: Escape and a close request leave the window open; "&Zurück" closes it with OK.
TEST_F(DetailTest, ClosesOnlyByZurueck)
{
    geraete(alleNamen());
    bool offen = false;
    // Escape on the pick list, Escape on the window and close() are all tried. The window must
    // stay visible after all three, and the result is still Accepted, so none of them ended the
    // dialog as rejected.
    const int ergebnis = oeffnenDetail(2, [&] {
        QTest::keyClick(pruefling(), Qt::Key_Escape);
        QTest::keyClick(detail.get(), Qt::Key_Escape);
        detail->close();
        offen = detail->isVisible();
    });
    EXPECT_TRUE(offen);
    EXPECT_EQ(ergebnis, QDialog::Accepted);
}

// Return presses the button that has the keyboard, as Space does; Return in the device field
// presses no button.
TEST_F(DetailTest, ReturnPressesTheFocusedButton)
{
    geraete(alleNamen());
    bool offenNachFeld = false, zuNachKnopf = false;
    oeffnenDetail(2, [&] {
        pruefling()->setFocus();
        // Return pressed in the device field must not press any button, so the window stays open.
        QTest::keyClick(pruefling(), Qt::Key_Return);
        offenNachFeld = detail->isVisible();
        knopf("BitBtn1")->setFocus();
        // Waits until focus has really arrived, because setFocus can take effect only once the
        // window is active. Without the wait, the Return key could reach another widget.
        ASSERT_TRUE(QTest::qWaitFor([&] { return knopf("BitBtn1")->hasFocus(); }));
        QTest::keyClick(knopf("BitBtn1"), Qt::Key_Return);
        // BitBtn1 is "&Zurück", so pressing Return on it must close the window.
        zuNachKnopf = !detail->isVisible();
    });
    EXPECT_TRUE(offenNachFeld);
    EXPECT_TRUE(zuNachKnopf);
}
