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
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <csignal>
#include <gtest/gtest.h>

#include "appfolder.h"
#include "embeddeddb.h"
#include "zklib_delay.h"
#include "platform/textcodec.h"

using testing_support::EmbeddedDb;
using testing_support::TempAppFolder;

namespace {

// The text of every log file below the software folder.
QString logTexts(const TempAppFolder &folder)
{
    QString all;
    QDirIterator it(folder.softPath(), {"*.Log"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly))
            all += platform::fromCp1252(f.readAll());
    }
    return all;
}

struct DialogCase {
    const char *kind;
    const char *logged;   // what the probe logs once the window has closed or the closing read
};

void PrintTo(const DialogCase &c, std::ostream *os)
{
    *os << c.kind;
}

class TerminationTest : public ::testing::TestWithParam<DialogCase> {
protected:
    void TearDown() override
    {
        if (probe.state() != QProcess::NotRunning) {
            probe.kill();
            probe.waitForFinished(5000);
        }
    }
    TempAppFolder folder;
    EmbeddedDb db{folder};
    QProcess probe;
};

TEST_P(TerminationTest, SignalEndsTheProgramNormallyWithItsWholeLog)
{
    folder.writeIni("[RERI_DB]\r\nserver name=" + db.path() + "\r\n");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("RERI_RUNTIME_DIR", folder.runtimePath());
    env.remove("RERI_MESSAGE_LOG");   // real boxes
    probe.setProcessEnvironment(env);
    probe.setWorkingDirectory(folder.appPath());
    probe.setProcessChannelMode(QProcess::SeparateChannels);
    probe.start(QStringLiteral(DIALOGPROBE), {QString::fromLatin1(GetParam().kind)});
    ASSERT_TRUE(probe.waitForStarted(10000));

    QElapsedTimer t;
    t.start();
    QByteArray out;
    while (!out.contains("offen") && probe.state() == QProcess::Running && t.elapsed() < 20000) {
        probe.waitForReadyRead(100);
        out += probe.readAllStandardOutput();
    }
    ASSERT_TRUE(out.contains("offen")) << "the situation did not come: " << probe.readAllStandardError().toStdString();
    // It stays: nothing but the signal ends the probe.
    DelayMs(300);
    ASSERT_EQ(probe.state(), QProcess::Running);

    ::kill(static_cast<pid_t>(probe.processId()), SIGTERM);
    ASSERT_TRUE(probe.waitForFinished(10000)) << "the program did not end on SIGTERM";
    EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(probe.exitCode(), 0);
    const QString log = logTexts(folder);
    EXPECT_TRUE(log.contains(QString::fromUtf8(GetParam().logged))) << log.toStdString();
    EXPECT_TRUE(log.contains("Closed Logfile")) << log.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Dialogs, TerminationTest,
                         ::testing::Values(DialogCase{"box", "Antwort Nein"},
                                           DialogCase{"prompt", "Antwort Nein"},
                                           DialogCase{"editor", "Editor zu"},
                                           DialogCase{"database", "Abfrage gelesen"}),
                         [](const auto &info) { return std::string(info.param.kind); });

}  // namespace
