// The order editor on a real embedded database: pick lists, the order-status rule, deleting with
// the measurement rows, new and copied orders, closing, the calculate and data-folder buttons.
#include "editor_fixture.h"

#include <QApplication>
#include <QCursor>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTableView>

#include "messreihen.h"
#include "ufoauftraege_kontakte.h"

namespace {

QStringList items(QComboBox *c)
{
    QStringList l;
    for (int i = 0; i < c->count(); ++i)
        l << c->itemText(i);
    return l;
}

TEST_F(EditorTest, PickListsAndFirstShowing)
{
    auftrag("M1", "Angelegt");
    oeffnen();
    EXPECT_EQ(fo->windowTitle(), "Bearbeiten Vorgaben Messreihe");
    EXPECT_EQ(items(w<QComboBox>("EdModuldef")), QStringList({"freie Eingabe", "Doppel", "Dreifach", "Einzel"}));
    EXPECT_EQ(items(w<QComboBox>("edGenkonfig")),
              QStringList({"aus", "Halbwelle 50 Hz", "Halbwelle 100 Hz", "Halbwelle 100 Hz geglättet"}));
    EXPECT_EQ(items(w<QComboBox>("EdStrang")),
              QStringList({Straenge[1].Kennung, Straenge[2].Kennung, Straenge[3].Kennung}));
    EXPECT_EQ(items(w<QComboBox>("EdAuftragsStatus")), QStringList({"Angelegt", "Freigegeben"}));
    EXPECT_EQ(items(w<QComboBox>("EdBediener")), QStringList({"Anna", "Bernd"}));
    // The navigator is bound and the editors show the order.
    EXPECT_EQ(navi()->dataSource(), &dm->DSAuftraege);
    EXPECT_EQ(w<QLineEdit>("EdMessnr")->text(), "M1");
    EXPECT_EQ(w<QLineEdit>("ed_n02")->text(), "D2");
    EXPECT_EQ(w<TZahlEdit>("EdSperrstromMax")->text(), "80,0 mA");
    EXPECT_EQ(w<QPlainTextEdit>("EdKommentar")->toPlainText(), "alt");
    // Orders created by another program meanwhile appear at the next showing.
    fo->hide();
    auftrag("M2", "Angelegt");
    fo->show();
    EXPECT_EQ(ds().recordCount(), 2);
}

class EditorZweiStraenge : public EditorTest {
    QString iniZusatz() override { return "[Programm]\r\nAnzahlStraenge=2\r\nStrang1=A\r\nStrang2=B\r\n"; }
};

TEST_F(EditorZweiStraenge, LineListKeepsThreeEntries)
{
    oeffnen();
    EXPECT_EQ(items(w<QComboBox>("EdStrang")), QStringList({"A", "B", ""}));
}

TEST_F(EditorTest, StatusDecidesTypingAndDeleting)
{
    auftrag("A-aktiv", "Versuch aktiv");
    auftrag("B-beendet", "versuch BEENDET");
    auftrag("C-frei", "Freigegeben");
    auftrag("D-vorlauf", "Vorlauf aktiv");
    oeffnen();
    QToolButton *loeschen = navi()->button(TDBNavigator::nbDelete);

    struct Fall {
        const char *messnr;
        bool offen;
    } faelle[] = {{"A-aktiv", false}, {"B-beendet", true}, {"C-frei", true}, {"D-vorlauf", false}};
    for (const Fall &f : faelle) {
        waehlen(f.messnr);
        EXPECT_EQ(dm->DSAuftraege.AutoEdit, f.offen) << f.messnr;
        EXPECT_EQ(!loeschen->isHidden(), f.offen) << f.messnr;
        tippen("dxDBEdit1", "Typ X");
        EXPECT_EQ(ds().state() == firebird::DatasetState::Edit, f.offen) << f.messnr;
        EXPECT_EQ(w<QLineEdit>("dxDBEdit1")->text(), f.offen ? "Typ X" : "") << f.messnr;
        klick(TDBNavigator::nbCancel);
    }

    // "Bearbeiten" still opens a running order for changes, and posting stores them.
    waehlen("A-aktiv");
    klick(TDBNavigator::nbEdit);
    tippen("dxDBEdit1", "Typ Y");
    klick(TDBNavigator::nbPost);
    EXPECT_EQ(ds().state(), firebird::DatasetState::Browse);
    EXPECT_EQ(spalte("A-aktiv", "B1", "TYP").toText(), "Typ Y");
    EXPECT_FALSE(dm->DSAuftraege.AutoEdit);
}

TEST_F(EditorTest, DeleteAsksAndTakesTheMeasurementRows)
{
    const int k1 = auftrag("M1", "Angelegt");
    const int k2 = auftrag("M2", "Angelegt");
    messzeilen(k1, 3);
    messzeilen(k2, 2);
    oeffnen();

    waehlen("M1");
    {
        PromptAnswerer nein("Soll dieser Auftrag wirklich gelöscht werden", [](TFoEingabe *d) { d->ESCBtn->click(); });
        klick(TDBNavigator::nbDelete);
        EXPECT_EQ(nein.texts, QStringList({"Soll dieser Auftrag wirklich gelöscht werden"}));
    }
    EXPECT_EQ(fo->loeschKey(), 0);
    EXPECT_EQ(anzahlAuftraege(), 2);
    EXPECT_EQ(anzahlMesszeilen(k1), 3);

    {
        PromptAnswerer ja("Soll dieser Auftrag wirklich gelöscht werden");
        klick(TDBNavigator::nbDelete);
        EXPECT_EQ(ja.texts.size(), 1);
    }
    loeschenAbwarten();
    EXPECT_EQ(fo->loeschKey(), k1);
    EXPECT_EQ(anzahlAuftraege(), 1);
    EXPECT_EQ(anzahlMesszeilen(k1), 0);
    EXPECT_EQ(anzahlMesszeilen(k2), 2);   // another order's rows stay
    // The next click starts with no key.
    klick(TDBNavigator::nbFirst);
    EXPECT_EQ(fo->loeschKey(), 0);
}

// A large order is deleted in the background: while its rows go, the window paints, shows the
// progress and a busy cursor, and no click or key acts on the grid that shifts under it; once
// committed, the row that followed the deleted one is current and the window takes input again.
TEST_F(EditorTest, DeletingALargeOrderKeepsTheWindowPaintingAndTakesNoInput)
{
    auftrag("M1", "Angelegt");
    const int k2 = auftrag("M2", "Angelegt");
    const int k3 = auftrag("M3", "Angelegt");
    const int zeilen = 2 * AuftragLoeschung::kTeil + 1;
    testing_support::messreihenSchreiben(db.database(), {k2, k3}, 1, zeilen);
    // Another program holds a row in the middle of the order: the deletion stops there until
    // it lets go.
    firebird::Transaction halter(db.database());
    firebird::Statement halten(halter, QString("UPDATE MESSDATEN SET EREIGNIS = 'x' WHERE AUFTRAGKEY = %1 AND SATZNR = %2")
                                          .arg(k2)
                                          .arg(AuftragLoeschung::kTeil + 100));
    halten.execute();
    oeffnen();
    auto *grid = w<QTableView>("AuftraegeGrid");
    auto *hinweis = w<QLabel>("LoeschHinweis");
    EXPECT_TRUE(hinweis->isHidden());
    struct Malen : QObject {
        int anzahl = 0;
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::Paint)
                ++anzahl;
            return false;
        }
    } malen;
    grid->viewport()->installEventFilter(&malen);
    auto zeileVon = [&](const QString &messnr) {
        for (int r = 0; r < grid->model()->rowCount(); ++r)
            if (grid->model()->index(r, 0).data().toString() == messnr)
                return r;
        ADD_FAILURE() << "no row " << messnr.toStdString();
        return 0;
    };
    auto klickAuf = [&](const QString &messnr) {
        const QRect r = grid->visualRect(grid->model()->index(zeileVon(messnr), 0));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, r.center());
    };

    waehlen("M2");
    {
        PromptAnswerer ja("Soll dieser Auftrag wirklich gelöscht werden");
        klick(TDBNavigator::nbDelete);
        EXPECT_EQ(ja.texts.size(), 1);
    }
    // The first part is gone, the deletion waits at the held row.
    const QRegularExpression teil(QString("Auftrag M2 wird gelöscht: ([1-9][0-9]*) von %1 Messdatensätzen").arg(zeilen));
    ASSERT_TRUE(testing_support::waitFor([&] { return teil.match(hinweis->text()).hasMatch(); }))
        << hinweis->text().toStdString();
    EXPECT_TRUE(hinweis->isVisible());
    EXPECT_TRUE(fo->loeschtGerade());
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    const int gemalt = malen.anzahl;
    grid->viewport()->update();
    EXPECT_TRUE(testing_support::waitFor([&] { return malen.anzahl > gemalt; }));

    // Clicks, keys and the navigator do nothing meanwhile.
    klickAuf("M3");
    QTest::keyClick(grid, Qt::Key_Down);
    QTest::mouseClick(navi()->button(TDBNavigator::nbFirst), Qt::LeftButton);
    EXPECT_EQ(feld("MESSNR").asText(), "M2");
    EXPECT_EQ(grid->currentIndex().row(), zeileVon("M2"));
    EXPECT_EQ(anzahlAuftraege(), 3);

    halter.rollback();
    ASSERT_TRUE(testing_support::waitFor([&] { return !fo->loeschtGerade(); }));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(anzahlAuftraege(), 2);
    EXPECT_EQ(anzahlMesszeilen(k2), 0);
    EXPECT_EQ(anzahlMesszeilen(k3), zeilen);
    EXPECT_EQ(feld("MESSNR").asText(), "M3");
    EXPECT_EQ(hinweis->text(), QString("Auftrag M2 mit %1 Messdatensätzen gelöscht").arg(zeilen));
    // The same click acts again.
    klickAuf("M1");
    EXPECT_EQ(feld("MESSNR").asText(), "M1");
    loeschenAbwarten();
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join("|").toStdString();
}

