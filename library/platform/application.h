#pragma once
// The programs' application object. An exception that escapes an event handler is shown in a
// message box and the program goes on, so a failing click or tick never ends the program.
// SIGTERM, SIGINT and SIGHUP close the windows the ordinary way and end the event loop, so a
// program that is told to end runs its closing steps and shuts the database client down.
#include <QApplication>

namespace platform {

class Application : public QApplication {
    Q_OBJECT
public:
    Application(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;

private:
    void terminationRequested();
};

// Shows the text of an exception that reached the event loop.
void showException(const QString &text);

}  // namespace platform
