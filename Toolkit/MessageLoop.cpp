// The main loop: events first, then posted calls, then due timers, then (when nothing else waits)
// coalesced paints, and the idle handler when there was nothing at all. Also the process-wide message
// names and the signal a main thread waiting for a worker sleeps on.
#include "Toolkit/MessageLoop.h"

#include "Toolkit/ConsoleText.h"
#include "Toolkit/ScopeGuard.h"

#include <algorithm>
#include <atomic>

namespace {

// Read by worker threads (Synchronize, Queue), so it is atomic.
std::atomic<TMessageLoop*> currentLoop{nullptr};

bool IsUserInput(TWindowEventKind kind) {
    switch (kind) {
    case weMouseDown:
    case weMouseUp:
    case weMouseMove:
    case weKeyDown:
    case weKeyUp:
    case weCloseRequest:
        return true;
    default:
        return false;
    }
}
std::atomic<TMessageTarget> lastTarget{0};

// How long a round must stay quiet before an idle call runs.
constexpr int IdleCallQuietMs = 5;

// What a main thread waiting for a worker sleeps on: bumped by every hand-off and every Wake. It lives
// for the whole process (threads may end after the loop has gone), so it is never destroyed.
struct THandOffSignal {
    std::mutex mutex;
    std::condition_variable changed;
    std::uint64_t generation = 0;

    std::uint64_t Generation() {
        std::lock_guard lock(mutex);
        return generation;
    }
    void Bump() {
        {
            std::lock_guard lock(mutex);
            ++generation;
        }
        changed.notify_all();
    }
    void WaitPast(std::uint64_t seen) {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return generation != seen; });
    }
};

THandOffSignal& HandOffSignal() {
    static THandOffSignal* signal = new THandOffSignal;
    return *signal;
}

} // namespace

std::uint32_t TickCount() {
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

void WakeHandOffWaiters() {
    HandOffSignal().Bump();
}

struct TMessageLoop::TSyncCall {
    std::function<void()> call;
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::exception_ptr error;

    void Finish(std::exception_ptr e) {
        {
            std::lock_guard lock(mutex);
            error = std::move(e);
            finished = true;
        }
        done.notify_all();
    }
};

TMessageLoop::TMessageLoop(std::unique_ptr<TWindowSystem> windowSystem)
    : windowSystem_(std::move(windowSystem)), mainThread_(std::this_thread::get_id()) {
    currentLoop.store(this);
}

TMessageLoop::~TMessageLoop() {
    std::vector<std::shared_ptr<TSyncCall>> waiting;
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        waiting.swap(waiting_);
        posted_.clear();
    }
    for (auto& call : waiting) {
        // Made apart from the hand-over, so that no temporary of this thread shares the message with the
        // exception the worker takes.
        std::exception_ptr ended = std::make_exception_ptr(Exception("the application has ended"));
        call->Finish(std::move(ended));
    }
    windowSystem_.reset();
    TMessageLoop* self = this;
    currentLoop.compare_exchange_strong(self, nullptr);
}

// ---- Windows and events -----------------------------------------------------------------------------------

void TMessageLoop::RegisterHandler(TWindowHandle window, TWindowEventHandler* handler) {
    handlers_[window] = handler;
}

void TMessageLoop::UnregisterHandler(TWindowHandle window) {
    handlers_.erase(window);
    invalidated_.erase(std::remove(invalidated_.begin(), invalidated_.end(), window), invalidated_.end());
    unseen_.erase(std::remove(unseen_.begin(), unseen_.end(), window), unseen_.end());
}

TWindowEventHandler* TMessageLoop::HandlerOf(TWindowHandle window) const {
    auto it = handlers_.find(window);
    return it != handlers_.end() ? it->second : nullptr;
}

void TMessageLoop::InputEvent(const TWindowEvent& event) {
    if (event.Kind == weExpose) Invalidate(event.Window);
    if (event.Kind == weVisibilityChanged || event.Kind == weMapped) PaintWhatCanBeSeenAgain();
    TWindowEventHandler* handler = HandlerOf(event.Window);
    if (handler == nullptr) return;
    if (inputFilter_ && IsUserInput(event.Kind) && !inputFilter_(handler, event)) return;
    try {
        handler->HandleWindowEvent(event);
    } catch (...) {
        HandleException(std::current_exception());
    }
}

void TMessageLoop::Invalidate(TWindowHandle window) {
    if (window == 0 || HandlerOf(window) == nullptr) return;
    if (std::find(invalidated_.begin(), invalidated_.end(), window) == invalidated_.end())
        invalidated_.push_back(window);
}

// ---- Posted calls -----------------------------------------------------------------------------------------

void TMessageLoop::Post(std::function<void()> call) {
    {
        std::lock_guard lock(mutex_);
        if (closed_) return;
        posted_.push_back(TPosted{std::move(call), false});
    }
    Wake();
}

