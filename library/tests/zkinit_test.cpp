// Program start-up in a temporary application folder, the single-instance rule in-process and
// across real program processes, and the application object's exception guard.
#include <csignal>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "processes.h"
#include "appfolder.h"
#include "filemode.h"
#include "messagerecorder.h"
#include "modal.h"
#include "platform/msgbox.h"
#include "platform/singleinstance.h"
#include "platform/textcodec.h"
#include "wait.h"
#include "xserver.h"
#include "zkinit.h"
#include "zklib_delay.h"
#include "zklib_ini.h"
#include "zklib_str.h"

using platform::MsgButton;
using platform::MsgIcon;
using platform::SingleInstanceLock;
using testing_support::MessageRecorder;
using testing_support::TempAppFolder;
using testing_support::programBinary;

namespace {

// Builds start options for a program file in a fixed folder; the file's base name decides the
// program name, so the default "/opt/reri/bin/lumora" starts as "LUMORA". Language options are
// left at their defaults unless a test sets them.
ZKInitOptions startOptions(const QStringList &arguments = {}, const QString &program = "lumora")
{
    ZKInitOptions o;
    o.programFile = "/opt/reri/bin/" + program;
    o.arguments = arguments;
    return o;
}

// Each test's message boxes go to the recorder, which keeps their texts and gives the queued
// answers. TearDown finalizes after every test so that the program's instance lock and state do
// not reach the next test.
class ZKInitTest : public ::testing::Test {
protected:
    void TearDown() override { ZKFinalize(); }
    MessageRecorder messages;
};

}  // namespace

TEST_F(ZKInitTest, SetsTheProgramStateInAFolderWithSettingsFile)
{
    TempAppFolder folder;
    folder.writeIni("[PROGRAMM]\r\nKundenProgrammHeader=Prüfstand Süd\r\n");
    folder.enter();
    // Set to values that the start-up must change, so each expectation below shows that ZKInit
    // assigned them and that nothing is left over from an earlier test.
    TicksPerUs = 0;
    TicksPerMs = 0;
    AppClosing = true;
    DecimalSeparator = '.';

    ASSERT_TRUE(ZKInit(startOptions()));

    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(" | ").toStdString();
    // The two rates agree on one tick per nanosecond: 1000 ticks per microsecond and 1000000 per
    // millisecond.
    EXPECT_EQ(TicksPerUs, 1000.0);
    EXPECT_EQ(TicksPerMs, 1000000);
    EXPECT_FALSE(AppClosing);
    EXPECT_FALSE(DebugIDE);
    // The program name is the program file's base name in capitals.
    EXPECT_EQ(Programmname, "LUMORA");
    EXPECT_EQ(AppPath, folder.appPath());
    EXPECT_EQ(ZKSOFTPath, folder.softPath());
    EXPECT_EQ(Configpath, folder.configPath());
    EXPECT_EQ(IniFilename, folder.iniPath());
    // The file names no language, so the default 1031 is used, and the decimal separator becomes a
    // comma.
    EXPECT_EQ(DecimalSeparator, QChar(','));
    EXPECT_EQ(LanguageId, 1031);
    // The header is read with its umlauts intact, which shows that the file's text was decoded
    // correctly.
    EXPECT_EQ(KundenInfo, "Prüfstand Süd");
    // Each path variable is registered as built in and carries the value that the start-up worked
    // out.
    for (const auto &[name, value] : {std::pair<QString, QString>{"PROGRAMM.AppName", "/opt/reri/bin/lumora"},
                                      {"PATH.AppPath", folder.appPath()},
                                      {"PATH.ZKSOFTPath", folder.softPath()},
                                      {"PATH.Configpath", folder.configPath()}}) {
        const TVarObject *v = FindVariable(name);
        ASSERT_NE(v, nullptr) << name.toStdString();
        EXPECT_EQ(v->Value.toString(), value) << name.toStdString();
        EXPECT_TRUE(v->Builtin) << name.toStdString();
    }
    // Saved and released at the end of the start-up; the defaults went into the file.
    EXPECT_EQ(SettingsObject(), nullptr);
    // The key that was already in the file stays as it was, and a default key such as DebugModus
    // is added when the settings are saved.
    const QString ini = folder.readIni();
    EXPECT_TRUE(ini.contains("KundenProgrammHeader=Prüfstand Süd\r\n"));
    EXPECT_TRUE(ini.contains("DebugModus="));
    // The program's instance lock is held until the end.
    SingleInstanceLock other;
    // A second lock that must run alone is refused while the started program holds its lock, and
    // it gets the lock once ZKFinalize has released it. This second lock stays held until the end
    // of the test.
    EXPECT_EQ(other.acquire("LUMORA", true), SingleInstanceLock::Result::AlreadyRunning);
    ZKFinalize();
    EXPECT_EQ(other.acquire("LUMORA", true), SingleInstanceLock::Result::Acquired);
}