// A deletion that fails (another program holds the order row) leaves the order with every row,
// says so, and gives the window back.
TEST_F(EditorTest, AFailedDeletionKeepsTheOrderWithAllItsRowsAndSaysSo)
{
    auftrag("M1", "Angelegt");
    const int k2 = auftrag("M2", "Angelegt");
    messzeilen(k2, 3);
    firebird::Transaction halter(db.database());
    firebird::Statement halten(halter, QString("UPDATE AUFTRAEGE SET KOMMENTAR = 'x' WHERE AUFTRAGKEY = %1").arg(k2));
    halten.execute();
    oeffnen();
    waehlen("M2");
    {
        PromptAnswerer ja("Soll dieser Auftrag wirklich gelöscht werden");
        klick(TDBNavigator::nbDelete);
        EXPECT_EQ(ja.texts.size(), 1);
    }
    ASSERT_TRUE(testing_support::waitFor([&] { return !boxes.messages().isEmpty(); }));
    halter.rollback();
    ASSERT_EQ(boxes.texts().size(), 1);
    EXPECT_TRUE(boxes.texts().first().startsWith(
        "Der Auftrag M2 wurde nicht gelöscht; er und alle seine Messdatensätze sind unverändert.\n"))
        << boxes.texts().first().toStdString();
    boxes.expectStartingWith({"Der Auftrag M2 wurde nicht gelöscht; er und alle seine Messdatensätze sind unverändert.\n"});
    boxes.clear();
    loeschenAbwarten();
    EXPECT_FALSE(fo->loeschtGerade());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(anzahlAuftraege(), 2);
    EXPECT_EQ(anzahlMesszeilen(k2), 3);
    EXPECT_EQ(feld("MESSNR").asText(), "M2");
    klick(TDBNavigator::nbFirst);
    EXPECT_EQ(feld("MESSNR").asText(), "M1");
}

