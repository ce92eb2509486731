// The raw-data window: components, grid columns and display texts, activation, the layout
// file and the question of "zurück".
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include "platform/memini.h"
#include "platform/textcodec.h"
#include "raw_fixture.h"
#include "firebird/format.h"
#include "rohdatengrid.h"

namespace {

// In each format, sections split by ';' serve positive, negative and zero values. A value that
// rounds to zero uses the first section, or the third if there is one: 0.01 with "0.0" gives
// "null".
TEST(RawGridFormat, NumbersTakeTheirSectionAndUnit)
{
    // No fixture here, so the global decimal separator is set directly.
    DecimalSeparator = u',';
    struct Fall {
        const char *format;
        double wert;
        const char *text;
    } faelle[] = {
        {",0.0 °C;-,0.0 °C", 125.46, "125,5 °C"},
        {",0.0 °C;-,0.0 °C", -3.25, "-3,3 °C"},
        {",0.0 °C;-,0.0 °C", -0.04, "0,0 °C"},     // rounds to zero: the first section
        {",0.0 mA;-,0.0 mA", 1234.5, "1234,5 mA"},  // no thousands separator
        {",0 V;-,0 V", 999.5, "1000 V"},
        {",0 V;-,0 V", -400, "-400 V"},
        {",0.0000 h", 1.23456, "1,2346 h"},
        {"0.0;-0.0;null", 0.01, "null"},
    };
    for (const Fall &f : faelle)
        EXPECT_EQ(firebird::formatFloatText(QString::fromUtf8(f.format), f.wert), QString::fromUtf8(f.text)) << f.format << " " << f.wert;
}

// Each test has order A-1 with five measurement rows loaded in the data module, plus a window
// created on those rows.
class RawWindowTest : public RawTest {
protected:
    std::unique_ptr<TFoRohdatenansicht> fenster;
    int key = 0;

    void SetUp() override
    {
        RawTest::SetUp();
        key = auftrag("A-1");
        // A-0 sorts before A-1 in AuftraegeSQL, so loading A-1 cannot just take the first order.
        auftrag("A-0", "B0");
        messzeilen(key, 5);
        oeffnen("A-1");
        fenster = std::make_unique<TFoRohdatenansicht>();
    }
    void TearDown() override
    {
        // The window goes before the data module it shows.
        fenster.reset();
        RawTest::TearDown();
    }
    QTableView *view() { return fenster->Rohdatengrid->view(); }
    QHeaderView *kopf() { return view()->horizontalHeader(); }
    // A click into a cell of the grid, as the user makes it.
    void klick(int zeile, int spalte)
    {
        // The index is taken in the view's own, possibly sorted, model and scrolled into view so
        // that its visual rectangle is valid for the click.
        const QModelIndex i = view()->model()->index(zeile, spalte);
        view()->scrollTo(i);
        QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, view()->visualRect(i).center());
    }
};

