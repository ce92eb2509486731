// The order header and measurement record of the data module's unit, the text-to-index
// routines, and the fallback file of a measurement record.
#include <QDir>
#include <QFile>
#include <cmath>
#include <cstdio>

#include "platform/textcodec.h"
#include "platform/wholefilewriter.h"
#include "udmhtrb_types.h"
#include "zklib_str.h"

// The single global header instance of the unit.
TAuftragskopf Auftragskopf;

// Member pointers to the nine component names in column order, so that code can loop over index
// 0..8 instead of naming N01..N09; index i stands for component i+1.
QString TAuftragskopf::*const KopfNamen[9] = {
    &TAuftragskopf::N01, &TAuftragskopf::N02, &TAuftragskopf::N03, &TAuftragskopf::N04, &TAuftragskopf::N05,
    &TAuftragskopf::N06, &TAuftragskopf::N07, &TAuftragskopf::N08, &TAuftragskopf::N09};
// The plus and minus contact flags, indexed like KopfNamen: index 0 is P01 and M01.
bool TAuftragskopf::*const KopfPlus[9] = {
    &TAuftragskopf::P01, &TAuftragskopf::P02, &TAuftragskopf::P03, &TAuftragskopf::P04, &TAuftragskopf::P05,
    &TAuftragskopf::P06, &TAuftragskopf::P07, &TAuftragskopf::P08, &TAuftragskopf::P09};
bool TAuftragskopf::*const KopfMinus[9] = {
    &TAuftragskopf::M01, &TAuftragskopf::M02, &TAuftragskopf::M03, &TAuftragskopf::M04, &TAuftragskopf::M05,
    &TAuftragskopf::M06, &TAuftragskopf::M07, &TAuftragskopf::M08, &TAuftragskopf::M09};

// The nine T, I_RRM and I_DRM members of a record, indexed the same way: index 0 is channel 01.
double TMessdaten::*const MessT[9] = {&TMessdaten::T_01, &TMessdaten::T_02, &TMessdaten::T_03,
                                      &TMessdaten::T_04, &TMessdaten::T_05, &TMessdaten::T_06,
                                      &TMessdaten::T_07, &TMessdaten::T_08, &TMessdaten::T_09};
double TMessdaten::*const MessIRRM[9] = {
    &TMessdaten::I_RRM_01, &TMessdaten::I_RRM_02, &TMessdaten::I_RRM_03, &TMessdaten::I_RRM_04, &TMessdaten::I_RRM_05,
    &TMessdaten::I_RRM_06, &TMessdaten::I_RRM_07, &TMessdaten::I_RRM_08, &TMessdaten::I_RRM_09};
double TMessdaten::*const MessIDRM[9] = {
    &TMessdaten::I_DRM_01, &TMessdaten::I_DRM_02, &TMessdaten::I_DRM_03, &TMessdaten::I_DRM_04, &TMessdaten::I_DRM_05,
    &TMessdaten::I_DRM_06, &TMessdaten::I_DRM_07, &TMessdaten::I_DRM_08, &TMessdaten::I_DRM_09};

// Case-insensitive lookup over the whole table: with duplicate entries the last match wins, and a
// text found nowhere gives 0, the same as a match of the first entry.
template <size_t N>
static uint8_t textIndex(const std::array<QString, N> &tabelle, const QString &text)
{
    uint8_t result = 0;
    for (size_t i = 0; i < N; ++i)
        if (SameText(text, tabelle[i]))
            result = uint8_t(i);
    return result;
}

uint8_t StatusIndex(const QString &text)
{
    return textIndex(AuftragsStatus_Texte, text);
}

uint8_t GenKonfigIndex(const QString &text)
{
    return textIndex(GenKonfig_Texte, text);
}

void KopfwerteBerechnen(TAuftragskopf &kopf)
{
    // Example: U_AUFDRUCK 1200 and PROZ_AUFDRUCK 80 give U_S = 1200 * 80 / 100 = 960.
    kopf.U_S = kopf.U_AUFDRUCK * kopf.PROZ_AUFDRUCK / 100;
}

namespace nachtrag {

// Key 17 and record 42 give F17-42.txt; an empty result means no file is written.
QString Dateiname(int32_t auftragkey, int32_t satznr)
{
    const QString name = QStringLiteral("F") + QString::number(auftragkey) + QLatin1Char('-') +
                         QString::number(satznr) + QStringLiteral(".txt");
    // Built from numbers only; checked anyway, so that the name can never leave its folder.
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name.contains(QStringLiteral("..")))
        return {};
    return name;
}

// A fixed-width real: a sign column (blank or '-'), 15 significant digits and a signed four-digit
// exponent; -1234.5 gives "-1.23450000000000E+0003". NaN and the infinities are written as words.
QString RealText(double value)
{
    if (std::isnan(value))
        return QStringLiteral(" Nan");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral(" +Inf") : QStringLiteral(" -Inf");
    if (value == 0)
        return QStringLiteral(" 0.00000000000000E+0000");
    char buf[64];
    // fabs leaves the sign to the code below, so the sign column is always exactly one character.
    std::snprintf(buf, sizeof buf, "%.14E", std::fabs(value));  // d.ddddddddddddddE+xx
    const QString s = QString::fromLatin1(buf);
    const qsizetype e = s.indexOf(QLatin1Char('E'));
    const int exponent = s.mid(e + 1).toInt();
    QString out = value < 0 ? QStringLiteral("-") : QStringLiteral(" ");
    out += s.left(e);
    out += exponent < 0 ? QStringLiteral("E-") : QStringLiteral("E+");
    // The exponent is padded to four digits: E-05 becomes E-0005.
    out += QString::number(std::abs(exponent)).rightJustified(4, QLatin1Char('0'));
    return out;
}