TEST_F(EditorTest, NewOrderGetsDefaultsAndIsStoredOnPost)
{
    auftrag("M1", "Versuch aktiv");
    oeffnen();
    klick(TDBNavigator::nbInsert);
    ASSERT_EQ(ds().state(), firebird::DatasetState::Insert);
    EXPECT_TRUE(boxes.messages().isEmpty()) << boxes.texts().join("|").toStdString();
    EXPECT_EQ(feld("MESSNR").asText(), "***");
    EXPECT_EQ(feld("STATUS").asText(), "Angelegt");
    EXPECT_EQ(feld("RESTLAUFZEIT").asDouble(), 1000);
    EXPECT_EQ(feld("U_S").asDouble(), 1000);
    for (int i = 1; i <= 9; ++i) {
        EXPECT_EQ(feld(QString("P%1").arg(i, 2, 10, QChar('0'))).asInteger(), 1);
        EXPECT_EQ(feld(QString("M%1").arg(i, 2, 10, QChar('0'))).asInteger(), 1);
    }
    EXPECT_TRUE(dm->DSAuftraege.AutoEdit);   // even on top of a running order
    EXPECT_EQ(fo->focusWidget(), w<QWidget>("EdMessnr"));
    EXPECT_EQ(w<QLineEdit>("EdMessnr")->text(), "***");

    tippen("EdMessnr", "NEU-1");
    w<QComboBox>("EdStrang")->setCurrentIndex(1);
    emit w<QComboBox>("EdStrang")->activated(1);
    klick(TDBNavigator::nbPost);
    ASSERT_EQ(ds().state(), firebird::DatasetState::Browse) << boxes.texts().join("|").toStdString();
    EXPECT_EQ(spalte("NEU-1", "B00", "STATUS").toText(), "Angelegt");
    EXPECT_EQ(spalte("NEU-1", "B00", "STRANG").toText(), Straenge[2].Kennung);
    EXPECT_GT(feld("AUFTRAGKEY").asInteger(), 0);
    EXPECT_TRUE(dm->DSAuftraege.AutoEdit);
}

TEST_F(EditorTest, PostingWithoutTestLineIsRefusedAndKeepsTheRow)
{
    oeffnen();
    klick(TDBNavigator::nbInsert);
    klick(TDBNavigator::nbPost);
    EXPECT_EQ(ds().state(), firebird::DatasetState::Insert);
    boxes.expect({"Feld 'Prüfstrang' muss einen Wert haben."});
    EXPECT_EQ(anzahlAuftraege(), 0);
}

