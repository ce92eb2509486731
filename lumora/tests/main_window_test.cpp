// The evaluation main window against a real embedded database: picking an order, the arrays
// and charts, the header, the axes, reloading, the data folder and ending the program.
#include <QDir>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "main_fixture.h"
#include "ufoauswertungalle.h"
#include "ufoauswertungdetail.h"
#include "uforohdatenansicht.h"

using namespace testing_support;

namespace {

Auftrag auftrag(const QString &messnr, std::array<QString, 9> names = {}, double iRmMax = 9, double tC = 125)
{
    Auftrag a;
    a.messnr = messnr;
    a.names = names;
    a.iRmMax = iRmMax;
    a.tC = tC;
    return a;
}

// The next folder dialog picks the folder (an existing one) and is accepted.
void ordnerWaehlen(const QString &ordner)
{
    testing_support::onModal("QFileDialog", [ordner](QWidget *w) {
        auto *dlg = qobject_cast<QFileDialog *>(w);
        ASSERT_TRUE(dlg);
        dlg->setDirectory(ordner);
        static_cast<QDialog *>(dlg)->accept();
    });
}

}  // namespace

class LumoraMain : public LumoraFixture {};

// Named positions get every row in record-number order; unnamed ones are hidden and empty.
// A name of blanks counts as a name.
TEST_F(LumoraMain, PickFillsArraysAndChartsInRecordOrder)
{
    std::array<QString, 9> names{};
    names[0] = "D1";
    names[4] = " ";
    names[8] = "D9";
    start({auftrag("M100", names), auftrag("M200", {QStringLiteral("X")})});
    insertRows(keys[0], {3, 1, 5, 2, 4});
    insertRange(keys[1], 1, 7);
    pick("M100");

    EXPECT_EQ(window->Satzanzahl, 5);
    ASSERT_EQ(window->Kurvendaten.Zeitpunkte.size(), 5);
    for (int i = 0; i < 5; ++i) {
        const int n = i + 1;
        EXPECT_NEAR(window->Kurvendaten.Zeitpunkte[i], zeitpunkt(n), 1e-8);
        EXPECT_DOUBLE_EQ(window->Kurvendaten.UDRM[i], wertUDRM(n));
        EXPECT_DOUBLE_EQ(window->Kurvendaten.URRM[i], wertURRM(n));
        for (int d : {1, 5, 9}) {
            EXPECT_NEAR(window->Kurvendaten[d].IDRM[i], wertIDRM(n, d), 1e-9);
            EXPECT_NEAR(window->Kurvendaten[d].IRRM[i], wertIRRM(n, d), 1e-9);
            EXPECT_NEAR(window->Kurvendaten[d].T[i], wertT(n, d), 1e-9);
        }
    }
    for (int d = 1; d <= 9; ++d) {
        const bool named = d == 1 || d == 5 || d == 9;
        SCOPED_TRACE(d);
        EXPECT_EQ(window->Geraetenamen[size_t(d)], named ? names[size_t(d - 1)] : QString());
        EXPECT_EQ(window->PunktAnzahl[size_t(d)], named ? 5 : 0);
        EXPECT_EQ(window->Kurvendaten[d].IDRM.size(), named ? 5 : 0);
        EXPECT_EQ(window->Kurvendaten[d].T.size(), named ? 5 : 0);
        EXPECT_EQ(chart(d)->isVisibleTo(window.get()), named);
        EXPECT_EQ(chartgitter::Titel(chart(d)), named ? names[size_t(d - 1)] : QString());
        ASSERT_EQ(chart(d)->graphCount(), 3);
        EXPECT_EQ(chart(d)->graph(0)->dataCount(), named ? 5 : 0);
    }
    // The series carry the window's arrays: time as key, the curve as value.
    EXPECT_EQ(graphValues(chart(9)->graph(2)), window->Kurvendaten[9].T);
    EXPECT_EQ(graphKeys(chart(9)->graph(1)), window->Kurvendaten.Zeitpunkte);
    EXPECT_EQ(graphValues(spannungChart()->graph(0)), window->Kurvendaten.UDRM);
    EXPECT_EQ(graphValues(spannungChart()->graph(1)), window->Kurvendaten.URRM);

    EXPECT_TRUE(button("BitBtn4")->isEnabled());
    EXPECT_TRUE(button("BitBtn5")->isEnabled());
    EXPECT_TRUE(button("BitBtn6")->isEnabled());
    EXPECT_FALSE(button("BitBtn8")->isEnabled());
    const TVarObject *v = FindVariable(QStringLiteral("AktAuftrag"));
    ASSERT_TRUE(v);
    EXPECT_EQ(v->Value.toString(), QStringLiteral("M100"));

    // Another pick replaces names, arrays and charts.
    pick("M200");
    EXPECT_EQ(window->Satzanzahl, 7);
    EXPECT_EQ(window->Geraetenamen[1], QStringLiteral("X"));
    EXPECT_EQ(window->Kurvendaten[9].T.size(), 0);
    EXPECT_FALSE(chart(9)->isVisibleTo(window.get()));
    EXPECT_EQ(FindVariable(QStringLiteral("AktAuftrag"))->Value.toString(), QStringLiteral("M200"));
}