// One value per line: key, record number, five reals, the event text, nine T, nine I_RRM, nine
// I_DRM, then the two sums and the two voltages, 39 lines in the order Lesen reads them, joined
// with CR LF and stored as Windows-1252.
QByteArray Inhalt(const Werte &w)
{
    QStringList z;
    z << QString::number(w.AUFTRAGKEY) << QString::number(w.SATZNR) << RealText(w.ZEITPUNKT)
      << RealText(w.ZEIT_STD) << RealText(w.T_SOLL) << RealText(w.I_MAX) << RealText(w.I_SUM_MAX)
      << w.EREIGNIS;
    for (double v : w.T)
        z << RealText(v);
    for (double v : w.I_RRM)
        z << RealText(v);
    for (double v : w.I_DRM)
        z << RealText(v);
    z << RealText(w.I_DRM_SUM) << RealText(w.I_RRM_SUM) << RealText(w.U_DRM) << RealText(w.U_RRM);
    return platform::toCp1252(platform::joinLinesCrLf(z));
}

bool Schreiben(const QString &ordner, const Werte &w)
{
    const QString name = Dateiname(w.AUFTRAGKEY, w.SATZNR);
    if (name.isEmpty())
        return false;
    // Written whole or not at all: a file of that name from an earlier failure stays as it was
    // when this one cannot be written.
    platform::WholeFileWriter f(QDir(ordner).filePath(name));
    const QByteArray bytes = Inhalt(w);
    // A short write counts as failure, as does a failed open or commit.
    return f.open() && f.write(bytes) == bytes.size() && f.commit();
}

namespace {

// The number at the start of a line: blanks before it skipped, ended by a blank or the line end.
QString zahlText(const QString &zeile)
{
    // Example: "  12 abc" gives "12"; a blank line gives an empty text, which both callers reject.
    qsizetype i = 0;
    while (i < zeile.size() && (zeile.at(i) == u' ' || zeile.at(i) == u'\t'))
        ++i;
    qsizetype j = i;
    while (j < zeile.size() && zeile.at(j) != u' ' && zeile.at(j) != u'\t')
        ++j;
    return zeile.mid(i, j - i);
}

// out stays untouched when the text is no base-10 integer, empty text included.
bool ganzzahl(const QString &zeile, int32_t *out)
{
    bool ok = false;
    const int v = zahlText(zeile).toInt(&ok, 10);
    if (ok)
        *out = v;
    return ok;
}

bool reell(const QString &zeile, double *out)
{
    const QString t = zahlText(zeile);
    // Only digits, signs, the point and an exponent: no "inf" or "nan" words.
    for (const QChar c : t)
        if (!(c.isDigit() && c.unicode() < 128) && c != u'.' && c != u'+' && c != u'-' && c != u'E' && c != u'e')
            return false;
    bool ok = false;
    const double v = t.toDouble(&ok);  // always with "." as decimal point
    // Values that do not convert or are not finite are refused, so a line holding " Nan" or "
    // +Inf" as RealText writes them makes the whole file unreadable here.
    if (!ok || !std::isfinite(v))
        return false;
    *out = v;
    return true;
}

}  // namespace

// nullopt when the file cannot be opened, has fewer than kZeilen lines, or any numeric line fails
// to parse; lines after z[38] are not read.
std::optional<Werte> Lesen(const QString &dateiname)
{
    QFile f(dateiname);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QStringList z = platform::splitLines(platform::fromCp1252(f.readAll()));
    f.close();
    if (z.size() < kZeilen)
        return std::nullopt;
    Werte w;
    bool ok = ganzzahl(z[0], &w.AUFTRAGKEY) && ganzzahl(z[1], &w.SATZNR) && reell(z[2], &w.ZEITPUNKT) &&
              reell(z[3], &w.ZEIT_STD) && reell(z[4], &w.T_SOLL) && reell(z[5], &w.I_MAX) &&
              reell(z[6], &w.I_SUM_MAX);
    // The event line is taken as text without a check, cut to 40 characters.
    w.EREIGNIS = z[7].left(40);
    for (int i = 0; ok && i < 9; ++i)
        ok = reell(z[8 + i], &w.T[size_t(i)]) && reell(z[17 + i], &w.I_RRM[size_t(i)]) &&
             reell(z[26 + i], &w.I_DRM[size_t(i)]);
    ok = ok && reell(z[35], &w.I_DRM_SUM) && reell(z[36], &w.I_RRM_SUM) && reell(z[37], &w.U_DRM) &&
         reell(z[38], &w.U_RRM);
    if (!ok)
        return std::nullopt;
    return w;
}

}  // namespace nachtrag
