// The WebGL 2 rendering context, and the viewer's platform questions answered in a web page.
//
// How each step of the engine's context life is done in the page:
//   the device a context draws on   -> the viewer's window, which the page shows as a <canvas>
//   loading the OpenGL library      -> nothing to load: WebGL 2 is linked in (Source/Web/OpenGLLibrary.cpp)
//   the requested pixel format      -> the context's attributes: alpha, depth and stencil as requested,
//                                      no anti-aliasing unless asked; a canvas takes any format, so no
//                                      search and no fallbacks
//   creating the native context     -> emscripten_webgl_create_context on the canvas, WebGL 2 only; the
//                                      shader pipeline draws the engine's OpenGL on it, its table the
//                                      active one while the context is current
//   activation / deactivation       -> emscripten_webgl_make_context_current (context) / (0)
//   sharing object names            -> WebGL contexts share nothing: refused with an exception
//   destroying the native context   -> emscripten_webgl_destroy_context
//   presenting a frame              -> nothing to call: the browser shows the canvas when the loop gives
//                                      it its turn. The drawing buffer is kept between frames, so a frame
//                                      that drew only what changed is presented as it stands
//                                      (ppCopySubBuffer, a copy that has nothing to do)
//   the window-system extensions    -> none
//   watching the window's end       -> AddWindowDestroyHook, TWindowSystem::IsDescendantWindow
//   a context the browser takes away -> the page takes the loss (so that the browser may give it back);
//                                      the viewer's scene buffer lets go of its context at once (no call
//                                      goes into the lost one, its names are forgotten) and draws nothing;
//                                      once the browser gives the context back, the buffer makes its
//                                      context again on the canvas, as when the desktop viewer's window is
//                                      made again: a new pipeline, every texture and list uploaded anew,
//                                      and a whole frame drawn
#include "Source/Platform/Web/WebGLContext.h"

#include <emscripten/html5_webgl.h>

#include <algorithm>
#include <vector>

#include "Source/EngineStartup.h"
#include "Source/GLES/GLESPipeline.h"
#include "Source/GLExtensions.h"
#include "Source/Platform/GLPlatform.h"
#include "Source/Platform/GLSceneViewer.h"
#include "Source/SceneClasses.h"
#include "Toolkit/MessageLoop.h"
#include "Toolkit/Web/WebWindowSystem.h"

namespace {

// Contexts by the window they draw on, disposed of before their window goes.
struct TTracked {
    TWindowHandle window;
    TWebGLContext* context;
};
std::vector<TTracked> tracked;
int hookId = 0;

void WindowDestroying(TWindowHandle destroyed) {
    TMessageLoop* loop = CurrentMessageLoop();
    for (int i = static_cast<int>(tracked.size()) - 1; i >= 0; --i) {
        if (i >= static_cast<int>(tracked.size())) i = static_cast<int>(tracked.size()) - 1;
        if (i < 0) break;
        const TTracked entry = tracked[i];
        if (loop == nullptr || !loop->WindowSystem().IsDescendantWindow(destroyed, entry.window)) continue;
        try {
            entry.context->DisposeNative();
        } catch (const std::exception&) {
            // The window goes regardless; the context's destructor has another go.
        }
    }
}

void TrackWindow(TWindowHandle window, TWebGLContext* context) {
    tracked.push_back({window, context});
    if (hookId == 0) hookId = AddWindowDestroyHook(WindowDestroying);
}

void UntrackWindow(TWindowHandle window) {
    std::erase_if(tracked, [&](const TTracked& t) { return t.window == window; });
    if (tracked.empty() && hookId != 0) {
        RemoveWindowDestroyHook(hookId);
        hookId = 0;
    }
}

TGLSceneViewer* ViewerOf(TWindowHandle window) {
    TMessageLoop* loop = CurrentMessageLoop();
    return loop != nullptr ? dynamic_cast<TGLSceneViewer*>(loop->HandlerOf(window)) : nullptr;
}

void ContextLost(TWindowHandle window) {
    for (const TTracked& entry : tracked)
        if (entry.window == window) entry.context->MarkLost();
    TGLSceneViewer* viewer = ViewerOf(window);
    if (viewer == nullptr) return;
    // The viewer erases its window and draws nothing while its buffer has no context; the scene's timers
    // and the rest of the program go on.
    viewer->Buffer().DestroyContext();
}

void ContextRestored(TWindowHandle window) {
    TGLSceneViewer* viewer = ViewerOf(window);
    if (viewer == nullptr || !viewer->HandleAllocated() || viewer->Buffer().HasContext()) return;
    // Taken away again already: its own restoration follows.
    if (WebContextLost(WebCanvasSelector(window))) return;
    try {
        viewer->Buffer().CreateContextOn(viewer->Handle());
    } catch (const std::exception& e) {
        viewer->Buffer().DestroyContext();
        WebReportFailure(std::string("the browser gave the WebGL context back, but the scene cannot be drawn "
                                     "on it again (") +
                         e.what() + "). Reload the page to start again.");
        return;
    }
    viewer->Invalidate();
}

void ContextReported(TWindowHandle window, bool restored) {
    try {
        if (restored)
            ContextRestored(window);
        else
            ContextLost(window);
    } catch (const std::exception& e) {
        WebReportFailure(std::string("the lost WebGL context could not be dealt with: ") + e.what());
    }
}

bool WebWindowSystemRuns() {
    TMessageLoop* loop = CurrentMessageLoop();
    return loop != nullptr && dynamic_cast<TWebWindowSystem*>(&loop->WindowSystem()) != nullptr;
}

// Linking the platform library is what makes it the engine's platform, as on the desktop.
[[maybe_unused]] const bool platformRegistered = [] {
    RegisterWebWindowSystem();
    RegisterWebGLContextClass();
    AddEngineStartupStep(RegisterGLSceneViewerClasses);
    return true;
}();

} // namespace

