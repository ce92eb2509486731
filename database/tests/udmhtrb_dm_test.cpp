// The data module against a real embedded database file: connection set-up, order header,
// progress update, measurement records with their fallback file, defaults and deletion.
#include <QApplication>
#include <algorithm>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QWindow>
#include <csignal>
#include <gtest/gtest.h>

#include "dbfixture.h"
#include "firebird/client.h"
#include "messagerecorder.h"
#include "messreihen.h"
#include "modal.h"
#include "platform/memini.h"
#include "udmhtrb.h"
#include "wait.h"
#include "zklib_ini.h"
#include "zklib_msg.h"

namespace {

QStringList g_trace;
void traceAufzeichnen(int kind, const QString &text)
{
    g_trace << QString::number(kind) + QLatin1Char('|') + text;
}

class DMTest : public DbTest {
protected:
    void SetUp() override
    {
        Configpath = app.configPath();
        IniFilename = app.iniPath();
        Temppath = app.appPath() + "/Temp";
        QDir().mkpath(Temppath);
        g_trace.clear();
        AuftraegeSQL = QStringLiteral("Select * from AUFTRAEGE order by Messnr");
        SetUPDAuftragTrace(&traceAufzeichnen);
    }
    void TearDown() override
    {
        dm.reset();
        // A message may have left the settings open: they are saved while this test's folder
        // is still there, never into the next test's.
        CloseIni();
        ReleaseSettingsObject();
    }

    void erzeugen(const QString &ini)
    {
        // A message since the last set-up may have left the settings open: the module must
        // read the file written here, not the copy in memory.
        CloseIni();
        app.writeIni(ini);
        dm = std::make_unique<TDMhtrb>();
    }
    void erzeugen() { erzeugen("[RERI_DB]\r\nserver name=" + db.path() + "\r\n"); }

    // The refusal of a start whose database file is missing, shown once.
    static constexpr const char *kFehlt = "Die Datenbankdatei ist nicht vorhanden.";
    void absageGezeigt()
    {
        ASSERT_EQ(boxen.texts().size(), 1) << boxen.texts().join('\n').toStdString();
        EXPECT_TRUE(boxen.texts().first().endsWith(kFehlt)) << boxen.texts().first().toStdString();
        boxen.expectStartingWith({"Verbindung zur Datenbank "});
    }

    // The text of the message window since the last call.
    QString meldung()
    {
        if (!FoMsg)
            return {};
        const QString t = FoMsg->MsgLabel->text();
        FoMsg->MsgLabel->clear();
        return t;
    }

    int auftrag(const QString &messnr, const QString &baunr, const QString &status, const QString &kommentar = {})
    {
        exec("INSERT INTO AUFTRAEGE (MESSNR, BAUNR, STRANG, STATUS, KOMMENTAR, T_C, I_RM_MAX, I_RM_SUM_MAX, "
             "ANZAHLDATENSAETZE) VALUES (:M, :B, 'RERI22_1', :S, :K, 125.004, 20, 150, 0)",
             {{"M", messnr}, {"B", baunr}, {"S", status}, {"K", kommentar}});
        return static_cast<int>(
            scalar("SELECT AUFTRAGKEY FROM AUFTRAEGE WHERE MESSNR = :M AND BAUNR = :B", {{"M", messnr}, {"B", baunr}})
                .toInt64());
    }
    int messzeilen(int key) { return int(scalar("SELECT COUNT(*) FROM MESSDATEN WHERE AUFTRAGKEY = :K", {{"K", key}}).toInt64()); }
    QStringList dateien() { return QDir(Temppath).entryList(QDir::Files); }

    // The first stored row of an order in the form of the fallback file.
    nachtrag::Werte zeile(int key)
    {
        nachtrag::Werte w;
        firebird::Transaction tr(conn());
        firebird::Statement st(tr, "SELECT " + messdatenColumns().join(", ") +
                                       " FROM MESSDATEN WHERE AUFTRAGKEY = :K ORDER BY SATZNR");
        st.setParam("K", key);
        st.execute();
        if (!st.fetch()) {
            ADD_FAILURE() << "no row";
            return w;
        }
        auto d = [&](const QString &c) { return st.asDouble(st.columnIndex(c)); };
        w.AUFTRAGKEY = key;
        w.SATZNR = int(st.asInt64(st.columnIndex("SATZNR")));
        w.ZEITPUNKT = st.asDateTime(st.columnIndex("ZEITPUNKT"));
        w.ZEIT_STD = d("ZEIT_STD");
        w.T_SOLL = d("T_SOLL");
        w.I_MAX = d("I_MAX");
        w.I_SUM_MAX = d("I_SUM_MAX");
        w.EREIGNIS = st.asText(st.columnIndex("EREIGNIS"));
        for (int i = 0; i < 9; ++i) {
            w.T[size_t(i)] = d(numbered("T_")[i]);
            w.I_RRM[size_t(i)] = d(numbered("I_RRM_")[i]);
            w.I_DRM[size_t(i)] = d(numbered("I_DRM_")[i]);
        }
        w.I_DRM_SUM = d("I_DRM_SUM");
        w.I_RRM_SUM = d("I_RRM_SUM");
        w.U_DRM = d("U_DRM");
        w.U_RRM = d("U_RRM");
        st.close();
        tr.commit();
        return w;
    }

    static TMessdaten satz(int key, int nr)
    {
        TMessdaten m;
        m.AUFTRAGKEY = key;
        m.SATZNR = nr;
        m.ZEITPUNKT = platform::encodeDate(2024, 3, 5) + (10 * 3600 + 20 * 60 + 30.5) / 86400.0;
        m.EREIGNIS = QStringLiteral("Störung µ € ß");
        m.ZEIT_STD = 1.23456;
        m.STATUS = QStringLiteral("1001");
        for (size_t i = 0; i < 9; ++i) {
            m.*MessT[i] = 120.456 + double(i);
            m.*MessIRRM[i] = 0.015 * double(i + 1);
            m.*MessIDRM[i] = -0.004 * double(i + 1);
        }
        m.I_DRM_SUM = 1.5;
        m.I_RRM_SUM = 2.25;
        m.U_DRM = 1000.004;
        m.U_RRM = 999.995;
        return m;
    }

