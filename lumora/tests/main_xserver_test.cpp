// The evaluation program on an X server without a window manager: its main window's name, size
// and state as the window system sees them.
#include <QProcess>
#include <algorithm>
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

namespace {

// Starts the evaluation on the X server with a database name that names no file. With
// messageLog, its boxes go into a file; without, it shows its real boxes.
void startWithoutDatabase(TempAppFolder &folder, const XServer &x, QProcess &lumora, bool messageLog)
{
    const QString bin = programBinary("lumora");
    ASSERT_FALSE(bin.isEmpty());
    folder.writeIni(QStringLiteral("[RERI_DB]\r\nserver name=%1/keine.fdb\r\n").arg(folder.root()));
    QProcessEnvironment env = x.environment();
    env.insert("RERI_RUNTIME_DIR", folder.runtimePath());
    env.remove("RERI_MESSAGE_LOG");
    if (messageLog)
        env.insert("RERI_MESSAGE_LOG", folder.root() + "/messages.log");
    lumora.setProcessEnvironment(env);
    lumora.setWorkingDirectory(folder.appPath());
    lumora.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    lumora.start(bin, {});
    ASSERT_TRUE(lumora.waitForStarted(testing_support::kProcessWaitMs));
}

}  // namespace

TEST(LumoraOnXTest, CaptionIsTheProductInformationAndTheWindowFillsTheScreen)
{
    TempAppFolder folder;
    XServer x;
    if (!x.ok())
        GTEST_SKIP() << x.error().toStdString();
    QProcess lumora;
    ASSERT_NO_FATAL_FAILURE(startWithoutDatabase(folder, x, lumora, true));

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

// Its database refused at the start and nobody there to answer: the main window opens all the
// same, and the refusal stands beside it in a box that holds no window, above the main window.
TEST(LumoraOnXTest, RefusedDatabaseIsShownAboveTheOpenWindowInABoxThatHoldsNothing)
{
    TempAppFolder folder;
    XServer x;
    if (!x.ok())
        GTEST_SKIP() << x.error().toStdString();
    QProcess lumora;
    ASSERT_NO_FATAL_FAILURE(startWithoutDatabase(folder, x, lumora, false));

    const XWindow main = x.waitForWindow([](const XWindow &w) { return w.wmName.startsWith("LUMORA"); });
    ASSERT_FALSE(main.id.isEmpty()) << "the main window did not open";
    const XWindow box = x.waitForWindow([](const XWindow &w) { return w.name == "RERI 517 Auswertung"; });
    ASSERT_FALSE(box.id.isEmpty()) << "the refusal is not shown";
    EXPECT_FALSE(box.states.contains("MODAL")) << box.states.join(' ').toStdString();
    // It belongs to the main window, so that a window manager keeps it above the maximised window.
    EXPECT_EQ(box.transientFor.toULongLong(nullptr, 16), main.id.toULongLong(nullptr, 16));
    std::vector<QString> order;
    for (const XWindow &w : x.windows())
        order.push_back(w.id);
    const auto at = [&](const QString &id) { return std::find(order.begin(), order.end(), id) - order.begin(); };
    // xwininfo lists the windows from the top down.
    EXPECT_LT(at(box.id), at(main.id)) << "the box stands below the main window";

    testing_support::endProcess(lumora);
    EXPECT_EQ(lumora.exitStatus(), QProcess::NormalExit);
}
