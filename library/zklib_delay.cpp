#include "zklib_delay.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <cmath>
#include <thread>
#include <utility>

#include "platform/clock.h"
#include "zklib_ini.h"

namespace {

TranslateFunction translateFunction = nullptr;

double ticksPerUs()
{
    // Set by the start-up; a caller before it (a test) gets the counter's own factor.
    return TicksPerUs > 0 ? TicksPerUs : platform::performanceFrequency() / 1000000.0;
}

}  // namespace

void WaitMicroseconds(double us)
{
    const double factor = ticksPerUs();
    const int64_t start = platform::performanceCounter();
    auto elapsedUs = [&] { return double(platform::performanceCounter() - start) / factor; };

    if (!QCoreApplication::instance()) {
        // No event loop to sleep in: a plain sleep until the time is up.
        while (elapsedUs() <= us)
            std::this_thread::sleep_for(std::chrono::microseconds(
                std::max<int64_t>(1, int64_t(std::ceil(us - elapsedUs())))));
        return;
    }

    // Events are processed at least once, then the wait sleeps in the event loop: a timer
    // wakes it when the time is up, any event earlier.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (elapsedUs() > us)
        return;
    QTimer wake;
    wake.setSingleShot(true);
    wake.setTimerType(Qt::PreciseTimer);
    for (;;) {
        const double remainingUs = us - elapsedUs();
        if (remainingUs < 0)
            break;
        // Whole milliseconds, rounded up, and at least one more so that the check below
        // sees the time passed; the loop re-checks after every wake.
        const double ms = std::ceil((remainingUs + 1.0) / 1000.0);
        wake.start(int(std::min(ms, double(std::numeric_limits<int>::max()))));
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (elapsedUs() > us)
            break;
    }
}

void DelayMs(uint16_t ms)
{
    if (ms == 0)
        return;
    WaitMicroseconds(double(ms) * 1000.0);
}

TranslateFunction SetTranslateFunction(TranslateFunction f)
{
    return std::exchange(translateFunction, f);
}

QString Translate(const QString &text, bool add)
{
    if (translateFunction)
        return translateFunction(text, add);
    return text;  // identity form: the add flag has no meaning here
}
