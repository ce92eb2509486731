/*
 * Keeps the stop file, delayed-start and status-file decisions as plain functions over values and
 * the settings file. Day moments are TDateTime day numbers: the fraction is the time of day, and
 * 1.0 is one day. The failing functions return false and put a German reason into the optional
 * fehler pointer. A Statusdatei comes from statusdateiEinrichten, and its schreiben is then called
 * at each tick. It writes only when the worked-out code changes.
 */
#include "autostart.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cmath>

#include "platform/textcodec.h"
#include "zklib_ini.h"

namespace autostart {

namespace {

void setzeFehler(QString *fehler, const QString &text)
{
    if (fehler)
        *fehler = text;
}

double tagesanteil(TDateTime t)
{
    // Works for negative moments too: -1.25 gives -1.25 - (-2) = 0.75.
    return t - std::floor(t);
}

}  // namespace

QString unplausiblerStartzeitpunktText()
{
    return QStringLiteral("unplausibler Startzeitpunkt!");
}

QString autostartAktiviertText()
{
    return QStringLiteral("Autostart aktiviert");
}

QString autostartDeaktiviertText()
{
    return QStringLiteral("Autostart deaktiviert");
}

// ---------------------------------------------------------------------------------------------
// Stop file

QString stopdateiPfad(const QString &appPath)
{
    return appPath + QStringLiteral("/STOP_RERI.TXT");
}

bool stopdateiVorhanden(const QString &pfad)
{
    return QFileInfo::exists(pfad);
}

bool stopdateiLoeschen(const QString &pfad, QString *fehler)
{
    QFileInfo info(pfad);
    // A dangling link does not exist to exists(), but is still removed.
    if (!info.exists() && !info.isSymLink())
        return true;
    QFile f(pfad);
    if (f.remove())
        return true;
    // The system's reason comes in English: the program says it in its own words.
    setzeFehler(fehler, QStringLiteral("Stopdatei ") + pfad + QStringLiteral(" nicht gelöscht: ") +
                            (QFileInfo(pfad).isDir() ? QStringLiteral("an ihrer Stelle steht ein Ordner")
                                                     : QStringLiteral("Zugriff verweigert")));
    return false;
}

bool runterfahrenBeiFehlerLesen(const QString &kennung)
{
    // Any occurrence counts, wherever it stands in the identifier.
    if (!kennung.contains(QLatin1String("16")) && !kennung.contains(QLatin1String("15")))
        return false;
    return ReadIniBool(QStringLiteral("Programm"), QStringLiteral("Runterfahren_bei_Fehler"), true);
}

bool stopdateiSchreiben(const QString &pfad, bool runterfahren, const QString &kennung,
                        const QString &stoertext, QString *fehler)
{
    // Not asked to write counts as success.
    if (!runterfahren)
        return true;
    if (platform::writeCp1252File(pfad, kennung + QStringLiteral(" ") + stoertext + QStringLiteral("\r\n")))
        return true;
    setzeFehler(fehler, QStringLiteral("Stopdatei ") + pfad + QStringLiteral(" nicht geschrieben"));
    return false;
}

bool stopdateiVerlangtAbschalten(bool auftragAktiv, int auftragsstatus)
{
    return auftragAktiv && (auftragsstatus == 2 || auftragsstatus == 3);
}

// ---------------------------------------------------------------------------------------------
// Delayed start

Startvorschlag startzeitpunktVorschlagen(TDateTime jetzt)
{
    // The inner call strips the date and the outer one wraps past midnight. Example: a fraction of
    // 0.998 (23:57:07) plus 0.005 gives 1.003, which wraps to 0.003 (00:04:19), while the date
    // stays today's.
    const TDateTime zeit = tagesanteil(tagesanteil(jetzt) + 0.005);
    return {platform::toQDate(jetzt), platform::toQTime(zeit)};
}

TDateTime startzeitpunkt(const QDate &datum, const QTime &zeit)
{
    TDateTime t = 0;
    // An invalid time leaves t at 0, so the start falls at midnight of the date.
    if (zeit.isValid())
        platform::tryEncodeTime(zeit.hour(), zeit.minute(), zeit.second(), zeit.msec(), &t);
    return platform::fromQDate(datum) + tagesanteil(t);
}

bool startzeitpunktPlausibel(TDateTime moment, TDateTime jetzt)
{
    // With jetzt = 100.0, moments from 100.0 to 107.0 pass, and 99.9 or 107.01 are refused.
    return !(jetzt > moment) && !(moment > jetzt + 7.0);
}

bool autostartScharf(const QString &autostartTelegramm, bool boxGewaehlt)
{
    // A telegram of blanks only does not arm the start.
    return boxGewaehlt && !autostartTelegramm.trimmed().isEmpty();
}

bool autostartFaellig(TDateTime autostartZeit, TDateTime jetzt)
{
    // Strictly after: a tick exactly at the moment still waits.
    return jetzt > autostartZeit;
}

QString autostartAktivText(const QDate &datum, const QTime &zeit, const QString &messnr)
{
    return QStringLiteral("Autostart aktiv: ") + datum.toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral(" ") +
           zeit.toString(QStringLiteral("HH:mm:ss")) + QStringLiteral(" ") + messnr;
}

QColor blinkFarbe(const QColor &aktuell)
{
    // Exact RGB comparison: white, yellow or any other colour gives red.
    return aktuell == QColor(255, 0, 0) ? QColor(255, 255, 0) : QColor(255, 0, 0);
}

// ---------------------------------------------------------------------------------------------
// External status file

QString StatusTexte::text(Status s) const
{
    switch (s) {
    case Status::Offline: return Offline;
    case Status::keine_Versuch: return keine_Versuch;
    case Status::Versuch_wartet: return Versuch_wartet;
    case Status::standby_idle: return standby_idle;
    case Status::test: return test;
    case Status::standby_stopped: return standby_stopped;
    case Status::standby_beendet: return standby_beendet;
    case Status::Working: return Working;
    case Status::Nachlauf: return Nachlauf;
    case Status::Fail: return Fail;
    case Status::Leer: break;
    }
    return QString();
}

StatusTexte statusTexteLesen()
{
    const QString sec = QStringLiteral("KVTStatus_Texte");
    StatusTexte t;
    // Each default comes from the struct's initialiser, so a missing key keeps its short code.
    t.Offline = ReadIniString(sec, QStringLiteral("Offline"), t.Offline);
    t.keine_Versuch = ReadIniString(sec, QStringLiteral("keine_Versuch"), t.keine_Versuch);
    t.Versuch_wartet = ReadIniString(sec, QStringLiteral("Versuch_wartet"), t.Versuch_wartet);
    t.standby_idle = ReadIniString(sec, QStringLiteral("standby_idle"), t.standby_idle);
    t.test = ReadIniString(sec, QStringLiteral("test"), t.test);
    t.standby_stopped = ReadIniString(sec, QStringLiteral("standby_stopped"), t.standby_stopped);
    t.standby_beendet = ReadIniString(sec, QStringLiteral("standby_beendet"), t.standby_beendet);
    t.Working = ReadIniString(sec, QStringLiteral("Working"), t.Working);
    t.Nachlauf = ReadIniString(sec, QStringLiteral("Nachlauf"), t.Nachlauf);
    t.Fail = ReadIniString(sec, QStringLiteral("Fail"), t.Fail);
    return t;
}

Status statusErmitteln(const StatusLage &lage)
{
    // Offline wins over every other field.
    if (!lage.Online)
        return Status::Offline;
    // With key 0, only plant status 1 with order status 1 gives test; otherwise an armed delayed
    // start decides.
    if (lage.SpsAuftragKey == 0) {
        if (lage.Anlagenstatus == 1 && lage.Auftragsstatus == 1)
            return Status::test;
        return lage.AutostartTelegramm.trimmed().isEmpty() ? Status::keine_Versuch : Status::Versuch_wartet;
    }
    switch (lage.Anlagenstatus) {
    case 0:
        switch (lage.Auftragsstatus) {
        case 0: return Status::standby_idle;
        case 5: case 6: case 7: case 8: return Status::standby_stopped;
        case 9: return Status::standby_beendet;
        case 1: case 2: case 3: case 4: return Status::Working;
        // An order status outside 0 to 9 gives the empty code.
        default: return Status::Leer;  // no such order status
        }
    case 1: return lage.Auftragsstatus == 1 ? Status::test : Status::Working;
    case 2: return Status::Nachlauf;
    case 3: return Status::Fail;
    default: return Status::Leer;
    }
}

bool Statusdatei::schreiben(const StatusLage &lage, QString *fehler)
{
    Statuscode = Texte.text(statusErmitteln(lage));
    // Starting from "xx", the first tick writes, unless a configured text is itself "xx".
    if (Statuscode == LetzterStatuscode)
        return true;
    // Set before the write, so a failed write is not retried until the code changes.
    LetzterStatuscode = Statuscode;
    // An unbound file still tracks the code, but it is never written and never reports a fault.
    if (!Gebunden)
        return true;
    if (platform::writeCp1252File(Name, Statuscode + QStringLiteral("\r\n")))
        return true;
    setzeFehler(fehler, QStringLiteral("Statusdatei ") + Name + QStringLiteral(" nicht geschrieben (Code ") +
                            Statuscode + QStringLiteral(")"));
    return false;
}

QString statusdateiNameLesen(const QString &kennung)
{
    return ReadIniExpanded(kennung, QStringLiteral("KVT_Filename"),
                           ZKSOFTPath + QStringLiteral("/userdata/KVT/KVTSTAT_") + kennung + QStringLiteral(".txt"));
}

Statusdatei statusdateiEinrichten(const QString &kennung, QString *fehler)
{
    Statusdatei d;
    d.Name = statusdateiNameLesen(kennung);
    d.Texte = statusTexteLesen();
    if (!d.Name.contains(QLatin1Char('/'))) {
        setzeFehler(fehler, QStringLiteral("Statusdatei \"") + d.Name + QStringLiteral("\" ohne Ordner: wird nicht geschrieben"));
        return d;
    }
    const QString ordner = QFileInfo(d.Name).path();
    // mkpath also succeeds when the folder is already there; isDir confirms the result is a
    // folder.
    d.Gebunden = QDir().mkpath(ordner) && QFileInfo(ordner).isDir();
    if (!d.Gebunden)
        setzeFehler(fehler, QStringLiteral("Ordner ") + ordner +
                                QStringLiteral(" der Statusdatei nicht angelegt: sie wird nicht geschrieben"));
    return d;
}

}  // namespace autostart
