/*
 * Converts between day numbers and Qt dates and times. Whole days count from 30.12.1899 and the
 * fraction is the part of the day. split rounds both together before a day number becomes a QDate
 * or QTime.
 */
#include "platform/datetime.h"

#include <cmath>
#include <stdexcept>

namespace platform {
namespace {
const QDate kEpoch(1899, 12, 30);
constexpr qint64 kMsPerDay = 86400000;
}

bool tryEncodeDate(int year, int month, int day, TDateTime *out)
{
    if (year < 1 || year > 9999 || !QDate::isValid(year, month, day))
        return false;
    *out = static_cast<double>(kEpoch.daysTo(QDate(year, month, day)));
    return true;
}

TDateTime encodeDate(int year, int month, int day)
{
    TDateTime t = 0;
    if (!tryEncodeDate(year, month, day, &t))
        throw std::invalid_argument("invalid date");
    return t;
}

bool tryEncodeTime(int hour, int minute, int second, int msec, TDateTime *out)
{
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || msec < 0 || msec > 999)
        return false;
    *out = (((hour * 60 + minute) * 60 + second) * 1000.0 + msec) / kMsPerDay;
    return true;
}

TDateTime fromQDate(const QDate &d)
{
    return static_cast<double>(kEpoch.daysTo(d));
}

TDateTime fromQDateTime(const QDateTime &dt)
{
    const QDateTime local = dt.toLocalTime();
    // The date and time are taken in local time, so the day number matches the local calendar day.
    return fromQDate(local.date()) + local.time().msecsSinceStartOfDay() / double(kMsPerDay);
}

// Splits a day number into whole days and milliseconds of the day, both rounded together.
// Before the epoch the fraction still counts forward from midnight (Delphi's rule).
static void split(TDateTime t, qint64 *days, qint64 *ms)
{
    const double whole = std::trunc(t);
    qint64 frac = std::llround(std::fabs(t - whole) * kMsPerDay);
    qint64 d = static_cast<qint64>(whole);
    // Rounding can reach a whole day: 1.9999999999 gives 86400000 ms, so the time becomes 0 and
    // the day moves on to 2 (to -2 for -1.9999999999).
    if (frac >= kMsPerDay) {
        frac -= kMsPerDay;
        d += (t < 0 ? -1 : 1);
    }
    *days = d;
    *ms = frac;
}

QDate toQDate(TDateTime t)
{
    qint64 d, ms;
    split(t, &d, &ms);
    return kEpoch.addDays(d);
}

QTime toQTime(TDateTime t)
{
    qint64 d, ms;
    split(t, &d, &ms);
    return QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms));
}

QDateTime toQDateTime(TDateTime t)
{
    return QDateTime(toQDate(t), toQTime(t));
}

TDateTime now()
{
    return fromQDateTime(QDateTime::currentDateTime());
}

}  // namespace platform
