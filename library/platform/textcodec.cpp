#include "platform/textcodec.h"

#include <QFileInfo>
#include <QRandomGenerator>
#include <cstdio>
#include <unistd.h>

namespace platform {
namespace {

// Code points of 0x80..0x9F in Windows-1252; the five unused codes keep their C1 value.
constexpr char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

char encodeOne(char16_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return static_cast<char>(c);
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] == c)
            return static_cast<char>(0x80 + i);
    return '?';
}

}  // namespace

QByteArray toCp1252(const QString &text)
{
    QByteArray out;
    out.resize(text.size());
    for (qsizetype i = 0; i < text.size(); ++i)
        out[i] = encodeOne(text.at(i).unicode());
    return out;
}

bool fitsCp1252(const QString &text)
{
    for (QChar c : text)
        if (c != u'?' && encodeOne(c.unicode()) == '?')
            return false;
    return true;
}

QString fromCp1252(const QByteArray &bytes)
{
    QString out;
    out.resize(bytes.size());
    QChar *d = out.data();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes.at(i));
        d[i] = (b >= 0x80 && b < 0xA0) ? QChar(kHigh[b - 0x80]) : QChar(b);
    }
    return out;
}

QStringList splitLines(const QString &text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c == u'\r' || c == u'\n') {
            lines << text.mid(start, i - start);
            if (c == u'\r' && i + 1 < n && text.at(i + 1) == u'\n')
                ++i;
            start = i + 1;
        }
    }
    if (start < n)
        lines << text.mid(start);
    return lines;
}

QString joinLinesCrLf(const QStringList &lines)
{
    QString out;
    for (const QString &l : lines) {
        out += l;
        out += QStringLiteral("\r\n");
    }
    return out;
}

bool readCp1252File(const QString &path, QString *text)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    *text = fromCp1252(f.readAll());
    return f.error() == QFile::NoError;
}

QString fileErrorText(QFileDevice::FileError error)
{
    switch (error) {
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
    if (isOpen() || (mode & QIODevice::ReadOnly) || !(mode & QIODevice::WriteOnly))
        return false;
    error_ = QFileDevice::NoError;
    // A symbolic link stays: the file it names is written.
    QFileInfo ziel(target_);
    for (int tiefe = 0; ziel.isSymLink() && tiefe < 16; ++tiefe)
        ziel.setFile(ziel.symLinkTarget());
    target_ = ziel.filePath();
    if (ziel.exists() && (ziel.isDir() || !ziel.isWritable())) {
        error_ = QFileDevice::PermissionsError;
        return false;
    }
    // Created as any new file of the program is (0666 less the umask), under a free name.
    const QString stamm = ziel.absolutePath() + QStringLiteral("/.") + ziel.fileName() + QLatin1Char('.');
    for (int versuch = 0; versuch < 100; ++versuch) {
        temporary_.setFileName(stamm + QString::number(QRandomGenerator::global()->bounded(0x1000000u), 36));
        if (temporary_.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered))
            return QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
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
    if (!isOpen() || !temporary_.isOpen()) {
        if (error_ == QFileDevice::NoError)
            error_ = QFileDevice::OpenError;
        return false;
    }
    if (error_ == QFileDevice::NoError && permissions_ == FilePermissions::KeepOld && QFileInfo::exists(target_))
        temporary_.setPermissions(QFileInfo(target_).permissions());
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
    if (temporary_.isOpen()) {
        temporary_.close();
        QFile::remove(temporary_.fileName());
    }
    if (isOpen())
        QIODevice::close();
}

bool writeCp1252File(const QString &path, const QString &text, FilePermissions permissions, QString *reason)
{
    WholeFileWriter f(path, permissions);
    const QByteArray bytes = toCp1252(text);
    if (f.open() && f.write(bytes) == bytes.size() && f.commit())
        return true;
    if (reason)
        *reason = f.errorText();
    return false;
}

}  // namespace platform
