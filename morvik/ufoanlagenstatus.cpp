#include "ufoanlagenstatus.h"

#include <QCloseEvent>
#include <QShowEvent>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QLineEdit>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <algorithm>
#include <cmath>

#include "hintergrundfarben.h"
#include "plcreplies.h"
#include "plcsocket.h"
#include "platform/clock.h"
#include "platform/returnkey.h"
#include "platform/textcodec.h"
#include "platform/threadedtimer.h"
#include "ui_ufoanlagenstatus.h"
#include "udmhtrb.h"
#include "udmhtrb_types.h"
#include "zahlanzeige.h"
#include "zklib_delay.h"
#include "zklib_ini.h"
#include "zklib_msg.h"
#include "zklib_str.h"

TFoAnlagenstatus *FoAnlagenstatus = nullptr;

namespace {

// Private address range of the stand's PLC network; the line's last identifier character
// completes the address.
const QString kIpPraefix = QStringLiteral("192.168.1.1");

constexpr int kMaxKennung = 23;
// Replies of one record refused for their content this many times in a row are set aside.
constexpr int kAblehnungenBisUebergehen = 3;

int64_t vergangenMs(int64_t jetzt, int64_t stempel)
{
    const int64_t proMs = TicksPerMs > 0 ? TicksPerMs : platform::performanceFrequency() / 1000;
    return (jetzt - stempel) / proMs;
}

QColor farbe(int r, int g, int b)
{
    return QColor(r, g, b);
}

// A failed progress write of the data module, into the controller's trace.
void updAuftragTrace(int kind, const QString &text)
{
    if (FoAnlagenstatus)
        FoAnlagenstatus->Link.Protokollieren(kind, text);
}

// Field 1 of a record reply reads exactly as the number n.
bool satznummerIst(const QString &text, int32_t n)
{
    const QString feld = ExtractField(text, 1).trimmed();
    return feld == QString::number(n);
}

// A message of the error panel as one log line.
QString zeilentext(const QString &meldung)
{
    return QString(meldung).replace(QStringLiteral("<BR>"), QStringLiteral(", "));
}

}  // namespace