// What an operator meets at the engine, in German and by the names of the editor's fields; the
// row stays in edit mode with what was entered, and is stored once mended.
TEST_F(EditorTest, RefusedValuesAreNamedByTheEditorsFields)
{
    auftrag("M1", "Versuch beendet");
    auftrag("M2", "Angelegt");
    oeffnen();
    const QString doppelt = "Mess-Nr. 'M1' und Bau-Nr. 'B1' gibt es schon in einem anderen Datensatz. "
                            "Bitte Mess-Nr. oder Bau-Nr. ändern.";

    // A copy saved as it came: both numbers are the source's.
    waehlen("M1");
    klick(TDBNavigator::nbCopy);
    klick(TDBNavigator::nbPost);
    boxes.expect({doppelt});
    EXPECT_EQ(ds().state(), firebird::DatasetState::Insert);
    EXPECT_EQ(w<QLineEdit>("EdMessnr")->text(), "M1");
    EXPECT_EQ(anzahlAuftraege(), 2);
    tippen("EdBaunr", "B2");
    klick(TDBNavigator::nbPost);
    ASSERT_EQ(ds().state(), firebird::DatasetState::Browse) << boxes.texts().join("|").toStdString();
    EXPECT_EQ(spalte("M1", "B2", "STATUS").toText(), "Angelegt");

    // A stored order changed to another's numbers.
    waehlen("M2");
    tippen("EdMessnr", "M1");
    klick(TDBNavigator::nbPost);
    boxes.expect({doppelt});
    EXPECT_EQ(ds().state(), firebird::DatasetState::Edit);
    EXPECT_EQ(spalte("M2", "B1", "STATUS").toText(), "Angelegt");

    // Texts longer than their column: the editor keeps what it holds.
    klick(TDBNavigator::nbCancel);
    w<QPlainTextEdit>("EdKommentar")->setPlainText(QString(2001, QChar('k')));
    fo->SelectDatenpfad = [](const QString &) { return QString("/daten/") + QString(60, QChar('x')); };
    w<QToolButton>("EdDatenpfadButton")->click();
    boxes.expect({"Feld 'Kommentar': Text ist zu lang (2001 Zeichen, höchstens 2000 erlaubt)",
                  "Feld 'Datenpfad': Text ist zu lang (67 Zeichen, höchstens 40 erlaubt)"});
    EXPECT_EQ(feld("KOMMENTAR").asText(), "alt");
}

TEST_F(EditorTest, ClosingDropsAnUnsavedNewRow)
{
    auftrag("M1", "Angelegt");
    oeffnen();
    klick(TDBNavigator::nbInsert);
    tippen("EdMessnr", "WEG");
    klick(TDBNavigator::nbClose);
    EXPECT_FALSE(fo->isVisible());
    EXPECT_EQ(ds().state(), firebird::DatasetState::Browse);
    EXPECT_EQ(navi()->dataSource(), nullptr);
    EXPECT_EQ(anzahlAuftraege(), 1);
    EXPECT_TRUE(boxes.messages().isEmpty());
    // Escape does not close it.
    fo->show();
    QTest::keyClick(fo.get(), Qt::Key_Escape);
    EXPECT_TRUE(fo->isVisible());
}

TEST_F(EditorTest, CopyStartsAsCreatedWithTheSourcesValues)
{
    const int quelle = auftrag("M1", "Versuch beendet", 80, "Doppel");
    messzeilen(quelle, 2);
    exec("UPDATE AUFTRAEGE SET P01 = 1, M01 = 1, P02 = 1, M02 = 0, N02 = NULL, N03 = NULL, T_C = 125.5");
    oeffnen();
    klick(TDBNavigator::nbCopy);
    ASSERT_EQ(ds().state(), firebird::DatasetState::Insert);
    EXPECT_EQ(feld("STATUS").asText(), "Angelegt");
    EXPECT_EQ(feld("ANZAHLDATENSAETZE").asInteger(), 0);
    EXPECT_EQ(feld("RESTLAUFZEIT").asDouble(), 300);
    EXPECT_EQ(feld("T_C").asDouble(), 125.5);
    EXPECT_EQ(feld("KOMMENTAR").asText(), "alt");
    EXPECT_EQ(feld("BAUFORM").asText(), "Doppel");
    EXPECT_EQ(feld("N01").asText(), "D1");
    EXPECT_EQ(feld("P02").asInteger(), 1);   // the flags as stored, not recomputed
    EXPECT_EQ(feld("M02").asInteger(), 0);
    EXPECT_EQ(fo->focusWidget(), w<QWidget>("EdMessnr"));

    // Deleting the unsaved copy drops it and leaves the source's measurement rows alone.
    {
        PromptAnswerer ja("Soll dieser Auftrag wirklich gelöscht werden");
        klick(TDBNavigator::nbDelete);
        EXPECT_EQ(ja.texts.size(), 1);
    }
    EXPECT_EQ(ds().state(), firebird::DatasetState::Browse);
    EXPECT_EQ(anzahlMesszeilen(quelle), 2);
    EXPECT_EQ(anzahlAuftraege(), 1);

    klick(TDBNavigator::nbCopy);
    tippen("EdMessnr", "M1-Kopie");
    klick(TDBNavigator::nbPost);
    ASSERT_EQ(ds().state(), firebird::DatasetState::Browse) << boxes.texts().join("|").toStdString();
    const int kopie = int(spalte("M1-Kopie", "B1", "AUFTRAGKEY").toInt64());
    EXPECT_NE(kopie, quelle);
    EXPECT_EQ(feld("AUFTRAGKEY").asInteger(), kopie);   // the row knows its own key
    EXPECT_EQ(spalte("M1-Kopie", "B1", "STATUS").toText(), "Angelegt");
    EXPECT_EQ(spalte("M1", "B1", "STATUS").toText(), "Versuch beendet");

    // Deleting the copy leaves the source's measurement rows alone.
    PromptAnswerer ja("Soll dieser Auftrag wirklich gelöscht werden");
    klick(TDBNavigator::nbDelete);
    EXPECT_EQ(ja.texts.size(), 1);
    loeschenAbwarten();
    EXPECT_EQ(anzahlMesszeilen(quelle), 2);
    EXPECT_EQ(anzahlAuftraege(), 1);
}

