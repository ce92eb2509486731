#pragma once
// The programs' application object. An exception that escapes an event handler is shown in a
// message box and the program goes on, so a failing click or tick never ends the program.
#include <QApplication>

namespace platform {

class Application : public QApplication {
    Q_OBJECT
public:
    Application(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;
};

// Shows the text of an exception that reached the event loop.
void showException(const QString &text);

}  // namespace platform
