// Thread ids and priorities in the browser: a thread is a worker of the page, known by its pthread id.
// The browser schedules its workers itself and offers no priorities, so every priority is taken as asked
// and changes nothing.
#include "Toolkit/ThreadSystem.h"

#include <pthread.h>

TThreadID CurrentThreadID() {
    return static_cast<TThreadID>(reinterpret_cast<std::uintptr_t>(pthread_self()));
}

int ProcessPriorityBase() {
    return 0;
}

void SetSystemThreadPriority(TThreadID, int, TThreadPriority) {}
