#include "platform/application.h"

#include <QSocketNotifier>
#include <exception>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include "platform/msgbox.h"

namespace platform {
namespace {

int signalPipe[2] = {-1, -1};

extern "C" void onTerminationSignal(int)
{
    const char c = 1;
    // Only async-signal-safe work here: the event loop does the rest.
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &c, 1);
}

// The handler is installed before the database client is loaded: the client chains the
// handler it finds in place, so the program still hears the signal once the client is in.
bool installTerminationHandler()
{
    if (signalPipe[0] < 0) {
        if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
            return false;
    }
    struct sigaction sa = {};
    sa.sa_handler = onTerminationSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(sig, &sa, nullptr);
    return true;
}

}  // namespace

Application::Application(int &argc, char **argv) : QApplication(argc, argv)
{
    if (installTerminationHandler()) {
        auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this, &Application::terminationRequested);
    }
}

void Application::terminationRequested()
{
    char buf[16];
    while (::read(signalPipe[0], buf, sizeof buf) > 0) {
    }
    closeAllWindows();
    quit();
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
