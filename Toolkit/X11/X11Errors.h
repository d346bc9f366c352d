// X errors: a trap that turns the errors of a few risky requests into exceptions, a handler that reports
// stray errors without ending the program, and the end of the program when the X server goes away.
#pragma once

#include "Toolkit/Classes.h"

#include <X11/Xlib.h>

#include <functional>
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

// Until InstallX11ErrorHandlers runs: a connection lost while the display is being opened (Xlib asks the
// server about extensions then) ends the program with the same line as later, not with Xlib's own.
void InstallX11OpeningErrorHandler();
// Installs the process's X error handling: stray errors are printed on stderr and the program goes on; a
// lost connection prints "tablets: lost the connection to the X server" and ends the process with code 1.
void InstallX11ErrorHandlers(Display* display);

// Runs `call`, a call into a library that does not survive the X server going away while it runs (the
// OpenGL driver's first call on a display starts the driver, which takes a while and then crashes on the
// answers it never gets). A crash inside `call` while the connection to the server is found closed ends
// the program as a lost connection does, with the same line and code 1; any other crash stays a crash.
// Only for calls made once in a while: it sets the crash signals' handling before and after.
void X11CallSurvivingALostServer(Display* display, const std::function<void()>& call);

// Stray errors are held, not printed at once. A window that another client destroys may still receive
// requests of ours (a frame presented before the news arrived); their errors follow the window's
// DestroyNotify in the stream, but Xlib hands an error to the handler as soon as it reads it, before the
// event read with it is handled. Once the events are handled, PrintHeldX11Errors prints every held error
// except those about a resource `excused` names (such a window), and forgets them all.
void PrintHeldX11Errors(const std::function<bool(XID)>& excused);