    std::unique_ptr<TDMhtrb> dm;
    testing_support::MessageRecorder boxen;
};

TEST_F(DMTest, CreationConnectsOpensAndWritesTheSettingsBack)
{
    auftrag("M1", "B1", "Angelegt");
    AuftraegeSQL = QStringLiteral("Select * from AUFTRAEGE where STRANG = 'RERI22_1' order by Messnr") + QString(40, ' ') + "xyz";
    erzeugen("[RERI_DB]\r\nserver name=" + db.path() + "\r\nLibrary Name=/nirgends/libfb.so\r\n"
             "[RERI517db]\r\nserver name=/anderswo.fdb\r\n");

    EXPECT_TRUE(boxen.messages().isEmpty()) << boxen.texts().join('\n').toStdString();
    EXPECT_EQ(DMHTRB, dm.get());
    ASSERT_TRUE(dm->Auftraege.isOpen());
    EXPECT_TRUE(dm->Messdaten.isOpen());
    EXPECT_EQ(dm->Auftraege.recordCount(), 1);
    EXPECT_EQ(dm->Messdaten.recordCount(), 0);
    EXPECT_EQ(dm->Auftraege.selectSql().size(), 80);
    EXPECT_EQ(dm->Auftraege.field(0).fieldName(), "MESSNR");
    EXPECT_EQ(dm->Auftraege.field(7).fieldName(), "GENERATORKONFIG");
    EXPECT_EQ(dm->Auftraege.fieldByName("U_S").displayFormat(), "#,##0.0000");
    EXPECT_TRUE(dm->Auftraege.fieldByName("STRANG").required());
    EXPECT_FALSE(dm->DsAuftraganzeige.Enabled);

    platform::MemIniFile ini(app.iniPath());
    EXPECT_EQ(ini.readString("RERI_DB", "server name", "?"), db.path());
    // A fixed place holds the client library: it wins over the configured name.
    const QString lib = ini.readString("RERI_DB", "Library Name", "?");
    EXPECT_TRUE(firebird::fixedClientPlaces().contains(lib)) << lib.toStdString();
    // The password gets its default written back but is never published as a variable.
    EXPECT_EQ(ini.readString("RERI_DB", "password", "?"), "bluegrove");
    EXPECT_EQ(FindVariable("RERI_DB.password"), nullptr);
    EXPECT_NE(FindVariable("RERI_DB.server name"), nullptr);
    EXPECT_EQ(SettingsObject(), nullptr);  // closed after the set-up
}

TEST_F(DMTest, NameAndLibraryRulesOfTheSetUp)
{
    conn();  // the client library is loaded; the fixed places are switched off below
    const auto zurueck = qScopeGuard([feste = firebird::fixedClientPlaces()] { firebird::setFixedClientPlacesForTesting(feste); });
    firebird::setFixedClientPlacesForTesting({});
    const struct {
        const char *name;
        QString ini;
        QString library;
    } cases[] = {
        // A server name in RERI_DB is no existing file: RERI517db's name is used and written back.
        {"server form", "[RERI_DB]\r\nserver name=127.0.0.1:/nirgends/reri.fdb\r\n[RERI517db]\r\nserver name=" + db.path() + "\r\n",
         "libfbclient.so.2"},
        {"configured library", "[RERI_DB]\r\nserver name=" + db.path() + "\r\nLibrary Name=/opt/eigene/libfbclient.so.2\r\n",
         "/opt/eigene/libfbclient.so.2"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        dm.reset();
        erzeugen(c.ini);
        EXPECT_TRUE(boxen.messages().isEmpty());
        EXPECT_TRUE(dm->Auftraege.isOpen());
        platform::MemIniFile ini(app.iniPath());
        EXPECT_EQ(ini.readString("RERI_DB", "server name", "?"), db.path());
        EXPECT_EQ(ini.readString("RERI_DB", "Library Name", "?"), c.library);
    }
}

TEST_F(DMTest, UnreachableDatabaseShowsOneBoxAndEveryOperationFailsItsOwnWay)
{
    const int key = auftrag("M1", "B1", "Angelegt");
    QFile::remove(Temppath + "/F1-1.txt");
    const struct {
        const char *name;
        QString ini;
    } cases[] = {
        {"missing file", "[RERI_DB]\r\nserver name=" + app.appPath() + "/fehlt.fdb\r\n"},
        {"not a database", "[RERI_DB]\r\nserver name=" + app.iniPath() + "\r\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        boxen.clear();
        g_trace.clear();
        dm.reset();
        erzeugen(c.ini);
        boxen.expectStartingWith({"Verbindung zur Datenbank "});
        ASSERT_EQ(boxen.messages().size(), 1);
        EXPECT_EQ(boxen.messages()[0].icon, platform::MsgIcon::Critical);
        EXPECT_FALSE(boxen.texts()[0].contains("bluegrove"));
        EXPECT_FALSE(dm->Auftraege.isOpen());
        EXPECT_FALSE(dm->Messdaten.isOpen());

        TAuftragskopf h;
        h.MESSNR = "vorher";
        EXPECT_ANY_THROW(dm->AuftragLaden("M1", h));
        EXPECT_EQ(h.MESSNR, "vorher");
        EXPECT_FALSE(dm->Auftraege.filtered());

        h.AUFTRAGKEY = key;
        h.BEDIENER = "Anna";
        h.STATUS = 3;
        EXPECT_FALSE(dm->UPDAuftrag(h));
        EXPECT_EQ(meldung(), "Fehler in UPDAuftrag");
        ASSERT_EQ(g_trace.size(), 1);
        EXPECT_TRUE(g_trace[0].startsWith(QString("4|%1,Anna,,").arg(key))) << g_trace[0].toStdString();
        EXPECT_TRUE(g_trace[0].endsWith(",Versuch aktiv"));
        EXPECT_EQ(g_trace[0].count(','), 6);

        dm->MessdatenLoeschen(key);
        EXPECT_EQ(meldung(), "");
    }
    // The second case names an existing file: it is used and written back, though no database.
    platform::MemIniFile ini(app.iniPath());
    EXPECT_EQ(ini.readString("RERI_DB", "server name", "?"), app.iniPath());
}

// Nobody may have to answer the refusal at the start (a controller started overnight): the real
// box is shown without holding the program, and the program's windows stay usable beside it.
TEST_F(DMTest, RefusalAtTheStartIsShownInABoxThatHoldsNothing)
{
    testing_support::NoModalWindow keinModalesFenster;
    const platform::MessageHandler recorder = platform::setMessageHandler({});
    erzeugen("[RERI_DB]\r\nserver name=" + app.appPath() + "/fehlt.fdb\r\n");
    platform::setMessageHandler(recorder);
    EXPECT_FALSE(keinModalesFenster.shown()) << "the start waited for an answer";
    EXPECT_TRUE(boxen.messages().isEmpty());
    EXPECT_FALSE(dm->Auftraege.isOpen());

    // Its own box: the one that tells of the missing file.
    QPointer<QMessageBox> box;
    const bool gezeigt = testing_support::waitFor(
        [&] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *b = qobject_cast<QMessageBox *>(w); b && b->isVisible() && b->text().contains(kFehlt))
                    box = b;
            return !box.isNull();
        });
    ASSERT_TRUE(gezeigt) << "the refusal is not shown";
    EXPECT_FALSE(keinModalesFenster.shown());
    EXPECT_EQ(box->windowModality(), Qt::NonModal);
    EXPECT_EQ(box->icon(), QMessageBox::Critical);
    EXPECT_FALSE(box->text().isEmpty());
    EXPECT_FALSE(box->text().contains("bluegrove"));
    box->button(QMessageBox::Ok)->click();
    EXPECT_TRUE(testing_support::waitFor([&] { return box.isNull(); })) << "the box stays after OK";
}

TEST_F(DMTest, FallbackFileOfAnUnreachableDatabaseHoldsTheConvertedValues)
{
    erzeugen("[RERI_DB]\r\nserver name=" + app.appPath() + "/fehlt.fdb\r\n");
    absageGezeigt();
    TAuftragskopf h;
    h.AUFTRAGKEY = 123;
    h.ANZAHLDATENSAETZE = 44;
    h.T_C = 125.004;
    h.I_RM_MAX = 20;
    h.I_RM_SUM_MAX = 150.005;
    TMessdaten m = satz(123, 45);
    dm->INSMessdaten(m, h);

    EXPECT_EQ(h.ANZAHLDATENSAETZE, 44);
    EXPECT_EQ(meldung(), "");
    QFile f(Temppath + "/F123-45.txt");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QByteArray erwartet = "123\r\n45\r\n 4.53564309085648E+0004\r\n 1.23460000000000E+0000\r\n"
                          " 1.25000000000000E+0002\r\n 2.00000000000000E+0001\r\n 1.50010000000000E+0002\r\n"
                          "St\xf6rung \xb5 \x80 \xdf\r\n";
    for (int i = 0; i < 9; ++i)
        erwartet += nachtrag::RealText((12046 + 100 * i) / 100.0).toLatin1() + "\r\n";
    const char *rrm[] = {" 2.00000000000000E-0002", " 3.00000000000000E-0002", " 5.00000000000000E-0002",
                         " 6.00000000000000E-0002", " 8.00000000000000E-0002", " 9.00000000000000E-0002",
                         " 1.10000000000000E-0001", " 1.20000000000000E-0001", " 1.40000000000000E-0001"};
    for (const char *r : rrm)
        erwartet += QByteArray(r) + "\r\n";
    const char *drm[] = {" 0.00000000000000E+0000", "-1.00000000000000E-0002", "-1.00000000000000E-0002",
                         "-2.00000000000000E-0002", "-2.00000000000000E-0002", "-2.00000000000000E-0002",
                         "-3.00000000000000E-0002", "-3.00000000000000E-0002", "-4.00000000000000E-0002"};
    for (const char *d : drm)
        erwartet += QByteArray(d) + "\r\n";
    erwartet += " 1.50000000000000E+0000\r\n 2.25000000000000E+0000\r\n 1.00000000000000E+0003\r\n"
                " 1.00000000000000E+0003\r\n";
    EXPECT_EQ(f.readAll(), erwartet);
}

TEST_F(DMTest, StoredRecordHoldsTheSameValuesAsItsFallbackFileAndRaisesTheCount)
{
    const int key = auftrag("M1", "B1", "Versuch aktiv");
    erzeugen();
    TAuftragskopf h;
    ASSERT_TRUE(dm->AuftragLaden("M1", h));
    h.I_RM_SUM_MAX = 150.005;
    TMessdaten m = satz(key, 1);
    dm->INSMessdaten(m, h);
    EXPECT_EQ(h.ANZAHLDATENSAETZE, 1);
    EXPECT_TRUE(dateien().isEmpty());

    EXPECT_EQ(scalar("SELECT STATUS FROM MESSDATEN WHERE AUFTRAGKEY = :K", {{"K", key}}).toBytes(), "1001");
    EXPECT_EQ(scalar("SELECT EREIGNIS FROM MESSDATEN WHERE AUFTRAGKEY = :K", {{"K", key}}).toText(), "Störung µ € ß");
    const nachtrag::Werte gespeichert = zeile(key);

    // The same record written to a file by a module without database.
    dm.reset();
    erzeugen("[RERI_DB]\r\nserver name=" + app.appPath() + "/fehlt.fdb\r\n");
    absageGezeigt();
    h.ANZAHLDATENSAETZE = 0;
    dm->INSMessdaten(m, h);
    QFile f(Temppath + QString("/F%1-1.txt").arg(key));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), nachtrag::Inhalt(gespeichert));
    f.close();

    // Read back by the reader, the file gives the same row again.
    dm.reset();
    erzeugen();
    dm->MessdatenLoeschen(key);
    ASSERT_EQ(messzeilen(key), 0);
    EXPECT_TRUE(dm->Nachtragen(f.fileName(), h));
    EXPECT_EQ(nachtrag::Inhalt(zeile(key)), nachtrag::Inhalt(gespeichert));
}

