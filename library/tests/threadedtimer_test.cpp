// The threaded timer: ticks never overlap, the next interval counts from the end of a tick,
// and enabling an enabled timer does not restart it.
#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <vector>

#include "platform/threadedtimer.h"
#include "wait.h"
#include "zklib_delay.h"

namespace {
double msSince(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e6;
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
    DelayMs(300);
    timer.setEnabled(false);
    const size_t count = ticks.size();
    DelayMs(50);

    EXPECT_EQ(maxDepth, 1);
    ASSERT_GE(ticks.size(), 3u);
    EXPECT_LE(ticks.size(), 8u);  // 40 ms per round at the least
    EXPECT_EQ(ticks.size(), count) << "ticked after being disabled";
    for (size_t i = 1; i < ticks.size(); ++i)
        EXPECT_GE(ticks[i].first - ticks[i - 1].second, 9.0) << "tick " << i;
}

TEST(ThreadedTimerTest, EnablingAnEnabledTimerOrGivingItItsIntervalDoesNotRestartIt)
{
    platform::ThreadedTimer timer;
    timer.setInterval(200);
    QElapsedTimer clock;
    double firstTick = -1;
    timer.setHandler([&] {
        if (firstTick < 0)
            firstTick = msSince(clock);
    });
    clock.start();
    timer.setEnabled(true);
    DelayMs(150);
    timer.setInterval(200);  // the interval it has: no restart either
    const double again = msSince(clock);
    timer.setEnabled(true);
    ASSERT_TRUE(testing_support::waitFor([&] { return firstTick >= 0; }));
    EXPECT_GE(firstTick, 199.0);
    EXPECT_LT(firstTick, again + 200);  // a restart would tick 200 ms after it at the earliest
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
    DelayMs(200);
    timer.setEnabled(false);
    ASSERT_GE(ticks.size(), 2u);
    for (size_t i = 1; i < ticks.size(); ++i)
        EXPECT_GE(ticks[i].first - ticks[i - 1].second, 49.0) << "tick " << i;
}
