// The asynchronous timer: a component whose worker thread measures the interval with the performance
// counter and hands every tick to the main thread, where OnTimer runs while the worker waits for it.
#pragma once

#include "Toolkit/Classes.h"
#include "Toolkit/Threads.h"

#include <atomic>
#include <cstdint>
#include <memory>

class TAsyncTimer;

// The worker of one timer. It waits for each deadline with one timed wait, hands the tick over and counts
// the next deadline from the moment the last one was detected: lags are never caught up, and at most one
// hand-off is pending.
class TTimerThread : public TThread {
    TABLETS_CLASS(TTimerThread)
public:
    explicit TTimerThread(TAsyncTimer& timer) : timer_(timer) {}
    // Read by the worker at each deadline it sets; written by the main thread.
    std::uint16_t Interval() const { return interval_.load(std::memory_order_relaxed); }
    void SetInterval(std::uint16_t ms) { interval_.store(ms, std::memory_order_relaxed); }

protected:
    void Execute() override;

private:
    TAsyncTimer& timer_;
    std::atomic<std::uint16_t> interval_{1000};
};

class TAsyncTimer : public TComponent {
    TABLETS_CLASS(TAsyncTimer)
public:
    explicit TAsyncTimer(TComponent* owner);
    // Disables, then ends the worker; a tick already handed over is served (without OnTimer) so the
    // worker can finish. Destroyed from its own OnTimer, it lets the worker end by itself: that worker
    // waits for the very handler that is running.
    ~TAsyncTimer() override;

    bool Enabled() const { return enabled_; }
    // Disabling parks the worker; enabling lets it run unless Interval is 0. While loading, only stored:
    // the worker starts when loading completes, with the interval loaded by then.
    void SetEnabled(bool enabled);
    // Milliseconds between ticks; a change takes effect from the next deadline the worker sets.
    std::uint16_t Interval() const { return thread_->Interval(); }
    void SetInterval(std::uint16_t ms);
    TThreadPriority ThreadPriority() const { return thread_->Priority(); }
    void SetThreadPriority(TThreadPriority priority) { thread_->SetPriority(priority); }
    const TNotifyEvent& OnTimer() const { return onTimer_; }
    void SetOnTimer(TNotifyEvent handler) { onTimer_ = std::move(handler); }

    // On the main thread, for each tick the worker hands over: OnTimer, if the timer is still enabled. An
    // exception from OnTimer is reported like any handler's, and the timer goes on.
    void DeliverTick();

    // The worker, for statistics (its thread id).
    const TTimerThread& Worker() const { return *thread_; }

    // The end of loading: an enabled timer's worker starts now.
    void Loaded() override;

private:
    bool enabled_ = false;
    bool delivering_ = false;
    TNotifyEvent onTimer_;
    // Cleared by the destructor: a handler that destroys its timer leaves DeliverTick nothing to touch.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::unique_ptr<TTimerThread> thread_;
};