TEST_F(DMTest, RecordsAreRefusedStoredOnceAndCountedInOrder)
{
    const int key = auftrag("M1", "B1", "Versuch aktiv");
    erzeugen();
    TAuftragskopf h;
    ASSERT_TRUE(dm->AuftragLaden("M1", h));
    h.ANZAHLDATENSAETZE = 5;

    const struct {
        const char *name;
        int kopfKey, satznr;
        bool jahr2099;
    } refused[] = {
        {"header key 0", 0, 6, false},
        {"record number 0", key, 0, false},
        {"number equal to the count", key, 5, false},
        {"number below the count", key, 3, false},
        {"date of 2099", key, 6, true},
    };
    for (const auto &c : refused) {
        TAuftragskopf k = h;
        k.AUFTRAGKEY = c.kopfKey;
        TMessdaten m = satz(key, c.satznr);
        if (c.jahr2099)
            m.ZEITPUNKT = platform::kNoDate;
        EXPECT_EQ(dm->INSMessdaten(m, k), TDMhtrb::InsErgebnis::NichtVersucht) << c.name;
        EXPECT_EQ(k.ANZAHLDATENSAETZE, 5) << c.name;
        EXPECT_EQ(messzeilen(key), 0) << c.name;
        EXPECT_TRUE(dateien().isEmpty()) << c.name;
        EXPECT_EQ(meldung(), "") << c.name;
    }

    TMessdaten m = satz(key, 6);
    EXPECT_EQ(dm->INSMessdaten(m, h), TDMhtrb::InsErgebnis::Gespeichert);
    EXPECT_EQ(h.ANZAHLDATENSAETZE, 6);
    // Stored already (for example by an earlier run that lost its answer): counts as stored.
    h.ANZAHLDATENSAETZE = 5;
    EXPECT_EQ(dm->INSMessdaten(m, h), TDMhtrb::InsErgebnis::Gespeichert);
    EXPECT_EQ(h.ANZAHLDATENSAETZE, 6);
    EXPECT_EQ(messzeilen(key), 1);
    EXPECT_TRUE(dateien().isEmpty());

    // A status longer than its column: message, nothing stored, the record kept in its file.
    m = satz(key, 7);
    m.STATUS = "10010";
    EXPECT_EQ(dm->INSMessdaten(m, h), TDMhtrb::InsErgebnis::Inhalt);
    EXPECT_EQ(meldung(), "Fehler in INSMessdaten");
    EXPECT_EQ(h.ANZAHLDATENSAETZE, 6);
    EXPECT_EQ(messzeilen(key), 1);
    EXPECT_EQ(dateien(), QStringList{QString("F%1-7.txt").arg(key)});

    // The rows come back in record order whatever order they were stored in.
    h.ANZAHLDATENSAETZE = 8;
    m = satz(key, 10);
    dm->INSMessdaten(m, h);
    h.ANZAHLDATENSAETZE = 7;
    m = satz(key, 8);
    dm->INSMessdaten(m, h);
    dm->Messdaten.close();
    dm->Messdaten.setParam("Auftragkey", key);
    dm->Messdaten.open();
    ASSERT_EQ(dm->Messdaten.recordCount(), 3);
    QList<int> nr;
    for (dm->Messdaten.first(); !dm->Messdaten.eof(); dm->Messdaten.next())
        nr << dm->Messdaten.fieldByName("SATZNR").asInteger();
    EXPECT_EQ(nr, (QList<int>{6, 8, 10}));
}

// Another transaction holds the same order and record number without committing it: the
// record is not stored until that row is committed, and it may never be.
TEST_F(DMTest, AnUncommittedRowOfTheSameNumberIsNoStoredRecord)
{
    const int key = auftrag("M1", "B1", "Versuch aktiv");
    erzeugen();
    TAuftragskopf h;
    ASSERT_TRUE(dm->AuftragLaden("M1", h));
    h.ANZAHLDATENSAETZE = 6;

    firebird::Transaction halter(conn());
    firebird::Statement fremd(halter, "INSERT INTO MESSDATEN (AUFTRAGKEY, SATZNR, ZEITPUNKT) VALUES (:K, 7, CURRENT_TIMESTAMP)");
    fremd.setParam("K", key);
    fremd.execute();

    TMessdaten m = satz(key, 7);
    dm->INSMessdaten(m, h);
    EXPECT_EQ(h.ANZAHLDATENSAETZE, 6);
    const QString datei = QString("F%1-7.txt").arg(key);
    ASSERT_EQ(dateien(), QStringList{datei});
    EXPECT_FALSE(dm->Nachtragen(Temppath + "/" + datei, h));
    EXPECT_EQ(meldung(), "Fehler in Nachtragen");

    halter.rollback();
    EXPECT_EQ(messzeilen(key), 0);
    // The record is in its file and goes in once the way is free.
    EXPECT_TRUE(dm->Nachtragen(Temppath + "/" + datei, h));
    EXPECT_EQ(messzeilen(key), 1);
}

TEST_F(DMTest, NachtragenInsertsTheFileWithTheHeadersLimitsAndRefusesBadFiles)
{
    const int key = auftrag("M1", "B1", "Versuch aktiv");
    erzeugen();
    nachtrag::Werte w;
    w.AUFTRAGKEY = key;
    w.SATZNR = 3;
    w.ZEITPUNKT = 45356.5;
    w.T_SOLL = 99;  // not used: the limits come from the header
    w.EREIGNIS = "Versuchsende";
    w.T[0] = 125.25;
    ASSERT_TRUE(nachtrag::Schreiben(Temppath, w));
    const QString datei = Temppath + QString("/F%1-3.txt").arg(key);
    TAuftragskopf h;
    h.T_C = 130;
    h.I_RM_MAX = 25;
    h.I_RM_SUM_MAX = 200;
    EXPECT_TRUE(dm->Nachtragen(datei, h));
    EXPECT_EQ(meldung(), "");
    EXPECT_EQ(scalar("SELECT T_SOLL FROM MESSDATEN WHERE AUFTRAGKEY = :K", {{"K", key}}).toDouble(), 130);
    EXPECT_EQ(scalar("SELECT I_SUM_MAX FROM MESSDATEN WHERE AUFTRAGKEY = :K", {{"K", key}}).toDouble(), 200);
    EXPECT_EQ(scalar("SELECT T_01 FROM MESSDATEN WHERE AUFTRAGKEY = :K", {{"K", key}}).toDouble(), 125.25);
    EXPECT_TRUE(scalar("SELECT STATUS FROM MESSDATEN WHERE AUFTRAGKEY = :K", {{"K", key}}).isNull());
    EXPECT_TRUE(QFile::exists(datei));

    const struct {
        const char *name;
        QByteArray inhalt;
    } schlecht[] = {
        {"empty", QByteArray()},
        {"short", nachtrag::Inhalt(w).left(60)},
        {"not a number", QByteArray(nachtrag::Inhalt(w)).replace("\r\n3\r\n", "\r\ndrei\r\n")},
    };
    for (const auto &c : schlecht) {
        QFile f(Temppath + "/schlecht.txt");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.inhalt);
        f.close();
        w.SATZNR = 4;
        EXPECT_FALSE(dm->Nachtragen(f.fileName(), h)) << c.name;
        EXPECT_EQ(meldung(), "Fehler in Nachtragen") << c.name;
    }
    EXPECT_EQ(messzeilen(key), 1);
}

