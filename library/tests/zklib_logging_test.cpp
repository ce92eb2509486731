// The program log on real files in a temporary application folder.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimer>
#include <cmath>
#include <gtest/gtest.h>

#include "appfolder.h"
#include "filesizelimit.h"
#include "messagerecorder.h"
#include "platform/filelock.h"
#include "platform/textcodec.h"
#include "platform/threadedtimer.h"
#include "testrun.h"
#include "zklib_ini.h"
#include "zklib_logging.h"

using testing_support::FileSizeLimit;
using testing_support::MessageRecorder;
using testing_support::TempAppFolder;

namespace {

QString dayOf(TDateTime t)
{
    return platform::toQDate(t).toString("yyMMdd");
}

class Log : public ::testing::Test {
protected:
    void SetUp() override
    {
        app.enter();
        app.useAsProgramFolder("PROG");
        app.writeIni("[PROGRAMM]\r\nCOM_Logging=true\r\n\r\n[RERI_DB]\r\nDatabase=stand.fdb\r\nPassword = geheim\r\n");
        COM_Logging = true;
        AppClosing = false;
        SetLogArguments({});
        today = std::floor(platform::now());
    }
    void TearDown() override
    {
        CloseLogFile();
        ReleaseSettingsObject();
    }

    QString logName(TDateTime day, const QString &prefix = "PROG") const
    {
        return CommonAppPath + "/" + prefix + "_" + dayOf(day) + ".Log";
    }
    QString copyName(TDateTime day, const QString &prefix = "PROG") const
    {
        return CommonAppPath + "/" + prefix + "_Kelbrand_" + dayOf(day) + ".ini";
    }
    static QByteArray bytes(const QString &path)
    {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }
    // The lines of a log file; every line must end in CR LF.
    static QStringList lines(const QString &path)
    {
        const QByteArray b = bytes(path);
        EXPECT_TRUE(b.isEmpty() || b.endsWith("\r\n")) << path.toStdString();
        QStringList out = platform::fromCp1252(b).split("\r\n");
        if (!out.isEmpty() && out.last().isEmpty())
            out.removeLast();
        return out;
    }
    // The text part of the queued lines (after time and category).
    static QStringList texts(const QStringList &ls)
    {
        QStringList out;
        for (const QString &l : ls)
            if (!l.contains(";LOG       ;"))
                out << l.section(';', 2);
        return out;
    }
    static QRegularExpression ownLine(const QString &what, const QString &file)
    {
        return QRegularExpression("^\\d\\d:\\d\\d:\\d\\d:\\d\\d\\d;LOG       ;" + what + " " +
                                  QRegularExpression::escape(file) + ";$");
    }

