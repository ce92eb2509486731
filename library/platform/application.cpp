#include "platform/application.h"

#include <exception>

#include "platform/msgbox.h"

namespace platform {

Application::Application(int &argc, char **argv) : QApplication(argc, argv) {}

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