TEST_F(ZKInitTest, MissingSettingsFileAbortHaltsIgnoreCreatesItWithDefaults)
{
    // Each answer gets a fresh folder with no settings file, so the missing-file box comes up both
    // times.
    for (const MsgButton answer : {MsgButton::Abort, MsgButton::Ignore}) {
        SCOPED_TRACE(int(answer));
        TempAppFolder folder;
        folder.enter();
        messages.clear();
        // The recorder gives this answer to the one box that the start-up shows.
        messages.queueAnswer(answer);

        const bool started = ZKInit(startOptions());

        messages.expect({"INI-File nicht gefunden. Programm wird beendet."});
        ASSERT_EQ(messages.messages().size(), 1);
        const platform::MessageRequest &box = messages.messages().first();
        EXPECT_EQ(box.icon, MsgIcon::None);
        EXPECT_EQ(box.buttons, QList<MsgButton>({MsgButton::Abort, MsgButton::Ignore}));
        // Escape counts as Ignore, so closing the box lets the program go on.
        EXPECT_EQ(box.escapeAnswer, MsgButton::Ignore);
        EXPECT_TRUE(QFileInfo(folder.configPath()).isDir());  // made before the file is looked for
        // Abort stops the start without writing a file. Ignore writes a new file with defaults,
        // and Datapath defaults to the application folder plus "/Data".
        if (answer == MsgButton::Abort) {
            EXPECT_FALSE(started);
            EXPECT_FALSE(QFile::exists(folder.iniPath()));
        } else {
            EXPECT_TRUE(started);
            const QString ini = folder.readIni();
            EXPECT_TRUE(ini.contains("[PROGRAMM]\r\n"));
            EXPECT_TRUE(ini.contains("DebugModus="));
            EXPECT_TRUE(ini.contains("Datapath=" + folder.appPath() + "/Data\r\n"));
        }
        ZKFinalize();
    }
}

TEST_F(ZKInitTest, ApplicationFolderContainingDesktopIsRefused)
{
    struct Case {
        const char *subfolder;
        bool refused;
    };
    // The check finds "Desktop" anywhere in the path and is case-sensitive: "MeinDesktop2" is
    // refused, while "desktop/stand" and "DESKTOP" are not.
    for (const Case c : {Case{"Desktop/stand", true}, Case{"MeinDesktop2", true},
                         Case{"desktop/stand", false}, Case{"DESKTOP", false}}) {
        SCOPED_TRACE(c.subfolder);
        TempAppFolder folder;
        const QString app = folder.root() + "/" + c.subfolder;
        // The folders are made so that the working directory can be set. Config is then removed so
        // the test can see whether the start-up makes it again.
        QDir().mkpath(app + "/Config");
        QFile(app + "/Config/KELBRAND.INI").open(QIODevice::WriteOnly);
        QDir::setCurrent(app);
        messages.clear();
        QDir(app + "/Config").removeRecursively();

        const bool started = ZKInit(startOptions());

        EXPECT_EQ(started, !c.refused);
        if (c.refused) {
            ASSERT_EQ(messages.messages().size(), 1);
            messages.expect({"Startpfad (Desktop) nicht erlaubt"});
            // A refused start shows its box with the Question icon and makes no Config folder.
            EXPECT_EQ(messages.messages().first().icon, MsgIcon::Question);
            EXPECT_FALSE(QFileInfo::exists(app + "/Config"));
        } else {
            EXPECT_EQ(AppPath, app);
            EXPECT_TRUE(QFileInfo(app + "/Config").isDir());
            // An accepted folder gets its Config folder made, and because no settings file is in
            // it, the missing-file box follows.
            messages.expect({"INI-File nicht gefunden. Programm wird beendet."});
        }
        ZKFinalize();
    }
}

