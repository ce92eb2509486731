// The order archive of the raw-data window, the record export it uses, "aktualisieren", and
// the check of file names built from the measurement number.
#include <QFrame>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>

#include "filemode.h"
#include "filesizelimit.h"
#include "firebird/dataset.h"
#include "platform/textcodec.h"
#include "raw_fixture.h"
#include "rohdatengrid.h"
#include "zklib_db.h"

namespace {

QStringList nummeriert(const QString &p)
{
    QStringList l;
    for (int i = 1; i <= 9; ++i)
        l << p + QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0'));
    return l;
}

QStringList auftragFelder()
{
    return QStringList{"MESSNR", "AUFTRAGKEY", "DATENPFAD", "DATUM", "BEDIENER", "STRANG", "KOMMENTAR", "GENERATORKONFIG",
                       "U_AUFDRUCK", "PROZ_AUFDRUCK", "I_RM_MAX", "I_RM_SUM_MAX", "T_C", "U_S", "DAUER_1_STD",
                       "SPEICHERFREQ_1_MIN", "DAUER_GESAMT_STD", "SPEICHERFREQ_GESAMT_MIN", "RESTLAUFZEIT", "STATUS",
                       "ANZAHLDATENSAETZE"} +
           nummeriert("N") + nummeriert("P") + nummeriert("M") +
           QStringList{"KUEHLENBEIENDE", "WARTENBISTEMP", "BAUNR", "BAUFORM", "TYP", "VORLAUFTEMP", "NACHLAUFTEMP",
                       "NACHLAUFMESSEN"};
}

class RawArchiveTest : public RawTest {
protected:
    std::unique_ptr<TFoRohdatenansicht> fenster;
    int key = 0;
    bool a0_ = false;

