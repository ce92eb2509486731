// Every thread of a program starts with the termination signals held, whoever starts it and
// whenever: Qt starts threads long after the application object (its D-Bus connection, for one),
// and so do other libraries. Only the main thread takes the signals, so that while it holds them
// (TerminationSignalsHeld) no other thread can run a handler that a library set up meanwhile:
// the database client's would shut the client down in the middle of a connect.
//
// The program's own pthread_create stands in front of the C library's (it is exported, so that
// libraries loaded later call it too). It is linked where the application object is: that refers
// to this file. A sanitizer's runtime follows each thread through its own pthread_create; when
// one is there, the threads start through it.
#include <csignal>
#include <dlfcn.h>
#include <pthread.h>

#include "platform/application.h"
#include "platform/terminationsignals.h"

extern "C" int pthread_create(pthread_t *__restrict thread, const pthread_attr_t *__restrict attr,
                              void *(*start)(void *), void *__restrict arg) noexcept
{
    using Create = int (*)(pthread_t *, const pthread_attr_t *, void *(*)(void *), void *);
    static const auto next = [] {
        if (void *sanitizer = ::dlsym(RTLD_DEFAULT, "__interceptor_pthread_create"))
            return reinterpret_cast<Create>(sanitizer);
        return reinterpret_cast<Create>(::dlsym(RTLD_NEXT, "pthread_create"));
    }();
    const sigset_t set = platform::terminationSignals();
    sigset_t previous;
    ::pthread_sigmask(SIG_BLOCK, &set, &previous);
    const int result = next(thread, attr, start, arg);
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return result;
}

namespace platform {

void threadsStartWithTerminationSignalsHeld()
{
    // Only the reference matters: it links this file.
}

}  // namespace platform
