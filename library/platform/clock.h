#pragma once
// The high-resolution performance counter. Tests can replace its source.
#include <cstdint>
#include <functional>

namespace platform {

// Counts of the counter; the frequency is 1 000 000 000 per second (nanoseconds).
int64_t performanceCounter();
int64_t performanceFrequency();

// Replaces the counter's source (tests); an empty function restores the steady clock. Gives the
// previous source.
std::function<int64_t()> setPerformanceCounterSource(std::function<int64_t()> source);

}  // namespace platform