TEST_F(EditorTest, CalculateEditsAFinishedOrderAndSetsTheVoltage)
{
    auftrag("M1", "Versuch gestoppt Anlage");
    oeffnen();
    EXPECT_FALSE(dm->DSAuftraege.AutoEdit);
    klick(TDBNavigator::nbCalculate);
    EXPECT_EQ(ds().state(), firebird::DatasetState::Edit);
    EXPECT_DOUBLE_EQ(feld("U_S").asDouble(), 600);   // 50 % of 1200 V
    klick(TDBNavigator::nbPost);
    EXPECT_DOUBLE_EQ(spalte("M1", "B1", "U_S").toDouble(), 600);
}

TEST_F(EditorTest, TotalDurationResetsTheRemainingTime)
{
    auftrag("M1", "Angelegt");
    oeffnen();
    auto *gesamt = w<TZahlEdit>("EdGesamtzeitspanne");
    gesamt->eingeben(500);
    EXPECT_EQ(ds().state(), firebird::DatasetState::Edit);
    EXPECT_EQ(feld("DAUER_GESAMT_STD").asInteger(), 500);
    EXPECT_DOUBLE_EQ(feld("RESTLAUFZEIT").asDouble(), 500);
    EXPECT_EQ(w<TZahlEdit>("edrestlaufzeit")->text(), "500,00 h");
    // The editor holds what the user enters within its range.
    gesamt->eingeben(5000);
    EXPECT_EQ(feld("DAUER_GESAMT_STD").asInteger(), 2000);
    gesamt->eingeben(std::nullopt);
    EXPECT_EQ(feld("DAUER_GESAMT_STD").asInteger(), 2000);

    // Typed as the user types: with or without the unit, decimal comma, confirmed by Enter.
    auto eintippen = [](TZahlEdit *e, const QString &text) {
        e->selectAll();
        QTest::keyClicks(e, text);
        QTest::keyClick(e, Qt::Key_Return);
    };
    eintippen(gesamt, "750 h");
    EXPECT_EQ(feld("DAUER_GESAMT_STD").asInteger(), 750);
    EXPECT_DOUBLE_EQ(feld("RESTLAUFZEIT").asDouble(), 750);
    auto *strom = w<TZahlEdit>("EdSperrstromMax");
    eintippen(strom, "95,5");
    EXPECT_DOUBLE_EQ(feld("I_RM_MAX").asDouble(), 95.5);
    EXPECT_EQ(strom->text(), "95,5 mA");
    eintippen(strom, "abc");
    EXPECT_DOUBLE_EQ(feld("I_RM_MAX").asDouble(), 95.5);
    EXPECT_EQ(strom->text(), "95,5 mA");
    // A value typed but not yet confirmed is taken over by "Speichern".
    strom->selectAll();
    QTest::keyClicks(strom, "60");
    klick(TDBNavigator::nbPost);
    EXPECT_DOUBLE_EQ(spalte("M1", "B1", "I_RM_MAX").toDouble(), 60);
    EXPECT_EQ(spalte("M1", "B1", "DAUER_GESAMT_STD").toInt64(), 750);
}

// The remaining time follows a new total duration from the row as stored when "Speichern"
// writes it: a controller that stores records of the running order meanwhile is no reason to
// refuse, and the order keeps what it has run. An order not yet run gets the new total.
TEST_F(EditorTest, ANewTotalDurationMovesTheStoredRemainingTimeOfARunningOrder)
{
    const int laeuft = auftrag("A-07", "Versuch aktiv");
    const int frei = auftrag("A-08", "Freigegeben");
    exec("UPDATE AUFTRAEGE SET DAUER_GESAMT_STD = 1000, RESTLAUFZEIT = 900 WHERE AUFTRAGKEY = :K", {{"K", laeuft}});
    exec("UPDATE AUFTRAEGE SET DAUER_GESAMT_STD = 1000, RESTLAUFZEIT = 1000 WHERE AUFTRAGKEY = :K", {{"K", frei}});
    oeffnen();
    auto wert = [this](int key, const char *column) {
        return scalar(QString("SELECT %1 FROM AUFTRAEGE WHERE AUFTRAGKEY = :K").arg(column), {{"K", key}});
    };

    waehlen("A-07");
    klick(TDBNavigator::nbEdit);
    w<TZahlEdit>("EdGesamtzeitspanne")->eingeben(1200);
    ASSERT_EQ(ds().state(), firebird::DatasetState::Edit);
    EXPECT_DOUBLE_EQ(feld("RESTLAUFZEIT").asDouble(), 1100) << "shown from the row as read";
    // The controller stores three records while the edit stays open.
    for (int n = 1; n <= 3; ++n)
        db.runInOtherProcess(QString("EXECUTE PROCEDURE UPD_AUFTRAG (%1, NULL, 'RERI1', '2024-03-05', %2, %3, "
                                     "'Versuch aktiv');")
                                 .arg(laeuft)
                                 .arg(n)
                                 .arg(900 - n * 0.5));
    klick(TDBNavigator::nbPost);
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join("|").toStdString();
    EXPECT_EQ(ds().state(), firebird::DatasetState::Browse);
    EXPECT_EQ(wert(laeuft, "DAUER_GESAMT_STD").toInt64(), 1200);
    EXPECT_DOUBLE_EQ(wert(laeuft, "RESTLAUFZEIT").toDouble(), 1098.5);
    EXPECT_EQ(wert(laeuft, "ANZAHLDATENSAETZE").toInt64(), 3);
    EXPECT_DOUBLE_EQ(feld("RESTLAUFZEIT").asDouble(), 1098.5) << "the editor shows what is stored";

    waehlen("A-08");
    w<TZahlEdit>("EdGesamtzeitspanne")->eingeben(1200);
    klick(TDBNavigator::nbPost);
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join("|").toStdString();
    EXPECT_DOUBLE_EQ(wert(frei, "RESTLAUFZEIT").toDouble(), 1200);
}

