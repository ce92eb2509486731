// The administration program on an X server without a window manager, as a kiosk session runs
// it: the names, kinds and frames of its windows as the window system sees them, and the
// autostart of the active line, which needs no window manager to hand out the focus.
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

#include "appfolder.h"
#include "processes.h"
#include "wait.h"
#include "xserver.h"
#include "zklib_delay.h"

using testing_support::TempAppFolder;
using testing_support::XServer;
using testing_support::XWindow;
using testing_support::processAlive;
using testing_support::programBinary;

namespace {

class PerivaneOnXTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // What this test started, by id: the program and the stand-ins it started.
        if (perivane && perivane->state() != QProcess::NotRunning) {
            perivane->kill();
            perivane->waitForFinished(10000);
        }
        QFile f(folder.root() + "/pids.txt");
        if (f.open(QIODevice::ReadOnly))
            for (const QByteArray &pid : f.readAll().split('\n'))
                if (pid.toLongLong() > 0 && processAlive(pid.toLongLong()))
                    ::kill(pid_t(pid.toLongLong()), SIGKILL);
    }
    QStringList started() const
    {
        QFile f(folder.root() + "/started.txt");
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts)
                                           : QStringList();
    }

    TempAppFolder folder;
    XServer x;   // outlives the program
    std::unique_ptr<QProcess> perivane;
};

}  // namespace

TEST_F(PerivaneOnXTest, CaptionsAreExactToolWindowsOfFixedSizeAndTheAutostartRunsWithoutAWindowManager)
{
    if (!x.ok())
        GTEST_SKIP() << x.error().toStdString();
    const QString bin = programBinary("perivane");
    ASSERT_FALSE(bin.isEmpty());

    // A stand-in controller that notes its argument and waits to be ended.
    folder.writeFile("fakeline", QStringLiteral("#!/bin/sh\necho $$ >> '%1/pids.txt'\necho \"$*\" >> '%1/started.txt'\n"
                                                "exec sleep 300\n")
                                     .arg(folder.root())
                                     .toUtf8());
    QFile::setPermissions(folder.appPath() + "/fakeline", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    QString ini = QStringLiteral("[Programm]\r\nErfassungsprogramm=fakeline\r\nAlleProcesseBeenden=0\r\n"
                                 "Strang1=RERI22_1\r\nStrang2=RERI22_2\r\nStrang3=RERI22_3\r\n"
                                 "[RERI_DB]\r\nserver name=%1/keine.fdb\r\n")
                      .arg(folder.root());
    for (const char *line : {"RERI22_1", "RERI22_2", "RERI22_3"})
        ini += QStringLiteral("[%1]\r\nAktiv=%2\r\nIPAdresse=127.0.0.1\r\nPort=%3\r\n")
                   .arg(line)
                   .arg(QByteArray(line) == "RERI22_1" ? 1 : 0)
                   .arg(port);
    folder.writeIni(ini);

    perivane = std::make_unique<QProcess>();
    QProcessEnvironment env = x.environment();
    env.insert("RERI_RUNTIME_DIR", folder.runtimePath());
    env.insert("RERI_MESSAGE_LOG", folder.root() + "/messages.log");
    perivane->setProcessEnvironment(env);
    perivane->setWorkingDirectory(folder.appPath());
    perivane->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    perivane->start(bin, {});
    ASSERT_TRUE(perivane->waitForStarted(testing_support::kProcessWaitMs));

    // The tool bar: its caption is the product information alone, in both name properties, and
    // it is a tool window.
    const XWindow bar = x.waitForWindow([](const XWindow &w) { return w.wmName.startsWith("PERIVANE"); });
    ASSERT_FALSE(bar.id.isEmpty());
    EXPECT_TRUE(QRegularExpression("^PERIVANE \\(build [0-9.]+ kelbrand\\)$").match(bar.name).hasMatch())
        << bar.name.toStdString();
    EXPECT_EQ(bar.wmName, bar.name);
    EXPECT_EQ(bar.types.value(0), "UTILITY") << bar.types.join(' ').toStdString();
    // One row across the top of the screen (1280 pixels wide), in a frame that is not sizeable.
    EXPECT_EQ(bar.geometry, QRect(0, 0, 1280, 27));
    EXPECT_EQ(bar.minSize, bar.geometry.size());
    EXPECT_EQ(bar.maxSize, bar.geometry.size());
    EXPECT_FALSE(bar.motifOffersResize);

    // With nobody to activate the window, the active line still starts by itself.
    QElapsedTimer t;
    t.start();
    while (started().isEmpty() && t.elapsed() < testing_support::kProcessWaitMs)
        DelayMs(50);
    EXPECT_EQ(started().join('|').toStdString(), "RERI22_1");

    // The prompt dialog (as the program's questions show it) is a tool window captioned "Frage".
    QProcess prompt;
    prompt.setProcessEnvironment(env);
    prompt.setWorkingDirectory(folder.appPath());
    prompt.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    prompt.start(QStringLiteral(DIALOGPROBE), {QStringLiteral("frage")});
    ASSERT_TRUE(prompt.waitForStarted(testing_support::kProcessWaitMs));
    const XWindow frage = x.waitForWindow([](const XWindow &w) { return w.wmName.startsWith("Frage"); });
    testing_support::endProcess(prompt);
    ASSERT_FALSE(frage.id.isEmpty());
    EXPECT_EQ(frage.name, "Frage");
    EXPECT_EQ(frage.wmName, "Frage");
    EXPECT_EQ(frage.types.value(0), "UTILITY") << frage.types.join(' ').toStdString();
    // Sized to its short text and the button rule, on the screen, not sizeable.
    EXPECT_EQ(frage.geometry.size(), QSize(213 + 119 + 119 + 30, 94));
    EXPECT_TRUE(QRect(0, 0, 1280, 1024).contains(frage.geometry));
    EXPECT_EQ(frage.minSize, frage.geometry.size());
    EXPECT_EQ(frage.maxSize, frage.geometry.size());
    EXPECT_FALSE(frage.motifOffersResize);
}
