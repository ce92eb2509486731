#pragma once
// Helpers for tests that start the built programs as processes.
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

// The processes of a process group (zombies left out).
std::vector<qint64> groupMembers(qint64 pgid);

// Ends a process the test started: asks it to end (SIGTERM), and kills it when it has not
// ended within 20 s.
void endProcess(QProcess &process);

}  // namespace testing_support
