// The termination signals are held in every thread of a program and taken by its event loop
// alone; the programs it starts take them the default way.
#include <QProcess>
#include <csignal>
#include <gtest/gtest.h>
#include <pthread.h>

#include "appfolder.h"
#include "embeddeddb.h"
#include "platform/terminationsignals.h"
#include "ufomain.h"
#include "wait.h"

using testing_support::EmbeddedDb;
using testing_support::TempAppFolder;

// A thread started past the thread library (clone itself, as a library may start one) inherits
// the held signals as well: a signal that comes while the database client sets up its own
// handler (the main thread holds it then) is not taken by that thread, so the client's handler
// never shuts the client down in the middle of the connect.
TEST(TerminationSignalMask, ACloneThreadDoesNotTakeTheSignalWhileTheDatabaseClientSetsUp)
{
    TempAppFolder folder;
    EmbeddedDb db{folder};
    folder.writeIni("[RERI_DB]\r\nserver name=" + db.path() + "\r\n");
    QProcess probe;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("RERI_RUNTIME_DIR", folder.runtimePath());
    env.remove("RERI_MESSAGE_LOG");
    probe.setProcessEnvironment(env);
    probe.setWorkingDirectory(folder.appPath());
    probe.start(QStringLiteral(DIALOGPROBE), {"laden-clone"});
    ASSERT_TRUE(probe.waitForStarted(testing_support::kProcessWaitMs));
    const bool ended = probe.waitForFinished(testing_support::kProcessWaitMs);
    if (!ended) {
        probe.kill();
        probe.waitForFinished(5000);
    }
    ASSERT_TRUE(ended) << "the signal was lost";
    EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(probe.exitCode(), 0);
    const QString log = folder.logTexts();
    EXPECT_TRUE(log.contains("Datenmodul da") && log.contains("Closed Logfile")) << log.toStdString();
    EXPECT_FALSE(log.contains("fehlgeschlagen")) << log.toStdString();
}

// The tool bar holds the signals; a controller or any other program it starts ends on SIGTERM
// the default way.
TEST(TerminationSignalMask, AProgramTheToolBarStartsEndsOnSigterm)
{
    TempAppFolder folder;
    sigset_t previous;
    const sigset_t held = platform::terminationSignals();
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &held, &previous), 0);
    {
        TCreateProcess p;
        p.CommandLine = QStringLiteral("sleep 120");
        p.CurrentDirectory = folder.appPath();
        p.Run();
        ASSERT_TRUE(p.Running());
        p.Terminate();
        EXPECT_TRUE(testing_support::waitFor([&] { return !p.Running(); })) << "SIGTERM did not end it";
    }
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}