TEST_F(DMTest, AuftragLadenFindsByNumberOrKeyAndNeverLeavesAFilter)
{
    exec("INSERT INTO AUFTRAEGE (MESSNR, BAUNR, STRANG, STATUS, GENERATORKONFIG, KOMMENTAR, N01, N02, P01, P02, M01, "
         "WARTENBISTEMP, KUEHLENBEIENDE, NACHLAUFMESSEN, U_AUFDRUCK, PROZ_AUFDRUCK, DATUM, DAUER_GESAMT_STD, "
         "RESTLAUFZEIT, ANZAHLDATENSAETZE, VORLAUFTEMP) VALUES ('Mess-A', 'B1', 'RERI22_1', 'VERSUCH AKTIV', "
         "'Halbwelle 100 Hz', 'Prüfung äöü ß µA 5 €', 'D17-3', NULL, 2, -1, 1, -1, 1, 1, 1200, 85, '2024-03-05', "
         "1000, 12.5, 7, 80.5)");
    exec("INSERT INTO AUFTRAEGE (MESSNR, BAUNR, STRANG, STATUS, GENERATORKONFIG) VALUES ('O''Neil', 'B1', 'X', "
         "'unbekannt', 'gibt es nicht')");
    exec("INSERT INTO AUFTRAEGE (MESSNR, BAUNR, STRANG) VALUES ('Zwei', 'B1', 'ERSTER')");
    exec("INSERT INTO AUFTRAEGE (MESSNR, BAUNR, STRANG) VALUES ('Zwei', 'B2', 'ZWEITER')");
    erzeugen();

    TAuftragskopf h;
    ASSERT_TRUE(dm->AuftragLaden("mess-a", h));
    EXPECT_EQ(h.MESSNR, "Mess-A");
    EXPECT_EQ(h.STATUS, 3);
    EXPECT_EQ(h.GENERATORKONFIG, 2);
    EXPECT_EQ(h.KOMMENTAR, "Prüfung äöü ß µA 5 €");
    EXPECT_EQ(h.N01, "D17-3");
    EXPECT_EQ(h.N02, "");
    EXPECT_FALSE(h.P01);  // 2
    EXPECT_TRUE(h.P02);   // -1
    EXPECT_FALSE(h.P03);  // null
    EXPECT_TRUE(h.M01);
    EXPECT_FALSE(h.WARTENBISTEMP);  // -1 is not 1
    EXPECT_TRUE(h.KUEHLENBEIENDE);
    EXPECT_TRUE(h.NACHLAUFMESSEN);
    EXPECT_EQ(h.U_AUFDRUCK, 1200);
    EXPECT_EQ(h.DATUM, platform::encodeDate(2024, 3, 5));
    EXPECT_EQ(h.RESTLAUFZEIT, 12.5);
    EXPECT_EQ(h.ANZAHLDATENSAETZE, 7);
    EXPECT_EQ(h.VORLAUFTEMP, 80.5);
    EXPECT_EQ(h.U_S, 0);  // loading computes nothing
    EXPECT_EQ(dm->Auftraege.fieldByName("MESSNR").asText(), "Mess-A");  // stays the current row
    const int keyA = h.AUFTRAGKEY;

    // An apostrophe is just a character of the number: found, or not found, never an error.
    ASSERT_EQ(scalar("SELECT MESSNR FROM AUFTRAEGE WHERE STRANG = 'X'").toText(), "O'Neil");
    ASSERT_TRUE(dm->AuftragLaden("o'neil", h));
    EXPECT_EQ(h.MESSNR, "O'Neil");
    EXPECT_EQ(h.STATUS, 0);
    EXPECT_EQ(h.GENERATORKONFIG, 0);
    const TAuftragskopf vorher = h;
    EXPECT_FALSE(dm->AuftragLaden("x' OR MESSNR <> 'y", h));
    EXPECT_FALSE(dm->AuftragLaden("gibt es nicht", h));
    EXPECT_EQ(h.MESSNR, vorher.MESSNR);
    EXPECT_EQ(h.AUFTRAGKEY, vorher.AUFTRAGKEY);
    EXPECT_FALSE(dm->Auftraege.filtered());
    EXPECT_EQ(dm->Auftraege.recordCount(), 4);

    // Two orders with one number: the first row of the order list.
    ASSERT_TRUE(dm->AuftragLaden("ZWEI", h));
    EXPECT_EQ(h.STRANG, "ERSTER");

    // By key after another order: every field is the order found by key.
    ASSERT_TRUE(dm->AuftragLadenKey(keyA, h));
    EXPECT_EQ(h.MESSNR, "Mess-A");
    EXPECT_EQ(h.STRANG, "RERI22_1");
    EXPECT_TRUE(h.P02);
    EXPECT_FALSE(dm->AuftragLadenKey(999999, h));
    EXPECT_EQ(h.MESSNR, "Mess-A");

    // Another program's change is seen at the next load.
    exec("UPDATE AUFTRAEGE SET ANZAHLDATENSAETZE = 9 WHERE AUFTRAGKEY = :K", {{"K", keyA}});
    ASSERT_TRUE(dm->AuftragLaden("Mess-A", h));
    EXPECT_EQ(h.ANZAHLDATENSAETZE, 9);
}

TEST_F(DMTest, UPDAuftragWritesTheProgressOrReportsWhyNot)
{
    const int key = auftrag("M1", "B1", "Freigegeben");
    erzeugen();
    TAuftragskopf h;
    ASSERT_TRUE(dm->AuftragLaden("M1", h));
    h.BEDIENER = "Jörg";
    h.DATUM = platform::encodeDate(2024, 3, 5) + 0.5;
    h.ANZAHLDATENSAETZE = 17;
    h.RESTLAUFZEIT = 983.456;
    h.STATUS = 3;
    h.KOMMENTAR = "nicht geschrieben";
    EXPECT_TRUE(dm->UPDAuftrag(h));
    EXPECT_EQ(scalar("SELECT STATUS FROM AUFTRAEGE WHERE AUFTRAGKEY = :K", {{"K", key}}).toText(), "Versuch aktiv");
    EXPECT_EQ(scalar("SELECT BEDIENER FROM AUFTRAEGE WHERE AUFTRAGKEY = :K", {{"K", key}}).toText(), "Jörg");
    EXPECT_EQ(scalar("SELECT RESTLAUFZEIT FROM AUFTRAEGE WHERE AUFTRAGKEY = :K", {{"K", key}}).toDouble(), 983.46);
    EXPECT_EQ(scalar("SELECT ANZAHLDATENSAETZE FROM AUFTRAEGE WHERE AUFTRAGKEY = :K", {{"K", key}}).toInt64(), 17);
    EXPECT_EQ(scalar("SELECT DATUM FROM AUFTRAEGE WHERE AUFTRAGKEY = :K", {{"K", key}}).toDateTime(),
              platform::encodeDate(2024, 3, 5));
    EXPECT_TRUE(scalar("SELECT KOMMENTAR FROM AUFTRAEGE WHERE AUFTRAGKEY = :K", {{"K", key}}).isNull());
    EXPECT_TRUE(g_trace.isEmpty());

    TAuftragskopf null;
    EXPECT_TRUE(dm->UPDAuftrag(null));
    EXPECT_EQ(meldung(), "");

    h.AUFTRAGKEY = key + 1000;  // no such order
    EXPECT_FALSE(dm->UPDAuftrag(h));
    EXPECT_EQ(meldung(), "Fehler in UPDAuftrag");
    ASSERT_EQ(g_trace.size(), 1);
    EXPECT_TRUE(g_trace[0].startsWith(QString("4|%1,Jörg,RERI22_1,").arg(key + 1000))) << g_trace[0].toStdString();

    // A text longer than its column: refused, nothing half-written.
    h.AUFTRAGKEY = key;
    h.BEDIENER = QString(41, 'b');
    h.ANZAHLDATENSAETZE = 18;
    EXPECT_FALSE(dm->UPDAuftrag(h));
    EXPECT_EQ(scalar("SELECT ANZAHLDATENSAETZE FROM AUFTRAEGE WHERE AUFTRAGKEY = :K", {{"K", key}}).toInt64(), 17);
}

