/*
 * Reads Linux's /proc to find and inspect the processes that tests start, and starts or ends them
 * through QProcess. statFields splits a process's stat file after its command name. processAlive,
 * childrenOf and groupMembers read those fields and treat a zombie (state Z) as gone. waitOwnTime
 * pairs a wall clock with the scheduler wait time that processorWaitMs reads.
 */
#include "processes.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include "wait.h"

namespace testing_support {

QString programBinary(const QString &name)
{
    QString dir = qEnvironmentVariable("RERI_BINARY_DIR");
    if (dir.isEmpty())
        dir = QCoreApplication::applicationDirPath() + "/..";
    const QString path = QDir::cleanPath(dir + "/bin/" + name);
    return QFileInfo(path).isExecutable() ? path : QString();
}

int startPlcStandIn(QProcess &sim, const QStringList &arguments)
{
    sim.start(programBinary(QStringLiteral("plcsim")), QStringList{QStringLiteral("--port"), QStringLiteral("0")} + arguments);
    QByteArray out;
    // Reads until a newline comes or no output arrives within kProcessWaitMs. The port is the text
    // after the last colon, so a line ending in ":40123" gives 40123, and no output gives 0.
    while (!out.contains('\n') && sim.waitForReadyRead(kProcessWaitMs))
        out += sim.readAllStandardOutput();
    return out.mid(out.lastIndexOf(':') + 1).trimmed().toInt();
}

QByteArray commandLine(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/cmdline").arg(pid));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

double processorWaitMs(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/task/%1/schedstat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = f.readAll().split(' ');
    // The second schedstat field is the run-queue wait in nanoseconds, so 2500000 gives 2.5 ms; a
    // file with fewer fields gives 0.
    return fields.size() >= 2 ? fields.at(1).toDouble() / 1e6 : 0;
}

bool waitOwnTime(qint64 pid, int ms)
{
    QElapsedTimer t;
    t.start();
    const double waitedBefore = processorWaitMs(pid);
    // Wait time gained since the start is taken off the elapsed time: 300 ms elapsed with 100 ms
    // waited counts as 200, which is short of ms = 250.
    return waitFor([&] { return double(t.elapsed()) - (processorWaitMs(pid) - waitedBefore) >= ms; }, kProcessWaitMs);
}

namespace {

// The fields of /proc/<pid>/stat after the command name: state, parent, ...
QList<QByteArray> statFields(const QString &pid)
{
    QFile f("/proc/" + pid + "/stat");
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray stat = f.readAll();
    // The command name may itself hold spaces or ')', so the fields start two bytes past the last
    // ')', after the bracket and its space.
    const int close = stat.lastIndexOf(')');
    if (close < 0)
        return {};
    return stat.mid(close + 2).split(' ');
}

}  // namespace

bool processAlive(qint64 pid)
{
    if (pid <= 0)
        return false;
    const QList<QByteArray> fields = statFields(QString::number(pid));
    return !fields.isEmpty() && fields.at(0) != "Z";
}

namespace {

// The live processes whose stat field (counted after the command name) holds value.
std::vector<qint64> processesWith(int field, qint64 value)
{
    std::vector<qint64> found;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 p = entry.toLongLong(&number);
        if (!number)
            continue;
        const QList<QByteArray> fields = statFields(entry);
        // Field 0 is the state, 1 the parent and 2 the process group; a process with too few
        // fields is skipped.
        if (fields.size() > field && fields.at(field).toLongLong() == value && fields.at(0) != "Z")
            found.push_back(p);
    }
    return found;
}

}  // namespace

std::vector<qint64> childrenOf(qint64 pid)
{
    return processesWith(1, pid);
}

std::vector<qint64> groupMembers(qint64 pgid)
{
    return processesWith(2, pgid);
}

void endProcess(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(20000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

}  // namespace testing_support
