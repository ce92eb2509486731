#pragma once
// The programs' application object. Qt's own dialogs and buttons speak German. An exception that escapes an event handler is shown in a
// message box and the program goes on, so a failing click or tick never ends the program.
// SIGTERM, SIGINT and SIGHUP close the windows the ordinary way and end the event loop, so a
// program that is told to end runs its closing steps and shuts the database client down. Open
// modal windows (message boxes, the prompt dialog, editors) are closed first, as Escape would
// close them, and so is every modal window that opens while the program ends; a window that
// does not close for Escape is closed without its consent. A request that comes before the
// program's event loop runs (a box of the start-up) ends the loop as soon as it starts.
//
// The application object is the first thing a program's main builds. Before anything else (the
// threads QApplication starts among it) it holds the three signals in the main thread, so that
// every thread of the program inherits them held, whoever starts it and however; the event loop
// reads them from a signal descriptor. No handler runs for them in any thread, so a library
// that sets up handlers of its own (the database client does, on its first call, and would
// start its own shutdown beside the program's) never takes one. A child process gets the default
// mask back when it starts (defaultSignalMaskForChild).
#include <QApplication>
#include <csignal>

#include "platform/terminationsignals.h"

namespace platform {

class Application : public QApplication {
    Q_OBJECT
public:
    Application(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;

    // The program's event loop; hides QApplication::exec so that the loop knows it runs.
    static int exec();

signals:
    // The first SIGTERM, SIGINT or SIGHUP has come (its number); the program now ends.
    void endRequested(int signalNumber);

private:
    void terminationRequested();
    // Closes the modal windows; once none is left, the windows and the event loop.
    void endProgram();

    bool terminating_ = false;
    bool endPending_ = false;   // asked to end before the event loop ran
    static bool loopRunning_;
};

// Shows the text of an exception that reached the event loop.
void showException(const QString &text);

}  // namespace platform
