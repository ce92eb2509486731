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

// The time the main thread of process pid has waited for a processor so far, as the kernel's
// scheduler counts it (ms); 0 where the system does not count it (or the process is gone).
double processorWaitMs(qint64 pid);

// Waits, processing events, until ms have passed for process pid itself: the time since the
// call less what a loaded machine made its main thread wait for a processor meanwhile. For a
// check that a process does not do something within a time it counts by itself. False when
// that did not come within kProcessWaitMs.
bool waitOwnTime(qint64 pid, int ms);

// Ends a process the test started: asks it to end (SIGTERM), and kills it when it has not
// ended within 20 s.
void endProcess(QProcess &process);

}  // namespace testing_support
