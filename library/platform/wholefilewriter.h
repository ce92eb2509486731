#pragma once
// Files written whole or not at all, and the German reasons of file errors.
#include <QFile>
#include <QIODevice>
#include <QString>

namespace platform {

// The permissions a file gets when it replaces an older file of its name.
enum class FilePermissions {
    KeepOld,     // those of the older file (the settings file and the program's own files)
    OfNewFile,   // those of any new file of the program (0666 less the umask), also over an
                 // older file: exports and archives that are handed on
};

// The German reason of a file error, for messages.
QString fileErrorText(QFileDevice::FileError error);

// A file written whole or not at all, the one way the programs write a file whole. The bytes go
// unbuffered into a new file beside the target and every write is checked; commit() syncs it and
// renames it over the target only when every write succeeded. Without commit(), or when it
// fails, the new file is removed and an older file of the name stays as it was. (A buffered
// QSaveFile does not do: its commit() misses a failed final flush, a full disk, and puts the
// cut-off file in place of the old one.)
class WholeFileWriter : public QIODevice {
public:
    explicit WholeFileWriter(const QString &fileName, FilePermissions permissions = FilePermissions::KeepOld);
    ~WholeFileWriter() override;
    WholeFileWriter(const WholeFileWriter &) = delete;
    WholeFileWriter &operator=(const WholeFileWriter &) = delete;

    // Creates the new file (mode WriteOnly); false when it cannot be created or the target is
    // not writable.
    bool open(OpenMode mode = QIODevice::WriteOnly) override;
    // The new file's name, for a library that writes the file by name itself; its writes are
    // its own to check.
    QString temporaryFileName() const { return temporary_.fileName(); }
    const QString &targetFileName() const { return target_; }
    // Checks every write, syncs, closes and renames the new file over the target.
    bool commit();
    // Drops the new file; the target stays as it was. close() does the same.
    void cancelWriting();
    void close() override { cancelWriting(); }
    bool isSequential() const override { return true; }
    QFileDevice::FileError error() const { return error_; }
    QString errorText() const { return fileErrorText(error_); }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 len) override;

private:
    void discard();
    QString target_;
    FilePermissions permissions_;
    QFile temporary_;
    QFileDevice::FileError error_ = QFileDevice::NoError;
};

}  // namespace platform