bool AnlagenkennungGueltig(const QString &kennung)
{
    if (kennung.isEmpty() || kennung.size() > kMaxKennung)
        return false;
    for (const QChar c : kennung) {
        const bool ok = (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
        if (!ok)
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Creation

TFoAnlagenstatus::TFoAnlagenstatus(const QStringList &arguments, QWidget *parent)
    : QMainWindow(parent), ui(new Ui::TFoAnlagenstatus)
{
    FoAnlagenstatus = this;
    ui->setupUi(this);
    // A tool window with only the system menu: no minimise and no maximise box. It is still the
    // program's main window: closing it ends the program.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setAttribute(Qt::WA_QuitOnClose, true);
    // The pick list only offers the line's orders: Return on it neither adds its text as an
    // entry nor picks the entry shown again.
    ui->LookupAuftrag->lineEdit()->setReadOnly(true);
    ui->LookupAuftrag->setInsertPolicy(QComboBox::NoInsert);
    for (QCheckBox *box : {ui->AnzKuehlenbeiende, ui->AnzSpannungbeiTemp}) {
        box->setAttribute(Qt::WA_TransparentForMouseEvents);
        box->setFocusPolicy(Qt::NoFocus);
    }
    // Tab goes only to what the operator can change (the order of the form: the pick list, the
    // actions, the set points). The fields that show values take the keyboard on a click only,
    // to copy from them.
    for (QLineEdit *anzeige : findChildren<QLineEdit *>())
        if (anzeige->isReadOnly() && !qobject_cast<QAbstractSpinBox *>(anzeige->parentWidget()) &&
            !qobject_cast<QComboBox *>(anzeige->parentWidget()))
            anzeige->setFocusPolicy(Qt::ClickFocus);
    // Return presses the button that has the keyboard, as Space does.
    platform::returnPressesFocusedButton(this);
    ui->EDStartdatum->setMinimumDate(QDate(1900, 1, 1));

    ConnTimer = new platform::ThreadedTimer(this);
    ConnTimer->setObjectName(QStringLiteral("ConnTimer"));
    ConnTimer->setInterval(500);
    ConnTimer->setHandler([this] { ConnTimerTimer(); });
    Fehlertimer = new platform::ThreadedTimer(this);
    Fehlertimer->setObjectName(QStringLiteral("Fehlertimer"));
    Fehlertimer->setInterval(2000);
    Fehlertimer->setHandler([this] { FehlertimerTimer(); });
    StartStopTimer = new platform::ThreadedTimer(this);
    StartStopTimer->setObjectName(QStringLiteral("StartStopTimer"));
    StartStopTimer->setInterval(10000);
    StartStopTimer->setHandler([this] { StartStopTimerTimer(); });

    MpSocket = new PlcSocket(this);
    MpSocket->setObjectName(QStringLiteral("MpSocket"));
    MpSocket->OnConnect = [this] { MpSocketConnect(); };
    MpSocket->OnDisconnect = [this] { MpSocketDisconnect(); };
    MpSocket->OnInfo = [this](PlcSocket::Info kind, const QString &message) { MpSocketInfo(kind, message); };
    MpSocket->OnRead = [this] { Link.MpSocketRead(); };

    Link.setTransport(MpSocket);
    Link.FehlerTexte = &Fehler_Texte;
    Link.OnAntwort = [this](QChar letter, const QString &text, bool fehler) { AntwortBehandeln(letter, text, fehler); };
    Link.OnAktivitaet = [this] { LetzteAktivitaet = platform::performanceCounter(); };
    Link.OnStatusAnzeigen = [this] { StatusAnzeigen(); };

    // Operator actions.
    const auto binde = [this](QPushButton *b, const char *name, void (TFoAnlagenstatus::*h)()) {
        connect(b, &QPushButton::clicked, this, [this, name, h] { handlerAusfuehren(name, [this, h] { (this->*h)(); }); });
    };
    binde(ui->StartAuftragBtn, "StartAuftragBtnClick", &TFoAnlagenstatus::StartAuftragBtnClick);
    binde(ui->FortsetzenBtn, "FortsetzenBtnClick", &TFoAnlagenstatus::FortsetzenBtnClick);
    binde(ui->AbmeldenBtn, "AbmeldenBtnClick", &TFoAnlagenstatus::AbmeldenBtnClick);
    binde(ui->MBtn, "MBtnClick", &TFoAnlagenstatus::MBtnClick);
    // The log-off button shows a picture only; the icon theme may have none.
    if (ui->MBtn->icon().isNull())
        ui->MBtn->setIcon(style()->standardIcon(QStyle::SP_DialogDiscardButton));
    binde(ui->StopBtn, "StopBtnClick", &TFoAnlagenstatus::StopBtnClick);
    binde(ui->AbschaltenBtn, "AbschaltenBtnClick", &TFoAnlagenstatus::AbschaltenBtnClick);
    binde(ui->EinstellenBtn, "EinstellenBtnClick", &TFoAnlagenstatus::EinstellenBtnClick);
    connect(ui->LookupAuftrag, &QComboBox::activated, this,
            [this] { handlerAusfuehren("LookupAuftragSelectionChange", [this] { LookupAuftragSelectionChange(); }); });
    // Every opening of the list reads it anew; so does a press on its text, which opens nothing.
    ui->LookupAuftrag->VorDemOeffnen = [this] {
        handlerAusfuehren("LookupAuftragClick", [this] { LookupAuftragClick(); });
    };
    ui->LookupAuftrag->lineEdit()->installEventFilter(this);
    connect(ui->usestartzeitpunkt, &QCheckBox::toggled, this, [this](bool ticked) {
        handlerAusfuehren("useStartzeitpunktChange", [this, ticked] { useStartzeitpunktChange(ticked); });
    });
    // A typed set point the edit does not take is refused in the error panel.
    const std::pair<TSollwertEdit *, QLabel *> sollwerte[] = {{ui->EdSolltemp, ui->LabelSolltemp},
                                                              {ui->EdSollSpannung, ui->LabelSollSpannung},
                                                              {ui->EdmaxStrom, ui->LabelmaxStrom},
                                                              {ui->EdmaxStromgesamt, ui->LabelmaxStromgesamt}};
    for (const auto &sollwert : sollwerte) {
        QLabel *label = sollwert.second;
        connect(sollwert.first, &TSollwertEdit::eingabeAbgelehnt, this, [this, label](const QString &eingabe, const QString &erlaubt) {
            FehlerpanelAnzeigen(label->text() + QStringLiteral(": ") + eingabe + QStringLiteral(" nicht übernommen<BR>erlaubt: ") +
                                erlaubt);
        });
    }

    FormCreate(arguments);
}

TFoAnlagenstatus::~TFoAnlagenstatus()
{
    // No socket event may reach a window that is going away.
    MpSocket->OnConnect = nullptr;
    MpSocket->OnDisconnect = nullptr;
    MpSocket->OnInfo = nullptr;
    MpSocket->OnRead = nullptr;
    SetUPDAuftragTrace(nullptr);
    if (FoAnlagenstatus == this)
        FoAnlagenstatus = nullptr;
    delete ui;
}

void TFoAnlagenstatus::startAbbrechen(const QString &meldung)
{
    ShowErrorMessage(meldung);
    DelayMs(2000);
    startRefused_ = true;
    QCoreApplication::quit();
}

void TFoAnlagenstatus::FormCreate(const QStringList &arguments)
{
    // 1. The plant identifier.
    if (!arguments.isEmpty()) {
        Anlagenkennung = arguments.first().toUpper();
    } else if (DebugModus) {
        ShowInfoMessage(QStringLiteral("Startparamter fehlt. <br>Setze Anlagenkennung auf RERI22_1"));
        Anlagenkennung = QStringLiteral("RERI22_1");
    } else {
        startAbbrechen(QStringLiteral("Startparamter fehlt.<br> Programm wird beendet."));
        return;
    }
    // The identifier names the log, the settings section and the status file, and the order
    // query compares with it: anything beyond letters, digits and "_", or longer than 23
    // characters, ends the program before it is used anywhere.
    if (!AnlagenkennungGueltig(Anlagenkennung)) {
        startAbbrechen(QStringLiteral("Ungültige Anlagenkennung.<br> Programm wird beendet."));
        return;
    }

    // 2. The order list shows this line's orders only; the identifier goes in as a parameter.
    AuftraegeSQL = QStringLiteral("Select * from AUFTRAEGE where STRANG = :STRANG order by Messnr");
    AuftraegeSQLParams.clear();
    AuftraegeSQLParams.insert(QStringLiteral("STRANG"), firebird::Value(Anlagenkennung));

    // 3. Settings and window position.
    OpenIni();
    const QString &sec = Anlagenkennung;
    const int links = ReadIniInteger(sec, QStringLiteral("left"), 1);
    const int oben = ReadIniInteger(sec, QStringLiteral("top"), 268);
    move(links, oben);

    // 4.-7.
    AngezeigteSpsVersion.clear();
    SpsVersion.clear();
    ui->EdGenkonfig->clear();
    for (const QString &text : GenKonfig_Texte)
        ui->EdGenkonfig->addItem(text);
    AuftragsanzeigeLoeschen();
    Grenzwerttexte = Anlagenkennung.contains(QStringLiteral("19"));
    SpsStatustext.clear();
    Link.Empfangspuffer.clear();

    // 8.-10.
    OnlineSetzen(false);
    ui->AnlagenstatusLabel->setPalette(hintergrund(ui->AnlagenstatusLabel->palette(), farbe(192, 192, 192)));
    LetzteAktivitaet = platform::performanceCounter();
    RunterfahrenBeiFehler = autostart::runterfahrenBeiFehlerLesen(Anlagenkennung);

    // 11. Settings of the line.
    StatusFrequenz = ReadIniInteger(sec, QStringLiteral("StatusFrequenz"), 5000);
    ui->EdSolltemp->setValue(ReadIniFloat(sec, QStringLiteral("Solltemp"), 20.0));
    ui->EdSollSpannung->setValue(ReadIniFloat(sec, QStringLiteral("Sollspannung"), 0));
    ui->EdmaxStrom->setValue(ReadIniFloat(sec, QStringLiteral("Maxstrom"), 0));
    ui->EdmaxStromgesamt->setValue(ReadIniFloat(sec, QStringLiteral("MaxstromGesamt"), 0));
    const int genKonfig = ReadIniInteger(sec, QStringLiteral("GenKonfig"), 0);
    ui->EdGenkonfig->setCurrentIndex(genKonfig >= 0 && genKonfig < ui->EdGenkonfig->count() ? genKonfig : -1);
    Link.Timeout = ReadIniInteger(sec, QStringLiteral("Timeout"), 5000);
    Ruhetemp = ReadIniInteger(sec, QStringLiteral("Ruhetemp"), 20);
    U_max_Prozent = ReadIniInteger(sec, QStringLiteral("U_max_Prozent"), 110);
    DAC_Min = ReadIniInteger(sec, QStringLiteral("DAC_Min"), 50);
    DAC_Max = ReadIniInteger(sec, QStringLiteral("DAC_Max"), 3000);
    DAC_Faktor = ReadIniFloat(sec, QStringLiteral("DAC_Faktor"), 1.5);

    // 12.
    SpsDatensaetze = 0;
    Link.WarteAufAntwort = false;
    UhrzeitSetzenFaellig = DatensatzabrufFaellig = DBUpdateFaellig = false;
    Auftragskopf.AUFTRAGKEY = 0;
    Auftragskopf.MESSNR.clear();
    SpsGenKonfig = Anlagenstatus = Auftragsstatus = 0;

    // 13.-14. The external status file and its texts: its folder is made now; without one it is
    // never written.
    {
        QString fehler;
        Statusdatei = autostart::statusdateiEinrichten(Anlagenkennung, &fehler);
        if (!fehler.isEmpty())
            Link.Protokollieren(4, fehler);
    }

    // 15. The link: the outcome of the connect arrives as socket events.
    MpSocket->HostName = ReadIniString(sec, QStringLiteral("IPAdresse"), kIpPraefix + Anlagenkennung.right(1));
    MpSocket->PortName = ReadIniString(sec, QStringLiteral("Port"), QStringLiteral("1209"));
    MpSocket->open();
    LetzterVerbindungsversuch = platform::performanceCounter();

    // 16.-21.
    setWindowTitle(Produkinfo + QStringLiteral(" ") + Anlagenkennung + QStringLiteral(" IP: ") + MpSocket->HostName +
                   QStringLiteral(" SPS: "));
    ButtonsAktualisieren();
    startEditsEinrichten(this, {ui->EDStartdatum, ui->EDStartZeit});
    stopknopfFarben(ui->StopBtn);
    stopknopfFarben(ui->AbschaltenBtn);
    ui->usestartzeitpunkt->setChecked(false);
    ui->EDStartdatum->setVisible(true);
    ui->EDStartdatum->setDate(ui->EDStartdatum->minimumDate());  // shows "sofort"
    ui->EDStartZeit->setVisible(false);
    StopdateiName = autostart::stopdateiPfad(AppPath);
    CloseIni();
    StartStopTimer->setEnabled(true);

    // A failed progress write of the data module goes into this line's trace.
    SetUPDAuftragTrace(&updAuftragTrace);
}

// ---------------------------------------------------------------------------------------------
// Display

void TFoAnlagenstatus::OnlineSetzen(bool a)
{
    Link.Online = a || DebugIDE;
    ButtonsAktualisieren();
    QWidget *felder[] = {ui->Uhrzeit,        ui->AnzVersuchsnr,     ui->Anztyp,          ui->AnzBauform,
                         ui->AnzBediener,    ui->AnzVersuchsstatus, ui->AnzDatum,        ui->AnzLaufzeit,
                         ui->AnzInterval,    ui->AnzRestlaufzeit,   ui->AnzAnzDatensaetze, ui->AnzKuehlenbeiende,
                         ui->AnzSpannungbeiTemp, ui->idrmsum,       ui->irrmsum,         ui->udrm,
                         ui->urrm};
    for (QWidget *w : felder)
        w->setEnabled(a);
}

bool TFoAnlagenstatus::AuftragAktiv() const
{
    return SpsAuftragKey != 0 && Link.Online;
}

void TFoAnlagenstatus::ersterFokus()
{
    // The operator starts at the order pick list. It is disabled until the link is up, which
    // is mostly after the window was shown: it gets the focus once it can take it, unless the
    // operator has gone to one of the manual set points meanwhile.
    if (!ersterFokusFaellig_ || !isVisible() || !ui->LookupAuftrag->isEnabled())
        return;
    ersterFokusFaellig_ = false;
    QWidget *f = focusWidget();
    for (QWidget *eingabe : std::initializer_list<QWidget *>{ui->EdGenkonfig, ui->EdSolltemp, ui->EdSollSpannung,
                                                             ui->EdmaxStrom, ui->EdmaxStromgesamt})
        if (f && (f == eingabe || eingabe->isAncestorOf(f)))
            return;
    ui->LookupAuftrag->setFocus();
}

void TFoAnlagenstatus::fokusAbstellen()
{
    // The number of the order display: a key pressed there does nothing, and Tab goes on from it
    // to the pick list or, while an order runs, to the actions on it. While it is disabled (link
    // down, where every action is disabled too) the keyboard is on no control.
    QWidget *ablage = ui->AnzVersuchsnr;
    if (ablage->isEnabled() && ablage->isVisible())
        ablage->setFocus(Qt::OtherFocusReason);
    else if (QWidget *f = focusWidget())
        f->clearFocus();
}

bool TFoAnlagenstatus::focusNextPrevChild(bool next)
{
    // Qt hands the keyboard of a control that is disabled or hidden to the next control of the
    // Tab order, which after the start, log-off and set-point buttons are the stop buttons. It
    // goes to a place where a key does nothing instead; Tab and Shift+Tab go their way.
    QWidget *f = focusWidget();
    if (f && (!f->isEnabled() || !f->isVisible())) {
        fokusAbstellen();
        return true;
    }
    return QMainWindow::focusNextPrevChild(next);
}

void TFoAnlagenstatus::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // The list holds the line's orders as the data module opened them from the moment the
    // window shows, so that the keyboard finds them as the mouse does.
    if (!listeGefuellt_ && DMHTRB) {
        listeGefuellt_ = true;
        auftragslisteFuellen();
    }
    ersterFokus();
}

void TFoAnlagenstatus::ButtonsAktualisieren()
{
    const bool online = Link.Online;
    const bool autostart = !AutostartTelegramm.isEmpty();
    ui->LookupAuftrag->setEnabled(online && Auftragsstatus <= 1 && !autostart);
    ui->StartAuftragBtn->setEnabled(online && Auftragsstatus <= 2 && !autostart);
    ui->usestartzeitpunkt->setEnabled((ui->StartAuftragBtn->isEnabled() || autostart) &&
                                      !ui->LookupAuftrag->currentText().isEmpty());
    ui->FortsetzenBtn->setEnabled(AuftragAktiv());
    ui->AbmeldenBtn->setEnabled(AuftragAktiv());
    ui->EinstellenBtn->setEnabled(online && !AuftragAktiv());
    ui->StopBtn->setEnabled(online);
    ui->MBtn->setEnabled(online);
    ui->AbschaltenBtn->setEnabled(online);
    ersterFokus();
}

void TFoAnlagenstatus::StatusAnzeigen()
{
    QLabel *label = ui->AnlagenstatusLabel;
    if (Link.Online) {
        if (!Link.Stoertext.trimmed().isEmpty()) {
            ui->Stoerlabel->setText(Link.Stoertext);
            ui->Stoerlabel->setVisible(true);
            label->setFixedHeight(20);
        } else {
            ui->Stoerlabel->setVisible(false);
            label->setFixedHeight(40);
        }
        const QColor silber = farbe(192, 192, 192), gelb = farbe(255, 255, 0);
        switch (Anlagenstatus) {
        case 0:
            label->setText(QStringLiteral("Standby"));
            label->setPalette(hintergrund(label->palette(), Auftragsstatus == 2 ? farbe(128, 128, 0) : silber));
            break;
        case 1:
            if (Auftragsstatus == 4) {
                label->setText(QStringLiteral("Nachlauf (Abschalkriterien)"));
                label->setPalette(hintergrund(label->palette(), gelb));
            } else {
                label->setText(GenKonfig_Texte[SpsGenKonfig <= 3 ? SpsGenKonfig : 0]);
                label->setPalette(hintergrund(label->palette(), farbe(0, 255, 0)));
            }
            break;
        case 2:
            label->setText(QStringLiteral("Stop nach Abschaltkriterien"));
            label->setPalette(hintergrund(label->palette(), gelb));
            break;
        case 3:
            label->setText(QStringLiteral("Störung"));
            label->setPalette(hintergrund(label->palette(), farbe(255, 0, 0)));
            break;
        case 4:
            label->setText(QStringLiteral("Tempoptimierung"));
            label->setPalette(hintergrund(label->palette(), farbe(128, 0, 128)));
            break;
        default:
            break;
        }
    } else {
        label->setText(QStringLiteral("Offline"));
        label->setPalette(hintergrund(label->palette(), farbe(192, 192, 192)));
        label->setFixedHeight(40);
        ui->AnzRestlaufzeit->leeren();
    }
    const bool ohneAuftrag = SpsAuftragKey == 0;
    ui->EdmaxStrom->setEnabled(ohneAuftrag);
    ui->EdSolltemp->setEnabled(ohneAuftrag);
    ui->EdSollSpannung->setEnabled(ohneAuftrag);
    ui->EdmaxStromgesamt->setEnabled(ohneAuftrag);
    // The status belongs to the order shown; an order of the PLC the database lacks keeps its
    // notice.
    if (SpsAuftragKey == 0 || Auftragskopf.AUFTRAGKEY == SpsAuftragKey)
        ui->AnzVersuchsstatus->setText(AuftragsStatus_Texte[Auftragsstatus <= 9 ? Auftragsstatus : 0]);
    if (SpsVersion != AngezeigteSpsVersion) {
        setWindowTitle(Produkinfo + QStringLiteral(" ") + Anlagenkennung + QStringLiteral(" IP: ") +
                       MpSocket->HostName + QStringLiteral(" SPS: V") + SpsVersion);
        AngezeigteSpsVersion = SpsVersion;
    }
    ButtonsAktualisieren();
}

void TFoAnlagenstatus::AuftragsanzeigeLoeschen()
{
    for (QLineEdit *e : {ui->AnzVersuchsnr, ui->Anztyp, ui->AnzBauform, ui->AnzBediener, ui->AnzDatum,
                         ui->AnzVersuchsstatus})
        e->clear();
    for (TZahlAnzeige *z : {ui->AnzLaufzeit, ui->AnzInterval, ui->AnzRestlaufzeit, ui->AnzAnzDatensaetze})
        z->leeren();
    ui->AnzKuehlenbeiende->setChecked(false);
    ui->AnzSpannungbeiTemp->setChecked(false);
}

void TFoAnlagenstatus::gruppenTitelFarbe(bool rot)
{
    ui->Groupbox_Versuch->setProperty("titelRot", rot);
    ui->Groupbox_Versuch->setStyleSheet(rot ? QStringLiteral("QGroupBox#Groupbox_Versuch::title { color: red; }")
                                            : QStringLiteral("QGroupBox#Groupbox_Versuch::title { color: black; }"));
}

void TFoAnlagenstatus::AuftragAnzeigen()
{
    const bool keineAuswahl = ui->LookupAuftrag->currentText().trimmed().isEmpty();
    if (keineAuswahl && SpsAuftragKey == 0) {
        AuftragsanzeigeLoeschen();
        return;
    }
    if (SpsAuftragKey != 0) {
        bool gelesen = DMHTRB != nullptr;
        if (Auftragskopf.AUFTRAGKEY != SpsAuftragKey && DMHTRB) {
            // A failed load leaves the header as it was; the next call tries again.
            try {
                if (DMHTRB->AuftragLadenKey(SpsAuftragKey, Auftragskopf))
                    auftragstextSetzen(Auftragskopf.MESSNR);
            } catch (...) {
                gelesen = false;
            }
        }
        if (Auftragskopf.AUFTRAGKEY != SpsAuftragKey) {
            fremdenSpsAuftragAnzeigen(gelesen);
            return;
        }
        UnbekannterSpsAuftrag = 0;
        gruppenTitelFarbe(false);
    } else if (Auftragskopf.AUFTRAGKEY != 0) {
        gruppenTitelFarbe(true);
    }
    if (!ui->LookupAuftrag->currentText().trimmed().isEmpty()) {
        // Stamped once when the order comes on display: a line changed by hand later while it
        // is shown is the order's and stays.
        if (gestempelt_ != Auftragskopf.AUFTRAGKEY) {
            Auftragskopf.STRANG = Anlagenkennung;
            gestempelt_ = Auftragskopf.AUFTRAGKEY;
        }
        ui->AnzVersuchsnr->setText(Auftragskopf.MESSNR);
        ui->Anztyp->setText(Auftragskopf.TYP);
        ui->AnzBauform->setText(Auftragskopf.BAUFORM);
        ui->AnzBediener->setText(Auftragskopf.BEDIENER);
        ui->AnzDatum->setText(platform::toQDateTime(Auftragskopf.DATUM).toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")));
        ui->AnzSpannungbeiTemp->setChecked(Auftragskopf.WARTENBISTEMP);
        ui->AnzKuehlenbeiende->setChecked(Auftragskopf.KUEHLENBEIENDE);
        ui->AnzLaufzeit->setValue(Auftragskopf.DAUER_GESAMT_STD);
        ui->AnzInterval->setValue(Auftragskopf.SPEICHERFREQ_GESAMT_MIN);
        ui->AnzRestlaufzeit->setValue(Auftragskopf.RESTLAUFZEIT);
        ui->AnzVersuchsstatus->setText(AuftragsStatus_Texte[Auftragsstatus <= 9 ? Auftragsstatus : 0]);
        ui->AnzAnzDatensaetze->setValue(Auftragskopf.ANZAHLDATENSAETZE);
    }
    ButtonsAktualisieren();
}

void TFoAnlagenstatus::fremdenSpsAuftragAnzeigen(bool gelesen)
{
    // The header still holds another order (the one picked last, perhaps finished long ago): it
    // is not shown as the PLC's. The display names the PLC's order by its key and says why it
    // shows nothing more of it; the log says it once per order.
    const QString grund = gelesen ? QStringLiteral("nicht in der Datenbank") : QStringLiteral("nicht gelesen");
    auftragstextSetzen(QString());
    AuftragsanzeigeLoeschen();
    ui->AnzVersuchsnr->setText(QStringLiteral("SPS-Auftrag %1").arg(SpsAuftragKey));
    ui->AnzVersuchsstatus->setText(grund);
    gruppenTitelFarbe(true);
    if (UnbekannterSpsAuftrag != SpsAuftragKey) {
        UnbekannterSpsAuftrag = SpsAuftragKey;
        Link.Protokollieren(4, QStringLiteral("Auftrag %1 der SPS ").arg(SpsAuftragKey) + grund);
    }
    ButtonsAktualisieren();
}

void TFoAnlagenstatus::FehlerpanelAnzeigen(const QString &text)
{
    ui->FehlerpanelText->setText(QStringLiteral("<FONT size=\"16\"><P align=\"center\">") + text +
                                 QStringLiteral("</P></FONT>"));
    ui->Fehlerpanel->show();
    ui->Fehlerpanel->raise();
    QCoreApplication::processEvents();
    Fehlertimer->setEnabled(true);
}

void TFoAnlagenstatus::FehlertimerTimer()
{
    Fehlertimer->setEnabled(false);
    ui->Fehlerpanel->hide();
}

void TFoAnlagenstatus::MesswertAnzeigen(TZahlAnzeige *edit, int decimals, double x)
{
    if (x >= 0) {
        edit->setEnabled(true);
        edit->setDisplayFormat(decimals == 2   ? QStringLiteral(",0.00")
                               : decimals == 3 ? QStringLiteral(",0.000")
                                               : QStringLiteral(",0.0"));
        edit->setValue(x);
    } else {
        edit->setEnabled(false);
        edit->leeren();
        edit->setText(QStringLiteral("-,-"));
    }
    edit->repaint();
}

// ---------------------------------------------------------------------------------------------
// Window events

void TFoAnlagenstatus::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        FormActivate();
}

void TFoAnlagenstatus::closeEvent(QCloseEvent *event)
{
    FormClose();
    QMainWindow::closeEvent(event);
}

void TFoAnlagenstatus::FormActivate()
{
    if (startRefused_ || geschlossen_)
        return;
    ConnTimerStarten();
}

void TFoAnlagenstatus::FormClose()
{
    if (geschlossen_)
        return;
    geschlossen_ = true;
    ProgramEnding = true;  // closing this window ends the program: no settings box from here on
    ConnTimer->setEnabled(false);
    Fehlertimer->setEnabled(false);
    StartStopTimer->setEnabled(false);
    if (startRefused_)
        return;  // no key of a line is read or written
    WriteIniInteger(Anlagenkennung, QStringLiteral("left"), x());
    WriteIniInteger(Anlagenkennung, QStringLiteral("top"), y());
    CloseIni();
    Link.WarteAufAntwort = false;
    try {
        if (MpSocket->connected()) {
            MpSocket->close();
            DelayMs(500);
        }
    } catch (...) {
    }
}

// ---------------------------------------------------------------------------------------------
// Link cycle and supervision

void TFoAnlagenstatus::ConnTimerStarten()
{
    if (geschlossen_)
        return;
    ConnTimer->setInterval(1000);
    ConnTimer->setEnabled(true);
}

void TFoAnlagenstatus::ConnTimerTimer()
{
    ConnTimer->setEnabled(false);
    // Whatever happens in the tick, the cycle goes on (unless the window was closed meanwhile).
    struct Wiederanlauf {
        TFoAnlagenstatus *w;
        ~Wiederanlauf()
        {
            if (!w->geschlossen_)
                w->ConnTimer->setEnabled(true);
        }
    } wiederanlauf{this};
    try {
        const int64_t jetzt = platform::performanceCounter();
        if (MpSocket->connected()) {
            if (DBUpdateFaellig) {
                if (DMHTRB)
                    DMHTRB->UPDAuftrag(Auftragskopf);
                DBUpdateFaellig = false;
            }
            if (StatusabfrageFaellig || vergangenMs(jetzt, LetzteStatusabfrage) > StatusFrequenz) {
                Link.BefehlSenden(Statusabfrage());
                LetzteStatusabfrage = jetzt;
            }
            if (UhrzeitSetzenFaellig) {
                const QString telegramm = Uhrzeittelegramm(platform::now());
                Link.BefehlSenden(telegramm);
                UhrzeitSetzenFaellig = false;
            }
            if (DatensatzabrufFaellig) {
                // The telegram is chosen before the wait for the previous reply: a record that
                // arrives meanwhile cannot make it wrong, since a reply is stored only when it
                // carries the next number of the order.
                const QString telegramm = DatensatzabrufTelegramm();
                LetzterAbrufGespeichert = false;
                Link.BefehlSenden(telegramm);
                DatensatzabrufFaellig = false;
            }
        } else if (vergangenMs(jetzt, LetzteAktivitaet) > 5000) {
            MpSocket->close();
            StatusAnzeigen();
            DelayMs(500);
            if (geschlossen_)
                return;
            MpSocket->open();
            LetzterVerbindungsversuch = platform::performanceCounter();
            LetzteAktivitaet = LetzterVerbindungsversuch;
            StatusAnzeigen();
        }
    } catch (...) {
    }
}

QString TFoAnlagenstatus::DatensatzabrufTelegramm() const
{
    // "D;" makes the PLC send the record after the last one it sent. That is the next one only
    // while the last fetch arrived and was stored; after a lost, broken or refused reply, or an
    // insert that failed, the record is asked for by its number.
    if (LetzterAbrufGespeichert)
        return Datensatzabfrage();
    return Datensatzabfrage(Auftragskopf.ANZAHLDATENSAETZE + 1);
}

void TFoAnlagenstatus::MpSocketConnect()
{
    LetzteAktivitaet = platform::performanceCounter();
    // No reply spans two connections.
    Link.Empfangspuffer.clear();
    StatusAnzeigen();
}

void TFoAnlagenstatus::MpSocketDisconnect()
{
    LetzteAktivitaet = platform::performanceCounter();
    // What a closed connection left unfinished is dropped: joined to the first reply of the
    // next connection it would be read with its fields shifted.
    Link.Empfangspuffer.clear();
    ConnTimer->setEnabled(false);
    MpSocket->close();
    StatusAnzeigen();
    ConnTimerStarten();
}

void TFoAnlagenstatus::MpSocketInfo(PlcSocket::Info kind, const QString &message)
{
    LetzteAktivitaet = platform::performanceCounter();
    switch (kind) {
    case PlcSocket::Info::Connect:
    case PlcSocket::Info::Receive:
        OnlineSetzen(true);
        break;
    case PlcSocket::Info::Close:
        OnlineSetzen(false);
        break;
    case PlcSocket::Info::Error:
        if (!message.isEmpty())
            Link.Protokollieren(1, message);
        break;
    }
    StatusAnzeigen();
}

// ---------------------------------------------------------------------------------------------
// Replies

void TFoAnlagenstatus::AntwortBehandeln(QChar letter, const QString &text, bool fehler)
{
    switch (letter.unicode()) {
    case u'Z':
        if (!fehler)
            StatusantwortBehandeln(text);
        break;
    case u'D':
        if (!fehler)
            DatensatzantwortBehandeln(text);
        break;
    case u'A':
    case u'C':
    case u'F':
    case u'S':
        StatusabfrageFaellig = true;
        break;
    case u'M':
        StatusabfrageFaellig = true;
        abmeldungQuittieren();
        DBUpdateFaellig = false;
        break;
    default:
        break;
    }
}

void TFoAnlagenstatus::abmeldungQuittieren()
{
    // The log-off finishes the order the PLC held. When the PLC held none, it finishes the order
    // the pick list shows, once it has run: so an operator closes an order the PLC no longer
    // knows (an interrupted or active one after a reset of the PLC). An order the list does not
    // show (a refused pick stays in the header) or one never started is left as it is. While
    // the PLC holds an order the header is that order; when it could not be loaded, the picked
    // order is not the PLC's and stays.
    QString meldung;
    if (SpsAuftragKey != 0) {
        if (Auftragskopf.AUFTRAGKEY != SpsAuftragKey)
            AuftragAnzeigen();  // loads the PLC's order
        if (Auftragskopf.AUFTRAGKEY != SpsAuftragKey)
            meldung = QStringLiteral("Auftrag %1 der SPS nicht geladen<BR>kein Auftrag beendet").arg(SpsAuftragKey);
    } else {
        const QString angezeigt = ui->LookupAuftrag->currentText();
        if (angezeigt.trimmed().isEmpty() || Auftragskopf.AUFTRAGKEY == 0 || Auftragskopf.MESSNR != angezeigt)
            meldung = QStringLiteral("Kein Auftrag angezeigt<BR>kein Auftrag beendet");
    }
    // The order may have been changed since it was read (released again, finished, another
    // operator): the decision and the write go by the order as it is stored now.
    TAuftragskopf gespeichert;
    bool gefunden = false;
    if (meldung.isEmpty()) {
        try {
            gefunden = DMHTRB && DMHTRB->AuftragLadenKey(Auftragskopf.AUFTRAGKEY, gespeichert);
        } catch (const std::exception &e) {
            Link.Protokollieren(4, QStringLiteral("Auftrag nicht geladen: ") + QString::fromLocal8Bit(e.what()));
        }
        if (!gefunden)
            meldung = QStringLiteral("Auftrag ") + Auftragskopf.MESSNR + QStringLiteral(" nicht gefunden<BR>nicht beendet");
        else if (SpsAuftragKey == 0 && gespeichert.STATUS <= 1)
            meldung = QStringLiteral("Auftrag ") + gespeichert.MESSNR + QStringLiteral(" nicht gestartet<BR>nicht beendet");
        else if (SpsAuftragKey == 0 && gespeichert.STATUS >= 9)
            meldung = QStringLiteral("Auftrag ") + gespeichert.MESSNR + QStringLiteral(" bereits beendet");
    }
    if (!meldung.isEmpty()) {
        if (gefunden)
            Auftragskopf = gespeichert;
        Link.Protokollieren(4, QStringLiteral("Abmeldung: ") + zeilentext(meldung));
        // The reply is handled inside the receive event; the panel lets pending window
        // messages run (a tick of the link cycle among them), so it comes after it.
        QMetaObject::invokeMethod(this, [this, meldung] { FehlerpanelAnzeigen(meldung); }, Qt::QueuedConnection);
        return;
    }
    // Only what the log-off changes is written over the stored order: its status, and for the
    // order the PLC held, the PLC's progress of it (remaining time, records fetched).
    TAuftragskopf kopf = gespeichert;
    kopf.STATUS = 9;
    if (SpsAuftragKey != 0) {
        kopf.RESTLAUFZEIT = Auftragskopf.RESTLAUFZEIT;
        kopf.ANZAHLDATENSAETZE = std::max(gespeichert.ANZAHLDATENSAETZE, Auftragskopf.ANZAHLDATENSAETZE);
    }
    Auftragskopf = kopf;
    const bool gespeichertOk = DMHTRB && DMHTRB->UPDAuftrag(Auftragskopf);
    Link.Protokollieren(4, QStringLiteral("Abmeldung: Auftrag ") + Auftragskopf.MESSNR +
                               (gespeichertOk ? QStringLiteral(" beendet") : QStringLiteral(" beendet, nicht gespeichert")));
}

void TFoAnlagenstatus::StatusantwortBehandeln(const QString &text)
{
    try {
        // Only a whole reply is used: one cut short or with its fields shifted would put its
        // values in the wrong places (another order's key, a remaining time of 0). It is traced
        // and the next poll asks again. An invalid PLC clock is no reason: it reads as
        // 31.12.2099, and the clock telegram sets it.
        QString grund;
        if (!AntwortVollstaendig(Antwortart::Status, text, &grund)) {
            Link.Protokollieren(4, grund + QStringLiteral(", nicht verwendet"));
            StatusAnzeigen();
            return;
        }
        StatusabfrageFaellig = false;
        LetzteStatusabfrage = platform::performanceCounter();
        const TStatusAntwort a = StatusAntwortLesen(text, Fehler_Texte);

        ui->Uhrzeit->setText(a.Uhrzeit);
        SpsZeit = a.SpsZeit;
        UhrzeitSetzenFaellig = UhrzeitSetzenNoetig(SpsZeit, platform::now());
        Anlagenstatus = a.Anlagenstatus;
        Link.Stoertext = a.Stoertext;
        SpsGenKonfig = a.SpsGenKonfig;
        if (Anlagenstatus == 1)
            ui->EdGenkonfig->setCurrentIndex(SpsGenKonfig);
        const uint8_t s = a.Auftragsstatus;
        const bool statusGeaendert = s != Auftragsstatus;
        if (statusGeaendert && (s == 4 || s == 9))
            StopdateiSchreiben();
        Auftragsstatus = s;
        SpsAuftragKey = a.SpsAuftragKey;
        AuftragAnzeigen();
        SpsDatensaetze = a.SpsDatensaetze;
        // The PLC's progress (order status, remaining time, records) belongs to the order it
        // holds: it goes into the header, and from there into the database, only while the
        // header is that order. A picked order the PLC does not hold (or a header whose load
        // failed) keeps its stored progress.
        const bool eigenerAuftrag = SpsAuftragKey != 0 && Auftragskopf.AUFTRAGKEY == SpsAuftragKey;
        if (eigenerAuftrag) {
            if (statusGeaendert)
                DBUpdateFaellig = true;
            if (s > 1)
                Auftragskopf.STATUS = s;
            if (RestlaufzeitRasterGeaendert(a.RestlaufzeitStd, Auftragskopf.RESTLAUFZEIT))
                DBUpdateFaellig = true;
            Auftragskopf.RESTLAUFZEIT = a.RestlaufzeitStd;
        }
        DatensatzabrufFaellig = eigenerAuftrag && SpsDatensaetze > Auftragskopf.ANZAHLDATENSAETZE;

        ui->AnzTSoll->setValue(a.TSoll);
        ui->AnzTRuhe->setValue(a.TRuhe);
        TZahlAnzeige *const t[9] = {ui->t1, ui->t2, ui->t3, ui->t4, ui->t5, ui->t6, ui->t7, ui->t8, ui->t9};
        TZahlAnzeige *const idrm[9] = {ui->idrm1, ui->idrm2, ui->idrm3, ui->idrm4, ui->idrm5,
                                       ui->idrm6, ui->idrm7, ui->idrm8, ui->idrm9};
        TZahlAnzeige *const irrm[9] = {ui->irrm1, ui->irrm2, ui->irrm3, ui->irrm4, ui->irrm5,
                                       ui->irrm6, ui->irrm7, ui->irrm8, ui->irrm9};
        const int stellen = StromDezimalen(ui->EdmaxStrom->value());
        for (int k = 0; k < 9; ++k)
            MesswertAnzeigen(t[k], 1, a.T[k]);
        for (int k = 0; k < 9; ++k)
            MesswertAnzeigen(idrm[k], stellen, a.IDrm[k]);
        for (int k = 0; k < 9; ++k)
            MesswertAnzeigen(irrm[k], stellen, a.IRrm[k]);
        ui->idrmsum->setValue(a.IDrmSumme);
        ui->irrmsum->setValue(a.IRrmSumme);
        ui->udrm->setValue(a.UDrm);
        ui->urrm->setValue(a.URrm);
        SpsVersion = a.SpsVersion;
        SpsStatustext = a.SpsStatustext;
        StatusAnzeigen();
    } catch (...) {
        StatusAnzeigen();
    }
}

void TFoAnlagenstatus::DatensatzantwortBehandeln(const QString &text)
{
    try {
        LetzterAbrufGespeichert = false;
        // Records belong to the order the PLC holds; with another order in the header nothing
        // is stored (it would land in the wrong order).
        if (Auftragskopf.AUFTRAGKEY == 0 || Auftragskopf.AUFTRAGKEY != SpsAuftragKey)
            return;
        const int32_t naechster = Auftragskopf.ANZAHLDATENSAETZE + 1;

        // A record is stored only when its reply arrived whole: a split, cut or corrupted reply
        // would otherwise store wrong values, or a wrong number that leaves a gap. A reply that
        // carries the awaited number but is not whole counts against that record; after a few
        // such replies in a row it is set aside so the line does not stay stuck on it. Every
        // refused reply is traced with its reason, as a refused status reply is.
        QString grund;
        if (!AntwortVollstaendig(Antwortart::Datensatz, text, &grund)) {
            Link.Protokollieren(4, grund + QStringLiteral(", nicht verwendet"));
            if (satznummerIst(text, naechster)) {
                if (AbgelehnterSatz == naechster) {
                    ++AbgelehntInFolge;
                } else {
                    AbgelehnterSatz = naechster;
                    AbgelehntInFolge = 1;
                }
                if (AbgelehntInFolge >= kAblehnungenBisUebergehen)
                    datensatzUebergehen(naechster, QStringLiteral("D") + text, grund, QString());
            }
            return;
        }

        TMessdaten m = DatensatzLesen(text, Auftragskopf, Grenzwerttexte, Event_Texte);
        bool gespeichert = false;
        if (m.SATZNR == naechster) {
            AbgelehnterSatz = 0;
            AbgelehntInFolge = 0;
            if (DMHTRB) {
                const TDMhtrb::InsErgebnis ergebnis = DMHTRB->INSMessdaten(m, Auftragskopf);
                gespeichert = Auftragskopf.ANZAHLDATENSAETZE == m.SATZNR;
                // A record the database refuses for its content would be refused forever and
                // hold up every later record of the order: after a few refusals in a row it is
                // passed over, its fallback file kept. A failure for any other reason (lost
                // connection, lock, full disk) is tried again without limit.
                if (ergebnis == TDMhtrb::InsErgebnis::Inhalt) {
                    if (InhaltAbgelehnterSatz == naechster) {
                        ++InhaltAbgelehntInFolge;
                    } else {
                        InhaltAbgelehnterSatz = naechster;
                        InhaltAbgelehntInFolge = 1;
                    }
                } else {
                    InhaltAbgelehnterSatz = 0;
                    InhaltAbgelehntInFolge = 0;
                }
                if (InhaltAbgelehntInFolge >= kAblehnungenBisUebergehen) {
                    InhaltAbgelehnterSatz = 0;
                    InhaltAbgelehntInFolge = 0;
                    const QString datei = QDir(Temppath).filePath(nachtrag::Dateiname(Auftragskopf.AUFTRAGKEY, naechster));
                    datensatzUebergehen(naechster, QString(), QStringLiteral("von der Datenbank abgelehnt"), datei);
                }
            }
        }
        // Any other number is a late or repeated reply: it is not stored, and the next fetch
        // asks for the awaited record by its number.
        if (m.SATZNR == 1)
            Auftragskopf.DATUM = m.ZEITPUNKT;
        if (DMHTRB)
            DMHTRB->UPDAuftrag(Auftragskopf);
        LetzterAbrufGespeichert = gespeichert;
        ui->AnzAnzDatensaetze->setValue(m.SATZNR);
        ui->AnzRestlaufzeit->setValue(Auftragskopf.RESTLAUFZEIT);
    } catch (...) {
    }
}

void TFoAnlagenstatus::datensatzUebergehen(int32_t satznr, const QString &antwort, const QString &grund,
                                           const QString &fallbackDatei)
{
    // A broken reply is kept beside the fallback files, named from the order key and the record
    // number only, so it can be looked at and the record entered by hand; a record the
    // database refused already has its fallback file.
    QString pfad = fallbackDatei;
    bool geschrieben = !pfad.isEmpty() && QFileInfo::exists(pfad);
    QString art = QStringLiteral("nicht gespeichert");
    if (pfad.isEmpty()) {
        const QString name = QStringLiteral("D%1-%2.txt").arg(Auftragskopf.AUFTRAGKEY).arg(satznr);
        pfad = QDir(Temppath).filePath(name);
        geschrieben = platform::writeCp1252File(pfad, antwort + QStringLiteral("\r\n"));
        art = QStringLiteral("unvollständig");
    }
    const QString meldung = QStringLiteral("Datensatz %1 von Auftrag %2 %3 (%4), übergangen: %5")
                                .arg(satznr)
                                .arg(Auftragskopf.AUFTRAGKEY)
                                .arg(art, grund, geschrieben ? pfad : QStringLiteral("Datei nicht geschrieben"));
    Link.Protokollieren(4, meldung);
    ShowErrorMessage(meldung);
    AbgelehnterSatz = 0;
    AbgelehntInFolge = 0;
    Auftragskopf.ANZAHLDATENSAETZE = satznr;
    LetzterAbrufGespeichert = false;
    if (DMHTRB)
        DMHTRB->UPDAuftrag(Auftragskopf);
}

// ---------------------------------------------------------------------------------------------
// Operator actions

void TFoAnlagenstatus::handlerAusfuehren(const char *name, const std::function<void()> &handler)
{
    // No exception may leave an event handler: it ends the action and goes into the trace.
    try {
        handler();
    } catch (const std::exception &e) {
        Link.Protokollieren(1, QLatin1String(name) + QStringLiteral(": ") + QString::fromLocal8Bit(e.what()));
    } catch (...) {
        Link.Protokollieren(1, QLatin1String(name) + QStringLiteral(": Ausnahme"));
    }
}

bool TFoAnlagenstatus::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->LookupAuftrag->lineEdit() && event->type() == QEvent::MouseButtonPress)
        handlerAusfuehren("LookupAuftragClick", [this] { LookupAuftragClick(); });
    return QMainWindow::eventFilter(watched, event);
}

