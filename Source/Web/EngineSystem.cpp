// The engine's system services in the browser: WebAssembly's floating point never traps, and the
// browser's timers take no hint about precision, so only the local time offset has work to do.
#include "Source/EngineSystem.h"

void MaskFloatingPointExceptions() {}

long LocalTimeOffsetSeconds(std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    return local.tm_gmtoff;
}

TPreciseTimedWaits::TPreciseTimedWaits() = default;

TPreciseTimedWaits::~TPreciseTimedWaits() = default;
