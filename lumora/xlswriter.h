#pragma once
// The old binary Excel workbook (BIFF8 inside a compound document), written by the program.
// Cells: text (LABEL), number (NUMBER with a format of its decimals), Boolean (BOOLERR) and
// date-time (NUMBER with a date format); bold through a second font.
#include <QByteArray>
#include <QString>

class Workbook;

// Throws std::runtime_error when the workbook does not fit the format (more than 65536 rows or
// 256 columns) or the file cannot be written.
void writeXlsWorkbook(const Workbook &workbook, const QString &fileName);

// The compound document holding one stream named "Workbook" with the given bytes.
QByteArray compoundDocument(const QByteArray &workbookStream);