TEST_F(ZKInitTest, ApplicationFolderThatTheSettingsFileCannotNameIsRefused)
{
    struct Case {
        const char *subfolder;
        bool refused;
    };
    // "Ł" has no Windows-1252 code, so that folder is refused. "ü" and "€" have codes, so the
    // second folder is accepted.
    for (const Case c : {Case{"Łódź/soft/stand", true}, Case{"Prüfstand € Süd/soft/stand", false}}) {
        SCOPED_TRACE(c.subfolder);
        TempAppFolder folder;
        const QString app = folder.root() + "/" + QString::fromUtf8(c.subfolder);
        QDir().mkpath(app + "/Config");
        // The bytes that were written are kept so the refused case can show that the file was not
        // touched.
        const QByteArray settings("[PROGRAMM]\r\nDebugModus=false\r\n");
        QFile ini(app + "/Config/KELBRAND.INI");
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(settings);
        ini.close();
        QDir::setCurrent(app);

        // Started twice: the second start reads what the first one wrote back.
        for (int run = 0; run < 2; ++run) {
            messages.clear();
            const bool started = ZKInit(startOptions());
            EXPECT_EQ(started, !c.refused);
            if (c.refused) {
                // The refusal names the whole application path in its message.
                messages.expect({"Startpfad nicht erlaubt (Zeichen außerhalb Windows-1252): " + app});
                ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
                EXPECT_EQ(ini.readAll(), settings);
                ini.close();
                // A refused start makes no data folder.
                EXPECT_FALSE(QFileInfo::exists(app + "/Data"));
            } else {
                EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(" | ").toStdString();
                // The accepted path round-trips: the second run reads back the Datapath that the
                // first run wrote in Windows-1252, with its "€" and umlaut unchanged.
                EXPECT_EQ(Datapath, app + "/Data");
                QString written;
                ASSERT_TRUE(platform::readCp1252File(ini.fileName(), &written));
                EXPECT_TRUE(written.contains("Datapath=" + app + "/Data\r\n")) << written.toStdString();
            }
            ZKFinalize();
        }
        // No folder named with a stand-in character was made anywhere in the tree.
        QDirIterator it(folder.root(), QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        // A "?" in any folder name below the root would show that a character was lost when a path
        // was encoded.
        while (it.hasNext())
            EXPECT_FALSE(it.next().contains(u'?'));
    }
}

TEST(ZKInitFolders, ApplicationAndSoftwareFolderRules)
{
    struct AppCase {
        const char *working, *program, *expected;
    };
    // The working folder is used when it is at least four characters long: "/abc" is kept. A
    // shorter one falls back to the program file's folder, so "/ab" gives "/opt/bin". A program
    // that lies directly in "/" gives an empty folder.
    for (const AppCase c : {AppCase{"/srv/reri/stand", "/opt/bin/morvik", "/srv/reri/stand"},
                            AppCase{"/abc", "/opt/bin/morvik", "/abc"},  // four characters
                            AppCase{"/ab", "/opt/bin/morvik", "/opt/bin"},
                            AppCase{"/", "/opt/bin/morvik", "/opt/bin"},
                            AppCase{"/", "/morvik", ""}}) {
        EXPECT_EQ(StartApplicationFolder(c.working, c.program), c.expected) << c.working << " " << c.program;
    }
    struct SoftCase {
        const char *app, *expected;
    };
    // The software folder is the application folder's parent, so "/srv/reri/stand" gives
    // "/srv/reri". A folder directly under the root, or an empty one, gives an empty result.
    for (const SoftCase c : {SoftCase{"/srv/reri/stand", "/srv/reri"}, SoftCase{"/RERI", ""},
                             SoftCase{"", ""}}) {
        EXPECT_EQ(StartSoftwareFolder(c.app), c.expected) << c.app;
    }
}

TEST_F(ZKInitTest, ProgramNameWithoutIdentifierCharactersHalts)
{
    TempAppFolder folder;
    folder.enter();
    // "<x>" has no identifier characters, so the start fails with a Question box.
    EXPECT_FALSE(ZKInit(startOptions({}, "<x>")));
    messages.expect({"Fehler in Programmname"});
    EXPECT_EQ(messages.messages().first().icon, MsgIcon::Question);
}

TEST(SingleInstanceLockTest, OnlyStartsThatMustBeAloneAreRefused)
{
    TempAppFolder folder;
    SingleInstanceLock first, withArgument, probe, otherProgram;
    // The second argument says whether the start must be alone. Such a start is refused while any
    // holder of the same name exists. A start with false is taken beside the others.
    EXPECT_EQ(first.acquire("LUMORA", true), SingleInstanceLock::Result::Acquired);
    EXPECT_EQ(probe.acquire("LUMORA", true), SingleInstanceLock::Result::AlreadyRunning);
    // A refused acquire leaves the object holding nothing, so it can try again later.
    EXPECT_FALSE(probe.isHeld());
    EXPECT_EQ(withArgument.acquire("LUMORA", false), SingleInstanceLock::Result::Acquired);
    EXPECT_EQ(otherProgram.acquire("MORVIK", true), SingleInstanceLock::Result::Acquired);
    // The lock file is named after the program and lies in the folder's runtime path.
    EXPECT_TRUE(QFile::exists(folder.runtimePath() + "/LUMORA.lock"));

    first.release();
    // An instance started with arguments holds the same lock.
    EXPECT_EQ(probe.acquire("LUMORA", true), SingleInstanceLock::Result::AlreadyRunning);
    withArgument.release();
    // Once the last holder has let go, the same object that was refused twice gets the lock.
    EXPECT_EQ(probe.acquire("LUMORA", true), SingleInstanceLock::Result::Acquired);
    // A name that contains a path is refused as an error instead of making a file outside the
    // runtime folder.
    EXPECT_EQ(probe.acquire("../x", false), SingleInstanceLock::Result::Error);
}

TEST_F(ZKInitTest, SecondStartWithoutArgumentsIsRefusedWithArgumentsRunsBeside)
{
    TempAppFolder folder;
    // An empty settings file exists, so the only box is the refusal.
    folder.writeIni("");
    folder.enter();
    // The lock held here plays the part of an instance that is already running.
    SingleInstanceLock running;
    ASSERT_EQ(running.acquire("LUMORA", true), SingleInstanceLock::Result::Acquired);

    EXPECT_FALSE(ZKInit(startOptions()));
    ASSERT_EQ(messages.messages().size(), 1);
    messages.expect({"LUMORA läuft bereits auf diesem Rechner"});
    // The refusal is a plain box with only an OK button.
    EXPECT_EQ(messages.messages().first().icon, MsgIcon::None);
    EXPECT_EQ(messages.messages().first().buttons, QList<MsgButton>{MsgButton::Ok});

    messages.clear();
    // A start with an argument runs beside the held lock and shows nothing.
    EXPECT_TRUE(ZKInit(startOptions({"RERI22_1"})));
    EXPECT_TRUE(messages.texts().isEmpty());
}

TEST_F(ZKInitTest, LanguageIsConfiguredOnlyWhereTheProgramAsksForIt)
{
    struct Case {
        const char *ini;
        bool configured;
        int expected;
    };
    // With the language configured, the file's value is used, or 1031 when the key is absent.
    // Without it, the file's Language=1033 is ignored and 1031 stays.
    for (const Case c : {Case{"[PROGRAMM]\r\nLanguage=1033\r\n", true, 1033},
                         Case{"[PROGRAMM]\r\n", true, 1031},
                         Case{"[PROGRAMM]\r\nLanguage=1033\r\n", false, 1031}}) {
        SCOPED_TRACE(c.ini);
        SCOPED_TRACE(c.configured);
        TempAppFolder folder;
        folder.writeIni(c.ini);
        folder.enter();
        int applied = -1;
        // The program file differs with the case; only the configuredLanguage flag is tested for
        // its effect.
        ZKInitOptions o = startOptions({}, c.configured ? "perivane" : "lumora");
        o.configuredLanguage = c.configured;
        // The callback records the id that is applied; it stays -1 when the start-up never calls
        // it.
        o.applyLanguage = [&](int id) { applied = id; };
        // Zero is not one of the expected ids, so the expectation shows that the start-up set the
        // id.
        LanguageId = 0;

        ASSERT_TRUE(ZKInit(o));
        EXPECT_EQ(LanguageId, c.expected);
        EXPECT_EQ(applied, c.configured ? c.expected : -1);
        if (c.configured) {
            // A configured language is written back to the file, including the default when the
            // key was absent.
            EXPECT_TRUE(folder.readIni().contains("Language=" + QString::number(c.expected) + "\r\n"));
        }
        ZKFinalize();
    }
}

namespace {
// Throws on user events and hands every other event to QObject as usual.
struct ThrowingObject : QObject {
    bool event(QEvent *e) override
    {
        if (e->type() == QEvent::User)
            throw std::runtime_error("Wert außerhalb des Bereichs");
        return QObject::event(e);
    }
};
}  // namespace

TEST(ApplicationTest, ExceptionFromAnEventHandlerIsShownAndTheProgramGoesOn)
{
    MessageRecorder messages;
    ThrowingObject target;
    QEvent event(QEvent::User);
    // The exception does not escape sendEvent: the application reports its text as a message and
    // the test goes on.
    QCoreApplication::sendEvent(&target, &event);
    QCoreApplication::postEvent(&target, new QEvent(QEvent::User));
    // The posted event is only delivered while events are processed, which happens inside DelayMs.
    // It throws a second time and gives the second message.
    DelayMs(1);
    messages.expect({"Wert außerhalb des Bereichs", "Wert außerhalb des Bereichs"});
}

TEST(ApplicationTest, QtStandardDialogsAndButtonsSpeakGerman)
{
    // The Qt dialog is used instead of the native one so its child widgets can be looked up by
    // their object names.
    QFileDialog files(nullptr, QString(), QDir::tempPath());
    files.setOption(QFileDialog::DontUseNativeDialog);
    files.setAcceptMode(QFileDialog::AcceptSave);
    const auto *lookIn = files.findChild<QLabel *>("lookInLabel");
    ASSERT_NE(lookIn, nullptr);
    EXPECT_EQ(lookIn->text().toStdString(), "Suchen in:");
    const auto *fileButtons = files.findChild<QDialogButtonBox *>("buttonBox");
    ASSERT_NE(fileButtons, nullptr);
    // The German translations keep their shortcut marks, such as "&p" in "S&peichern".
    EXPECT_EQ(fileButtons->button(QDialogButtonBox::Save)->text().toStdString(), "S&peichern");
    EXPECT_EQ(fileButtons->button(QDialogButtonBox::Cancel)->text().toStdString(), "Abbrechen");

    QMessageBox box;
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    EXPECT_EQ(box.button(QMessageBox::Yes)->text().toStdString(), "&Ja");
    EXPECT_EQ(box.button(QMessageBox::No)->text().toStdString(), "&Nein");
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text().toStdString(), "Abbrechen");
}

