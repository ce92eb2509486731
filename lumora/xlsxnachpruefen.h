#pragma once
// Reading a finished XLSX workbook back: a small ZIP reader of the stored and deflated parts,
// also in ZIP64, that checks what the writer put into the file.
#include <QString>
#include <QtGlobal>
#include <vector>

// Reads the finished workbook back: every part inflates whole and ends with the end tag of its
// root element, and sheet n holds rows[n - 1] closed rows. libxlsxwriter writes each part
// through a temporary file whose writes it does not check: on a full disk a part is cut short,
// and once the sheet's row file is closed there is room again for the end tags and the rest of
// the workbook, so a sheet can end well-formed-looking without its last rows. Returns the German
// reason of a fault, or nothing.
QString xlsxNachpruefen(const QString &name, const std::vector<qint64> &rows);
