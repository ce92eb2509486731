#pragma once
// Day numbers: days since 30.12.1899 as a double, the time of day as the fraction.
// The suite computes and stores date-times this way; QDateTime is used only at the edges.
#include <QDate>
#include <QDateTime>
#include <QTime>

using TDateTime = double;

namespace platform {

constexpr TDateTime kNoDate = 73050.0;  // 31.12.2099, "no date"

TDateTime encodeDate(int year, int month, int day);          // throws std::invalid_argument when no such date
bool tryEncodeDate(int year, int month, int day, TDateTime *out);
bool tryEncodeTime(int hour, int minute, int second, int msec, TDateTime *out);
TDateTime fromQDate(const QDate &d);
TDateTime fromQDateTime(const QDateTime &dt);                // local time
QDate toQDate(TDateTime t);
QTime toQTime(TDateTime t);                                  // rounded to the millisecond
QDateTime toQDateTime(TDateTime t);                          // local time
TDateTime now();

}  // namespace platform