TEST_F(RawWindowTest, ComponentsAndGridColumnsAsDesigned)
{
    EXPECT_EQ(fenster->windowTitle(), "Ansicht Rohdaten");
    EXPECT_EQ(fenster->objectName(), "FoRohdatenansicht");
    // Creating the window also sets the global FoRohdatenansicht pointer to it.
    EXPECT_EQ(FoRohdatenansicht, fenster.get());
    EXPECT_EQ(fenster->size(), QSize(1318, 854));
    const QList<QPair<QString, QString>> knoepfe{{"Btn_Zurueck", "zurück"},
                                                 {"BTN_Aktualisieren", "aktualisieren"},
                                                 {"BTN_Export_XLS", "Export (XLSX, XLS, CSV)"},
                                                 {"BTN_Archivieren", "Versuch archivieren"}};
    for (const auto &k : knoepfe) {
        auto *b = fenster->findChild<QPushButton *>(k.first);
        ASSERT_NE(b, nullptr) << k.first.toStdString();
        EXPECT_EQ(b->text(), k.second);
    }
    EXPECT_NE(fenster->findChild<TRohdatengrid *>("Rohdatengrid"), nullptr);
    EXPECT_NE(fenster->findChild<TSMDBNavigator *>("SMDBNavigator1"), nullptr);
    EXPECT_NE(fenster->findChild<QProgressBar *>("ProgressBar"), nullptr);
    auto *panel = fenster->findChild<QFrame *>("exportpanel");
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isHidden());

    TRohdatengrid *g = fenster->Rohdatengrid;
    // One more column than the 39 exported: AUFTRAGKEY is in the grid as column 0 but hidden.
    ASSERT_EQ(g->columnCount(), 40);
    QStringList felder;
    for (int i = 0; i < 40; ++i)
        felder << g->columnField(i);
    EXPECT_EQ(felder.mid(0, 16).join(','), "AUFTRAGKEY,SATZNR,ZEITPUNKT,STATUS,ZEIT_STD,EREIGNIS,T_SOLL,I_MAX,I_SUM_MAX,"
                                           "I_DRM_SUM,I_RRM_SUM,U_DRM,U_RRM,T_01,I_DRM_01,I_RRM_01");
    EXPECT_EQ(felder.last(), "I_RRM_09");
    EXPECT_FALSE(g->columnVisible(0));
    EXPECT_TRUE(g->columnVisible(1));
    EXPECT_EQ(g->columnCaption(3), "M V G U");
    EXPECT_EQ(g->columnCaption(4), "ZEIT_STD");

    // Display texts with the grid's formats; an empty value stays empty.
    auto text = [&](int row, const QString &feld) { return g->model()->displayText(row, g->findColumnByField(feld)); };
    EXPECT_EQ(text(0, "T_01"), QString::fromUtf8("121,5 °C"));
    EXPECT_EQ(text(0, "T_05"), QString::fromUtf8("-3,3 °C"));
    // Row index 1 is the second row, whose T_05 is null.
    EXPECT_EQ(text(1, "T_05"), QString());
    EXPECT_EQ(text(0, "I_RRM_09"), "-12,4 mA");
    // 999.5 with no decimals rounds up to 1000.
    EXPECT_EQ(text(0, "U_DRM"), "1000 V");
    EXPECT_EQ(text(1, "ZEIT_STD"), "2,4691 h");
    // Row 0 is satz 1, so 10:21:30.
    EXPECT_EQ(text(0, "ZEITPUNKT"), "05.03.24 10:21:30");
    EXPECT_EQ(text(0, "STATUS"), "1001");
}

TEST_F(RawWindowTest, ActivationSetsBandCaptionFocusesLastRowAndDropsUnsavedArrangement)
{
    fenster->AuftragText = [] { return QStringLiteral("A-1"); };
    // Saving first makes the design arrangement the reference that layoutGeaendert compares with.
    fenster->GridLayoutSpeichern();   // the design arrangement is the saved one
    fenster->show();
    EXPECT_EQ(fenster->Rohdatengrid->bandCaption(), "Versuch A-1");
    // The last of the five rows, counted from 0.
    EXPECT_EQ(dm->Messdaten.recNo(), 4);
    EXPECT_EQ(view()->currentIndex().row(), 4);
    EXPECT_FALSE(fenster->layoutGeaendert());

    // The user moves a column and sorts; the window is closed without saving and shown again.
    kopf()->moveSection(kopf()->visualIndex(6), 1);
    EXPECT_TRUE(fenster->layoutGeaendert());
    kopf()->setSortIndicator(1, Qt::DescendingOrder);
    fenster->hide();
    fenster->show();
    // Showing the window again drops the unsaved move and the sort: column 6 is back at position
    // 6, and the sort column is -1.
    EXPECT_FALSE(fenster->layoutGeaendert());
    EXPECT_EQ(kopf()->visualIndex(6), 6);
    EXPECT_EQ(fenster->Rohdatengrid->sortModel()->sortColumn(), -1);
    // The navigator moves the dataset, and the grid follows.
    auto *erster = fenster->SMDBNavigator1->findChild<QToolButton *>("First");
    ASSERT_NE(erster, nullptr);
    // The navigator's First button sets the dataset to row 0, and the view's current row follows
    // it.
    erster->click();
    EXPECT_EQ(dm->Messdaten.recNo(), 0);
    EXPECT_EQ(view()->currentIndex().row(), 0);
}

