#include "platform/singleinstance.h"

#include <QDir>
#include <QStandardPaths>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform {
namespace {

int openLockFile(const QString &path)
{
    // Close-on-exec: programs started by this one must not inherit (and keep) the lock.
    int fd;
    do {
        fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

bool lockRetrying(int fd, int operation)
{
    int rc;
    do {
        rc = ::flock(fd, operation);
    } while (rc != 0 && errno == EINTR);
    return rc == 0;
}

// A shared lock waits only while a start that must be the only one holds the file
// exclusively for a moment; it never waits without end.
bool lockShared(int fd)
{
    for (int attempt = 0; attempt < 500; ++attempt) {
        if (lockRetrying(fd, LOCK_SH | LOCK_NB))
            return true;
        if (errno != EWOULDBLOCK)
            return false;
        QThread::msleep(10);
    }
    return false;
}

void closeFd(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

}  // namespace

SingleInstanceLock::~SingleInstanceLock()
{
    release();
}

void SingleInstanceLock::release()
{
    closeFd(fd_);  // closing the last descriptor drops the lock
}

QString SingleInstanceLock::runtimeFolder()
{
    QString dir = qEnvironmentVariable("RERI_RUNTIME_DIR");
    if (dir.isEmpty())
        dir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (dir.isEmpty())
        dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    return dir;
}

QString SingleInstanceLock::lockFilePath(const QString &name)
{
    return runtimeFolder() + "/" + name + ".lock";
}

SingleInstanceLock::Result SingleInstanceLock::acquire(const QString &name, bool mustBeOnly)
{
    release();
    if (name.isEmpty() || name.contains('/') || name.contains(QLatin1String("..")))
        return Result::Error;
    const QString folder = runtimeFolder();
    if (!QDir().mkpath(folder))
        return Result::Error;

    int fd = openLockFile(lockFilePath(name));
    if (fd < 0)
        return Result::Error;

    if (!mustBeOnly) {
        if (!lockShared(fd)) {
            closeFd(fd);
            return Result::Error;
        }
        fd_ = fd;
        return Result::Acquired;
    }

    // Starts that must be the only one pass a gate one at a time, so that none of them can take
    // the lock exclusively while another one turns its exclusive lock into a shared one.
    int gate = openLockFile(runtimeFolder() + "/" + name + ".start");
    if (gate < 0 || !lockRetrying(gate, LOCK_EX)) {
        closeFd(gate);
        closeFd(fd);
        return Result::Error;
    }
    Result result = Result::Acquired;
    if (!lockRetrying(fd, LOCK_EX | LOCK_NB))
        result = errno == EWOULDBLOCK ? Result::AlreadyRunning : Result::Error;
    else if (!lockRetrying(fd, LOCK_SH))  // from now on shared with starts that have arguments
        result = Result::Error;
    closeFd(gate);
    if (result != Result::Acquired) {
        closeFd(fd);
        return result;
    }
    fd_ = fd;
    return Result::Acquired;
}

}  // namespace platform