void TMessageLoop::Synchronize(std::function<void()> call) {
    if (IsMainThread()) {
        call();
        return;
    }
    auto sync = std::make_shared<TSyncCall>();
    sync->call = std::move(call);
    {
        std::lock_guard lock(mutex_);
        if (closed_) throw Exception("the application has ended");
        waiting_.push_back(sync);
        posted_.push_back(TPosted{[this, sync] {
                                      std::exception_ptr error;
                                      try {
                                          sync->call();
                                      } catch (...) {
                                          error = std::current_exception();
                                      }
                                      {
                                          std::lock_guard lock(mutex_);
                                          waiting_.erase(std::remove(waiting_.begin(), waiting_.end(), sync),
                                                         waiting_.end());
                                      }
                                      sync->Finish(std::move(error));
                                  },
                                  true});
    }
    Wake();
    std::exception_ptr error;
    {
        std::unique_lock lock(sync->mutex);
        sync->done.wait(lock, [&] { return sync->finished; });
        // Only this thread keeps the exception from here on: the main thread may free the record any time.
        error = std::move(sync->error);
    }
    if (error) std::rethrow_exception(error);
}

void TMessageLoop::Wake() {
    wake_.Signal();
    WakeHandOffWaiters();
}

bool TMessageLoop::ServePostedCalls() {
    // Only the calls that were there when the round began: a call that posts another does not starve the
    // events.
    std::size_t count;
    {
        std::lock_guard lock(mutex_);
        count = posted_.size();
    }
    for (std::size_t i = 0; i < count; ++i) {
        std::function<void()> call;
        {
            std::lock_guard lock(mutex_);
            if (posted_.empty()) break;
            call = std::move(posted_.front().call);
            posted_.pop_front();
        }
        try {
            call();
        } catch (...) {
            HandleException(std::current_exception());
        }
    }
    return count > 0;
}

bool TMessageLoop::ServeHandOffs() {
    bool any = false;
    for (;;) {
        std::function<void()> call;
        {
            std::lock_guard lock(mutex_);
            auto it =
                std::find_if(posted_.begin(), posted_.end(), [](const TPosted& p) { return p.handOff; });
            if (it == posted_.end()) break;
            call = std::move(it->call);
            posted_.erase(it);
        }
        any = true;
        // A hand-off carries its own exception back to its worker.
        call();
    }
    return any;
}

void TMessageLoop::ServeHandOffsUntil(const std::function<bool()>& done) {
    THandOffSignal& signal = HandOffSignal();
    for (;;) {
        const std::uint64_t seen = signal.Generation();
        if (done()) return;
        if (ServeHandOffs()) continue;
        signal.WaitPast(seen);
    }
}

// ---- Message targets and timers ---------------------------------------------------------------------------

TMessageTarget TMessageLoop::AllocateMessageTarget(TMessageHandler handler) {
    const TMessageTarget target = ++lastTarget;
    targets_[target] = std::make_shared<TTarget>(TTarget{std::move(handler)});
    return target;
}

void TMessageLoop::ReleaseMessageTarget(TMessageTarget target) {
    targets_.erase(target);
    timers_.erase(
        std::remove_if(timers_.begin(), timers_.end(), [&](const TTimer& t) { return t.target == target; }),
        timers_.end());
}

bool TMessageLoop::PostMessage(TMessageTarget target, std::uint32_t msg, std::uintptr_t wParam,
                               std::intptr_t lParam) {
    const TMessage message{msg, wParam, lParam, TickCount()};
    {
        std::lock_guard lock(mutex_);
        if (closed_) return false;
        posted_.push_back(TPosted{[this, target, message] { Dispatch(target, message); }, false});
    }
    Wake();
    return true;
}

void TMessageLoop::Dispatch(TMessageTarget target, const TMessage& message) {
    auto it = targets_.find(target);
    if (it == targets_.end()) return;
    // Held for the call: the handler may release its own target.
    std::shared_ptr<TTarget> keep = it->second;
    keep->handler(message);
}

void TMessageLoop::SetTimer(TMessageTarget target, std::uintptr_t id, std::uint32_t milliseconds) {
    KillTimer(target, id);
    if (targets_.count(target) == 0) return;
    timers_.push_back(
        TTimer{target, id, std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds)});
}

void TMessageLoop::KillTimer(TMessageTarget target, std::uintptr_t id) {
    timers_.erase(std::remove_if(timers_.begin(), timers_.end(),
                                 [&](const TTimer& t) { return t.target == target && t.id == id; }),
                  timers_.end());
}

bool TMessageLoop::ServeDueTimers() {
    const auto now = std::chrono::steady_clock::now();
    std::vector<TTimer> due;
    for (auto it = timers_.begin(); it != timers_.end();) {
        if (it->due <= now) {
            due.push_back(*it);
            it = timers_.erase(it);
        } else {
            ++it;
        }
    }
    for (const TTimer& timer : due) {
        try {
            Dispatch(timer.target, TMessage{wmTimer, timer.id, 0, TickCount()});
        } catch (...) {
            HandleException(std::current_exception());
        }
    }
    return !due.empty();
}