TEST(ApplicationTest, ABoxWithoutCaptionOfItsOwnIsCaptionedWithTheProgramTitle)
{
    // Without the log variable the box is really shown, so its window title can be read.
    qunsetenv("RERI_MESSAGE_LOG");
    platform::setApplicationTitle("RERI 517 Admin");
    QString caption;
    // The handler reads the caption and closes the box so that showMessage returns.
    testing_support::onModal("QMessageBox", [&](QWidget *box) {
        caption = box->windowTitle();
        box->close();
    });
    platform::showMessage("Text", platform::MsgIcon::Information);
    // The title is reset so that later boxes do not inherit it.
    platform::setApplicationTitle(QString());
    EXPECT_EQ(caption, "RERI 517 Admin");
}

// ---- The real programs, started as processes ----

namespace {

// How many processes hold a lock on the file (from the kernel's lock table, without
// touching the lock).
int lockHolders(const QString &path)
{
    struct stat st {};
    // A lock file that does not exist has no holders.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    QFile locks("/proc/locks");
    // An unreadable lock table gives -1, which never matches a count, so waitForHolders runs until
    // its timeout.
    if (!locks.open(QIODevice::ReadOnly | QIODevice::Text))
        return -1;
    // A line names the file as major:minor:inode, the device numbers in hex.
    const QString id = QString::asprintf(" %02x:%02x:%llu ", major(st.st_dev), minor(st.st_dev),
                                         static_cast<unsigned long long>(st.st_ino));
    int n = 0;
    // Each flock holder has its own line in the table, so shared holders of one file are counted
    // one by one.
    for (const QByteArray &line : locks.readAll().split('\n'))
        if (line.contains("FLOCK") && QString::fromLatin1(line).contains(id))
            ++n;
    return n;
}

class ProgramStartTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // All three programs are needed, because the tests start them beside each other.
        for (const char *program : {"lumora", "perivane", "morvik"})
            if (programBinary(program).isEmpty())
                GTEST_SKIP() << program << " is not built";
        // The controller's line talks to 127.0.0.1 only (nothing listens on port 1).
        folder.writeIni("[PROGRAMM]\r\nDebugModus=0\r\nAutostart_Strang=0\r\n[RERI22_1]\r\nIPAdresse=127.0.0.1\r\nPort=1\r\n"
                       "[FALSCHERSTRANG]\r\nIPAdresse=127.0.0.1\r\nPort=1\r\n");
    }
    void TearDown() override
    {
        // Any program still running is killed, so that it holds no lock and no window into the
        // next test.
        for (auto &p : processes) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
        }
    }
    // With realBoxes the program shows its message boxes instead of logging them (on x when
    // given, else offscreen).
    QProcess *start(const QString &program, const QStringList &arguments, bool realBoxes = false,
                    const testing_support::XServer *x = nullptr)
    {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The programs run without a display unless an X server is given. Their runtime folder is
        // the temporary one, which is the folder where the test looks for their lock files.
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("RERI_RUNTIME_DIR", folder.runtimePath());
        if (realBoxes)
            env.remove("RERI_MESSAGE_LOG");
        else
            env.insert("RERI_MESSAGE_LOG", logFile());
        if (x)
            env = x->environment(env);
        p->setProcessEnvironment(env);
        p->setWorkingDirectory(folder.appPath());
        // The programs' error output goes to the test's output, so their complaints appear in the
        // log of a failing run.
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(programBinary(program), arguments);
        // EXPECT is used instead of ASSERT because this function returns a value. The process is
        // still kept so that TearDown can end it.
        EXPECT_TRUE(p->waitForStarted(testing_support::kProcessWaitMs)) << program.toStdString();
        processes.push_back(std::move(p));
        return processes.back().get();
    }
    bool waitForHolders(const QString &name, int n)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < testing_support::kProcessWaitMs) {
            if (lockHolders(SingleInstanceLock::lockFilePath(name)) == n)
                return true;
            DelayMs(20);
        }
        return false;
    }
    void stop(QProcess *p)
    {
        // Killing the process lets the kernel drop its flock, so the holder count falls without
        // any closing step of the program.
        p->kill();
        p->waitForFinished(5000);
    }
    QString logFile() const { return folder.root() + "/messages.log"; }
    QString log() const
    {
        QFile f(logFile());
        // A missing log reads as an empty text.
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    TempAppFolder folder;
    std::vector<std::unique_ptr<QProcess>> processes;
};

}  // namespace