TEST_F(RawWindowTest, ClickInGridMovesDatasetAndAnotherColumnCountsAsChange)
{
    fenster->show();
    // The column of the cell focused at activation; clicking in that same column does not count as
    // a change.
    const int spalte = view()->currentIndex().column();
    klick(2, spalte);
    EXPECT_EQ(dm->Messdaten.recNo(), 2);
    EXPECT_FALSE(fenster->layoutGeaendert());   // same column: no arrangement change
    klick(2, spalte + 2);
    EXPECT_TRUE(fenster->layoutGeaendert());
}

// "zurück": the question only after a change; only Yes saves; the window closes in every case.
TEST_F(RawWindowTest, ZurueckAsksOnlyAfterChangeAndOnlyYesSaves)
{
    struct Fall {
        bool aendern;
        platform::MsgButton antwort;
        bool gespeichert;
    } faelle[] = {{false, platform::MsgButton::Yes, false},
                  {true, platform::MsgButton::Yes, true},
                  {true, platform::MsgButton::No, false},
                  {true, platform::MsgButton::Cancel, false}};
    // The width grows on each pass, so every resize really differs from the width saved or shown
    // before.
    int breite = 200;
    for (const Fall &f : faelle) {
        // Removing the file first means its existence afterwards shows whether this case saved.
        QFile::remove(TFoRohdatenansicht::LayoutDatei());
        testing_support::MessageRecorder boxen;
        // The queued answer is given to the one question, if it is asked.
        boxen.queueAnswer(f.antwort);
        fenster->show();
        if (f.aendern)
            kopf()->resizeSection(5, ++breite);
        fenster->Btn_Zurueck->click();
        EXPECT_FALSE(fenster->isVisible());
        // The window closes as Accepted even when the answer is Cancel.
        EXPECT_EQ(fenster->result(), QDialog::Accepted);
        if (f.aendern) {
            ASSERT_EQ(boxen.messages().size(), 1);
            boxen.expect({"Änderungen der Darstellung speichern ?"});
            EXPECT_EQ(boxen.messages()[0].icon, platform::MsgIcon::None);
            EXPECT_EQ(boxen.messages()[0].buttons,
                      (QList<platform::MsgButton>{platform::MsgButton::Yes, platform::MsgButton::No, platform::MsgButton::Cancel}));
        } else {
            EXPECT_TRUE(boxen.messages().isEmpty());
        }
        EXPECT_EQ(QFile::exists(TFoRohdatenansicht::LayoutDatei()), f.gespeichert) << int(f.antwort);
    }
}

