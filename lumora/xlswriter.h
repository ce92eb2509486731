#pragma once
// The old binary Excel workbook (BIFF8 inside a compound document), written by the program.
// Cells: text (LABEL), number (NUMBER with a format of its decimals), Boolean (BOOLERR) and
// date-time (NUMBER with a date format); bold through a second font. A sheet holds at most
// 65536 rows and 256 columns: more fail with an error and write no file.
#include <QString>
#include <memory>

class WorkbookWriter;

std::unique_ptr<WorkbookWriter> openXlsWriter(const QString &fileName);