void TFoAnlagenstatus::auftragslisteFuellen()
{
    QComboBox *liste = ui->LookupAuftrag;
    const QString text = liste->currentText();
    const QStringList messnrn = DMHTRB ? DMHTRB->Messnummern() : QStringList();
    const QSignalBlocker sperre(liste);
    liste->clear();
    liste->addItems(messnrn);
    auftragstextSetzen(text);
}

void TFoAnlagenstatus::auftragstextSetzen(const QString &messnr)
{
    // The combo box takes a text that differs from its current entry as a pick of the entry of
    // that text once its edit loses the focus, which it does when the list opens: a shown
    // number always stands with its own entry, so that only the operator's pick runs the pick.
    QComboBox *liste = ui->LookupAuftrag;
    const int eintrag = messnr.isEmpty() ? -1 : liste->findText(messnr);
    liste->setCurrentIndex(eintrag);
    if (eintrag < 0)
        liste->setEditText(messnr);
}

void TFoAnlagenstatus::LookupAuftragClick()
{
    if (!ui->LookupAuftrag->isEnabled() || !DMHTRB)
        return;
    try {
        DMHTRB->AuftraegeNeuOeffnen();
    } catch (const std::exception &e) {
        Link.Protokollieren(4, QStringLiteral("Auftragsliste nicht gelesen: ") + QString::fromLocal8Bit(e.what()));
    }
    auftragslisteFuellen();
}

