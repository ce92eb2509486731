/*
 * Runs the launcher's main window and the process component behind each of its program buttons.
 * TCreateProcess splits a command line, finds the program file, starts it with forwarded output
 * channels and a null input, and reports its end by OnTerminate; when destroyed, it either ends a
 * process still running or hands it to a process-wide list so that it outlives this program.
 * TFoMain owns four such components, reads program names and folders from the ini file in
 * FormCreate, starts the active lines once at the first activation and toggles each line by its
 * button. The running flags are set only after a successful Run and cleared only by the
 * OnTerminate handlers, and FormClose reads them to decide what to end before it queues the quit.
 */
#include "ufomain.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QStyle>
#include <QToolButton>
#include <algorithm>
#include <stdexcept>
#include <vector>

#include "platform/application.h"
#include "platform/windowframe.h"
#include "udmhtrb.h"
#include "ufoauftraege.h"
#include "ui_ufomain.h"
#include "zklib_delay.h"
#include "zklib_eingabe.h"
#include "zklib_ini.h"
#include "platform/returnkey.h"

// Only the destructor below touches this pointer here: it resets it to null when it points to the
// window being destroyed.
TFoMain *FoMain = nullptr;

namespace {

// Processes that keep running after the program has ended: their objects are kept (never
// destroyed), because destroying a process object ends its process.
std::vector<QProcess *> *leftRunning = nullptr;

// Thrown by Run both when the command line has no first word and when ResolveProgram finds no file
// for it.
const char *const kNotFound = "Das System kann die angegebene Datei nicht finden.";

// The texts thrown in this file are UTF-8 (QString::toStdString yields UTF-8), so what() is
// decoded as UTF-8 and umlauts reach the message box intact.
QString exceptionText(const std::exception &e)
{
    return QString::fromUtf8(e.what());
}

}  // namespace

// ---- Process component ----

TCreateProcess::TCreateProcess(QObject *parent) : QObject(parent) {}

// Ends a running process before this component goes, unless LeaveRunning marked it; a stuck
// process can block the caller for up to 15 + 5 seconds.
TCreateProcess::~TCreateProcess()
{
    if (!process_)
        return;
    // Disconnected first, so that an end of the process during the waits below cannot call
    // finished() and emit OnTerminate from a component being destroyed.
    process_->disconnect(this);
    // The process object was created with this component as parent, so an ended one is deleted
    // along with it.
    if (process_->state() == QProcess::NotRunning)
        return;  // deleted with this object
    // Clearing the parent keeps the child deletion from destroying the object, and with it the
    // process; the object stays in leftRunning for the rest of the program.
    if (leaveRunning_) {
        process_->setParent(nullptr);
        if (!leftRunning)
            leftRunning = new std::vector<QProcess *>;
        leftRunning->push_back(process_);
        return;
    }
    // After Terminate the request has already been sent once, so only the wait and the kill
    // follow.
    if (!terminateRequested_)
        process_->terminate();
    if (!process_->waitForFinished(15000)) {
        process_->kill();
        process_->waitForFinished(5000);
    }
}

// A name with a slash is taken relative to the working folder (an absolute name stays as it is)
// and needs only to be a file. A bare name must be an executable file in the working folder, or
// else is looked up on PATH. Example: "morvik" with folder /opt/a gives /opt/a/morvik if that is
// executable, otherwise the PATH match, otherwise an empty string.
QString TCreateProcess::ResolveProgram(const QString &program, const QString &workingFolder)
{
    if (program.isEmpty())
        return {};
    if (program.contains(u'/')) {
        const QFileInfo f(QDir(workingFolder).filePath(program));
        return f.isFile() ? f.absoluteFilePath() : QString();
    }
    const QFileInfo local(QDir(workingFolder).filePath(program));
    if (local.isFile() && local.isExecutable())
        return local.absoluteFilePath();
    return QStandardPaths::findExecutable(program);
}