TEST_F(DMTest, LostConnectionIsMadeAgainBeforeTheNextCallAtMostEveryFiveSeconds)
{
    const int key = auftrag("M1", "B1", "Versuch aktiv");
    erzeugen();
    auto jetzt = std::chrono::steady_clock::now();
    dm->Uhr = [&] { return jetzt; };
    TAuftragskopf h;
    ASSERT_TRUE(dm->AuftragLaden("M1", h));
    auto trennen = [&] { exec("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION"); };

    trennen();
    TMessdaten m = satz(key, 1);
    EXPECT_EQ(dm->INSMessdaten(m, h), TDMhtrb::InsErgebnis::Fehlgeschlagen);  // the loss shows only now
    EXPECT_EQ(h.ANZAHLDATENSAETZE, 0);
    EXPECT_EQ(dateien(), QStringList{QString("F%1-1.txt").arg(key)});
    dm->INSMessdaten(m, h);  // connects again first
    EXPECT_EQ(h.ANZAHLDATENSAETZE, 1);
    EXPECT_EQ(messzeilen(key), 1);
    EXPECT_TRUE(dm->Auftraege.isOpen());

    trennen();
    m = satz(key, 2);
    dm->INSMessdaten(m, h);
    jetzt += std::chrono::seconds(4);
    EXPECT_EQ(dm->INSMessdaten(m, h), TDMhtrb::InsErgebnis::Fehlgeschlagen);  // too early for another attempt
    EXPECT_EQ(h.ANZAHLDATENSAETZE, 1);
    EXPECT_FALSE(dm->UPDAuftrag(h));
    EXPECT_EQ(meldung(), "Fehler in UPDAuftrag");
    jetzt += std::chrono::seconds(2);
    dm->INSMessdaten(m, h);
    EXPECT_EQ(h.ANZAHLDATENSAETZE, 2);
    EXPECT_TRUE(dm->UPDAuftrag(h));
    ASSERT_TRUE(dm->AuftragLaden("M1", h));
    EXPECT_EQ(h.ANZAHLDATENSAETZE, 2);
}

// An engine that holds the file for itself when the program starts (an administrator's isql-fb
// with the system's configuration): the start is refused once, then every call tries again, at
// most every 10 s, for as long as the program runs; once the file is free the module comes to
// it with both datasets open, as a start would have left them.
TEST_F(DMTest, StartThatCouldNotConnectIsTriedAgainAtMostEveryTenSeconds)
{
    const int key = auftrag("M1", "B1", "Versuch aktiv");
    conn().disconnect();
    QProcess isql;
    ASSERT_NO_FATAL_FAILURE(holdForItself(isql, db.path()));

    const auto start = std::chrono::steady_clock::now();
    erzeugen();
    boxen.expectStartingWith({"Verbindung zur Datenbank " + db.path() + " fehlgeschlagen\n"});
    EXPECT_FALSE(dm->reriDB.isConnected());
    auto jetzt = start + std::chrono::seconds(1);
    dm->Uhr = [&] { return jetzt; };
    TAuftragskopf h;
    EXPECT_ANY_THROW(dm->AuftragLadenKey(key, h));
    jetzt = start + std::chrono::seconds(12);
    EXPECT_ANY_THROW(dm->AuftragLadenKey(key, h));  // tried again, still held

    isql.write("QUIT;\n");
    isql.closeWriteChannel();
    ASSERT_TRUE(isql.waitForFinished(testing_support::kProcessWaitMs));
    jetzt = start + std::chrono::seconds(21);
    EXPECT_ANY_THROW(dm->AuftragLadenKey(key, h));  // 9 s after the last attempt: none yet
    EXPECT_FALSE(dm->reriDB.isConnected());
    jetzt = start + std::chrono::seconds(22);
    ASSERT_TRUE(dm->AuftragLadenKey(key, h));
    EXPECT_EQ(h.MESSNR, "M1");
    EXPECT_TRUE(dm->Auftraege.isOpen());
    EXPECT_TRUE(dm->Messdaten.isOpen());
    TMessdaten m = satz(key, 1);
    EXPECT_EQ(dm->INSMessdaten(m, h), TDMhtrb::InsErgebnis::Gespeichert);
    conn().connect();
    EXPECT_EQ(messzeilen(key), 1);
    boxen.expect({});  // the refusal is shown once
}

// The refusal's box of a start while an engine holds the file for itself: it belongs to the
// program's window, stays the only one while the attempts fail, and leaves by itself once the
// module has come to the database.
TEST_F(DMTest, RefusalBoxBelongsToTheWindowAndLeavesOnceTheDatabaseIsReached)
{
    const int key = auftrag("M1", "B1", "Versuch aktiv");
    conn().disconnect();
    QProcess isql;
    ASSERT_NO_FATAL_FAILURE(holdForItself(isql, db.path()));
    QWidget fenster;  // the program's window, shown before the event loop runs
    fenster.setWindowTitle("Programmfenster");
    fenster.show();
    const auto sichtbareBoxen = [] {
        QList<QMessageBox *> boxen;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *b = qobject_cast<QMessageBox *>(w); b && b->isVisible())
                boxen << b;
        return boxen;
    };

    testing_support::NoModalWindow keinModalesFenster;
    const platform::MessageHandler recorder = platform::setMessageHandler({});
    const auto start = std::chrono::steady_clock::now();
    erzeugen();
    auto jetzt = start + std::chrono::seconds(1);
    dm->Uhr = [&] { return jetzt; };
    ASSERT_TRUE(testing_support::waitFor([&] { return sichtbareBoxen().size() == 1; }))
        << "the refusal is not shown";
    QPointer<QMessageBox> box = sichtbareBoxen().first();
    EXPECT_TRUE(box->text().contains("fehlgeschlagen")) << box->text().toStdString();
    EXPECT_EQ(box->parentWidget(), &fenster);
    ASSERT_NE(box->windowHandle(), nullptr);
    EXPECT_EQ(box->windowHandle()->transientParent(), fenster.windowHandle());
    EXPECT_EQ(box->windowModality(), Qt::NonModal);

    TAuftragskopf h;
    for (int versuch = 1; versuch <= 3; ++versuch) {
        jetzt += std::chrono::seconds(11);
        EXPECT_ANY_THROW(dm->AuftragLadenKey(key, h));
    }
    // A box is shown by a call queued when it is made: once a call queued now has run, every
    // box of the attempts would show.
    bool danach = false;
    QMetaObject::invokeMethod(&fenster, [&] { danach = true; }, Qt::QueuedConnection);
    ASSERT_TRUE(testing_support::waitFor([&] { return danach; }));
    EXPECT_EQ(sichtbareBoxen().size(), 1) << "one box across the failed attempts";

    isql.write("QUIT;\n");
    isql.closeWriteChannel();
    ASSERT_TRUE(isql.waitForFinished(testing_support::kProcessWaitMs));
    jetzt += std::chrono::seconds(11);
    ASSERT_TRUE(dm->AuftragLadenKey(key, h));
    EXPECT_TRUE(testing_support::waitFor([&] { return box.isNull(); }))
        << "the box stays after the database was reached";
    EXPECT_TRUE(sichtbareBoxen().isEmpty());
    platform::setMessageHandler(recorder);
    EXPECT_FALSE(keinModalesFenster.shown());
}

// A start refused while an engine holds the file, in a program that calls the database only
// when a person acts (the tool bar): nothing calls the module, and still it comes to the
// database once the file is free and its refusal box leaves (the log: late_connection_test).
TEST_F(DMTest, StartThatCouldNotConnectComesToTheDatabaseByItself)
{
    conn().disconnect();
    QProcess isql;
    ASSERT_NO_FATAL_FAILURE(holdForItself(isql, db.path()));
    QWidget fenster;
    fenster.show();
    const platform::MessageHandler recorder = platform::setMessageHandler({});
    erzeugen();
    QPointer<QMessageBox> box;
    ASSERT_TRUE(testing_support::waitFor([&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *b = qobject_cast<QMessageBox *>(w); b && b->isVisible())
                box = b;
        return !box.isNull();
    })) << "the refusal is not shown";
    EXPECT_TRUE(box->text().contains("fehlgeschlagen")) << box->text().toStdString();
    EXPECT_FALSE(dm->reriDB.isConnected());

    isql.write("QUIT;\n");
    isql.closeWriteChannel();
    ASSERT_TRUE(isql.waitForFinished(testing_support::kProcessWaitMs));
    EXPECT_TRUE(testing_support::waitFor([&] { return dm->reriDB.isConnected() && box.isNull(); },
                                         testing_support::kProcessWaitMs))
        << "connected: " << dm->reriDB.isConnected() << ", box standing: " << !box.isNull();
    EXPECT_TRUE(dm->Auftraege.isOpen());
    platform::setMessageHandler(recorder);
}