void TFoAnlagenstatus::LookupAuftragSelectionChange()
{
    if (SpsAuftragKey != 0)
        return;
    if (!DMHTRB || !DMHTRB->AuftragLaden(ui->LookupAuftrag->currentText(), Auftragskopf))
        return;
    gestempelt_ = 0;
    if (auftragAbgelehnt(Auftragskopf))
        return;
    KopfwerteBerechnen(Auftragskopf);
    SollwerteUebernehmen();
    AuftragAnzeigen();
}

bool TFoAnlagenstatus::auftragAbgelehnt(const TAuftragskopf &kopf, QString *grund)
{
    QString meldung;
    const QString strang = kopf.STRANG;
    if (kopf.STATUS >= 1 && !strang.trimmed().isEmpty() && strang.compare(Anlagenkennung, Qt::CaseInsensitive) != 0)
        meldung = QStringLiteral("Auftrag ist für ") + strang + QStringLiteral(" vorgesehen");
    else if (kopf.STATUS == 0)
        meldung = QStringLiteral("Auftrag nicht freigeben ");
    else if (kopf.STATUS >= 9)
        meldung = QStringLiteral("Auftrag beendet ");
    if (meldung.isEmpty())
        return false;
    if (grund)
        *grund = meldung;
    FehlerpanelAnzeigen(meldung);
    // The order the PLC holds stays on display as the PLC reports it; the message is all.
    if (kopf.AUFTRAGKEY != 0 && kopf.AUFTRAGKEY == SpsAuftragKey)
        return true;
    auftragstextSetzen(QString());
    AuftragAnzeigen();
    ui->usestartzeitpunkt->setChecked(false);
    AutostartTelegramm.clear();
    return true;
}

