/*
 * Converts between QString and Windows-1252 bytes one UTF-16 unit per byte, splits text at any
 * line end, joins it with CR LF, and reads or writes whole 1252 files. Codes 0x80..0x9F go through
 * the kHigh table in both directions; every other byte maps to the code point of the same value.
 */
#include "platform/textcodec.h"

#include <QFile>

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
    // Only the 32 codes of kHigh need a search; anything else, such as a character above 0xFF that
    // is not in the table or a surrogate half, becomes '?'.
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
    // One byte per UTF-16 unit, so a character outside the basic plane becomes two '?'.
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
            // CR followed by LF is one line end: for "a\r\nb" the loop cuts "a" at i=1, steps to
            // i=2, sets start to 3, and "b" is added after the loop.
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
    // The error is checked after readAll, so a failed read returns false while *text already holds
    // what was read.
    return f.error() == QFile::NoError;
}

bool writeCp1252File(const QString &path, const QString &text, FilePermissions permissions, QString *reason)
{
    WholeFileWriter f(path, permissions);
    const QByteArray bytes = toCp1252(text);
    // Each step runs only when the one before succeeded; on any failure the writer's destructor
    // removes the new file.
    if (f.open() && f.write(bytes) == bytes.size() && f.commit())
        return true;
    if (reason)
        *reason = f.errorText();
    return false;
}

}  // namespace platform
