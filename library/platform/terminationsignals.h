#pragma once
// The program's handler of SIGTERM, SIGINT and SIGHUP, and holding them around the calls of a
// library that installs handlers of its own (see platform/application.h).
#include <csignal>

namespace platform {

// SIGTERM, SIGINT and SIGHUP.
sigset_t terminationSignals();

// Puts the program's handler in place: it writes the number of each signal into a pipe, whose
// read end (non-blocking) it returns; -1 when no pipe could be made.
int installTerminationHandler();

// Holds SIGTERM, SIGINT and SIGHUP in the calling thread while it lives; at its end the
// program's own handler replaces whatever a library installed for them meanwhile, and only then
// are held signals delivered. Without an application object it only holds them.
class TerminationSignalsHeld {
public:
    TerminationSignalsHeld();
    ~TerminationSignalsHeld();
    TerminationSignalsHeld(const TerminationSignalsHeld &) = delete;
    TerminationSignalsHeld &operator=(const TerminationSignalsHeld &) = delete;

private:
    sigset_t previous_;
};

}  // namespace platform
