// The high-resolution counter on Windows: the performance counter, at its own frequency.
#include "Toolkit/Win32/Win32Api.h"

#include "Source/PerformanceCounter.h"

std::int64_t ReadPerformanceCounter() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

std::int64_t PerformanceCounterFrequency() {
    // Fixed at boot: read once.
    static const std::int64_t frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f.QuadPart;
    }();
    return frequency;
}
