#pragma once
// SIGTERM, SIGINT and SIGHUP, taken one way: held in every thread of the program and read by
// its event loop (see platform/application.h).
#include <csignal>

namespace platform {

// SIGTERM, SIGINT and SIGHUP.
sigset_t terminationSignals();

// Holds the three signals in the calling thread. Called in the main thread before any other
// thread starts, so that every thread inherits them held and none ever runs a handler for them
// (the database client sets up its own on its first call).
void holdTerminationSignals();

// A descriptor (non-blocking) that becomes readable when one of the held signals comes; -1 when
// none could be made.
int terminationSignalReader();

// The number of the first signal waiting on the descriptor (all of them are taken); 0 when none.
int takeTerminationSignals(int reader);

// For a child process between its start and the program it runs: the default mask, nothing
// held. Only async-signal-safe calls.
void defaultSignalMaskForChild();

}  // namespace platform
