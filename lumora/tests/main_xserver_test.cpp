// The evaluation program on an X server without a window manager: its main window's name, size
// and state as the window system sees them.
#include <QProcess>
#include <QRegularExpression>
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

TEST(LumoraOnXTest, CaptionIsTheProductInformationAndTheWindowFillsTheScreen)
{
    TempAppFolder folder;
    XServer x;
    if (!x.ok())
        GTEST_SKIP() << x.error().toStdString();
    const QString bin = programBinary("lumora");
    ASSERT_FALSE(bin.isEmpty());
    folder.writeIni(QStringLiteral("[RERI_DB]\r\nserver name=%1/keine.fdb\r\n").arg(folder.root()));

    QProcess lumora;
    QProcessEnvironment env = x.environment();
    env.insert("RERI_RUNTIME_DIR", folder.runtimePath());
    env.insert("RERI_MESSAGE_LOG", folder.root() + "/messages.log");
    lumora.setProcessEnvironment(env);
    lumora.setWorkingDirectory(folder.appPath());
    lumora.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    lumora.start(bin, {});
    ASSERT_TRUE(lumora.waitForStarted(testing_support::kProcessWaitMs));

    const XWindow w = x.waitForWindow([](const XWindow &w) { return w.wmName.startsWith("LUMORA"); });
    EXPECT_FALSE(w.id.isEmpty());
    EXPECT_TRUE(QRegularExpression("^LUMORA \\(build [0-9.]+ kelbrand\\)$")
                    .match(w.name)
                    .hasMatch())
        << w.name.toStdString();
    EXPECT_EQ(w.wmName, w.name);
    EXPECT_EQ(w.types.value(0), "NORMAL") << w.types.join(' ').toStdString();
    // Maximised with nobody to maximise it: the whole screen of 1280 x 1024, a sizeable frame.
    EXPECT_EQ(w.geometry, QRect(0, 0, 1280, 1024));
    EXPECT_TRUE(w.states.contains("MAXIMIZED_VERT") && w.states.contains("MAXIMIZED_HORZ"))
        << w.states.join(' ').toStdString();
    EXPECT_TRUE(w.motifOffersResize);

    testing_support::endProcess(lumora);
}
