// Text-to-index routines, the applied voltage of a header, and the fallback file's format.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include "filesizelimit.h"


#include "platform/textcodec.h"
#include "udmhtrb_types.h"

namespace {

// Every text must match a table entry exactly, apart from ASCII letter case. A trailing blank or
// an empty text gives 0. 0 is also the index of "aus" in the generator table, so for
// GenKonfigIndex an unknown text and "aus" give the same result.
TEST(KopfRoutinen, TextsGiveTheirIndexAndEverythingElseZero)
{
    const struct {
        const char *text;
        int status;
        int gen;
    } cases[] = {
        {"Versuch aktiv", 3, 0},
        {"VERSUCH AKTIV", 3, 0},
        {"versuch beendet", 9, 0},
        {"Nachlauf (Abschalkriterien)", 4, 0},
        {"Versuch aktiv ", 0, 0},
        {"", 0, 0},
        {"HALBWELLE 100 HZ", 0, 2},
        {"Halbwelle 100 Hz geglättet", 0, 3},
        {"Halbwelle 100 Hz GEGLÄTTET", 0, 0},  // only ASCII letters ignore their case
        {"aus", 0, 0},
    };
    // Each text goes through both routines. A status text must therefore give 0 as a generator
    // index, and a generator text must give 0 as a status index.
    for (const auto &c : cases) {
        EXPECT_EQ(StatusIndex(QString::fromUtf8(c.text)), c.status) << c.text;
        EXPECT_EQ(GenKonfigIndex(QString::fromUtf8(c.text)), c.gen) << c.text;
    }
}

// U_S is PROZ_AUFDRUCK percent of U_AUFDRUCK: 85 / 100 * 1200 = 1020. T_C is checked to stay as it
// was set.
TEST(KopfRoutinen, AppliedVoltageOfAHeader)
{
    TAuftragskopf k;
    k.U_AUFDRUCK = 1200;
    k.PROZ_AUFDRUCK = 85;
    k.T_C = 125;
    KopfwerteBerechnen(k);
    EXPECT_DOUBLE_EQ(k.U_S, 1020);
    EXPECT_EQ(k.T_C, 125);
}

// Each real is written with 15 significant digits: one digit, a point, 14 decimals, E, the
// exponent's sign and four exponent digits. The value's own sign is a blank for plus, so every
// text has 23 characters. -0.0 gets a blank, like 0.0. 9.999999999999999 rounds up at the 15th
// digit and carries into the exponent.
TEST(Nachtragsdatei, RealValuesInTheFixedScientificForm)
{
    const struct {
        double v;
        const char *text;
    } cases[] = {
        {20.5, " 2.05000000000000E+0001"},
        {-0.004, "-4.00000000000000E-0003"},
        {0.0, " 0.00000000000000E+0000"},
        {-0.0, " 0.00000000000000E+0000"},
        {45123.5, " 4.51235000000000E+0004"},
        {1e100, " 1.00000000000000E+0100"},
        {-123.45, "-1.23450000000000E+0002"},
        {9.999999999999999, " 1.00000000000000E+0001"},
    };
    for (const auto &c : cases) {
        const QString t = nachtrag::RealText(c.v);
        EXPECT_EQ(t, QString::fromLatin1(c.text)) << c.v;
        EXPECT_EQ(t.size(), 23);
    }
}

// The values differ from line to line so each line of the file can be identified. The event text
// holds characters outside Latin-1, such as the euro sign, so the code page of the file is visible
// in its bytes.
nachtrag::Werte beispiel()
{
    nachtrag::Werte w;
    w.AUFTRAGKEY = 123;
    w.SATZNR = 45;
    w.ZEITPUNKT = 46000.5;
    w.ZEIT_STD = 12.25;
    w.T_SOLL = 125;
    w.I_MAX = 20;
    w.I_SUM_MAX = 150;
    w.EREIGNIS = QStringLiteral("Störung µ 5 € ß");
    for (int i = 0; i < 9; ++i) {
        w.T[size_t(i)] = 120 + i;
        w.I_RRM[size_t(i)] = 0.01 * (i + 1);
        w.I_DRM[size_t(i)] = -0.02 * (i + 1);
    }
    w.I_DRM_SUM = 1.5;
    w.I_RRM_SUM = 2.5;
    w.U_DRM = 1000;
    w.U_RRM = -1000;
    return w;
}

TEST(Nachtragsdatei, ThirtyNineLinesInWindows1252WithCrLf)
{
    const QByteArray bytes = nachtrag::Inhalt(beispiel());
    ASSERT_TRUE(bytes.endsWith("\r\n"));
    // The final CR LF is removed before splitting on LF. 39 pieces therefore mean exactly 39 lines
    // with nothing after the last one, and every piece except the last still ends in its CR.
    const QList<QByteArray> z = bytes.left(bytes.size() - 2).split('\n');
    ASSERT_EQ(z.size(), 39);
    // This compares addresses, which works because the range loop binds references into z itself.
    for (const QByteArray &line : z)
        EXPECT_TRUE(line.endsWith('\r') || &line == &z.last());
    EXPECT_EQ(z[0], "123\r");
    EXPECT_EQ(z[1], "45\r");
    EXPECT_EQ(z[2], " 4.60005000000000E+0004\r");
    EXPECT_EQ(z[4], " 1.25000000000000E+0002\r");
    EXPECT_EQ(z[7], "St\xf6rung \xb5 5 \x80 \xdf\r");  // 1252 bytes, not UTF-8 nor Latin-1
    EXPECT_EQ(z[8], " 1.20000000000000E+0002\r");     // T_01
    EXPECT_EQ(z[17], " 1.00000000000000E-0002\r");    // I_RRM_01
    EXPECT_EQ(z[26], "-2.00000000000000E-0002\r");    // I_DRM_01
    EXPECT_EQ(z[35], " 1.50000000000000E+0000\r");    // I_DRM_SUM before I_RRM_SUM
    EXPECT_EQ(z[38], "-1.00000000000000E+0003");      // U_RRM last
    EXPECT_EQ(nachtrag::Dateiname(123, 45), "F123-45.txt");
}

// datei overwrites the same F1-1.txt on each call and returns its path, so the cases of one test
// reuse one file. The file name does not have to match the key inside it.
class NachtragsdateiLesen : public ::testing::Test {
protected:
    QString datei(const QByteArray &bytes)
    {
        const QString p = dir.filePath(QStringLiteral("F1-1.txt"));
        QFile f(p);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(bytes);
        return p;
    }
    QTemporaryDir dir;
};

// Forty 'ä' fill the event line to its 40-character maximum. Each is one byte in Windows-1252 and
// two in UTF-8, so the text comes back unchanged only if reading decodes the same code page that
// writing used.
TEST_F(NachtragsdateiLesen, WrittenFileReadsBackWithTheSameValues)
{
    nachtrag::Werte w = beispiel();
    w.EREIGNIS = QString(40, QChar(u'ä'));
    ASSERT_TRUE(nachtrag::Schreiben(dir.path(), w));
    const auto r = nachtrag::Lesen(dir.filePath("F123-45.txt"));
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(nachtrag::Inhalt(*r), nachtrag::Inhalt(w));
    EXPECT_EQ(r->EREIGNIS, w.EREIGNIS);
}

// Leading blanks are skipped and the rest of a line after its number is ignored, so "  77 Rest der
// Zeile" gives 77. A real in any notation is taken, so "1.5e1" gives 15. A longer event text is
// cut to 40 characters.
TEST_F(NachtragsdateiLesen, ReaderTakesNumbersFromTheLineStartAndFortyCharactersOfText)
{
    QByteArray b = nachtrag::Inhalt(beispiel());
    QList<QByteArray> z = b.split('\n');
    z[0] = "  77 Rest der Zeile\r";
    z[3] = "1.5e1\r";
    z[7] = QByteArray(45, 'e') + "\r";
    const auto r = nachtrag::Lesen(datei(z.join('\n')));
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->AUFTRAGKEY, 77);
    EXPECT_EQ(r->ZEIT_STD, 15);
    EXPECT_EQ(r->EREIGNIS, QString(40, QLatin1Char('e')));
}