TEST_F(DMTest, NewOrderDefaultsAppliedVoltageAndCommitAfterPost)
{
    Datapath = QStringLiteral("/daten/reri");
    erzeugen();
    firebird::Dataset &a = dm->Auftraege;
    a.insert();
    dm->AuftragVorbelegen();
    auto f = [&](const char *n) -> firebird::Field & { return a.fieldByName(n); };
    EXPECT_EQ(f("MESSNR").asText(), "***");
    EXPECT_EQ(f("BAUNR").asText(), "B00");
    EXPECT_EQ(f("DATENPFAD").asText(), Datapath);
    EXPECT_EQ(f("DATUM").asDateTime(), std::floor(platform::now()));
    EXPECT_EQ(f("U_AUFDRUCK").asDouble(), 1000);
    EXPECT_EQ(f("PROZ_AUFDRUCK").asDouble(), 100);
    EXPECT_EQ(f("I_RM_MAX").asDouble(), 1000);
    EXPECT_EQ(f("I_RM_SUM_MAX").asDouble(), 9000);
    EXPECT_EQ(f("RESTLAUFZEIT").asDouble(), 1000);
    EXPECT_EQ(f("DAUER_GESAMT_STD").asInteger(), 1000);
    EXPECT_EQ(f("DAUER_1_STD").asInteger(), 24);
    EXPECT_EQ(f("SPEICHERFREQ_1_MIN").asInteger(), 5);
    EXPECT_EQ(f("SPEICHERFREQ_GESAMT_MIN").asInteger(), 10);
    EXPECT_EQ(f("GENERATORKONFIG").asText(), "Halbwelle 50 Hz");
    EXPECT_EQ(f("STATUS").asText(), "Angelegt");
    EXPECT_EQ(f("ANZAHLDATENSAETZE").asInteger(), 0);
    for (const char *n : {"WARTENBISTEMP", "KUEHLENBEIENDE", "NACHLAUFMESSEN"})
        EXPECT_EQ(f(n).asInteger(), 1) << n;
    for (int i = 0; i < 9; ++i) {
        EXPECT_TRUE(a.fieldByName(numbered("N")[i]).isNull());
        EXPECT_EQ(a.fieldByName(numbered("P")[i]).asInteger(), 1);
        EXPECT_EQ(a.fieldByName(numbered("M")[i]).asInteger(), 1);
    }
    EXPECT_EQ(f("U_S").asDouble(), 1000);  // recomputed by every change while inserting
    EXPECT_TRUE(f("BEDIENER").isNull());

    // A row that holds values keeps them; the sum limit follows its own current limit.
    a.cancel();
    a.insert();
    f("MESSNR").setValue(firebird::Value("Eigene"));
    f("I_RM_MAX").setValue(firebird::Value(80));
    f("DAUER_GESAMT_STD").setValue(firebird::Value(500));
    f("N03").setValue(firebird::Value("weg"));
    f("STATUS").setValue(firebird::Value("Versuch beendet"));
    dm->AuftragVorbelegen();
    EXPECT_EQ(f("MESSNR").asText(), "Eigene");
    EXPECT_EQ(f("I_RM_MAX").asDouble(), 80);
    EXPECT_EQ(f("I_RM_SUM_MAX").asDouble(), 720);
    EXPECT_EQ(f("RESTLAUFZEIT").asDouble(), 500);  // the row's own total duration
    EXPECT_TRUE(f("N03").isNull());
    EXPECT_EQ(f("STATUS").asText(), "Angelegt");

    f("PROZ_AUFDRUCK").setValue(firebird::Value(50));
    EXPECT_EQ(f("U_S").asDouble(), 500);
    EXPECT_ANY_THROW(a.post());  // STRANG is required
    f("STRANG").setValue(firebird::Value("RERI22_1"));
    a.post();
    // Committed at once: another connection sees the row.
    EXPECT_EQ(scalar("SELECT U_S FROM AUFTRAEGE WHERE MESSNR = 'Eigene'").toDouble(), 500);
    EXPECT_EQ(scalar("SELECT I_RM_SUM_MAX FROM AUFTRAEGE WHERE MESSNR = 'Eigene'").toDouble(), 720);

    // Browsing computes nothing; editing does.
    exec("UPDATE AUFTRAEGE SET U_S = 7 WHERE MESSNR = 'Eigene'");
    a.fullRefresh();
    a.first();
    EXPECT_EQ(f("U_S").asDouble(), 7);
    a.edit();
    f("U_AUFDRUCK").setValue(firebird::Value(2000));
    EXPECT_EQ(f("U_S").asDouble(), 1000);
    a.cancel();

    // Changed measurement and build numbers of a stored order are stored too, and the row
    // stays current under its new numbers.
    a.edit();
    f("MESSNR").setValue(firebird::Value("Neu"));
    f("BAUNR").setValue(firebird::Value("B07"));
    a.post();
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM AUFTRAEGE WHERE MESSNR = 'Neu' AND BAUNR = 'B07'").toInt64(), 1);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM AUFTRAEGE WHERE MESSNR = 'Eigene'").toInt64(), 0);
    EXPECT_EQ(f("MESSNR").asText(), "Neu");

    // A text longer than its column is refused and nothing is stored.
    a.insert();
    dm->AuftragVorbelegen();
    f("STRANG").setValue(firebird::Value("RERI22_1"));
    EXPECT_ANY_THROW(f("MESSNR").setValue(firebird::Value(QString(21, 'x'))));
    a.cancel();
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM AUFTRAEGE").toInt64(), 1);
}

TEST_F(DMTest, AFailedCommitAfterPostIsReportedAndRolledBack)
{
    auftrag("M1", "B1", "Angelegt");
    // A commit trigger that refuses one order number.
    exec("CREATE EXCEPTION E_ABGELEHNT 'abgelehnt'");
    exec("CREATE TRIGGER ABLEHNEN ON TRANSACTION COMMIT AS BEGIN "
         "IF (EXISTS(SELECT 1 FROM AUFTRAEGE WHERE MESSNR = 'Verboten')) THEN EXCEPTION E_ABGELEHNT; END");
    erzeugen();
    firebird::Dataset &a = dm->Auftraege;
    auto neu = [&](const char *messnr) {
        a.insert();
        dm->AuftragVorbelegen();
        a.fieldByName("MESSNR").setValue(firebird::Value(messnr));
        a.fieldByName("STRANG").setValue(firebird::Value("RERI22_1"));
        a.post();
    };
    neu("Verboten");
    EXPECT_EQ(meldung(), "Satz konnte nicht eingefügt werden");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM AUFTRAEGE").toInt64(), 1);
    EXPECT_EQ(a.state(), firebird::DatasetState::Browse);
    EXPECT_EQ(dm->Messnummern(), QStringList{"M1"}) << "the list shows what is stored";

    // The transaction is usable again: the next order is stored.
    neu("Erlaubt");
    EXPECT_EQ(meldung(), "");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM AUFTRAEGE WHERE MESSNR = 'Erlaubt'").toInt64(), 1);
    EXPECT_EQ(dm->Messnummern(), (QStringList{"Erlaubt", "M1"}));
}

// The default data folder of an application folder deep in the tree does not fit the order's
// 40-character column: the column stays empty with one message, every other default is set,
// and the order can be stored, changed and deleted.
TEST_F(DMTest, ADataFolderLongerThanItsColumnLeavesOnlyThatColumnEmpty)
{
    const QString vorher = AppPath;
    AppPath = app.root() + "/Pruefstaende/Halle 3/Linie 22/soft/stand";
    app.writeIni(QString());
    InitSettings();
    CloseIni();
    AppPath = vorher;
    ASSERT_GT(Datapath.size(), 40) << Datapath.toStdString();
    erzeugen();
    firebird::Dataset &a = dm->Auftraege;
    a.insert();
    dm->AuftragVorbelegen();
    auto f = [&](const char *n) -> firebird::Field & { return a.fieldByName(n); };
    const QString text = meldung();
    EXPECT_TRUE(text.contains(Datapath) && text.contains("40")) << text.toStdString();
    EXPECT_EQ(boxen.texts().size(), 0) << "the message window, no box";
    EXPECT_TRUE(f("DATENPFAD").isNull());
    EXPECT_EQ(f("STATUS").asText(), "Angelegt");
    EXPECT_EQ(f("DATUM").asDateTime(), std::floor(platform::now()));
    EXPECT_EQ(f("RESTLAUFZEIT").asDouble(), 1000);
    EXPECT_EQ(f("GENERATORKONFIG").asText(), "Halbwelle 50 Hz");
    EXPECT_EQ(f("M09").asInteger(), 1);
    f("STRANG").setValue(firebird::Value("RERI22_1"));
    a.post();
    EXPECT_EQ(meldung(), "");
    EXPECT_EQ(scalar("SELECT STATUS FROM AUFTRAEGE WHERE MESSNR = '***'").toText(), "Angelegt");
    a.edit();
    f("KOMMENTAR").setValue(firebird::Value("geändert"));
    a.post();
    EXPECT_EQ(scalar("SELECT KOMMENTAR FROM AUFTRAEGE WHERE MESSNR = '***'").toText(), QString::fromUtf8("geändert"));
    a.remove();
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM AUFTRAEGE").toInt64(), 0);
}