    void vorbereiten(const QString &messnr, int zeilen)
    {
        if (!a0_)
            auftrag("A-0", "B0");   // first in the order dataset
        a0_ = true;
        key = auftrag(messnr);
        messzeilen(key, zeilen);
        oeffnen(messnr);
        dm->Auftraege.first();  // the current row is not the order shown
        fenster = std::make_unique<TFoRohdatenansicht>();
        fenster->show();
    }
    void TearDown() override
    {
        fenster.reset();
        RawTest::TearDown();
    }
    QStringList archiv(const QString &datei)
    {
        QFile f(datei);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << datei.toStdString();
        const QByteArray roh = f.readAll();
        EXPECT_EQ(roh.count("\r\n"), roh.count("\n"));
        return platform::splitLines(platform::fromCp1252(roh));
    }
};

TEST_F(RawArchiveTest, ArchiveHoldsOrderSectionAndGridTextWithUntrimmedFileName)
{
    vorbereiten(" A-1 ", 2);
    fenster->Rohdatengrid->view()->setColumnHidden(2, true);   // ZEITPUNKT hidden by the user
    fenster->BTN_ArchivierenClick();

    const QStringList z = archiv(Archivpath + "/ A-1 .dat");
    ASSERT_EQ(z.size(), 1 + 56 + 1 + 1 + 2);
    EXPECT_EQ(z[0], "[A-1]");
    QStringList namen;
    for (int i = 1; i <= 56; ++i)
        namen << z[i].section('=', 0, 0);
    EXPECT_EQ(namen, auftragFelder());
    EXPECT_EQ(z[1], "MESSNR= A-1 ");
    EXPECT_EQ(z[2], "AUFTRAGKEY=" + QString::number(key));
    EXPECT_TRUE(z.contains("DATUM=05.03.2024"));
    EXPECT_TRUE(z.contains("T_C=125,004"));
    EXPECT_TRUE(z.contains("P01=1"));
    EXPECT_TRUE(z.contains("P02="));
    EXPECT_TRUE(z.contains("VORLAUFTEMP=20,5"));
    EXPECT_EQ(z[57], "[A-1.Messdaten]");

    QStringList kopf{"AUFTRAGKEY", "SATZNR", "ZEITPUNKT", "M V G U", "ZEIT_STD", "EREIGNIS", "T_SOLL", "I_MAX",
                     "I_SUM_MAX", "I_DRM_SUM", "I_RRM_SUM", "U_DRM", "U_RRM"};
    for (int i = 1; i <= 9; ++i)
        kopf << nummeriert("T_")[i - 1] << nummeriert("I_DRM_")[i - 1] << nummeriert("I_RRM_")[i - 1];
    EXPECT_EQ(z[58], kopf.join(';'));
    QStringList zeile1{QString::number(key), "1", "05.03.24 10:21:30", "1001", "1,2346 h", QString::fromUtf8("Störung; µ €"),
                       QString::fromUtf8("125,0 °C"), "20,0 mA", "150,0 mA", "1,5 mA", "", "1000 V", "-400 V",
                       QString::fromUtf8("121,5 °C"), "0,0 mA", ""};
    EXPECT_TRUE(z[59].startsWith(zeile1.join(';') + ';')) << z[59].toStdString();
    EXPECT_TRUE(z[59].endsWith(";-12,4 mA"));
    EXPECT_TRUE(z[60].startsWith(QString::number(key) + ";2;05.03.24 10:22:30;1001;2,4691 h;;"));

    // Afterwards: the arrangement saved before the archive is back, the panel is gone.
    EXPECT_FALSE(fenster->Rohdatengrid->columnVisible(0));
    EXPECT_FALSE(fenster->Rohdatengrid->columnVisible(2));
    EXPECT_TRUE(QFile::exists(TFoRohdatenansicht::LayoutDatei()));
    EXPECT_FALSE(fenster->archivierung());
    EXPECT_TRUE(fenster->exportpanel->isHidden());
    EXPECT_EQ(fenster->exportpanelCaption(), "Erstelle Archiv. Bitte warten sie");
    // The order dataset stands on the order shown.
    EXPECT_EQ(dm->Auftraege.fieldByName("AUFTRAGKEY").asInt64(), key);
}

TEST_F(RawArchiveTest, ArchiveReplacesFileAndCountsRowsForProgress)
{
    vorbereiten("A-1", 250);
    {
        QFile alt(Archivpath + "/A-1.dat");
        ASSERT_TRUE(alt.open(QIODevice::WriteOnly));
        alt.write(QByteArray(100000, 'x'));
    }
    QSignalSpy werte(fenster->ProgressBar, &QProgressBar::valueChanged);
    fenster->BTN_ArchivierenClick();
    QList<int> positionen;
    for (const auto &w : werte)
        if (w[0].toInt() > 0)
            positionen << w[0].toInt();
    EXPECT_EQ(positionen, (QList<int>{100, 200}));
    EXPECT_EQ(fenster->ProgressBar->maximum(), 250);
    EXPECT_GE(fenster->zeilenzaehler(), 249);
    const QStringList z = archiv(Archivpath + "/A-1.dat");
    EXPECT_EQ(z.size(), 59 + 250);
    EXPECT_FALSE(z.last().contains('x'));
}

TEST_F(RawArchiveTest, OrderWithoutRowsGivesOrderLinesAndHeaderOnly)
{
    vorbereiten("A-1", 0);
    fenster->BTN_ArchivierenClick();
    const QStringList z = archiv(Archivpath + "/A-1.dat");
    ASSERT_EQ(z.size(), 59);
    EXPECT_EQ(z[57], "[A-1.Messdaten]");
    EXPECT_TRUE(z[58].startsWith("AUFTRAGKEY;SATZNR;ZEITPUNKT;M V G U;"));
}

// A measurement number that would lead out of the folder names no file: nothing is written.
TEST_F(RawArchiveTest, MeasurementNumberThatIsNoPlainFileNameIsRefused)
{
    for (const QString &messnr : {QStringLiteral("../x"), QStringLiteral("a/b"), QStringLiteral("a\\b"), QStringLiteral("..")}) {
        fenster.reset();
        dm.reset();
        vorbereiten(messnr, 1);
        bool gefragt = false;
        setWorkbookSaveDialog([&](const QString &, const QString &) -> std::optional<WorkbookSaveChoice> {
            gefragt = true;
            return std::nullopt;
        });
        EXPECT_THROW(fenster->BTN_ArchivierenClick(), std::runtime_error) << messnr.toStdString();
        EXPECT_THROW(fenster->BTN_Export_XLSClick(), std::runtime_error);
        EXPECT_FALSE(gefragt);
        EXPECT_TRUE(QDir(Archivpath).entryList(QDir::Files).isEmpty());
        EXPECT_TRUE(QDir(app.appPath()).entryList(QDir::Files).isEmpty());
    }
}

TEST_F(RawArchiveTest, ArchiveIntoMissingFolderFailsWithError)
{
    vorbereiten("A-1", 1);
    Archivpath = app.appPath() + "/fehlt";
    EXPECT_THROW(fenster->BTN_ArchivierenClick(), std::runtime_error);
    // The layout was saved before the file: the next activation brings it back.
    fenster->hide();
    fenster->show();
    EXPECT_FALSE(fenster->Rohdatengrid->columnVisible(0));
}

// A full disk at several sizes: the archive fails with its German reason, an older archive of the
// name stays as it was, and nothing is left beside it.
TEST_F(RawArchiveTest, FullDiskLeavesOlderArchiveWhole)
{
    vorbereiten("A-1", 250);
    const QString datei = Archivpath + "/A-1.dat";
    fenster->BTN_ArchivierenClick();
    const qint64 groesse = QFileInfo(datei).size();
    const QByteArray alt = "das Archiv von gestern";
    ASSERT_TRUE(testing_support::olderFile(datei, 0644, alt));
    for (const qint64 grenze : {groesse / 4, groesse / 2, groesse - 1}) {
        SCOPED_TRACE(grenze);
        const QString meldung = QString::fromStdString(
            testing_support::errorOnFullDisk(grenze, [&] { fenster->BTN_ArchivierenClick(); }));
        EXPECT_EQ(meldung, "Datei " + datei + QString::fromUtf8(" kann nicht geschrieben werden: Schreibfehler (Datenträger voll?)"));
        QFile f(datei);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), alt);
        EXPECT_EQ(testing_support::folderEntries(Archivpath), QStringList{"A-1.dat"});
        fenster->hide();   // the next activation brings the layout back
        fenster->show();
    }
    fenster->BTN_ArchivierenClick();
    EXPECT_EQ(QFileInfo(datei).size(), groesse);
}

