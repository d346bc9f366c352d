// X error handling.
#include "Toolkit/X11/X11Errors.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {
TX11ErrorTrap* innermostTrap = nullptr;

std::string ErrorText(Display* display, const XErrorEvent& error) {
    char text[256] = {0};
    XGetErrorText(display, error.error_code, text, sizeof text);
    return Format("%s (request %d.%d)", text, error.request_code, error.minor_code);
}

struct THeldError {
    std::string text;
    XID resource;
};
std::vector<THeldError> heldErrors;
// A burst beyond this (a flood of errors of one mistake) is printed as it comes rather than held.
constexpr std::size_t maxHeldErrors = 64;

void PrintError(const std::string& text) {
    std::fprintf(stderr, "tablets: X error: %s\n", text.c_str());
}

int ReportStrayError(Display* display, XErrorEvent* error) {
    std::string text = ErrorText(display, *error);
    if (heldErrors.size() < maxHeldErrors)
        heldErrors.push_back({std::move(text), error->resourceid});
    else
        PrintError(text);
    return 0;
}

// Returning hands over to the exit handler, which ends the process; the line is printed there.
int LostConnection(Display*) {
    return 0;
}

[[noreturn]] void EndForLostConnection() {
    static const char line[] = "tablets: lost the connection to the X server\n";
    // Only async-signal-safe calls: the process is in an undefined state of Xlib.
    [[maybe_unused]] ssize_t n = write(STDERR_FILENO, line, sizeof line - 1);
    _exit(1);
}

void ExitOnLostConnection(Display*, void*) {
    EndForLostConnection();
}

int LostConnectionWhileOpening(Display*) {
    EndForLostConnection();
}

// The connection watched while a call that may crash on a lost server runs, and the crash handling it
// replaced.
int watchedConnection = -1;
struct sigaction previousSegv {};
struct sigaction previousBus {};

void CrashDuringWatchedCall(int signal) {
    // Closed by the server: the end of the stream, with nothing left unread before it.
    char byte = 0;
    const ssize_t n = recv(watchedConnection, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
        EndForLostConnection();
    // Not the server's doing: the crash goes on as it would have without the watch.
    sigaction(SIGSEGV, &previousSegv, nullptr);
    sigaction(SIGBUS, &previousBus, nullptr);
    raise(signal);
}
} // namespace

int X11TrapHandler(Display* display, XErrorEvent* error) {
    TX11ErrorTrap* trap = innermostTrap;
    if (trap == nullptr) return ReportStrayError(display, error);
    if (trap->errorCode_ == 0) {
        trap->errorCode_ = error->error_code;
        trap->errorText_ = ErrorText(display, *error);
    }
    return 0;
}

TX11ErrorTrap::TX11ErrorTrap(Display* display) : display_(display), outer_(innermostTrap) {
    XSync(display_, False);
    innermostTrap = this;
    previous_ = XSetErrorHandler(X11TrapHandler);
}

TX11ErrorTrap::~TX11ErrorTrap() {
    XSync(display_, False);
    XSetErrorHandler(previous_);
    innermostTrap = outer_;
}

int TX11ErrorTrap::ErrorCode() {
    XSync(display_, False);
    return errorCode_;
}

void TX11ErrorTrap::Check(const std::string& what) {
    if (ErrorCode() != 0) throw Exception(what + ": " + errorText_);
}

void InstallX11OpeningErrorHandler() {
    XSetIOErrorHandler(LostConnectionWhileOpening);
}

void InstallX11ErrorHandlers(Display* display) {
    XSetErrorHandler(ReportStrayError);
    XSetIOErrorHandler(LostConnection);
    XSetIOErrorExitHandler(display, ExitOnLostConnection, nullptr);
}

void PrintHeldX11Errors(const std::function<bool(XID)>& excused) {
    std::vector<THeldError> held;
    held.swap(heldErrors);
    for (const THeldError& error : held)
        if (!excused || !excused(error.resource)) PrintError(error.text);
}

void X11CallSurvivingALostServer(Display* display, const std::function<void()>& call) {
    if (display == nullptr || watchedConnection >= 0) {
        call();
        return;
    }
    struct sigaction watch {};
    watch.sa_handler = CrashDuringWatchedCall;
    sigemptyset(&watch.sa_mask);
    watchedConnection = ConnectionNumber(display);
    sigaction(SIGSEGV, &watch, &previousSegv);
    sigaction(SIGBUS, &watch, &previousBus);
    struct TRestore {
        ~TRestore() {
            sigaction(SIGSEGV, &previousSegv, nullptr);
            sigaction(SIGBUS, &previousBus, nullptr);
            watchedConnection = -1;
        }
    } restore;
    call();
}
