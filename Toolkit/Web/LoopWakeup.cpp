// The loop's wake-up in the browser: a word of the program's shared memory, non-zero while signalled.
// Threads that wait on it (the headless backend's loop) sleep on it as a futex; the page's loop, which
// waits in the page's own event loop (Toolkit/Web/WebWindowSystem.cpp), is woken through the page, the
// call carried to the main thread when a worker signals.
#include "Toolkit/LoopWakeup.h"

#include <emscripten.h>
#include <emscripten/threading.h>

#include <atomic>
#include <climits>
#include <cmath>
#include <cstdint>

namespace {

std::atomic<std::uint32_t>* Word(std::intptr_t handle) {
    return reinterpret_cast<std::atomic<std::uint32_t>*>(handle);
}

} // namespace

TLoopWakeup::TLoopWakeup() {
    handle_ = reinterpret_cast<std::intptr_t>(new std::atomic<std::uint32_t>(0));
}

TLoopWakeup::~TLoopWakeup() {
    delete Word(handle_);
}

void TLoopWakeup::Signal() {
    std::atomic<std::uint32_t>* word = Word(handle_);
    word->store(1);
    emscripten_futex_wake(word, INT_MAX);
    if (emscripten_is_main_browser_thread()) {
        EM_ASM({
            if (Module['tabletsPage']) Module['tabletsPage'].wake();
        });
    } else {
        MAIN_THREAD_ASYNC_EM_ASM({
            if (Module['tabletsPage']) Module['tabletsPage'].wake();
        });
    }
}

void TLoopWakeup::Drain() {
    Word(handle_)->store(0);
}

void TLoopWakeup::Wait(int timeoutMs) const {
    emscripten_futex_wait(Word(handle_), 0, timeoutMs < 0 ? INFINITY : static_cast<double>(timeoutMs));
}
