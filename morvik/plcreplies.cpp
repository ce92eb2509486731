/*
 * Turns the text of the PLC's "Z" and "D" replies into typed values and display texts.
 * StatusAntwortLesen and DatensatzLesen read fields by number through ExtractField and
 * ExtractFieldInt, divide the integers by their scale, range-check the status codes and build
 * fault and event texts from code and detail pairs. All field reading splits at ListSeparator, so
 * it assumes the link has set it to ",". AntwortVollstaendig checks a reply against the shapes in
 * kAntwortaufbau, so a short or shifted reply can be refused instead of read with values in the
 * wrong places.
 */
#include "plcreplies.h"

#include <cmath>
#include <cstdlib>

#include "plclink.h"
#include "zklib_str.h"

namespace {

QString num(int64_t v)
{
    return QString::number(v);
}

// The remainder of the detail by 100, with the sign of the detail.
int32_t detailRest(int32_t detail)
{
    // C++ truncates toward zero: 205 gives 5, -105 gives -5.
    return detail % 100;
}

QString tableEntry(const TextTabelle41 &table, int32_t index)
{
    // An index outside 0..40 gives empty text instead of reading past the 41 entries.
    return (index >= 0 && index <= 40) ? table[static_cast<size_t>(index)] : QString();
}

double feldWert(const QString &text, int n, double teiler)
{
    // The division is in double: field "235" with teiler 10 gives 23.5.
    return ExtractFieldInt(text, n) / teiler;
}

// A whole number as the PLC may send it: blanks around it and a sign allowed, digits only
// otherwise, within 32 bits; exactly what the field reading then takes as the value.
bool istGanzzahl(const QString &feld)
{
    const QString s = TrimText(feld);
    qsizetype i = 0;
    if (i < s.size() && (s.at(i) == u'-' || s.at(i) == u'+'))
        ++i;
    // A sign alone or an empty field fails here; the 10-digit cap keeps long digit strings out,
    // and toInt then rejects values such as 9999999999 that exceed 32 bits.
    if (i >= s.size() || s.size() - i > 10)
        return false;
    for (; i < s.size(); ++i)
        if (s.at(i) < u'0' || s.at(i) > u'9')
            return false;
    bool ok = false;
    s.toInt(&ok);
    return ok;
}

}  // namespace

QString EreignisText(int32_t code, int32_t detail, bool grenzwerttexte, const TextTabelle41 &eventTexte)
{
    if (code >= 0 && code <= 40)
        return eventTexte[static_cast<size_t>(code)];
    if (code < 0)
        return {};  // no table entry and no rule: no text
    if (grenzwerttexte) {
        // Limit texts from the code alone: 65..95 give T[1..31]; for 97..127, n 1..9 gives I-[n]
        // and n 10..31 gives I+[n-9], so 100 gives I-[4] and 110 gives I+[5]. Codes 64, 96 and 128
        // or more give empty text.
        if (code > 64 && code < 96)
            return QStringLiteral("Grenzwertverletzung T[") + num(code - 64) + u']';
        if (code > 96 && code < 128) {
            const int32_t n = code - 96;
            if (n <= 9)
                return QStringLiteral("Grenzwertverletzung I-[") + num(n) + u']';
            return QStringLiteral("Grenzwertverletzung I+[") + num(n - 9) + u']';
        }
        return {};
    }
    const int32_t n = detailRest(detail);
    if (code == 64)
        return QStringLiteral("Grenzwertverletzung T[") + num(n) + u']';
    if (code == 96) {
        // The side comes from the hundreds: detail 205 gives "I-[5]", 150 gives "I+[50]", 42 gives
        // no side. The comparisons are strict, so detail 200 takes the "I+[" branch and 100 takes
        // neither.
        const QString p = detail > 200 ? QStringLiteral("I-[") : detail > 100 ? QStringLiteral("I+[") : QString();
        return QStringLiteral("Grenzwertverletzung ") + p + num(n) + u']';
    }
    // Any other code above 40 has no table entry: it is named by its number, followed by the
    // side and the position of the detail.
    QString text = QStringLiteral("Ereignis ") + num(code);
    // Code 50 with detail 203 gives "Ereignis 50 NEG. 3"; with detail 7 the single blank plus the
    // added one give "Ereignis 50  7".
    text += detail >= 200 ? QStringLiteral(" NEG.") : detail >= 100 ? QStringLiteral(" POS.") : QStringLiteral(" ");
    if (n > 0)
        text += u' ' + num(n);
    return text;
}

QString FehlerText(int32_t code, int32_t detail, const TextTabelle41 &fehlerTexte)
{
    if (code <= 0)
        return {};
    // Code 41 with detail 212 gives "Fehler 41  NEG. 12"; detail 200 adds "  NEG. " with no number
    // after it.
    QString text = code <= 40 ? tableEntry(fehlerTexte, code) : QStringLiteral("Fehler ") + num(code);
    const int32_t n = detailRest(detail);
    const QString zahl = n > 0 ? num(n) : QString();
    if (detail >= 200)
        text += QStringLiteral("  NEG. ") + zahl;
    else if (detail >= 100)
        text += QStringLiteral("  POS. ") + zahl;
    else if (detail > 0)
        text += QStringLiteral("  ") + zahl;
    return text;
}