// mit copies the good lines with one of them replaced. The last check shows the unchanged file
// reads back, so each failure comes from its own change.
TEST_F(NachtragsdateiLesen, ShortEmptyOrNonNumericFilesGiveNothing)
{
    const QByteArray gut = nachtrag::Inhalt(beispiel());
    QList<QByteArray> zeilen = gut.split('\n');
    auto mit = [&](int zeile, const QByteArray &text) {
        QList<QByteArray> z = zeilen;
        z[zeile] = text;
        return z.join('\n');
    };
    const struct {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"empty", QByteArray()},
        {"38 lines", zeilen.mid(0, 38).join('\n')},
        {"word as key", mit(0, "abc\r")},
        {"real as record number", mit(1, "4.5\r")},
        {"empty number line", mit(20, "\r")},
        {"word in a real", mit(30, " nan\r")},
        {"comma as decimal point", mit(38, "1,5")},
    };
    for (const auto &c : cases)
        EXPECT_FALSE(nachtrag::Lesen(datei(c.bytes)).has_value()) << c.name;
    EXPECT_FALSE(nachtrag::Lesen(dir.filePath("fehlt.txt")).has_value());
    EXPECT_TRUE(nachtrag::Lesen(datei(gut)).has_value());
}

// The old file is 4000 bytes, longer than the new content, so exact equality proves no tail of it
// is left.
TEST_F(NachtragsdateiLesen, AnExistingFileOfTheSameRecordIsReplacedWhole)
{
    const QString p = dir.filePath(QStringLiteral("F123-45.txt"));
    QFile alt(p);
    ASSERT_TRUE(alt.open(QIODevice::WriteOnly));
    alt.write(QByteArray(4000, 'x'));
    alt.close();
    ASSERT_TRUE(nachtrag::Schreiben(dir.path(), beispiel()));
    QFile f(p);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), nachtrag::Inhalt(beispiel()));
}

