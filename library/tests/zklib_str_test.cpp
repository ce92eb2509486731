/*
 * Tests for the string helpers of zklib_str. Each test builds a table of inputs and expected
 * results, runs the helper on every row, and prints the failing input next to any mismatch. The
 * helpers read program-wide state (ListSeparator, DecimalSeparator, Localized_Boolean), and
 * several tests change it row by row. The fixture sets that state back to ';', ',' and false
 * before and after every test, so no test inherits another's separators. Expected dates and times
 * are built with the same platform encoders the code uses, so both sides follow one calendar.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/datetime.h"
#include "zklib_str.h"

namespace {

// QString compared through UTF-8, so a failure prints readable text.
std::string u8(const QString &s)
{
    // toStdString yields UTF-8, so expectations such as "ABZäß" are compared byte for byte with
    // the UTF-8 source literals.
    return s.toStdString();
}

const QString kCrLf = QStringLiteral("\r\n");
const QString kEuro = QString(QChar(0x20AC));
const QString kMicro = QString(QChar(0x00B5));

class StrTest : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset()
    {
        ListSeparator = u';';
        DecimalSeparator = u',';
        Localized_Boolean = false;
    }
};

// Checks the state left by the fixture and the built-in texts of each BoolPair, with the false
// text first and the true text second.
TEST_F(StrTest, ProgramWideDefaults)
{
    EXPECT_EQ(ListSeparator, QChar(u';'));
    EXPECT_EQ(DecimalSeparator, QChar(u','));
    EXPECT_FALSE(Localized_Boolean);
    const std::vector<std::pair<BoolPair, std::pair<const char *, const char *>>> pairs = {
        {BoolPair::FailPass, {"fail", "pass"}}, {BoolPair::InaktivAktiv, {"inaktiv", "aktiv"}},
        {BoolPair::English, {"false", "true"}}, {BoolPair::German, {"nein", "ja"}},
        {BoolPair::AusEin, {"aus", "ein"}}};
    for (const auto &[pair, texts] : pairs) {
        EXPECT_EQ(u8(BoolPairText(pair, false)), texts.first);
        EXPECT_EQ(u8(BoolPairText(pair, true)), texts.second);
    }
}

TEST_F(StrTest, ExtractFieldSplitsAtTheListSeparatorInForce)
{
    // sep becomes ListSeparator for the row, and n is a 1-based field number. Zero, negative or
    // past-the-end numbers give an empty field, and so does a trailing separator ("a,b," field 3).
    struct Case { char16_t sep; const char *text; int n; const char *expected; };
    const Case cases[] = {
        {u',', "a,b,c", 1, "a"},   {u',', "a,b,c", 2, "b"},   {u',', "a,b,c", 3, "c"},
        {u',', "a,b,c", 4, ""},    {u',', "a,b,c", 0, ""},    {u',', "a,b,c", -1, ""},
        {u',', "a,,c", 2, ""},     {u',', "a,,c", 3, "c"},    {u',', "abc", 1, "abc"},
        {u',', "abc", 2, ""},      {u',', "", 1, ""},         {u',', "a,b,", 2, "b"},
        {u',', "a,b,", 3, ""},     {u',', ",x", 1, ""},       {u',', ",x", 2, "x"},
        {u',', " a , b ", 2, " b "},                          // fields are not trimmed
        {u';', "a,b;c", 1, "a,b"}, {u';', "a,b;c", 2, "c"},   {u';', "a,b;c", 3, ""},
    };
    for (const Case &c : cases) {
        // Set per row because the last rows switch to ';'. A ',' is then plain text, so field 1 of
        // "a,b;c" is "a,b".
        ListSeparator = c.sep;
        EXPECT_EQ(u8(ExtractField(QString::fromUtf8(c.text), c.n)), c.expected)
            << "'" << c.text << "' field " << c.n;
    }
}

TEST_F(StrTest, LeadingIntAndExtractFieldInt)
{
    struct Case { const char *text; int expected; };
    // Blanks around the number are skipped and one sign is allowed. Every other character after it
    // must be whitespace, or the result is 0 ("12.5", "5-"). So is a value outside int:
    // "2147483648" is one past the largest int, while the smallest int is written as -2147483647 -
    // 1.
    const Case cases[] = {
        {" 42 mA", 42}, {"-7", -7}, {"+3", 3}, {"0012", 12}, {"12.5", 0}, {"1,5", 0}, {"abc", 0},
        {"", 0}, {"--1", 0}, {"-", 0}, {"+", 0}, {"\t 8\r\n", 8}, {"5-", 0},
        {"2147483647", 2147483647}, {"-2147483648", -2147483647 - 1}, {"2147483648", 0},
        {"99999999999999999999", 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(LeadingInt(QString::fromUtf8(c.text)), c.expected) << "'" << c.text << "'";

    // ExtractFieldInt reads the field, then LeadingInt: field 2 of "Z,0012,x" is "0012", giving
    // 12, and a missing field 7 is empty, giving 0.
    ListSeparator = u',';
    EXPECT_EQ(ExtractFieldInt(QStringLiteral("Z,0012,x"), 2), 12);
    EXPECT_EQ(ExtractFieldInt(QStringLiteral("Z,1.5,x"), 2), 0);
    EXPECT_EQ(ExtractFieldInt(QStringLiteral("Z,0012,x"), 7), 0);
}

TEST_F(StrTest, ParseFloatReadsTolerantly)
{
    // dec becomes DecimalSeparator, yet both '.' and ',' act as the decimal point either way.
    // Other characters are dropped before reading, so "x-0,25y" reads as -0,25 and "1e3" as 13.
    struct Case { char16_t dec; const char *text; long double expected; };
    const Case cases[] = {
        {u',', "12,5 mA", 12.5L}, {u',', "12.5", 12.5L},  {u',', "", 0.0L},
        {u',', "-3", -3.0L},      {u',', "1e3", 13.0L},   // exponents are not read: the "e" goes
        {u',', "x-0,25y", -0.25L}, {u',', ",5", 0.5L},    {u',', "7,", 7.0L},
        {u'.', "12,5", 12.5L},    {u'.', "0.125", 0.125L},
    };
    for (const Case &c : cases) {
        DecimalSeparator = c.dec;
        EXPECT_EQ(ParseFloat(QString::fromUtf8(c.text)), c.expected) << "'" << c.text << "'";
    }
    // The loop leaves '.' behind from its last rows, so ',' is restored before the word checks.
    DecimalSeparator = u',';
    // The words inf and nan match in any letter case, but only as the whole text.
    EXPECT_EQ(ParseFloat(QStringLiteral("inf")), std::numeric_limits<long double>::infinity());
    EXPECT_EQ(ParseFloat(QStringLiteral("INF")), std::numeric_limits<long double>::infinity());
    EXPECT_TRUE(std::isnan(ParseFloat(QStringLiteral("nAn"))));
    // Only the exact words: " inf" is filtered down to nothing and is no number.
    EXPECT_THROW(ParseFloat(QStringLiteral(" inf")), std::invalid_argument);

    // Two separators, a sign that is not first, a lone sign, or text that filters down to nothing
    // all throw. Only the truly empty text reads as 0.
    for (const char *bad : {"1.234,5", "1,2,3", "5-", "1-2", "-", "abc", "--1"})
        EXPECT_THROW(ParseFloat(QString::fromUtf8(bad)), std::invalid_argument) << "'" << bad << "'";
}

TEST_F(StrTest, ParseDate8)
{
    // Eight digits are read as YYYYMMDD and six as YYMMDD, and characters after the date are
    // ignored. A date that does not exist, zeros, blanks or a leading blank give kNoDate. "202401"
    // is read as year 20, month 24, so it fails. Seven digits take the day from the one digit
    // left: "2024013" is 3 January 2024.
    const TDateTime jan31 = platform::encodeDate(2024, 1, 31);
    struct Case { const char *text; TDateTime expected; };
    const Case cases[] = {
        {"20240131", jan31},          {"240131", jan31},            {"20240131235959", jan31},
        {"20240229", platform::encodeDate(2024, 2, 29)},            {"20230229", platform::kNoDate},
        {"0", platform::kNoDate},     {"000000", platform::kNoDate}, {"00000000", platform::kNoDate},
        {"", platform::kNoDate},      {"   ", platform::kNoDate},    {"20241301", platform::kNoDate},
        {" 20240131", platform::kNoDate}, {"2024013", platform::encodeDate(2024, 1, 3)},
        {"202401", platform::kNoDate}, {"2024AB31", platform::kNoDate}, {"0000000", platform::kNoDate},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ParseDate8(QString::fromUtf8(c.text)), c.expected) << "'" << c.text << "'";
    // The no-date marker is the real date 31 December 2099, so the rows above compare it like any
    // other date.
    EXPECT_EQ(platform::kNoDate, platform::encodeDate(2099, 12, 31));
}

TEST_F(StrTest, ParseTime6)
{
    // HHMMSS, with digits after the sixth ignored. An hour of 24, a minute or second of 60, short
    // or non-digit text all give 0.0, the same value as midnight "000000". Times are fractions of
    // a day, hence EXPECT_DOUBLE_EQ.
    TDateTime t235959 = 0, t000001 = 0;
    ASSERT_TRUE(platform::tryEncodeTime(23, 59, 59, 0, &t235959));
    ASSERT_TRUE(platform::tryEncodeTime(0, 0, 1, 0, &t000001));
    struct Case { const char *text; TDateTime expected; };
    const Case cases[] = {
        {"235959", t235959}, {"23595999", t235959}, {"000001", t000001}, {"240000", 0.0},
        {"236000", 0.0},     {"235960", 0.0},       {"2359", 0.0},       {"", 0.0},
        {"  ", 0.0},         {"0", 0.0},            {"000000", 0.0},     {"12ab00", 0.0},
    };
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(ParseTime6(QString::fromUtf8(c.text)), c.expected) << "'" << c.text << "'";
}

TEST_F(StrTest, TimeStampsAndPadding)
{
    TDateTime t = 0;
    ASSERT_TRUE(platform::tryEncodeTime(8, 5, 3, 7, &t));
    const TDateTime when = platform::encodeDate(2024, 1, 31) + t;
    // FormatStamp writes YYMMDDhhmmss, and FormatTimeMs writes hh:mm:ss:mmm, with a colon before
    // the three-digit milliseconds.
    EXPECT_EQ(u8(FormatStamp(when)), "240131080503");
    EXPECT_EQ(u8(FormatTimeMs(when)), "08:05:03:007");
    ASSERT_TRUE(platform::tryEncodeTime(13, 5, 9, 42, &t));
    EXPECT_EQ(u8(FormatTimeMs(t)), "13:05:09:042");
    ASSERT_TRUE(platform::tryEncodeTime(23, 59, 59, 999, &t));
    // The 999 ms are cut off, not rounded, so the stamp stays in 2009 instead of rolling over to
    // 2010.
    EXPECT_EQ(u8(FormatStamp(platform::encodeDate(2009, 12, 31) + t)), "091231235959");

    // PadRight fills with blanks or cuts the text to exactly the width.
    EXPECT_EQ(u8(PadRight(QStringLiteral("LOG"), 10)), "LOG       ");
    EXPECT_EQ(u8(PadRight(QStringLiteral("Categorylong"), 10)), "Categorylo");
    EXPECT_EQ(u8(PadRight(QStringLiteral("abc"), 0)), "");
    EXPECT_EQ(u8(PadRight(QString(), 3)), "   ");

    struct Z { int value; int width; const char *expected; };
    // Zeros go in front of the whole text, minus sign included ("0-5"). A text longer than the
    // width keeps its leftmost characters (1234 with width 3 gives "123"). A width of zero or less
    // gives "". The smallest int has 11 characters, so width 12 adds one zero.
    const Z zs[] = {{7, 3, "007"}, {1234, 3, "123"}, {-5, 3, "0-5"}, {5, 0, ""}, {5, -1, ""},
                    {0, 1, "0"},   {42, 2, "42"},    {-2147483647 - 1, 12, "0-2147483648"}};
    for (const Z &z : zs)
        EXPECT_EQ(u8(ZeroPad(z.value, z.width)), z.expected) << z.value << " / " << z.width;
}

TEST_F(StrTest, FilterControlCharsKeepsPrintable1252)
{
    // CR, LF and tab each become one blank. ASCII including 0x7F and the listed Windows-1252
    // letters, µ and € stay.
    EXPECT_EQ(u8(FilterControlChars(QStringLiteral("a\r\nb\tc"))), "a  b c");
    const QString keep = QString::fromUtf8("Überprüfung µA 5 € ÄÖÜäöüß ~\x7f");
    EXPECT_EQ(FilterControlChars(keep), keep);
    // Other characters above 0x80 (é 0xE9, ‚ 0x82, NBSP 0xA0), a C1 control and characters that
    // 1252 lacks all become one blank each.
    const QString drop = QString::fromUtf8("é‚\u00a0") + QChar(0x0080) + QChar(0x0081) + QChar(0x0100) +
                         QChar(0x263A);
    // Seven characters go in: é, ‚, NBSP, 0x80, 0x81, 0x100 and 0x263A.
    EXPECT_EQ(u8(FilterControlChars(drop)), std::string(7, ' '));
    EXPECT_EQ(u8(FilterControlChars(QString())), "");
}

TEST_F(StrTest, IsTrueText)
{
    // The text is trimmed and compared against a fixed word list in any letter case. Near misses
    // fail: "+1" is not "-1", "I.O" lacks the final dot, and "j a" keeps its inner blank.
    for (const char *t : {" Ja ", "i.o.", "yes", "TRUE", "On", "pass", "1", "-1", "ein", "Wahr", "active",
                          "aktiv", "io", "ok", "\tOK\r\n"})
        EXPECT_TRUE(IsTrueText(QString::fromUtf8(t))) << "'" << t << "'";
    for (const char *t : {"nein", "", "x", "0", "j a", "okay", "+1", "I.O"})
        EXPECT_FALSE(IsTrueText(QString::fromUtf8(t))) << "'" << t << "'";
}

TEST_F(StrTest, CsvToLinesAndBack)
{
    // When the items are quoted, the quotes and the blanks beside them go. Otherwise the list is
    // split at commas. Lines are joined with CRLF. A trailing empty item is dropped, but an inner
    // one stays as an empty line.
    struct Case { const char *text; const char *expected; };
    const Case cases[] = {
        {"\"a, b\", \"c\"", "a, b\r\nc"},
        {"\"a b\", \"c\"", "a b\r\nc"},
        {"a,b,,c", "a\r\nb\r\n\r\nc"},
        {"a,b,", "a\r\nb"},
        {"  \"a\"   ,   \"b\"  ", "a\r\nb"},      // every blank beside a quote goes
        {"\"a,b\",\"c\",", "a,b\r\nc"},
        {"a\",\"b\",\"c", "a\r\nb\r\nc"},        // plain list: quote-comma-quote is one comma
        {"a\"x,b", "a\"x\r\nb"},                   // plain list keeps its quotes
        {"single", "single"},
        {"", ""},
        {" \r\n ", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(u8(CsvToLines(QString::fromUtf8(c.text))), c.expected) << "'" << c.text << "'";

    // Lines split at CRLF, LF or CR, and each one is wrapped in quotes with no escaping of inner
    // quotes. A final line break adds no item, but the text "\r\n" alone is one empty item.
    const Case back[] = {
        {"a\r\nb", "\"a\",\"b\""}, {"", ""}, {"\r\n", "\"\""}, {"a\nb\rc\r\n", "\"a\",\"b\",\"c\""},
        {"x\"y", "\"x\"y\""},      {"a\r\n\r\nb", "\"a\",\"\",\"b\""},
    };
    for (const Case &c : back)
        EXPECT_EQ(u8(LinesToCsv(QString::fromUtf8(c.text))), c.expected) << "'" << c.text << "'";

    // The round trip keeps a comma and an umlaut inside one item.
    const QString lines = QStringLiteral("Müller, K.\r\nSchmidt\r\nA B");
    EXPECT_EQ(CsvToLines(LinesToCsv(lines)), lines);
}

TEST_F(StrTest, ReplaceText)
{
    // Matching ignores case for a..z only, and an empty search text changes nothing. The "aaab"
    // row is traced as aaab, aab, ab, b.
    struct Case { const char *text; const char *searched; const char *replacement; const char *expected; };
    const Case all[] = {
        {"x<br>y<BR>z", "<BR>", "\r\n", "x\r\ny\r\nz"},
        {"aaab", "ab", "b", "b"},            // a replacement forming a new match is replaced again
        {"\"   x", "\" ", "\"", "\"x"},
        {"abc", "", "X", "abc"},
        {"abc", "d", "X", "abc"},
        {"aXbxc", "x", "", "abc"},
        {"a-b-c", "-", "--", "a--b--c"},     // replacement containing the searched text ends
        {"$APPPATH$/x", "$apppath$", "/opt/a", "/opt/a/x"},
        {"Ä", "ä", "x", "Ä"},                // only a..z fold
    };
    for (const Case &c : all)
        EXPECT_EQ(u8(ReplaceAllText(QString::fromUtf8(c.text), QString::fromUtf8(c.searched),
                                    QString::fromUtf8(c.replacement))),
                  c.expected)
            << "'" << c.text << "'";

    // Only the first match is replaced, and "X" matches the lowercase "x".
    EXPECT_EQ(u8(ReplaceFirstText(QStringLiteral("aXbxc"), QStringLiteral("x"), QStringLiteral("--"))), "a--bxc");
    EXPECT_EQ(u8(ReplaceFirstText(QStringLiteral("abc"), QString(), QStringLiteral("X"))), "abc");
    EXPECT_EQ(u8(ReplaceFirstText(QStringLiteral("abc"), QStringLiteral("z"), QStringLiteral("X"))), "abc");
}

TEST_F(StrTest, MakeIdentifierAndTextKey)
{
    struct Case { const char *text; const char *expected; };
    // The text is uppercased and ä, ö, ü, ß expand to AE, OE, UE, SS. Blanks, '-', '.' and
    // parentheses are dropped, while '_' and digits stay. A <...> pair goes with its content, an
    // unclosed '<' drops the rest ("ab<cd" gives "AB"), a '"' becomes '_', and other non-ASCII
    // letters vanish.
    const Case ids[] = {
        {"Strang 1 (Süd)", "STRANG1SUED"}, {"a<b>c", "AC"},      {"ab<cd", "AB"},
        {"x_y-z.9", "X_YZ9"},              {"Ä ö Ü ß", "AEOEUESS"}, {"say \"hi\"", "SAY_HI_"},
        {"é€µ", ""},                        {"a>b", "AB"},
    };
    for (const Case &c : ids)
        EXPECT_EQ(u8(MakeIdentifier(QString::fromUtf8(c.text))), c.expected) << "'" << c.text << "'";

    // Unlike MakeIdentifier, some punctuation becomes a fixed token set in underscores. Blanks,
    // quotes, colons, '-' and '.' are still dropped, and umlauts expand the same way.
    const Case keys[] = {
        {"Speichern (50%)?", "SPEICHERN_KA_50_PR__KZ__FZ_"},
        {"a<b", "A_KL_B"},
        {"a>b<c", "A_GR_B"},
        {"x<b>y", "XY"},
        {"5 € / µA", "5_EUR__DIV__MUE_A"},
        {"$&*@[]{}", "_DOL__UND__AST__AT__AA__AZ__SA__SZ_"},
        {"Größe \"neu\": ok-1.", "GROESSENEUOK1"},
        {"é'", ""},
    };
    for (const Case &c : keys)
        EXPECT_EQ(u8(MakeTextKey(QString::fromUtf8(c.text))), c.expected) << "'" << c.text << "'";
}

TEST_F(StrTest, FormatFloatDec)
{
    struct Case { int decimals; double value; const char *expected; };
    // Rounding goes to the nearest even digit on the stored binary value: 2.5 gives 2, 3.5 gives
    // 4, 0.25 gives 0,2. Values 1.005 and 0.35 are stored slightly below those, so they round
    // down. Negative decimals count as 0, and large values get no exponent.
    const Case cases[] = {
        {2, 3.14159, "3,14"},   {0, 2.5, "2"},     {0, 3.5, "4"},    {1, 0.25, "0,2"},
        {2, 1.005, "1,00"},     {1, 0.35, "0,3"},  {0, -2.5, "-2"},  {3, 1234567.0, "1234567,000"},
        {2, -0.5, "-0,50"},     {-1, 7.6, "8"},    {1, 1e20, "100000000000000000000,0"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(u8(FormatFloatDec(c.decimals, c.value)), c.expected) << c.value << " / " << c.decimals;
    DecimalSeparator = u'.';
    EXPECT_EQ(u8(FormatFloatDec(2, 3.14159)), "3.14");
    DecimalSeparator = u',';
    // What the settings write they read back.
    EXPECT_EQ(ParseFloat(FormatFloatDec(3, -12.375)), -12.375L);
    EXPECT_EQ(ParseFloat(FormatFloatDec(1, std::numeric_limits<double>::infinity())),
              std::numeric_limits<long double>::infinity());
}

TEST_F(StrTest, BooleanTexts)
{
    // The texts are English by default and German when Localized_Boolean is set. SetBoolPairText
    // replaces one side of a pair, and BoolToText follows the replacement. The untouched English
    // true text stays "true".
    EXPECT_EQ(u8(BoolToText(true)), "true");
    EXPECT_EQ(u8(BoolToText(false)), "false");
    Localized_Boolean = true;
    EXPECT_EQ(u8(BoolToText(true)), "ja");
    EXPECT_EQ(u8(BoolToText(false)), "nein");
    SetBoolPairText(BoolPair::German, true, QStringLiteral("wahr"));
    SetBoolPairText(BoolPair::English, false, QStringLiteral("no"));
    EXPECT_EQ(u8(BoolToGerman(true)), "wahr");
    EXPECT_EQ(u8(BoolToText(true)), "wahr");
    EXPECT_EQ(u8(BoolToEnglish(false)), "no");
    EXPECT_EQ(u8(BoolToEnglish(true)), "true");
    EXPECT_EQ(BoolToInt(true), 1);
    EXPECT_EQ(BoolToInt(false), 0);
}

TEST_F(StrTest, WordToBitTextIsLeastSignificantBitFirst)
{
    // Bit 0 is the first character: 5 sets bits 0 and 2, giving "101" and then thirteen zeros.
    EXPECT_EQ(u8(WordToBitText(5)), "1010000000000000");
    EXPECT_EQ(u8(WordToBitText(0x8001)), "1000000000000001");
    EXPECT_EQ(u8(WordToBitText(0)), std::string(16, '0'));
    EXPECT_EQ(u8(WordToBitText(0xFFFF)), std::string(16, '1'));
}

TEST_F(StrTest, TextHelpers)
{
    // TrimText strips every character up to and including the blank (0x01, tab, CR, LF) from both
    // ends.
    EXPECT_EQ(u8(TrimText(QStringLiteral("\x01 \t a b \r\n"))), "a b");
    EXPECT_EQ(u8(TrimText(QString::fromUtf8("\u00a0x\u00a0"))), "\u00a0x\u00a0");  // NBSP is above the blank
    // UpperAscii and SameText fold only a..z. SameText also needs equal lengths, and two empty
    // texts are the same.
    EXPECT_EQ(u8(UpperAscii(QString::fromUtf8("abzäß"))), "ABZäß");
    EXPECT_TRUE(SameText(QStringLiteral("Abc"), QStringLiteral("aBC")));
    EXPECT_FALSE(SameText(QString::fromUtf8("ä"), QString::fromUtf8("Ä")));
    EXPECT_FALSE(SameText(QStringLiteral("ab"), QStringLiteral("abc")));
    EXPECT_TRUE(SameText(QString(), QString()));
}

}  // namespace