int TMessageLoop::TimeoutWithTimers(int timeoutMs) const {
    if (timers_.empty()) return timeoutMs;
    auto first = timers_.front().due;
    for (const TTimer& t : timers_)
        first = std::min(first, t.due);
    const auto left = first - std::chrono::steady_clock::now();
    // Rounded up: waking a little early would only spin.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    const int wait = static_cast<int>(std::clamp<long long>(ms, 0, 1 << 30));
    return timeoutMs < 0 ? wait : std::min(wait, timeoutMs);
}

void TMessageLoop::PaintWhatCanBeSeenAgain() {
    for (auto it = unseen_.begin(); it != unseen_.end();) {
        if (windowSystem_->WindowCanBeSeen(*it)) {
            Invalidate(*it);
            it = unseen_.erase(it);
        } else {
            ++it;
        }
    }
}

bool TMessageLoop::PaintInvalidated() {
    if (invalidated_.empty()) return false;
    std::vector<TWindowHandle> windows;
    windows.swap(invalidated_);
    // The storage goes back to the list when no paint asked for another meanwhile, so a steady paint
    // allocates nothing.
    TFinally giveBack([&] {
        windows.clear();
        if (invalidated_.empty()) invalidated_.swap(windows);
    });
    for (TWindowHandle window : windows) {
        // A handler may have gone while an earlier window painted.
        TWindowEventHandler* handler = HandlerOf(window);
        if (handler == nullptr) continue;
        // Nobody would see it (a minimised window keeps changing, a turning sphere at 50 frames a second):
        // the paint waits until the window can be seen, and then shows the state of that moment.
        if (!windowSystem_->WindowCanBeSeen(window)) {
            if (std::find(unseen_.begin(), unseen_.end(), window) == unseen_.end()) unseen_.push_back(window);
            continue;
        }
        TWindowEvent paint;
        paint.Kind = wePaint;
        paint.Window = window;
        try {
            handler->HandleWindowEvent(paint);
        } catch (...) {
            HandleException(std::current_exception());
        }
    }
    windowSystem_->Flush();
    return true;
}

// ---- Running ----------------------------------------------------------------------------------------------

bool TMessageLoop::ServeRound() {
    wake_.Drain();
    bool served = windowSystem_->ProcessPendingEvents();
    served |= ServePostedCalls();
    served |= ServeDueTimers();
    if (!served && !windowSystem_->EventsPending()) served = PaintInvalidated();
    windowSystem_->Flush();
    return served;
}

void TMessageLoop::ServeWithoutEvents() {
    ServePostedCalls();
    ServeDueTimers();
    PaintInvalidated();
    windowSystem_->Flush();
}

bool TMessageLoop::Pending() {
    if (!invalidated_.empty() || windowSystem_->EventsPending()) return true;
    const auto now = std::chrono::steady_clock::now();
    for (const TTimer& t : timers_)
        if (t.due <= now) return true;
    std::lock_guard lock(mutex_);
    return !posted_.empty();
}

void TMessageLoop::ProcessMessages() {
    while (ServeRound()) {
    }
}

void TMessageLoop::HandleMessage(int timeoutMs) {
    if (ServeRound()) return;
    if (!idleCalls_.empty()) {
        // What was just mapped is exposed by the server a moment later: a short wait lets those paints
        // come first.
        windowSystem_->WaitForEvents(
            wake_,
            TimeoutWithTimers(timeoutMs >= 0 ? std::min(timeoutMs, IdleCallQuietMs) : IdleCallQuietMs));
        if (ServeRound()) return;
        std::function<void()> call = std::move(idleCalls_.front());
        idleCalls_.pop_front();
        try {
            call();
        } catch (...) {
            HandleException(std::current_exception());
        }
        return;
    }
    if (idleHandler_) {
        // A copy: the handler may replace or clear itself.
        const TIdleHandler idle = idleHandler_;
        bool done = true;
        try {
            done = idle();
        } catch (...) {
            HandleException(std::current_exception());
        }
        if (!done) return;
    }
    windowSystem_->WaitForEvents(wake_, TimeoutWithTimers(timeoutMs));
    ServeRound();
}

void TMessageLoop::RunUntil(const std::function<bool()>& done) {
    while (!done())
        HandleMessage(-1);
}

void TMessageLoop::HandleException(std::exception_ptr error) {
    if (exceptionHandler_) {
        try {
            exceptionHandler_(error);
            return;
        } catch (...) {
            // The report itself failed: fall back to standard error with the original error.
        }
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        WriteConsoleText(csError, std::string("tablets: ") + e.what() + "\n");
    } catch (...) {
        WriteConsoleText(csError, "tablets: unknown exception\n");
    }
}

TMessageLoop* CurrentMessageLoop() {
    return currentLoop.load();
}

TMessageLoop& MessageLoop() {
    TMessageLoop* loop = currentLoop.load();
    if (loop == nullptr) throw Exception("no window system: the application is not initialised");
    return *loop;
}

void InputWindowEvent(const TWindowEvent& event) {
    if (TMessageLoop* loop = currentLoop.load()) loop->InputEvent(event);
}
