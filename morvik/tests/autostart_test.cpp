// The stop file, the delayed start's checks and the external status file of a controller, on
// real files in a temporary application folder with the program's start-up run first.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include "appfolder.h"
#include "autostart.h"
#include "messagerecorder.h"
#include "platform/memini.h"
#include "platform/textcodec.h"
#include "zkinit.h"
#include "zklib_ini.h"

using testing_support::MessageRecorder;
using testing_support::TempAppFolder;
using namespace autostart;

namespace {

QByteArray dateiInhalt(const QString &pfad)
{
    QFile f(pfad);
    if (!f.open(QIODevice::ReadOnly))
        return "<fehlt>";
    return f.readAll();
}

// The start-up of a controller of line `kennung`; the settings file stays open for the reads.
class Autostart : public ::testing::Test {
protected:
    void TearDown() override
    {
        CloseIni();
        ZKFinalize();
    }

    void starten(const QString &kennung, const QString &weitere = {})
    {
        folder.writeIni(QStringLiteral("[PROGRAMM]\r\n[%1]\r\nIPAdresse=127.0.0.1\r\nPort=1\r\n").arg(kennung) +
                        weitere);
        folder.enter();
        ZKInitOptions o;
        o.programFile = QStringLiteral("/opt/reri/bin/morvik");
        o.arguments = QStringList{kennung};
        ASSERT_TRUE(ZKInit(o));
        OpenIni();
    }
    // The value as another program reads it from the file on disk.
    QString aufPlatte(const QString &section, const QString &key) const
    {
        return platform::MemIniFile(folder.iniPath()).readString(section, key, QStringLiteral("<fehlt>"));
    }

