// Text tables, test lines, operators and module types of the data module's unit, and their
// reading from the settings file.
#include <QtGlobal>
#include <algorithm>

#include "platform/textcodec.h"
#include "udmhtrb_msg.h"
#include "udmhtrb_types.h"
#include "zklib_ini.h"
#include "zklib_str.h"

// StatusIndex returns a text's position here: "Versuch aktiv" gives 3, and an unknown text gives 0
// like "Angelegt".
const std::array<QString, 10> AuftragsStatus_Texte = {
    QStringLiteral("Angelegt"),
    QStringLiteral("Freigegeben"),
    QStringLiteral("Vorlauf aktiv"),
    QStringLiteral("Versuch aktiv"),
    QStringLiteral("Nachlauf (Abschalkriterien)"),
    QStringLiteral("Versuch gestoppt Anlage"),
    QStringLiteral("Versuch gestoppt PC-User"),
    QStringLiteral("Versuch unterbrochen"),
    QStringLiteral("Versuch gestoppt Fehler"),
    QStringLiteral("Versuch beendet"),
};

// GenKonfigIndex maps a text back to its position; "aus" is 0, which an unknown text also gives.
const std::array<QString, 4> GenKonfig_Texte = {
    QStringLiteral("aus"),
    QStringLiteral("Halbwelle 50 Hz"),
    QStringLiteral("Halbwelle 100 Hz"),
    QStringLiteral("Halbwelle 100 Hz geglättet"),
};

const std::array<QString, 5> AnlagenStatus_Texte = {
    QStringLiteral("Standby"),
    QStringLiteral("in Betrieb"),
    QStringLiteral("Stop nach Abschaltkriterien"),
    QStringLiteral("Störung"),
    QStringLiteral("Tempoptimierung"),
};

// 41 slots: slot 0 stays empty, and slots 1..40 are the event numbers texteLesen may replace from
// the settings. Only 1..21 have built-in texts; the rest stay empty unless the settings name one.
std::array<QString, 41> Event_Texte = {
    QString(),
    QStringLiteral("Versuchsstart"),
    QStringLiteral("Vorlaufende"),
    QStringLiteral("Unterbrechung (Haube)"),
    QStringLiteral("Unterbrechung (PC)"),
    QStringLiteral("Fortsetzung (Haube)"),
    QStringLiteral("Fortsetzung (PC)"),
    QStringLiteral("Speicherzyklus"),
    QStringLiteral("Fortgesetzt nach Kanalabschaltung"),
    QStringLiteral("Fortgesetzt nach Stromausfall"),
    QStringLiteral("Versuchsende"),
    QStringLiteral("TRDX Kommunikationsproblem"),
    QStringLiteral("Trafo links nicht erreicht"),
    QStringLiteral("SummenStrom überschritten"),
    QStringLiteral("MaximalSpannung überschritten"),
    QStringLiteral("Bauteilanzahl falsch"),
    QStringLiteral("Spannung unsymetrisch"),
    QStringLiteral("Kondensator "),
    QStringLiteral("HV-Schalter-Fehler"),
    QStringLiteral("Stromabschaltung TRDX"),
    QStringLiteral("Gatestrom überschritten"),
    QStringLiteral("Temp-Regler "),
};

// Same layout as Event_Texte; slots 6..9 are also empty by default.
std::array<QString, 41> Fehler_Texte = {
    QString(),
    QStringLiteral("Fehler beim Speichern"),
    QStringLiteral("Haube offen"),
    QStringLiteral("CANBus "),
    QStringLiteral("Not Ready"),
    QStringLiteral("Datensatz nicht vorhanden"),
    QString(),
    QString(),
    QString(),
    QString(),
    QStringLiteral("Temperaturbereich"),
    QStringLiteral("Kommunikation TRDX"),
    QStringLiteral("Trafo <0> nicht erreichbar"),
    QStringLiteral("Summenstromüberschreitung"),
    QStringLiteral("Spannung zu groß"),
    QStringLiteral("Strom passt nicht zu Bauteilanzahl"),
    QStringLiteral("Spannung unsymetrisch"),
    QStringLiteral("Kondensator falsch geschaltet"),
    QStringLiteral("HV-Schalter-Fehler"),
    QStringLiteral("Stromabschaltung TRDX"),
    QStringLiteral("Gatestrom zu groß"),
    QStringLiteral("Temp-Regler defekt"),
};

// Seven slots, of which iniLesenSchritte sets only 1..6; slot 0 is left as it is.
std::array<TMorvik, 7> Straenge;
int AnzahlStraenge = 0;
QStringList Bedienerliste;
QList<TModultyp> Modultypen;

