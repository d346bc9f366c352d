// Thread ids and priorities on Linux: the kernel's thread id, priorities as per-thread nice values.
#include "Toolkit/ThreadSystem.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Nice offsets from the process's own value, tpIdle .. tpTimeCritical.
constexpr int niceOffsets[] = {19, 10, 5, 0, -5, -10, -20};

} // namespace

TThreadID CurrentThreadID() {
    return gettid();
}

int ProcessPriorityBase() {
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, 0);
    return errno == 0 ? nice : 0;
}

void SetSystemThreadPriority(TThreadID thread, int base, TThreadPriority priority) {
    const int nice = std::clamp(base + niceOffsets[priority], -20, 19);
    if (setpriority(PRIO_PROCESS, static_cast<id_t>(thread), nice) != 0) throw EOSError(std::strerror(errno));
}
