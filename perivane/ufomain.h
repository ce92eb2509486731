#pragma once
// The administration program's main window: a one-row tool bar across the top of the screen
// from which the operator starts and ends the controllers of the first three test lines and the
// evaluation program, opens the order editor and ends the program. At its first activation it
// starts the controllers of all active lines by itself.
#include <QIcon>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <functional>

class QFrame;
class QProcess;
class QToolButton;
namespace Ui {
class TFoMain;
}

// Starts one program and reports its end. The command line is split like a shell's words (no
// quoting is added); a program name without a folder is looked for in the working folder first,
// then along PATH. The program inherits this program's output channels, so it can outlive it.
class TCreateProcess : public QObject {
    Q_OBJECT
public:
    explicit TCreateProcess(QObject *parent = nullptr);
    // A process still running is asked to end (SIGTERM), waited for and killed only when it
    // does not end; a process left running by LeaveRunning is not touched.
    ~TCreateProcess() override;

    QString CommandLine;
    QString CurrentDirectory;

    // Starts the process. Throws std::runtime_error (program not found, start refused, a
    // process of this component still running).
    void Run();
    // Asks the running process to end. Throws std::runtime_error when none runs.
    void Terminate();
    bool Running() const;
    qint64 ProcessId() const;
    // The running process is to keep running after this program has ended.
    void LeaveRunning();

    // The program file a command line's first word stands for in that working folder; empty
    // when there is none.
    static QString ResolveProgram(const QString &program, const QString &workingFolder);

signals:
    // In the main thread, once the started process has ended.
    void OnTerminate(QObject *sender, int exitCode);

private:
    void finished(int exitCode);

    QProcess *process_ = nullptr;
    bool terminateRequested_ = false;
    bool leaveRunning_ = false;
};

class TFoMain : public QWidget {
    Q_OBJECT
public:
    explicit TFoMain(QWidget *parent = nullptr);
    ~TFoMain() override;

    // ---- Components ----
    QFrame *JvToolBar1 = nullptr;
    QToolButton *Tb1 = nullptr;
    QToolButton *TB2 = nullptr;
    QToolButton *TB3 = nullptr;
    QToolButton *TBVorgaben = nullptr;
    QToolButton *TBAuswertung = nullptr;
    QToolButton *ToolButton1 = nullptr;
    QList<QIcon> ImageList1;
    TCreateProcess *Strang1 = nullptr;
    TCreateProcess *Strang2 = nullptr;
    TCreateProcess *Strang3 = nullptr;
    TCreateProcess *Auswertung = nullptr;

    // ---- Handlers ----
    void FormCreate();
    void FormShow();
    // Autostart at the first activation. Errors reach the caller.
    void FormActivate();
    void Tb1Click();
    void TB2Click();
    void TB3Click();
    void TBAuswertungClick();
    void Strang1Terminate();
    void Strang2Terminate();
    void Strang3Terminate();
    void AuswertungTerminate();
    // Re-reads the orders, then shows the order editor modally. Errors reach the caller.
    void TBVorgabenClick();
    void ToolButton1Click();
    // True when the key was consumed (the End key closes the window).
    bool FormKeyDown(int key);
    // Ends the program. Errors reach the caller.
    void FormClose();

    // ---- State, read-only for the program's parts ----
    bool ErsteAktivierung() const { return ersteAktivierung_; }
    bool AuswertungLaeuft() const { return auswertungLaeuft_; }
    bool AutostartStrang() const { return autostartStrang_; }
    bool AlleBeenden() const { return alleBeenden_; }
    QString StrangProgramm() const { return strangProgramm_; }
    QString StrangPfad() const { return strangPfad_; }
    QString AuswertungProgramm() const { return auswertungProgramm_; }
    QString AuswertungPfad() const { return auswertungPfad_; }
    // The process component of line 1 .. 3.
    TCreateProcess *StrangProzess(int n) const;

    // The wait before each started line (DelayMs, events keep flowing).
    std::function<void(uint16_t ms)> Warten;
    // Ends the message loop after the current message.
    std::function<void()> Beenden;

protected:
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void lineClick(int n);
    QString lineWorkingFolder() const;

    Ui::TFoMain *ui;
    QString auswertungPfad_;
    QString auswertungProgramm_;
    QString strangPfad_;
    QString strangProgramm_;
    bool ersteAktivierung_ = true;
    bool autostartStrang_ = true;
    bool alleBeenden_ = true;
    bool auswertungLaeuft_ = false;
};

// The program's main window.
extern TFoMain *FoMain;
