/*
 * Text and number helpers in which all case handling folds only the ASCII letters a to z.
 * indexOfAscii is the one case-insensitive search, and SameText, ReplaceFirstText and
 * ReplaceAllText build on it. CsvToLines normalises a list with ReplaceAllText before SplitCsv
 * breaks it into lines. The separators and the table of Boolean texts are program-wide state:
 * ExtractField splits at ListSeparator, ParseFloat and FormatFloatDec use DecimalSeparator, and
 * BoolToText picks its pair through Localized_Boolean.
 */
#include "zklib_str.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "platform/textcodec.h"

QChar ListSeparator = u';';
QChar DecimalSeparator = u',';
bool Localized_Boolean = false;

namespace {

// (false text, true text) per pair; replaced from the settings at start-up.
std::array<std::array<QString, 2>, 5> gBoolTexts = {{
    {QStringLiteral("fail"), QStringLiteral("pass")},
    {QStringLiteral("inaktiv"), QStringLiteral("aktiv")},
    {QStringLiteral("false"), QStringLiteral("true")},
    {QStringLiteral("nein"), QStringLiteral("ja")},
    {QStringLiteral("aus"), QStringLiteral("ein")},
}};

// Compared after TrimText with SameText, so "Ja" or "ok" match; "0", "no" and every other text
// count as false.
const char *const kTrueWords[] = {"yes", "true", "ja",     "on",    "pass", "1",    "-1",
                                  "ein", "wahr", "active", "aktiv", "IO",   "I.O.", "OK"};

constexpr char16_t kEuro = 0x20AC;
constexpr char16_t kMicro = 0x00B5;

char16_t upperAsciiChar(char16_t c)
{
    // Only a..z change; umlauts pass unchanged, so "ä" and "Ä" stay different in every comparison
    // built on this.
    return (c >= u'a' && c <= u'z') ? char16_t(c - (u'a' - u'A')) : c;
}

// The Windows-1252 code of a character, or -1 when 1252 has no such character.
int cp1252Code(QChar c)
{
    const char16_t u = c.unicode();
    // Below 0x80 and from 0xA0 to 0xFF the Unicode value equals the 1252 code, so only the
    // remaining characters go through the codec.
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
        return u;
    const QByteArray b = platform::toCp1252(QString(c));
    // A literal '?' is below 0x80 and was returned above, so a '?' here is taken as the codec's
    // mark for a character 1252 lacks.
    if (b.size() != 1 || b.at(0) == '?')
        return -1;
    return static_cast<unsigned char>(b.at(0));
}

// The umlaut and sharp-s folding of the identifier forms; empty for any other character.
QString umlautFold(char16_t c)
{
    // Both cases fold alike, e.g. "Ä" and "ä" both give "AE".
    switch (c) {
    case 0xC4: case 0xE4: return QStringLiteral("AE");
    case 0xD6: case 0xF6: return QStringLiteral("OE");
    case 0xDC: case 0xFC: return QStringLiteral("UE");
    case 0xDF: return QStringLiteral("SS");
    default: return {};
    }
}

bool isIdentChar(char16_t upper)
{
    return (upper >= u'0' && upper <= u'9') || (upper >= u'A' && upper <= u'Z') || upper == u'_';
}

// Position of needle in hay from `from` on, ignoring the letter case of a..z only; -1 when none.
qsizetype indexOfAscii(const QString &hay, const QString &needle, qsizetype from)
{
    const qsizetype n = needle.size();
    if (n == 0)
        return -1;
    // A negative from counts as 0; the loop stops once the needle would run past the end of hay.
    for (qsizetype i = std::max<qsizetype>(from, 0); i + n <= hay.size(); ++i) {
        qsizetype k = 0;
        while (k < n && upperAsciiChar(hay.at(i + k).unicode()) == upperAsciiChar(needle.at(k).unicode()))
            ++k;
        if (k == n)
            return i;
    }
    return -1;
}

// Strict decimal integer: an optional sign, then at least one digit; 32-bit range.
bool toInt32(const QString &s, int *out)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < s.size() && (s.at(i) == u'+' || s.at(i) == u'-')) {
        negative = s.at(i) == u'-';
        ++i;
    }
    // A lone sign or an empty text fails.
    if (i >= s.size())
        return false;
    long long v = 0;
    for (; i < s.size(); ++i) {
        const char16_t c = s.at(i).unicode();
        if (c < u'0' || c > u'9')
            return false;
        v = v * 10 + (c - u'0');
        // One more than the int maximum is let through so "-2147483648" passes; the range check
        // below then rejects "+2147483648". Stopping here also keeps v from overflowing on long
        // digit runs.
        if (v > 2147483648LL)
            return false;
    }
    if (negative)
        v = -v;
    if (v > std::numeric_limits<int>::max() || v < std::numeric_limits<int>::min())
        return false;
    *out = static_cast<int>(v);
    return true;
}

}  // namespace

