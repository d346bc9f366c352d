// The X11 window system (in progress: only the display check so far).
#include "Toolkit/WindowSystem.h"
#include "Toolkit/X11/X11Display.h"

#include <cstdlib>

std::unique_ptr<TWindowSystem> CreateDefaultWindowSystem() {
    if (OpenX11Display() == nullptr) {
        const char* name = std::getenv("DISPLAY");
        throw Exception(Format("cannot open display \"%s\"", name != nullptr ? name : ""));
    }
    throw Exception("the X11 window system is not available yet");
}