TEST_F(RawWindowTest, LayoutFileKeepsOrderWidthVisibilityAndSorting)
{
    fenster->show();
    // T_01 is logical column 13 and is moved to visual position 1.
    kopf()->moveSection(kopf()->visualIndex(13), 1);   // T_01 second
    kopf()->resizeSection(5, 211);
    view()->setColumnHidden(2, true);                    // ZEITPUNKT
    view()->sortByColumn(13, Qt::DescendingOrder);
    fenster->GridLayoutSpeichern();
    // The display order is captured after saving, to compare with what a new window reads.
    const QList<int> folge = fenster->Rohdatengrid->displayOrder();

    QByteArray roh;
    {
        QFile f(TFoRohdatenansicht::LayoutDatei());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        roh = f.readAll();
    }
    // The file starts with its section header and uses CRLF line ends without blank lines.
    EXPECT_TRUE(roh.startsWith("[FoRohdatenansicht_Rohdatengrid]\r\n"));
    EXPECT_FALSE(roh.contains("\n\n"));

    // A new window reads it at creation.
    fenster.reset();
    // The layout is applied at construction, before the window is ever shown.
    TFoRohdatenansicht zweites;
    TRohdatengrid *g = zweites.Rohdatengrid;
    EXPECT_EQ(g->displayOrder(), folge);
    EXPECT_EQ(g->view()->columnWidth(5), 211);
    EXPECT_FALSE(g->columnVisible(2));
    // AUFTRAGKEY stays hidden although the layout only hid ZEITPUNKT.
    EXPECT_FALSE(g->columnVisible(0));
    EXPECT_EQ(g->sortModel()->sortColumn(), 13);
    EXPECT_EQ(g->sortModel()->sortOrder(), Qt::DescendingOrder);
    // Sorted by the value, not by the text: the highest T_01 first.
    EXPECT_EQ(g->view()->model()->index(0, 1).data().toString(), "5");
    EXPECT_EQ(g->view()->model()->index(0, 13).data().toString(), QString::fromUtf8("125,5 °C"));
}

// The arrangement holds across every reopen of the measurement rows ("aktualisieren", a new
// pick), unsaved changes of the user included, and the archive saves it as the user sees it.
TEST_F(RawWindowTest, ArrangementHoldsAcrossReloadsAndArchiveSavesIt)
{
    {
        QFile f(TFoRohdatenansicht::LayoutDatei());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Each column entry holds width and visibility. The file lists only three columns in
        // Spalten, so T_01 (13) comes right after SATZNR at visual position 2, ZEITPUNKT is 160
        // wide, and T_SOLL (6) is hidden.
        f.write("[FoRohdatenansicht_Rohdatengrid]\r\nSpalten=AUFTRAGKEY,SATZNR,T_01\r\nAUFTRAGKEY=100,0\r\n"
                "ZEITPUNKT=160,1\r\nT_SOLL=100,0\r\n");
    }
    // A second order with three rows, used below as the main window's new pick.
    const int andere = auftrag("A-2", "B2");
    messzeilen(andere, 3);
    // A new window, so the layout file written above is read.
    fenster = std::make_unique<TFoRohdatenansicht>();
    // Here "aktualisieren" only closes and reopens the rows, which would lose the arrangement
    // unless the window keeps it.
    fenster->DatenLaden = [this] {
        dm->Messdaten.close();
        dm->Messdaten.open();
    };
    TRohdatengrid *g = fenster->Rohdatengrid;
    fenster->show();
    kopf()->resizeSection(5, 222);                 // EREIGNIS, not saved
    view()->sortByColumn(13, Qt::DescendingOrder);  // T_01
    const auto pruefen = [&](const char *wann) {
        EXPECT_FALSE(g->columnVisible(0)) << wann;
        EXPECT_FALSE(g->columnVisible(6)) << wann;
        EXPECT_TRUE(g->columnVisible(2)) << wann;
        EXPECT_EQ(view()->columnWidth(2), 160) << wann;
        EXPECT_EQ(view()->columnWidth(5), 222) << wann;
        EXPECT_EQ(kopf()->visualIndex(13), 2) << wann;
        EXPECT_EQ(g->sortModel()->sortColumn(), 13) << wann;
        EXPECT_EQ(g->sortModel()->sortOrder(), Qt::DescendingOrder) << wann;
        EXPECT_EQ(kopf()->sortIndicatorSection(), 13) << wann;
    };
    pruefen("gezeigt");
    fenster->BTN_Aktualisieren->click();
    pruefen("aktualisiert");
    dm->Messdaten.close();   // the main window picks another order
    dm->Messdaten.setParam(QStringLiteral("Auftragkey"), andere);
    dm->Messdaten.open();
    // The grid now shows the three rows of the other order.
    EXPECT_EQ(view()->model()->rowCount(), 3);
    pruefen("neue Auswahl");

    // Archiving writes the arrangement as it is shown, including the unsaved EREIGNIS width of 222
    // and the T_01 descending sort.
    fenster->BTN_Archivieren->click();
    pruefen("archiviert");
    platform::MemIniFile ini(TFoRohdatenansicht::LayoutDatei());
    const QString s = TFoRohdatenansicht::LayoutSektion();
    EXPECT_EQ(ini.readString(s, "AUFTRAGKEY", ""), "100,0");
    EXPECT_EQ(ini.readString(s, "ZEITPUNKT", ""), "160,1");
    EXPECT_EQ(ini.readString(s, "T_SOLL", ""), "100,0");
    EXPECT_EQ(ini.readString(s, "EREIGNIS", ""), "222,1");
    EXPECT_EQ(ini.readString(s, "Sortierung", ""), "T_01,D");
    // Columns listed in the file come first, followed by the rest, ZEITPUNKT first among them.
    EXPECT_TRUE(ini.readString(s, "Spalten", "").startsWith("AUFTRAGKEY,SATZNR,T_01,ZEITPUNKT"));
}