QString BoolPairText(BoolPair pair, bool value)
{
    // The enum values 0..4 are the row indexes in the same order as the rows; column 1 holds the
    // true text.
    return gBoolTexts[static_cast<size_t>(pair)][value ? 1 : 0];
}

void SetBoolPairText(BoolPair pair, bool value, const QString &text)
{
    gBoolTexts[static_cast<size_t>(pair)][value ? 1 : 0] = text;
}

QString TrimText(const QString &text)
{
    qsizetype b = 0, e = text.size();
    while (b < e && text.at(b).unicode() <= 0x20)
        ++b;
    while (e > b && text.at(e - 1).unicode() <= 0x20)
        --e;
    return text.mid(b, e - b);
}

QString UpperAscii(const QString &text)
{
    QString out = text;
    for (qsizetype i = 0; i < out.size(); ++i)
        out[i] = QChar(upperAsciiChar(out.at(i).unicode()));
    return out;
}

bool SameText(const QString &a, const QString &b)
{
    // Equal length plus a match at position 0 means the whole texts match; two empty texts count
    // as equal, which indexOfAscii alone would miss since it gives -1 for an empty needle.
    return a.size() == b.size() && (a.isEmpty() || indexOfAscii(a, b, 0) == 0);
}

QString FormatTimeMs(TDateTime time)
{
    const QTime t = platform::toQTime(time);
    // The milliseconds follow a colon too, with three digits, e.g. "08:05:03:007".
    return ZeroPad(t.hour(), 2) + u':' + ZeroPad(t.minute(), 2) + u':' + ZeroPad(t.second(), 2) + u':' +
           ZeroPad(t.msec(), 3);
}

QString ExtractField(const QString &text, int n)
{
    QString result;
    if (text.isEmpty())
        return result;
    QString rest = text;
    int count = 0;
    // Walks the fields by cutting each one off with its separator. For "a;b;c", n = 2 stops at the
    // second separator with "b"; n = 3 runs out of separators at count 2, so the remainder "c" is
    // field 3. "a;" with n = 2 ends on the empty rest and gives ""; n of 0 or less also gives "".
    for (;;) {
        const qsizetype p = rest.indexOf(ListSeparator);  // 0-based; -1 when none
        if (p >= 0) {
            ++count;
            const bool found = count == n;
            if (found)
                result = rest.left(p);
            rest.remove(0, p + 1);
            if (found)
                break;
        } else {
            if (n == count + 1)
                result = rest;
            break;
        }
        if (rest.isEmpty())
            break;
    }
    return result;
}

int LeadingInt(const QString &text)
{
    if (text.isEmpty())
        return 0;
    const QString t = TrimText(text);
    qsizetype len = 0;
    while (len < t.size()) {
        const char16_t c = t.at(len).unicode();
        // The run is collected loosely, but toInt32 then needs it to be a plain signed integer:
        // "12abc" gives 12, and any run it rejects gives 0.
        if (!((c >= u'0' && c <= u'9') || c == u'+' || c == u',' || c == u'-' || c == u'.'))
            break;
        ++len;
    }
    int v = 0;
    if (len == 0 || !toInt32(t.left(len), &v))
        return 0;
    return v;
}

QString FilterControlChars(const QString &text)
{
    QString out = text;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const int code = cp1252Code(out.at(i));
        // Keeps printable ASCII, code 0x80, the micro sign, umlauts and sharp s; every other
        // character, tabs and line breaks included, becomes a blank, so the length never changes.
        const bool keep = (code >= 0x20 && code <= 0x80) || code == 0xB5 || code == 0xC4 || code == 0xD6 ||
                          code == 0xDC || code == 0xDF || code == 0xE4 || code == 0xF6 || code == 0xFC;
        if (!keep)
            out[i] = u' ';
    }
    return out;
}