bool TFoAnlagenstatus::gespeicherterAuftragAngenommen(int32_t key, QString *grund)
{
    TAuftragskopf gespeichert;
    bool gefunden = false;
    try {
        gefunden = DMHTRB && DMHTRB->AuftragLadenKey(key, gespeichert);
    } catch (const std::exception &e) {
        Link.Protokollieren(4, QStringLiteral("Auftrag nicht geladen: ") + QString::fromLocal8Bit(e.what()));
    }
    if (!gefunden) {
        if (grund)
            *grund = QStringLiteral("Auftrag nicht gefunden");
        FehlerpanelAnzeigen(QStringLiteral("Auftrag nicht gefunden"));
        return false;
    }
    return !auftragAbgelehnt(gespeichert, grund);
}

void TFoAnlagenstatus::InitSenden()
{
    InitWerte w;
    w.Ruhetemp = Ruhetemp;
    w.U_max_Prozent = U_max_Prozent;
    w.DAC_Min = DAC_Min;
    w.DAC_Max = DAC_Max;
    w.DAC_Faktor = DAC_Faktor;
    Link.InitSenden(w);
}

void TFoAnlagenstatus::StartAuftragBtnClick()
{
    if (!Link.Online)
        return;
    AutostartTelegramm.clear();
    StopdateiLoeschen();
    editFarbeSetzen(ui->EDStartdatum, kRot);
    editFarbeSetzen(ui->EDStartZeit, kRot);
    try {
        AutostartZeit = autostart::startzeitpunkt(ui->EDStartdatum->date(), ui->EDStartZeit->time());
    } catch (...) {
        return;
    }
    const bool verzoegert = ui->usestartzeitpunkt->isChecked();
    if (verzoegert && !autostart::startzeitpunktPlausibel(AutostartZeit, platform::now())) {
        FehlerpanelAnzeigen(autostart::unplausiblerStartzeitpunktText());
        editFarbeSetzen(ui->EDStartdatum, kWeiss);
        editFarbeSetzen(ui->EDStartZeit, kWeiss);
        ui->usestartzeitpunkt->setChecked(false);
        return;
    }
    if (Auftragsstatus > 1) {
        FehlerpanelAnzeigen(QStringLiteral("Auftrag ") + Auftragskopf.MESSNR + QStringLiteral(" noch in Bearbeitung"));
        return;
    }
    bool gefunden = false;
    try {
        // The order's records go to the free room that deleted orders left, not to the file's end.
        if (DMHTRB)
            DMHTRB->AnbindungErneuern();
        gefunden = DMHTRB && DMHTRB->AuftragLaden(ui->LookupAuftrag->currentText(), Auftragskopf);
        gestempelt_ = 0;
    } catch (const std::exception &e) {
        Link.Protokollieren(4, QStringLiteral("Auftrag nicht geladen: ") + QString::fromLocal8Bit(e.what()));
    }
    if (!gefunden) {
        FehlerpanelAnzeigen(QStringLiteral("Auftrag nicht gefunden"));
        return;
    }
    // The order was read from the database just now: a status the controller does not take
    // (finished meanwhile, set back to "Angelegt") is refused as at the pick.
    if (auftragAbgelehnt(Auftragskopf))
        return;
    KopfwerteBerechnen(Auftragskopf);
    if (Auftragskopf.STATUS <= 1)
        Auftragskopf.RESTLAUFZEIT = Auftragskopf.DAUER_GESAMT_STD;
    // The start goes out: the keyboard leaves the start button before the telegrams, so that
    // a key pressed again (at once, or once the running order has disabled the button) starts
    // nothing and stops nothing.
    fokusAbstellen();
    InitSenden();
    const QString start = Starttelegramm(Auftragskopf, Ruhetemp);
    if (verzoegert) {
        AutostartTelegramm = start;
        Link.Protokollieren(4, autostart::autostartAktiviertText());
    } else {
        Link.BefehlSenden(start);
    }
    SollwerteUebernehmen();
}