// The header fields show the picked order in the window's formats, only from the first pick on.
TEST_F(LumoraMain, HeaderFieldsShowThePickedOrderFormatted)
{
    Auftrag a = auftrag("M1", {QStringLiteral("D")}, 2.25, 150);
    a.extra = "BAUFORM = 'TO-247', BEDIENER = 'Meier', GENERATORKONFIG = 'Diode', DAUER_GESAMT_STD = 1000, "
              "RESTLAUFZEIT = 12.5, U_AUFDRUCK = -1200, PROZ_AUFDRUCK = -80, U_S = 960.4, I_RM_SUM_MAX = -4, "
              "DATUM = '2026-03-14', KOMMENTAR = 'Zeile eins'";
    start({auftrag("M0"), a});
    EXPECT_EQ(edit("dxDBEdit1")->text(), QString());
    EXPECT_EQ(edit("Laufzeit")->text(), QString());
    pick("M1");
    EXPECT_EQ(edit("dxDBEdit1")->text(), QStringLiteral("TO-247"));
    EXPECT_EQ(edit("Charge")->text(), QStringLiteral("B1"));
    EXPECT_EQ(edit("Genkonfig")->text(), QStringLiteral("Diode"));
    EXPECT_EQ(edit("Strang")->text(), QStringLiteral("RERI22_2"));
    EXPECT_EQ(edit("Bediener")->text(), QStringLiteral("Meier"));
    EXPECT_EQ(edit("Datum")->text(), QStringLiteral("14.03.2026"));
    EXPECT_EQ(edit("Laufzeit")->text(), QStringLiteral("1000 h"));
    EXPECT_EQ(edit("Restlaufzeit")->text(), QStringLiteral("12,50 h"));
    EXPECT_EQ(edit("Aufdruckspannung")->text(), QStringLiteral("-1200 V"));
    EXPECT_EQ(edit("Sperrspannung")->text(), QStringLiteral(" 80 %"));
    EXPECT_EQ(edit("U_S")->text(), QStringLiteral("960 V"));
    EXPECT_EQ(edit("rthjc")->text(), QStringLiteral("150,0 °C"));
    EXPECT_EQ(edit("SperrstromMax")->text(), QStringLiteral("2,3 mA"));
    EXPECT_EQ(edit("SperrStromMaxGesamt")->text(), QStringLiteral(" 4"));
    EXPECT_EQ(widget<QPlainTextEdit>("Kommentar")->toPlainText(), QStringLiteral("Zeile eins"));
    EXPECT_TRUE(edit("dxDBEdit1")->isReadOnly());
    EXPECT_EQ(window->windowTitle(), Produkinfo);
}