// An order whose measurement or build number is empty (null) is found again by its update and
// delete, as often as it is changed.
TEST_F(DMTest, AnOrderWithAnEmptyNumberCanBeChangedAndDeleted)
{
    auftrag("M1", "B1", "Angelegt");
    auftrag("M2", "B2", "Angelegt");
    erzeugen();
    firebird::Dataset &a = dm->Auftraege;
    const struct {
        const char *messnr, *leer;
    } cases[] = {{"M1", "BAUNR"}, {"M2", "MESSNR"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.leer);
        TAuftragskopf h;
        ASSERT_TRUE(dm->AuftragLaden(c.messnr, h));
        const QList<QPair<QString, firebird::Value>> key{{"K", h.AUFTRAGKEY}};
        a.edit();
        a.fieldByName(c.leer).setValue(firebird::Value(QString()));
        a.post();
        EXPECT_TRUE(scalar(QString("SELECT %1 FROM AUFTRAEGE WHERE AUFTRAGKEY = :K").arg(c.leer), key).isNull());
        for (const char *kommentar : {"eins", "zwei"}) {
            a.edit();
            a.fieldByName("KOMMENTAR").setValue(firebird::Value(kommentar));
            ASSERT_NO_THROW(a.post());
            EXPECT_EQ(scalar("SELECT KOMMENTAR FROM AUFTRAEGE WHERE AUFTRAGKEY = :K", key).toText(), kommentar);
        }
        EXPECT_EQ(meldung(), "");
        ASSERT_NO_THROW(a.remove());
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM AUFTRAEGE WHERE AUFTRAGKEY = :K", key).toInt64(), 0);
    }

    // Two orders with both numbers empty are different orders to the unique pair, and each is
    // changed and deleted by its key alone.
    exec("INSERT INTO AUFTRAEGE (STRANG, KOMMENTAR) VALUES ('S1', 'erster')");
    exec("INSERT INTO AUFTRAEGE (STRANG, KOMMENTAR) VALUES ('S1', 'zweiter')");
    const int erster = int(scalar("SELECT AUFTRAGKEY FROM AUFTRAEGE WHERE KOMMENTAR = 'erster'").toInt64());
    const int zweiter = int(scalar("SELECT AUFTRAGKEY FROM AUFTRAEGE WHERE KOMMENTAR = 'zweiter'").toInt64());
    auto kommentar = [&](int k) { return scalar("SELECT KOMMENTAR FROM AUFTRAEGE WHERE AUFTRAGKEY = :K", {{"K", k}}).toText(); };
    TAuftragskopf h;
    for (int k : {erster, zweiter}) {
        ASSERT_TRUE(dm->AuftragLadenKey(k, h));
        a.edit();
        a.fieldByName("KOMMENTAR").setValue(firebird::Value(QString("geändert %1").arg(k)));
        ASSERT_NO_THROW(a.post());
        EXPECT_EQ(kommentar(k), QString("geändert %1").arg(k));
    }
    ASSERT_TRUE(dm->AuftragLadenKey(erster, h));
    ASSERT_NO_THROW(a.remove());
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM AUFTRAEGE WHERE AUFTRAGKEY = :K", {{"K", erster}}).toInt64(), 0);
    EXPECT_EQ(kommentar(zweiter), QString("geändert %1").arg(zweiter));
    ASSERT_TRUE(dm->AuftragLadenKey(zweiter, h));
    ASSERT_NO_THROW(a.remove());
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM AUFTRAEGE WHERE MESSNR IS NULL").toInt64(), 0);
    EXPECT_EQ(meldung(), "");
}

// The controller writes an order's progress in its own process while another program holds an
// older copy of the row: that program's post writes only what it changed, the progress stays;
// a field that both changed is refused by its name, with nothing written.
TEST_F(DMTest, APostWritesWhatItChangesAndNeverPutsProgressBack)
{
    const int key = auftrag("A-07", "B1", "Versuch aktiv");
    exec("UPDATE AUFTRAEGE SET ANZAHLDATENSAETZE = 31, RESTLAUFZEIT = 22.99, BEDIENER = 'Anna' WHERE AUFTRAGKEY = :K",
         {{"K", key}});
    erzeugen();
    firebird::Dataset &a = dm->Auftraege;
    auto f = [&](const char *n) -> firebird::Field & { return a.fieldByName(n); };
    auto spalte = [&](const char *c) {
        return scalar(QString("SELECT %1 FROM AUFTRAEGE WHERE AUFTRAGKEY = :K").arg(c), {{"K", key}});
    };
    auto controller = [&](int anzahl, const char *rest, const char *status) {
        db.runInOtherProcess(QString("EXECUTE PROCEDURE UPD_AUFTRAG (%1, 'Anna', 'RERI22_1', '2024-03-05', %2, %3, '%4');")
                                 .arg(key)
                                 .arg(anzahl)
                                 .arg(rest, status));
    };
    TAuftragskopf h;
    ASSERT_TRUE(dm->AuftragLaden("A-07", h));   // the row as the program shows it: 31 records

    a.edit();
    f("DATENPFAD").setValue(firebird::Value("/daten/neu"));
    controller(32, "22.83", "Versuch aktiv");
    a.post();
    EXPECT_EQ(meldung(), "");
    EXPECT_EQ(spalte("DATENPFAD").toText(), "/daten/neu");
    EXPECT_EQ(spalte("ANZAHLDATENSAETZE").toInt64(), 32);
    EXPECT_DOUBLE_EQ(spalte("RESTLAUFZEIT").toDouble(), 22.83);
    EXPECT_EQ(f("ANZAHLDATENSAETZE").asInt64(), 32) << "the posted row shows what is stored";

    // A status the program changes from a copy that the controller has changed meanwhile.
    a.edit();
    f("STATUS").setValue(firebird::Value("Freigegeben"));
    f("KOMMENTAR").setValue(firebird::Value("zu spät"));
    controller(33, "22.66", "Versuch gestoppt Anlage");
    try {
        a.post();
        ADD_FAILURE() << "post accepted";
    } catch (const firebird::Error &e) {
        const QString text = e.message();
        EXPECT_TRUE(text.contains("'Versuchs-Status'") && text.contains("Nichts wurde gespeichert")) << text.toStdString();
        EXPECT_FALSE(text.contains("STATUS")) << text.toStdString();
    }
    EXPECT_EQ(a.state(), firebird::DatasetState::Edit);
    EXPECT_EQ(spalte("STATUS").toText(), "Versuch gestoppt Anlage");
    EXPECT_EQ(spalte("ANZAHLDATENSAETZE").toInt64(), 33);
    EXPECT_EQ(spalte("KOMMENTAR").toText(), "");
    a.cancel();

    // Deleted meanwhile: refused with its own message.
    a.edit();
    f("KOMMENTAR").setValue(firebird::Value("weg"));
    db.runInOtherProcess(QString("DELETE FROM AUFTRAEGE WHERE AUFTRAGKEY = %1;").arg(key));
    try {
        a.post();
        ADD_FAILURE() << "post accepted";
    } catch (const firebird::Error &e) {
        EXPECT_TRUE(e.message().contains("gelöscht")) << e.message().toStdString();
    }
    a.cancel();
}

// The controller's progress update leaves the operator as it is stored: one changed in the
// editor while the order runs is not put back from the controller's header.
TEST_F(DMTest, UPDAuftragLeavesAnOperatorChangedMeanwhile)
{
    const int key = auftrag("M1", "B1", "Versuch aktiv");
    exec("UPDATE AUFTRAEGE SET BEDIENER = 'Anna' WHERE AUFTRAGKEY = :K", {{"K", key}});
    erzeugen();
    TAuftragskopf h;
    ASSERT_TRUE(dm->AuftragLaden("M1", h));
    db.runInOtherProcess(QString("UPDATE AUFTRAEGE SET BEDIENER = 'Bernd' WHERE AUFTRAGKEY = %1;").arg(key));
    h.ANZAHLDATENSAETZE = 5;
    h.STATUS = 4;
    EXPECT_TRUE(dm->UPDAuftrag(h));
    EXPECT_EQ(scalar("SELECT BEDIENER FROM AUFTRAEGE WHERE AUFTRAGKEY = :K", {{"K", key}}).toText(), "Bernd");
    EXPECT_EQ(scalar("SELECT ANZAHLDATENSAETZE FROM AUFTRAEGE WHERE AUFTRAGKEY = :K", {{"K", key}}).toInt64(), 5);
    EXPECT_EQ(scalar("SELECT STATUS FROM AUFTRAEGE WHERE AUFTRAGKEY = :K", {{"K", key}}).toText(), "Nachlauf (Abschalkriterien)");
    EXPECT_EQ(h.BEDIENER, "Bernd");
    EXPECT_TRUE(g_trace.isEmpty());
}

