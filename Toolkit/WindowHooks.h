// Native window handles and the notice the toolkit gives before it destroys a native window, so that
// whatever lives on that window (a rendering context) can go first while the window still exists.
#pragma once

#include <cstdint>
#include <functional>

// A native window: on X11 the window id. 0 means none.
using TWindowHandle = std::uintptr_t;

using TWindowDestroyHook = std::function<void(TWindowHandle window)>;

// Adds a hook called before the toolkit destroys `window` (once per window, the top of a destroyed
// tree first, then nothing for its descendants: a hook asks the window system whether a window of its own
// lies below, TWindowSystem::IsDescendantWindow). Returns an id
// for RemoveWindowDestroyHook.
int AddWindowDestroyHook(TWindowDestroyHook hook);
void RemoveWindowDestroyHook(int id);
// Runs every hook for `window`; the toolkit's backend calls this right before destroying it.
void NotifyWindowDestroying(TWindowHandle window);
