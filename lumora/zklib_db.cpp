#include "zklib_db.h"

#include <ibase.h>

#include "firebird/dataset.h"
#include "firebird/format.h"
#include "zklib_str.h"

namespace {

// Whether a field of this kind is written. Not written: Booleans, 64-bit integers and
// fixed-length texts (CHAR of a character set). Written: 16- and 32-bit integers, exact
// decimals of any width, floating point, date, time, time stamp, varying texts and texts of
// bytes (OCTETS, fixed or varying), memos and other BLOBs.
bool wirdGeschrieben(const firebird::Field &f)
{
    switch (f.sqlType()) {
    case SQL_BOOLEAN:
        return false;
    case SQL_INT64:
        return f.scale() > 0;
    case SQL_TEXT:
        return f.octets();
    default:
        break;
    }
    return true;
}

QString plainText(const firebird::Field &f)
{
    if (f.isNull())
        return QString();
    switch (f.dataType()) {
    case firebird::FieldType::Integer:
        return QString::number(f.asInt64());
    case firebird::FieldType::Numeric:
    case firebird::FieldType::Float:
        return firebird::formatPlainFloat(f.asDouble());
    case firebird::FieldType::Date:
        return firebird::formatDateTime(QStringLiteral("dd.mm.yyyy"), f.asDateTime());
    case firebird::FieldType::Time:
        return firebird::formatDateTime(QStringLiteral("hh:nn:ss"), f.asDateTime());
    case firebird::FieldType::DateTime:
        return firebird::formatDateTime(QString(), f.asDateTime());
    case firebird::FieldType::Text:
    case firebird::FieldType::Boolean:
        break;
    }
    return f.asText();
}

}  // namespace

void RecordToIniLines(firebird::Dataset &dataset, const QString &section, QStringList &lines)
{
    lines << QLatin1Char('[') + section + QLatin1Char(']');
    try {
        if (!dataset.isOpen() || dataset.isEmpty())
            return;
        for (int i = 0; i < dataset.fieldCount(); ++i) {
            const firebird::Field &f = dataset.field(i);
            if (!wirdGeschrieben(f))
                continue;
            const QString text = plainText(f);
            // a memo's lines as one quoted comma list, so that the section keeps one line per field
            lines << f.fieldName() + QLatin1Char('=') + (f.isMemo() ? LinesToCsv(text) : text);
        }
    } catch (...) {
    }
}
