#pragma once
// Reading the PLC's replies: the status reply "Z" (44 fields) and the measurement record
// reply "D" (37 fields), the event and fault texts built from their codes, the range checks of
// the status numbers, and the check that a reply arrived whole.
//
// The readers take the text after the reply's letter and split it at the program's list
// separator, which the link sets to "," before it hands a reply on. Missing fields read as 0
// or empty text, a field without a leading integer as 0; all divisions are in floating point.
// The last field of each reply is free text, which may hold the separator itself: it runs from
// its place to the end of the reply.
#include <QString>
#include <array>
#include <cstdint>

#include "platform/datetime.h"
#include "udmhtrb_types.h"

using TextTabelle41 = std::array<QString, 41>;

// Event text of a record (code, detail). `grenzwerttexte`: the line builds limit-violation
// texts from the code alone (identifiers that contain "19").
QString EreignisText(int32_t code, int32_t detail, bool grenzwerttexte, const TextTabelle41 &eventTexte);
// Fault text of a status or error reply (code, detail).
QString FehlerText(int32_t code, int32_t detail, const TextTabelle41 &fehlerTexte);

// Range checks: the value when it lies in range, else 0.
uint8_t AnlagenstatusPruefen(int32_t v);    // 0..4
uint8_t GenKonfigPruefen(int32_t v);        // 0..3
uint8_t AuftragsstatusPruefen(int32_t v);   // 0..9

// The text of a reply from field n on, the separators in it included (empty when the reply
// has fewer fields).
QString TextAbFeld(const QString &text, int n);

// A 14-digit PLC date-time field (yyyymmddhhnnss): the date of all but the last six characters
// plus the time of the last six. An unreadable date gives 31.12.2099, an unreadable time 0.
TDateTime SpsZeitLesen(const QString &feld);
// Hours and minutes of such a field as "hh:mm" (characters len-5..len-4 and len-3..len-2).
QString SpsUhrzeitText(const QString &feld);
// The field is 14 digits that form a real date and time of day.
bool SpsZeitGueltig(const QString &feld);

// The whole minutes (truncated) between the PLC's clock and the PC's are more than 2.
bool UhrzeitSetzenNoetig(TDateTime spsZeit, TDateTime pcZeit);
// The remaining time moved on the 60-hour grid: Round(neu / 60) differs from Round(alt / 60).
bool RestlaufzeitRasterGeaendert(double neuStd, double altStd);
// Decimals of the current displays: 2 when the per-device limit is 100 mA or more, else 3.
int StromDezimalen(double maxStrom);

// The status reply, field by field with its scale applied.
struct TStatusAntwort {
    QString Zeitfeld;            // 1: as sent
    QString Uhrzeit;             // 1: "hh:mm"
    TDateTime SpsZeit = 0;       // 1
    uint8_t Anlagenstatus = 0;   // 2, range-checked
    int32_t Fehlercode = 0;      // 3
    int32_t Fehlerdetail = 0;    // 4
    QString Stoertext;           // 3+4: FehlerText, empty for a code of 0 or less
    uint8_t SpsGenKonfig = 0;    // 5, range-checked
    uint8_t Auftragsstatus = 0;  // 6, range-checked
    int32_t SpsAuftragKey = 0;   // 7
    int32_t SpsDatensaetze = 0;  // 8
    int32_t RestlaufzeitSek = 0; // 9
    double RestlaufzeitStd = 0;  // 9 / 3600
    double TSoll = 0;            // 10, °C
    double TRuhe = 0;            // 11, °C
    std::array<double, 9> T{};      // 12-20, °C
    std::array<double, 9> IDrm{};   // 21-29, mA
    std::array<double, 9> IRrm{};   // 30-38, mA
    double IDrmSumme = 0;        // 39, mA
    double IRrmSumme = 0;        // 40, mA
    double UDrm = 0;             // 41, V
    double URrm = 0;             // 42, V
    QString SpsVersion;          // 43
    QString SpsStatustext;       // 44 to the end
};
TStatusAntwort StatusAntwortLesen(const QString &text, const TextTabelle41 &fehlerTexte);

// The record reply as a measurement record for the order `kopf`: AUFTRAGKEY is the header's,
// ZEIT_STD the header's total hours minus the remaining time, EREIGNIS cut to 40 characters.
TMessdaten DatensatzLesen(const QString &text, const TAuftragskopf &kopf, bool grenzwerttexte,
                          const TextTabelle41 &eventTexte);

// The replies whose fields are read.
enum class Antwortart { Status, Datensatz };

// A reply is whole when it holds at least its number of fields (status 44, record 37; the free
// text at the end may add more) and its numbered fields before the texts are integers (blanks
// around and a sign allowed). A reply cut short, or one whose fields were shifted, would
// otherwise be read with its values in the wrong places. Of the time stamps, the record's must
// be a valid 14-digit date-time: a record without one cannot be stored. The status reply's is
// read as it stands: a PLC whose clock is invalid reads as 31.12.2099 and gets its clock set.
// On a refusal, `grund` receives a short German reason. The caller of a record also checks
// that its number is the next one of the order (ANZAHLDATENSAETZE + 1).
bool AntwortVollstaendig(Antwortart art, const QString &text, QString *grund = nullptr);
