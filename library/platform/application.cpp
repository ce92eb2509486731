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


#include "platform/msgbox.h"

namespace platform {
namespace {

int signalReader = -1;

// Runs before QApplication is built: the threads it starts (the window system's event reader)
// inherit the held signals and never take one.
int &holdingTerminationSignals(int &argc)
{
    holdTerminationSignals();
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

Application::Application(int &argc, char **argv) : QApplication(holdingTerminationSignals(argc), argv)
{
    // Qt's own texts (standard buttons, file and folder dialogs, print preview, socket and
    // process errors) in German, as the programs speak: Debian's qt6-translations-l10n.
    auto *qtTexts = new QTranslator(this);
    if (qtTexts->load(QLocale(QLocale::German, QLocale::Germany), QStringLiteral("qtbase"), QStringLiteral("_"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        installTranslator(qtTexts);
    else
        delete qtTexts;
    // A signal that came so far waits on the descriptor: it is read once events are handled.
    if (signalReader < 0)
        signalReader = terminationSignalReader();
    if (signalReader >= 0) {
        auto *notifier = new QSocketNotifier(signalReader, QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this, &Application::terminationRequested);
    }
}

void Application::terminationRequested()
{
    const int sig = takeTerminationSignals(signalReader);
    if (!sig)
        return;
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
