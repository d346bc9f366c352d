// What the scene viewer needs of the window system under OpenGL, in the same shape on every platform.
// Each platform folder realises it for its window system (GLX/ for X11); the viewer itself is shared.
#pragma once

#include <optional>
#include <string>

#include "Toolkit/WindowSystem.h"

class TGLContext;

// True when the toolkit runs on the window system this platform's contexts draw on (the headless
// backend of the tests has no windows OpenGL can draw on).
bool GLPlatformHasWindows();
// True when the OpenGL libraries load and the window system offers OpenGL on its windows.
bool OpenGLAvailableOnPlatform();
// Why OpenGL cannot be used, in one line; empty when it can.
std::string OpenGLUnavailableReason();
// Fills in what must be known of the pixel format before the window exists. Both X11 (the visual) and
// Windows (the pixel format, set once per window) fix it for a window's life, so `context` (a context with
// the buffer's requested values, not yet created) chooses it before the viewer makes its window.
void PrepareGLWindow(TGLContext& context, TCreateParams& params);
// The size of the drawable `context` renders to as the window system has it now; nothing when the platform
// cannot tell. A round trip on X11: for the frame after a size change, not for every frame.
std::optional<TSize> ContextDrawableSize(TGLContext& context);
