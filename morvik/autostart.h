#pragma once
// The three concerns of a controller's 10-second tick, apart from the window: the stop file that
// all lines started from one application folder share, the delayed start of an order, and the
// external status file that the plant monitoring reads, one short code per line.
//
// The window hands in its fields and acts on the answers; nothing here touches a widget, sends a
// telegram or shows a message. Failures to write or delete a file come back as a text for the
// line's trace: the controller goes on as before.
#include <QColor>
#include <QDate>
#include <QString>
#include <QTime>
#include <cstdint>

#include "platform/datetime.h"

namespace autostart {

// ---- Texts ----
QString unplausiblerStartzeitpunktText();   // "unplausibler Startzeitpunkt!"
QString autostartAktiviertText();           // "Autostart aktiviert"
QString autostartDeaktiviertText();         // "Autostart deaktiviert"

// ---- Stop file ----

// appPath + "/STOP_RERI.TXT": one file for every controller of the application folder.
QString stopdateiPfad(const QString &appPath);
bool stopdateiVorhanden(const QString &pfad);
// Deletes the stop file when it exists. False, with the reason in *fehler, when it exists and
// stays (it then goes on asking the lines to stop).
bool stopdateiLoeschen(const QString &pfad, QString *fehler = nullptr);
// Whether this line writes the stop file when its run ends: never unless the identifier holds
// "16" or "15"; then key Runterfahren_bei_Fehler of section Programm (default true, written
// back when missing). Needs the settings file open.
bool runterfahrenBeiFehlerLesen(const QString &kennung);
// Writes the stop file's one line kennung + " " + stoertext when runterfahren is true; does
// nothing otherwise. The file is replaced as a whole, so a failed write leaves an existing stop
// file as it was. False, with the reason in *fehler, when it could not be written.
bool stopdateiSchreiben(const QString &pfad, bool runterfahren, const QString &kennung,
                        const QString &stoertext, QString *fehler = nullptr);

// The tick's reaction to an existing stop file: with the PLC holding an order on a live link in
// "Vorlauf aktiv" (2) or "Versuch aktiv" (3), "A1;" and the Inittelegramm go out.
bool stopdateiVerlangtAbschalten(bool auftragAktiv, int auftragsstatus);

// ---- Delayed start ----

// The moment the check box proposes when ticked: today's date and the present time of day plus
// 0.005 day (7 min 12 s). Close before midnight the time passes midnight while the date stays.
struct Startvorschlag {
    QDate datum;
    QTime zeit;
};
Startvorschlag startzeitpunktVorschlagen(TDateTime jetzt);
// The start moment of the two edits: the whole days of the date plus the time of day.
TDateTime startzeitpunkt(const QDate &datum, const QTime &zeit);
// A delayed start is refused when its moment lies before jetzt or more than 7 days after it
// (exactly 7 days is accepted).
bool startzeitpunktPlausibel(TDateTime moment, TDateTime jetzt);
// A delayed start is armed while the box is ticked and a Starttelegramm is kept.
bool autostartScharf(const QString &autostartTelegramm, bool boxGewaehlt);
// The kept Starttelegramm goes out at the first tick after its moment.
bool autostartFaellig(TDateTime autostartZeit, TDateTime jetzt);
// The log line of an armed start's tick: "Autostart aktiv: " + date + " " + time + " " + messnr.
QString autostartAktivText(const QDate &datum, const QTime &zeit, const QString &messnr);
// Blink colour of the two edits: yellow after red, red after anything else.
QColor blinkFarbe(const QColor &aktuell);

// ---- External status file ----

// The ten codes, one per key of section KVTStatus_Texte, plus the empty code of plant status 4.
enum class Status {
    Offline,
    keine_Versuch,
    Versuch_wartet,
    standby_idle,
    test,
    standby_stopped,
    standby_beendet,
    Working,
    Nachlauf,
    Fail,
    Leer,
};

struct StatusTexte {
    QString Offline = QStringLiteral("NC");
    QString keine_Versuch = QStringLiteral("SB");
    QString Versuch_wartet = QStringLiteral("SB");
    QString standby_idle = QStringLiteral("SB");
    QString test = QStringLiteral("EN");
    QString standby_stopped = QStringLiteral("UD");
    QString standby_beendet = QStringLiteral("SB");
    QString Working = QStringLiteral("PR");
    QString Nachlauf = QStringLiteral("UD");
    QString Fail = QStringLiteral("SB");

    QString text(Status s) const;   // the empty text for Status::Leer
};
// Reads the ten texts of section KVTStatus_Texte; missing keys are written back with their
// defaults. Needs the settings file open.
StatusTexte statusTexteLesen();

// What the decision depends on: the window's fields at the moment of the tick.
struct StatusLage {
    bool Online = false;
    int32_t SpsAuftragKey = 0;
    int Anlagenstatus = 0;
    int Auftragsstatus = 0;
    QString AutostartTelegramm;   // not empty after trimming = a delayed start is armed
};
Status statusErmitteln(const StatusLage &lage);

// The status file of one line with the code last written.
struct Statusdatei {
    QString Name;                                      // full path, macros expanded
    bool Gebunden = false;                             // its folder exists: it can be written
    QString Statuscode;                                // code worked out at the last tick
    QString LetzterStatuscode = QStringLiteral("xx");  // code last written; "xx" = none yet
    StatusTexte Texte;

    // Works out the code and rewrites the file with it when it differs from the code last
    // written (exact comparison). The code counts as written also when the write failed; then
    // false with the reason in *fehler. True when nothing failed (written or unchanged).
    bool schreiben(const StatusLage &lage, QString *fehler = nullptr);
};

// Key KVT_Filename of the line's section with path macros expanded; the default is
// ZKSOFTPath + "/userdata/KVT/KVTSTAT_" + kennung + ".txt".
QString statusdateiNameLesen(const QString &kennung);
// The status file of the line as the window's creation sets it up: name and texts from the
// settings, the folder made with all missing parents. A name without a folder part, or a folder
// that cannot be made, leaves the file unbound (never written) with the reason in *fehler.
Statusdatei statusdateiEinrichten(const QString &kennung, QString *fehler = nullptr);

}  // namespace autostart