    TempAppFolder app;
    TDateTime today = 0;
};

TEST_F(Log, FirstLineOfTheDayCreatesFileAndCopyAndTheEndWritesQueueBeforeClosing)
{
    WriteLog("ErrInfo", "Satz konnte nicht eingefügt werden");
    ASSERT_NE(LogFile, nullptr);
    const QString name = logName(today);
    EXPECT_EQ(LogFile->FileName, name);

    // Only the log's own lines are on disk; the queued line waits for the flush.
    QStringList ls = lines(name);
    ASSERT_EQ(ls.size(), 2);
    EXPECT_TRUE(ownLine("Create Logfile", name).match(ls[0]).hasMatch()) << ls[0].toStdString();
    EXPECT_TRUE(ownLine("Open Logfile", name).match(ls[1]).hasMatch()) << ls[1].toStdString();

    // The settings copy, with the database password masked.
    const QString copy = platform::fromCp1252(bytes(copyName(today)));
    EXPECT_TRUE(copy.contains("Database=stand.fdb\r\n"));
    EXPECT_TRUE(copy.contains("COM_Logging=true"));
    EXPECT_FALSE(copy.contains("geheim"));
    EXPECT_TRUE(copy.contains("Password =*****"));

    CloseLogFile();
    EXPECT_EQ(LogFile, nullptr);
    ls = lines(name);
    ASSERT_EQ(ls.size(), 4);
    EXPECT_TRUE(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d:\\d\\d\\d;ErrInfo   ;Satz konnte nicht eingefügt werden$")
                    .match(ls[2])
                    .hasMatch())
        << ls[2].toStdString();
    EXPECT_TRUE(ownLine("Closed Logfile", name).match(ls[3]).hasMatch()) << ls[3].toStdString();
    EXPECT_TRUE(bytes(name).contains("eingef\xFCgt"));  // Windows-1252
    // The line carries the local time of the call.
    const QTime stamped = QTime::fromString(ls[2].left(12), "hh:mm:ss:zzz");
    ASSERT_TRUE(stamped.isValid());
    EXPECT_LT(std::abs(stamped.msecsTo(QTime::currentTime())), 5000);

    // A second start on the same day appends; the settings copy keeps the first start's content.
    app.writeIni("[PROGRAMM]\r\nCOM_Logging=true\r\nNeu=1\r\n");
    WriteLog("Info", "zweiter Start");
    CloseLogFile();
    ls = lines(name);
    EXPECT_EQ(ls.filter(";LOG       ;Create Logfile ").size(), 1);
    EXPECT_EQ(ls.filter(";LOG       ;Open Logfile ").size(), 2);
    EXPECT_EQ(ls.filter(";LOG       ;Closed Logfile ").size(), 2);
    EXPECT_EQ(texts(ls), QStringList({"Satz konnte nicht eingefügt werden", "zweiter Start"}));
    EXPECT_FALSE(platform::fromCp1252(bytes(copyName(today))).contains("Neu=1"));
}

// The end request comes before the program's first line reaches the log (Ctrl+C in the first
// seconds of a run): the lines written then, while the program closes, and its end are in the
// log, for the tool bar and the evaluation (which mark their closing) and for a controller.
TEST_F(Log, ALogFirstOpenedWhileTheProgramClosesTakesItsLinesAndItsEnd)
{
    struct Restore {
        ~Restore() { AppClosing = ProgramEnding = false; }
    } restore;
    for (bool *closing : {&AppClosing, &ProgramEnding}) {
        *closing = true;
        WriteLog("ErrInfo", "vor dem Ende");
        ASSERT_NE(LogFile, nullptr);
        WriteLog("Info", "beim Ende");
        finishLogAtProgramEnd();
        AppClosing = ProgramEnding = false;
        EXPECT_EQ(LogFile, nullptr);
    }
    const QStringList ls = lines(logName(today));
    EXPECT_EQ(texts(ls), QStringList({"vor dem Ende", "beim Ende", "vor dem Ende", "beim Ende"}));
    EXPECT_EQ(ls.filter(";LOG       ;Open Logfile ").size(), 2);
    ASSERT_FALSE(ls.isEmpty());
    EXPECT_TRUE(ownLine("Closed Logfile", logName(today)).match(ls.last()).hasMatch()) << ls.last().toStdString();
}

TEST_F(Log, LoggingSwitchedOffWritesNothing)
{
    COM_Logging = false;
    WriteLog("ErrInfo", "nichts");
    EXPECT_EQ(LogFile, nullptr);
    CloseLogFile();
    EXPECT_TRUE(QDir(CommonAppPath).entryList(QDir::Files).isEmpty());
}

TEST_F(Log, LinesAreFilteredTrimmedAndRepeatsDropped)
{
    WriteLog("X", "first");
    ASSERT_NE(LogFile, nullptr);
    const QString longText(100000, u'L');
    const QString nul = QString("a") + QChar(0) + "b";
    WriteLog("ABCDEFGHIJKL", "Zeile 1\r\nZeile 2");
    WriteLog("X", nul);
    WriteLog("X", "tab\there\x7f!");
    WriteLog("X", QString::fromUtf8("µÄÖÜßäöü € © é 中"));
    WriteLog("X", "  padded  \r\n");
    WriteLog("X", "same");
    WriteLog("Y", "same");  // repeats the last queued text: dropped whatever the category
    WriteLog("X", "Same");  // letter case counts
    WriteLog("X", longText);
    LogFile->Flush();
    WriteLog("X", longText);  // after a flush the same text is queued again
    CloseLogFile();

    const QStringList ls = lines(logName(today));
    const QStringList t = texts(ls);
    ASSERT_EQ(t.size(), 10);
    EXPECT_EQ(t[0], "first");
    EXPECT_EQ(t[1], "Zeile 1  Zeile 2");
    EXPECT_EQ(t[2], "a b");
    EXPECT_EQ(t[3], "tab here\x7f!");  // DEL is kept
    EXPECT_EQ(t[4], QString::fromUtf8("µÄÖÜßäöü €      "));
    EXPECT_EQ(t[5], "padded");
    EXPECT_EQ(t[6], "same");
    EXPECT_EQ(t[7], "Same");
    EXPECT_EQ(t[8], longText);
    EXPECT_EQ(t[9], longText);
    EXPECT_TRUE(ls.filter(";ABCDEFGHIJ;Zeile 1").size() == 1);
}

TEST_F(Log, LinesGoToTheFileOfTheirOwnDay)
{
    WriteLog("A", "start");
    ASSERT_NE(LogFile, nullptr);
    const TDateTime tomorrow = today + 1;
    LogFile->log("A", "before midnight", today + (86399.9 / 86400.0));
    LogFile->log("A", "after midnight", tomorrow + (0.1 / 86400.0));
    LogFile->log("A", "later", tomorrow + (30.0 / 86400.0));
    LogFile->Flush();

    QStringList old = lines(logName(today));
    EXPECT_EQ(texts(old), QStringList({"start", "before midnight"}));
    EXPECT_TRUE(ownLine("Closed Logfile", logName(today)).match(old.last()).hasMatch());
    EXPECT_TRUE(old.filter(QRegularExpression("^23:59:59:900;A         ;before midnight$")).size() == 1);

    QStringList neu = lines(logName(tomorrow));
    ASSERT_GE(neu.size(), 4);
    EXPECT_TRUE(ownLine("Create Logfile", logName(tomorrow)).match(neu[0]).hasMatch());
    EXPECT_TRUE(ownLine("Open Logfile", logName(tomorrow)).match(neu[1]).hasMatch());
    EXPECT_EQ(texts(neu), QStringList({"after midnight", "later"}));
    EXPECT_TRUE(QFileInfo::exists(copyName(tomorrow)));
    EXPECT_EQ(LogFile->Day, dayOf(tomorrow));
}

TEST_F(Log, ALogHeldByAnotherProcessIsTriedAgainLater)
{
    // Another program with the same log name holds today's file.
    QFile other(logName(today));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    ASSERT_TRUE(platform::tryLockFileExclusive(other.handle()));

    WriteLog("A", "blocked");  // must not throw
    EXPECT_EQ(LogFile, nullptr);

    other.close();  // the other program ends
    WriteLog("A", "free again");
    ASSERT_NE(LogFile, nullptr);
    CloseLogFile();
    EXPECT_EQ(texts(lines(logName(today))), QStringList({"free again"}));

    // While we hold it, a second log of the same name cannot write it.
    WriteLog("A", "mine");
    ASSERT_NE(LogFile, nullptr);
    QFile second(logName(today));
    ASSERT_TRUE(second.open(QIODevice::ReadWrite | QIODevice::Append));
    EXPECT_FALSE(platform::tryLockFileExclusive(second.handle()));
}

TEST_F(Log, AMissingFolderOrSettingsCopyIsTriedAgainAtTheNextLine)
{
    MessageRecorder boxes;
    const QString good = CommonAppPath;

    // The log folder cannot exist: its parent is a file.
    app.writeFile("blocker", "x");
    CommonAppPath = app.appPath() + "/blocker/Common";
    WriteLog("A", "lost");
    EXPECT_EQ(LogFile, nullptr);

    // The settings cannot be read, so the daily copy cannot be written.
    CommonAppPath = good;
    const QString iniFile = IniFilename;
    IniFilename = app.appPath() + "/no-ini";
    QDir().mkpath(IniFilename);  // a folder, not a readable file
    ReleaseSettingsObject();
    WriteLog("A", "lost too");
    EXPECT_EQ(LogFile, nullptr);
    EXPECT_FALSE(QFileInfo::exists(copyName(today)));

    IniFilename = iniFile;
    boxes.expect({"Fehler beim Öffnen von " + app.appPath() + "/no-ini"});
    WriteLog("A", "works");
    ASSERT_NE(LogFile, nullptr);
    CloseLogFile();
    EXPECT_TRUE(QFileInfo::exists(copyName(today)));
    EXPECT_EQ(texts(lines(logName(today))), QStringList({"works"}));
}

TEST_F(Log, TheTimerWritesTheQueueAndRetriesAfterAFailure)
{
    WriteLog("A", "one");
    ASSERT_NE(LogFile, nullptr);
    platform::ThreadedTimer *timer = LogFile->flushTimer();
    EXPECT_EQ(timer->interval(), 60000);
    EXPECT_TRUE(timer->isEnabled());

    timer->fire();
    EXPECT_EQ(texts(lines(logName(today))), QStringList({"one"}));
    EXPECT_TRUE(timer->isEnabled());

    // The next day's file cannot be opened: the write fails and its lines stay queued.
    const TDateTime tomorrow = today + 1;
    LogFile->log("A", "tomorrow", tomorrow + 0.5);
    const QString moved = CommonAppPath + "-away";
    ASSERT_TRUE(QDir().rename(CommonAppPath, moved));
    timer->fire();
    EXPECT_EQ(LogFile->queuedCount(), 1);
    EXPECT_TRUE(timer->isEnabled());

    ASSERT_TRUE(QDir().rename(moved, CommonAppPath));
    timer->fire();
    EXPECT_EQ(LogFile->queuedCount(), 0);
    EXPECT_EQ(texts(lines(logName(tomorrow))), QStringList({"tomorrow"}));
}

TEST_F(Log, AfterAFailedWriteEveryLineIsWholeOrAbsent)
{
    {
        // The disk is full before the day's file has its first line: no log yet.
        FileSizeLimit full(20);
        WriteLog("A", "lost");
        EXPECT_EQ(LogFile, nullptr);
    }
    WriteLog("A", "first line");
    ASSERT_NE(LogFile, nullptr);
    WriteLog("A", "second line, cut off by the full disk");
    WriteLog("A", "third line");
    {
        // Room for the first line and a few bytes of the second.
        FileSizeLimit full(QFileInfo(logName(today)).size() + 45);
        EXPECT_ANY_THROW(LogFile->Flush());
        EXPECT_EQ(LogFile->queuedCount(), 2);
    }
    LogFile->Flush();
    CloseLogFile();
    const QStringList ls = lines(logName(today));
    for (const QString &l : ls)
        EXPECT_TRUE(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d:\\d\\d\\d;[^;]{10};.+$").match(l).hasMatch())
            << l.toStdString();
    ASSERT_FALSE(ls.isEmpty());
    EXPECT_TRUE(ownLine("Create Logfile", logName(today)).match(ls.first()).hasMatch()) << ls.first().toStdString();
    EXPECT_EQ(texts(ls), QStringList({"first line", "second line, cut off by the full disk", "third line"}));
}

TEST_F(Log, UnreadableSettingsShowTheirBoxOnceNotAtEveryLine)
{
    if (!testing_support::inProcessOfItsOwn())
        return;
    MessageRecorder boxes;
    ASSERT_TRUE(QFile::remove(IniFilename));
    QDir().mkpath(IniFilename + "/inner");  // a folder where the settings file was
    ReleaseSettingsObject();
    for (int i = 0; i < 5; ++i)
        WriteLog("T", QString("Telegramm %1").arg(i));
    EXPECT_EQ(LogFile, nullptr);  // no settings copy, so no log yet
    boxes.expect({"Fehler beim Öffnen von " + IniFilename});
}

TEST_F(Log, TheProgramEndShowsNoSettingsBox)
{
    MessageRecorder boxes;
    WriteLog("A", "today");
    ASSERT_NE(LogFile, nullptr);
    // At the end, the last write meets a line of the next day, whose settings copy cannot be
    // made: the settings file has become unreadable meanwhile.
    LogFile->log("A", "tomorrow", today + 1.5);
    ASSERT_TRUE(QFile::remove(IniFilename));
    QDir().mkpath(IniFilename + "/inner");
    ReleaseSettingsObject();
    finishLogAtProgramEnd();
    EXPECT_EQ(LogFile, nullptr);
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join(" | ").toStdString();
    EXPECT_EQ(texts(lines(logName(today))), QStringList({"today"}));
}

TEST_F(Log, ALineLoggedDuringTheFlushIsWrittenInTheSameFlush)
{
    WriteLog("A", "one");
    WriteLog("A", "two");
    ASSERT_NE(LogFile, nullptr);
    QTimer::singleShot(0, [] { WriteLog("B", "from a handler"); });
    LogFile->Flush();
    EXPECT_EQ(LogFile->queuedCount(), 0);
    EXPECT_EQ(texts(lines(logName(today))), QStringList({"one", "two", "from a handler"}));
}

TEST_F(Log, TheLogNameCarriesTheFirstArgument)
{
    SetLogArguments({" RERI22_1 "});
    WriteLog("A", "line 22");
    CloseLogFile();
    SetLogArguments({"RERI23_1", "more"});
    WriteLog("A", "line 23");
    CloseLogFile();
    EXPECT_EQ(texts(lines(logName(today, "PROG_RERI22_1"))), QStringList({"line 22"}));
    EXPECT_EQ(texts(lines(logName(today, "PROG_RERI23_1"))), QStringList({"line 23"}));
    EXPECT_TRUE(QFileInfo::exists(copyName(today, "PROG_RERI22_1")));
}

TEST(LogPrefix, IsCutToFitFileNamesAndStaysInItsFolder)
{
    EXPECT_EQ(LogPrefix("PROG", {}), "PROG");
    EXPECT_EQ(LogPrefix("PROG", {"\t RERI22_1 \x01"}), "PROG_RERI22_1");
    EXPECT_EQ(LogPrefix("PROG", {"../x/y"}), "PROG_.._x_y");

    // The settings copy adds "_Kelbrand_yymmdd.ini" (20 bytes) to the name: 255 bytes at most.
    const QString ascii = LogPrefix("PROG", {QString(400, u'x')});
    EXPECT_EQ(ascii.size(), 235);
    EXPECT_TRUE(ascii.startsWith("PROG_xxx"));

    const QString umlauts = LogPrefix("PROG", {QString(200, u'ä')});
    EXPECT_LE(QFile::encodeName(umlauts).size(), 235);
    EXPECT_GE(QFile::encodeName(umlauts).size(), 234);
    EXPECT_EQ(QString::fromUtf8(QFile::encodeName(umlauts)), umlauts);  // no character cut in half

    const QString emoji = LogPrefix("P", {QString::fromUtf8("😀").repeated(100)});
    EXPECT_LE(QFile::encodeName(emoji).size(), 235);
    EXPECT_FALSE(emoji.back().isHighSurrogate());
}

}  // namespace
