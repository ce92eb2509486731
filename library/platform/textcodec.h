#pragma once
// The 8-bit text of the files the suite shares with people and other installations:
// Windows-1252 with CR LF line ends.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include "platform/wholefilewriter.h"

namespace platform {

QByteArray toCp1252(const QString &text);      // characters outside 1252 become '?'
QString fromCp1252(const QByteArray &bytes);   // the five unused codes map to U+0081.. as in Windows
// True when every character of the text has a code in Windows-1252 (toCp1252 keeps it).
bool fitsCp1252(const QString &text);

// Splits file content at CR LF, CR or LF; a line end at the very end adds no empty line.
QStringList splitLines(const QString &text);
// Joins lines with CR LF, one after every line.
QString joinLinesCrLf(const QStringList &lines);

// Reads / writes a whole 1252 text file; writing goes through WholeFileWriter. On failure
// *reason (when given) holds the German reason.
bool readCp1252File(const QString &path, QString *text);
bool writeCp1252File(const QString &path, const QString &text, FilePermissions permissions = FilePermissions::KeepOld,
                     QString *reason = nullptr);

}  // namespace platform
