// The process-wide X connection, and window-tree queries over it.
#include "Toolkit/X11/X11Display.h"

#include "Toolkit/X11/X11Errors.h"

#include <unordered_map>

namespace {
Display* display = nullptr;
bool openTried = false;
unsigned long generation = 0;

// The noted parents, valid for the display of one generation.
std::unordered_map<Window, Window>& NotedParents() {
    static std::unordered_map<Window, Window> parents;
    return parents;
}
unsigned long notedGeneration = 0;
} // namespace

void X11NoteWindowParent(Window window, Window parent) {
    if (notedGeneration != generation) {
        NotedParents().clear();
        notedGeneration = generation;
    }
    NotedParents()[window] = parent;
}

void X11ForgetWindowParent(Window window) {
    NotedParents().erase(window);
}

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
    Window current = window;
    // A window going is asked about for every rendering context: the windows noted are followed without
    // a round trip each.
    if (notedGeneration == generation) {
        const auto& parents = NotedParents();
        for (auto it = parents.find(current); it != parents.end(); it = parents.find(current)) {
            if (it->second == 0) {
                // A top-level window: nothing noted lies above it.
                if (parents.contains(ancestor)) return false;
                break;
            }
            current = it->second;
            if (current == ancestor) return true;
        }
    }
    TX11ErrorTrap trap(display);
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