void TFoAnlagenstatus::FortsetzenBtnClick()
{
    if (!Link.Online)
        return;
    StopdateiLoeschen();
    const int s = Auftragsstatus;
    if (SpsAuftragKey != 0 && s != 0 && s != 3 && s != 4 && s != 9) {
        // The PLC may still hold an order whose stored status the controller no longer takes.
        if (!gespeicherterAuftragAngenommen(SpsAuftragKey))
            return;
        SollwerteUebernehmen();
        Link.BefehlSenden(Fortsetztelegramm());
    } else {
        FehlerpanelAnzeigen(QStringLiteral("Auftrag ") + ui->AnzVersuchsnr->text() +
                            QStringLiteral(" noch in Bearbeitung"));
    }
}

bool TFoAnlagenstatus::antwortAbwarten()
{
    // As the send-and-wait rule waits before its next telegram: at most Timeout, taking text
    // that arrived meanwhile.
    const int64_t start = platform::performanceCounter();
    while (Link.WarteAufAntwort && Link.Online) {
        if (vergangenMs(platform::performanceCounter(), start) > Link.Timeout)
            return false;
        DelayMs(20);
        if (MpSocket->hasPendingInput())
            Link.MpSocketRead();
    }
    return !Link.WarteAufAntwort;
}

bool TFoAnlagenstatus::datensaetzeAbrufen()
{
    // Each missing record is asked for once and its reply awaited before the next number is
    // formed. A request that does not raise the count (no reply, an error reply, a record the
    // store refused) or a lost link ends the fetch.
    while (Auftragskopf.ANZAHLDATENSAETZE < SpsDatensaetze) {
        if (!Link.Online)
            return false;
        const int32_t vorher = Auftragskopf.ANZAHLDATENSAETZE;
        Link.BefehlSenden(Datensatzabfrage(vorher + 1));
        antwortAbwarten();
        if (Auftragskopf.ANZAHLDATENSAETZE <= vorher)
            return false;
    }
    return true;
}