int ExtractFieldInt(const QString &text, int n)
{
    // A missing or non-numeric field gives 0.
    return LeadingInt(ExtractField(text, n));
}

long double ParseFloat(const QString &text)
{
    // Matched ignoring ASCII case, so "inf" and "NAN" work; blanks or a sign around them stop the
    // match.
    if (SameText(text, QStringLiteral("Inf")))
        return std::numeric_limits<long double>::infinity();
    if (SameText(text, QStringLiteral("NaN")))
        return std::numeric_limits<long double>::quiet_NaN();
    if (text.isEmpty())
        return 0;

    // Keep digits and "-", every "." and "," becomes the decimal separator, the rest goes.
    QString rest;
    // Letters, blanks and units are dropped and both "." and "," act as the decimal point, e.g.
    // "-1.5 V" becomes "-1,5" when DecimalSeparator is ",".
    for (qsizetype i = text.size() - 1; i >= 0; --i) {
        const QChar c = text.at(i);
        if (c == u'.' || c == u',')
            rest.prepend(DecimalSeparator);
        else if (c == u'-' || (c >= u'0' && c <= u'9'))
            rest.prepend(c);
    }

    // Conversion with the program's decimal separator: an optional "-" in front, digits with at
    // most one separator, at least one digit.
    std::string s;
    bool seenSep = false, seenDigit = false;
    for (qsizetype i = 0; i < rest.size(); ++i) {
        const QChar c = rest.at(i);
        if (c == DecimalSeparator) {
            // A second separator throws, so a grouped "1.234,5" is not read as 1234.5.
            if (seenSep)
                throw std::invalid_argument("'" + text.toStdString() + "' is not a valid floating point value");
            seenSep = true;
            s += '.';
        } else if (c == u'-') {
            // A minus anywhere but first, as in "1-2", throws as well.
            if (i != 0)
                throw std::invalid_argument("'" + text.toStdString() + "' is not a valid floating point value");
            s += '-';
        } else {
            seenDigit = true;
            s += static_cast<char>(c.unicode());
        }
    }
    if (!seenDigit)
        throw std::invalid_argument("'" + text.toStdString() + "' is not a valid floating point value");
    long double v = 0;
    // Fixed format takes no exponent, and the end-pointer check makes sure the whole text was
    // consumed.
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::fixed);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size())
        throw std::invalid_argument("'" + text.toStdString() + "' is not a valid floating point value");
    return v;
}

QString FormatStamp(TDateTime time)
{
    const QDateTime dt = platform::toQDateTime(time);
    const QDate d = dt.date();
    const QTime t = dt.time();
    // Two digits per part, the year taken modulo 100.
    return ZeroPad(d.year() % 100, 2) + ZeroPad(d.month(), 2) + ZeroPad(d.day(), 2) + ZeroPad(t.hour(), 2) +
           ZeroPad(t.minute(), 2) + ZeroPad(t.second(), 2);
}

QString CsvToLines(const QString &text)
{
    QString t = TrimText(text);
    if (t.isEmpty())
        return {};
    const bool quoted = t.at(0) == u'"';
    // Repeats until a pass changes nothing. Quoted example: the blanks beside the quotes in "a" ,
    // "b" go, leaving "a","b", which SplitCsv turns into a and b on two lines.
    for (;;) {
        const QString before = t;
        if (quoted) {
            t = ReplaceAllText(t, QStringLiteral("\" "), QStringLiteral("\""));
            t = ReplaceAllText(t, QStringLiteral(" \""), QStringLiteral("\""));
        } else {
            // An unquoted list has each quote-comma-quote reduced to a plain comma.
            t = ReplaceAllText(t, QStringLiteral("\",\""), QStringLiteral(","));
        }
        if (t == before)
            break;
    }
    return SplitCsv(t);
}

