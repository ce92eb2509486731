#pragma once
// The controller window of one test line. It is the operator's view of the line and owns all of
// the line's state: the PLC link and the handling of its replies, the one-second link cycle
// with its supervision of the connection, the order display, and the settings of the line's
// section of the settings file (the section is named by the plant identifier).
#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <functional>

#include "autostart.h"
#include "plclink.h"
#include "plcsocket.h"
#include "platform/datetime.h"

class TZahlAnzeige;
struct TAuftragskopf;
namespace platform {
class ThreadedTimer;
}
namespace Ui {
class TFoAnlagenstatus;
}

// A plant identifier names the line's log, settings section and status file and is the value
// its orders carry as test line: only A-Z, 0-9 and "_", at most 23 characters.
bool AnlagenkennungGueltig(const QString &kennung);

class TFoAnlagenstatus : public QMainWindow {
    Q_OBJECT
public:
    // arguments: the command line without the program; the first one is the plant identifier.
    explicit TFoAnlagenstatus(const QStringList &arguments, QWidget *parent = nullptr);
    ~TFoAnlagenstatus() override;

    // The creation found no usable plant identifier: the program ends without using the window.
    bool startRefused() const { return startRefused_; }

    // ---- Fields of the line ----
    QString Anlagenkennung;
    bool Grenzwerttexte = false;
    bool RunterfahrenBeiFehler = false;
    int32_t StatusFrequenz = 5000;      // ms
    int32_t Ruhetemp = 20;              // °C
    int32_t U_max_Prozent = 110;
    int32_t DAC_Min = 50;
    int32_t DAC_Max = 3000;
    double DAC_Faktor = 1.5;

    // The telegram link: Online, Timeout, Stoertext, the receive buffer and the wait state.
    PlcLink Link;
    PlcSocket *MpSocket = nullptr;

    int64_t LetzteAktivitaet = 0;          // performance counter
    int64_t LetzterVerbindungsversuch = 0;
    int64_t LetzteStatusabfrage = 0;

    int32_t SpsAuftragKey = 0;
    // The key of an order the PLC holds that could not be loaded, once the log has named it.
    int32_t UnbekannterSpsAuftrag = 0;
    uint8_t Anlagenstatus = 0;
    uint8_t Auftragsstatus = 0;
    uint8_t SpsGenKonfig = 0;
    int32_t SpsDatensaetze = 0;
    TDateTime SpsZeit = 0;
    QString SpsVersion;
    QString SpsStatustext;
    QString AngezeigteSpsVersion;

    bool DBUpdateFaellig = false;
    bool StatusabfrageFaellig = false;
    bool DatensatzabrufFaellig = false;
    bool UhrzeitSetzenFaellig = false;

    // The record road: the last fetch stored its record, so the PLC's own pointer is at the
    // next one and "D;" asks for it; otherwise the record is asked for by number.
    bool LetzterAbrufGespeichert = false;
    // Record number and count of replies in a row that were refused for their content.
    int32_t AbgelehnterSatz = 0;
    int AbgelehntInFolge = 0;
    // Record number and count of inserts in a row that the database refused for the content.
    int32_t InhaltAbgelehnterSatz = 0;
    int InhaltAbgelehntInFolge = 0;

    QString AutostartTelegramm;
    TDateTime AutostartZeit = 0;
    QString StopdateiName;
    // The external status file: its path, whether it can be written, the codes worked out and
    // last written, and the status texts of section KVTStatus_Texte.
    autostart::Statusdatei Statusdatei;

    // ---- Components ----
    Ui::TFoAnlagenstatus *ui = nullptr;
    platform::ThreadedTimer *ConnTimer = nullptr;
    platform::ThreadedTimer *Fehlertimer = nullptr;
    platform::ThreadedTimer *StartStopTimer = nullptr;

    // ---- Display ----
    void OnlineSetzen(bool a);
    bool AuftragAktiv() const;
    void ButtonsAktualisieren();
    void StatusAnzeigen();
    void AuftragsanzeigeLoeschen();
    void AuftragAnzeigen();
    void FehlerpanelAnzeigen(const QString &text);
    void FehlertimerTimer();
    // Shows one measured value: enabled with k decimals when x >= 0, else disabled with "-,-".
    void MesswertAnzeigen(TZahlAnzeige *edit, int decimals, double x);

