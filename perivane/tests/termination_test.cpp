// A program told to end (SIGTERM) in each situation that needs the termination handling: a
// modal window closes as Escape would, the code that opened it goes on, and the program runs its
// ordinary closing steps (its queued log lines reach the log file) and ends with its own exit
// code. Each row fails without the part of the handling it names:
//   box       a request that comes before the event loop runs ends the loop once it starts
//   prompt    a modal window that opens while the program ends (its closing asks) is closed
//   editor    a window that does not close for Escape is closed without its consent
//   database  the database client's own reaction to the signal (it shuts the engine down in
//             a thread of its own) never runs: the closing steps still have their connection
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <csignal>
#include <gtest/gtest.h>

#include "appfolder.h"
#include "embeddeddb.h"
#include "processes.h"
#include "wait.h"

using testing_support::EmbeddedDb;
using testing_support::TempAppFolder;

namespace {

struct DialogCase {
    const char *kind;
    const char *logged;   // what the probe logs once the window has closed or the closing read
};

void PrintTo(const DialogCase &c, std::ostream *os)
{
    *os << c.kind;
}

class ProbeTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        if (probe.state() != QProcess::NotRunning) {
            probe.kill();
            probe.waitForFinished(5000);
        }
    }
    void startProbe(const char *kind)
    {
        folder.writeIni("[RERI_DB]\r\nserver name=" + db.path() + "\r\n");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("RERI_RUNTIME_DIR", folder.runtimePath());
        env.remove("RERI_MESSAGE_LOG");   // real boxes
        probe.setProcessEnvironment(env);
        probe.setWorkingDirectory(folder.appPath());
        probe.setProcessChannelMode(QProcess::SeparateChannels);
        probe.start(QStringLiteral(DIALOGPROBE), {QString::fromLatin1(kind)});
        ASSERT_TRUE(probe.waitForStarted(testing_support::kProcessWaitMs));
    }
    TempAppFolder folder;
    EmbeddedDb db{folder};
    QProcess probe;
};

class TerminationTest : public ProbeTest, public ::testing::WithParamInterface<DialogCase> {};

TEST_P(TerminationTest, SignalEndsTheProgramNormallyWithItsWholeLog)
{
    ASSERT_NO_FATAL_FAILURE(startProbe(GetParam().kind));

    QElapsedTimer t;
    t.start();
    QByteArray out;
    while (!out.contains("offen") && probe.state() == QProcess::Running && t.elapsed() < testing_support::kProcessWaitMs) {
        probe.waitForReadyRead(100);
        out += probe.readAllStandardOutput();
    }
    ASSERT_TRUE(out.contains("offen")) << "the situation did not come: " << probe.readAllStandardError().toStdString();
    // It stays: nothing but the signal ends the probe (within 300 ms of its own time).
    ASSERT_TRUE(testing_support::waitOwnTime(probe.processId(), 300));
    ASSERT_EQ(probe.state(), QProcess::Running);

    ::kill(static_cast<pid_t>(probe.processId()), SIGTERM);
    ASSERT_TRUE(probe.waitForFinished(testing_support::kProcessWaitMs)) << "the program did not end on SIGTERM";
    EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(probe.exitCode(), 0);
    const QString log = folder.logTexts();
    EXPECT_TRUE(log.contains(QString::fromUtf8(GetParam().logged))) << log.toStdString();
    EXPECT_TRUE(log.contains("Closed Logfile")) << log.toStdString();
}

// The database client puts its own handler in place on its first call and chains the program's
// only afterwards: a signal that came in between was lost, and the program ran on. A thread
// started after the application object (the window system's D-Bus connection starts one) took
// the signal while the client connected: the client's handler shut the client down, and the
// connect failed with "connection shutdown", logged as a refusal of the database.
class ClientSetUpSignalTest : public ProbeTest, public ::testing::WithParamInterface<const char *> {};

TEST_P(ClientSetUpSignalTest, SignalThatComesWhileTheDatabaseClientSetsUpIsHeardAndTheConnectEnds)
{
    ASSERT_NO_FATAL_FAILURE(startProbe(GetParam()));
    ASSERT_TRUE(probe.waitForFinished(testing_support::kProcessWaitMs)) << "the signal was lost";
    EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(probe.exitCode(), 0);
    const QString log = folder.logTexts();
    EXPECT_TRUE(log.contains("Datenmodul da") && log.contains("Closed Logfile")) << log.toStdString();
    EXPECT_FALSE(log.contains("fehlgeschlagen")) << log.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Threads, ClientSetUpSignalTest, ::testing::Values("laden", "laden-thread"),
                         [](const auto &info) {
                             return std::string(info.param) == "laden" ? std::string("main_thread_only")
                                                                       : std::string("with_a_later_thread");
                         });

INSTANTIATE_TEST_SUITE_P(Dialogs, TerminationTest,
                         ::testing::Values(DialogCase{"box", "Antwort Nein"},
                                           DialogCase{"prompt", "Antwort Nein"},
                                           DialogCase{"editor", "Editor zu"},
                                           DialogCase{"database", "Abfrage gelesen"}),
                         [](const auto &info) { return std::string(info.param.kind); });

}  // namespace
