#pragma once
// The vocabulary of the data module's unit: the order header and the measurement record in
// memory, the text tables of order status, generator configuration, plant status, events and
// errors, the test-line table, the operators and module types, and the fallback file of a
// measurement record that the database did not take.
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <array>
#include <cstdint>
#include <optional>

#include "platform/datetime.h"

// ---- Order header: one AUFTRAEGE row as the programs compute with it ----
struct TAuftragskopf {
    int32_t AUFTRAGKEY = 0;
    QString MESSNR;
    QString TYP;
    QString BAUNR;
    QString BAUFORM;
    QString BEDIENER;
    TDateTime DATUM = 0;
    uint8_t STATUS = 0;            // index into AuftragsStatus_Texte, 0 .. 9
    QString STRANG;
    QString DATENPFAD;
    QString KOMMENTAR;
    uint8_t GENERATORKONFIG = 0;   // index into GenKonfig_Texte, 0 .. 3
    bool WARTENBISTEMP = false;
    double NACHLAUFTEMP = 0;
    double VORLAUFTEMP = 0;
    bool KUEHLENBEIENDE = false;
    bool NACHLAUFMESSEN = false;
    double U_AUFDRUCK = 0;
    double PROZ_AUFDRUCK = 0;
    double I_RM_MAX = 0;
    double I_RM_SUM_MAX = 0;
    double T_C = 0;
    double U_S = 0;
    QString N01, N02, N03, N04, N05, N06, N07, N08, N09;  // device names, at most 20 characters
    bool P01 = false, P02 = false, P03 = false, P04 = false, P05 = false, P06 = false, P07 = false,
         P08 = false, P09 = false;
    bool M01 = false, M02 = false, M03 = false, M04 = false, M05 = false, M06 = false, M07 = false,
         M08 = false, M09 = false;
    int32_t DAUER_1_STD = 0;
    int32_t SPEICHERFREQ_1_MIN = 0;
    int32_t SPEICHERFREQ_GESAMT_MIN = 0;
    int32_t DAUER_GESAMT_STD = 0;
    int32_t ANZAHLDATENSAETZE = 0;
    double RESTLAUFZEIT = 0;
    // The columns the progress write sends (operator, line, test start, record count, remaining
    // time, status) and the order key as the header was loaded or last written, in the form the
    // database keeps them: what the header still holds as it was is no change of the program's
    // own. Empty in a header that was never loaded.
    std::optional<std::array<QString, 7>> Geladen;
};

// The device positions 1 .. 9 of a header as member tables (index 0 is position 1).
extern QString TAuftragskopf::*const KopfNamen[9];
extern bool TAuftragskopf::*const KopfPlus[9];
extern bool TAuftragskopf::*const KopfMinus[9];

// The program's order header; starts with every field zero, false or empty.
extern TAuftragskopf Auftragskopf;

// ---- One measurement record: the values of one MESSDATEN row ----
struct TMessdaten {
    int32_t AUFTRAGKEY = 0;
    TDateTime ZEITPUNKT = 0;
    int32_t SATZNR = 0;
    QString EREIGNIS;              // at most 40 characters
    double ZEIT_STD = 0;
    QString STATUS;
    double T_01 = 0, T_02 = 0, T_03 = 0, T_04 = 0, T_05 = 0, T_06 = 0, T_07 = 0, T_08 = 0, T_09 = 0;
    double I_RRM_01 = 0, I_RRM_02 = 0, I_RRM_03 = 0, I_RRM_04 = 0, I_RRM_05 = 0, I_RRM_06 = 0,
           I_RRM_07 = 0, I_RRM_08 = 0, I_RRM_09 = 0;
    double I_DRM_01 = 0, I_DRM_02 = 0, I_DRM_03 = 0, I_DRM_04 = 0, I_DRM_05 = 0, I_DRM_06 = 0,
           I_DRM_07 = 0, I_DRM_08 = 0, I_DRM_09 = 0;
    double I_RRM_SUM = 0, I_DRM_SUM = 0;
    double U_RRM = 0, U_DRM = 0;
    // Filled only when a record is read back from a fallback file; never sent to the database.
    double T_SOLL = 0, I_MAX = 0, I_SUM_MAX = 0;
};

// The per-position values of a record as member tables (index 0 is position 1).
extern double TMessdaten::*const MessT[9];
extern double TMessdaten::*const MessIRRM[9];
extern double TMessdaten::*const MessIDRM[9];

// ---- Text tables ----
extern const std::array<QString, 10> AuftragsStatus_Texte;
extern const std::array<QString, 4> GenKonfig_Texte;
extern const std::array<QString, 5> AnlagenStatus_Texte;
// Indices 0 .. 40; 1 .. 40 can be replaced from the settings (sections Events and Fehler).
extern std::array<QString, 41> Event_Texte;
extern std::array<QString, 41> Fehler_Texte;

// ---- Test lines ----
struct TMorvik {
    QString Name;      // display name (settings key Strang + number)
    QString Kennung;   // identifier form of the name
    bool Laeuft = false;
    bool Aktiv = false;
};
// Entries 1 .. 6 (index 0 is unused).
extern std::array<TMorvik, 7> Straenge;
extern int AnzahlStraenge;

// ---- Operators and module types ----
class TModuldef {
public:
    QString Name;          // at most 40 characters
    int KontaktePlus = 1;
    int KontakteMinus = 1;
};
// One entry of the module-type list: its text as read and its module type.
struct TModultyp {
    QString Text;
    TModuldef Def;
};
extern QStringList Bedienerliste;
extern QList<TModultyp> Modultypen;   // sorted by text, ignoring letter case

// Reads the event and error texts, operators, module types and test lines from the settings.
// Each program calls it once after its start-up and before it creates its windows.
void IniLesen();

// ---- Unit routines on the header ----
uint8_t StatusIndex(const QString &text);
uint8_t GenKonfigIndex(const QString &text);
void KopfwerteBerechnen(TAuftragskopf &kopf);

// ---- The fallback file of a measurement record ----
namespace nachtrag {

constexpr int kZeilen = 39;

// "F" + key + "-" + record number + ".txt"; empty when the numbers would not make a plain file
// name (never happens for integers, but the name is checked all the same before use).
QString Dateiname(int32_t auftragkey, int32_t satznr);
// A real value in the file's fixed form of 23 characters: sign or blank, d.dddddddddddddd,
// "E", sign and four exponent digits; always with "." as decimal point.
QString RealText(double value);

// The values a fallback file holds, in the parameter types of the insert call.
struct Werte {
    int32_t AUFTRAGKEY = 0;
    int32_t SATZNR = 0;
    TDateTime ZEITPUNKT = 0;
    double ZEIT_STD = 0, T_SOLL = 0, I_MAX = 0, I_SUM_MAX = 0;
    QString EREIGNIS;
    std::array<double, 9> T{}, I_RRM{}, I_DRM{};
    double I_DRM_SUM = 0, I_RRM_SUM = 0, U_DRM = 0, U_RRM = 0;
};

// The 39 lines of the file, each followed by CR LF, as Windows-1252 bytes.
QByteArray Inhalt(const Werte &w);
// Writes the file into the folder; false when the name is unsafe or the file could not be
// written (an existing file of that name is replaced).
bool Schreiben(const QString &ordner, const Werte &w);
// Reads the 39 values of a file. Empty when the file cannot be read, has fewer than 39 lines,
// or a line that should hold a number does not begin with one.
std::optional<Werte> Lesen(const QString &dateiname);

}  // namespace nachtrag