// Left axis -max/10 .. max with max = I_RM_MAX + 1, right axis 0 .. T_C + 20, for all nine
// charts; the bottom axis follows the time values.
TEST_F(LumoraMain, AxesFollowTheHeaderOfThePickedOrder)
{
    struct Fall {
        const char *messnr;
        double iRmMax, tC, links, oben, rechts;
    };
    const Fall faelle[] = {{"A9", 9, 125, -1, 10, 145}, {"A0", 0, 125, -0.1, 1, 145}, {"AN", -30, -50, 2.9, -29, -30}};
    std::vector<Auftrag> orders;
    for (const Fall &f : faelle)
        orders.push_back(auftrag(f.messnr, {QStringLiteral("D1"), QString(), QStringLiteral("D3")}, f.iRmMax, f.tC));
    start(orders);
    for (int i = 0; i < 3; ++i)
        insertRange(keys[i], 1, 4);
    for (const Fall &f : faelle) {
        SCOPED_TRACE(f.messnr);
        pick(f.messnr);
        EXPECT_DOUBLE_EQ(window->StromachseMax, f.iRmMax + 1);
        EXPECT_DOUBLE_EQ(window->TemperaturachseMax, f.tC + 20);
        for (int d = 1; d <= 9; ++d) {
            // Wrong-way ends: the smaller value is the minimum.
            EXPECT_NEAR(chart(d)->yAxis->range().lower, std::min(f.links, f.oben), 1e-12) << d;
            EXPECT_NEAR(chart(d)->yAxis->range().upper, std::max(f.links, f.oben), 1e-12) << d;
            EXPECT_NEAR(chart(d)->yAxis2->range().lower, std::min(0.0, f.rechts), 1e-12) << d;
            EXPECT_NEAR(chart(d)->yAxis2->range().upper, std::max(0.0, f.rechts), 1e-12) << d;
            EXPECT_FALSE(chartgitter::Automatisch(chart(d)->yAxis));
        }
        EXPECT_NEAR(chart(3)->xAxis->range().lower, zeitpunkt(1), 1e-8);
        EXPECT_NEAR(chart(3)->xAxis->range().upper, zeitpunkt(4), 1e-8);
        EXPECT_NEAR(spannungChart()->yAxis->range().upper, wertUDRM(4), 1e-8);
    }
}

TEST_F(LumoraMain, OrderWithoutRowsShowsNamedChartsEmpty)
{
    start({auftrag("LEER", {QStringLiteral("A"), QStringLiteral("B")}, 4, 100)});
    pick("LEER");
    EXPECT_EQ(window->Satzanzahl, 0);
    EXPECT_TRUE(window->Kurvendaten.Zeitpunkte.isEmpty());
    EXPECT_TRUE(window->Kurvendaten[1].IDRM.isEmpty());
    EXPECT_EQ(window->PunktAnzahl[1], 0);
    EXPECT_TRUE(chart(1)->isVisibleTo(window.get()));
    EXPECT_TRUE(chart(2)->isVisibleTo(window.get()));
    EXPECT_FALSE(chart(3)->isVisibleTo(window.get()));
    EXPECT_EQ(chart(2)->graph(0)->dataCount(), 0);
    EXPECT_DOUBLE_EQ(chart(2)->yAxis->range().upper, 5);
    EXPECT_DOUBLE_EQ(chart(2)->yAxis2->range().upper, 120);
}