TEST_F(EditorTest, DataFolderButton)
{
    auftrag("M1", "Versuch aktiv");
    oeffnen();
    QString start;
    fo->SelectDatenpfad = [&](const QString &s) {
        start = s;
        return QString();
    };
    w<QToolButton>("EdDatenpfadButton")->click();
    EXPECT_EQ(ds().state(), firebird::DatasetState::Edit);   // whatever the order's status
    EXPECT_TRUE(feld("DATENPFAD").isNull());
    fo->SelectDatenpfad = [](const QString &) { return QStringLiteral("/daten/m1"); };
    w<QToolButton>("EdDatenpfadButton")->click();
    EXPECT_EQ(w<QLineEdit>("EdDatenpfad")->text(), "/daten/m1");
    klick(TDBNavigator::nbPost);
    EXPECT_EQ(spalte("M1", "B1", "DATENPFAD").toText(), "/daten/m1");
    EXPECT_EQ(w<QLineEdit>("EdDatenpfad")->text(), "/daten/m1");
    fo->SelectDatenpfad = [&](const QString &s) {
        start = s;
        return QString();
    };
    w<QToolButton>("EdDatenpfadButton")->click();
    EXPECT_EQ(start, "/daten/m1");
    // A folder longer than the column is refused with a message, the row keeps its folder.
    fo->SelectDatenpfad = [](const QString &) { return QString("/daten/") + QString(60, QChar('x')); };
    w<QToolButton>("EdDatenpfadButton")->click();
    EXPECT_EQ(feld("DATENPFAD").asText(), "/daten/m1");
    boxes.expect({"Feld 'Datenpfad': Text ist zu lang (67 Zeichen, höchstens 40 erlaubt)"});
}

TEST_F(EditorTest, CheckBoxesStoreOneAndZeroAndEnableTheirTemperatures)
{
    auftrag("M1", "Angelegt");
    exec("UPDATE AUFTRAEGE SET WARTENBISTEMP = 1, NACHLAUFMESSEN = 0");
    oeffnen();
    EXPECT_TRUE(w<QCheckBox>("EdSpannungbeitemp")->isChecked());
    EXPECT_TRUE(w<QWidget>("EdVorlauftemp")->isEnabled());
    EXPECT_FALSE(w<QWidget>("edNachlauftemp")->isEnabled());
    w<QCheckBox>("EdSpannungbeitemp")->click();
    w<QCheckBox>("EdNachlaufmessen")->click();
    EXPECT_FALSE(w<QWidget>("EdVorlauftemp")->isEnabled());
    EXPECT_TRUE(w<QWidget>("edNachlauftemp")->isEnabled());
    klick(TDBNavigator::nbPost);
    EXPECT_EQ(spalte("M1", "B1", "WARTENBISTEMP").toInt64(), 0);
    EXPECT_EQ(spalte("M1", "B1", "NACHLAUFMESSEN").toInt64(), 1);
}

}  // namespace

