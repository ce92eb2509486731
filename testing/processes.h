#pragma once
// Helpers for tests that start the built programs as processes.
#include <QByteArray>
#include <QProcess>
#include <QString>
#include <vector>

namespace testing_support {

// A built program: $RERI_BINARY_DIR/bin/<name>, else the bin folder beside the test's folder;
// "" when it is not built.
QString programBinary(const QString &name);

// Whether the process is still there (a zombie counts as gone).
bool processAlive(qint64 pid);

// The processes whose parent is pid (zombies left out).
std::vector<qint64> childrenOf(qint64 pid);

// The command line of a process as /proc keeps it: its words, each ended by a zero byte.
QByteArray commandLine(qint64 pid);

// The processes of a process group (zombies left out).
std::vector<qint64> groupMembers(qint64 pgid);

// Starts the built PLC stand-in on a free port of 127.0.0.1 (the arguments follow "--port 0")
// and gives the port it listens on once it says so; 0 when it did not start.
int startPlcStandIn(QProcess &sim, const QStringList &arguments = {});

// Ends a process the test started: asks it to end (SIGTERM), and kills it when it has not
// ended within 20 s.
void endProcess(QProcess &process);

}  // namespace testing_support
