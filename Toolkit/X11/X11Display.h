// The one X connection of the process. Only the main thread talks to it.
#pragma once

#include <X11/Xlib.h>

// The open display, or nullptr before OpenX11Display or when none could be opened.
Display* X11Display();
int X11Screen();
// Opens the display named by $DISPLAY once; returns nullptr (and keeps returning it) when that fails.
Display* OpenX11Display();
// Changes whenever the process's display is opened, closed or replaced, so caches of what a display
// holds can tell a new connection from the old one even at the same address.
unsigned long X11DisplayGeneration();
// Closes the display (at program end).
void CloseX11Display();
// True when `window` is `ancestor` or lies below it in the window tree of the open display. The parents
// noted below are followed without asking the server; past them the server is asked.
bool X11IsDescendantWindow(Window ancestor, Window window);
// The window system's own windows on the open display, each with its parent (0 for a top-level window,
// whose parent the window manager may change): noted when made, forgotten when gone.
void X11NoteWindowParent(Window window, Window parent);
void X11ForgetWindowParent(Window window);
// Lets tests hand in a connection of their own.
void SetX11Display(Display* display);
