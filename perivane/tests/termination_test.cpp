// A program told to end (SIGTERM) while a modal window is open: the window closes as Escape
// would, the code that opened it goes on, and the program runs its ordinary closing steps
// (its queued log lines reach the log file) and ends with its own exit code.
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
    const char *logged;   // what the code after the window logs once it has closed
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

TEST_P(TerminationTest, OpenModalWindowClosesAndTheProgramEndsNormally)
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
    ASSERT_TRUE(out.contains("offen")) << "no modal window opened: " << probe.readAllStandardError().toStdString();
    // The window stays open: nothing but the signal ends it.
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
                                           DialogCase{"editor", "Editor zu"}),
                         [](const auto &info) { return std::string(info.param.kind); });

}  // namespace
