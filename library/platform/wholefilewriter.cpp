/*
 * Writes a file whole through a hidden new file beside the target: open() follows symbolic links
 * and creates that file exclusively, writeData() loops until every byte of a write is in it, and
 * commit() copies permissions, syncs, closes and renames it over the target. Any failure stays in
 * error_, which blocks later writes and the rename. discard(), run by close(), cancelWriting() and
 * the destructor, removes a new file that was not committed. fileErrorText turns the error into a
 * German message.
 */
#include "platform/wholefilewriter.h"

#include <QFileInfo>
#include <QRandomGenerator>
#include <cstdio>
#include <unistd.h>

namespace platform {

QString fileErrorText(QFileDevice::FileError error)
{
    switch (error) {
    // No error gives an empty text, so errorText() is empty after success.
    case QFileDevice::NoError:
        return QString();
    case QFileDevice::OpenError:
    case QFileDevice::PermissionsError:
        return QStringLiteral("Die Datei kann nicht angelegt werden (keine Schreibrechte im Ordner, Ordner nicht "
                              "vorhanden oder Datei in Benutzung)");
    case QFileDevice::WriteError:
    case QFileDevice::ResourceError:
    case QFileDevice::ResizeError:
        return QStringLiteral("Schreibfehler (Datenträger voll?)");
    case QFileDevice::RenameError:
    case QFileDevice::CopyError:
        return QStringLiteral("Die fertige Datei kann nicht an ihren Platz gebracht werden");
    default:
        break;
    }
    return QStringLiteral("Dateifehler");
}

WholeFileWriter::WholeFileWriter(const QString &fileName, FilePermissions permissions)
    : target_(fileName), permissions_(permissions)
{
}

WholeFileWriter::~WholeFileWriter()
{
    discard();
}

bool WholeFileWriter::open(OpenMode mode)
{
    // Refuses a second open and any mode that reads, since readData always fails; error_ is reset
    // only once the mode is accepted.
    if (isOpen() || (mode & QIODevice::ReadOnly) || !(mode & QIODevice::WriteOnly))
        return false;
    error_ = QFileDevice::NoError;
    // A symbolic link stays: the file it names is written.
    QFileInfo ziel(target_);
    // Follows at most 16 links, so a loop of links ends; target_ becomes the last name, and the
    // rename replaces the file the link names while the link itself stays.
    for (int tiefe = 0; ziel.isSymLink() && tiefe < 16; ++tiefe)
        ziel.setFile(ziel.symLinkTarget());
    target_ = ziel.filePath();
    // An existing directory or read-only file is refused before any new file is made; a missing
    // target is allowed.
    if (ziel.exists() && (ziel.isDir() || !ziel.isWritable())) {
        error_ = QFileDevice::PermissionsError;
        return false;
    }
    // Created as any new file of the program is (0666 less the umask), under a free name.
    const QString stamm = ziel.absolutePath() + QStringLiteral("/.") + ziel.fileName() + QLatin1Char('.');
    for (int versuch = 0; versuch < 100; ++versuch) {
        // A dot before the target's name and a random base-36 suffix below 0x1000000, in the
        // target's own folder so the later rename stays on one filesystem.
        temporary_.setFileName(stamm + QString::number(QRandomGenerator::global()->bounded(0x1000000u), 36));
        if (temporary_.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered))
            return QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
        // NewOnly fails on a taken name, which is retried; when the open failed and no file of
        // that name exists, the cause is not a clash and retrying stops.
        if (!temporary_.exists())
            break;
    }
    error_ = QFileDevice::OpenError;
    return false;
}

qint64 WholeFileWriter::writeData(const char *data, qint64 len)
{
    if (error_ != QFileDevice::NoError)
        return -1;
    // A write across a full disk writes part and reports no error: the rest is written again,
    // which then fails.
    for (qint64 geschrieben = 0; geschrieben < len;) {
        const qint64 n = temporary_.write(data + geschrieben, len - geschrieben);
        if (n <= 0) {
            // A zero or negative count without a QFile error is still kept as WriteError, so
            // error_ never stays NoError after a failed write.
            error_ = temporary_.error() != QFileDevice::NoError ? temporary_.error() : QFileDevice::WriteError;
            setErrorString(temporary_.errorString());
            return -1;
        }
        geschrieben += n;
    }
    return len;
}

bool WholeFileWriter::commit()
{
    // Without a successful open, OpenError is recorded unless an earlier error is already kept.
    if (!isOpen() || !temporary_.isOpen()) {
        if (error_ == QFileDevice::NoError)
            error_ = QFileDevice::OpenError;
        return false;
    }
    // With KeepOld an existing target passes its permissions on; with OfNewFile the file keeps
    // those it was created with.
    if (error_ == QFileDevice::NoError && permissions_ == FilePermissions::KeepOld && QFileInfo::exists(target_))
        temporary_.setPermissions(QFileInfo(target_).permissions());
    // The data is synced before the rename, so the target's name never points at unsynced bytes;
    // each later step runs only while error_ is still NoError.
    if (error_ == QFileDevice::NoError && ::fsync(temporary_.handle()) != 0)
        error_ = QFileDevice::WriteError;
    temporary_.close();
    if (error_ == QFileDevice::NoError && temporary_.error() != QFileDevice::NoError)
        error_ = temporary_.error();
    // rename() replaces the target in one step: other programs see the old file or the new one.
    if (error_ == QFileDevice::NoError &&
        std::rename(QFile::encodeName(temporary_.fileName()).constData(), QFile::encodeName(target_).constData()) != 0)
        error_ = QFileDevice::RenameError;
    QIODevice::close();
    // On any failure the new file is removed and the target stays as it was.
    if (error_ != QFileDevice::NoError) {
        QFile::remove(temporary_.fileName());
        return false;
    }
    return true;
}

void WholeFileWriter::cancelWriting()
{
    discard();
}

void WholeFileWriter::discard()
{
    // After commit() the new file is already closed, so a committed file, now under the target's
    // name, is never removed here.
    if (temporary_.isOpen()) {
        temporary_.close();
        QFile::remove(temporary_.fileName());
    }
    if (isOpen())
        QIODevice::close();
}

}  // namespace platform