// The archive is handed on like an export: the permissions of any new file of the program
// (0666 less the umask), also over an older archive of other permissions.
TEST_F(RawArchiveTest, ArchiveGetsThePermissionsOfANewFile)
{
    vorbereiten("A-1", 3);
    const QString datei = Archivpath + "/A-1.dat";
    const testing_support::Umask umask(027);
    for (const int vorher : {-1, 0600, 0666}) {
        SCOPED_TRACE(vorher);
        ASSERT_TRUE(testing_support::olderFile(datei, vorher));
        fenster->BTN_ArchivierenClick();
        EXPECT_EQ(testing_support::fileMode(datei), 0640);
    }
}

TEST_F(RawArchiveTest, AktualisierenReloadsMainWindowAndReopensOrdersOnShownOrder)
{
    vorbereiten("A-1", 1);
    int geladen = 0;
    fenster->DatenLaden = [&] { ++geladen; };
    auftrag("A-2", "B2");   // created meanwhile by another program
    const int vorher = dm->Auftraege.recordCount();
    fenster->BTN_Aktualisieren->click();
    EXPECT_EQ(geladen, 1);
    EXPECT_TRUE(dm->Auftraege.isOpen());
    EXPECT_EQ(dm->Auftraege.recordCount(), vorher + 1);
    EXPECT_EQ(dm->Auftraege.fieldByName("MESSNR").asText(), "A-1");
}

// ---- Record export ----

// One line per field kind that is written, none for the kinds that are not (Booleans, 64-bit
// integers, fixed-length texts); octets are bytes and written; a memo is written as its lines,
// each between double quotes, joined by commas, another BLOB as its bytes.
TEST_F(RawTest, RecordToIniLinesWritesByFieldKind)
{
    struct Fall {
        const char *ausdruck;
        const char *zeile;   // nullptr: no line
    } faelle[] = {
        {"CAST(7 AS SMALLINT)", "7"},
        {"5", "5"},
        {"CAST(-9000000000 AS BIGINT)", nullptr},
        {"CAST(1.5 AS NUMERIC(18,4))", "1,5"},
        {"CAST(-2.5 AS NUMERIC(4,1))", "-2,5"},
        {"CAST(-0.25 AS DOUBLE PRECISION)", "-0,25"},
        {"CAST(0.5 AS FLOAT)", "0,5"},
        {"CAST('2024-03-05' AS DATE)", "05.03.2024"},
        {"CAST('10:20:30' AS TIME)", "10:20:30"},
        {"CAST('2024-03-05 10:20:30' AS TIMESTAMP)", "05.03.2024 10:20:30"},
        {"CAST('2024-03-05 00:00:00' AS TIMESTAMP)", "05.03.2024"},
        {"TRUE", nullptr},
        {"CAST(NULL AS VARCHAR(5))", ""},
        {"CAST(' x ' AS VARCHAR(5))", " x "},
        {"CAST('ab' AS CHAR(4))", nullptr},
        {"CAST('1001' AS VARCHAR(4) CHARACTER SET OCTETS)", "1001"},
        {"CAST('10' AS CHAR(2) CHARACTER SET OCTETS)", "10"},
        {"CAST('Zeile 1' || ASCII_CHAR(13) || ASCII_CHAR(10) || 'Grüße \"ÄÖÜ\" 5 €' || ASCII_CHAR(10) || ASCII_CHAR(10) "
         "|| 'Ende' || ASCII_CHAR(13) || ASCII_CHAR(10) AS BLOB SUB_TYPE TEXT)",
         "\"Zeile 1\",\"Grüße \"ÄÖÜ\" 5 €\",\"\",\"Ende\""},
        {"CAST(NULL AS BLOB SUB_TYPE TEXT)", ""},
        {"CAST('a' || ASCII_CHAR(13) || 'b' AS BLOB SUB_TYPE BINARY)", "a\rb"},
    };
    QStringList spalten, erwartet{"[S]"};
    int i = 0;
    for (const Fall &f : faelle) {
        const QString name = QStringLiteral("F%1").arg(++i);
        spalten << QString::fromUtf8(f.ausdruck) + " AS " + name;
        if (f.zeile)
            erwartet << name + "=" + QString::fromUtf8(f.zeile);
    }
    firebird::Transaction tr(db.database());
    firebird::Dataset ds(tr);
    ds.setSelectSql("SELECT " + spalten.join(", ") + " FROM RDB$DATABASE");
    QStringList zeilen{"davor"};
    RecordToIniLines(ds, "S", zeilen);   // closed: the section line only
    EXPECT_EQ(zeilen, (QStringList{"davor", "[S]"}));
    ds.open();
    zeilen.clear();
    RecordToIniLines(ds, "S", zeilen);
    EXPECT_EQ(zeilen.join(" | "), erwartet.join(" | "));
    ds.close();
    tr.commit();
}

}  // namespace
