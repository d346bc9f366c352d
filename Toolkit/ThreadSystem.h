// What the thread class needs of the operating system: thread ids and scheduling priorities. Realised in
// Toolkit/Posix/ (per-thread nice values) and Toolkit/Win32/ (the system's thread priorities).
#pragma once

#include "Toolkit/Threads.h"

// The calling thread's id.
TThreadID CurrentThreadID();
// The process's own priority, in the system's terms, that tpNormal stands for.
int ProcessPriorityBase();
// Gives the running thread `thread` the priority `priority` relative to `base`; raises EOSError when the
// system refuses.
void SetSystemThreadPriority(TThreadID thread, int base, TThreadPriority priority);
