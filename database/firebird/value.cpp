/*
 * Implements Value's constructors and conversions and the text parsers behind them. A Value keeps
 * its content in one member chosen by its kind (int_ with scale_ for Int and Numeric, double_ for
 * Double and DateTime, text_ or bytes_), and each conversion switches on the kind. Text and Bytes
 * fall back on parseNumber or parseDateTime and throw Error when the text does not parse. Exact
 * decimals divide by powerOfTen, so a scale beyond 18 digits throws.
 */
#include "firebird/value.h"

#include <QRegularExpression>
#include <cmath>

#include "firebird/error.h"
#include "firebird/format.h"
#include "platform/textcodec.h"
#include "zklib_str.h"

namespace firebird {

qint64 powerOfTen(int n)
{
    // 10^18 is the largest power of ten that fits in a qint64, hence 19 entries.
    static const qint64 table[] = {1LL, 10LL, 100LL, 1000LL, 10000LL, 100000LL, 1000000LL, 10000000LL,
                                   100000000LL, 1000000000LL, 10000000000LL, 100000000000LL,
                                   1000000000000LL, 10000000000000LL, 100000000000000LL,
                                   1000000000000000LL, 10000000000000000LL, 100000000000000000LL,
                                   1000000000000000000LL};
    // Numeric callers pass -scale_, so a positive scale gives a negative n and throws here too.
    if (n < 0 || n > 18)
        throw Error(QStringLiteral("Skala %1 wird nicht unterstützt").arg(n));
    return table[n];
}

bool parseNumber(const QString &text, double *out)
{
    QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    // Both the program's separator and a comma become a point: "3,5" gives 3.5, while "1.234,5"
    // becomes "1.234.5" and fails.
    t.replace(DecimalSeparator, QLatin1Char('.'));
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = t.toDouble(&ok);
    // "nan", "inf" and numbers beyond the double range are no values a person means
    if (!ok || !std::isfinite(v))
        return false;
    *out = v;
    return true;
}

bool parseDateTime(const QString &text, TDateTime *out)
{
    static const QRegularExpression re(QStringLiteral(
        "^\\s*(\\d{1,2})\\.(\\d{1,2})\\.(\\d{2}|\\d{4})(?:\\s+(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2}))?)?\\s*$"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return false;
    int year = m.captured(3).toInt();
    // Two-digit years all fall in 2000..2099: "05.03.24" is 2024, "99" is 2099.
    if (m.captured(3).size() == 2)
        year += 2000;
    TDateTime date = 0, time = 0;
    // Captures are day, month, year, so month is passed second; tryEncodeDate decides which dates
    // exist.
    if (!platform::tryEncodeDate(year, m.captured(2).toInt(), m.captured(1).toInt(), &date))
        return false;
    // An absent seconds group captures empty text, which toInt reads as 0: "1.2.2024 8:30" is
    // 8:30:00.
    if (!m.captured(4).isEmpty()
        && !platform::tryEncodeTime(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), 0, &time))
        return false;
    *out = date + time;
    return true;
}

Value Value::dateTime(TDateTime t)
{
    Value v;
    v.kind_ = Kind::DateTime;
    v.double_ = t;
    return v;
}

Value Value::numeric(qint64 raw, int scale)
{
    Value v;
    v.kind_ = Kind::Numeric;
    v.int_ = raw;
    v.scale_ = scale;
    return v;
}

Value Value::bytes(const QByteArray &b)
{
    Value v;
    v.kind_ = Kind::Bytes;
    v.bytes_ = b;
    return v;
}

qint64 Value::toInt64() const
{
    switch (kind_) {
    case Kind::Null:
        return 0;
    case Kind::Int:
        return int_;
    case Kind::Numeric:
        // Rounds half away from zero: raw 12345 at scale -2 gives 123, raw -250 at scale -2 (-2.5)
        // gives -3.
        return std::llround(static_cast<double>(int_) / static_cast<double>(powerOfTen(-scale_)));
    case Kind::Double:
    case Kind::DateTime:
        // A date-time gives its rounded day number, so 45000.5 (noon) gives 45001.
        return std::llround(double_);
    case Kind::Text:
    case Kind::Bytes:
        break;
    }
    const double d = toDouble();
    return std::llround(d);
}

double Value::toDouble() const
{
    switch (kind_) {
    case Kind::Null:
        return 0;
    case Kind::Int:
        return static_cast<double>(int_);
    case Kind::Numeric:
        return static_cast<double>(int_) / static_cast<double>(powerOfTen(-scale_));
    case Kind::Double:
    case Kind::DateTime:
        return double_;
    case Kind::Text:
    case Kind::Bytes:
        break;
    }
    // Bytes decode as Windows-1252 first. An empty Text is not Null: it parses as no number and
    // throws.
    const QString t = toText();
    double d = 0;
    if (!parseNumber(t, &d))
        throw Error(QStringLiteral("'%1' ist keine gültige Zahl").arg(t));
    return d;
}

TDateTime Value::toDateTime() const
{
    if (kind_ == Kind::Text || kind_ == Kind::Bytes) {
        const QString t = toText();
        TDateTime d = 0;
        if (!parseDateTime(t, &d))
            throw Error(QStringLiteral("'%1' ist kein gültiges Datum").arg(t));
        return d;
    }
    return toDouble();
}

QString Value::toText() const
{
    switch (kind_) {
    case Kind::Null:
        return QString();
    case Kind::Int:
        return QString::number(int_);
    case Kind::Numeric:
        return formatScaled(int_, -scale_);
    case Kind::Double:
        return formatPlainFloat(double_);
    case Kind::DateTime:
        return formatDateTime(QString(), double_);
    case Kind::Text:
        return text_;
    case Kind::Bytes:
        return platform::fromCp1252(bytes_);
    }
    return QString();
}

QByteArray Value::toBytes() const
{
    // Every other kind goes through its text, so Null gives an empty array.
    if (kind_ == Kind::Bytes)
        return bytes_;
    return platform::toCp1252(toText());
}

bool Value::operator==(const Value &other) const
{
    // Kinds must match: Int 1 and Double 1.0 differ, and so do Numeric 100 at scale -2 and 10 at
    // scale -1.
    if (kind_ != other.kind_)
        return false;
    switch (kind_) {
    case Kind::Null:
        return true;
    case Kind::Int:
        return int_ == other.int_;
    case Kind::Numeric:
        return int_ == other.int_ && scale_ == other.scale_;
    case Kind::Double:
    case Kind::DateTime:
        // a NaN is the same value as another NaN, though it compares equal to nothing
        return double_ == other.double_ || (std::isnan(double_) && std::isnan(other.double_));
    case Kind::Text:
        return text_ == other.text_;
    case Kind::Bytes:
        return bytes_ == other.bytes_;
    }
    return false;
}

}  // namespace firebird
