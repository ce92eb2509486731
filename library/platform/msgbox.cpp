#include "platform/msgbox.h"

#include <QApplication>
#include <QFile>
#include <QDialog>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <utility>

namespace platform {
namespace {

MessageHandler &handlerSlot()
{
    static MessageHandler handler;
    return handler;
}

QMessageBox::StandardButton toStandard(MsgButton b)
{
    switch (b) {
    case MsgButton::Ok: return QMessageBox::Ok;
    case MsgButton::Cancel: return QMessageBox::Cancel;
    case MsgButton::Abort: return QMessageBox::Abort;
    case MsgButton::Retry: return QMessageBox::Retry;
    case MsgButton::Ignore: return QMessageBox::Ignore;
    case MsgButton::Yes: return QMessageBox::Yes;
    case MsgButton::No: return QMessageBox::No;
    case MsgButton::None: break;
    }
    return QMessageBox::NoButton;
}

MsgButton fromStandard(int b)
{
    switch (b) {
    case QMessageBox::Ok: return MsgButton::Ok;
    case QMessageBox::Cancel: return MsgButton::Cancel;
    case QMessageBox::Abort: return MsgButton::Abort;
    case QMessageBox::Retry: return MsgButton::Retry;
    case QMessageBox::Ignore: return MsgButton::Ignore;
    case QMessageBox::Yes: return MsgButton::Yes;
    case QMessageBox::No: return MsgButton::No;
    default: return MsgButton::None;
    }
}

QMessageBox::Icon toIcon(MsgIcon i)
{
    switch (i) {
    case MsgIcon::Information: return QMessageBox::Information;
    case MsgIcon::Question: return QMessageBox::Question;
    case MsgIcon::Warning: return QMessageBox::Warning;
    case MsgIcon::Critical: return QMessageBox::Critical;
    case MsgIcon::None: break;
    }
    return QMessageBox::NoIcon;
}

// Under RERI_MESSAGE_LOG=<file> a program shows no box: it appends the text to that file
// (UTF-8, one line per message) and takes the escape answer. Tests that start the real
// programs use it so that no program waits on a modal box.
bool logInsteadOfShowing(const MessageRequest &request, MsgButton *answer)
{
    const QString logFile = qEnvironmentVariable("RERI_MESSAGE_LOG");
    if (logFile.isEmpty())
        return false;
    QFile f(logFile);
    if (f.open(QIODevice::WriteOnly | QIODevice::Append))
        f.write(request.text.toUtf8() + '\n');
    if (request.escapeAnswer != MsgButton::None)
        *answer = request.escapeAnswer;
    else
        *answer = request.buttons.isEmpty() ? MsgButton::Ok : request.buttons.first();
    return true;
}

}  // namespace

namespace {

QString &titleSlot()
{
    static QString title;
    return title;
}

}  // namespace

void setApplicationTitle(const QString &title)
{
    titleSlot() = title;
}

QString applicationTitle()
{
    return titleSlot().isEmpty() ? QCoreApplication::applicationName() : titleSlot();
}

MessageHandler setMessageHandler(MessageHandler handler)
{
    MessageHandler previous = handlerSlot();
    handlerSlot() = std::move(handler);
    return previous;
}

namespace {

// The box of a request, not yet shown.
void setUpBox(QMessageBox &box, const MessageRequest &request)
{
    box.setIcon(toIcon(request.icon));
    box.setWindowTitle(request.caption.isEmpty() ? applicationTitle() : request.caption);
    box.setText(request.text);
    QMessageBox::StandardButtons buttons;
    for (MsgButton b : request.buttons)
        buttons |= toStandard(b);
    box.setStandardButtons(buttons);
    if (request.escapeAnswer != MsgButton::None)
        box.setEscapeButton(toStandard(request.escapeAnswer));
}

// The boxes shown without waiting; those nobody has closed go with the application object.
QList<QPointer<QMessageBox>> g_openBoxes;
bool g_closingRegistered = false;

void closeOpenBoxes()
{
    g_closingRegistered = false;
    for (const QPointer<QMessageBox> &box : std::exchange(g_openBoxes, {}))
        delete box.data();
}

}  // namespace

MsgButton showMessage(const MessageRequest &request)
{
    if (handlerSlot())
        return handlerSlot()(request);
    if (MsgButton logged = MsgButton::None; logInsteadOfShowing(request, &logged))
        return logged;
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return request.escapeAnswer;  // no window system: nothing can be asked
    QMessageBox box;
    setUpBox(box, request);
    const int answer = box.exec();
    const MsgButton result = fromStandard(answer);
    // Escape and the close box without an escape button give NoButton.
    return result == MsgButton::None ? request.escapeAnswer : result;
}

namespace {

// The program's window that a box shown without waiting belongs to: its visible main window,
// else its first visible framed window that is neither a dialog nor a box (a frameless window
// is a message or splash window of the library, no program's window).
QWidget *programWindow()
{
    QWidget *first = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (!w->isVisible() || qobject_cast<QDialog *>(w) || w->windowFlags().testFlag(Qt::FramelessWindowHint))
            continue;
        if (w->windowType() != Qt::Window && w->windowType() != Qt::Tool)
            continue;
        if (qobject_cast<QMainWindow *>(w))
            return w;
        if (!first)
            first = w;
    }
    return first;
}

}  // namespace

QPointer<QWidget> showMessageWithoutWaiting(const MessageRequest &request)
{
    if (handlerSlot()) {
        (void)handlerSlot()(request);
        return {};
    }
    if (MsgButton logged = MsgButton::None; logInsteadOfShowing(request, &logged))
        return {};
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return {};
    auto *box = new QMessageBox;
    setUpBox(*box, request);
    box->setWindowModality(Qt::NonModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // A box left standing keeps no program running once its windows are closed.
    box->setAttribute(Qt::WA_QuitOnClose, false);
    g_openBoxes.removeAll(nullptr);
    g_openBoxes << box;
    if (!g_closingRegistered) {
        g_closingRegistered = true;
        qAddPostRoutine(closeOpenBoxes);
    }
    // Shown once the event loop runs: above the windows that the start opens meanwhile, and as
    // a window of the program's window (transient for it), which goes with it.
    QTimer::singleShot(0, box, [box] {
        if (QWidget *window = programWindow())
            box->setParent(window, box->windowFlags());
        box->show();
    });
    return box;
}

MsgButton showMessage(const QString &text, MsgIcon icon, const QList<MsgButton> &buttons,
                      MsgButton escapeAnswer)
{
    MessageRequest r;
    r.text = text;
    r.icon = icon;
    r.buttons = buttons;
    r.escapeAnswer = escapeAnswer;
    return showMessage(r);
}

}  // namespace platform
