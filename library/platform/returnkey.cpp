/*
 * Marks windows with a dynamic property and installs one application-wide event filter, built on
 * the first call. In a marked window, the filter clicks a focused push or tool button on Return or
 * Enter.
 */
#include "platform/returnkey.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QToolButton>
#include <QWidget>

namespace platform {
namespace {

constexpr const char *kMarke = "returnPressesFocusedButton";

// Sees every key press of the program before the control it is meant for.
class ReturnKeyFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
            return false;
        // Only the keypad flag is ignored, so Enter on the number pad counts, while Shift+Return
        // or Ctrl+Return pass on.
        if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        auto *button = qobject_cast<QAbstractButton *>(watched);
        if (!button || !(qobject_cast<QPushButton *>(button) || qobject_cast<QToolButton *>(button)))
            return false;
        if (!button->hasFocus() || !button->window()->property(kMarke).toBool())
            return false;
        if (!key->isAutoRepeat() && button->isEnabled() && button->isVisible())
            button->click();
        // Returning true also for an auto-repeat keeps a held key from reaching a dialog's default
        // button.
        return true;
    }
};

}  // namespace

void returnPressesFocusedButton(QWidget *window)
{
    static QObject *filter = nullptr;
    if (!filter) {
        filter = new ReturnKeyFilter(qApp);
        qApp->installEventFilter(filter);
        // Clears the pointer when the application deletes the filter, so a later call builds a new
        // one.
        QObject::connect(filter, &QObject::destroyed, [] { filter = nullptr; });
    }
    window->setProperty(kMarke, true);
}

}  // namespace platform
