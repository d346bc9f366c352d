// The loop's wake-up on POSIX systems: a non-blocking eventfd, readable while signalled.
#include "Toolkit/LoopWakeup.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include "Toolkit/Classes.h"

TLoopWakeup::TLoopWakeup() {
    const int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (fd < 0) throw EOSError(std::strerror(errno));
    handle_ = fd;
}

TLoopWakeup::~TLoopWakeup() {
    close(static_cast<int>(handle_));
}

void TLoopWakeup::Signal() {
    const std::uint64_t one = 1;
    // A full counter (EAGAIN) already means "signalled"; nothing else can fail on an eventfd.
    [[maybe_unused]] ssize_t written = write(static_cast<int>(handle_), &one, sizeof one);
}

void TLoopWakeup::Drain() {
    std::uint64_t count = 0;
    [[maybe_unused]] ssize_t got = read(static_cast<int>(handle_), &count, sizeof count);
}

void TLoopWakeup::Wait(int timeoutMs) const {
    pollfd fd{static_cast<int>(handle_), POLLIN, 0};
    poll(&fd, 1, timeoutMs);
}
