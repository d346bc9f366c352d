// The main loop: it serves the backend's events, then posted calls (thread hand-offs, posted messages),
// and when nothing else is pending paints the invalidated windows, any number of invalidations of a window
// giving one paint. It waits with poll() on the window system and a wake-up descriptor that other threads
// write to. Modal dialogs run the same loop nested.
#pragma once

#include "Toolkit/WindowSystem.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class TMessageLoop {
public:
    using TExceptionHandler = std::function<void(std::exception_ptr)>;

    // Becomes the current loop of the process (CurrentMessageLoop); owns the backend.
    explicit TMessageLoop(std::unique_ptr<TWindowSystem> windowSystem);
    // Fails the calls that still wait in Synchronize, so no worker stays blocked.
    ~TMessageLoop();
    TMessageLoop(const TMessageLoop&) = delete;
    TMessageLoop& operator=(const TMessageLoop&) = delete;

    TWindowSystem& WindowSystem() { return *windowSystem_; }
    bool IsMainThread() const { return std::this_thread::get_id() == mainThread_; }

    // ---- Windows and their events (main thread) ----
    void RegisterHandler(TWindowHandle window, TWindowEventHandler* handler);
    // Also forgets a pending paint of the window.
    void UnregisterHandler(TWindowHandle window);
    TWindowEventHandler* HandlerOf(TWindowHandle window) const;
    // Delivers a backend event: exposures become invalidations; the rest goes to the window's handler at
    // once. An exception escaping the handler goes to the exception handler.
    void InputEvent(const TWindowEvent& event);
    // Marks the window for one paint when the queue is otherwise empty.
    void Invalidate(TWindowHandle window);

    // ---- Posted calls (any thread) ----
    // Runs `call` on the main thread after the pending events; wakes the loop.
    void Post(std::function<void()> call);
    // Runs `call` on the main thread and waits for it; its exception is raised here. Runs it directly
    // when called on the main thread.
    void Synchronize(std::function<void()> call);
    // Wakes a waiting loop.
    void Wake();

    // ---- Running (main thread) ----
    // Serves events, posted calls and paints until nothing is pending; never waits.
    void ProcessMessages();
    // One round: serve what is pending, or wait for something and serve it. `timeoutMs` limits the wait
    // (-1: none).
    void HandleMessage(int timeoutMs = -1);
    // Rounds until `done()` is true.
    void RunUntil(const std::function<bool()>& done);
    // True when events, posted calls or paints are waiting.
    bool Pending();

    // Where an exception escaping a handler, posted call or paint goes. Without one it is printed on stderr.
    void SetExceptionHandler(TExceptionHandler handler) { exceptionHandler_ = std::move(handler); }
    void HandleException(std::exception_ptr error);

private:
    bool ServeRound();
    bool ServePostedCalls();
    bool PaintInvalidated();
    void DrainWake();

    std::unique_ptr<TWindowSystem> windowSystem_;
    std::thread::id mainThread_;
    int wakeFd_ = -1;
    std::map<TWindowHandle, TWindowEventHandler*> handlers_;
    std::vector<TWindowHandle> invalidated_; // in order of first invalidation
    std::mutex mutex_;
    bool closed_ = false; // guarded by mutex_
    std::deque<std::function<void()>> posted_;
    TExceptionHandler exceptionHandler_;
    struct TSyncCall;
    std::vector<std::shared_ptr<TSyncCall>> waiting_; // guarded by mutex_
};

// The loop of the process, or nullptr before the application is initialised.
TMessageLoop* CurrentMessageLoop();
// The current loop; raises Exception when there is none.
TMessageLoop& MessageLoop();
// For backends: hands an event to the current loop.
void InputWindowEvent(const TWindowEvent& event);
