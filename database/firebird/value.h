#pragma once
// A typed value of a parameter or field: null, integer, floating point, exact decimal (a scaled
// integer), date-time (day number), text or raw bytes. Conversions between the kinds follow the
// program's decimal separator.
#include <QByteArray>
#include <QString>

#include "platform/datetime.h"

namespace firebird {

class Value {
public:
    enum class Kind { Null, Int, Double, Numeric, DateTime, Text, Bytes };

    Value() = default;
    Value(int v) : kind_(Kind::Int), int_(v) {}
    Value(qint64 v) : kind_(Kind::Int), int_(v) {}
    Value(double v) : kind_(Kind::Double), double_(v) {}
    Value(const QString &text) : kind_(Kind::Text), text_(text) {}
    Value(const char *text) : kind_(Kind::Text), text_(QString::fromUtf8(text)) {}
    static Value dateTime(TDateTime t);
    static Value numeric(qint64 raw, int scale);  // raw x 10^scale, scale <= 0 as Firebird counts it
    static Value bytes(const QByteArray &b);

    Kind kind() const { return kind_; }
    bool isNull() const { return kind_ == Kind::Null; }
    int scale() const { return scale_; }
    qint64 raw() const { return int_; }  // the scaled integer of Numeric and the value of Int

    // Conversions; a null gives 0 or the empty text. Text that is no number or date throws Error.
    qint64 toInt64() const;
    double toDouble() const;
    TDateTime toDateTime() const;
    QString toText() const;
    QByteArray toBytes() const;  // text as Windows-1252

    bool operator==(const Value &other) const;

private:
    Kind kind_ = Kind::Null;
    qint64 int_ = 0;
    double double_ = 0;
    int scale_ = 0;
    QString text_;
    QByteArray bytes_;
};

// 10^n for n in 0..18.
qint64 powerOfTen(int n);
// Parses a number written with the decimal separator or a point; false when it is none (also
// for "nan", "inf" and numbers beyond the range of a double).
bool parseNumber(const QString &text, double *out);
// Parses "dd.mm.yyyy", "dd.mm.yyyy hh:nn" or "dd.mm.yyyy hh:nn:ss"; false when it is none.
bool parseDateTime(const QString &text, TDateTime *out);

}  // namespace firebird