TEST_F(ProgramStartTest, SecondStartWithoutArgumentsIsRefusedAcrossProcesses)
{
    QProcess *first = start("lumora", {});
    // One holder means that the first instance got past the single-instance check.
    ASSERT_TRUE(waitForHolders("LUMORA", 1)) << log().toStdString();

    QProcess *second = start("lumora", {});
    ASSERT_TRUE(second->waitForFinished(testing_support::kProcessWaitMs));
    // The refused second instance ends by itself with a non-zero exit code.
    EXPECT_NE(second->exitCode(), 0);
    // (the first instance's own messages, such as its database box, may come in between)
    EXPECT_EQ(log().count("LUMORA läuft bereits auf diesem Rechner\n"), 1) << log().toStdString();
    // The refusal does not disturb the first instance.
    EXPECT_EQ(first->state(), QProcess::Running);

    // Started with an argument it runs beside the first one, and it holds the lock too.
    QProcess *withArgument = start("lumora", {"X"});
    // A start with an argument takes the lock shared, so the count goes to two.
    ASSERT_TRUE(waitForHolders("LUMORA", 2));
    stop(first);
    ASSERT_TRUE(waitForHolders("LUMORA", 1));
    QProcess *third = start("lumora", {});
    // The instance started with an argument still holds the lock alone, so a start without
    // arguments is still refused.
    ASSERT_TRUE(third->waitForFinished(testing_support::kProcessWaitMs));
    EXPECT_NE(third->exitCode(), 0);

    // The lock goes with the last instance: a start without arguments runs again.
    stop(withArgument);
    // With no holder left, a start without arguments is taken again.
    ASSERT_TRUE(waitForHolders("LUMORA", 0));
    QProcess *fourth = start("lumora", {});
    ASSERT_TRUE(waitForHolders("LUMORA", 1));
    EXPECT_EQ(fourth->state(), QProcess::Running);
    // Two refusals in all: the second start and the third.
    EXPECT_EQ(log().count("läuft bereits"), 2);
}

