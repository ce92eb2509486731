#pragma once
// What a test looks at when a program writes a file whole: the file's permission bits, the
// process's umask for the time of a test, and every name in a folder (hidden files included, so
// that a temporary file left behind is seen).
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <sys/stat.h>

namespace testing_support {

// The permission bits of a file (07777), or -1 when it does not exist.
inline int fileMode(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return static_cast<int>(st.st_mode & 07777);
}

// Puts an older file of the given content and permissions at path (mode -1: no file there).
// False when it cannot.
inline bool olderFile(const QString &path, int mode, const QByteArray &content = "alt")
{
    QFile::remove(path);
    if (mode < 0)
        return true;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
        return false;
    f.close();
    return ::chmod(QFile::encodeName(path).constData(), static_cast<mode_t>(mode)) == 0;
}

// Sets the umask while it lives.
class Umask {
public:
    explicit Umask(mode_t mask) : previous_(::umask(mask)) {}
    ~Umask() { ::umask(previous_); }
    Umask(const Umask &) = delete;
    Umask &operator=(const Umask &) = delete;

private:
    mode_t previous_;
};

// The files below a folder that this process holds open (deleted ones included, which hold their
// disk space until they are closed).
inline QStringList openFilesIn(const QString &folder)
{
    QStringList offen;
    const QString fds = QStringLiteral("/proc/self/fd");
    for (const QString &fd : QDir(fds).entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
        const QString ziel = QFile::symLinkTarget(fds + QLatin1Char('/') + fd);
        if (ziel.startsWith(folder + QLatin1Char('/')))
            offen << ziel;
    }
    return offen;
}

// Every entry of a folder but "." and "..", sorted.
inline QStringList folderEntries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

}  // namespace testing_support
