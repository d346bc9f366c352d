// The main loop's wake-up: another thread signals it, the loop's wait ends. Platform-neutral in shape; an
// eventfd on POSIX systems (Toolkit/Posix/), an event object on Windows (Toolkit/Win32/). A backend waits
// on NativeHandle() beside its own event source; the headless backend waits on the wake-up alone.
#pragma once

#include <cstdint>

class TLoopWakeup {
public:
    // Raises EOSError when the system refuses the object.
    TLoopWakeup();
    ~TLoopWakeup();
    TLoopWakeup(const TLoopWakeup&) = delete;
    TLoopWakeup& operator=(const TLoopWakeup&) = delete;

    // Any thread. Signalling an already signalled wake-up changes nothing.
    void Signal();
    // The loop's thread: back to unsignalled, so the next wait blocks again.
    void Drain();
    // Blocks until signalled or `timeoutMs` passes (-1: no limit); does not drain.
    void Wait(int timeoutMs) const;

    // What a backend waits on: the file descriptor on POSIX, the event's HANDLE on Windows.
    std::intptr_t NativeHandle() const { return handle_; }

private:
    std::intptr_t handle_ = -1;
};
