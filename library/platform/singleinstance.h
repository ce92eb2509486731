#pragma once
// The single-instance rule of the programs: a lock file per program name in the user's runtime
// folder, taken with flock. Every running instance holds it shared; a start that must be the
// only one first tries it exclusively and is refused while another instance holds it.
// The lock lives as long as the object (the operating system drops it at process end).
#include <QString>

namespace platform {

class SingleInstanceLock {
public:
    enum class Result { Acquired, AlreadyRunning, Error };

    SingleInstanceLock() = default;
    ~SingleInstanceLock();
    SingleInstanceLock(const SingleInstanceLock &) = delete;
    SingleInstanceLock &operator=(const SingleInstanceLock &) = delete;

    // Takes the lock of `name`. With `mustBeOnly` the start is refused (AlreadyRunning) while any
    // other instance holds the lock; without it the lock is shared with every other instance.
    Result acquire(const QString &name, bool mustBeOnly);
    void release();
    bool isHeld() const { return fd_ >= 0; }

    // RERI_RUNTIME_DIR, else XDG_RUNTIME_DIR, else the platform's runtime location.
    static QString runtimeFolder();
    static QString lockFilePath(const QString &name);

private:
    int fd_ = -1;
};

}  // namespace platform
