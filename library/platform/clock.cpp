/*
 * Counts nanoseconds from the steady clock unless a replacement source is installed; one
 * function-local static slot holds that source for every call.
 */
#include "platform/clock.h"

#include <chrono>
#include <utility>

namespace platform {
namespace {
std::function<int64_t()> &source()
{
    static std::function<int64_t()> s;
    return s;
}
}  // namespace

int64_t performanceCounter()
{
    if (source())
        return source()();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int64_t performanceFrequency()
{
    return 1000000000;
}

std::function<int64_t()> setPerformanceCounterSource(std::function<int64_t()> s)
{
    // std::exchange hands back the old source, so a caller can put it back later.
    return std::exchange(source(), std::move(s));
}

}  // namespace platform