// The grid's sort gives exactly the order of a stock sorting proxy comparing the sort values:
// nulls, equal values (which keep the order on show before), texts by character codes, times,
// both directions, and again after "aktualisieren" read the rows anew.
TEST_F(RawWindowTest, SortGivesTheOrderOfAStockSortingProxy)
{
    {
        // Rows with many equal values and nulls; texts that differ in case and umlauts.
        firebird::Transaction tr(db.database());
        firebird::Statement st(tr, "INSERT INTO MESSDATEN (AUFTRAGKEY, ZEITPUNKT, SATZNR, STATUS, EREIGNIS, T_01, T_05) "
                                   "VALUES (:K, :Z, :N, :S, :E, :T1, :T5)");
        // A cycle of seven texts holds a null, a case pair, an umlaut, a duplicate "b" and a
        // prefix.
        const QStringList texte{QString(), "b", "B", "a", QString::fromUtf8("Ä"), "b", "ab"};
        // Rows 6 to 60 add 55 rows to the five from SetUp, 60 in all.
        for (int i = 6; i <= 60; ++i) {
            st.setParam("K", key);
            // ZEITPUNKT is null on every 9th row; otherwise it is one of three times, satz 0 to 2,
            // so many rows are equal.
            st.setParam("Z", i % 9 == 0 ? firebird::Value() : firebird::Value::dateTime(zeitpunkt(i % 3)));
            st.setParam("N", i);
            // STATUS cycles through "1000" to "1003".
            st.setParam("S", QString::number(1000 + i % 4));
            const QString &t = texte[i % texte.size()];
            st.setParam("E", t.isNull() ? firebird::Value() : firebird::Value(t));
            // T_01 is null on every 4th row, else one of 0.5 to 4.5; for example, i=6 gives
            // 42%5+0.5 = 2.5.
            st.setParam("T1", i % 4 == 0 ? firebird::Value() : firebird::Value((i * 7) % 5 + 0.5));
            // T_05 is null on every 5th row, else 0, -1 or -2.
            st.setParam("T5", i % 5 == 0 ? firebird::Value() : firebird::Value(-double(i % 3)));
            st.execute();
        }
        tr.commit();
    }
    // A full refresh so the dataset includes the rows just committed.
    dm->Messdaten.fullRefresh();
    // Makes "aktualisieren" reread all rows from the database.
    fenster->DatenLaden = [this] { dm->Messdaten.fullRefresh(); };
    fenster->show();
    TRohdatengrid *g = fenster->Rohdatengrid;
    QSortFilterProxyModel stock;
    // The reference proxy sorts the grid's source model by the same sort role the grid provides.
    stock.setSortRole(TRohdatenModel::SortRole);
    stock.setSourceModel(g->model());
    auto *sortiert = g->view()->model();
    ASSERT_EQ(sortiert->rowCount(), 60);

    struct Schritt {
        const char *feld;   // nullptr: "aktualisieren"
        Qt::SortOrder folge;
    } schritte[] = {
        {"T_01", Qt::AscendingOrder},      {"T_01", Qt::DescendingOrder},     {"EREIGNIS", Qt::AscendingOrder},
        {"T_05", Qt::DescendingOrder},     {"EREIGNIS", Qt::DescendingOrder}, {"ZEITPUNKT", Qt::AscendingOrder},
        {"STATUS", Qt::DescendingOrder},   {"T_05", Qt::AscendingOrder},      {nullptr, Qt::AscendingOrder},
        {"ZEITPUNKT", Qt::DescendingOrder}, {"T_01", Qt::AscendingOrder},      {nullptr, Qt::AscendingOrder},
        {"T_05", Qt::DescendingOrder},     {"SATZNR", Qt::DescendingOrder},   {"I_MAX", Qt::AscendingOrder},
    };
    for (const Schritt &s : schritte) {
        std::string wann = s.feld ? std::string(s.feld) + (s.folge == Qt::AscendingOrder ? " auf" : " ab") : "aktualisiert";
        if (s.feld) {
            const int spalte = g->findColumnByField(QString::fromLatin1(s.feld));
            // Setting the header indicator is the path through which the grid sorts, and the
            // reference proxy is sorted to match.
            kopf()->setSortIndicator(spalte, s.folge);   // as a click on the column head sets it
            stock.sort(spalte, s.folge);
            EXPECT_EQ(g->sortModel()->sortColumn(), spalte) << wann;
        } else {
            fenster->BTN_Aktualisieren->click();
        }
        ASSERT_EQ(sortiert->rowCount(), stock.rowCount()) << wann;
        QList<int> erhalten, erwartet;
        for (int r = 0; r < stock.rowCount(); ++r) {
            // Rows are compared by SATZNR (column 1), which identifies each row.
            erhalten << sortiert->index(r, 1).data().toInt();
            erwartet << stock.index(r, 1).data().toInt();
        }
        EXPECT_EQ(erhalten, erwartet) << wann;
        // The focused row is still the dataset's current row.
        EXPECT_EQ(g->sortModel()->mapToSource(g->view()->currentIndex()).row(), dm->Messdaten.recNo()) << wann;
    }
}

