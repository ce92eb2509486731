#include "zklib_db.h"

#include "firebird/dataset.h"
#include "firebird/format.h"

namespace {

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
            if (f.dataType() == firebird::FieldType::Boolean)
                continue;
            const QString text = plainText(f);
            lines << f.fieldName() + QLatin1Char('=') + text;
        }
    } catch (...) {
    }
}