void RegisterWebGLContextClass() {
    ContextManager().RegisterContextClass("TWebGLContext", [] { return std::make_unique<TWebGLContext>(); });
}

// ---- The viewer's platform questions ---------------------------------------------------------------------

bool GLPlatformHasWindows() {
    return WebWindowSystemRuns();
}

bool OpenGLAvailableOnPlatform() {
    return LoadOpenGL();
}

std::string OpenGLUnavailableReason() {
    return "the browser offers no WebGL 2";
}

void PrepareGLWindow(TGLContext&, TCreateParams&) {
    // A canvas takes whatever format its context asks for when the context is made.
}

std::optional<TSize> ContextDrawableSize(TGLContext& context) {
    if (auto* web = dynamic_cast<TWebGLContext*>(&context)) return web->DrawableSize();
    return std::nullopt;
}

// ---- TWebGLContext ---------------------------------------------------------------------------------------

TWebGLContext::~TWebGLContext() {
    DisposeNativeOnDestruction();
}

void TWebGLContext::DoCreateContext(TWindowHandle device) {
    const std::string selector = WebCanvasSelector(device);
    if (selector.empty())
        throw EOSError("The window is not a canvas of the page, so WebGL cannot draw on it");
    EmscriptenWebGLContextAttributes attributes;
    emscripten_webgl_init_context_attributes(&attributes);
    attributes.majorVersion = 2;
    attributes.minorVersion = 0;
    attributes.alpha = AlphaBits() > 0;
    attributes.depth = DepthBits() > 0;
    attributes.stencil = StencilBits() > 0;
    attributes.antialias = AntiAliasing() != aaDefault && AntiAliasing() != aaNone;
    attributes.premultipliedAlpha = true;
    // Frames that draw only what changed need the rest of the last frame still there.
    attributes.preserveDrawingBuffer = true;
    attributes.enableExtensionsByDefault = true;
    const EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context =
        emscripten_webgl_create_context(selector.c_str(), &attributes);
    if (context <= 0) throw EOSError("The browser offers no WebGL 2 context on the page's canvas");
    native_ = static_cast<int>(context);
    window_ = device;
    WebWatchContextLoss(selector, ContextReported);
    TrackWindow(device, this);
    // The browser decides how it draws (a GPU or a software rasteriser), and does not tell.
    SetAccelKind(akUnknown);
    ForgetGLExtensionsPixelFormat();
}

void TWebGLContext::DoActivate() {
    if (lost_) throw EGLContext("Context activation failed: the browser took the WebGL context away");
    if (emscripten_webgl_get_current_context() != native_ &&
        emscripten_webgl_make_context_current(native_) != EMSCRIPTEN_RESULT_SUCCESS)
        throw EGLContext("Context activation failed: the browser lost the WebGL context");
    if (pipeline_ == nullptr) pipeline_ = std::make_unique<TGLESPipeline>();
    ActivateGLESPipeline(pipeline_.get());
    RefreshGLExtensions(1, [] { return ""; });
}

void TWebGLContext::DoDeactivate() {
    // The binding stays until another context is made current, as on the desktop; the pipeline's table
    // goes with the activation.
    if (pipeline_ != nullptr) ActivateGLESPipeline(nullptr);
}

void TWebGLContext::DoShareLists(TGLContext* other) {
    if (dynamic_cast<TWebGLContext*>(other) == nullptr) throw Exception("Incompatible contexts");
    throw EOSError("WebGL contexts cannot share objects");
}

void TWebGLContext::DoDestroyContext() {
    UntrackWindow(window_);
    pipeline_.reset();
    if (native_ != 0) {
        if (emscripten_webgl_get_current_context() == native_) emscripten_webgl_make_context_current(0);
        emscripten_webgl_destroy_context(native_);
    }
    native_ = 0;
    window_ = 0;
}

void TWebGLContext::PresentFrame() {
    if (native_ != 0) WebFramePresented();
}

TGLPartialPresent TWebGLContext::PartialPresentOffered() {
    return native_ != 0 ? ppCopySubBuffer : ppNone;
}

void TWebGLContext::CopySubBuffer(int, int, int, int) {
    // The canvas keeps its drawing buffer and the browser shows all of it: the part is there already.
    if (native_ != 0) WebFramePresented();
}

TSize TWebGLContext::DrawableSize() const {
    return WebCanvasSize(window_);
}
