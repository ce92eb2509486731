#pragma once
// Waiting for what a timer, another thread or another process brings about: events are
// processed until the condition holds or the deadline has passed. The deadline is generous, for
// a loaded machine; a condition that holds ends the wait at once.
#include <QTest>

namespace testing_support {

constexpr int kWaitMs = 30000;
// For another process to start, get somewhere or end (a program start opens its database).
constexpr int kProcessWaitMs = 120000;

// Whether the condition holds (at the latest after ms).
template <class Condition>
bool waitFor(Condition condition, int ms = kWaitMs)
{
    return QTest::qWaitFor(condition, ms);
}

}  // namespace testing_support