TEST_F(DMTest, MessdatenLoeschenDeletesTheRowsOfOneOrderOnly)
{
    const int k1 = auftrag("M1", "B1", "Versuch aktiv");
    const int k2 = auftrag("M2", "B1", "Versuch aktiv");
    erzeugen();
    for (int key : {k1, k2}) {
        TAuftragskopf h;
        h.AUFTRAGKEY = key;
        for (int nr = 1; nr <= 3; ++nr) {
            TMessdaten m = satz(key, nr);
            dm->INSMessdaten(m, h);
        }
    }
    dm->MessdatenLoeschen(k1);
    dm->MessdatenLoeschen(12345);
    EXPECT_EQ(messzeilen(k1), 0);
    EXPECT_EQ(messzeilen(k2), 3);
    EXPECT_EQ(meldung(), "");
}

// An order and its rows go in one transaction: a row that another program holds in the middle
// of the order (after the first part of the rows is deleted) or the order row itself held ends
// the deletion with an error, and the order keeps every row; free, both go, and the order
// recorded beside it keeps all of its own.
TEST_F(DMTest, AnOrderGoesWithAllItsRowsOrNotAtAll)
{
    const int k1 = auftrag("M1", "B1", "Versuch beendet");
    const int k2 = auftrag("M2", "B1", "Versuch aktiv");
    const int zeilen = 2 * AuftragLoeschung::kTeil + 1;
    testing_support::messreihenSchreiben(conn(), {k1, k2}, 1, zeilen);
    erzeugen();
    using S = AuftragLoeschung::Schritt;
    struct Schritt {
        S schritt;
        int erledigt, gesamt;
    };

    struct Fall {
        const char *name;
        QString halten;       // held by another transaction while the deletion runs
        bool mitten;          // held after the first part of the rows
    } faelle[] = {
        {"row in the middle", QString("UPDATE MESSDATEN SET EREIGNIS = 'x' WHERE AUFTRAGKEY = %1 AND SATZNR = %2")
                                  .arg(k1)
                                  .arg(AuftragLoeschung::kTeil + 100),
         true},
        {"order row", QString("UPDATE AUFTRAEGE SET KOMMENTAR = 'x' WHERE AUFTRAGKEY = %1").arg(k1), false},
    };
    for (const Fall &f : faelle) {
        SCOPED_TRACE(f.name);
        firebird::Transaction halter(conn());
        firebird::Statement st(halter, f.halten);
        st.execute();
        QList<Schritt> schritte;
        AuftragLoeschung loeschung(dm->reriDB, k1);
        EXPECT_THROW(loeschung.ausfuehren([&](S s, int e, int g) { schritte << Schritt{s, e, g}; }), std::exception);
        halter.rollback();
        // Nothing reported beyond the rows deleted before the held one.
        const int geloescht = schritte.isEmpty() ? 0 : schritte.last().erledigt;
        for (const Schritt &s : schritte)
            EXPECT_EQ(s.schritt, S::Loeschen);
        if (f.mitten)
            EXPECT_TRUE(geloescht > 0 && geloescht < zeilen) << geloescht;
        else
            EXPECT_EQ(geloescht, 0);
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM AUFTRAEGE WHERE AUFTRAGKEY = :K", {{"K", k1}}).toInt64(), 1);
        EXPECT_EQ(messzeilen(k1), zeilen);
    }

    QList<Schritt> schritte;
    AuftragLoeschung(dm->reriDB, k1).ausfuehren([&](S s, int e, int g) { schritte << Schritt{s, e, g}; });
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM AUFTRAEGE WHERE AUFTRAGKEY = :K", {{"K", k1}}).toInt64(), 0);
    EXPECT_EQ(messzeilen(k1), 0);
    EXPECT_EQ(messzeilen(k2), zeilen);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM AUFTRAEGE WHERE AUFTRAGKEY = :K", {{"K", k2}}).toInt64(), 1);
    // Progress: the rows part by part up to all of them, then the commit, then the freeing.
    QList<int> geloescht;
    int geloeschtMeldung = -1;
    for (int i = 0; i < schritte.size(); ++i) {
        if (schritte[i].schritt == S::Loeschen) {
            geloescht << schritte[i].erledigt;
            EXPECT_EQ(schritte[i].gesamt, zeilen);
        } else if (schritte[i].schritt == S::Geloescht) {
            geloeschtMeldung = i;
        }
    }
    ASSERT_EQ(geloescht.size(), 1 + (zeilen + AuftragLoeschung::kTeil - 1) / AuftragLoeschung::kTeil);
    EXPECT_EQ(geloescht.first(), 0);
    EXPECT_EQ(geloescht.last(), zeilen);
    EXPECT_TRUE(std::is_sorted(geloescht.begin(), geloescht.end()));
    ASSERT_GE(geloeschtMeldung, 0);
    EXPECT_EQ(schritte[geloeschtMeldung].erledigt, zeilen);
    EXPECT_EQ(schritte.last().schritt, S::Freigeben);

    // An order without rows, and one that is gone already.
    const int k3 = auftrag("M3", "B1", "Angelegt");
    AuftragLoeschung(dm->reriDB, k3).ausfuehren();
    AuftragLoeschung(dm->reriDB, k3).ausfuehren();
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM AUFTRAEGE WHERE AUFTRAGKEY = :K", {{"K", k3}}).toInt64(), 0);
    EXPECT_EQ(meldung(), "");
}

// The stand's file does not grow by the size of an order that replaces a deleted one. The
// controller's attachment has stored the orders after the deleted one (it would look for room
// only from there on); before it loads the next order it attaches anew, as a controller does at
// "Laden + Starten". The data module's dataset transactions end once it is idle.
TEST_F(DMTest, TheSpaceOfADeletedOrderIsTakenByTheNextOne)
{
    const int zeilen = 30000;
    erzeugen();
    // The stand at rest: the program has read its orders and is back in its event loop.
    ASSERT_TRUE(testing_support::waitFor([&] { return !dm->TaAuftraege.isActive() && !dm->TaMessdaten.isActive(); }));
    auto groesse = [this] { return QFileInfo(db.path()).size(); };
    const int k1 = auftrag("M1", "B1", "Versuch beendet");
    const int k2 = auftrag("M2", "B1", "Versuch beendet");
    const qint64 leer = groesse();
    testing_support::messreihenSchreiben(dm->reriDB, {k1}, 1, zeilen);
    const qint64 einAuftrag = groesse() - leer;
    ASSERT_GT(einAuftrag, qint64(zeilen) * 100);
    testing_support::messreihenSchreiben(dm->reriDB, {k2}, 1, 2 * zeilen);
    const qint64 vorher = groesse();

    AuftragLoeschung(dm->reriDB, k1).ausfuehren();
    const int k3 = auftrag("M3", "B1", "Versuch aktiv");
    dm->AnbindungErneuern();
    ASSERT_TRUE(dm->Auftraege.isOpen());
    testing_support::messreihenSchreiben(dm->reriDB, {k3}, 1, zeilen);
    EXPECT_EQ(messzeilen(k3), zeilen);
    EXPECT_LT(groesse() - vorher, einAuftrag / 5)
        << "an order " << einAuftrag << ", before the deletion " << vorher << ", with the next order " << groesse();
}

// The program's end: while the data module goes and the client shuts down, a std::terminate out
// of the client ends the program with its exit code and a line saying so; once that is done, a
// std::terminate ends the program abnormally, as everywhere else.
TEST_F(DMTest, TheClientCannotEndTheProgramAbnormallyOnlyWhileItEnds)
{
    const std::string stil = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    erzeugen();
    EXPECT_EXIT(
        {
            const firebird::ClientEndsWithProgram ende(3);
            std::terminate();
        },
        ::testing::ExitedWithCode(3), "Firebird-Client-Bibliothek ist beim Beenden gescheitert");
    EXPECT_EXIT(
        {
            DatenbankBeenden(dm, 3);
            std::terminate();
        },
        ::testing::KilledBySignal(SIGABRT), "");
    GTEST_FLAG_SET(death_test_style, stil);
}

}  // namespace
