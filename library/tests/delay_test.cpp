// Waits that keep events flowing: length, event processing, nesting and processor use.
#include <QCoreApplication>
#include <QFile>
#include <QMetaObject>
#include <QTimer>
#include <algorithm>
#include <gtest/gtest.h>
#include <optional>
#include <time.h>

#include "platform/clock.h"
#include "zklib_delay.h"

namespace {

double nowUs()
{
    return double(platform::performanceCounter()) / 1000.0;
}

// The time this thread has waited for a processor so far, as the kernel's scheduler counts it
// (µs); -1 where the system does not give it.
double processorWaitUs()
{
    QFile f(QStringLiteral("/proc/thread-self/schedstat"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = f.readAll().split(' ');
    bool ok = false;
    const double ns = fields.size() >= 2 ? fields.at(1).toDouble(&ok) : 0;
    return ok ? ns / 1000.0 : -1;
}

double threadCpuUs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e6 + double(ts.tv_nsec) / 1e3;
}

// The time since it began that this thread did not spend waiting for a processor: what a
// loaded machine adds is left out, what the wait itself adds stays. Where the system does not
// count the waiting, the whole time less a second.
class OwnTime {
public:
    double us() const
    {
        const double waited = processorWaitUs();
        const double elapsed = nowUs() - start_;
        return waitedAtStart_ < 0 || waited < 0 ? elapsed - 1e6 : elapsed - (waited - waitedAtStart_);
    }
    // Of that, the time the thread did not run either: it slept.
    double sleptUs() const { return us() - (threadCpuUs() - cpuAtStart_); }

private:
    double start_ = nowUs();
    double waitedAtStart_ = processorWaitUs();
    double cpuAtStart_ = threadCpuUs();
};

double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) / 1e6;
}

}  // namespace

TEST(DelayTest, ZeroReturnsAtOnceWithoutProcessingEvents)
{
    bool ran = false;
    QMetaObject::invokeMethod(qApp, [&] { ran = true; }, Qt::QueuedConnection);
    // A wait sleeps every time; a loaded machine may hold the thread now and then: the least
    // of a few calls counts.
    double leastSleptUs = 1e9;
    for (int call = 0; call < 5; ++call) {
        const OwnTime own;
        DelayMs(0);
        leastSleptUs = std::min(leastSleptUs, own.sleptUs());
    }
    EXPECT_LT(leastSleptUs, 1000.0);
    EXPECT_FALSE(ran);
    DelayMs(1);  // lets the queued call run before the lambda's captures go away
    EXPECT_TRUE(ran);
}

TEST(DelayTest, ReturnsNoEarlierThanAskedAndProcessesEventsAtLeastOnce)
{
    struct Case {
        double us;
        bool viaDelayMs;
    };
    for (const Case c : {Case{1000, true}, Case{5000, true}, Case{20000, true}, Case{1500.5, false},
                         Case{0.5, false}}) {
        SCOPED_TRACE(c.us);
        bool ran = false;
        QMetaObject::invokeMethod(qApp, [&] { ran = true; }, Qt::QueuedConnection);
        const double start = nowUs();
        const OwnTime own;
        if (c.viaDelayMs)
            DelayMs(uint16_t(c.us / 1000));
        else
            WaitMicroseconds(c.us);
        const double elapsed = nowUs() - start;
        EXPECT_GT(elapsed, c.us);
        // Late only by what a loaded machine made the thread wait for a processor.
        EXPECT_LT(own.us(), c.us + 50000.0) << "of " << elapsed << " µs";
        EXPECT_TRUE(ran);
    }
}

TEST(DelayTest, TimersRunWhileTheWaitSleeps)
{
    std::optional<double> firedAt;
    const OwnTime own;
    QTimer::singleShot(10, qApp, [&] { firedAt = own.us(); });
    DelayMs(100);
    ASSERT_TRUE(firedAt);
    // During the wait, not only at its end (a loaded machine may hold the thread back after
    // the timer is due; that time is left out).
    EXPECT_LT(*firedAt, 80000.0);
}

TEST(DelayTest, InnerWaitStartedByAHandlerReturnsFirst)
{
    QStringList order;
    double innerEnd = 0;
    const double start = nowUs();
    QTimer::singleShot(5, qApp, [&] {
        order << "inner begins";
        DelayMs(100);
        innerEnd = nowUs();
        order << "inner ends";
    });
    DelayMs(20);
    const double outerEnd = nowUs();
    order << "outer ends";
    EXPECT_EQ(order, QStringList({"inner begins", "inner ends", "outer ends"}));
    EXPECT_GE(outerEnd, innerEnd);
    EXPECT_GT(innerEnd - start, 100000.0);
}

TEST(DelayTest, LongWaitSleepsInsteadOfSpinning)
{
    const double cpuStart = threadCpuMs();
    const double start = nowUs();
    DelayMs(1000);
    const double wallMs = (nowUs() - start) / 1000.0;
    const double cpuMs = threadCpuMs() - cpuStart;
    EXPECT_GT(wallMs, 1000.0);
    EXPECT_LT(cpuMs, 0.05 * wallMs) << "CPU " << cpuMs << " ms over " << wallMs << " ms";
}

namespace {
QString upperTranslation(const QString &text, bool add)
{
    return text.toUpper() + (add ? "+" : "");
}
}  // namespace

TEST(DelayTest, TranslateIsTheIdentityUntilATranslatorIsInstalled)
{
    EXPECT_EQ(Translate("Abbrechen", true), "Abbrechen");
    EXPECT_EQ(Translate("Schließen"), "Schließen");
    SetTranslateFunction(upperTranslation);
    EXPECT_EQ(Translate("Abbrechen", true), "ABBRECHEN+");
    SetTranslateFunction(nullptr);
    EXPECT_EQ(Translate("Abbrechen"), "Abbrechen");
}