// Out-of-range values collapse to 0, the same as a valid 0.
uint8_t AnlagenstatusPruefen(int32_t v)
{
    return (v >= 0 && v <= 4) ? static_cast<uint8_t>(v) : 0;
}

uint8_t GenKonfigPruefen(int32_t v)
{
    return (v >= 0 && v <= 3) ? static_cast<uint8_t>(v) : 0;
}

uint8_t AuftragsstatusPruefen(int32_t v)
{
    return (v >= 0 && v <= 9) ? static_cast<uint8_t>(v) : 0;
}

QString TextAbFeld(const QString &text, int n)
{
    // Without an end index, section returns field n and everything after it: "a,b,c,d" with n 3
    // gives "c,d".
    return n >= 1 ? text.section(ListSeparator, n - 1) : QString();
}

TDateTime SpsZeitLesen(const QString &feld)
{
    const qsizetype len = feld.size();
    // For the 14-character form the first 8 characters are the date and the last 6 the time; a
    // field of 6 characters or fewer is read whole as the time with an empty date.
    const QString datum = len > 6 ? feld.left(len - 6) : QString();
    const QString zeit = len > 6 ? feld.mid(len - 6) : feld;
    return ParseDate8(datum) + ParseTime6(zeit);
}

QString SpsUhrzeitText(const QString &feld)
{
    // Characters len-5, len-4 and len-3, len-2 (counted from 1); missing ones are left out.
    const qsizetype len = feld.size();
    // Positions counted from 1; on a 14-character field these are 9 to 12, the hours and minutes,
    // seconds left out.
    auto zeichen = [&](qsizetype pos1) { return (pos1 >= 1 && pos1 <= len) ? QString(feld.at(pos1 - 1)) : QString(); };
    return zeichen(len - 5) + zeichen(len - 4) + u':' + zeichen(len - 3) + zeichen(len - 2);
}

bool SpsZeitGueltig(const QString &feld)
{
    if (feld.size() != 14)
        return false;
    // Digits are checked first, so each toInt below reads a clean part; tryEncodeDate and
    // tryEncodeTime then reject values such as month 13 or hour 24.
    for (QChar c : feld)
        if (c < u'0' || c > u'9')
            return false;
    const auto teil = [&](int pos, int n) { return feld.mid(pos, n).toInt(); };
    TDateTime d = 0, t = 0;
    return platform::tryEncodeDate(teil(0, 4), teil(4, 2), teil(6, 2), &d) &&
           platform::tryEncodeTime(teil(8, 2), teil(10, 2), teil(12, 2), 0, &t);
}

bool UhrzeitSetzenNoetig(TDateTime spsZeit, TDateTime pcZeit)
{
    // Whole minutes on milliseconds, so that a day fraction just below a minute boundary does
    // not lose a minute.
    const long double ms = std::fabs(static_cast<long double>(spsZeit) - pcZeit) * 86400000.0L;
    // A NaN or infinite difference always asks for the clock to be set.
    if (!std::isfinite(ms))
        return true;
    // Example: a difference of 179999.9 ms rounds to 180000, which gives 3 minutes and so true; 2
    // minutes 59 seconds truncates to 2 and gives false.
    const long double minuten = std::floor(std::round(ms) / 60000.0L);
    return minuten > 2;
}

bool RestlaufzeitRasterGeaendert(double neuStd, double altStd)
{
    // Example: 89 h gives 1.48, rounding to 1, and 91 h gives 1.52, rounding to 2, so the grid has
    // moved; 90 h is 1.5 and rounds to the even 2. RoundHalfEven throws for NaN or huge hours.
    return RoundHalfEven(static_cast<long double>(neuStd) / 60) != RoundHalfEven(static_cast<long double>(altStd) / 60);
}

int StromDezimalen(double maxStrom)
{
    return maxStrom >= 100 ? 2 : 3;
}