// Splits a normalised list (quoted when it starts with a double quote) into CR LF lines.
QString SplitCsv(const QString &text)
{
    QString out;
    if (text.isEmpty())
        return out;
    const bool quoted = text.at(0) == u'"';
    bool inside = false;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        // Quotes only toggle the inside state and are not copied; commas between quotes stay in
        // the text.
        if (quoted && c == u'"') {
            inside = !inside;
        } else if (c == u',' && !inside) {
            // A trailing comma adds no empty last line.
            if (i != n - 1)
                out += QStringLiteral("\r\n");
        } else {
            out += c;
        }
    }
    return out;
}

TDateTime ParseDate8(const QString &text)
{
    TDateTime result = platform::kNoDate;
    if (TrimText(text).isEmpty() || text == u"000000" || text == u"00000000" || text == u"0")
        return result;
    // A six-character yymmdd gets the century 20 in front; otherwise yyyymmdd is read at fixed
    // positions, so a shorter text fails on an empty part and returns the no-date value.
    const QString t = text.size() == 6 ? QStringLiteral("20") + text : text;
    int day = 0, month = 0, year = 0;
    if (!toInt32(t.mid(6, 2), &day) || !toInt32(t.mid(4, 2), &month) || !toInt32(t.mid(0, 4), &year))
        return result;
    TDateTime d = 0;
    // An impossible date rejected by tryEncodeDate leaves the no-date value.
    if (platform::tryEncodeDate(year, month, day, &d))
        result = d;
    return result;
}

TDateTime ParseTime6(const QString &text)
{
    if (TrimText(text).isEmpty() || text == u"000000" || text == u"0")
        return 0;
    int second = 0, minute = 0, hour = 0;
    // hhmmss at fixed positions; a missing part or a time tryEncodeTime rejects gives 0.
    if (!toInt32(text.mid(4, 2), &second) || !toInt32(text.mid(2, 2), &minute) || !toInt32(text.mid(0, 2), &hour))
        return 0;
    TDateTime t = 0;
    if (!platform::tryEncodeTime(hour, minute, second, 0, &t))
        return 0;
    return t;
}

QString PadRight(const QString &text, int width)
{
    if (width <= 0)
        return {};
    // Longer texts are cut and shorter ones padded with blanks, so the result is always exactly
    // width characters.
    QString out = text.left(width);
    if (out.size() < width)
        out += QString(width - out.size(), u' ');
    return out;
}

QString FormatFloatDec(int decimals, double value)
{
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("Inf") : QStringLiteral("-Inf");
    if (decimals < 0)
        decimals = 0;
    // Fixed notation rounded from the exact binary value, as printf does ("%.*f"), but
    // independent of the machine's locale.
    std::string buf(400 + static_cast<size_t>(decimals), '\0');
    const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed, decimals);
    QString out = QString::fromLatin1(buf.data(), r.ptr - buf.data());
    out.replace(u'.', DecimalSeparator);
    return TrimText(out);
}

QString MakeIdentifier(const QString &text)
{
    QString out;
    bool copying = true;
    // Text between "<" and ">" is skipped, ASCII letters are upper-cased, digits and "_" kept, a
    // double quote becomes "_", umlauts are spelt out and the rest dropped. Example: "Grö<x>ße 1"
    // gives "GROESSE1".
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c == u'<') {
            copying = false;
        } else if (c == u'>') {
            copying = true;
        } else if (copying) {
            const char16_t u = upperAsciiChar(c);
            if (isIdentChar(u))
                out += QChar(u);
            else if (c == u'"')
                out += u'_';
            else
                out += umlautFold(c);
        }
    }
    return out;
}

bool IsTrueText(const QString &text)
{
    const QString t = TrimText(text);
    if (t.isEmpty())
        return false;
    for (const char *w : kTrueWords)
        if (SameText(t, QString::fromLatin1(w)))
            return true;
    return false;
}

QString ReplaceFirstText(const QString &text, const QString &searched, const QString &replacement)
{
    // Only the first match, found ignoring ASCII case, changes; with none, or an empty searched
    // text, the text comes back as it was.
    const qsizetype p = indexOfAscii(text, searched, 0);
    if (p < 0)
        return text;
    QString out = text;
    out.replace(p, searched.size(), replacement);
    return out;
}