// A write that fails half way (a full disk; here the process's file size limit): no file of
// the new record, and the file an earlier failure left for the same record stays whole.
TEST_F(NachtragsdateiLesen, AFailedWriteLeavesNoNewFileAndTheOlderOneWhole)
{
    nachtrag::Werte alt = beispiel();
    alt.SATZNR = 46;
    ASSERT_TRUE(nachtrag::Schreiben(dir.path(), alt));
    nachtrag::Werte neu = beispiel();
    neu.SATZNR = 47;

    nachtrag::Werte ersatz = alt;
    ersatz.EREIGNIS = "ersetzt";
    bool neuGeschrieben = true;
    bool ersetzt = true;
    {
        // A limit of 200 bytes is far below a 39-line file, so both writes fail part way. The
        // block ends the limit before the checks.
        testing_support::FileSizeLimit knapp(200);
        neuGeschrieben = nachtrag::Schreiben(dir.path(), neu);
        ersetzt = nachtrag::Schreiben(dir.path(), ersatz);
    }

    EXPECT_FALSE(neuGeschrieben);
    EXPECT_FALSE(ersetzt);
    // Neither a partial F123-47.txt nor any other file may remain.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"F123-46.txt"});
    QFile f(dir.filePath("F123-46.txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The failed replacement must not have cut or changed the older file.
    EXPECT_EQ(f.readAll(), nachtrag::Inhalt(alt));
}

// The missing folder is not created, and the call reports failure.
TEST_F(NachtragsdateiLesen, MissingFolderWritesNothing)
{
    EXPECT_FALSE(nachtrag::Schreiben(dir.filePath("gibtsnicht"), beispiel()));
    EXPECT_FALSE(QFile::exists(dir.filePath("gibtsnicht/F123-45.txt")));
}

}  // namespace
