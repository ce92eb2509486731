// The controller on an X server without a window manager: its window's name and kind as the
// window system sees them. Its line talks to 127.0.0.1 only, where nothing listens.
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <gtest/gtest.h>
#include <memory>

#include "appfolder.h"
#include "processes.h"
#include "wait.h"
#include "xserver.h"

using testing_support::TempAppFolder;
using testing_support::XServer;
using testing_support::XWindow;
using testing_support::programBinary;

TEST(MorvikOnXTest, CaptionIsExactlyTheLinesTextAndTheWindowIsAToolWindow)
{
    TempAppFolder folder;
    XServer x;
    if (!x.ok())
        GTEST_SKIP() << x.error().toStdString();
    const QString bin = programBinary("morvik");
    ASSERT_FALSE(bin.isEmpty());
    // Listening on port 0 gets a free port, and closing the probe leaves nothing listening there,
    // so the controller's connect attempts fail and the window stays without a PLC version.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    // The section is named after the identifier passed below, so the controller reads this address
    // and port instead of its defaults.
    folder.writeIni(QStringLiteral("[RERI22_1]\r\nIPAdresse=127.0.0.1\r\nPort=%1\r\n[RERI_DB]\r\nserver name=%2/keine.fdb\r\n")
                        .arg(port)
                        .arg(folder.root()));

    QProcess morvik;
    QProcessEnvironment env = x.environment();
    env.insert("RERI_RUNTIME_DIR", folder.runtimePath());
    env.insert("RERI_MESSAGE_LOG", folder.root() + "/messages.log");
    morvik.setProcessEnvironment(env);
    morvik.setWorkingDirectory(folder.appPath());
    morvik.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    morvik.start(bin, {"RERI22_1"});
    ASSERT_TRUE(morvik.waitForStarted(testing_support::kProcessWaitMs));

    // The window is picked by its window-manager name, not by the order in which windows appear.
    const XWindow w = x.waitForWindow([](const XWindow &w) { return w.wmName.startsWith("MORVIK"); });
    EXPECT_FALSE(w.id.isEmpty());
    // Nothing may follow "SPS: ", since no reply could have supplied a version.
    EXPECT_TRUE(QRegularExpression("^MORVIK \\(build [0-9.]+ kelbrand\\) RERI22_1 IP: 127\\.0\\.0\\.1 SPS: $")
                    .match(w.name)
                    .hasMatch())
        << w.name.toStdString();
    EXPECT_EQ(w.wmName, w.name);
    // Only the first listed type is checked; the join shows every type when it fails.
    EXPECT_EQ(w.types.value(0), "UTILITY") << w.types.join(' ').toStdString();

    testing_support::endProcess(morvik);
}
