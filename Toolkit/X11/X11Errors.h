// X errors: a trap that turns the errors of a few risky requests into exceptions, a handler that reports
// stray errors without ending the program, and the end of the program when the X server goes away.
#pragma once

#include "Toolkit/Classes.h"

#include <X11/Xlib.h>

#include <string>

// Catches the X errors of the requests made while it lives (nested traps: the innermost catches).
// Construction syncs, so errors of earlier requests are not taken for these.
class TX11ErrorTrap {
public:
    explicit TX11ErrorTrap(Display* display);
    ~TX11ErrorTrap();
    TX11ErrorTrap(const TX11ErrorTrap&) = delete;
    TX11ErrorTrap& operator=(const TX11ErrorTrap&) = delete;

    // Syncs and returns the code of the first error caught so far, 0 when none.
    int ErrorCode();
    // Syncs; raises Exception "<what>: <the X error's text>" if a request failed.
    void Check(const std::string& what);

private:
    friend int X11TrapHandler(Display*, XErrorEvent*);
    Display* display_;
    TX11ErrorTrap* outer_;
    int errorCode_ = 0;
    std::string errorText_;
    XErrorHandler previous_;
};

// Installs the process's X error handling: stray errors are printed on stderr and the program goes on; a
// lost connection prints "tablets: lost the connection to the X server" and ends the process with code 1.
void InstallX11ErrorHandlers(Display* display);
