#include "platform/application.h"

#include <QAbstractButton>
#include <QDialog>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <QTranslator>
#include <exception>

#include <cerrno>
#include <csignal>
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include "platform/msgbox.h"

namespace platform {
namespace {

int signalPipe[2] = {-1, -1};
bool handlerInstalled = false;

sigset_t terminationSignals()
{
    sigset_t set;
    sigemptyset(&set);
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        sigaddset(&set, sig);
    return set;
}

extern "C" void onTerminationSignal(int sig)
{
    const int savedErrno = errno;
    const char c = static_cast<char>(sig);
    // Only async-signal-safe work here: the event loop does the rest.
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &c, 1);
    errno = savedErrno;
}

void setHandlerAction()
{
    struct sigaction sa = {};
    sa.sa_handler = onTerminationSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(sig, &sa, nullptr);
}

bool installTerminationHandler()
{
    if (signalPipe[0] < 0) {
        if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
            return false;
    }
    setHandlerAction();
    handlerInstalled = true;
    return true;
}

// Runs before QApplication is built: the threads it starts (the window system's event reader)
// inherit the held signals and never take one.
int &holdTerminationSignals(int &argc)
{
    const sigset_t set = terminationSignals();
    ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
    return argc;
}

// Closes a modal window as Escape would: a message box through its escape button, a dialog
// by rejecting it. A window that stays open (an editor that closes through its own button
// only) is closed without asking it.
void dismissModalWindow(QWidget *w)
{
    QPointer<QWidget> guard(w);
    if (auto *box = qobject_cast<QMessageBox *>(w); box && box->escapeButton())
        box->escapeButton()->click();
    if (guard && guard->isVisible()) {
        if (auto *dialog = qobject_cast<QDialog *>(guard.data()))
            dialog->reject();
    }
    if (guard && guard->isVisible()) {
        if (auto *dialog = qobject_cast<QDialog *>(guard.data()))
            dialog->QDialog::done(QDialog::Rejected);
        else
            guard->close();
    }
    if (guard && guard->isVisible())
        guard->hide();
}

// Closes every open modal window, the innermost first; false when none was open.
bool dismissModalWindows()
{
    bool any = false;
    while (QWidget *w = QApplication::activeModalWidget()) {
        any = true;
        dismissModalWindow(w);
    }
    return any;
}

}  // namespace
}  // namespace platform

// Every thread of the program starts with the termination signals held, whoever starts it and
// whenever: Qt starts threads long after the application object (its D-Bus connection, for one),
// and so do other libraries. Only the main thread takes the signals, so that while it holds them
// (TerminationSignalsHeld) no other thread can run a handler that a library set up meanwhile:
// the database client's would shut the client down in the middle of a connect.
extern "C" int pthread_create(pthread_t *__restrict thread, const pthread_attr_t *__restrict attr,
                              void *(*start)(void *), void *__restrict arg) noexcept
{
    using Create = int (*)(pthread_t *, const pthread_attr_t *, void *(*)(void *), void *);
    static const auto next = reinterpret_cast<Create>(::dlsym(RTLD_NEXT, "pthread_create"));
    const sigset_t set = platform::terminationSignals();
    sigset_t previous;
    ::pthread_sigmask(SIG_BLOCK, &set, &previous);
    const int result = next(thread, attr, start, arg);
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return result;
}

namespace platform {

bool Application::loopRunning_ = false;

int Application::exec()
{
    loopRunning_ = true;
    if (auto *self = qobject_cast<Application *>(instance()); self && self->endPending_)
        QTimer::singleShot(0, self, &Application::endProgram);
    const int result = QApplication::exec();
    loopRunning_ = false;
    return result;
}

Application::Application(int &argc, char **argv) : QApplication(holdTerminationSignals(argc), argv)
{
    // Qt's own texts (standard buttons, file and folder dialogs, print preview, socket and
    // process errors) in German, as the programs speak: Debian's qt6-translations-l10n.
    auto *qtTexts = new QTranslator(this);
    if (qtTexts->load(QLocale(QLocale::German, QLocale::Germany), QStringLiteral("qtbase"), QStringLiteral("_"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        installTranslator(qtTexts);
    else
        delete qtTexts;
    if (installTerminationHandler()) {
        auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this, &Application::terminationRequested);
    }
    // From here on the main thread takes the signals (a signal held so far is delivered now).
    const sigset_t set = terminationSignals();
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

TerminationSignalsHeld::TerminationSignalsHeld()
{
    const sigset_t set = terminationSignals();
    ::pthread_sigmask(SIG_BLOCK, &set, &previous_);
}

TerminationSignalsHeld::~TerminationSignalsHeld()
{
    if (handlerInstalled)
        setHandlerAction();
    ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

void Application::terminationRequested()
{
    char buf[16];
    int sig = 0;
    for (ssize_t n; (n = ::read(signalPipe[0], buf, sizeof buf)) > 0;)
        if (!sig)
            sig = static_cast<unsigned char>(buf[0]);
    const bool first = !terminating_;
    terminating_ = true;
    if (first)
        emit endRequested(sig);
    endProgram();
}

void Application::endProgram()
{
    if (dismissModalWindows()) {
        // The code that opened a window goes on once the window's own loop has returned; the
        // closing steps wait for that.
        QTimer::singleShot(0, this, &Application::endProgram);
        return;
    }
    if (!loopRunning_) {
        endPending_ = true;
        return;
    }
    closeAllWindows();
    // exit, not quit: a window that refuses to close does not keep the program running.
    exit(0);
}

void showException(const QString &text)
{
    MessageRequest r;
    r.text = text;
    r.icon = MsgIcon::Critical;
    r.buttons = {MsgButton::Ok};
    r.escapeAnswer = MsgButton::Ok;
    showMessage(r);
}

bool Application::notify(QObject *receiver, QEvent *event)
{
    if (terminating_ && event->type() == QEvent::Show) {
        // A modal window that opens while the program ends is closed as soon as it is open.
        auto *w = qobject_cast<QWidget *>(receiver);
        if (w && w->isWindow() && w->isModal())
            QTimer::singleShot(0, w, [w] { dismissModalWindow(w); });
    }
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
        showException(QString::fromUtf8(e.what()));
    } catch (...) {
        showException(QStringLiteral("Unbekannter Fehler"));
    }
    return false;
}

}  // namespace platform
