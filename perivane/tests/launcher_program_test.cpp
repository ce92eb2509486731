// The administration program as it runs: started in a temporary application folder, it shows
// its splash, starts the controller of its one active line at its first activation, and when it
// is told to end it ends that controller and itself the ordinary way.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

#include "processes.h"
#include "appfolder.h"
#include "wait.h"
#include "zklib_delay.h"

using testing_support::TempAppFolder;
using testing_support::programBinary;
using testing_support::processAlive;
using testing_support::childrenOf;

namespace {

QByteArray commandLine(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/cmdline").arg(pid));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class PerivaneProgramTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Whatever is left of what this test started, by its id.
        std::vector<qint64> pids = seen;
        if (perivane && perivane->state() != QProcess::NotRunning)
            pids.push_back(perivane->processId());
        for (qint64 pid : pids)
            if (processAlive(pid))
                ::kill(pid_t(pid), SIGTERM);
        if (perivane && !perivane->waitForFinished(15000)) {
            perivane->kill();
            perivane->waitForFinished(5000);
        }
    }
    QString log() const
    {
        QFile f(folder.root() + "/messages.log");
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    TempAppFolder folder;
    std::unique_ptr<QProcess> perivane;
    std::vector<qint64> seen;
};

}  // namespace

TEST_F(PerivaneProgramTest, StartsTheActiveLineAndEndsItWhenToldToEnd)
{
    const QString perivaneBin = programBinary("perivane");
    const QString morvikBin = programBinary("morvik");
    if (perivaneBin.isEmpty() || morvikBin.isEmpty())
        GTEST_SKIP() << "perivane or morvik is not built";
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();  // nothing listens there

    QString ini = QStringLiteral("[Programm]\r\nErfassungsprogramm=%1\r\nShowbootlogo=1\r\n"
                                 "Strang1=RERI22_1\r\nStrang2=RERI22_2\r\nStrang3=RERI22_3\r\n"
                                 "[RERI_DB]\r\nserver name=%2\r\n")
                      .arg(morvikBin, folder.root() + "/keine.fdb");
    for (const char *line : {"RERI22_1", "RERI22_2", "RERI22_3", "FALSCHERSTRANG"})
        ini += QStringLiteral("[%1]\r\nAktiv=%2\r\nIPAdresse=127.0.0.1\r\nPort=%3\r\n")
                   .arg(line)
                   .arg(QByteArray(line) == "RERI22_1" ? 1 : 0)
                   .arg(port);
    folder.writeIni(ini);

    perivane = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("RERI_RUNTIME_DIR", folder.runtimePath());
    env.insert("RERI_MESSAGE_LOG", folder.root() + "/messages.log");
    perivane->setProcessEnvironment(env);
    perivane->setWorkingDirectory(folder.appPath());
    perivane->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    perivane->start(perivaneBin, {});
    ASSERT_TRUE(perivane->waitForStarted(testing_support::kProcessWaitMs));
    const qint64 pid = perivane->processId();

    // The controller of line 1 comes after the first activation, and only that one.
    qint64 morvik = 0;
    QElapsedTimer t;
    t.start();
    while (!morvik && t.elapsed() < 30000 && perivane->state() == QProcess::Running) {
        for (qint64 child : childrenOf(pid)) {
            seen.push_back(child);
            if (commandLine(child) == (morvikBin + QChar(0) + "RERI22_1" + QChar(0)).toUtf8())
                morvik = child;
        }
        DelayMs(50);
    }
    ASSERT_NE(morvik, 0) << log().toStdString();
    DelayMs(1500);  // a second line would have come by now
    EXPECT_EQ(childrenOf(pid), std::vector<qint64>({morvik}));

    // Told to end, it ends its controller without asking and ends normally.
    ::kill(pid_t(pid), SIGTERM);
    ASSERT_TRUE(perivane->waitForFinished(testing_support::kProcessWaitMs));
    EXPECT_EQ(perivane->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(perivane->exitCode(), 0);
    EXPECT_FALSE(processAlive(morvik));
    EXPECT_FALSE(log().contains("Alle Erfassungs")) << log().toStdString();
    EXPECT_TRUE(folder.readIni().contains("Language=1031\r\n"));
    EXPECT_TRUE(folder.readIni().contains("Showbootlogo=1\r\n"));
}