namespace {

TEST_F(EditorTest, GridShowsTheOrdersAndFocusingOneAppliesItsStatus)
{
    auftrag("A", "Versuch aktiv", 80.25);
    auftrag("B", "Angelegt");
    oeffnen();
    auto *grid = w<QTableView>("AuftraegeGrid");
    QAbstractItemModel *m = grid->model();
    ASSERT_EQ(m->rowCount(), 2);
    QStringList titel;
    for (int c = 0; c < m->columnCount(); ++c)
        titel << m->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(titel, QStringList({"Mess-Nr.", "Bau-Nr.", "Bauform", "Typ", "Generatorkonfig", "Pfad", "Testbeginn",
                                  "Bediener", "i r max", "i r sum max", "Vdrm/Vrrm", "% Vdrm/Vrrm", "Gesamtdauer",
                                  "Speicherfreq.", "Restlaufzeit", "Kommentar"}));
    EXPECT_TRUE(grid->isColumnHidden(titel.indexOf("Pfad")));
    auto zelle = [&](int row, const char *spalte) { return m->index(row, titel.indexOf(spalte)).data().toString(); };
    EXPECT_EQ(zelle(0, "Mess-Nr."), "A");
    EXPECT_EQ(zelle(0, "i r max"), "80,3 mA");
    EXPECT_EQ(zelle(0, "Vdrm/Vrrm"), "1200,0 V");
    EXPECT_EQ(zelle(0, "% Vdrm/Vrrm"), "50,00 %");
    EXPECT_EQ(zelle(0, "Gesamtdauer"), "300 h");
    EXPECT_EQ(zelle(0, "Speicherfreq."), "10 min");
    EXPECT_EQ(zelle(0, "Restlaufzeit"), "120,50 h");

    EXPECT_FALSE(dm->DSAuftraege.AutoEdit);
    grid->setCurrentIndex(m->index(1, 0));   // a click on order B
    EXPECT_EQ(feld("MESSNR").asText(), "B");
    EXPECT_TRUE(dm->DSAuftraege.AutoEdit);
    EXPECT_FALSE(navi()->button(TDBNavigator::nbDelete)->isHidden());

    // Sorting by a header keeps the grid and the dataset on the same order.
    grid->sortByColumn(0, Qt::DescendingOrder);
    EXPECT_EQ(zelle(0, "Mess-Nr."), "B");
    grid->setCurrentIndex(m->index(1, 0));
    EXPECT_EQ(feld("MESSNR").asText(), "A");
    EXPECT_FALSE(dm->DSAuftraege.AutoEdit);
}

TEST_F(EditorTest, ClosesAlsoWithoutAnOpenOrderList)
{
    oeffnen();
    ds().close();
    klick(TDBNavigator::nbClose);
    EXPECT_FALSE(fo->isVisible());
}

}  // namespace

namespace {

TEST_F(EditorTest, NewOrderIsHighlightedOnlyOnceStoredAndThenSitsInTheSortOrder)
{
    auftrag("A", "Angelegt");
    auftrag("C", "Angelegt");
    auftrag("E", "Angelegt");
    oeffnen();
    auto *grid = w<QTableView>("AuftraegeGrid");
    QAbstractItemModel *m = grid->model();
    auto reihe = [&] {
        QStringList l;
        for (int r = 0; r < m->rowCount(); ++r)
            l << m->index(r, 0).data().toString();
        return l.join(',').toStdString();
    };
    auto markiert = [&] {
        QStringList l;
        for (const QModelIndex &i : grid->selectionModel()->selectedRows())
            l << i.data().toString();
        return l.join(',').toStdString();
    };
    waehlen("C");
    EXPECT_EQ(markiert(), "C");

    // While the new order is entered no stored order is highlighted.
    klick(TDBNavigator::nbInsert);
    EXPECT_EQ(markiert(), "");
    tippen("EdMessnr", "D");
    EXPECT_EQ(markiert(), "");
    w<QComboBox>("EdStrang")->setCurrentIndex(0);
    emit w<QComboBox>("EdStrang")->activated(0);
    klick(TDBNavigator::nbPost);
    ASSERT_EQ(ds().state(), firebird::DatasetState::Browse) << boxes.texts().join("|").toStdString();
    EXPECT_EQ(reihe(), "A,C,D,E");
    EXPECT_EQ(markiert(), "D");
    EXPECT_EQ(feld("MESSNR").asText(), "D");

    // The same in the order the user chose by a header click, and for a copy.
    grid->sortByColumn(0, Qt::DescendingOrder);
    waehlen("A");
    klick(TDBNavigator::nbCopy);
    EXPECT_EQ(markiert(), "");
    tippen("EdMessnr", "B");
    klick(TDBNavigator::nbPost);
    ASSERT_EQ(ds().state(), firebird::DatasetState::Browse) << boxes.texts().join("|").toStdString();
    EXPECT_EQ(reihe(), "E,D,C,B,A");
    EXPECT_EQ(markiert(), "B");

    // Leaving a new row without storing it highlights the stored order again.
    klick(TDBNavigator::nbInsert);
    EXPECT_EQ(markiert(), "");
    klick(TDBNavigator::nbCancel);
    EXPECT_EQ(markiert(), feld("MESSNR").asText().toStdString());
    EXPECT_FALSE(markiert().empty());
}

}  // namespace

