// The asynchronous timer and its worker.
#include "Source/AsyncTimer.h"

#include "Source/EngineSystem.h"
#include "Source/PerformanceCounter.h"
#include "Toolkit/MessageLoop.h"

#include <chrono>

namespace {

// The counter runs on the monotonic clock, as steady_clock does: a deadline in counts is a time point.
// Whole seconds and the rest apart, so no product overflows (the counter may run at ten million a second).
std::chrono::steady_clock::time_point SteadyTime(std::int64_t counts, std::int64_t frequency) {
    const std::int64_t ns = counts / frequency * 1000000000 + counts % frequency * 1000000000 / frequency;
    return std::chrono::steady_clock::time_point(
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::nanoseconds(ns)));
}

} // namespace

void TTimerThread::Execute() {
    // A late wake-up lengthens the period: the waits below end as close to their deadline as they can.
    const TPreciseTimedWaits precise;
    const std::int64_t f = PerformanceCounterFrequency();
    auto span = [&] { return std::int64_t{Interval()} * f / 1000; };
    std::int64_t t = ReadPerformanceCounter();
    std::int64_t deadline = t + span();
    while (!Terminated()) {
        for (;;) {
            if (Terminated()) break;
            ParkWhileSuspended();
            t = ReadPerformanceCounter();
            if (t >= deadline) break;
            WaitUntil(SteadyTime(deadline, f));
        }
        if (Terminated()) break;
        Synchronize([this] { timer_.DeliverTick(); });
        // Disabled from its own handler (or while the tick was queued): the next deadline then counts
        // from the re-enabling.
        ParkWhileSuspended();
        const std::int64_t now = ReadPerformanceCounter();
        deadline = t + span();
        if (deadline <= now) deadline = now + span();
    }
}

TAsyncTimer::TAsyncTimer(TComponent* owner)
    : TComponent(owner), thread_(std::make_unique<TTimerThread>(*this)) {}

TAsyncTimer::~TAsyncTimer() {
    *alive_ = false;
    SetEnabled(false);
    if (delivering_) {
        thread_.release()->FreeWhenFinished();
        return;
    }
    thread_->Terminate();
    if (thread_->Suspended()) thread_->Resume();
    thread_->WaitFor();
}

void TAsyncTimer::SetEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    // While the content loads, the interval stored after Enabled may still come: the worker counts its
    // first deadline from the interval it finds when it starts, so it starts at the end of loading.
    if (IsLoading()) return;
    if (!enabled)
        thread_->Suspend();
    else if (Interval() != 0)
        thread_->Resume();
}

void TAsyncTimer::Loaded() {
    TComponent::Loaded();
    if (enabled_ && Interval() != 0) thread_->Resume();
}

void TAsyncTimer::SetInterval(std::uint16_t ms) {
    if (ms != thread_->Interval()) thread_->SetInterval(ms);
}

void TAsyncTimer::DeliverTick() {
    if (!enabled_ || !onTimer_) return;
    const std::shared_ptr<bool> alive = alive_;
    // A copy: the handler may destroy the timer, and with it the member.
    const TNotifyEvent handler = onTimer_;
    delivering_ = true;
    try {
        handler(this);
    } catch (...) {
        // Reported here rather than carried back into the worker, which would end it and the timer.
        if (TMessageLoop* loop = CurrentMessageLoop()) loop->HandleException(std::current_exception());
    }
    if (*alive) delivering_ = false;
}