void TFoAnlagenstatus::AbmeldenBtnClick()
{
    if (!Link.Online)
        return;
    StopdateiLoeschen();
    if (SpsAuftragKey != 0 && !datensaetzeAbrufen()) {
        // Logging off would make the PLC drop the records not fetched yet.
        const QString meldung = QStringLiteral("Datensätze nicht vollständig abgerufen (%1 von %2)<BR>Auftrag nicht abgemeldet")
                                    .arg(Auftragskopf.ANZAHLDATENSAETZE)
                                    .arg(SpsDatensaetze);
        Link.Protokollieren(4, zeilentext(meldung));
        FehlerpanelAnzeigen(meldung);
        return;
    }
    Link.BefehlSenden(Abmeldetelegramm());
}

void TFoAnlagenstatus::MBtnClick()
{
    if (!Link.Online)
        return;
    StopdateiLoeschen();
    Link.BefehlSenden(Abmeldetelegramm());
}

void TFoAnlagenstatus::StopBtnClick()
{
    if (!Link.Online)
        return;
    StopdateiLoeschen();
    Link.BefehlSenden(Stoptelegramm(false));
    InitSenden();
}

void TFoAnlagenstatus::AbschaltenBtnClick()
{
    if (!Link.Online)
        return;
    StopdateiLoeschen();
    Link.BefehlSenden(Stoptelegramm(true));
    InitSenden();
}

