/*
 * Gives the order pick list its keyboard handling. On the closed list, arrow and page keys and
 * typed characters open it, and an event filter on the popup's view catches characters typed in
 * the open list. showPopup runs the window's VorDemOeffnen hook and empties the search text before
 * each opening. suchen collects characters in suche_ until a pause longer than the keyboard input
 * interval, then only moves the view's highlight to the first match.
 */
#include "auftragsliste.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QWheelEvent>

namespace {

// A key that types a character, not one that moves or acts.
bool getippt(const QKeyEvent *event)
{
    // Ctrl, Alt and Meta combinations are shortcuts, not typing; Shift still types, so capitals
    // search.
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const QString text = event->text();
    return !text.isEmpty() && text.at(0).isPrint();
}

}  // namespace

TAuftragsliste::TAuftragsliste(QWidget *parent) : QComboBox(parent)
{
    view()->installEventFilter(this);
}

void TAuftragsliste::showPopup()
{
    if (VorDemOeffnen)
        VorDemOeffnen();
    suche_.clear();
    QComboBox::showPopup();
}

void TAuftragsliste::suchen(const QString &text)
{
    if (sucheZeit_.isValid() && sucheZeit_.elapsed() > QApplication::keyboardInputInterval())
        suche_.clear();
    sucheZeit_.start();
    suche_ += text;
    const int eintrag = findText(suche_, Qt::MatchStartsWith);
    if (eintrag >= 0)
        view()->setCurrentIndex(model()->index(eintrag, modelColumn(), rootModelIndex()));
}

bool TAuftragsliste::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == view() && event->type() == QEvent::KeyPress && getippt(static_cast<QKeyEvent *>(event))) {
        suchen(static_cast<QKeyEvent *>(event)->text());
        return true;
    }
    return QComboBox::eventFilter(watched, event);
}

void TAuftragsliste::keyPressEvent(QKeyEvent *event)
{
    // Shift and the keypad flag are ignored, so keypad arrows also open the list.
    const bool ohneUmschalter = (event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier)) == Qt::NoModifier;
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        if (ohneUmschalter) {
            showPopup();
            event->accept();
            return;
        }
        break;
    default:
        if (getippt(event)) {
            showPopup();
            // If the popup did not open, the character is still swallowed.
            if (view()->isVisible())
                suchen(event->text());
            event->accept();
            return;
        }
        break;
    }
    QComboBox::keyPressEvent(event);
}

void TAuftragsliste::wheelEvent(QWheelEvent *event)
{
    // Ignoring the event hands the wheel on to the parent widget.
    event->ignore();
}