void TCreateProcess::Run()
{
    if (Running())
        throw std::runtime_error("Der Prozess läuft bereits.");
    // Words are split like a shell's, quotes keeping spaces together: "morvik 2" gives the program
    // "morvik" and the single argument "2".
    const QStringList words = QProcess::splitCommand(CommandLine);
    const QString program = words.isEmpty() ? QString() : ResolveProgram(words.first(), CurrentDirectory);
    if (program.isEmpty())
        throw std::runtime_error(kNotFound);
    // An empty folder is allowed; QProcess then starts the program in this program's current
    // directory.
    if (!CurrentDirectory.isEmpty() && !QFileInfo(CurrentDirectory).isDir())
        throw std::runtime_error("Der Verzeichnisname ist ungültig.");

    // Parented to this component, so a process object that is never used again is deleted with it.
    auto *p = new QProcess(this);
    p->setProgram(program);
    p->setArguments(words.mid(1));
    p->setWorkingDirectory(CurrentDirectory);
    // The child writes straight to this program's output, so there are no pipes that must be read
    // while it runs.
    p->setProcessChannelMode(QProcess::ForwardedChannels);
    p->setStandardInputFile(QProcess::nullDevice());
    // This program holds the termination signals in every thread; the program started takes
    // them its own way.
    p->setChildProcessModifier(platform::defaultSignalMaskForChild);
    // The exit status that QProcess::finished also passes is dropped; only the exit code reaches
    // finished().
    connect(p, &QProcess::finished, this, [this](int exitCode) { finished(exitCode); });
    p->start();
    // Blocks the GUI thread for up to 30 seconds while the program starts.
    if (!p->waitForStarted(30000)) {
        // Qt's text carries the system's reason in English: the program's own German text.
        const QString error = p->error() == QProcess::Timedout ? QStringLiteral("Das Programm startet nicht.")
                              : !QFileInfo(program).isExecutable() ? QStringLiteral("Zugriff verweigert.")
                                                                   : QStringLiteral("Die Anwendung kann nicht ausgeführt werden.");
        // Disconnected before the kill, so that the failed process cannot reach finished() and
        // clear process_, which still refers to the earlier process.
        p->disconnect(this);
        if (p->state() != QProcess::NotRunning) {
            p->kill();
            p->waitForFinished(5000);
        }
        // Deleted at once, as it is not process_ and nothing else refers to it.
        delete p;
        throw std::runtime_error(error.toStdString());
    }
    // Running() was false, so an object still stored here belongs to a process that has ended
    // without finished() having run for it; deleteLater keeps it valid while a signal of it may
    // still be in delivery.
    if (process_)
        process_->deleteLater();  // an earlier process that has ended
    process_ = p;
    // Both flags belong to the new process: a terminate or a leave-running request for the earlier
    // one must not carry over.
    terminateRequested_ = false;
    leaveRunning_ = false;
}

// Only sends the request; the end is reported later through finished() and OnTerminate.
void TCreateProcess::Terminate()
{
    if (!Running())
        throw std::runtime_error("Es läuft kein Prozess.");
    // The flag makes LeaveRunning refuse this process and keeps the destructor from sending the
    // request a second time.
    terminateRequested_ = true;
    process_->terminate();
}

bool TCreateProcess::Running() const
{
    return process_ && process_->state() != QProcess::NotRunning;
}

qint64 TCreateProcess::ProcessId() const
{
    // Zero when no process object is held, including after finished() has run.
    return process_ ? process_->processId() : 0;
}

void TCreateProcess::LeaveRunning()
{
    // A process already asked to end is not left running: the destructor then waits for its end
    // instead.
    if (Running() && !terminateRequested_)
        leaveRunning_ = true;
}

// Clears the state before emitting, so that handlers of OnTerminate see Running() false and may
// call Run again at once.
void TCreateProcess::finished(int exitCode)
{
    QProcess *p = process_;
    process_ = nullptr;
    terminateRequested_ = false;
    leaveRunning_ = false;
    // deleteLater because this runs inside the QProcess's own finished signal.
    if (p)
        p->deleteLater();
    emit OnTerminate(this, exitCode);
}

// ---- Main window ----

