// Display and edit formats with the program's decimal comma.
#include <gtest/gtest.h>

#include "firebird/format.h"
#include "firebird/value.h"
#include "zklib_str.h"

TEST(Formats, NumbersFollowTheFormatWithTheDecimalComma)
{
    DecimalSeparator = QLatin1Char(',');
    struct Case {
        const char *format;
        double value;
        const char *expected;
    } cases[] = {
        {"#,##0.0000", 1234.5, "1234,5000"},
        {"#,##0.0000", 0.00004, "0,0000"},
        {"#,##0.00", -2.125, "-2,13"},   // halves away from zero
        {"#,##0.00", -0.001, "0,00"},    // no minus sign before a zero
        {"0.00", 99.125, "99,13"},
        {"0.0000", 3, "3,0000"},
        {"0.##", 1.5, "1,5"},
        {"0", 2.5, "3"},
        {"", 0.1, "0,1"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(firebird::formatFloat(c.format, c.value), c.expected) << c.format << " " << c.value;
    EXPECT_EQ(firebird::formatScaled(-12345, 4), "-1,2345");
    EXPECT_EQ(firebird::formatScaled(5, 2), "0,05");
}

TEST(Formats, DatesFollowTheFormatAndMinutesFollowHours)
{
    const TDateTime t = platform::encodeDate(2024, 2, 9) + (7 * 3600 + 5 * 60 + 3) / 86400.0;
    struct Case {
        const char *format;
        const char *expected;
    } cases[] = {
        {"dd.mm.yyyy", "09.02.2024"},
        {"DD.MM.YY hh:mm:ss", "09.02.24 07:05:03"},
        {"d.m.yy h:nn", "9.2.24 7:05"},
        {"", "09.02.2024 07:05:03"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(firebird::formatDateTime(c.format, t), c.expected) << c.format;
    EXPECT_EQ(firebird::formatDateTime("", platform::encodeDate(2024, 2, 9)), "09.02.2024");
}

// A time is cut to what the format shows, never rounded up into the next second or day; a day
// number just below a whole second still shows that second.
TEST(Formats, TimesAreCutToTheShownUnit)
{
    const double lastTick = (86400 - 0.0001) / 86400.0;   // 23:59:59.9999
    const struct {
        TDateTime value;
        const char *format, *expected;
    } cases[] = {
        {lastTick, "", "30.12.1899 23:59:59"},                                   // a TIME column
        {platform::encodeDate(9999, 12, 31) + lastTick, "", "31.12.9999 23:59:59"},
        {platform::encodeDate(2024, 2, 9) + lastTick, "dd.mm.yyyy", "09.02.2024"},
        {platform::encodeDate(2024, 2, 9) + (12 * 3600 + 0.9996) / 86400.0, "hh:nn:ss.zzz", "12:00:00.999"},
        {platform::encodeDate(2024, 2, 9) + 0.5 - 1e-12, "hh:nn:ss", "12:00:00"},
        {platform::encodeDate(1899, 12, 29) - 0.25, "", "29.12.1899 06:00:00"},   // before the epoch
    };
    for (const auto &c : cases)
        EXPECT_EQ(firebird::formatDateTime(c.format, c.value), c.expected) << c.format << " " << c.value;
    EXPECT_EQ(firebird::Value::dateTime(platform::encodeDate(9999, 12, 31) + lastTick).toText(), "31.12.9999 23:59:59");
}
