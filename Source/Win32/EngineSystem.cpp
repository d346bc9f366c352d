// The engine's system services on Windows: the floating-point control word and the system timer's
// resolution.
#include <windows.h>

#include <float.h>
#include <time.h>
#include <mmsystem.h>

#include "Source/EngineSystem.h"

void MaskFloatingPointExceptions() {
#if defined(__i386__)
    // The x87 control word 0x133F: every exception masked, 64-bit precision, rounding to nearest.
    _controlfp(_MCW_EM | _PC_64 | _RC_NEAR, _MCW_EM | _MCW_PC | _MCW_RC);
#else
    // On x64 precision is not the control word's (SSE computes at the type's width): masks and rounding only.
    _controlfp(_MCW_EM | _RC_NEAR, _MCW_EM | _MCW_RC);
#endif
}

long LocalTimeOffsetSeconds(std::time_t when) {
    std::tm local{};
    localtime_s(&local, &when); // reads the time zone first
    long west = 0, daylight = 0;
    _get_timezone(&west);
    _get_dstbias(&daylight);
    return -(west + (local.tm_isdst > 0 ? daylight : 0));
}

// A timed wait ends on the system's timer tick, 15.6 ms by default: a 20 ms period would become 31 ms.
// 1 ms is asked for while a timer worker runs, and given back when it ends.
TPreciseTimedWaits::TPreciseTimedWaits() {
    timeBeginPeriod(1);
}

TPreciseTimedWaits::~TPreciseTimedWaits() {
    timeEndPeriod(1);
}
