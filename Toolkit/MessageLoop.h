// The main loop: it serves the backend's events, then posted calls (thread hand-offs, posted messages),
// then due timers, and when nothing else is pending paints the invalidated windows, any number of
// invalidations of a window giving one paint (a window that cannot be seen is painted once it can); with
// nothing at all to do it runs the idle handler. It waits on the window system and a wake-up (LoopWakeup.h)
// that other threads signal. Modal dialogs run the same loop nested; a main thread waiting for a worker to
// end serves the hand-offs alone.
#pragma once

#include "Toolkit/WindowSystem.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// ---- Posted messages
// ---------------------------------------------------------------------------------------

// A message for a message target (a window without a window: something that only receives posted messages
// and timers). Time is the tick count (TickCount()) at which it was posted or, for a timer, fired.
struct TMessage {
    std::uint32_t Msg = 0;
    std::uintptr_t WParam = 0;
    std::intptr_t LParam = 0;
    std::uint32_t Time = 0;
};
using TMessageHandler = std::function<void(const TMessage&)>;
using TMessageTarget = std::uint64_t; // 0 is no target

// What a target receives when its timer is due; WParam is the timer's id.
constexpr std::uint32_t wmTimer = 0x0113;

// The id of a message name for the whole process: the same name always gives the same id, from 0xC000 up.
// Any thread.
std::uint32_t RegisterMessage(const std::string& name);
// Milliseconds of the monotonic clock, wrapping at 2^32.
std::uint32_t TickCount();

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
    // Decides whether a user's input (mouse, keys, close requests) reaches a window's handler; nullptr lets
    // everything through. A modal form sets one for its time.
    using TInputFilter = std::function<bool(TWindowEventHandler* handler, const TWindowEvent& event)>;
    void SetInputFilter(TInputFilter filter) { inputFilter_ = std::move(filter); }
    const TInputFilter& InputFilter() const { return inputFilter_; }

    // ---- Posted calls (any thread) ----
    // Runs `call` on the main thread after the pending events; wakes the loop.
    void Post(std::function<void()> call);
    // Runs `call` on the main thread and waits for it; its exception is raised here. Runs it directly
    // when called on the main thread.
    void Synchronize(std::function<void()> call);
    // Wakes a waiting loop, and a main thread that waits for a worker (ServeHandOffsUntil).
    void Wake();

    // ---- Message targets (main thread, except PostMessage) ----
    // A new target whose messages go to `handler`. Handles are never reused, not even by another loop.
    TMessageTarget AllocateMessageTarget(TMessageHandler handler);
    // Forgets the target with its timers; its messages still queued are dropped. Safe from inside its
    // own handler, and for targets that are gone already.
    void ReleaseMessageTarget(TMessageTarget target);
    // Queues `msg` for the target, from any thread; false when the loop has ended.
    bool PostMessage(TMessageTarget target, std::uint32_t msg, std::uintptr_t wParam = 0,
                     std::intptr_t lParam = 0);
    // Sends the target one wmTimer message (WParam = id) once `milliseconds` have passed, unless killed
    // first; setting the same id again restarts it.
    void SetTimer(TMessageTarget target, std::uintptr_t id, std::uint32_t milliseconds);
    void KillTimer(TMessageTarget target, std::uintptr_t id);

    // ---- Idle work (main thread) ----
    // Runs when a round finds nothing to serve, before the loop waits; returns true when its work is done
    // (the loop may wait), false to be called again at once after the next round. Empty: none.
    using TIdleHandler = std::function<bool()>;
    void SetIdleHandler(TIdleHandler handler) { idleHandler_ = std::move(handler); }
    const TIdleHandler& IdleHandler() const { return idleHandler_; }
    // Runs `call` once, on a later round that finds nothing to serve and then nothing arriving for a few
    // milliseconds (the windows just shown have been painted), before the idle handler: work that may
    // wait until whatever the user is shown now is up. Calls run one per quiet round, in order.
    void PostIdle(std::function<void()> call) { idleCalls_.push_back(std::move(call)); }

    // ---- Running (main thread) ----
    // Serves events, posted calls and paints until nothing is pending; never waits.
    void ProcessMessages();
    // One round: serve what is pending, or wait for something and serve it. `timeoutMs` limits the wait
    // (-1: none).
    void HandleMessage(int timeoutMs = -1);
    // Rounds until `done()` is true.
    void RunUntil(const std::function<bool()>& done);
    // True when events, posted calls, due timers or paints are waiting.
    bool Pending();
    // Runs the hand-offs of worker threads that are waiting (Synchronize), and nothing else; true when it
    // ran any.
    bool ServeHandOffs();
    // Serves posted calls (hand-offs among them), due timers and paints, without asking the backend for
    // its events: what a backend does from inside a modal loop of the window system (a window being moved
    // or sized), which takes the native events itself and would otherwise starve the rest until it ends.
    // The backend hands the events it has translated meanwhile to InputWindowEvent first.
    void ServeWithoutEvents();
    // Serves hand-offs, and only them, until `done()` is true: what a main thread waiting for a worker
    // does, so that a worker blocked in a hand-off can finish. Between them it sleeps until a hand-off
    // arrives or someone calls Wake (or WakeHandOffWaiters).
    void ServeHandOffsUntil(const std::function<bool()>& done);

    // Where an exception escaping a handler, posted call or paint goes. Without one it is printed on stderr.
    void SetExceptionHandler(TExceptionHandler handler) { exceptionHandler_ = std::move(handler); }
    void HandleException(std::exception_ptr error);

private:
    struct TPosted {
        std::function<void()> call;
        bool handOff = false;
    };
    struct TTarget {
        TMessageHandler handler;
    };
    struct TTimer {
        TMessageTarget target;
        std::uintptr_t id;
        std::chrono::steady_clock::time_point due;
    };

    bool ServeRound();
    bool ServePostedCalls();
    bool ServeDueTimers();
    bool PaintInvalidated();
    // Invalidates again the windows whose paint waited because they could not be seen, where they can now.
    void PaintWhatCanBeSeenAgain();
    void Dispatch(TMessageTarget target, const TMessage& message);
    // Milliseconds until the first timer is due, capped by `timeoutMs` (-1: no cap).
    int TimeoutWithTimers(int timeoutMs) const;

    std::unique_ptr<TWindowSystem> windowSystem_;
    std::thread::id mainThread_;
    TLoopWakeup wake_;
    std::map<TWindowHandle, TWindowEventHandler*> handlers_;
    std::vector<TWindowHandle> invalidated_; // in order of first invalidation
    std::vector<TWindowHandle> unseen_;      // invalidated while they could not be seen
    std::mutex mutex_;
    bool closed_ = false;        // guarded by mutex_
    std::deque<TPosted> posted_; // guarded by mutex_
    TExceptionHandler exceptionHandler_;
    TInputFilter inputFilter_;
    TIdleHandler idleHandler_;
    std::deque<std::function<void()>> idleCalls_;
    std::map<TMessageTarget, std::shared_ptr<TTarget>> targets_;
    std::vector<TTimer> timers_;
    struct TSyncCall;
    std::vector<std::shared_ptr<TSyncCall>> waiting_; // guarded by mutex_
};

// The loop of the process, or nullptr before the application is initialised.
TMessageLoop* CurrentMessageLoop();
// The current loop; raises Exception when there is none.
TMessageLoop& MessageLoop();
// For backends: hands an event to the current loop.
void InputWindowEvent(const TWindowEvent& event);
// Wakes a main thread that waits in ServeHandOffsUntil (a thread that ends calls it). Any thread, any
// time: it needs no loop.
void WakeHandOffWaiters();
