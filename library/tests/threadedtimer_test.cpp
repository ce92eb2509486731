// The threaded timer: ticks never overlap, the next interval counts from the end of a tick,
// and enabling an enabled timer does not restart it.
#include <QElapsedTimer>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

#include "platform/threadedtimer.h"
#include "wait.h"
#include "zklib_delay.h"

namespace {
double msSince(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e6;
}
// Sleeps until ms after t started without handling events: no timer ticks meanwhile, however
// slow the machine.
void sleepUntil(const QElapsedTimer &t, double ms)
{
    while (msSince(t) < ms)
        std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(ms - msSince(t)));
}
}  // namespace

TEST(ThreadedTimerTest, TickThatWaitsNeverOverlapsAndIsRearmedAfterItReturns)
{
    platform::ThreadedTimer timer;
    timer.setInterval(10);
    QElapsedTimer clock;
    clock.start();
    int depth = 0, maxDepth = 0;
    std::vector<std::pair<double, double>> ticks;  // begin, end
    timer.setHandler([&] {
        ++depth;
        maxDepth = std::max(maxDepth, depth);
        const double begin = msSince(clock);
        DelayMs(30);  // longer than the interval, processing events
        ticks.emplace_back(begin, msSince(clock));
        --depth;
    });
    timer.setEnabled(true);
    ASSERT_TRUE(testing_support::waitFor([&] { return ticks.size() >= 4; }));
    const double ms = msSince(clock);
    timer.setEnabled(false);
    const size_t count = ticks.size();
    // A timer of the same interval enabled now has ticked twice: a tick still armed would have
    // come by then.
    platform::ThreadedTimer witness;
    witness.setInterval(10);
    int witnessed = 0;
    witness.setHandler([&] { ++witnessed; });
    witness.setEnabled(true);
    ASSERT_TRUE(testing_support::waitFor([&] { return witnessed >= 2; }));

    EXPECT_EQ(maxDepth, 1);
    EXPECT_LE(ticks.size(), size_t(ms / 40) + 1);  // 40 ms per round at the least
    EXPECT_EQ(ticks.size(), count) << "ticked after being disabled";
    for (size_t i = 1; i < ticks.size(); ++i)
        EXPECT_GE(ticks[i].first - ticks[i - 1].second, 9.0) << "tick " << i;
}

TEST(ThreadedTimerTest, EnablingAnEnabledTimerOrGivingItItsIntervalDoesNotRestartIt)
{
    // Enabled at 0 for 1 s, enabled again and given its interval again at 0.8 s; the test looks at
    // 1.05 s, after the first count-down and before one started again could run out. It sleeps
    // without handling events in between; a sleep that overran its moment is tried again.
    QElapsedTimer clock;
    double firstTick = -1, again = -1;
    for (int attempt = 0; attempt < 5 && again < 0; ++attempt) {
        platform::ThreadedTimer timer;
        timer.setInterval(1000);
        firstTick = -1;
        timer.setHandler([&] {
            if (firstTick < 0)
                firstTick = msSince(clock);
        });
        clock.start();
        timer.setEnabled(true);
        sleepUntil(clock, 800);
        const double now = msSince(clock);
        if (now >= 950)
            continue;
        timer.setInterval(1000);  // the interval it has: no restart either
        timer.setEnabled(true);
        sleepUntil(clock, 1050);
        if (msSince(clock) >= now + 1000)
            continue;
        ASSERT_TRUE(testing_support::waitFor([&] { return firstTick >= 0; }));
        again = now;
    }
    ASSERT_GE(again, 0) << "the test did not get its moments in 5 tries";
    EXPECT_GE(firstTick, 999.0);
    EXPECT_LT(firstTick, again + 1000);  // a restart would tick 1 s after it at the earliest
}

TEST(ThreadedTimerTest, EnabledAgainInsideItsTickWaitsAFullIntervalAfterTheTick)
{
    platform::ThreadedTimer timer;
    timer.setInterval(50);
    QElapsedTimer clock;
    clock.start();
    std::vector<std::pair<double, double>> ticks;
    timer.setHandler([&] {
        const double begin = msSince(clock);
        timer.setEnabled(false);
        DelayMs(20);
        timer.setEnabled(true);
        ticks.emplace_back(begin, msSince(clock));
    });
    timer.setEnabled(true);
    ASSERT_TRUE(testing_support::waitFor([&] { return ticks.size() >= 3; }));
    timer.setEnabled(false);
    for (size_t i = 1; i < ticks.size(); ++i)
        EXPECT_GE(ticks[i].first - ticks[i - 1].second, 49.0) << "tick " << i;
}