// Empty charts show no dates or values that belong to nothing: at start and for an order without
// rows (also one picked after an order with rows) the time axes and the voltage chart carry no
// labels, the value axes of the device charts those of the order's header.
TEST_F(LumoraMain, EmptyChartsShowNoLabelsOfAnotherOrderOrOfNothing)
{
    start({auftrag("VOLL", {QStringLiteral("A"), QStringLiteral("B")}, 9, 125),
           auftrag("LEER", {QStringLiteral("A"), QStringLiteral("B")}, 4, 100)});
    insertRange(keys[0], 1, 30);
    window->resize(1200, 900);
    window->show();
    QCoreApplication::processEvents();
    // The labels as drawn.
    auto beschriftung = [](QCustomPlot *c, QCPAxis *a) {
        c->toPixmap(400, 300);
        return a->tickVectorLabels();
    };
    auto pruefeLeer = [&](const char *wann, bool mitKopf) {
        SCOPED_TRACE(wann);
        for (int d : {1, 2}) {
            EXPECT_TRUE(beschriftung(chart(d), chart(d)->xAxis).isEmpty()) << d << " "
                                                                           << qPrintable(chart(d)->xAxis->tickVectorLabels().join('|'));
            EXPECT_EQ(beschriftung(chart(d), chart(d)->yAxis).isEmpty(), !mitKopf) << d;
        }
        EXPECT_TRUE(beschriftung(spannungChart(), spannungChart()->xAxis).isEmpty())
            << qPrintable(spannungChart()->xAxis->tickVectorLabels().join('|'));
        EXPECT_TRUE(beschriftung(spannungChart(), spannungChart()->yAxis).isEmpty())
            << qPrintable(spannungChart()->yAxis->tickVectorLabels().join('|'));
    };
    pruefeLeer("Start", false);

    pick("VOLL");
    EXPECT_FALSE(beschriftung(chart(1), chart(1)->xAxis).isEmpty());
    EXPECT_FALSE(beschriftung(spannungChart(), spannungChart()->yAxis).isEmpty());

    pick("LEER");
    pruefeLeer("LEER nach VOLL", true);
    // The value axes from LEER's header: -0,5 to 5 mA, 0 to 120 °C.
    EXPECT_DOUBLE_EQ(chart(2)->yAxis->range().lower, -0.5);
    EXPECT_DOUBLE_EQ(chart(2)->yAxis->range().upper, 5);
    EXPECT_DOUBLE_EQ(chart(2)->yAxis2->range().upper, 120);
    const QStringList werte = beschriftung(chart(2), chart(2)->yAxis);
    EXPECT_TRUE(werte.contains("5,0")) << qPrintable(werte.join('|'));

    // A layout (resize) and a reload keep them empty.
    window->resize(1000, 800);
    QCoreApplication::processEvents();
    button("BitBtn4")->click();
    pruefeLeer("aktualisieren", true);
}