TFoMain::TFoMain(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      ui(new Ui::TFoMain)
{
    // Builds the widgets from the form; the pointers copied below must come after it.
    ui->setupUi(this);
    // Return presses the button that has the keyboard, as Space does.
    platform::returnPressesFocusedButton(this);
    // A tool window, and still the program's main window.
    setAttribute(Qt::WA_QuitOnClose, true);
    // Public copies of the form's widgets, so the rest of the program reaches them without the
    // form class.
    JvToolBar1 = ui->JvToolBar1;
    Tb1 = ui->Tb1;
    TB2 = ui->TB2;
    TB3 = ui->TB3;
    TBVorgaben = ui->TBVorgaben;
    TBAuswertung = ui->TBAuswertung;
    ToolButton1 = ui->ToolButton1;

    QStyle *s = style();
    // Index 0 serves the three line buttons, 1 the Vorgaben button, 2 the Auswertung button and 3
    // the close button.
    ImageList1 = {s->standardIcon(QStyle::SP_ComputerIcon), s->standardIcon(QStyle::SP_FileDialogDetailedView),
                  s->standardIcon(QStyle::SP_FileDialogContentsView), s->standardIcon(QStyle::SP_DialogCloseButton)};
    for (QToolButton *b : {Tb1, TB2, TB3})
        b->setIcon(ImageList1[0]);
    TBVorgaben->setIcon(ImageList1[1]);
    TBAuswertung->setIcon(ImageList1[2]);
    ToolButton1->setIcon(ImageList1[3]);

    // Parented to the window, so closing it destroys them and runs their destructor logic for any
    // process still running.
    Strang1 = new TCreateProcess(this);
    Strang2 = new TCreateProcess(this);
    Strang3 = new TCreateProcess(this);
    Auswertung = new TCreateProcess(this);
    Strang1->setObjectName(QStringLiteral("Strang1"));
    Strang2->setObjectName(QStringLiteral("Strang2"));
    Strang3->setObjectName(QStringLiteral("Strang3"));
    Auswertung->setObjectName(QStringLiteral("Auswertung"));
    // Sender and exit code are ignored: each handler only clears the running flag of its program.
    connect(Strang1, &TCreateProcess::OnTerminate, this, [this] { Strang1Terminate(); });
    connect(Strang2, &TCreateProcess::OnTerminate, this, [this] { Strang2Terminate(); });
    connect(Strang3, &TCreateProcess::OnTerminate, this, [this] { Strang3Terminate(); });
    connect(Auswertung, &TCreateProcess::OnTerminate, this, [this] { AuswertungTerminate(); });

    connect(Tb1, &QToolButton::clicked, this, [this] { Tb1Click(); });
    connect(TB2, &QToolButton::clicked, this, [this] { TB2Click(); });
    connect(TB3, &QToolButton::clicked, this, [this] { TB3Click(); });
    connect(TBAuswertung, &QToolButton::clicked, this, [this] { TBAuswertungClick(); });
    connect(ToolButton1, &QToolButton::clicked, this, [this] { ToolButton1Click(); });
    // Only this button catches here; the line and Auswertung handlers swallow their errors
    // themselves.
    connect(TBVorgaben, &QToolButton::clicked, this, [this] {
        try {
            TBVorgabenClick();
        } catch (const std::exception &e) {
            platform::showException(exceptionText(e));
        }
    });

    // The window sees key presses before its controls.
    installEventFilter(this);
    // Only widgets that exist at this point get the filter; widgets created later do not pass
    // their keys to FormKeyDown.
    for (QWidget *w : findChildren<QWidget *>())
        w->installEventFilter(this);

    // Both are plain members and can be replaced. The quit is queued, so FormClose and the close
    // event finish before the message loop ends.
    Warten = [](uint16_t ms) { DelayMs(ms); };
    Beenden = [] { QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection); };

    // Runs inside the constructor, so the ini settings and button states are ready before the
    // window is first shown.
    FormCreate();
}

TFoMain::~TFoMain()
{
    if (FoMain == this)
        FoMain = nullptr;
    delete ui;
}

// Only 1, 2 and 3 give a component; any other number gives null, which the callers here never
// pass.
TCreateProcess *TFoMain::StrangProzess(int n) const
{
    switch (n) {
    case 1: return Strang1;
    case 2: return Strang2;
    case 3: return Strang3;
    default: return nullptr;
    }
}