TStatusAntwort StatusAntwortLesen(const QString &text, const TextTabelle41 &fehlerTexte)
{
    TStatusAntwort a;
    // Field 1 is kept as sent and is also read as clock text and as a date-time.
    a.Zeitfeld = ExtractField(text, 1);
    a.Uhrzeit = SpsUhrzeitText(a.Zeitfeld);
    a.SpsZeit = SpsZeitLesen(a.Zeitfeld);
    a.Anlagenstatus = AnlagenstatusPruefen(ExtractFieldInt(text, 2));
    a.Fehlercode = ExtractFieldInt(text, 3);
    a.Fehlerdetail = ExtractFieldInt(text, 4);
    a.Stoertext = FehlerText(a.Fehlercode, a.Fehlerdetail, fehlerTexte);
    a.SpsGenKonfig = GenKonfigPruefen(ExtractFieldInt(text, 5));
    a.Auftragsstatus = AuftragsstatusPruefen(ExtractFieldInt(text, 6));
    a.SpsAuftragKey = ExtractFieldInt(text, 7);
    a.SpsDatensaetze = ExtractFieldInt(text, 8);
    a.RestlaufzeitSek = ExtractFieldInt(text, 9);
    // In double, so 5400 s gives 1.5 h.
    a.RestlaufzeitStd = a.RestlaufzeitSek / 3600.0;
    a.TSoll = feldWert(text, 10, 10);
    a.TRuhe = feldWert(text, 11, 10);
    for (int k = 0; k < 9; ++k) {
        a.T[k] = feldWert(text, 12 + k, 10);
        a.IDrm[k] = feldWert(text, 21 + k, 1000);
        a.IRrm[k] = feldWert(text, 30 + k, 1000);
    }
    // The sums and the voltages are divided by 10, the single-device currents by 1000.
    a.IDrmSumme = feldWert(text, 39, 10);
    a.IRrmSumme = feldWert(text, 40, 10);
    a.UDrm = feldWert(text, 41, 10);
    a.URrm = feldWert(text, 42, 10);
    a.SpsVersion = ExtractField(text, 43);
    // Field 44 runs to the end, so any separators in the status text stay in it.
    a.SpsStatustext = TextAbFeld(text, 44);
    return a;
}

TMessdaten DatensatzLesen(const QString &text, const TAuftragskopf &kopf, bool grenzwerttexte,
                          const TextTabelle41 &eventTexte)
{
    TMessdaten m;
    // The key comes from the order header, not from the reply.
    m.AUFTRAGKEY = kopf.AUFTRAGKEY;
    m.SATZNR = ExtractFieldInt(text, 1);
    m.ZEITPUNKT = SpsZeitLesen(ExtractField(text, 2));
    m.EREIGNIS = EreignisText(ExtractFieldInt(text, 3), ExtractFieldInt(text, 4), grenzwerttexte, eventTexte).left(40);
    // Field 5 is the remaining seconds: a total of 100 h with field 5 = 36000 gives 100 - 10 = 90.
    m.ZEIT_STD = kopf.DAUER_GESAMT_STD - ExtractFieldInt(text, 5) / 3600.0;
    for (int k = 0; k < 9; ++k) {
        // MessT, MessIDRM and MessIRRM are arrays of member pointers, so entry k names the record
        // field for device k.
        m.*MessT[k] = feldWert(text, 6 + k, 10);
        m.*MessIDRM[k] = feldWert(text, 15 + k, 1000);
        m.*MessIRRM[k] = feldWert(text, 24 + k, 1000);
    }
    m.I_DRM_SUM = feldWert(text, 33, 10);
    m.I_RRM_SUM = feldWert(text, 34, 10);
    m.U_DRM = feldWert(text, 35, 10);
    m.U_RRM = feldWert(text, 36, 10);
    m.STATUS = TextAbFeld(text, 37);
    return m;
}

namespace {

// The shape of a reply with fields: how many it has at least, the last one free text that runs
// to the end; the fields from `textAb` on are text, the one at `zeitfeld` the time stamp, every
// other one before the texts an integer.
struct Antwortaufbau {
    Antwortart art;
    const char *name;
    int felder;
    int textAb;
    int zeitfeld;
    bool zeitGueltigNoetig;
};

// Status: 44 fields, 43 and 44 text, time at 1 not validated. Record: 37 fields, only 37 text,
// time at 2 must be valid.
constexpr Antwortaufbau kAntwortaufbau[] = {
    {Antwortart::Status, "Statusantwort", 44, 43, 1, false},
    {Antwortart::Datensatz, "Datensatz", 37, 37, 2, true},
};

}  // namespace

bool AntwortVollstaendig(Antwortart art, const QString &text, QString *grund)
{
    // Each Antwortart value has a row in the table, so this search ends on a row.
    const Antwortaufbau *a = &kAntwortaufbau[0];
    while (a->art != art)
        ++a;
    const QString name = QLatin1String(a->name);
    auto ablehnen = [&](const QString &warum) {
        if (grund)
            *grund = name + warum;
        return false;
    };
    // Separators inside the free text add fields, so more than a->felder fields are accepted.
    const QStringList felder = text.split(ListSeparator);
    if (felder.size() < a->felder)
        return ablehnen(QStringLiteral(" mit %1 statt %2 Feldern").arg(felder.size()).arg(a->felder));
    // Only fields before textAb are checked. The time field is checked only where a valid time is
    // needed; every other field must be an integer.
    for (int n = 1; n < a->textAb; ++n) {
        const QString &f = felder.at(n - 1);
        if (n == a->zeitfeld) {
            if (a->zeitGueltigNoetig && !SpsZeitGueltig(f))
                return ablehnen(QStringLiteral(" mit ungültigem Zeitstempel"));
        } else if (!istGanzzahl(f)) {
            return ablehnen(QStringLiteral(" mit ungültigem Feld %1").arg(n));
        }
    }
    // Cleared on success so no reason from an earlier refusal is left behind.
    if (grund)
        grund->clear();
    return true;
}