TEST_F(ProgramStartTest, EachProgramTakesItsOwnLockAndStartsUp)
{
    // Perivane reads its language, and the key is written back with its default. (Each
    // program saves its whole copy of the settings file, so the next one starts after that.)
    start("perivane", {});
    QElapsedTimer t;
    t.start();
    // The test waits until Perivane has written its language back; the other programs are started
    // only after that.
    while (!folder.readIni().contains("Language=1031\r\n") && t.elapsed() < testing_support::kProcessWaitMs)
        DelayMs(20);
    EXPECT_TRUE(folder.readIni().contains("Language=1031\r\n"));
    // Perivane holds its own lock under its own name.
    EXPECT_EQ(lockHolders(SingleInstanceLock::lockFilePath("PERIVANE")), 1);

    start("lumora", {});
    EXPECT_TRUE(waitForHolders("LUMORA", 1)) << log().toStdString();
    start("morvik", {"reri22_1"});
    EXPECT_TRUE(waitForHolders("MORVIK", 1)) << log().toStdString();
    // Each program has its own lock name, so none of them refuses the others.
    EXPECT_FALSE(log().contains("läuft bereits")) << log().toStdString();
    for (const auto &p : processes)
        EXPECT_EQ(p->state(), QProcess::Running);
}

TEST_F(ProgramStartTest, TerminationSignalClosesTheProgramNormally)
{
    // The database client is loaded (and fails to connect) before the signal arrives: the
    // program must still hear it, run its closing steps and end with its own exit code.
    QProcess *p = start("lumora", {});
    ASSERT_TRUE(waitForHolders("LUMORA", 1)) << log().toStdString();
    // The process's memory map shows which shared libraries it has loaded.
    const QString maps = QStringLiteral("/proc/%1/maps").arg(p->processId());
    ASSERT_TRUE(testing_support::waitFor(
        [&] {
            QFile f(maps);
            // The signal is sent only once the client library is mapped and the refused connection
            // has been logged.
            return log().contains("Verbindung zur Datenbank") && f.open(QIODevice::ReadOnly) && f.readAll().contains("libfbclient");
        },
        testing_support::kProcessWaitMs))
        << "the program did not load the database client and report the refused connection: " << log().toStdString();
    ::kill(static_cast<pid_t>(p->processId()), SIGTERM);
    ASSERT_TRUE(p->waitForFinished(testing_support::kProcessWaitMs));
    // A normal exit with code 0 shows that the program handled the signal through its closing
    // steps instead of being killed by it.
    EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p->exitCode(), 0);
}

