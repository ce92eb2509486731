// Reading the status and record replies, the event and fault texts, and the whole-record check.
#include <gtest/gtest.h>

#include <QStringList>
#include <vector>

#include "platform/datetime.h"
#include "plcreplies.h"
#include "udmhtrb_types.h"
#include "zklib_str.h"

namespace {

// Turns a QString into UTF-8 bytes so gtest can compare it with the UTF-8 literals below and print
// both sides readably on failure.
std::string u8(const QString &s)
{
    return s.toStdString();
}

// Builds the day-number form the readers return: the date's day count plus the time as a fraction
// of a day, so 14:25:30 adds 51930 / 86400, about 0.601.
TDateTime stamp(int y, int mo, int d, int h, int mi, int s)
{
    return platform::encodeDate(y, mo, d) + (h * 3600 + mi * 60 + s) / 86400.0;
}

class PlcRepliesTest : public ::testing::Test {
protected:
    // Every field list below is joined with a comma, so each test starts with ListSeparator set to
    // that same character.
    void SetUp() override { ListSeparator = u','; }
};

TEST_F(PlcRepliesTest, FaultTexts)
{
    struct Case {
        int code, detail;
        const char *text;
    };
    // The detail decides the suffix after the table text: 0 or a negative detail adds nothing, 205
    // adds "NEG. 5", 150 adds "POS. 50", 100 adds "POS." with no number, and 7 adds the bare
    // number; a code of 0 or below gives an empty text, code 6 with its empty preset gives nothing
    // for detail 0, while code 40 with 300 still shows the suffix alone.
    const Case cases[] = {
        {2, 0, "Haube offen"},
        {2, 205, "Haube offen  NEG. 5"},
        {2, 100, "Haube offen  POS. "},
        {2, 150, "Haube offen  POS. 50"},
        {2, 7, "Haube offen  7"},
        {2, -105, "Haube offen"},
        {45, 7, "Fehler 45  7"},
        {6, 0, ""},  // preset empty
        {0, 205, ""},
        {-3, 7, ""},
        {40, 300, "  NEG. "},
    };
    // The streamed code and detail name the failing case, since all cases share one loop.
    for (const Case &c : cases)
        EXPECT_EQ(u8(FehlerText(c.code, c.detail, Fehler_Texte)), c.text) << c.code << "/" << c.detail;
}

TEST_F(PlcRepliesTest, EventTexts)
{
    struct Case {
        int code, detail;
        bool limits;
        const char *text;
    };
    // With the third value set, the index comes from the code itself: 70 gives T[6], 100 gives
    // I-[4], 106 gives I+[1], and 64, 96, 128 and 41 give nothing; without it, codes 64 and 96
    // take the index from the detail, as 107 gives T[7] and 203 gives I-[3], and other codes keep
    // the table text with one blank before the detail suffix, where fault texts have two.
    const Case cases[] = {
        {1, 150, false, "Versuchsstart"},
        {1, 150, true, "Versuchsstart"},
        {0, 0, false, ""},
        {70, 0, true, "Grenzwertverletzung T[6]"},
        {100, 0, true, "Grenzwertverletzung I-[4]"},
        {105, 0, true, "Grenzwertverletzung I-[9]"},
        {106, 0, true, "Grenzwertverletzung I+[1]"},
        {110, 0, true, "Grenzwertverletzung I+[5]"},
        {64, 3, true, ""},
        {96, 3, true, ""},
        {128, 3, true, ""},
        {41, 3, true, ""},
        {-1, 3, true, ""},
        {64, 107, false, "Grenzwertverletzung T[7]"},
        {96, 203, false, "Grenzwertverletzung I-[3]"},
        {96, 150, false, "Grenzwertverletzung I+[50]"},
        {96, 200, false, "Grenzwertverletzung I+[0]"},
        {96, 5, false, "Grenzwertverletzung 5]"},
        {45, 205, false, "Ereignis 45 NEG. 5"},
        {45, 0, false, "Ereignis 45 "},
        {-2, 0, false, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(u8(EreignisText(c.code, c.detail, c.limits, Event_Texte)), c.text) << c.code << "/" << c.detail;
}

TEST_F(PlcRepliesTest, RangeChecks)
{
    // Each check passes a value inside its range through unchanged and turns anything outside into
    // 0: AnlagenstatusPruefen 0 to 4, GenKonfigPruefen 0 to 3, AuftragsstatusPruefen 0 to 9.
    for (int v : {-1, 0, 3, 4, 5, 9, 10, 12})
        EXPECT_EQ(AnlagenstatusPruefen(v), (v >= 0 && v <= 4) ? v : 0) << v;
    for (int v : {-1, 0, 3, 4})
        EXPECT_EQ(GenKonfigPruefen(v), (v >= 0 && v <= 3) ? v : 0) << v;
    for (int v : {-1, 0, 9, 10, 12, 256})
        EXPECT_EQ(AuftragsstatusPruefen(v), (v >= 0 && v <= 9) ? v : 0) << v;
}

// Builds the 44-field example status reply: clock, Anlagenstatus, fault code and detail,
// SpsGenKonfig, Auftragsstatus, order key, record count, remaining seconds, two temperatures, then
// nine temperatures, nine IDrm and nine IRrm currents, two sums, two voltages, the version and the
// free status text.
QStringList statusFelder()
{
    QStringList f;
    // The scales read back below: 9000 seconds give 2.5 hours, and 1505 and 200 in tenths give
    // 150.5 and 20.0.
    f << "20261212142530" << "1" << "2" << "205" << "3" << "4" << "412" << "17" << "9000" << "1505" << "200";
    for (int k = 1; k <= 9; ++k)
        f << QString::number(1000 + k);      // tenths of °C
    for (int k = 1; k <= 9; ++k)
        f << QString::number(12345 + k);     // µA
    for (int k = 1; k <= 9; ++k)
        f << QString::number(-1);            // a switched-off position
    // The sums and voltages are in tenths (-25 gives -2.5, 6005 gives 600.5), and the last field
    // carries non-ASCII text to show it survives unchanged.
    f << "15" << "-25" << "6005" << "5995" << "V2.13" << QStringLiteral("läuft \u20ac");
    return f;
}

TEST_F(PlcRepliesTest, StatusReplyFieldsAndScales)
{
    const TStatusAntwort a = StatusAntwortLesen(statusFelder().join(u','), Fehler_Texte);
    // The clock field's hour and minute digits become the shown time, here "14:25" from
    // 20261212142530.
    EXPECT_EQ(u8(a.Uhrzeit), "14:25");
    EXPECT_DOUBLE_EQ(a.SpsZeit, stamp(2026, 12, 12, 14, 25, 30));
    EXPECT_EQ(a.Anlagenstatus, 1);
    // Fault code 2 with detail 205 gives the same text as in the fault-text cases.
    EXPECT_EQ(u8(a.Stoertext), "Haube offen  NEG. 5");
    EXPECT_EQ(a.SpsGenKonfig, 3);
    EXPECT_EQ(a.Auftragsstatus, 4);
    EXPECT_EQ(a.SpsAuftragKey, 412);
    EXPECT_EQ(a.SpsDatensaetze, 17);
    // 9000 seconds / 3600 = 2.5 hours.
    EXPECT_DOUBLE_EQ(a.RestlaufzeitStd, 2.5);
    EXPECT_DOUBLE_EQ(a.TSoll, 150.5);
    EXPECT_DOUBLE_EQ(a.TRuhe, 20.0);
    EXPECT_DOUBLE_EQ(a.T[0], 100.1);
    EXPECT_DOUBLE_EQ(a.T[8], 100.9);
    EXPECT_DOUBLE_EQ(a.IDrm[0], 12.346);
    EXPECT_DOUBLE_EQ(a.IDrm[8], 12.354);
    // IRrm[4] is field 33 of the reply, one of the -1 entries.
    EXPECT_DOUBLE_EQ(a.IRrm[4], -0.001);
    EXPECT_DOUBLE_EQ(a.IDrmSumme, 1.5);
    EXPECT_DOUBLE_EQ(a.IRrmSumme, -2.5);
    EXPECT_DOUBLE_EQ(a.UDrm, 600.5);
    EXPECT_DOUBLE_EQ(a.URrm, 599.5);
    EXPECT_EQ(u8(a.SpsVersion), "V2.13");
    EXPECT_EQ(u8(a.SpsStatustext), u8(QStringLiteral("läuft \u20ac")));
}

TEST_F(PlcRepliesTest, StatusReplyWithBadOrMissingFields)
{
    QStringList f = statusFelder();
    f[1] = "-1";      // plant status out of range
    f[2] = "0";       // no fault: empty text
    f[4] = "x3";      // no leading integer
    f[5] = "12";      // order status out of range
    f[6] = "";        // empty field
    f[0] = "20261399250000";  // 14 characters, not a date
    TStatusAntwort a = StatusAntwortLesen(f.join(u','), Fehler_Texte);
    EXPECT_EQ(a.Anlagenstatus, 0);
    EXPECT_TRUE(a.Stoertext.isEmpty());
    EXPECT_EQ(a.SpsGenKonfig, 0);
    EXPECT_EQ(a.Auftragsstatus, 0);
    EXPECT_EQ(a.SpsAuftragKey, 0);
    // An unreadable clock field gives the date 31 December 2099 instead of failing the whole
    // reply.
    EXPECT_EQ(platform::toQDate(a.SpsZeit), QDate(2099, 12, 31));  // invalid date and time

    // A reply cut short: the missing fields read as 0 and empty text.
    a = StatusAntwortLesen(QStringLiteral("20261212142530,2"), Fehler_Texte);
    // Fields that are present are still read although later ones are missing.
    EXPECT_EQ(a.Anlagenstatus, 2);
    EXPECT_EQ(a.SpsDatensaetze, 0);
    EXPECT_DOUBLE_EQ(a.URrm, 0);
    EXPECT_TRUE(a.SpsStatustext.isEmpty());
    EXPECT_EQ(u8(SpsUhrzeitText(QStringLiteral("1234"))), ":12");  // short field: what exists
}

TEST_F(PlcRepliesTest, ClockCheckAndRemainingTimeGrid)
{
    const TDateTime pc = stamp(2026, 12, 12, 14, 0, 0);
    const double s = 1.0 / 86400;
    // The clock needs setting only when the PLC time differs from the PC time by 180 seconds or
    // more in either direction; 179 seconds either way is tolerated.
    EXPECT_FALSE(UhrzeitSetzenNoetig(pc + 179 * s, pc));
    EXPECT_FALSE(UhrzeitSetzenNoetig(pc - 179 * s, pc));
    EXPECT_TRUE(UhrzeitSetzenNoetig(pc + 180 * s, pc));
    EXPECT_TRUE(UhrzeitSetzenNoetig(pc - 210 * s, pc));
    // An unreadable PLC clock always asks for setting, since it reads as a date far from the PC
    // time.
    EXPECT_TRUE(UhrzeitSetzenNoetig(SpsZeitLesen(QStringLiteral("garbage")), pc));

    // Each value is divided by 60 and rounded with halves to the even number (0.5 to 0, 1.5 to 2,
    // 2.5 to 2), and the result is true only when the two rounded values differ.
    EXPECT_FALSE(RestlaufzeitRasterGeaendert(30, 29.9));  // 0.5 -> 0 against 0
    EXPECT_TRUE(RestlaufzeitRasterGeaendert(31, 29));     // 1 against 0
    EXPECT_TRUE(RestlaufzeitRasterGeaendert(90, 89));     // 1.5 -> 2 against 1
    EXPECT_FALSE(RestlaufzeitRasterGeaendert(150, 100));  // 2.5 -> 2 against 2

    // Currents of 100 and above are shown with two decimals, smaller ones with three.
    EXPECT_EQ(StromDezimalen(100), 2);
    EXPECT_EQ(StromDezimalen(99.9), 3);
}

// Builds the 37-field example record reply: record number, clock, event code and detail, a time in
// seconds, then nine temperatures, nine forward and nine reverse currents, two sums, two voltages
// and the free status text.
QStringList satzFelder()
{
    QStringList f;
    f << "1" << "20261212142530" << "1" << "150" << "3600";
    for (int k = 1; k <= 9; ++k)
        f << QString::number(1500 + k);
    for (int k = 1; k <= 9; ++k)
        f << QString::number(2000 + k);
    for (int k = 1; k <= 9; ++k)
        f << QString::number(3000 + k);
    f << "125" << "-5" << "6000" << "5990" << QStringLiteral("OK \u00e4");
    return f;
}

TEST_F(PlcRepliesTest, RecordReplyIntoMeasurementRecord)
{
    TAuftragskopf kopf;
    kopf.AUFTRAGKEY = 77;
    kopf.DAUER_GESAMT_STD = 1000;
    // The order key comes from the header passed in, not from the reply.
    const TMessdaten m = DatensatzLesen(satzFelder().join(u','), kopf, false, Event_Texte);
    EXPECT_EQ(m.AUFTRAGKEY, 77);
    EXPECT_EQ(m.SATZNR, 1);
    EXPECT_DOUBLE_EQ(m.ZEITPUNKT, stamp(2026, 12, 12, 14, 25, 30));
    EXPECT_EQ(u8(m.EREIGNIS), "Versuchsstart");  // the detail is not used
    // The header's total duration minus field 4 in hours: 1000 - 3600 / 3600 = 999.
    EXPECT_DOUBLE_EQ(m.ZEIT_STD, 999.0);
    // Temperatures are in tenths: 1501 gives 150.1.
    EXPECT_DOUBLE_EQ(m.T_01, 150.1);
    EXPECT_DOUBLE_EQ(m.T_09, 150.9);
    EXPECT_DOUBLE_EQ(m.I_DRM_01, 2.001);   // fields 15-23 are the forward blocking currents
    EXPECT_DOUBLE_EQ(m.I_DRM_09, 2.009);
    EXPECT_DOUBLE_EQ(m.I_RRM_01, 3.001);   // fields 24-32 the reverse currents
    EXPECT_DOUBLE_EQ(m.I_RRM_09, 3.009);
    // 125 and -5 in tenths give 12.5 and -0.5; 6000 and 5990 give 600.0 and 599.0.
    EXPECT_DOUBLE_EQ(m.I_DRM_SUM, 12.5);
    EXPECT_DOUBLE_EQ(m.I_RRM_SUM, -0.5);
    EXPECT_DOUBLE_EQ(m.U_DRM, 600.0);
    EXPECT_DOUBLE_EQ(m.U_RRM, 599.0);
    EXPECT_EQ(u8(m.STATUS), u8(QStringLiteral("OK \u00e4")));
}

TEST_F(PlcRepliesTest, RecordEventTextIsCutTo40Characters)
{
    // Only slot 7 of the value-initialized table holds text, 45 characters long; field 2 selects
    // that event, and the record keeps only 40 of them.
    TextTabelle41 texte{};
    texte[7] = QString(45, u'e');
    QStringList f = satzFelder();
    f[2] = "7";
    const TMessdaten m = DatensatzLesen(f.join(u','), TAuftragskopf{}, false, texte);
    EXPECT_EQ(m.EREIGNIS.size(), 40);
}

// One case of the whole-reply check: the example reply of its kind with one field replaced
// and cut after a number of fields.
struct WholeCase {
    Antwortart art;
    const char *name;
    int field;          // 0-based index to replace, -1 none
    const char *value;
    int keep;           // fields kept, 0 all
    // Expected verdict; the check must also leave its reason empty exactly when the reply is
    // whole.
    bool whole;
};

TEST_F(PlcRepliesTest, WholeReplyCheck)
{
    constexpr Antwortart Z = Antwortart::Status, D = Antwortart::Datensatz;
    // Status replies accept any clock text, while record replies need 14 digits forming a valid
    // date and time; number fields may carry a sign and surrounding blanks but nothing else and
    // must fit in 32 bits; the last field is free text that may be empty or hold the separator.
    const WholeCase cases[] = {
        {Z, "as sent", -1, "", 0, true},
        {Z, "empty version and status text", 42, "", 0, true},
        {Z, "status text holding the separator", 43, "Heizen, warte auf Temperatur", 0, true},
        {Z, "version and status text empty, a separator after them", 43, ",", 0, true},
        {Z, "order key not a number", 6, "Z2026", 0, false},
        {Z, "remaining time empty", 8, "", 0, false},
        {Z, "voltage with a letter", 41, "60x", 0, false},
        {Z, "cut before the status text", -1, "", 43, false},
        {Z, "cut after the plant status", -1, "", 2, false},
        // An invalid PLC clock does not make the reply unusable: its clock is set.
        {Z, "clock lost", 0, "00000000000000", 0, true},
        {Z, "month 13", 0, "20261312142530", 0, true},
        {Z, "30 February", 0, "20260230120000", 0, true},
        {Z, "hour 24", 0, "20261212240000", 0, true},
        {Z, "clock cut short", 0, "2026121214", 0, true},
        {Z, "clock empty", 0, "", 0, true},

        {D, "as sent", -1, "", 0, true},
        {D, "negative numbers", 34, "-12", 0, true},
        {D, "empty status text", 36, "", 0, true},
        {D, "status text holding the separator", 36, "1,01", 0, true},
        {D, "empty number field", 5, "", 0, false},
        {D, "non-digit", 7, "12a", 0, false},
        {D, "decimal point", 7, "1.5", 0, false},
        {D, "plus sign", 7, "+5", 0, true},
        {D, "blanks around", 7, " 5 ", 0, true},
        {D, "blank inside", 7, "5 6", 0, false},
        {D, "sign alone", 7, "-", 0, false},
        {D, "beyond 32 bits", 7, "4294967296", 0, false},
        {D, "14 characters, not a date", 1, "20261399250000", 0, false},
        {D, "14 digits, not a time", 1, "20261212246000", 0, false},
        {D, "clock lost", 1, "00000000000000", 0, false},
        {D, "13 digits", 1, "2026121214253", 0, false},
        {D, "date with letters", 1, "2026121214253x", 0, false},
        {D, "record number missing", 0, "", 0, false},
        {D, "cut before the status text", -1, "", 36, false},
    };
    for (const WholeCase &c : cases) {
        // Each case starts from a fresh copy of its example reply.
        QStringList f = c.art == Z ? statusFelder() : satzFelder();
        if (c.field >= 0)
            f[c.field] = QString::fromUtf8(c.value);
        if (c.keep > 0)
            f = f.mid(0, c.keep);
        QString grund;
        // The reason is passed by pointer and filled only when the reply is rejected; the calls
        // after the loop leave it out.
        const bool whole = AntwortVollstaendig(c.art, f.join(u','), &grund);
        SCOPED_TRACE(std::string(c.art == Z ? "status reply, " : "record reply, ") + c.name);
        EXPECT_EQ(whole, c.whole);
        EXPECT_EQ(grund.isEmpty(), c.whole) << u8(grund);
    }
    // Run together with a second reply, or nothing at all.
    EXPECT_FALSE(AntwortVollstaendig(Z, QStringLiteral("20261212142530,2,Z") + statusFelder().join(u',')));
    // Here the record's clock field becomes "20261", which is no 14-digit date and time.
    EXPECT_FALSE(AntwortVollstaendig(D, QStringLiteral("5,2026") + satzFelder().join(u',')));
    EXPECT_FALSE(AntwortVollstaendig(Z, QStringLiteral("one")));
    EXPECT_FALSE(AntwortVollstaendig(D, QString()));
}

TEST_F(PlcRepliesTest, FreeTextAtTheEndOfAReplyKeepsItsSeparators)
{
    QStringList z = statusFelder();
    // Field 43 holds a comma; the reader still finds the fields before it in place and returns the
    // rest of the line as one text.
    z[43] = QStringLiteral("Heizen, warte auf Temperatur");
    const TStatusAntwort a = StatusAntwortLesen(z.join(u','), Fehler_Texte);
    EXPECT_EQ(u8(a.SpsVersion), "V2.13");
    EXPECT_EQ(u8(a.SpsStatustext), "Heizen, warte auf Temperatur");
    EXPECT_DOUBLE_EQ(a.URrm, 599.5);

    QStringList d = satzFelder();
    // The record's status text keeps its trailing separator too, and the voltage before it is
    // still read.
    d[36] = QStringLiteral("1,0,");
    const TMessdaten m = DatensatzLesen(d.join(u','), TAuftragskopf{}, false, Event_Texte);
    EXPECT_EQ(u8(m.STATUS), "1,0,");
    EXPECT_DOUBLE_EQ(m.U_RRM, 599.0);

    // TextAbFeld counts fields from 1 and returns the rest of the line from the given field with
    // its separators; a line with fewer fields, or an empty last field, gives an empty text.
    EXPECT_EQ(u8(TextAbFeld(QStringLiteral("a,b,c,d"), 3)), "c,d");
    EXPECT_EQ(u8(TextAbFeld(QStringLiteral("a,b"), 3)), "");
    EXPECT_EQ(u8(TextAbFeld(QStringLiteral("a,b,"), 3)), "");
}

}  // namespace
