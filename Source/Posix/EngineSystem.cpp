// The engine's system services on POSIX systems (Linux): the floating-point environment and the thread's
// timer slack.
#include "Source/EngineSystem.h"

#include <fenv.h>
#include <sys/prctl.h>

void MaskFloatingPointExceptions() {
    fedisableexcept(FE_ALL_EXCEPT);
}

long LocalTimeOffsetSeconds(std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    return local.tm_gmtoff;
}

TPreciseTimedWaits::TPreciseTimedWaits() {
    // The kernel may defer a timed wake-up by the thread's timer slack (50 us by default), and every such
    // delay lengthens the period: ask for 1 us. The slack is the thread's own and ends with it.
    prctl(PR_SET_TIMERSLACK, 1000UL, 0UL, 0UL, 0UL);
}

TPreciseTimedWaits::~TPreciseTimedWaits() = default;
