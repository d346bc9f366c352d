// The viewer's platform questions answered on Windows: WGL on the Win32 window system, the pixel format
// set on the viewer's window once its context is made (and kept by Windows for the window's life).
#include "Source/Platform/GLPlatform.h"

#include <cstring>

#include "Source/EngineStartup.h"
#include "Source/SceneClasses.h"
#include "Source/Platform/WGL/WGLContext.h"
#include "Toolkit/MessageLoop.h"
#include "Toolkit/Win32/Win32WindowSystem.h"

bool GLPlatformHasWindows() {
    // The headless backend of the tests has no windows OpenGL can draw on; the Win32 one has.
    TMessageLoop* loop = CurrentMessageLoop();
    return loop != nullptr && std::strcmp(loop->WindowSystem().Name(), "null") != 0;
}

bool OpenGLAvailableOnPlatform() {
    return OpenGLAvailableOnWindows();
}

std::string OpenGLUnavailableReason() {
    if (OpenGLAvailableOnWindows()) return "";
    return EOSError("The OpenGL libraries (opengl32.dll, glu32.dll) could not be loaded").Message();
}

void PrepareGLWindow(TGLContext& context, TCreateParams& params) {
    // Windows sets a window's pixel format on its device context after the window exists, once; what it
    // needs before is a device context of the window's own (wfOwnDrawable, asked by the viewer), which the
    // context then keeps.
    (void)context;
    params.VisualId = 0;
    params.Depth = 0;
}

std::optional<TSize> ContextDrawableSize(TGLContext& context) {
    if (auto* wgl = dynamic_cast<TGLWin32Context*>(&context)) return wgl->DrawableSize();
    return std::nullopt;
}

namespace {
// Linking the platform library is what makes it the engine's platform: the toolkit's window system and the
// engine's context class are registered before main runs, and engine start-up registers the viewer's
// class for stored content, so neither core names Windows, WGL or the viewer.
[[maybe_unused]] const bool platformRegistered = [] {
    RegisterWin32WindowSystem();
    RegisterWin32ContextClass();
    AddEngineStartupStep(RegisterGLSceneViewerClasses);
    return true;
}();
} // namespace