QString ReplaceAllText(const QString &text, const QString &searched, const QString &replacement)
{
    if (searched.isEmpty())
        return text;
    QString out = text;
    // When the replacement itself contains the searched text, searching the changed text from its
    // start again would never end: then the search goes on behind the inserted text instead.
    const bool selfContaining = indexOfAscii(replacement, searched, 0) >= 0;
    // Example of the step back: "ab" to "b" in "aab" matches at 1 and gives "ab"; from returns to
    // 0 and that new "ab" becomes "b". With "a" to "aa" in "xa" the search resumes at 3, behind
    // the inserted text, and stops.
    qsizetype from = 0;
    for (;;) {
        const qsizetype p = indexOfAscii(out, searched, from);
        if (p < 0)
            break;
        out.replace(p, searched.size(), replacement);
        if (selfContaining) {
            from = p + replacement.size();
        } else {
            // Same result as searching from the start again: nothing before p matched, so a new
            // occurrence can begin at the earliest where it still reaches into the inserted text.
            from = std::max<qsizetype>(0, p - searched.size() + 1);
        }
    }
    return out;
}

QString BoolToText(bool value)
{
    return Localized_Boolean ? BoolToGerman(value) : BoolToEnglish(value);
}

QString BoolToEnglish(bool value)
{
    return BoolPairText(BoolPair::English, value);
}

QString BoolToGerman(bool value)
{
    return BoolPairText(BoolPair::German, value);
}

QString WordToBitText(uint16_t value)
{
    QString out(16, u'0');
    // Bit 0 is the leftmost character: 1 gives "1000000000000000", 0x8000 gives
    // "0000000000000001".
    for (int i = 0; i < 16; ++i)
        if (value & (1u << i))
            out[i] = u'1';
    return out;
}

QString ZeroPad(int value, int width)
{
    if (width <= 0)
        return {};
    QString s = QString::number(value);
    if (s.size() < width)
        s.prepend(QString(width - s.size(), u'0'));
    // Longer numbers keep their first width characters: ZeroPad(123, 2) gives "12", ZeroPad(7, 2)
    // gives "07".
    return s.left(width);
}

QString LinesToCsv(const QString &text)
{
    QString out;
    for (const QString &line : platform::splitLines(text)) {
        out += u'"';
        out += line;
        out += QStringLiteral("\",");
    }
    // Drops the comma after the last quoted line, so lines a and b give "a","b".
    out.chop(1);
    return out;
}

QString MakeTextKey(const QString &text)
{
    // A ">" anywhere, even before the "<", makes every "<" open a skipped part; without one each
    // "<" becomes "_KL_", and a ">" outside a skipped part becomes "_GR_". Example: "x<y>z" gives
    // "XZ", "a<b" gives "A_KL_B".
    const bool hasClose = text.contains(u'>');
    QString out;
    bool copying = true;
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c == u'<') {
            if (hasClose)
                copying = false;
            else
                out += QStringLiteral("_KL_");
            continue;
        }
        if (c == u'>') {
            if (!copying)
                copying = true;
            else
                out += QStringLiteral("_GR_");
            continue;
        }
        if (!copying)
            continue;
        const char16_t u = upperAsciiChar(c);
        if (isIdentChar(u)) {
            out += QChar(u);
            continue;
        }
        switch (c) {
        case u'$': out += QStringLiteral("_DOL_"); break;
        case u'%': out += QStringLiteral("_PR_"); break;
        case u'&': out += QStringLiteral("_UND_"); break;
        case u'(': out += QStringLiteral("_KA_"); break;
        case u')': out += QStringLiteral("_KZ_"); break;
        case u'*': out += QStringLiteral("_AST_"); break;
        case u'/': out += QStringLiteral("_DIV_"); break;
        case u'?': out += QStringLiteral("_FZ_"); break;
        case u'@': out += QStringLiteral("_AT_"); break;
        case u'[': out += QStringLiteral("_AA_"); break;
        case u']': out += QStringLiteral("_AZ_"); break;
        case u'{': out += QStringLiteral("_SA_"); break;
        case u'}': out += QStringLiteral("_SZ_"); break;
        case kEuro: out += QStringLiteral("_EUR_"); break;
        case kMicro: out += QStringLiteral("_MUE_"); break;
        // As characters without a rule vanish, "a b" and "ab" both give "AB", so different texts
        // can share one key.
        default: out += umlautFold(c); break;  // other characters add nothing
        }
    }
    return out;
}

int BoolToInt(bool value)
{
    return value ? 1 : 0;
}