void TFoMain::FormCreate()
{
    ersteAktivierung_ = true;
    // Every read below lies between OpenIni and CloseIni.
    OpenIni();
    auswertungLaeuft_ = false;
    setWindowTitle(Produkinfo);
    const QString P = QStringLiteral("Programm");
    // Each setting falls back to the third argument when the ini file lacks it; an empty folder
    // later means AppPath.
    auswertungProgramm_ = ReadIniString(P, QStringLiteral("Auswerteprogramm"), QStringLiteral("lumora"));
    auswertungPfad_ = ReadIniString(P, QStringLiteral("AuswerteprogrammPfad"), QString());
    strangProgramm_ = ReadIniString(P, QStringLiteral("Erfassungsprogramm"), QStringLiteral("morvik"));
    strangPfad_ = ReadIniString(P, QStringLiteral("ErfassungsProgrammPfad"), QString());
    alleBeenden_ = ReadIniBool(P, QStringLiteral("AlleProcesseBeenden"), true);
    autostartStrang_ = ReadIniBool(P, QStringLiteral("Autostart_Strang"), true);
    QToolButton *buttons[] = {Tb1, TB2, TB3};
    // Straenge is read at indexes 1 to 3. A line with an empty name hides its button; an inactive
    // line shows it disabled.
    for (int n = 1; n <= 3; ++n) {
        const TMorvik &s = Straenge[size_t(n)];
        QToolButton *b = buttons[n - 1];
        b->setText(s.Name);
        b->setEnabled(s.Aktiv);
        b->setVisible(!s.Name.isEmpty());
    }
    // Across the full width of the screen, one row high; a tool-window frame is not sizeable.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        platform::setFixedFrameSize(this, QSize(std::max(minimumWidth(), screen->geometry().width()), height()));
    CloseIni();
}

// Called for every show that does not come from the window system (see showEvent).
void TFoMain::FormShow()
{
    QScreen *screen = QGuiApplication::primaryScreen();
    // Without a primary screen the window keeps its own width.
    const int width = screen ? screen->geometry().width() : this->width();
    move(0, 0);
    resize(width, height());
}

QString TFoMain::lineWorkingFolder() const
{
    // An empty configured folder means the program's own folder.
    return strangPfad_.isEmpty() ? AppPath : strangPfad_;
}

void TFoMain::FormActivate()
{
    // Runs once: the flag is cleared before anything else, so a later activation starts nothing,
    // even when this first one failed.
    if (!ersteAktivierung_)
        return;
    ersteAktivierung_ = false;
    if (!autostartStrang_)
        return;
    const QString folder = lineWorkingFolder();
    for (int n = 1; n <= 3; ++n) {
        if (!Straenge[size_t(n)].Aktiv)
            continue;
        // One second before each active line, the first included; the wait lets events through, so
        // a close can happen inside it.
        Warten(1000);
        // The window may have closed during the wait (the End key, a termination signal):
        // a closed launcher starts nothing more.
        if (AppClosing)
            return;
        TCreateProcess *p = StrangProzess(n);
        // Kennung is appended as raw text, so a Kennung with spaces becomes several arguments.
        p->CommandLine = strangProgramm_ + u' ' + Straenge[size_t(n)].Kennung;
        p->CurrentDirectory = folder;
        // A throw stops the loop here: lines after it are not started, and no later activation
        // starts them.
        p->Run();
        // Set only after Run succeeded; Strang1Terminate..Strang3Terminate clear it again.
        Straenge[size_t(n)].Laeuft = true;
    }
}

void TFoMain::lineClick(int n)
{
    TCreateProcess *p = StrangProzess(n);
    TMorvik &s = Straenge[size_t(n)];
    try {
        // The flag, not Running(), decides: between the process's end and the delivery of
        // OnTerminate a click tries Terminate, which throws and is swallowed here.
        if (s.Laeuft) {
            p->Terminate();  // the flag is cleared by the end event
        } else {
            p->CommandLine = strangProgramm_ + u' ' + s.Kennung;
            p->CurrentDirectory = lineWorkingFolder();
            p->Run();
            s.Laeuft = true;
        }
    } catch (...) {
        // A failed start or end shows nothing.
    }
}

void TFoMain::Tb1Click() { lineClick(1); }
void TFoMain::TB2Click() { lineClick(2); }
void TFoMain::TB3Click() { lineClick(3); }

