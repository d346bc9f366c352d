// The high-resolution counter: a monotonic clock with a known frequency, read for frame statistics and
// by the timers.
#pragma once

#include <cstdint>

// The counter now, in ticks of PerformanceCounterFrequency() per second.
std::int64_t ReadPerformanceCounter();
// Ticks per second; fixed for the life of the process.
std::int64_t PerformanceCounterFrequency();
