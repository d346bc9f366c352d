// What the engine's core asks of the operating system beyond the standard library, in one shape on every
// system: Source/Posix/ and Source/Win32/ realise it (with the counter, PerformanceCounter.h, and the
// OpenGL libraries, OpenGLLibrary.h).
#pragma once

#include <ctime>

// Masks every floating-point exception for the process: OpenGL drivers may compute with values that would
// trap. Where the system sets precision and rounding with the same control word, 64-bit precision and
// rounding to nearest.
void MaskFloatingPointExceptions();

// While alive, the calling thread's short timed waits end as close to their deadline as the system allows
// (a timer worker waits in steps of a millisecond; a coarse system tick would lengthen every period).
class TPreciseTimedWaits {
public:
    TPreciseTimedWaits();
    ~TPreciseTimedWaits();
    TPreciseTimedWaits(const TPreciseTimedWaits&) = delete;
    TPreciseTimedWaits& operator=(const TPreciseTimedWaits&) = delete;
};

// How far local time is ahead of UTC at `when`, in seconds (daylight saving included).
long LocalTimeOffsetSeconds(std::time_t when);
