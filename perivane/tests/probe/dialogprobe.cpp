// A program that a termination signal meets in one situation, for the tests of ending on it:
//   dialogprobe box|prompt|editor|database
// It starts up in its working folder as the programs do and prints "offen" once the situation
// stands:
//   box       a message box that the start-up shows before the event loop runs
//   prompt    a window whose closing asks a question in the prompt dialog (as Perivane's tool
//             bar asks whether to end the programs it started)
//   editor    the order editor, which closes through its own button only
//   database  a connected data module; the closing steps read the database
//   frage     the prompt dialog asked from the event loop (for the window-system tests)
//   laden     no window: the probe sends itself SIGTERM at the worst moment of the database
//             client's set-up, right after the client put its own signal handler in place
//             (see sigaction below); nothing else ends it
//   laden-thread  as laden, with a thread started after the application object running beside
//             the connect (as the window system's D-Bus connection starts one); the signal comes
//             20 ms later, while the client attaches the database
//   laden-clone   as laden, with a thread started by clone itself, past the thread library
//             (as a library may start one), idle beside the connect
// It logs what the window answered or what the closing read. Its end is the programs' end:
// windows, then the log, the data module and the client.
#include <QApplication>
#include <QCloseEvent>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <csignal>
#include <cstdio>
#include <dlfcn.h>
#include <memory>
#include <sched.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

#include "firebird/statement.h"
#include "platform/application.h"
#include "platform/msgbox.h"
#include "udmhtrb.h"
#include "ufoauftraege.h"
#include "zkinit.h"
#include "zklib_delay.h"
#include "zklib_eingabe.h"
#include "zklib_ini.h"
#include "zklib_logging.h"

using platform::MsgButton;

namespace {

bool signalDuringClientSetUp = false;
int signalDelayMs = 0;
void (*programHandler)(int) = nullptr;

}  // namespace

// The probe's own sigaction stands in front of the C library's (the probe exports it, so the
// dynamically loaded client calls it too). A handler set for SIGTERM before the data module is
// built is the program's, if it sets one; a different one set while the module connects is the
// client's.
extern "C" int sigaction(int sig, const struct sigaction *__restrict act, struct sigaction *__restrict old) noexcept
{
    using Sigaction = int (*)(int, const struct sigaction *, struct sigaction *);
    static const auto next = reinterpret_cast<Sigaction>(dlsym(RTLD_NEXT, "sigaction"));
    const int result = next(sig, act, old);
    if (sig == SIGTERM && act && result == 0) {
        if (!signalDuringClientSetUp)
            programHandler = act->sa_handler;
        else if (act->sa_handler != programHandler) {
            signalDuringClientSetUp = false;
            if (signalDelayMs > 0) {
                std::thread([] {
                    std::this_thread::sleep_for(std::chrono::milliseconds(signalDelayMs));
                    ::kill(::getpid(), SIGTERM);
                }).detach();
            } else {
                ::kill(::getpid(), SIGTERM);
            }
        }
    }
    return result;
}

namespace {

const QString kProbe = QStringLiteral("PROBE");

void logAnswer(bool yes)
{
    WriteLog(kProbe, yes ? QStringLiteral("Antwort Ja") : QStringLiteral("Antwort Nein"));
}

class AskingWindow : public QWidget {
protected:
    void closeEvent(QCloseEvent *event) override
    {
        logAnswer(AskQuestion(QStringLiteral("Alle Programme beenden?")));
        event->accept();
    }
};

// The clone thread: it waits and does nothing else (it shares the main thread's thread-local
// storage, so it calls nothing of the C library but the system call).
alignas(16) char cloneStack[256 * 1024];
int idle(void *)
{
    for (;;)
        ::syscall(SYS_pause);
    return 0;
}

void sayOpen()
{
    std::puts("offen");
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char **argv)
{
    platform::Application app(argc, argv);
    ZKFinalizer finalizer;
    const QString kind = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (kind != "box" && kind != "prompt" && kind != "editor" && kind != "database" && kind != "laden" &&
        kind != "laden-thread" && kind != "laden-clone" && kind != "frage")
        return 2;
    if (!ZKInit())
        return 1;
    IniLesen();

    std::unique_ptr<TDMhtrb> dm;
    std::unique_ptr<TFoVorgabenMessreihe> editor;
    AskingWindow window;
    QThread beside;
    if (kind == "laden-thread") {
        beside.start();
        signalDelayMs = 20;
    }
    if (kind == "laden-clone" &&
        ::clone(idle, cloneStack + sizeof cloneStack,
                CLONE_VM | CLONE_FS | CLONE_FILES | CLONE_SIGHAND | CLONE_THREAD | CLONE_SYSVSEM, nullptr) < 0)
        return 3;
    signalDuringClientSetUp = kind.startsWith("laden");
    if (kind == "editor" || kind == "database" || kind.startsWith("laden")) {
        dm = std::make_unique<TDMhtrb>();
        DMHTRB = dm.get();
        WriteLog(kProbe, QStringLiteral("Datenmodul da"));
    }
    if (kind == "editor") {
        editor = std::make_unique<TFoVorgabenMessreihe>(nullptr);
        FoVorgabenMessreihe = editor.get();
    }

    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (kind.startsWith("laden"))
            return;
        if (QApplication::activeModalWidget() || window.isVisible() || (dm && dm->reriDB.isConnected())) {
            sayOpen();
            watch.stop();
        }
    });
    watch.start(20);

    if (kind == "box") {
        // Before the event loop, as the start-up's boxes are.
        logAnswer(platform::showMessage(QStringLiteral("Weiter?"), platform::MsgIcon::Question,
                                        {MsgButton::Yes, MsgButton::No}, MsgButton::No) == MsgButton::Yes);
        // The rest of the start-up handles events before the loop runs.
        DelayMs(50);
    } else if (kind == "prompt") {
        window.show();
    } else if (kind == "frage") {
        QTimer::singleShot(0, [] { logAnswer(AskQuestion(QStringLiteral("Weiter?"))); });
    } else if (kind == "editor") {
        QTimer::singleShot(0, [&] {
            editor->exec();
            WriteLog(kProbe, QStringLiteral("Editor zu"));
            QCoreApplication::quit();
        });
    }
    const int result = app.exec();

    if (kind == "database") {
        // A closing step that needs the connection, a moment after the request to end.
        DelayMs(300);
        try {
            firebird::Statement count(dm->Tahtrb, QStringLiteral("SELECT COUNT(*) FROM AUFTRAEGE"));
            count.execute();
            WriteLog(kProbe, count.fetch() ? QStringLiteral("Abfrage gelesen") : QStringLiteral("Abfrage leer"));
            count.close();
            dm->Tahtrb.commit();
        } catch (const std::exception &e) {
            WriteLog(kProbe, QStringLiteral("Abfrage fehlgeschlagen: ") + QString::fromUtf8(e.what()));
        }
    }
    beside.quit();
    beside.wait();
    FoVorgabenMessreihe = nullptr;
    editor.reset();
    return DatenbankBeenden(dm, result);
}
