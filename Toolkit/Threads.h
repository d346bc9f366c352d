// The thread class: a worker created suspended, resumed, suspended and resumed again at its wait points,
// asked to terminate and waited for, with a scheduling priority, and the synchronous hand-off of a call to
// the main thread.
#pragma once

#include "Toolkit/Classes.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

enum TThreadPriority { tpIdle, tpLowest, tpLower, tpNormal, tpHigher, tpHighest, tpTimeCritical };

// The system's id of a thread: the kernel's on Linux (as in /proc/self/task), the thread id on Windows.
using TThreadID = std::int64_t;

// A worker thread running Execute. The system thread exists from construction on, parked until the
// first Resume; Execute runs from then on unless the thread was asked to terminate first.
//
// Suspending takes effect at the worker's wait points (WaitUntil and ParkWhileSuspended): a worker is
// never stopped while it holds a lock or half-way through its work.
//
// A derived class ends its thread in its own destructor (Terminate, Resume, WaitFor): Execute must not
// run on while the derived part is being destroyed. The base destructor does the same for a thread that
// is still running, which is only sound when Execute has not started.
class TThread : public TObject {
    TABLETS_CLASS(TThread)
public:
    TThread();
    ~TThread() override;
    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;

    // Lets the worker run (the first call starts Execute); wakes it when it is parked.
    void Resume();
    // Asks the worker to park at its next wait point until Resume.
    void Suspend();
    bool Suspended() const;
    // Asks Execute to end; wakes a waiting or parked worker so that it sees the request.
    void Terminate();
    bool Terminated() const { return terminated_.load(); }
    bool Finished() const { return finished_.load(); }
    // Blocks until the thread function has returned. On the main thread it keeps serving the hand-offs of
    // workers (nothing else), so a worker blocked in Synchronize can complete it. Raises Exception when a
    // thread waits for itself, or for a thread that was never resumed nor terminated.
    void WaitFor();

    // Scheduling priority relative to the process: tpNormal is the process's own, the lower ones are
    // nicer. On Linux the higher ones need the right to raise priorities (EOSError otherwise, the priority
    // kept); Windows grants them within the process's priority class.
    TThreadPriority Priority() const;
    void SetPriority(TThreadPriority priority);

    TThreadID ThreadID() const { return tid_; }
    // What escaped Execute, if anything.
    std::exception_ptr FatalException() const;

    // For an owner that must let go without waiting (its worker may be blocked on the owner itself): asks
    // the thread to terminate, resumes it, and frees this object once Execute has returned, at once if it
    // has, else from the thread as it ends. The object must have been made with new and be owned by no one
    // any more.
    void FreeWhenFinished();

protected:
    virtual void Execute() = 0;
    // Runs `call` on the main thread and blocks until it ran; its exception comes back here.
    void Synchronize(std::function<void()> call);
    // Sleeps until `deadline`, or until Terminate, Suspend or Resume is called; parks while suspended
    // first. Returns early on any of those: the caller checks its own conditions again.
    void WaitUntil(std::chrono::steady_clock::time_point deadline);
    // Parks while the thread is suspended and not asked to terminate; true when it parked.
    bool ParkWhileSuspended();

private:
    void Run();

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool suspended_ = true;         // guarded by mutex_
    bool resumed_ = false;          // guarded by mutex_: Resume was called at least once
    bool freeWhenFinished_ = false; // guarded by mutex_
    std::atomic<bool> terminated_{false};
    std::atomic<bool> finished_{false};
    TThreadPriority priority_ = tpNormal; // guarded by mutex_
    int basePriority_ = 0;                // the process's own when the thread was made, in the system's terms
    TThreadID tid_ = 0;
    std::exception_ptr fatal_; // guarded by mutex_
    std::thread thread_;
};
