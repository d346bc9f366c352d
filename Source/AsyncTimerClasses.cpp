// Published properties of the asynchronous timer.
#include "Source/AsyncTimer.h"
#include "Source/SceneClasses.h"
#include "Toolkit/Streaming.h"

namespace {

// The names stored content uses for each thread priority, read and written through the
// ThreadPriority property below.
const TIdentTable ThreadPriorityNames{{"tpIdle", tpIdle},       {"tpLowest", tpLowest},   {"tpLower", tpLower},
                                      {"tpNormal", tpNormal},   {"tpHigher", tpHigher},   {"tpHighest", tpHighest},
                                      {"tpTimeCritical", tpTimeCritical}};

} // namespace

void RegisterAsyncTimerClasses() {
    // The factory builds each timer with its owner; OnTimer is registered with a setter alone, the
    // other properties with a getter and a setter.
    RegisterClass<TAsyncTimer, TComponent>([](TComponent* owner) { return new TAsyncTimer(owner); })
        .Boolean("Enabled", &TAsyncTimer::Enabled, &TAsyncTimer::SetEnabled)
        .Integer("Interval", &TAsyncTimer::Interval, &TAsyncTimer::SetInterval)
        .Event("OnTimer", &TAsyncTimer::SetOnTimer)
        .Enumeration("ThreadPriority", &TAsyncTimer::ThreadPriority, &TAsyncTimer::SetThreadPriority,
                     ThreadPriorityNames);
}
