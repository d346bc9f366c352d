// The loop's wake-up on Windows: a manual-reset event, signalled until the loop drains it, so a signal
// that comes while the loop is busy still ends its next wait.
#include "Toolkit/LoopWakeup.h"

#include "Toolkit/Classes.h"
#include "Toolkit/Win32/Win32Api.h"
#include "Toolkit/Win32/Win32Errors.h"

namespace {

HANDLE EventOf(std::intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

} // namespace

TLoopWakeup::TLoopWakeup() {
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (event == nullptr) throw EOSError(LastErrorText());
    handle_ = reinterpret_cast<std::intptr_t>(event);
}

TLoopWakeup::~TLoopWakeup() {
    CloseHandle(EventOf(handle_));
}

void TLoopWakeup::Signal() {
    SetEvent(EventOf(handle_));
}

void TLoopWakeup::Drain() {
    ResetEvent(EventOf(handle_));
}

void TLoopWakeup::Wait(int timeoutMs) const {
    WaitForSingleObject(EventOf(handle_), timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs));
}
