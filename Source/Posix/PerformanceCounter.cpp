// The high-resolution counter on POSIX systems: the monotonic clock, in nanoseconds.
#include "Source/PerformanceCounter.h"

#include <time.h>

std::int64_t ReadPerformanceCounter() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

std::int64_t PerformanceCounterFrequency() {
    return 1000000000;
}
