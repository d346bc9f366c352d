// The thread class over std::thread: parking, termination, the wait for the end that serves hand-offs.
// Thread ids and priorities are the system's (ThreadSystem.h).
#include "Toolkit/Threads.h"

#include "Toolkit/MessageLoop.h"
#include "Toolkit/ThreadSystem.h"

TThread::TThread() {
    basePriority_ = ProcessPriorityBase();
    thread_ = std::thread([this] { Run(); });
    // The id is known once the thread has started: priorities and statistics need it from here on.
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return tid_ != 0; });
}

TThread::~TThread() {
    if (!Finished()) {
        Terminate();
        Resume();
        WaitFor();
    }
    if (thread_.joinable()) thread_.join();
}

void TThread::Run() {
    {
        std::lock_guard lock(mutex_);
        tid_ = CurrentThreadID();
    }
    changed_.notify_all();
    bool run;
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return resumed_ || terminated_.load(); });
        run = !terminated_.load();
    }
    if (run) {
        try {
            Execute();
        } catch (...) {
            std::lock_guard lock(mutex_);
            fatal_ = std::current_exception();
        }
    }
    bool freeSelf;
    {
        std::lock_guard lock(mutex_);
        finished_ = true;
        freeSelf = freeWhenFinished_;
    }
    changed_.notify_all();
    WakeHandOffWaiters();
    if (freeSelf) {
        thread_.detach();
        delete this;
    }
}

void TThread::FreeWhenFinished() {
    Terminate();
    Resume();
    {
        std::lock_guard lock(mutex_);
        if (!finished_) {
            freeWhenFinished_ = true;
            return;
        }
    }
    delete this;
}

void TThread::Resume() {
    {
        std::lock_guard lock(mutex_);
        suspended_ = false;
        resumed_ = true;
    }
    changed_.notify_all();
}

void TThread::Suspend() {
    {
        std::lock_guard lock(mutex_);
        suspended_ = true;
    }
    changed_.notify_all();
}

bool TThread::Suspended() const {
    std::lock_guard lock(mutex_);
    return suspended_;
}

void TThread::Terminate() {
    {
        // Under the lock, so that a worker between its check and its wait cannot miss it.
        std::lock_guard lock(mutex_);
        terminated_ = true;
    }
    changed_.notify_all();
}

void TThread::WaitFor() {
    if (std::this_thread::get_id() == thread_.get_id())
        throw Exception("Thread Error: a thread cannot wait for its own end");
    {
        std::lock_guard lock(mutex_);
        if (!resumed_ && !terminated_) throw Exception("Thread Error: the thread was never started");
    }
    TMessageLoop* loop = CurrentMessageLoop();
    if (loop != nullptr && loop->IsMainThread()) {
        loop->ServeHandOffsUntil([this] { return Finished(); });
    } else {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return finished_.load(); });
    }
}

TThreadPriority TThread::Priority() const {
    std::lock_guard lock(mutex_);
    return priority_;
}

void TThread::SetPriority(TThreadPriority priority) {
    std::lock_guard lock(mutex_);
    if (priority == priority_) return;
    if (!Finished()) SetSystemThreadPriority(tid_, basePriority_, priority);
    priority_ = priority;
}

std::exception_ptr TThread::FatalException() const {
    std::lock_guard lock(mutex_);
    return fatal_;
}

void TThread::Synchronize(std::function<void()> call) {
    MessageLoop().Synchronize(std::move(call));
}

void TThread::WaitUntil(std::chrono::steady_clock::time_point deadline) {
    ParkWhileSuspended();
    std::unique_lock lock(mutex_);
    if (terminated_ || suspended_) return;
    // Any Resume, Suspend or Terminate ends the wait: each notifies after changing state under the lock.
    changed_.wait_until(lock, deadline);
}

bool TThread::ParkWhileSuspended() {
    std::unique_lock lock(mutex_);
    if (!suspended_ || terminated_) return false;
    changed_.wait(lock, [this] { return !suspended_ || terminated_.load(); });
    return true;
}