    // ---- Window events ----
    void FormActivate();
    void FormClose();

    // ---- Link cycle and socket events ----
    void ConnTimerStarten();
    void ConnTimerTimer();
    void MpSocketConnect();
    void MpSocketDisconnect();
    void MpSocketInfo(PlcSocket::Info kind, const QString &message);

    // ---- Replies ----
    // Acts on one reply cut out by the link (letter, text after it, error reply).
    void AntwortBehandeln(QChar letter, const QString &text, bool fehler);
    void StatusantwortBehandeln(const QString &text);
    void DatensatzantwortBehandeln(const QString &text);
    // The fetch telegram of the link cycle: "D;" after a stored record, else "D n;".
    QString DatensatzabrufTelegramm() const;

    // ---- Operator actions (none of the buttons does anything while the link is down) ----
    void LookupAuftragSelectionChange();
    // Reads the order list again when the pick list opens or its text is clicked.
    void LookupAuftragClick();
    void StartAuftragBtnClick();
    void FortsetzenBtnClick();
    void AbmeldenBtnClick();
    void MBtnClick();
    void StopBtnClick();
    void AbschaltenBtnClick();
    void EinstellenBtnClick();
    // Copies the header's set values into the manual edits, then saves them.
    void SollwerteUebernehmen();
    // Writes the manual edits to the line's settings.
    void SollwerteSpeichern();
    // The Inittelegramm from the line's settings.
    void InitSenden();

    // ---- Stop file, delayed start, status file ----
    // The stop file; written only on lines whose runs end with the stop file.
    void StopdateiSchreiben();
    void StopdateiLoeschen();
    void StatusdateiSchreiben();
    // Runs whenever the delayed-start box changes its state, by the operator or by code.
    void useStartzeitpunktChange(bool ticked);
    // Handler of StartStopTimer, the 10-second tick of the stop file, the delayed start and the
    // status file.
    void StartStopTimerTimer();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void FormCreate(const QStringList &arguments);
    void startAbbrechen(const QString &meldung);
    void gruppenTitelFarbe(bool rot);
    // The PLC holds an order the header is not (not in the database, or not read: gelesen false).
    void fremdenSpsAuftragAnzeigen(bool gelesen);
    // The order in `kopf` is one the controller does not take (another line's, not released,
    // finished): shows the refusal (also into `grund`), and unless it is the order the PLC
    // holds, empties the pick list and cancels a delayed start.
    bool auftragAbgelehnt(const TAuftragskopf &kopf, QString *grund = nullptr);
    // Reads the order's stored status again before an action on it; refuses (as above, or
    // "Auftrag nicht gefunden") when it is not one the controller takes.
    bool gespeicherterAuftragAngenommen(int32_t key, QString *grund = nullptr);
    // Passes a record over: raises the order's count past it, traces and shows why. A broken
    // reply (antwort) is written to a file of its own; a record the database refused names its
    // fallback file.
    void datensatzUebergehen(int32_t satznr, const QString &antwort, const QString &grund,
                             const QString &fallbackDatei);
    // The acknowledgement of the log-off: finishes the order the PLC held or, with none there,
    // the order shown that has run; otherwise traces and shows why nothing was finished.
    void abmeldungQuittieren();
    void auftragslisteFuellen();
    // Shows the order number in the pick list with its entry as the current one (none for an
    // empty text or a number the list does not hold).
    void auftragstextSetzen(const QString &messnr);
    bool antwortAbwarten();
    bool datensaetzeAbrufen();
    void handlerAusfuehren(const char *name, const std::function<void()> &handler);

    void ersterFokus();
    // Puts the keyboard where a key does nothing (a start went out, a control went away).
    void fokusAbstellen();

    bool ersterFokusFaellig_ = true;
    bool listeGefuellt_ = false;
    bool startRefused_ = false;
    bool geschlossen_ = false;
    // The order whose header was stamped with this line since it was loaded (0: none).
    int32_t gestempelt_ = 0;
};

// The program's controller window; absent until it is created.
extern TFoAnlagenstatus *FoAnlagenstatus;