// Clearing the pick disables the three buttons and changes nothing else.
TEST_F(LumoraMain, ClearingThePickOnlyDisablesTheButtons)
{
    start({auftrag("M1", {QStringLiteral("D")})});
    insertRange(keys[0], 1, 3);
    pick("M1");
    QComboBox *c = widget<QComboBox>("LookupAuftrag");
    QKeyEvent entf(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(c->lineEdit(), &entf);
    EXPECT_EQ(window->AngezeigterAuftrag(), QString());
    EXPECT_FALSE(button("BitBtn4")->isEnabled());
    EXPECT_FALSE(button("BitBtn5")->isEnabled());
    EXPECT_FALSE(button("BitBtn6")->isEnabled());
    EXPECT_EQ(window->Satzanzahl, 3);
    EXPECT_EQ(chart(1)->graph(0)->dataCount(), 3);
    EXPECT_EQ(edit("Charge")->text(), QStringLiteral("B1"));
    EXPECT_EQ(FindVariable(QStringLiteral("AktAuftrag"))->Value.toString(), QStringLiteral("M1"));
}

// "aktualisieren" reads the rows stored since the pick; header and axes stay those of the pick.
TEST_F(LumoraMain, ReloadShowsNewRowsButKeepsHeaderAndAxes)
{
    start({auftrag("LAUF", {QStringLiteral("D1")}, 9, 125)});
    insertRange(keys[0], 1, 3);
    pick("LAUF");
    insertRange(keys[0], 4, 10);
    exec("UPDATE AUFTRAEGE SET I_RM_MAX = 50, T_C = 10 WHERE AUFTRAGKEY = :K", {{"K", keys[0]}});
    QTest::mouseClick(button("BitBtn4"), Qt::LeftButton);
    EXPECT_EQ(window->Satzanzahl, 10);
    EXPECT_EQ(window->PunktAnzahl[1], 10);
    EXPECT_EQ(chart(1)->graph(2)->dataCount(), 10);
    EXPECT_NEAR(window->Kurvendaten[1].T[9], wertT(10, 1), 1e-9);
    EXPECT_DOUBLE_EQ(window->StromachseMax, 10);
    EXPECT_DOUBLE_EQ(chart(1)->yAxis->range().upper, 10);
    EXPECT_DOUBLE_EQ(chart(1)->yAxis2->range().upper, 145);
    EXPECT_NEAR(chart(1)->xAxis->range().upper, zeitpunkt(10), 1e-8);
}

// An order deleted after the list was filled: the header stays that of the previous order,
// the rows are those of the previous order, and so are the device names.
TEST_F(LumoraMain, VanishedOrderKeepsThePreviousOrderShown)
{
    // The failed search leaves the order list on its first row, which is another order.
    start({auftrag("ANDERE", {QStringLiteral("X1"), QStringLiteral("X2"), QStringLiteral("X3")}),
           auftrag("ERST", {QStringLiteral("E1")}), auftrag("WEG", {QStringLiteral("W1"), QStringLiteral("W2")})});
    insertRange(keys[1], 1, 4);
    insertRange(keys[2], 1, 2);
    pick("ERST");
    exec("DELETE FROM MESSDATEN WHERE AUFTRAGKEY = :K", {{"K", keys[2]}});
    exec("DELETE FROM AUFTRAEGE WHERE AUFTRAGKEY = :K", {{"K", keys[2]}});
    // The list still offers it until it is read again.
    QComboBox *c = widget<QComboBox>("LookupAuftrag");
    {
        const QSignalBlocker b(c);
        c->addItem(QStringLiteral("WEG"));
    }
    c->setCurrentIndex(c->findText(QStringLiteral("WEG")));
    EXPECT_EQ(Auftragskopf.MESSNR, QStringLiteral("ERST"));
    EXPECT_EQ(window->Satzanzahl, 4);
    EXPECT_EQ(window->Geraetenamen[1], QStringLiteral("E1"));
    EXPECT_EQ(window->Geraetenamen[2], QString());
    EXPECT_EQ(edit("Charge")->text(), QStringLiteral("B1"));
    EXPECT_EQ(dm->Auftraege.fieldByName(QStringLiteral("MESSNR")).asText(), QStringLiteral("ERST"));
}

// The "Rohdaten" button shows the raw-data window modally; its reload is this window's.
TEST_F(LumoraMain, RawDataButtonShowsTheRawDataWindowWithTheReload)
{
    start({auftrag("R1", {QStringLiteral("D")})});
    insertRange(keys[0], 1, 2);
    pick("R1");
    insertRange(keys[0], 3, 5);
    bool gezeigt = false;
    QString text;
    testing_support::onModal("TFoRohdatenansicht", [&](QWidget *w) {
        gezeigt = w == FoRohdatenansicht;
        if (FoRohdatenansicht->AuftragText)
            text = FoRohdatenansicht->AuftragText();
        if (FoRohdatenansicht->DatenLaden)
            FoRohdatenansicht->DatenLaden();
        static_cast<QDialog *>(w)->reject();
    });
    button("BitBtn5")->click();
    EXPECT_TRUE(gezeigt);
    EXPECT_EQ(text, QStringLiteral("R1"));
    EXPECT_EQ(window->Satzanzahl, 5);
}

// "Alle in einem Chart" fills the all-curves window from this window's arrays and shows it
// modally; "&Zurück" brings the user back.
TEST_F(LumoraMain, AllCurvesButtonShowsTheOrderInOneChart)
{
    start({auftrag("A1", {QStringLiteral("D1"), QStringLiteral("D2")})});
    insertRange(keys[0], 1, 4);
    pick("A1");
    bool gezeigt = false;
    int punkte = -1;
    testing_support::onModal("TFOHTRBAlle", [&](QWidget *w) {
        gezeigt = w == FOHTRBAlle;
        if (FOHTRBAlle)
            punkte = FOHTRBAlle->Achart->graph(0)->dataCount();
        FOHTRBAlle->BitBtn1->click();
    });
    button("BitBtn6")->click();
    EXPECT_TRUE(gezeigt);
    EXPECT_EQ(punkte, 4);
}

// A double click on a device chart opens the detail window on that device.
TEST_F(LumoraMain, DoubleClickOnADeviceChartOpensItsDetailWindow)
{
    start({auftrag("DT", {QStringLiteral("A"), QStringLiteral("B")})});
    insertRange(keys[0], 1, 3);
    pick("DT");
    FOHTRBDetail = new TFOHTRBDetail(window.get());
    bool gezeigt = false;
    QString titel;
    testing_support::onModal("TFOHTRBDetail", [&](QWidget *w) {
        gezeigt = w == FOHTRBDetail;
        titel = w->windowTitle();
        w->findChild<QPushButton *>(QStringLiteral("BitBtn1"))->click();
    });
    window->chartDblClick(window->Charts[2]);
    EXPECT_TRUE(gezeigt);
    EXPECT_TRUE(titel.contains(QStringLiteral("B"))) << titel.toStdString();

    // The real double click, on the spot where the legend shows under the mouse: the detail
    // window opens and no series changes, in this chart or the others.
    window->show();
    QCustomPlot *c = chart(2);
    c->resize(400, 300);
    QTest::mouseMove(c, QPoint(200, 150));
    window->ChartMouseMove(c);
    c->replot();
    ASSERT_TRUE(c->legend->visible());
    QCPAbstractLegendItem *eintrag = c->legend->itemWithPlottable(c->graph(0));
    ASSERT_TRUE(eintrag);
    const QPoint p = eintrag->outerRect().center();
    gezeigt = false;
    testing_support::onModal("TFOHTRBDetail", [&](QWidget *w) {
        gezeigt = w == FOHTRBDetail;
        titel = w->windowTitle();
        w->findChild<QPushButton *>(QStringLiteral("BitBtn1"))->click();
    });
    QTest::mouseClick(c, Qt::LeftButton, Qt::NoModifier, p);
    QTest::mousePress(c, Qt::LeftButton, Qt::NoModifier, p);
    QTest::mouseDClick(c, Qt::LeftButton, Qt::NoModifier, p);   // the release goes to the detail window
    QTest::qWait(QApplication::doubleClickInterval() + 100);
    EXPECT_TRUE(gezeigt);
    EXPECT_EQ(titel, QStringLiteral("Detailansicht B"));
    for (int d = 1; d <= 9; ++d)
        for (int k = 0; k < 3; ++k)
            EXPECT_TRUE(chart(d)->graph(k)->visible()) << d << " " << k;
    delete FOHTRBDetail;
}

// The folder dialog: confirmed, the folder is posted and committed; cancelled, nothing is
// posted and the order row is left as it was, not in edit.
TEST_F(LumoraMain, DataFolderDialogPostsOrLeavesTheRowAsItWas)
{
    start({auftrag("P1", {QStringLiteral("D")})});
    pick("P1");
    const QString ordner = QDir(folder.root()).absoluteFilePath(QStringLiteral("d"));
    ASSERT_TRUE(QDir().mkpath(ordner));
    ASSERT_LE(ordner.size(), 40);

    ordnerWaehlen(ordner);
    window->EdDatenpfadButtonClick();
    EXPECT_EQ(dm->Auftraege.state(), firebird::DatasetState::Browse);
    EXPECT_EQ(edit("EdDatenpfad")->toolTip(), ordner) << "the whole folder; the field may shorten it";
    {
        firebird::Transaction tr(db->database());
        firebird::Statement q(tr, QStringLiteral("SELECT DATENPFAD FROM AUFTRAEGE WHERE AUFTRAGKEY = :K"));
        q.setParam(QStringLiteral("K"), keys[0]);
        q.execute();
        ASSERT_TRUE(q.fetch());
        EXPECT_EQ(q.asText(0), ordner);
        q.close();
        tr.commit();
    }

    testing_support::onModal("QFileDialog", [](QWidget *w) { static_cast<QDialog *>(w)->reject(); });
    window->EdDatenpfadButtonClick();
    EXPECT_EQ(dm->Auftraege.state(), firebird::DatasetState::Browse);
    EXPECT_EQ(dm->Auftraege.fieldByName(QStringLiteral("DATENPFAD")).asText(), ordner);
    EXPECT_TRUE(messages.texts().isEmpty()) << qPrintable(messages.texts().join(QLatin1Char('\n')));
}

// Another program changed the folder after Lumora read the order: the choice is refused in the
// words of this window, nothing of it stays in edit, the stored folder is shown, and choosing
// again stores it. "aktualisieren" reads the order's header again; a long folder shows its end.
TEST_F(LumoraMain, DataFolderRefusedForAChangeMeanwhileCanBeChosenAgain)
{
    start({auftrag("P1", {QStringLiteral("D")})});
    pick("P1");
    const QString ordner = QDir(folder.root()).absoluteFilePath(QStringLiteral("neu"));
    ASSERT_TRUE(QDir().mkpath(ordner));
    ASSERT_LE(ordner.size(), 40);
    auto gespeichert = [&](const char *column) {
        firebird::Transaction tr(db->database());
        firebird::Statement q(tr, QStringLiteral("SELECT %1 FROM AUFTRAEGE WHERE AUFTRAGKEY = :K").arg(column));
        q.setParam(QStringLiteral("K"), keys[0]);
        q.execute();
        const QString v = q.fetch() ? q.asText(0) : QStringLiteral("<none>");
        q.close();
        tr.commit();
        return v;
    };

    db->runInOtherProcess(QStringLiteral("UPDATE AUFTRAEGE SET DATENPFAD = '/anderswo' WHERE AUFTRAGKEY = %1;").arg(keys[0]));
    ordnerWaehlen(ordner);
    window->EdDatenpfadButtonClick();
    ASSERT_EQ(messages.texts().size(), 1);
    const QString text = messages.texts().first();
    EXPECT_TRUE(text.startsWith(QStringLiteral("'Verzeichnis' wurde inzwischen von einem anderen Programm geändert")))
        << qPrintable(text);
    EXPECT_TRUE(text.contains(QStringLiteral("noch einmal wählen"))) << qPrintable(text);
    EXPECT_FALSE(text.contains(QStringLiteral("Datenpfad")) || text.contains(QStringLiteral("neu laden"))) << qPrintable(text);
    EXPECT_EQ(dm->Auftraege.state(), firebird::DatasetState::Browse);
    EXPECT_EQ(edit("EdDatenpfad")->text(), QStringLiteral("/anderswo"));
    EXPECT_EQ(gespeichert("DATENPFAD"), QStringLiteral("/anderswo"));
    messages.expectStartingWith({QStringLiteral("'Verzeichnis' wurde inzwischen von einem anderen Programm geändert")});
    messages.clear();

    ordnerWaehlen(ordner);
    window->EdDatenpfadButtonClick();
    EXPECT_TRUE(messages.texts().isEmpty()) << qPrintable(messages.texts().join(QLatin1Char('\n')));
    EXPECT_EQ(dm->Auftraege.state(), firebird::DatasetState::Browse);
    EXPECT_EQ(gespeichert("DATENPFAD"), ordner);

    // "aktualisieren": the header as stored now, the long folder with its end in sight.
    const QString lang = QStringLiteral("/srv/reri/reri-demo-0-3e105bb9/Data/P1xx");
    ASSERT_EQ(lang.size(), 40);
    db->runInOtherProcess(QStringLiteral("UPDATE AUFTRAEGE SET RESTLAUFZEIT = 123.45, DATENPFAD = '%1' WHERE AUFTRAGKEY = %2;")
                              .arg(lang)
                              .arg(keys[0]));
    QTest::mouseClick(widget<QPushButton>("BitBtn4"), Qt::LeftButton);
    EXPECT_TRUE(edit("Restlaufzeit")->text().startsWith(QStringLiteral("123,45"))) << qPrintable(edit("Restlaufzeit")->text());
    QLineEdit *pfad = edit("EdDatenpfad");
    EXPECT_EQ(pfad->toolTip(), lang);
    EXPECT_TRUE(pfad->text() == lang || (pfad->text().startsWith(QStringLiteral("/srv")) && pfad->text().endsWith(QStringLiteral("Data/P1xx"))
                                         && pfad->text().contains(QChar(0x2026))))
        << qPrintable(pfad->text());
    EXPECT_TRUE(messages.texts().isEmpty()) << qPrintable(messages.texts().join(QLatin1Char('\n')));
}

// A controller stores a record of the running order in its own process while Lumora shows the
// order: the data folder set afterwards is stored alone, the controller's status, record count
// and remaining time stay as the controller wrote them.
TEST_F(LumoraMain, DataFolderPostKeepsTheControllersProgress)
{
    Auftrag a = auftrag("A-07", {QStringLiteral("D")});
    a.extra = QStringLiteral("STATUS = 'Versuch aktiv', ANZAHLDATENSAETZE = 31, RESTLAUFZEIT = 22.99");
    start({a});
    pick("A-07");
    db->runInOtherProcess(
        QStringLiteral("EXECUTE PROCEDURE UPD_AUFTRAG (%1, NULL, 'RERI22_2', '2024-03-05', 32, 22.83, 'Versuch aktiv');")
            .arg(keys[0]));
    const QString ordner = QDir(folder.root()).absoluteFilePath(QStringLiteral("neu"));
    ASSERT_TRUE(QDir().mkpath(ordner));
    ASSERT_LE(ordner.size(), 40);
    ordnerWaehlen(ordner);
    window->EdDatenpfadButtonClick();
    EXPECT_EQ(dm->Auftraege.state(), firebird::DatasetState::Browse);
    EXPECT_TRUE(messages.texts().isEmpty()) << qPrintable(messages.texts().join(QLatin1Char('\n')));
    firebird::Transaction tr(db->database());
    firebird::Statement q(tr, QStringLiteral("SELECT DATENPFAD, ANZAHLDATENSAETZE, RESTLAUFZEIT, STATUS FROM AUFTRAEGE "
                                             "WHERE AUFTRAGKEY = :K"));
    q.setParam(QStringLiteral("K"), keys[0]);
    q.execute();
    ASSERT_TRUE(q.fetch());
    EXPECT_EQ(q.asText(0), ordner);
    EXPECT_EQ(q.asInt64(1), 32);
    EXPECT_DOUBLE_EQ(q.asDouble(2), 22.83);
    EXPECT_EQ(q.asText(3), QStringLiteral("Versuch aktiv"));
    q.close();
    tr.commit();
}

// The End key ends the program from any control: closing flag, database closed, window closed.
TEST_F(LumoraMain, EndKeyEndsTheProgramFromAnyControl)
{
    start({auftrag("E1", {QStringLiteral("D")})});
    pick("E1");
    window->show();
    QKeyEvent ende(QEvent::KeyPress, Qt::Key_End, Qt::NoModifier);
    // Not in the dialogs the window owns: there the key keeps its own meaning.
    QLineEdit *dialogFeld = window->SelectDatenpfad->findChild<QLineEdit *>();
    ASSERT_TRUE(dialogFeld);
    QApplication::sendEvent(dialogFeld, &ende);
    EXPECT_FALSE(AppClosing);
    QApplication::sendEvent(widget("Kommentar"), &ende);
    EXPECT_TRUE(AppClosing);
    EXPECT_FALSE(dm->reriDB.isConnected());
    EXPECT_FALSE(dm->Auftraege.isOpen());
    EXPECT_FALSE(dm->Messdaten.isOpen());
    EXPECT_FALSE(window->isVisible());
    // Once closing, the handlers do nothing.
    window->BitBtn4Click();
    window->FormResize();
}

// The close box ends without the closing steps: from then on no change of the list loads.
TEST_F(LumoraMain, CloseBoxDetachesThePickList)
{
    start({auftrag("C1", {QStringLiteral("D")}), auftrag("C2", {QStringLiteral("D")})});
    insertRange(keys[1], 1, 3);
    pick("C1");
    window->show();
    window->close();
    EXPECT_FALSE(AppClosing);
    EXPECT_TRUE(dm->reriDB.isConnected());
    pick("C2");
    EXPECT_EQ(window->Satzanzahl, 0);
    EXPECT_EQ(Auftragskopf.MESSNR, QStringLiteral("C1"));
}

// Fastpen: a missing key is written back as true; false draws every series smoothly.
TEST_F(LumoraMain, FastpenSettingReachesEverySeries)
{
    start({auftrag("F1", {QStringLiteral("D")})});
    EXPECT_TRUE(Fastpen);
    EXPECT_TRUE(folder.readIni().contains(QStringLiteral("[CHARTEINSTELLUNGEN]\r\nFastpen=")))
        << qPrintable(folder.readIni());
    window.reset();
    WriteIniString(QStringLiteral("Charteinstellungen"), QStringLiteral("Fastpen"), QStringLiteral("0"));
    window = std::make_unique<TFOLumora>();
    EXPECT_FALSE(Fastpen);
    insertRange(keys[0], 1, 2);
    pick("F1");
    EXPECT_FALSE(chartgitter::FastPen(chart(1)->graph(0)));
    EXPECT_FALSE(chartgitter::FastPen(spannungChart()->graph(1)));
}