void TFoAnlagenstatus::EinstellenBtnClick()
{
    if (!Link.Online)
        return;
    if ((Auftragsstatus >= 3 && Auftragsstatus <= 6) || SpsAuftragKey > 0) {
        FehlerpanelAnzeigen(QStringLiteral("Auftrag ") + ui->AnzVersuchsnr->text() +
                            QStringLiteral("<BR>muss zuerst beendet werden"));
        return;
    }
    // A set point still being typed ends its input: it is taken, or refused with its reason.
    for (TSollwertEdit *e : {ui->EdSolltemp, ui->EdSollSpannung, ui->EdmaxStrom, ui->EdmaxStromgesamt})
        e->interpretText();
    InitSenden();
    Link.BefehlSenden(Einstelltelegramm(ui->EdSolltemp->value(), ui->EdSollSpannung->value(), ui->EdmaxStrom->value(),
                                        ui->EdmaxStromgesamt->value(), ui->EdGenkonfig->currentIndex()));
    auftragstextSetzen(QString());
    SollwerteSpeichern();
}

void TFoAnlagenstatus::SollwerteUebernehmen()
{
    ui->EdGenkonfig->setCurrentIndex(Auftragskopf.GENERATORKONFIG < ui->EdGenkonfig->count()
                                         ? Auftragskopf.GENERATORKONFIG
                                         : -1);
    ui->EdSolltemp->setValue(Auftragskopf.T_C);
    ui->EdSollSpannung->setValue(Auftragskopf.U_S);
    ui->EdmaxStrom->setValue(Auftragskopf.I_RM_MAX);
    ui->EdmaxStromgesamt->setValue(Auftragskopf.I_RM_SUM_MAX);
    SollwerteSpeichern();
}

void TFoAnlagenstatus::SollwerteSpeichern()
{
    const QString &sec = Anlagenkennung;
    WriteIniInteger(sec, QStringLiteral("GenKonfig"), ui->EdGenkonfig->currentIndex());
    // Each with the decimals its edit shows: it reads back as it was shown and sent.
    WriteIniFloat(sec, QStringLiteral("Solltemp"), ui->EdSolltemp->angezeigteStellen(), ui->EdSolltemp->value());
    WriteIniFloat(sec, QStringLiteral("Sollspannung"), ui->EdSollSpannung->angezeigteStellen(),
                  ui->EdSollSpannung->value());
    WriteIniFloat(sec, QStringLiteral("MaxStrom"), ui->EdmaxStrom->angezeigteStellen(), ui->EdmaxStrom->value());
    WriteIniFloat(sec, QStringLiteral("MaxStromGesamt"), ui->EdmaxStromgesamt->angezeigteStellen(),
                  ui->EdmaxStromgesamt->value());
}

// ---------------------------------------------------------------------------------------------
// Stop file, delayed start and the 10-second tick

void TFoAnlagenstatus::StopdateiLoeschen()
{
    QString fehler;
    if (!autostart::stopdateiLoeschen(StopdateiName, &fehler))
        Link.Protokollieren(4, fehler);
}

void TFoAnlagenstatus::StopdateiSchreiben()
{
    QString fehler;
    if (!autostart::stopdateiSchreiben(StopdateiName, RunterfahrenBeiFehler, Anlagenkennung, Link.Stoertext, &fehler))
        Link.Protokollieren(4, fehler);
}

void TFoAnlagenstatus::StatusdateiSchreiben()
{
    autostart::StatusLage lage;
    lage.Online = Link.Online;
    lage.SpsAuftragKey = SpsAuftragKey;
    lage.Anlagenstatus = Anlagenstatus;
    lage.Auftragsstatus = Auftragsstatus;
    lage.AutostartTelegramm = AutostartTelegramm;
    QString fehler;
    if (!Statusdatei.schreiben(lage, &fehler))
        Link.Protokollieren(4, fehler);
}

void TFoAnlagenstatus::useStartzeitpunktChange(bool ticked)
{
    StopdateiLoeschen();
    ui->EDStartdatum->setEnabled(ticked);
    ui->EDStartZeit->setVisible(ticked);
    editFarbeSetzen(ui->EDStartdatum, kWeiss);
    editFarbeSetzen(ui->EDStartZeit, kWeiss);
    if (ticked) {
        const autostart::Startvorschlag v = autostart::startzeitpunktVorschlagen(platform::now());
        ui->EDStartdatum->setDate(v.datum);
        ui->EDStartZeit->setTime(v.zeit);
        ui->EDStartdatum->setEnabled(true);
        ui->EDStartZeit->setEnabled(true);
    } else {
        ui->EDStartdatum->setDate(ui->EDStartdatum->minimumDate());  // shows "sofort"
        ui->EDStartdatum->setVisible(true);
        AutostartTelegramm.clear();
        Link.Protokollieren(4, autostart::autostartDeaktiviertText());
    }
}

void TFoAnlagenstatus::StartStopTimerTimer()
{
    try {
        // 1. The stop file asks every line of the folder to stop after its switch-off criteria.
        if (autostart::stopdateiVorhanden(StopdateiName)) {
            if (autostart::stopdateiVerlangtAbschalten(AuftragAktiv(), Auftragsstatus)) {
                Link.BefehlSenden(Stoptelegramm(true));
                InitSenden();
            }
            ui->usestartzeitpunkt->setChecked(false);
            AutostartTelegramm.clear();
        }
        // 2. An armed delayed start blinks and goes out at the first tick after its moment.
        if (autostart::autostartScharf(AutostartTelegramm, ui->usestartzeitpunkt->isChecked())) {
            ui->StartAuftragBtn->setEnabled(false);
            ui->FortsetzenBtn->setEnabled(false);
            const QColor c = autostart::blinkFarbe(editFarbe(ui->EDStartdatum));
            editFarbeSetzen(ui->EDStartdatum, c);
            editFarbeSetzen(ui->EDStartZeit, c);
            Link.Protokollieren(4, autostart::autostartAktivText(ui->EDStartdatum->date(), ui->EDStartZeit->time(),
                                                                 Auftragskopf.MESSNR));
            if (autostart::autostartFaellig(AutostartZeit, platform::now())) {
                // Taken before the send: a tick inside its wait must not send it again.
                const QString telegramm = AutostartTelegramm;
                AutostartTelegramm.clear();
                // The order's stored status is read again at the start's moment. Nobody may be
                // at the window then: a refusal goes into the log as well.
                QString grund;
                if (gespeicherterAuftragAngenommen(telegramm.mid(1).section(u',', 0, 0).toInt(), &grund))
                    Link.BefehlSenden(telegramm);
                else
                    Link.Protokollieren(4, QStringLiteral("Autostart abgelehnt: ") + grund.trimmed());
                ui->usestartzeitpunkt->setChecked(false);
            }
        }
        // 3. Off look.
        if (!ui->usestartzeitpunkt->isChecked()) {
            ui->EDStartdatum->setVisible(true);
            editFarbeSetzen(ui->EDStartdatum, kWeiss);
            ui->EDStartdatum->setEnabled(false);
            ui->EDStartZeit->setVisible(false);
            editFarbeSetzen(ui->EDStartZeit, kWeiss);
            AutostartTelegramm.clear();
            ButtonsAktualisieren();
        }
        // 4.
        StatusdateiSchreiben();
    } catch (...) {
    }
}
