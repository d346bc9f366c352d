// The engine's system services on Windows: the floating-point control word and the system timer's
// resolution.
#include "Toolkit/Win32/Win32Api.h"

#include <float.h>
#include <mmsystem.h>

#include <cstdint>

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

namespace {
// 100-ns intervals since 1601, the system's time, from seconds since 1970.
std::int64_t FileTimeTicks(std::int64_t unixSeconds) {
    return (unixSeconds + 11644473600LL) * 10000000LL;
}

std::int64_t TicksOf(const SYSTEMTIME& time) {
    FILETIME file{};
    if (!SystemTimeToFileTime(&time, &file)) return 0;
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(file.dwHighDateTime) << 32) |
                                     file.dwLowDateTime);
}
} // namespace

long LocalTimeOffsetSeconds(std::time_t when) {
    // The time zone's rules for that date (daylight saving as it was or will be then), not today's offset:
    // the system converts the moment itself. The C runtime's zone variables are not in every msvcrt.
    const std::uint64_t ticks = static_cast<std::uint64_t>(FileTimeTicks(static_cast<std::int64_t>(when)));
    FILETIME file{};
    file.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFFu);
    file.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    SYSTEMTIME utc{}, local{};
    if (!FileTimeToSystemTime(&file, &utc) || !SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local))
        return 0;
    return static_cast<long>((TicksOf(local) - TicksOf(utc)) / 10000000LL);
}

// A timed wait ends on the system's timer tick, 15.6 ms by default: a 20 ms period would become 31 ms.
// 1 ms is asked for while a timer worker runs, and given back when it ends.
TPreciseTimedWaits::TPreciseTimedWaits() {
    timeBeginPeriod(1);
}

TPreciseTimedWaits::~TPreciseTimedWaits() {
    timeEndPeriod(1);
}
