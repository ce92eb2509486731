// The end of a program, with real processes: whatever the database client meets on its way out,
// the program's queued log lines reach the log file and the program ends with its own exit code.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <unistd.h>

#include "appfolder.h"
#include "embeddeddb.h"
#include "processes.h"
#include "wait.h"

using testing_support::EmbeddedDb;
using testing_support::TempAppFolder;
using testing_support::programBinary;

namespace {

// Account ids that own nothing on this machine; the processes take them with setpriv, so no
// account is created.
constexpr int kOperator = 47011;
constexpr int kOther = 47012;

}  // namespace

// The engine's lock files are given to another account while a controller runs (as root's
// isql-fb does when it opens the file: they become firebird:firebird). The controller then
// cannot release its locks: the client throws at its end. The engine's built-in lock folder
// stays untouched: the controller runs in a mount namespace of its own with a private one.
TEST(ProgramEnd, ControllerWhoseLockFilesWereReownedClosesWithItsWholeLog)
{
    const QString morvik = programBinary("morvik"), plcsim = programBinary("plcsim");
    if (morvik.isEmpty() || plcsim.isEmpty())
        GTEST_SKIP() << "morvik or plcsim is not built";
    if (::geteuid() != 0 || QStandardPaths::findExecutable("setpriv").isEmpty() ||
        QProcess::execute("unshare", {"--mount", "true"}) != 0)
        GTEST_SKIP() << "== lock files: NO PRIVATE MOUNT NAMESPACE (needs root, unshare and setpriv); not tested";

    TempAppFolder folder;
    QProcess sim;
    sim.setStandardErrorFile(folder.root() + "/plc.trace");  // the telegrams it received
    const int port = testing_support::startPlcStandIn(sim, {"--verbose"});
    ASSERT_GT(port, 0) << "the PLC stand-in did not start";

    EmbeddedDb db(folder);
    folder.writeIni("[RERI_DB]\r\nserver name=" + db.path() +
                    "\r\n[PROGRAMM]\r\nCOM_Logging=1\r\n[RERI22_1]\r\nIPAdresse=127.0.0.1\r\nPort=" + QString::number(port) +
                    "\r\nStatusFrequenz=300\r\n");
    const QString script = folder.root() + "/end.sh";
    {
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The controller connects, logs its telegrams (the PLC has had its second status poll,
        // so the reply to the first one is in), then its lock files change hands and it is told
        // to end.
        f.write(R"sh(set -u
mount -t tmpfs -o mode=1777 tmpfs /tmp/firebird || exit 97
cd "$APP"
setpriv --reuid="$OP" --regid="$OP" --clear-groups env HOME="$ROOT" QT_QPA_PLATFORM=offscreen \
  RERI_RUNTIME_DIR="$ROOT/run" RERI_MESSAGE_LOG="$ROOT/messages.log" "$MORVIK" RERI22_1 &
pid=$!
n=0
until [ "$(grep -c '^<- Z' "$ROOT/plc.trace")" -ge 2 ] && ls /tmp/firebird/fb_lock_* >/dev/null 2>&1; do
  [ $n -ge 1200 ] && { echo "no status poll within 120 s"; break; }
  sleep 0.1; n=$((n+1))
done
chown "$OTHER:$OTHER" /tmp/firebird/*
chmod 0660 /tmp/firebird/*
kill -TERM $pid
wait $pid
echo "exit=$?"
)sh");
    }
    ASSERT_EQ(QProcess::execute("chown", {"-R", QStringLiteral("%1:%1").arg(kOperator), folder.root()}), 0);

    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("APP", folder.appPath());
    env.insert("ROOT", folder.root());
    env.insert("MORVIK", morvik);
    env.insert("OP", QString::number(kOperator));
    env.insert("OTHER", QString::number(kOther));
    run.setProcessEnvironment(env);
    run.start("unshare", {"--mount", "sh", script});
    ASSERT_TRUE(run.waitForFinished(240000));
    sim.kill();
    sim.waitForFinished(5000);
    const QString out = QString::fromLocal8Bit(run.readAllStandardOutput());
    const QString err = QString::fromLocal8Bit(run.readAllStandardError());

    EXPECT_TRUE(out.contains("exit=0")) << out.toStdString() << err.toStdString();
    EXPECT_FALSE(err.contains("terminate called")) << err.toStdString();
    const QString log = folder.logTexts();
    // The status polls of the run (category "O", telegram "Z;") and the closing line.
    EXPECT_GE(log.count(";Z;"), 1) << log.toStdString();
    EXPECT_TRUE(log.trimmed().endsWith(".Log;") && log.contains("Closed Logfile")) << log.toStdString();
}