TEST_F(RawWindowTest, MissingOrBrokenLayoutFileLeavesDesign)
{
    fenster.reset();
    // Three cases: no file; a file with no section header that starts with bytes invalid in UTF-8;
    // and a section with unknown column names, an empty name, a non-numeric width and a sort on an
    // unknown field.
    for (const QByteArray &inhalt : {QByteArray(), QByteArray("\xff\xfe garbage\r\nSpalten=X"),
                                     QByteArray("[FoRohdatenansicht_Rohdatengrid]\r\nSpalten=NIX,,\r\nSATZNR=abc\r\n"
                                                "Sortierung=NIX,D\r\n")}) {
        QFile::remove(TFoRohdatenansicht::LayoutDatei());
        if (!inhalt.isEmpty()) {
            QFile f(TFoRohdatenansicht::LayoutDatei());
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(inhalt);
        }
        TFoRohdatenansicht w;
        w.show();
        QList<int> design;
        // The design order is the identity 0 to 39.
        for (int i = 0; i < 40; ++i)
            design << i;
        EXPECT_EQ(w.Rohdatengrid->displayOrder(), design);
        EXPECT_FALSE(w.Rohdatengrid->columnVisible(0));
        EXPECT_TRUE(w.Rohdatengrid->columnVisible(1));
        EXPECT_EQ(w.Rohdatengrid->sortModel()->sortColumn(), -1);
    }
}

}  // namespace
