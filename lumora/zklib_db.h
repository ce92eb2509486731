#pragma once
// Record export: the current record of a dataset as one settings-file section.
#include <QString>
#include <QStringList>

namespace firebird {
class Dataset;
}

// Appends "[" + section + "]" and one line "FIELD=text" per field of the current record, in
// field order, with the field's plain text (integers as digits, numbers in the general form
// with the decimal separator, dates "dd.mm.yyyy", date-times with the time unless midnight,
// null as empty text). A memo (text BLOB) is written as its lines, each between double quotes,
// separated by commas; another BLOB as its bytes. Boolean, 64-bit integer and fixed-length text
// fields write no line. Any failure ends the operation silently; the lines appended so far stay.
void RecordToIniLines(firebird::Dataset &dataset, const QString &section, QStringList &lines);