namespace {

// The operators offered when the settings name none.
const QString kBedienerVorgabe = QStringLiteral("\"Meier\",\"Schulze\"");
// The default for the Typen key, in the same quoted, comma-separated form as the settings value.
const QString kTypenVorgabe = QStringLiteral(
    "\"IHM 190x140\",\"IHM 140x130\",\"IHM 140x72\",\"Econopack+\",\"Econopack 2a/2b\","
    "\"Econopack 3a/3b\",\"62 mm\"");

QStringList listenEintraege(const QString &csv)
{
    // CsvToLines turns the list into lines, and splitLines cuts them into the entries.
    return platform::splitLines(CsvToLines(csv));
}

// Fills slots 1..40 from the keys prefix plus ZeroPad(i, 2); a missing key keeps the built-in
// text, which is passed as the default. Each text is cut to 40 characters.
void texteLesen(std::array<QString, 41> &tabelle, const QString &section, const QString &prefix)
{
    for (int i = 1; i <= 40; ++i) {
        const QString key = prefix + ZeroPad(i, 2);
        tabelle[size_t(i)] = ReadIniString(section, key, tabelle[size_t(i)]).left(40);
    }
}

void iniLesenSchritte()
{
    texteLesen(Event_Texte, QStringLiteral("Events"), QStringLiteral("E"));
    texteLesen(Fehler_Texte, QStringLiteral("Fehler"), QStringLiteral("F"));

    Bedienerliste = listenEintraege(ReadIniString(QStringLiteral("PROGRAMM"), QStringLiteral("User"),
                                                  kBedienerVorgabe));

    QStringList typen = listenEintraege(
        ReadIniString(QStringLiteral("Modultypen"), QStringLiteral("Typen"), kTypenVorgabe));
    // The sort ignores letter case, and stable_sort keeps entries that compare equal in their
    // settings order.
    std::stable_sort(typen.begin(), typen.end(), [](const QString &a, const QString &b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });
    for (const QString &t : std::as_const(typen)) {
        TModultyp eintrag;
        eintrag.Text = t;
        // The trimmed name, cut to 40 characters, also names the type's section: "IHM 140x72"
        // reads KontaktePlus and KontakteMinus from section Modul.IHM 140x72, each defaulting to
        // 1.
        eintrag.Def.Name = TrimText(t).left(40);
        const QString section = QStringLiteral("Modul.") + eintrag.Def.Name;
        eintrag.Def.KontaktePlus = ReadIniInteger(section, QStringLiteral("KontaktePlus"), 1);
        eintrag.Def.KontakteMinus = ReadIniInteger(section, QStringLiteral("KontakteMinus"), 1);
        Modultypen.append(eintrag);
    }

    // Defaults to 3. Slots above 6 are never filled, whatever the count, and a count of 0 or less
    // clears all six.
    AnzahlStraenge = ReadIniInteger(QStringLiteral("Programm"), QStringLiteral("AnzahlStraenge"), 3);
    for (int i = 1; i <= 6; ++i) {
        TMorvik &s = Straenge[size_t(i)];
        // Lines beyond the count are emptied and inactive, so nothing left from an earlier read
        // stays usable.
        if (i > AnzahlStraenge) {
            s.Name.clear();
            s.Kennung.clear();
            s.Aktiv = false;
        } else {
            // A missing key gives the name " falscher Strang "; the identifier made from the name
            // is the section holding the line's Aktiv flag, which defaults to true.
            s.Name = ReadIniString(QStringLiteral("Programm"), QStringLiteral("Strang") + QString::number(i),
                                   QStringLiteral(" falscher Strang "));
            s.Kennung = MakeIdentifier(s.Name);
            // A line without an identifier has no section of its own: it is no usable line.
            s.Aktiv = !s.Kennung.isEmpty() && ReadIniBool(s.Kennung, QStringLiteral("Aktiv"), true);
        }
        // No line is running after a read, active or not.
        s.Laeuft = false;
    }
}

}  // namespace

// The first exception stops the remaining steps; whatever was read before it stays, and one
// message is shown that stays up (keep is true).
void IniLesen()
{
    // Both lists exist (empty) even when the reading fails before them.
    Bedienerliste.clear();
    Modultypen.clear();
    try {
        iniLesenSchritte();
    } catch (...) {
        udmhtrb::fehlerMelden(QStringLiteral("Fehler beim Lesen der INI-Datei"), true);
    }
}