    TempAppFolder folder;
    MessageRecorder messages;
};

// ---- Stop file ----

TEST_F(Autostart, StopfileIsWrittenOnlyByLinesWhoseRunsEndWithIt)
{
    starten(QStringLiteral("RERI15"), QStringLiteral("[Programm]\r\nRunterfahren_bei_Fehler=nein\r\n"));
    EXPECT_FALSE(runterfahrenBeiFehlerLesen(QStringLiteral("RERI15")));   // switched off by the setting
    EXPECT_FALSE(runterfahrenBeiFehlerLesen(QStringLiteral("RERI19")));   // never without 15/16
    EXPECT_EQ(aufPlatte("PROGRAMM", "Runterfahren_bei_Fehler"), "nein");
    CloseIni();
    folder.writeIni(QStringLiteral("[PROGRAMM]\r\n"));
    OpenIni();
    EXPECT_TRUE(runterfahrenBeiFehlerLesen(QStringLiteral("RERI16_A")));  // default true, written back
    EXPECT_NE(aufPlatte("PROGRAMM", "Runterfahren_bei_Fehler"), "<fehlt>");

    const QString pfad = stopdateiPfad(AppPath);
    EXPECT_EQ(pfad, folder.appPath() + "/STOP_RERI.TXT");

    // A line that does not stop the others leaves no file behind.
    EXPECT_TRUE(stopdateiSchreiben(pfad, false, QStringLiteral("RERI19"), QStringLiteral("Timeout")));
    EXPECT_FALSE(stopdateiVorhanden(pfad));

    // Identifier, blank, fault text, CR LF, in Windows-1252; an older content is replaced.
    folder.writeFile("STOP_RERI.TXT", "an older and much longer content\r\nsecond line\r\n");
    EXPECT_TRUE(stopdateiSchreiben(pfad, true, QStringLiteral("RERI15"), QStringLiteral("Störung 3")));
    EXPECT_EQ(dateiInhalt(pfad), QByteArray("RERI15 St\xF6rung 3\r\n"));
    EXPECT_TRUE(stopdateiVorhanden(pfad));

    EXPECT_TRUE(stopdateiLoeschen(pfad));
    EXPECT_FALSE(stopdateiVorhanden(pfad));
    EXPECT_TRUE(stopdateiLoeschen(pfad));  // nothing to delete is no failure
}

TEST_F(Autostart, StopfileThatCannotBeWrittenOrDeletedIsReportedAndStays)
{
    starten(QStringLiteral("RERI16"));
    const QString pfad = stopdateiPfad(AppPath);
    // A folder under the stop file's name: neither root nor anyone else can replace or remove it.
    ASSERT_TRUE(QDir().mkpath(pfad + "/inhalt"));
    QString fehler;
    EXPECT_FALSE(stopdateiSchreiben(pfad, true, QStringLiteral("RERI16"), QStringLiteral("x"), &fehler));
    EXPECT_TRUE(fehler.contains(pfad)) << fehler.toStdString();
    fehler.clear();
    EXPECT_FALSE(stopdateiLoeschen(pfad, &fehler));
    EXPECT_TRUE(fehler.contains(QStringLiteral("nicht gelöscht"))) << fehler.toStdString();
    EXPECT_TRUE(stopdateiVorhanden(pfad));  // the signal stays for the other lines
    EXPECT_TRUE(QFileInfo::exists(pfad + "/inhalt"));
    EXPECT_TRUE(messages.messages().isEmpty());
}

TEST_F(Autostart, StopfileStopsOnlyALiveOrderInPreRunOrRun)
{
    for (int status = 0; status <= 9; ++status) {
        EXPECT_EQ(stopdateiVerlangtAbschalten(true, status), status == 2 || status == 3) << status;
        EXPECT_FALSE(stopdateiVerlangtAbschalten(false, status)) << status;
    }
}

// ---- Delayed start ----

TEST_F(Autostart, ProposedMomentIsSevenMinutesTwelveSecondsAheadOnTheSameDay)
{
    const TDateTime mittag = platform::fromQDateTime(QDateTime(QDate(2026, 3, 10), QTime(14, 30, 0)));
    Startvorschlag v = startzeitpunktVorschlagen(mittag);
    EXPECT_EQ(v.datum, QDate(2026, 3, 10));
    EXPECT_EQ(v.zeit, QTime(14, 37, 12));

    // Close before midnight the time passes midnight, the date stays, and such a start is refused.
    const TDateTime spaet = platform::fromQDateTime(QDateTime(QDate(2026, 3, 10), QTime(23, 55, 0)));
    v = startzeitpunktVorschlagen(spaet);
    EXPECT_EQ(v.datum, QDate(2026, 3, 10));
    EXPECT_EQ(v.zeit, QTime(0, 2, 12));
    EXPECT_FALSE(startzeitpunktPlausibel(startzeitpunkt(v.datum, v.zeit), spaet));
    EXPECT_TRUE(startzeitpunktPlausibel(startzeitpunkt(v.datum.addDays(1), v.zeit), spaet));
}

TEST_F(Autostart, StartMomentOutsideTheComingSevenDaysIsRefused)
{
    const QDate heute(2026, 3, 10);
    const TDateTime jetzt = startzeitpunkt(heute, QTime(12, 0));
    struct Fall {
        QDate datum;
        QTime zeit;
        bool plausibel;
    };
    const Fall faelle[] = {
        {heute, QTime(11, 59), false},               // one minute ago
        {heute, QTime(12, 0), true},                 // now
        {heute, QTime(12, 1), true},
        {heute.addDays(7), QTime(12, 0), true},      // exactly 7 days ahead
        {heute.addDays(7), QTime(12, 1), false},     // 7 days and one minute
        {heute.addDays(-1), QTime(23, 59), false},
    };
    for (const Fall &f : faelle)
        EXPECT_EQ(startzeitpunktPlausibel(startzeitpunkt(f.datum, f.zeit), jetzt), f.plausibel)
            << f.datum.toString().toStdString() << " " << f.zeit.toString().toStdString();
    EXPECT_EQ(unplausiblerStartzeitpunktText(), "unplausibler Startzeitpunkt!");
}

TEST_F(Autostart, ArmedStartFiresAtTheFirstTickAfterItsMoment)
{
    const TDateTime acht = startzeitpunkt(QDate(2026, 3, 10), QTime(8, 0));
    const TDateTime sekunde = 1.0 / 86400;
    EXPECT_FALSE(autostartFaellig(acht, acht - 5 * sekunde));
    EXPECT_FALSE(autostartFaellig(acht, acht));
    EXPECT_TRUE(autostartFaellig(acht, acht + 5 * sekunde));

    EXPECT_TRUE(autostartScharf(QStringLiteral("S;1;2;"), true));
    EXPECT_FALSE(autostartScharf(QStringLiteral("S;1;2;"), false));
    EXPECT_FALSE(autostartScharf(QStringLiteral("  "), true));

    EXPECT_EQ(autostartAktivText(QDate(2026, 3, 11), QTime(8, 0), QStringLiteral("M-4711")),
              "Autostart aktiv: 11.03.2026 08:00:00 M-4711");
    EXPECT_EQ(blinkFarbe(QColor(255, 0, 0)), QColor(255, 255, 0));
    EXPECT_EQ(blinkFarbe(QColor(255, 255, 0)), QColor(255, 0, 0));
    EXPECT_EQ(blinkFarbe(QColor(Qt::white)), QColor(255, 0, 0));
}

// ---- External status file ----

TEST_F(Autostart, StatusCodeFollowsTheDecisionTable)
{
    StatusTexte texte;
    // Distinct texts, so that every row shows which key it chose.
    texte.Offline = "off";
    texte.keine_Versuch = "kv";
    texte.Versuch_wartet = "vw";
    texte.standby_idle = "si";
    texte.test = "te";
    texte.standby_stopped = "ss";
    texte.standby_beendet = "sb";
    texte.Working = "wo";
    texte.Nachlauf = "na";
    texte.Fail = "fa";
    const QString armed = QStringLiteral("S;9;");
    struct Fall {
        bool online;
        int32_t key;
        int anlage;
        int auftrag;
        QString telegramm;
        QString code;
    };
    const Fall faelle[] = {
        {false, 0, 1, 1, {}, "off"},
        {false, 7, 0, 3, armed, "off"},
        {true, 0, 1, 1, {}, "te"},
        {true, 0, 1, 1, armed, "te"},
        {true, 0, 0, 0, {}, "kv"},
        {true, 0, 1, 3, {}, "kv"},
        {true, 0, 3, 1, armed, "vw"},
        {true, 0, 0, 0, QStringLiteral("   "), "kv"},  // blanks only: nothing armed
        {true, 7, 0, 0, {}, "si"},
        {true, 7, 0, 5, {}, "ss"},
        {true, 7, 0, 8, {}, "ss"},
        {true, 7, 0, 9, {}, "sb"},
        {true, 7, 0, 1, {}, "wo"},
        {true, 7, 0, 4, {}, "wo"},
        {true, 7, 1, 1, {}, "te"},
        {true, 7, 1, 3, {}, "wo"},
        {true, 7, 1, 9, {}, "wo"},
        {true, 7, 2, 3, {}, "na"},
        {true, 7, 2, 9, {}, "na"},
        {true, 7, 3, 0, armed, "fa"},
        {true, 7, 4, 3, {}, ""},
        {true, -1, 0, 0, {}, "si"},  // any key other than 0 is an order
    };
    for (const Fall &f : faelle) {
        const StatusLage lage{f.online, f.key, f.anlage, f.auftrag, f.telegramm};
        EXPECT_EQ(texte.text(statusErmitteln(lage)), f.code)
            << f.online << " key " << f.key << " plant " << f.anlage << " order " << f.auftrag;
    }
}

TEST_F(Autostart, StatusFileDefaultsBelowTheSoftwareFolderAndIsWrittenOnChangeOnly)
{
    starten(QStringLiteral("RERI19"));
    QString fehler;
    Statusdatei d = statusdateiEinrichten(QStringLiteral("RERI19"), &fehler);
    const QString erwartet = folder.softPath() + "/userdata/KVT/KVTSTAT_RERI19.txt";
    EXPECT_EQ(d.Name, erwartet);
    EXPECT_TRUE(d.Gebunden);
    EXPECT_TRUE(fehler.isEmpty());
    EXPECT_TRUE(QFileInfo(folder.softPath() + "/userdata/KVT").isDir());  // made at set-up
    EXPECT_FALSE(QFileInfo::exists(erwartet));                            // but not written yet
    // Name and the ten texts are written back with their defaults.
    EXPECT_EQ(aufPlatte("RERI19", "KVT_Filename"), erwartet);
    EXPECT_EQ(aufPlatte("KVTStatus_Texte", "Offline"), "NC");
    EXPECT_EQ(aufPlatte("KVTStatus_Texte", "Working"), "PR");
    EXPECT_EQ(aufPlatte("KVTStatus_Texte", "Fail"), "SB");

    // First tick: link down, "NC" is written although it was never written before.
    StatusLage lage;
    EXPECT_TRUE(d.schreiben(lage));
    EXPECT_EQ(dateiInhalt(erwartet), "NC\r\n");
    // Same code again: the file is not touched (a removed file stays away).
    QFile::remove(erwartet);
    EXPECT_TRUE(d.schreiben(lage));
    EXPECT_FALSE(QFileInfo::exists(erwartet));
    // A change rewrites it as a whole; plant status 4 with an order gives an empty line.
    lage = {true, 12, 0, 3, {}};
    EXPECT_TRUE(d.schreiben(lage));
    EXPECT_EQ(dateiInhalt(erwartet), "PR\r\n");
    lage.Anlagenstatus = 4;
    EXPECT_TRUE(d.schreiben(lage));
    EXPECT_EQ(d.Statuscode, "");
    EXPECT_EQ(dateiInhalt(erwartet), "\r\n");
}

TEST_F(Autostart, StatusFileNameAndTextsComeFromTheSettings)
{
    starten(QStringLiteral("RERI16"),
            QStringLiteral("[RERI16]\r\nKVT_Filename=$ZKSOFTPath/Kvt Neu/tief/Status16.txt\r\n"
                           "[KVTStatus_Texte]\r\nWorking=läuft\r\nOffline=\r\n"));
    Statusdatei d = statusdateiEinrichten(QStringLiteral("RERI16"));
    const QString erwartet = folder.softPath() + "/Kvt Neu/tief/Status16.txt";
    EXPECT_EQ(d.Name, erwartet);
    ASSERT_TRUE(d.Gebunden);  // missing folders are made with their parents
    EXPECT_EQ(aufPlatte("RERI16", "KVT_Filename"), "$ZKSOFTPath/Kvt Neu/tief/Status16.txt");
    EXPECT_TRUE(d.schreiben({true, 3, 0, 2, {}}));
    EXPECT_EQ(dateiInhalt(erwartet), QByteArray("l\xE4uft\r\n"));
    // An empty text from the settings is a code of its own: an empty line.
    EXPECT_TRUE(d.schreiben({}));
    EXPECT_EQ(dateiInhalt(erwartet), "\r\n");
}

TEST_F(Autostart, StatusFileWithoutFolderOrUnwritableIsNeverRetried)
{
    starten(QStringLiteral("RERI15"), QStringLiteral("[RERI15]\r\nKVT_Filename=KVTSTAT.txt\r\n"));
    QString fehler;
    Statusdatei ohneOrdner = statusdateiEinrichten(QStringLiteral("RERI15"), &fehler);
    EXPECT_FALSE(ohneOrdner.Gebunden);
    EXPECT_FALSE(fehler.isEmpty());
    EXPECT_TRUE(ohneOrdner.schreiben({}));
    EXPECT_EQ(ohneOrdner.LetzterStatuscode, "NC");
    EXPECT_FALSE(QFileInfo::exists(folder.appPath() + "/KVTSTAT.txt"));

    // A folder that cannot be made: a file stands where a parent folder should be.
    folder.writeFile("blockiert", "x");
    CloseIni();
    folder.writeIni(QStringLiteral("[RERI15]\r\nKVT_Filename=$AppPath/blockiert/KVT/S.txt\r\n"));
    OpenIni();
    fehler.clear();
    Statusdatei blockiert = statusdateiEinrichten(QStringLiteral("RERI15"), &fehler);
    EXPECT_FALSE(blockiert.Gebunden);
    EXPECT_TRUE(fehler.contains(folder.appPath() + "/blockiert/KVT")) << fehler.toStdString();

    // A write that fails: the code counts as written and is not tried again until it changes;
    // the next change is written once the file can be written again.
    CloseIni();
    folder.writeIni(QStringLiteral("[RERI15]\r\nKVT_Filename=$AppPath/kvt/S.txt\r\n"));
    OpenIni();
    Statusdatei d = statusdateiEinrichten(QStringLiteral("RERI15"));
    ASSERT_TRUE(d.Gebunden);
    const QString pfad = folder.appPath() + "/kvt/S.txt";
    ASSERT_TRUE(QDir().mkpath(pfad + "/gesperrt"));
    fehler.clear();
    EXPECT_FALSE(d.schreiben({}, &fehler));
    EXPECT_TRUE(fehler.contains(pfad)) << fehler.toStdString();
    EXPECT_EQ(d.LetzterStatuscode, "NC");
    ASSERT_TRUE(QDir(pfad).removeRecursively());
    EXPECT_TRUE(d.schreiben({}));
    EXPECT_FALSE(QFileInfo::exists(pfad));
    EXPECT_TRUE(d.schreiben({true, 0, 0, 0, {}}));
    EXPECT_EQ(dateiInhalt(pfad), "SB\r\n");
    EXPECT_TRUE(messages.messages().isEmpty());
}

}  // namespace