void TFoMain::TBAuswertungClick()
{
    try {
        if (auswertungLaeuft_) {
            Auswertung->Terminate();
        } else {
            // The whole configured text is the command line, so an ini value may carry arguments.
            Auswertung->CommandLine = auswertungProgramm_;
            // Unlike the lines, an empty path means AppPath at every click.
            Auswertung->CurrentDirectory = auswertungPfad_.isEmpty() ? AppPath : auswertungPfad_;
            Auswertung->Run();
            auswertungLaeuft_ = true;
        }
    } catch (...) {
    }
}

void TFoMain::Strang1Terminate() { Straenge[1].Laeuft = false; }
void TFoMain::Strang2Terminate() { Straenge[2].Laeuft = false; }
void TFoMain::Strang3Terminate() { Straenge[3].Laeuft = false; }
void TFoMain::AuswertungTerminate() { auswertungLaeuft_ = false; }

void TFoMain::TBVorgabenClick()
{
    // Each part is called only when it exists.
    if (DMHTRB)
        DMHTRB->AuftraegeNeuOeffnen();
    if (FoVorgabenMessreihe)
        FoVorgabenMessreihe->exec();
}

void TFoMain::ToolButton1Click()
{
    close();
}

bool TFoMain::FormKeyDown(int key)
{
    // Returning false lets every other key through to its widget.
    if (key != Qt::Key_End)
        return false;
    close();
    return true;
}

void TFoMain::FormClose()
{
    // Set first, so that a FormActivate still inside its wait starts nothing more.
    AppClosing = true;
    // The running flags decide, not the components.
    const bool anyRunning = auswertungLaeuft_ || Straenge[1].Laeuft || Straenge[2].Laeuft || Straenge[3].Laeuft;
    // With alleBeenden_ set, all are ended without a question; otherwise only a yes ends them.
    if (anyRunning && (alleBeenden_ || AskQuestion(QStringLiteral("Alle Erfassungs/Auswerteprogramme beenden ?")))) {
        if (auswertungLaeuft_)
            Auswertung->Terminate();
        // Lines above AnzahlStraenge are not ended even when flagged as running. A throwing
        // Terminate reaches closeEvent, which refuses the close; AppClosing stays set.
        for (int n = 1; n <= 3; ++n)
            if (n <= AnzahlStraenge && Straenge[size_t(n)].Laeuft)
                StrangProzess(n)->Terminate();
    }
    // What was not told to end keeps running after this program.
    for (TCreateProcess *p : {Strang1, Strang2, Strang3, Auswertung})
        p->LeaveRunning();
    // The four datasets are closed before the quit.
    if (DMHTRB) {
        for (firebird::Dataset *d : {&DMHTRB->Auftraege, &DMHTRB->Messdaten, &DMHTRB->PrintAuftrag,
                                     &DMHTRB->PrintMessdaten})
            d->close();
    }
    TBVorgaben->setEnabled(false);
    // Queues the quit; the window closes first, since closeEvent accepts after this returns.
    Beenden();
}

bool TFoMain::event(QEvent *e)
{
    // The base handler runs first, so the window is active before the autostart's waits and
    // starts.
    if (e->type() == QEvent::WindowActivate) {
        const bool result = QWidget::event(e);
        // Exceptions must not leave an event handler, so autostart errors are shown here and the
        // result of the base handler is returned.
        try {
            FormActivate();
        } catch (const std::exception &ex) {
            platform::showException(exceptionText(ex));
        }
        return result;
    }
    return QWidget::event(e);
}

void TFoMain::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    // Spontaneous shows (from the window system) keep the window where it is.
    if (!e->spontaneous())
        FormShow();
}

void TFoMain::closeEvent(QCloseEvent *e)
{
    // A throwing FormClose refuses the close and keeps the window open.
    try {
        FormClose();
        e->accept();
    } catch (const std::exception &ex) {
        e->ignore();
        platform::showException(exceptionText(ex));
    }
}

bool TFoMain::eventFilter(QObject *watched, QEvent *e)
{
    // Only key presses in this window's widgets count; returning true stops the End key from
    // reaching the widget.
    if (e->type() == QEvent::KeyPress) {
        auto *w = qobject_cast<QWidget *>(watched);
        if (w && w->window() == this && FormKeyDown(static_cast<QKeyEvent *>(e)->key()))
            return true;
    }
    return QWidget::eventFilter(watched, e);
}
