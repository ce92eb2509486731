// The workbook export of the raw-data window: XLSX, XLS and CSV read back, the save dialog,
// the wait panel's progress, and the workbook writers on their own.
#include <QFrame>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTableView>
#include <cmath>

#include "filemode.h"
#include "filesizelimit.h"
#include "platform/textcodec.h"
#include "raw_fixture.h"
#include "rohdatengrid.h"
#include "xlsxnachpruefen.h"
#include "xlswriter.h"

namespace {

class RawExportTest : public RawTest {
protected:
    std::unique_ptr<TFoRohdatenansicht> fenster;
    QStringList dialogAufrufe;   // default name | folder
    QString ziel;
    WorkbookFormat format = WorkbookFormat::Xlsx;
    std::function<void()> imDialog;

    void vorbereiten(const QString &messnr, int zeilen)
    {
        const int key = auftrag(messnr);
        messzeilen(key, zeilen);
        oeffnen(messnr);
        fenster = std::make_unique<TFoRohdatenansicht>();
        fenster->show();
        setWorkbookSaveDialog([this](const QString &name, const QString &ordner) -> std::optional<WorkbookSaveChoice> {
            dialogAufrufe << name + "|" + ordner;
            if (imDialog)
                imDialog();
            if (ziel.isEmpty())
                return std::nullopt;
            return WorkbookSaveChoice{ziel, format};
        });
    }
    void TearDown() override
    {
        fenster.reset();
        RawTest::TearDown();
    }
    QStringList csvZeilen(const QString &datei)
    {
        QFile f(datei);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray roh = f.readAll();
        EXPECT_TRUE(roh.endsWith("\r\n"));
        EXPECT_EQ(roh.count("\r\n"), roh.count("\n"));
        return platform::splitLines(platform::fromCp1252(roh));
    }
};

QString zeile1Csv()
{
    QStringList f{"05.03.2024 10:21:30", "1", "1001", "1,23", "125,00", "20,00", "150,00",
                  QString::fromUtf8("\"Störung; µ €\""), "121,46", "", "", "", "-3,25", "", "", "", "",
                  "1,50", "", "999,50", "-400,00", "0,04"};
    for (int i = 0; i < 16; ++i)
        f << "";
    f << "-12,35";
    return f.join(';');
}

TEST_F(RawExportTest, CsvHoldsHeaderAndRowsInDatasetOrder)
{
    vorbereiten("A-1", 3);
    ziel = Exportpath + "/daten.csv";
    format = WorkbookFormat::Csv;
    fenster->BTN_Export_XLSClick();
    EXPECT_EQ(dialogAufrufe, QStringList{"A-1.xlsx|" + Exportpath});
    const QStringList z = csvZeilen(ziel);
    ASSERT_EQ(z.size(), 4);
    EXPECT_EQ(z[0], exportSpalten().join(';'));
    EXPECT_EQ(z[1], zeile1Csv());
    EXPECT_TRUE(z[2].startsWith("05.03.2024 10:22:30;2;1001;2,47;125,00;20,00;150,00;;122,46;;;;;;"));
    EXPECT_TRUE(z[3].startsWith("05.03.2024 10:23:30;3;"));
}

// The same rows through both workbook formats, read back with xlrd.
TEST_F(RawExportTest, XlsxAndXlsReadBackWithTypesAndFormats)
{
    if (!xlrdDa())
        GTEST_SKIP() << "python3 with xlrd is not installed: workbooks cannot be read back";
    vorbereiten("A-1", 3);
    for (WorkbookFormat fmt : {WorkbookFormat::Xlsx, WorkbookFormat::Xls}) {
        const bool xls = fmt == WorkbookFormat::Xls;
        SCOPED_TRACE(xls ? "xls" : "xlsx");
        format = fmt;
        ziel = Exportpath + (xls ? "/A-1.xls" : "/A-1.xlsx");
        fenster->BTN_Export_XLSClick();
        const QJsonArray mappe = lesen(ziel);
        ASSERT_EQ(mappe.size(), 1);
        EXPECT_EQ(mappe[0].toObject()["name"].toString(), "data");
        const QJsonArray zeilen = mappe[0].toObject()["rows"].toArray();
        ASSERT_EQ(zeilen.size(), 4);
        const QJsonArray kopf = zeilen[0].toArray();
        QStringList namen;
        for (const auto &c : kopf)
            namen << c.toObject()["v"].toString();
        EXPECT_EQ(namen, exportSpalten());
        if (xls) {
            EXPECT_TRUE(kopf[0].toObject()["bold"].toBool());
        }
        auto zelle = [&](int r, const QString &spalte) {
            return zeilen[r].toArray()[exportSpalten().indexOf(spalte)].toObject();
        };
        EXPECT_EQ(zelle(1, "ZEITPUNKT")["t"].toInt(), 3);   // date
        EXPECT_NEAR(zelle(1, "ZEITPUNKT")["v"].toDouble(), zeitpunkt(1), 1e-6);
        EXPECT_EQ(zelle(1, "SATZNR")["t"].toInt(), 2);
        EXPECT_EQ(zelle(3, "SATZNR")["v"].toDouble(), 3);
        EXPECT_EQ(zelle(1, "STATUS")["v"].toString(), "1001");
        EXPECT_EQ(zelle(1, "EREIGNIS")["v"].toString(), QString::fromUtf8("Störung; µ €"));
        EXPECT_DOUBLE_EQ(zelle(1, "ZEIT_STD")["v"].toDouble(), 1.2346);
        EXPECT_DOUBLE_EQ(zelle(1, "T_05")["v"].toDouble(), -3.25);
        EXPECT_DOUBLE_EQ(zelle(1, "I_RRM_09")["v"].toDouble(), -12.35);
        // Empty values stay empty cells, not 0 or 30.12.1899.
        EXPECT_EQ(zelle(2, "EREIGNIS")["t"].toInt(), 0);
        EXPECT_EQ(zelle(2, "T_05")["t"].toInt(), 0);
        if (xls) {
            EXPECT_EQ(zelle(1, "SATZNR")["fmt"].toString(), "0");
            EXPECT_EQ(zelle(1, "ZEIT_STD")["fmt"].toString(), "0.00");
            EXPECT_FALSE(zelle(1, "ZEIT_STD")["bold"].toBool());
        }
    }
}

TEST_F(RawExportTest, CancelledDialogWritesNothingAndReattachesGrid)
{
    vorbereiten("A-1", 3);
    dm->Messdaten.last();
    bool abgehaengt = false;
    imDialog = [&] {
        abgehaengt = !dm->DSMessdaten.Enabled;
        EXPECT_TRUE(fenster->exportpanel->isHidden());
        EXPECT_EQ(dm->Messdaten.recNo(), 0);
    };
    fenster->BTN_Export_XLSClick();
    EXPECT_EQ(dialogAufrufe.size(), 1);
    EXPECT_TRUE(abgehaengt);
    EXPECT_TRUE(dm->DSMessdaten.Enabled);
    EXPECT_TRUE(QDir(Exportpath).entryList(QDir::Files).isEmpty());
    EXPECT_EQ(fenster->Rohdatengrid->view()->currentIndex().row(), 0);
}

TEST_F(RawExportTest, ProgressMovesEveryHundredRows)
{
    vorbereiten("A-1", 250);
    ziel = Exportpath + "/A-1.csv";
    format = WorkbookFormat::Csv;
    QSignalSpy werte(fenster->ProgressBar, &QProgressBar::valueChanged);
    fenster->BTN_Export_XLSClick();
    QList<int> positionen;
    for (const auto &w : werte)
        if (w[0].toInt() > 0)
            positionen << w[0].toInt();
    EXPECT_EQ(positionen, (QList<int>{100, 200}));
    EXPECT_EQ(fenster->ProgressBar->maximum(), 250);
    EXPECT_EQ(fenster->exportpanelCaption(), "Daten werden aufbereitet. Bitte warten sie");
    EXPECT_EQ(csvZeilen(ziel).size(), 251);
}

TEST_F(RawExportTest, OrderWithoutRowsGivesHeaderOnly)
{
    vorbereiten("A-1", 0);
    ziel = Exportpath + "/A-1.csv";
    format = WorkbookFormat::Csv;
    fenster->BTN_Export_XLSClick();
    EXPECT_EQ(csvZeilen(ziel), QStringList{exportSpalten().join(';')});
}

// A file that cannot be written: the error names the file and gives the reason in German (no
// library text in English), nothing is left behind, and the grid is attached again.
TEST_F(RawExportTest, UnwritableFileGivesGermanReasonAndLeavesNothing)
{
    vorbereiten("A-1", 3);
    struct Fall {
        WorkbookFormat format;
        const char *endung;
    } faelle[] = {{WorkbookFormat::Xlsx, "xlsx"}, {WorkbookFormat::Xls, "xls"}, {WorkbookFormat::Csv, "csv"}};
    for (const Fall &f : faelle) {
        ziel = app.root() + "/fehlt/A-1." + f.endung;   // the folder does not exist
        format = f.format;
        fenster->ProgressBar->reset();   // the wait panel's first position is seen
        QSignalSpy fortschritt(fenster->ProgressBar, &QProgressBar::valueChanged);
        QString meldung;
        try {
            fenster->BTN_Export_XLSClick();
        } catch (const std::runtime_error &e) {
            meldung = QString::fromStdString(e.what());
        }
        EXPECT_EQ(meldung, "Datei " + ziel +
                               " kann nicht geschrieben werden: Die Datei kann nicht angelegt werden (keine "
                               "Schreibrechte im Ordner, Ordner nicht vorhanden oder Datei in Benutzung)")
            << f.endung;
        EXPECT_TRUE(fortschritt.isEmpty()) << f.endung << ": the rows were walked before the file failed";
        EXPECT_FALSE(QFile::exists(ziel));
        EXPECT_TRUE(dm->DSMessdaten.Enabled);
        EXPECT_TRUE(fenster->exportpanel->isHidden());
    }
}

// A finished export replaces an older file of the name and leaves no temporary file beside it.
TEST_F(RawExportTest, ExportReplacesOlderFileAndLeavesNoTemporaryFile)
{
    vorbereiten("A-1", 3);
    for (WorkbookFormat f : {WorkbookFormat::Xlsx, WorkbookFormat::Xls, WorkbookFormat::Csv}) {
        QDir(Exportpath).removeRecursively();
        QDir().mkpath(Exportpath);
        ziel = Exportpath + "/alt.dat";
        format = f;
        {
            QFile alt(ziel);
            ASSERT_TRUE(alt.open(QIODevice::WriteOnly));
            alt.write("alt");
        }
        fenster->BTN_Export_XLSClick();
        EXPECT_GT(QFileInfo(ziel).size(), 100) << int(f);
        EXPECT_EQ(QDir(Exportpath).entryList(QDir::Files | QDir::Hidden), QStringList{"alt.dat"}) << int(f);
    }
}

// ---- Whole or not there; files like any other ----

struct Format {
    WorkbookFormat format;
    const char *endung;
};
const Format kFormate[] = {{WorkbookFormat::Xlsx, "xlsx"}, {WorkbookFormat::Xls, "xls"}, {WorkbookFormat::Csv, "csv"}};

QByteArray dateiInhalt(const QString &datei)
{
    QFile f(datei);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The size of the sheet's XML inside a workbook (what the XLSX writer's temporary files hold).
qint64 xlsxBlattGroesse(const QString &datei)
{
    QProcess p;
    p.start(QFile::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3",
            {"-c", "import sys, zipfile; print(zipfile.ZipFile(sys.argv[1]).getinfo('xl/worksheets/sheet1.xml').file_size)",
             datei});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return -1;
    return p.readAllStandardOutput().trimmed().toLongLong();
}

// A full disk at several sizes (the process's file-size limit), for the workbook itself and for
// the temporary files its writer keeps on the way (the XLSX sheet's rows and the library's copy
// of them, the XLS sheet's records): the export fails with its German reason, an older file of
// the name stays as it was, and nothing else is left in the folder.
TEST_F(RawExportTest, FullDiskLeavesOlderFileWholeAndNothingElse)
{
    vorbereiten("A-1", 300);
    const QByteArray alt = "die Datei von gestern";
    for (const Format &f : kFormate) {
        ziel = Exportpath + "/A-1." + f.endung;
        format = f.format;
        fenster->BTN_Export_XLSClick();   // whole first, to learn its sizes
        const qint64 groesse = QFileInfo(ziel).size();
        std::vector<qint64> grenzen{64, groesse / 2, groesse - 1};
        if (f.format == WorkbookFormat::Xlsx) {
            // Beyond the finished file: only the sheet's temporary files reach these sizes; the
            // last one cuts the library's copy of the rows inside its end tags.
            const qint64 blatt = xlsxBlattGroesse(ziel);
            ASSERT_GT(blatt, 2 * groesse) << "python3 reads the workbook";
            grenzen.insert(grenzen.end(), {blatt / 2, blatt - 20});
        }
        ASSERT_TRUE(testing_support::olderFile(ziel, 0644, alt));
        for (const qint64 grenze : grenzen) {
            SCOPED_TRACE(QStringLiteral("%1, %2 bytes").arg(f.endung).arg(grenze).toStdString());
            const QString meldung = QString::fromStdString(
                testing_support::errorOnFullDisk(grenze, [&] { fenster->BTN_Export_XLSClick(); }));
            EXPECT_TRUE(meldung.startsWith("Datei " + ziel + " kann nicht geschrieben werden: ")) << meldung.toStdString();
            EXPECT_TRUE(meldung.endsWith(QString::fromUtf8("(Datenträger voll?)"))) << meldung.toStdString();
            EXPECT_EQ(dateiInhalt(ziel), alt);
            EXPECT_EQ(testing_support::folderEntries(Exportpath), QStringList{QFileInfo(ziel).fileName()});
            EXPECT_EQ(testing_support::openFilesIn(Exportpath), QStringList{});   // no space held
            EXPECT_TRUE(dm->DSMessdaten.Enabled);
            EXPECT_TRUE(fenster->exportpanel->isHidden());
        }
        fenster->BTN_Export_XLSClick();   // with room again, the export is whole
        EXPECT_GT(QFileInfo(ziel).size(), groesse - 64);
        QFile::remove(ziel);
    }
}

// An export is a file like any other: it gets the permissions of any new file of the program
// (0666 less the umask), also when it replaces an older file of other permissions.
TEST_F(RawExportTest, ExportGetsThePermissionsOfANewFile)
{
    vorbereiten("A-1", 3);
    for (const mode_t maske : {mode_t(022), mode_t(027)}) {
        const testing_support::Umask umask(maske);
        for (const Format &f : kFormate) {
            ziel = Exportpath + "/A-1." + f.endung;
            format = f.format;
            for (const int vorher : {-1, 0600, 0666}) {
                SCOPED_TRACE(QStringLiteral("%1, umask %2, older file %3").arg(f.endung).arg(maske, 0, 8).arg(vorher, 0, 8).toStdString());
                ASSERT_TRUE(testing_support::olderFile(ziel, vorher));
                fenster->BTN_Export_XLSClick();
                EXPECT_EQ(testing_support::fileMode(ziel), 0666 & ~static_cast<int>(maske));
                EXPECT_GT(QFileInfo(ziel).size(), 100);
            }
        }
    }
}

// The writers keep their temporary files beside the target: no temporary folder is needed.
TEST_F(RawExportTest, ExportNeedsNoTemporaryFolder)
{
    vorbereiten("A-1", 3);
    const QByteArray vorher = qgetenv("TMPDIR");
    // A file where the temporary folder should be: nothing can be created below it.
    const QString keinOrdner = app.root() + "/kein-ordner";
    QFile(keinOrdner).open(QIODevice::WriteOnly);
    qputenv("TMPDIR", QFile::encodeName(keinOrdner));
    for (const Format &f : kFormate) {
        ziel = Exportpath + "/A-1." + f.endung;
        format = f.format;
        EXPECT_NO_THROW(fenster->BTN_Export_XLSClick()) << f.endung;
        EXPECT_GT(QFileInfo(ziel).size(), 100) << f.endung;
        QFile::remove(ziel);
    }
    if (vorher.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", vorher);
}

// ---- The writers on their own ----

TEST(RawWorkbook, EveryWriterThrowsWhenTheFileCannotBeWritten)
{
    for (WorkbookFormat f : {WorkbookFormat::Xlsx, WorkbookFormat::Xls, WorkbookFormat::Csv})
        EXPECT_THROW(
            {
                const auto w = openWorkbookWriter("/nonexistent-folder-of-raw-tests/x.out", f);
                w->beginSheet("data");
                w->addText("x");
                w->finish();
            },
            std::runtime_error)
            << int(f);
}

TEST(RawWorkbook, CsvQuotesOnlyWhereNeeded)
{
    ListSeparator = u';';
    DecimalSeparator = u',';
    testing_support::TempAppFolder app;
    const QString datei = app.root() + "/zellen.csv";
    const auto w = openWorkbookWriter(datei, WorkbookFormat::Csv);
    w->beginSheet("data");
    w->addText("plain");
    w->addText("a;b");
    w->addText("sagt \"ja\"");
    w->addText("zwei\nZeilen");
    w->addNumber(-0.005, 2);
    w->addNumber(2.5, 0);
    w->addBoolean(true);
    w->finish();
    QFile f(datei);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("plain;\"a;b\";\"sagt \"\"ja\"\"\";\"zwei\nZeilen\";-0,01;3;WAHR\r\n"));
}

TEST(RawWorkbook, XlsBeyondOneHundredNineFatSectorsAndWideTexts)
{
    testing_support::TempAppFolder app;
    QProcess probe;
    probe.start(QFile::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3", {"-c", "import xlrd"});
    if (!probe.waitForFinished(60000) || probe.exitCode() != 0)
        GTEST_SKIP() << "python3 with xlrd is not installed: XLS cannot be read back";
    // 60 000 rows of 8 numbers: about 8.6 MB, more than the 109 FAT sectors of the header
    // can map, so the document needs DIFAT sectors.
    const QString datei = app.root() + "/gross.xls";
    const auto w = openWorkbookWriter(datei, WorkbookFormat::Xls);
    w->beginSheet(QString::fromUtf8("Blatt Ω"));
    w->addText(QString::fromUtf8("Ωhm"));
    w->addText(QString::fromUtf8("Grüße €"));
    w->addBoolean(true);
    for (int r = 1; r < 60000; ++r) {
        w->addRow();
        for (int c = 0; c < 8; ++c)
            w->addNumber(r * 10 + c, 0);
    }
    w->finish();
    EXPECT_GT(QFileInfo(datei).size(), 109LL * 128 * 512);
    const QString skript = app.root() + "/p.py";
    QFile f(skript);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("import sys, xlrd\nb = xlrd.open_workbook(sys.argv[1])\ns = b.sheet_by_index(0)\n"
            "print(s.name, s.nrows, s.ncols, s.cell_value(0, 0), s.cell_value(0, 1), s.cell(0, 2).ctype, "
            "int(s.cell_value(59999, 7)), int(s.cell_value(31234, 3)))\n");
    f.close();
    QProcess p;
    p.start(QFile::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3", {skript, datei});
    ASSERT_TRUE(p.waitForFinished(300000));
    EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()).trimmed(),
              QString::fromUtf8("Blatt Ω 60000 8 Ωhm Grüße € 4 599997 312343"))
        << p.readAllStandardError().toStdString();
}

TEST(RawWorkbook, XlsRefusesMoreRowsThanTheFormatHolds)
{
    testing_support::TempAppFolder app;
    const QString datei = app.root() + "/zuviel.xls";
    EXPECT_THROW(
        {
            const auto w = openWorkbookWriter(datei, WorkbookFormat::Xls);
            w->beginSheet("data");
            for (int r = 0; r < 65537; ++r) {
                w->addRow();
                w->addNumber(r, 0);
            }
            w->finish();
        },
        std::runtime_error);
    EXPECT_FALSE(QFile::exists(datei));
}

// The XLSX read-back counts each sheet's rows, also where a row's end tag falls between two
// pieces of the inflated sheet, and finds a sheet that lacks a row or is not there.
TEST(RawWorkbook, XlsxReadBackCountsTheRowsOfEachSheet)
{
    testing_support::TempAppFolder app;
    const QString datei = app.root() + "/zwei.xlsx";
    const std::vector<qint64> zeilen{5000, 3};   // the first sheet's XML inflates in many pieces
    const auto w = openWorkbookWriter(datei, WorkbookFormat::Xlsx);
    for (size_t b = 0; b < zeilen.size(); ++b) {
        w->beginSheet(QStringLiteral("Blatt %1").arg(b + 1));
        for (qint64 r = 0; r < zeilen[b]; ++r) {
            w->addRow();
            w->addText(QStringLiteral("Zeile %1").arg(r));
            w->addNumber(double(r) / 2, 1);
        }
    }
    w->finish();
    EXPECT_EQ(xlsxNachpruefen(datei, zeilen), QString());
    const QString kaputt = QString::fromUtf8("Die geschriebene Arbeitsmappe ist unvollständig (Datenträger voll?)");
    EXPECT_EQ(xlsxNachpruefen(datei, {4999, 3}), kaputt);
    EXPECT_EQ(xlsxNachpruefen(datei, {5000, 3, 1}), kaputt);
    EXPECT_EQ(xlsxNachpruefen(app.root() + "/fehlt.xlsx", zeilen), kaputt);
}

// A one-part archive (stored, "abc") whose central directory gives the part's sizes in a ZIP64
// extra field: the field's own length may not reach beyond the extra field (into the entry's
// comment, or past the end of the directory).
TEST(RawWorkbook, XlsxReadBackRefusesAZip64FieldLongerThanItsExtraField)
{
    const auto le16 = [](QByteArray &b, quint16 v) { b.append(char(v & 0xFF)).append(char(v >> 8)); };
    const auto le32 = [&](QByteArray &b, quint32 v) {
        le16(b, quint16(v & 0xFFFF));
        le16(b, quint16(v >> 16));
    };
    const auto le64 = [&](QByteArray &b, quint64 v) {
        le32(b, quint32(v & 0xFFFFFFFF));
        le32(b, quint32(v >> 32));
    };
    const auto archiv = [&](const QByteArray &name, const QByteArray &extra, const QByteArray &kommentar) {
        const QByteArray daten = "abc";
        QByteArray zip;
        le32(zip, 0x04034b50);
        le16(zip, 20);  // version needed
        le16(zip, 0);   // flags
        le16(zip, 0);   // stored
        le32(zip, 0);   // time, date
        le32(zip, 0x352441c2);  // CRC-32 of "abc"
        le32(zip, 3);
        le32(zip, 3);
        le16(zip, quint16(name.size()));
        le16(zip, 0);
        zip += name + daten;
        const qsizetype cdStart = zip.size();
        le32(zip, 0x02014b50);
        le16(zip, 45);  // made by
        le16(zip, 45);  // needed
        le16(zip, 0);
        le16(zip, 0);
        le32(zip, 0);
        le32(zip, 0x352441c2);
        le32(zip, 0xFFFFFFFF);  // both sizes in the ZIP64 field
        le32(zip, 0xFFFFFFFF);
        le16(zip, quint16(name.size()));
        le16(zip, quint16(extra.size()));
        le16(zip, quint16(kommentar.size()));
        le16(zip, 0);  // disk
        le16(zip, 0);  // internal attributes
        le32(zip, 0);  // external attributes
        le32(zip, 0);  // the local header's offset
        zip += name + extra + kommentar;
        const qsizetype cdGroesse = zip.size() - cdStart;
        le32(zip, 0x06054b50);
        le32(zip, 0);  // disks
        le16(zip, 1);
        le16(zip, 1);
        le32(zip, quint32(cdGroesse));
        le32(zip, quint32(cdStart));
        le16(zip, 0);
        return zip;
    };
    QByteArray beideGroessen;  // uncompressed, compressed: the order of the ZIP64 field
    le64(beideGroessen, 3);
    le64(beideGroessen, 3);
    QByteArray kopf16;  // the ZIP64 field's id and a length of 16
    le16(kopf16, 0x0001);
    le16(kopf16, 16);

    testing_support::TempAppFolder app;
    const QString datei = app.root() + "/z.xlsx";
    const QString kaputt = QString::fromUtf8("Die geschriebene Arbeitsmappe ist unvollständig (Datenträger voll?)");
    const auto pruefen = [&](const QByteArray &zip) {
        QFile f(datei);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(zip) != zip.size())
            return QStringLiteral("not written");
        f.close();
        return xlsxNachpruefen(datei, {});
    };
    EXPECT_EQ(pruefen(archiv("a.txt", kopf16 + beideGroessen, {})), QString()) << "the sizes in the field";
    EXPECT_EQ(pruefen(archiv("a.txt", kopf16, beideGroessen)), kaputt) << "the field runs into the comment";
    // The field runs past the end of the directory: with names of 30 to 61 characters the
    // directory's buffer ends at the end of its memory block for one of them at least, where a
    // read past it is one the sanitizer sees.
    for (int n = 30; n <= 61; ++n)
        EXPECT_EQ(pruefen(archiv(QByteArray(n - 4, 'a') + ".txt", kopf16, {})), kaputt) << "past the directory, name of " << n;
}

}  // namespace