namespace {

// Orders whose Mess-Nr. and Bau-Nr. are both empty: each is changed and deleted by itself,
// and no message names a field the editor does not show.
TEST_F(EditorTest, OrdersWithEmptyNumbersAreChangedAndDeletedEachByItself)
{
    auftrag("M1", "Angelegt");
    oeffnen();
    auto leeren = [this](const char *editor) {
        auto *e = w<QLineEdit>(editor);
        e->setFocus();
        e->selectAll();
        QTest::keyClick(e, Qt::Key_Backspace);
    };
    // Copied and saved with both numbers emptied, twice.
    for (int i = 0; i < 2; ++i) {
        klick(TDBNavigator::nbCopy);
        leeren("EdMessnr");
        leeren("EdBaunr");
        klick(TDBNavigator::nbPost);
        ASSERT_EQ(ds().state(), firebird::DatasetState::Browse) << boxes.texts().join("|").toStdString();
    }
    QList<int> keys;
    {
        firebird::Transaction tr(db.database());
        firebird::Statement st(tr, "SELECT AUFTRAGKEY FROM AUFTRAEGE WHERE MESSNR IS NULL AND BAUNR IS NULL ORDER BY 1");
        st.execute();
        while (st.fetch())
            keys << int(st.asInt64(0));
        tr.commit();
    }
    ASSERT_EQ(keys.size(), 2);
    auto zeigen = [this](int key) {
        for (int r = 0; r < ds().recordCount(); ++r)
            if (ds().valueAt(r, feld("AUFTRAGKEY").index()).toInt64() == key)
                return ds().moveTo(r);
        ADD_FAILURE() << "no order " << key;
    };
    auto wert = [this](int key, const char *column) {
        return scalar(QString("SELECT %1 FROM AUFTRAEGE WHERE AUFTRAGKEY = :K").arg(column), {{"K", key}});
    };
    for (int key : keys) {
        zeigen(key);
        tippen("dxDBEdit1", QString("Typ %1").arg(key));
        klick(TDBNavigator::nbPost);
        EXPECT_EQ(ds().state(), firebird::DatasetState::Browse);
        EXPECT_EQ(wert(key, "TYP").toText(), QString("Typ %1").arg(key));
    }
    // A new Mess-Nr. for the second one.
    zeigen(keys[1]);
    tippen("EdMessnr", "M9");
    klick(TDBNavigator::nbPost);
    EXPECT_EQ(wert(keys[1], "MESSNR").toText(), "M9");
    EXPECT_EQ(wert(keys[0], "TYP").toText(), QString("Typ %1").arg(keys[0]));
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join("|").toStdString();

    for (int key : keys) {
        zeigen(key);
        PromptAnswerer ja("Soll dieser Auftrag wirklich gelöscht werden");
        klick(TDBNavigator::nbDelete);
        EXPECT_EQ(ja.texts.size(), 1);
        loeschenAbwarten();
        EXPECT_EQ(wert(key, "COUNT(*)").toInt64(), 0);
    }
    EXPECT_EQ(anzahlAuftraege(), 1);
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join("|").toStdString();
}

// A controller writes the order's progress in its own process while the editor holds the row
// in edit: the post stores what was typed and keeps the controller's status, record count and
// remaining time; a status chosen in the editor over one the controller changed meanwhile is
// refused by its field's name, with nothing stored.
TEST_F(EditorTest, APostNeverPutsTheControllersProgressBack)
{
    const int k1 = auftrag("A-07", "Freigegeben");
    const int k2 = auftrag("A-08", "Freigegeben");
    oeffnen();
    auto controller = [this](int key, int anzahl, const char *status) {
        db.runInOtherProcess(
            QString("EXECUTE PROCEDURE UPD_AUFTRAG (%1, NULL, 'RERI1', '2024-03-05', %2, 22.83, '%3');")
                .arg(key)
                .arg(anzahl)
                .arg(status));
    };
    auto wert = [this](int key, const char *column) {
        return scalar(QString("SELECT %1 FROM AUFTRAEGE WHERE AUFTRAGKEY = :K").arg(column), {{"K", key}});
    };

    waehlen("A-07");
    tippen("dxDBEdit1", "Neuer Typ");
    ASSERT_EQ(ds().state(), firebird::DatasetState::Edit);
    controller(k1, 43, "Vorlauf aktiv");
    klick(TDBNavigator::nbPost);
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join("|").toStdString();
    EXPECT_EQ(wert(k1, "TYP").toText(), "Neuer Typ");
    EXPECT_EQ(wert(k1, "STATUS").toText(), "Vorlauf aktiv");
    EXPECT_EQ(wert(k1, "ANZAHLDATENSAETZE").toInt64(), 43);
    EXPECT_DOUBLE_EQ(wert(k1, "RESTLAUFZEIT").toDouble(), 22.83);
    // The editor shows the stored row, and its status rule applies to it.
    EXPECT_EQ(w<QComboBox>("EdAuftragsStatus")->currentText(), "Vorlauf aktiv");
    EXPECT_FALSE(dm->DSAuftraege.AutoEdit);

    waehlen("A-08");
    auto *status = w<QComboBox>("EdAuftragsStatus");
    status->setCurrentIndex(0);
    emit status->activated(0);   // "Angelegt"
    ASSERT_EQ(ds().state(), firebird::DatasetState::Edit);
    controller(k2, 1, "Vorlauf aktiv");
    klick(TDBNavigator::nbPost);
    boxes.expectStartingWith({"'Versuchs-Status' wurde inzwischen von einem anderen Programm geändert."});
    EXPECT_EQ(ds().state(), firebird::DatasetState::Edit);
    EXPECT_EQ(wert(k2, "STATUS").toText(), "Vorlauf aktiv");
    EXPECT_EQ(wert(k2, "ANZAHLDATENSAETZE").toInt64(), 1);
    klick(TDBNavigator::nbCancel);
    klick(TDBNavigator::nbRefresh);
    waehlen("A-08");
    EXPECT_EQ(status->currentText(), "Vorlauf aktiv");
}

}  // namespace