TEST_F(ProgramStartTest, TerminationSignalDuringAStartUpBoxEndsEachProgram)
{
    // Without a database a program shows a box while it starts up (lumora did not end until the
    // box was closed): the signal closes the box, and the program ends. The programs show their
    // windows on an X server of the test's own, where the signal waits for the box.
    testing_support::XServer x;
    if (!x.ok())
        GTEST_SKIP() << x.error().toStdString();
    const QList<std::pair<QString, QStringList>> programs = {
        {"lumora", {}}, {"morvik", {"reri22_1"}}, {"perivane", {}}};
    for (const auto &[program, arguments] : programs) {
        SCOPED_TRACE(program.toStdString());
        // With real boxes on the test's server, the start-up box appears as a window there.
        QProcess *p = start(program, arguments, true, &x);
        ASSERT_TRUE(waitForHolders(program.toUpper(), 1));
        const testing_support::XWindow box =
            x.waitForWindow([](const testing_support::XWindow &w) { return w.types.contains("DIALOG"); });
        // An empty id means that no dialog window came in time.
        ASSERT_FALSE(box.id.isEmpty()) << "no box came";
        ASSERT_EQ(p->state(), QProcess::Running);
        ::kill(static_cast<pid_t>(p->processId()), SIGTERM);
        ASSERT_TRUE(p->waitForFinished(testing_support::kProcessWaitMs)) << "did not end on SIGTERM";
        EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
        // Its windows are gone before the next program's box is looked for.
        ASSERT_TRUE(testing_support::waitFor([&] { return x.windows().empty(); }));
    }
}

