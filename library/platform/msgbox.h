#pragma once
// The one seam through which every message box of the suite is shown.
// Programs show a QMessageBox; tests install a handler that answers without a modal loop.
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

namespace platform {

enum class MsgIcon { None, Information, Question, Warning, Critical };
enum class MsgButton { None, Ok, Cancel, Abort, Retry, Ignore, Yes, No };

struct MessageRequest {
    QString text;
    QString caption;
    MsgIcon icon = MsgIcon::None;
    QList<MsgButton> buttons;
    MsgButton escapeAnswer = MsgButton::None;  // the answer for Escape and the close box
};

using MessageHandler = std::function<MsgButton(const MessageRequest &)>;

// Shows the box (or asks the installed handler) and returns the button pressed.
MsgButton showMessage(const MessageRequest &request);

// Shows the box and goes on at once: nothing waits for an answer, and the box holds none of the
// program's other windows. For what must not stop a program that nobody may attend (a refusal
// at its start); the box closes with OK. It belongs to the program's window shown by then (its
// main window, else its first window), so that a window manager keeps it above that window. An
// installed handler is asked as by showMessage. Returns the box, for closing it once what it
// says no longer holds (null when no box was made; it is gone once it is closed).
QPointer<QWidget> showMessageWithoutWaiting(const MessageRequest &request);

// Shorthands for the boxes of the library.
MsgButton showMessage(const QString &text, MsgIcon icon = MsgIcon::Question,
                      const QList<MsgButton> &buttons = {MsgButton::Ok},
                      MsgButton escapeAnswer = MsgButton::Ok);

// Replaces the box; an empty handler restores the real QMessageBox. Returns the previous handler.
MessageHandler setMessageHandler(MessageHandler handler);

// The program's title ("RERI 517 Admin"): the caption of a box shown without a caption of its
// own. Windows keep their captions as they set them (no program name is appended to them).
void setApplicationTitle(const QString &title);
QString applicationTitle();

}  // namespace platform
