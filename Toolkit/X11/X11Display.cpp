// The process-wide X connection, and window-tree queries over it.
#include "Toolkit/X11/X11Display.h"

#include "Toolkit/X11/X11Errors.h"

namespace {
Display* display = nullptr;
bool openTried = false;
unsigned long generation = 0;
} // namespace

unsigned long X11DisplayGeneration() {
    return generation;
}

Display* X11Display() {
    return display;
}

int X11Screen() {
    return display != nullptr ? DefaultScreen(display) : 0;
}

Display* OpenX11Display() {
    if (display == nullptr && !openTried) {
        openTried = true;
        InstallX11OpeningErrorHandler();
        display = XOpenDisplay(nullptr);
        ++generation;
    }
    return display;
}

void CloseX11Display() {
    if (display != nullptr) XCloseDisplay(display);
    display = nullptr;
    ++generation;
    openTried = false;
}

void SetX11Display(Display* d) {
    display = d;
    openTried = d != nullptr;
    ++generation;
}

bool X11IsDescendantWindow(Window ancestor, Window window) {
    if (ancestor == 0 || window == 0) return false;
    if (ancestor == window) return true;
    if (display == nullptr) return false;
    // Asked while windows go, some of which another client may have destroyed already: a window that
    // no longer exists lies below nothing, and its BadWindow is no error worth a line.
    TX11ErrorTrap trap(display);
    Window current = window;
    for (;;) {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(display, current, &root, &parent, &children, &count) == 0 || trap.ErrorCode() != 0)
            return false;
        if (children != nullptr) XFree(children);
        if (parent == 0 || parent == root) return false;
        if (parent == ancestor) return true;
        current = parent;
    }
}
