#include "platform/threadedtimer.h"

namespace platform {

ThreadedTimer::ThreadedTimer(QObject *parent) : QObject(parent)
{
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &ThreadedTimer::fire);
}

void ThreadedTimer::setInterval(int ms)
{
    ms = ms < 0 ? 0 : ms;
    if (ms == interval_)
        return;  // the same interval leaves a running count-down as it runs
    interval_ = ms;
    if (enabled_ && !inTick_)
        arm();  // a changed interval counts from now
}

void ThreadedTimer::setEnabled(bool enabled)
{
    if (enabled == enabled_)
        return;
    enabled_ = enabled;
    if (!enabled_)
        timer_.stop();
    else if (!inTick_)
        arm();
    // Inside its own tick the timer is armed when the tick returns.
}

void ThreadedTimer::arm()
{
    timer_.start(interval_);
}

void ThreadedTimer::fire()
{
    if (inTick_)
        return;  // never overlaps itself
    timer_.stop();
    inTick_ = true;
    struct Reset {
        ThreadedTimer *t;
        ~Reset()
        {
            t->inTick_ = false;
            if (t->enabled_)
                t->arm();
        }
    } reset{this};
    if (handler_)
        handler_();
    emit tick();
}

}  // namespace platform