// A program whose application folder carries the set-group-id bit (several accounts share it)
// makes its files writable for the folder's group; in any other folder its files are made as
// the account's umask says.
TEST(SharedApplicationFolder, OnlyASetGroupIdFolderKeepsTheGroupsRights)
{
    testing_support::TempAppFolder app;
    const QString file = app.appPath() + "/neu.txt";
    struct Case {
        bool setgid;
        mode_t umaskBefore, umaskAfter;
        int fileMode;
    };
    // In a set-group-id folder the group bits are cleared from the umask: 022 becomes 002, and 077
    // becomes 007. A new file then gets mode 0666 without those bits, for example 0660 when the
    // umask is 007. Without the bit the umask stays 022 and files get 0644.
    for (const Case &c : {Case{false, 022, 022, 0644}, Case{true, 022, 002, 0664}, Case{true, 077, 007, 0660}}) {
        // The umask of each case is set here and put back when the case ends.
        const testing_support::Umask mask(c.umaskBefore);
        // 02775 adds the set-group-id bit to the folder; 0775 removes it.
        ASSERT_EQ(::chmod(QFile::encodeName(app.appPath()).constData(), c.setgid ? 02775 : 0775), 0);
        EXPECT_EQ(KeepGroupWriteInSharedFolder(app.appPath()), c.setgid);
        // The umask can only be read by setting it, so it is put straight back.
        const mode_t now = ::umask(022);
        EXPECT_EQ(now, c.umaskAfter) << std::oct << c.umaskBefore;
        ::umask(now);
        // The file is removed so that it is made new under the current umask.
        QFile::remove(file);
        ASSERT_TRUE(platform::writeCp1252File(file, "x"));
        EXPECT_EQ(testing_support::fileMode(file), c.fileMode) << std::oct << c.umaskBefore;
    }
}
