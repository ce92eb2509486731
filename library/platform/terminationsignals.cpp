/*
 * Builds the set of SIGTERM, SIGINT and SIGHUP, blocks it in the calling thread, opens a
 * non-blocking signalfd on it for the event loop to drain, and gives a child an empty mask before
 * it runs its program.
 */
#include "platform/terminationsignals.h"

#include <initializer_list>
#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace platform {

sigset_t terminationSignals()
{
    sigset_t set;
    sigemptyset(&set);
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        sigaddset(&set, sig);
    return set;
}

void holdTerminationSignals()
{
    const sigset_t set = terminationSignals();
    ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

int terminationSignalReader()
{
    const sigset_t set = terminationSignals();
    return ::signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
}

int takeTerminationSignals(int reader)
{
    int first = 0;
    signalfd_siginfo info;
    // Reads whole records until the descriptor is empty, so one wake-up takes every waiting
    // signal.
    while (::read(reader, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
        if (!first)
            first = static_cast<int>(info.ssi_signo);
    }
    return first;
}

void defaultSignalMaskForChild()
{
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

}  // namespace platform
