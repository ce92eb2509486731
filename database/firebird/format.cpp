/*
 * Renders numbers and date-times as text in the forms' formats. formatFloat reads the digit
 * pattern of a format's first section. formatFloatText wraps that pattern in the text around it
 * and picks a negative or zero section. formatScaled writes an exact decimal from its integer and
 * scale without floating point, and formatDateTime cuts the time to the unit it shows before
 * walking the format's letters.
 */
#include "firebird/format.h"

#include <cmath>

#include "zklib_str.h"

namespace firebird {

QString formatFloat(const QString &format, double value)
{
    if (format.isEmpty())
        return formatPlainFloat(value);
    // Only the first section counts; a "," is neither a digit nor counted here, so it groups
    // nothing.
    const QString section = format.section(QLatin1Char(';'), 0, 0);
    const int point = section.indexOf(QLatin1Char('.'));
    const QString integerPart = point < 0 ? section : section.left(point);
    const QString fractionPart = point < 0 ? QString() : section.mid(point + 1);
    int minInteger = integerPart.count(QLatin1Char('0'));
    int minDecimals = 0, maxDecimals = 0;
    // A "0" after the point makes every decimal up to it required, a "#" only allowed: "0.0#"
    // gives minDecimals 1 and maxDecimals 2, so 2.5 shows one decimal and 2.567 shows 2.57.
    for (QChar c : fractionPart) {
        if (c == QLatin1Char('0')) {
            ++maxDecimals;
            minDecimals = maxDecimals;
        } else if (c == QLatin1Char('#')) {
            ++maxDecimals;
        }
    }
    // Halves away from zero, as the original formatting rounds.
    const double factor = std::pow(10.0, maxDecimals);
    double rounded = std::round(std::fabs(value) * factor) / factor;
    QString digits = QString::number(rounded, 'f', maxDecimals);
    QString whole = digits, fraction;
    const int dot = digits.indexOf(QLatin1Char('.'));
    if (dot >= 0) {
        whole = digits.left(dot);
        fraction = digits.mid(dot + 1);
    }
    while (fraction.size() > minDecimals && fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);
    // A lone zero before the point disappears when the pattern asks for no integer digit ("#.00"
    // turns 0.5 into the separator and 50); if nothing at all is left, the result becomes "0".
    if (whole == QLatin1String("0") && minInteger == 0)
        whole.clear();
    while (whole.size() < minInteger)
        whole.prepend(QLatin1Char('0'));
    QString result = whole;
    if (!fraction.isEmpty())
        result += DecimalSeparator + fraction;
    if (result.isEmpty())
        result = QStringLiteral("0");
    // The sign follows the rounded magnitude, so -0.001 with "0.00" shows zero with two decimals
    // and never a negative zero.
    const bool zero = rounded == 0;
    if (value < 0 && !zero)
        result.prepend(QLatin1Char('-'));
    return result;
}

QString formatFloatText(const QString &format, double value)
{
    const QStringList sections = format.split(QLatin1Char(';'));
    // Splits a section into the text before the pattern, the run of "0#,." characters, and the
    // text after it: ",0.0 °C" gives an empty prefix, ",0.0" and " °C".
    auto teile = [](const QString &section, QString *vor, QString *kern, QString *nach) {
        static const QString zeichen = QStringLiteral("0#,.");
        int a = 0;
        while (a < section.size() && !zeichen.contains(section.at(a)))
            ++a;
        int b = a;
        while (b < section.size() && zeichen.contains(section.at(b)))
            ++b;
        *vor = section.left(a);
        *kern = section.mid(a, b - a);
        *nach = section.mid(b);
    };
    QString vor, kern, nach;
    teile(sections.front(), &vor, &kern, &nach);
    // Whether the value rounds to zero with the first section's decimals.
    const int punkt = kern.indexOf(QLatin1Char('.'));
    // Counts both "0" and "#", as formatFloat's maximum does, so the zero test agrees with what
    // the first section would show.
    const int stellen = punkt < 0 ? 0 : static_cast<int>(kern.mid(punkt + 1).count(QLatin1Char('0')) +
                                                         kern.mid(punkt + 1).count(QLatin1Char('#')));
    const bool null = std::round(std::fabs(value) * std::pow(10.0, stellen)) == 0;
    // With "0.0;-0.0;-" the value 0.04 rounds to zero at one decimal and shows "-"; without a
    // non-empty third section the first section shows 0, so no negative zero appears.
    if (null) {
        if (sections.size() > 2 && !sections.at(2).isEmpty())
            teile(sections.at(2), &vor, &kern, &nach);
        return vor + (kern.isEmpty() ? QString() : formatFloat(kern, 0)) + nach;
    }
    // The negative section gets the magnitude, so "0.0;(0.0)" shows -2.34 as 2.3 in parentheses;
    // without such a section formatFloat writes the minus itself.
    if (value < 0 && sections.size() > 1 && !sections.at(1).isEmpty()) {
        teile(sections.at(1), &vor, &kern, &nach);
        return vor + formatFloat(kern, std::fabs(value)) + nach;
    }
    return vor + formatFloat(kern, value) + nach;
}

QString formatScaled(qint64 raw, int decimals)
{
    if (decimals <= 0)
        return QString::number(raw);
    const bool negative = raw < 0;
    // Digits of the magnitude, without overflow for the smallest value.
    QString digits = QString::number(static_cast<quint64>(negative ? -(raw + 1) : raw) + (negative ? 1 : 0));
    // Zeros are prepended until one digit stands before the point: (5, 3) gives 0005 and then 0,
    // the separator and 005.
    while (digits.size() <= decimals)
        digits.prepend(QLatin1Char('0'));
    QString result = digits.left(digits.size() - decimals) + DecimalSeparator + digits.right(decimals);
    if (negative)
        result.prepend(QLatin1Char('-'));
    return result;
}

QString formatPlainFloat(double value)
{
    // The 'g' form can switch to exponent notation for very large or small values; only the point
    // is replaced.
    QString text = QString::number(value, 'g', 15);
    text.replace(QLatin1Char('.'), DecimalSeparator);
    return text;
}

// The day number cut to the finest unit the format shows (the second, or the millisecond with
// "z"): a time is never shown rounded up, 23:59:59.9999 stays on its own day. The fraction is
// first rounded to the database's 100 microseconds, so that a day number just below a whole
// second (12:00:00 as 0.49999...) is not cut to the second before.
static TDateTime shownPart(TDateTime value, bool ms)
{
    // 86400 seconds in 100-microsecond units. The fraction is rounded to these units, then cut
    // down to a multiple of 10 (a millisecond) or 10000 (a second).
    constexpr double kTicksPerDay = 864000000.0;
    const double whole = std::trunc(value);
    qint64 ticks = std::llround(std::fabs(value - whole) * kTicksPerDay);
    ticks -= ticks % (ms ? 10 : 10000);
    // The cut works on the fraction's magnitude, so a negative day number moves toward its whole
    // day just as a positive one does.
    return whole + (value < 0 ? -1.0 : 1.0) * (static_cast<double>(ticks) / kTicksPerDay);
}

QString formatDateTime(const QString &format, TDateTime value)
{
    QString fmt = format;
    if (std::isfinite(value))
        value = shownPart(value, format.contains(QLatin1Char('z'), Qt::CaseInsensitive));
    if (fmt.isEmpty()) {
        // This check runs after the cut, so a time less than one second after midnight shows as a
        // date alone.
        const double fraction = value - std::floor(value);
        fmt = fraction == 0 ? QStringLiteral("dd.mm.yyyy") : QStringLiteral("dd.mm.yyyy hh:nn:ss");
    }
    const QDate date = platform::toQDate(value);
    const QTime time = platform::toQTime(value);
    QString out;
    bool afterHour = false;
    int i = 0;
    const int n = fmt.size();
    auto run = [&](QChar c) {
        int k = i;
        while (k < n && fmt.at(k).toLower() == c)
            ++k;
        return k - i;
    };
    auto pad = [](int v, int width) { return QString::number(v).rightJustified(width, QLatin1Char('0')); };
    while (i < n) {
        const QChar c = fmt.at(i).toLower();
        // A quoted run is copied without its quotes; a quote left open copies everything to the
        // end of the format.
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            const int end = fmt.indexOf(fmt.at(i), i + 1);
            const int stop = end < 0 ? n : end;
            out += fmt.mid(i + 1, stop - i - 1);
            i = stop + 1;
            continue;
        }
        // Letters match case-insensitively, so "DD" and "dd" form the same run, and its length
        // picks the padding.
        const int len = run(c);
        if (c == QLatin1Char('y')) {
            out += len <= 2 ? pad(date.year() % 100, 2) : pad(date.year(), 4);
            afterHour = false;
        } else if (c == QLatin1Char('m')) {
            if (afterHour)
                out += len >= 2 ? pad(time.minute(), 2) : QString::number(time.minute());
            else
                out += len >= 2 ? pad(date.month(), 2) : QString::number(date.month());
            afterHour = false;
        } else if (c == QLatin1Char('d')) {
            out += len >= 2 ? pad(date.day(), 2) : QString::number(date.day());
            afterHour = false;
        } else if (c == QLatin1Char('h')) {
            out += len >= 2 ? pad(time.hour(), 2) : QString::number(time.hour());
            afterHour = true;
        } else if (c == QLatin1Char('n')) {
            out += len >= 2 ? pad(time.minute(), 2) : QString::number(time.minute());
            afterHour = false;
        } else if (c == QLatin1Char('s')) {
            out += len >= 2 ? pad(time.second(), 2) : QString::number(time.second());
            afterHour = false;
        } else if (c == QLatin1Char('z')) {
            out += len >= 3 ? pad(time.msec(), 3) : QString::number(time.msec());
            afterHour = false;
        } else {
            out += fmt.mid(i, len);
        }
        i += len;
    }
    return out;
}

}  // namespace firebird
