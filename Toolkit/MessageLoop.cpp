// The main loop: events first, then posted calls, then (when nothing else waits) coalesced paints.
#include "Toolkit/MessageLoop.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {
TMessageLoop* currentLoop = nullptr;
} // namespace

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
    wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd_ < 0) throw EOSError(std::strerror(errno));
    currentLoop = this;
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
    close(wakeFd_);
    if (currentLoop == this) currentLoop = nullptr;
}

// ---- Windows and events -----------------------------------------------------------------------------------

void TMessageLoop::RegisterHandler(TWindowHandle window, TWindowEventHandler* handler) {
    handlers_[window] = handler;
}

void TMessageLoop::UnregisterHandler(TWindowHandle window) {
    handlers_.erase(window);
    invalidated_.erase(std::remove(invalidated_.begin(), invalidated_.end(), window), invalidated_.end());
}

TWindowEventHandler* TMessageLoop::HandlerOf(TWindowHandle window) const {
    auto it = handlers_.find(window);
    return it != handlers_.end() ? it->second : nullptr;
}

void TMessageLoop::InputEvent(const TWindowEvent& event) {
    if (event.Kind == weExpose) {
        Invalidate(event.Window);
        return;
    }
    TWindowEventHandler* handler = HandlerOf(event.Window);
    if (handler == nullptr) return;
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
        posted_.push_back(std::move(call));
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
        posted_.push_back([this, sync] {
            std::exception_ptr error;
            try {
                sync->call();
            } catch (...) {
                error = std::current_exception();
            }
            {
                std::lock_guard lock(mutex_);
                waiting_.erase(std::remove(waiting_.begin(), waiting_.end(), sync), waiting_.end());
            }
            sync->Finish(std::move(error));
        });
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
    const std::uint64_t one = 1;
    // A full counter (EAGAIN) already means "awake"; nothing else can fail on an eventfd.
    [[maybe_unused]] ssize_t written = write(wakeFd_, &one, sizeof one);
}

void TMessageLoop::DrainWake() {
    std::uint64_t count = 0;
    [[maybe_unused]] ssize_t got = read(wakeFd_, &count, sizeof count);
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
            call = std::move(posted_.front());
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

bool TMessageLoop::PaintInvalidated() {
    if (invalidated_.empty()) return false;
    std::vector<TWindowHandle> windows;
    windows.swap(invalidated_);
    for (TWindowHandle window : windows) {
        // A handler may have gone while an earlier window painted.
        TWindowEventHandler* handler = HandlerOf(window);
        if (handler == nullptr) continue;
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
    DrainWake();
    bool served = windowSystem_->ProcessPendingEvents();
    served |= ServePostedCalls();
    if (!served && !windowSystem_->EventsPending()) served = PaintInvalidated();
    windowSystem_->Flush();
    return served;
}

bool TMessageLoop::Pending() {
    if (!invalidated_.empty() || windowSystem_->EventsPending()) return true;
    std::lock_guard lock(mutex_);
    return !posted_.empty();
}

void TMessageLoop::ProcessMessages() {
    while (ServeRound()) {
    }
}

void TMessageLoop::HandleMessage(int timeoutMs) {
    if (ServeRound()) return;
    windowSystem_->WaitForEvents(wakeFd_, timeoutMs);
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
            // The report itself failed: fall back to stderr with the original error.
        }
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tablets: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "tablets: unknown exception\n");
    }
}

TMessageLoop* CurrentMessageLoop() {
    return currentLoop;
}

TMessageLoop& MessageLoop() {
    if (currentLoop == nullptr) throw Exception("no window system: the application is not initialised");
    return *currentLoop;
}

void InputWindowEvent(const TWindowEvent& event) {
    if (currentLoop != nullptr) currentLoop->InputEvent(event);
}
