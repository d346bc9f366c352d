// Thread ids and priorities on Windows. The system's seven thread priorities match the toolkit's seven one
// for one, and are relative to the process's priority class already, so no base is needed.
#include "Toolkit/ThreadSystem.h"

#include "Toolkit/Win32/Win32Api.h"
#include "Toolkit/Win32/Win32Errors.h"

namespace {

constexpr int systemPriorities[] = {
    THREAD_PRIORITY_IDLE,          THREAD_PRIORITY_LOWEST,       THREAD_PRIORITY_BELOW_NORMAL,
    THREAD_PRIORITY_NORMAL,        THREAD_PRIORITY_ABOVE_NORMAL, THREAD_PRIORITY_HIGHEST,
    THREAD_PRIORITY_TIME_CRITICAL,
};

} // namespace

TThreadID CurrentThreadID() {
    return GetCurrentThreadId();
}

int ProcessPriorityBase() {
    return 0;
}

void SetSystemThreadPriority(TThreadID thread, int, TThreadPriority priority) {
    HANDLE handle =
        OpenThread(THREAD_SET_INFORMATION | THREAD_QUERY_INFORMATION, FALSE, static_cast<DWORD>(thread));
    if (handle == nullptr) throw EOSError(LastErrorText());
    const BOOL done = ::SetThreadPriority(handle, systemPriorities[priority]);
    const DWORD error = GetLastError();
    CloseHandle(handle);
    if (!done) throw EOSError(SystemErrorText(error));
}
