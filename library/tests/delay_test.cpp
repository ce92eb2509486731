// Waits that keep events flowing: length, event processing, nesting and processor use.
#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>
#include <gtest/gtest.h>
#include <time.h>

#include "platform/clock.h"
#include "zklib_delay.h"

namespace {

double nowUs()
{
    return double(platform::performanceCounter()) / 1000.0;
}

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
    const double start = nowUs();
    DelayMs(0);
    EXPECT_LT(nowUs() - start, 1000.0);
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
        if (c.viaDelayMs)
            DelayMs(uint16_t(c.us / 1000));
        else
            WaitMicroseconds(c.us);
        const double elapsed = nowUs() - start;
        EXPECT_GT(elapsed, c.us);
        EXPECT_LT(elapsed, c.us + 50000.0);
        EXPECT_TRUE(ran);
    }
}

TEST(DelayTest, TimersRunWhileTheWaitSleeps)
{
    double firedAt = -1;
    const double start = nowUs();
    QTimer::singleShot(10, qApp, [&] { firedAt = nowUs() - start; });
    DelayMs(100);
    ASSERT_GE(firedAt, 0.0);
    EXPECT_LT(firedAt, 80000.0);  // during the wait, not only at its end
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
