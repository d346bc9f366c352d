// The GLX rendering context.
//
// How each step of the engine's context life is done with X11 and GLX:
//   the device a context draws on   -> the X window itself (TWindowHandle); its visual is fixed when
//                                      the window is made, so ChooseVisualID answers it beforehand
//   loading the OpenGL libraries    -> LoadOpenGL (libGL.so.1, libGLU.so.1); missing -> EOSError
//   the requested pixel format      -> the context's requested values (TGLXFormatRequest)
//   a temporary context to list     -> not needed: framebuffer configurations are listed without a
//   the formats                        context (glXChooseFBConfig)
//   the format search and fallbacks -> RankGLXConfigs over the configurations glXChooseFBConfig lists
//                                      for RGBA windows; accelerated = no GLX_SLOW_CONFIG caveat
//   setting the window's format     -> the configuration whose visual is the window's (none -> EOSError)
//   palette for indexed colour      -> not needed: only RGBA configurations are considered
//   a software format               -> GLX_SLOW_CONFIG caveat -> akSoftware, else akHardware
//   creating the native context     -> glXCreateNewContext(GLX_RGBA_TYPE), a legacy context with the
//                                      whole fixed-function pipeline; with soShaderPipeline an OpenGL
//                                      3.3 core context (GLX_ARB_create_context_profile) drawn on by
//                                      the shader pipeline, whose table is the active one while it is
//                                      current
//   activation / deactivation       -> glXMakeCurrent (window, context) / (None, nullptr)
//   sharing object names            -> a GLX context shares only from its creation: the partner's native
//                                      context is made again with this one as its share list
//   destroying the native context   -> glXDestroyContext
//   presenting a frame              -> glXSwapBuffers
//   presenting part of a frame      -> GLX_MESA_copy_sub_buffer (glXCopySubBufferMESA), else
//                                      GLX_EXT_buffer_age (glXQueryDrawable with GLX_BACK_BUFFER_AGE_EXT)
//   the window-system extensions    -> glXQueryExtensionsString (flags in GLExtensions().glx)
//   the swap interval               -> GLX_EXT_swap_control (glXSwapIntervalEXT, glXQueryDrawable with
//                                      GLX_SWAP_INTERVAL_EXT), else GLX_MESA_swap_control, else
//                                      GLX_SGI_swap_control (set only)
//   watching the window's end       -> AddWindowDestroyHook, X11IsDescendantWindow
//   the pixel format the extension  -> the configuration's GLX_FBCONFIG_ID
//   table was filled for
// X errors raised by these calls are caught by a temporary error handler and become exceptions.
#include "Source/Platform/GLX/GLXContext.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <GL/glx.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

#include "Source/EngineStartup.h"
#include "Source/GLES/GLESPipeline.h"
#include "Source/GLExtensions.h"
#include "Source/SceneClasses.h"
#include "Toolkit/X11/X11Display.h"
#include "Toolkit/X11/X11Errors.h"
#include "Toolkit/X11/X11WindowSystem.h"

namespace {

// ---- The GLX entry points, from libGL ------------------------------------------------------------------

struct TGLXEntryPoints {
    Bool (*QueryExtension)(Display*, int*, int*) = nullptr;
    Bool (*QueryVersion)(Display*, int*, int*) = nullptr;
    const char* (*QueryExtensionsString)(Display*, int) = nullptr;
    GLXFBConfig* (*ChooseFBConfig)(Display*, int, const int*, int*) = nullptr;
    int (*GetFBConfigAttrib)(Display*, GLXFBConfig, int, int*) = nullptr;
    XVisualInfo* (*GetVisualFromFBConfig)(Display*, GLXFBConfig) = nullptr;
    GLXContext (*CreateNewContext)(Display*, GLXFBConfig, int, GLXContext, Bool) = nullptr;
    Bool (*MakeCurrent)(Display*, GLXDrawable, GLXContext) = nullptr;
    GLXContext (*GetCurrentContext)() = nullptr;
    GLXDrawable (*GetCurrentDrawable)() = nullptr;
    void (*SwapBuffers)(Display*, GLXDrawable) = nullptr;
    void (*DestroyContext)(Display*, GLXContext) = nullptr;
    void (*QueryDrawable)(Display*, GLXDrawable, int, unsigned int*) = nullptr;
    void (*SwapIntervalEXT)(Display*, GLXDrawable, int) = nullptr;
    int (*SwapIntervalMESA)(unsigned int) = nullptr;
    int (*GetSwapIntervalMESA)() = nullptr;
    int (*SwapIntervalSGI)(int) = nullptr;
    GLXContext (*CreateContextAttribsARB)(Display*, GLXFBConfig, GLXContext, Bool, const int*) = nullptr;
    void (*CopySubBufferMESA)(Display*, GLXDrawable, int, int, int, int) = nullptr;
    bool complete = false;
};

template <typename F> void Symbol(F& slot, const char* name) {
    slot = reinterpret_cast<F>(OpenGLLibrarySymbol(name));
}
template <typename F> void Proc(F& slot, const char* name) {
    slot = reinterpret_cast<F>(OpenGLProcAddress(name));
}

const TGLXEntryPoints& GLX() {
    static const TGLXEntryPoints glx = [] {
        TGLXEntryPoints t;
        if (!LoadOpenGL()) return t;
        Symbol(t.QueryExtension, "glXQueryExtension");
        Symbol(t.QueryVersion, "glXQueryVersion");
        Symbol(t.QueryExtensionsString, "glXQueryExtensionsString");
        Symbol(t.ChooseFBConfig, "glXChooseFBConfig");
        Symbol(t.GetFBConfigAttrib, "glXGetFBConfigAttrib");
        Symbol(t.GetVisualFromFBConfig, "glXGetVisualFromFBConfig");
        Symbol(t.CreateNewContext, "glXCreateNewContext");
        Symbol(t.MakeCurrent, "glXMakeCurrent");
        Symbol(t.GetCurrentContext, "glXGetCurrentContext");
        Symbol(t.GetCurrentDrawable, "glXGetCurrentDrawable");
        Symbol(t.SwapBuffers, "glXSwapBuffers");
        Symbol(t.DestroyContext, "glXDestroyContext");
        Symbol(t.QueryDrawable, "glXQueryDrawable");
        Proc(t.SwapIntervalEXT, "glXSwapIntervalEXT");
        Proc(t.SwapIntervalMESA, "glXSwapIntervalMESA");
        Proc(t.GetSwapIntervalMESA, "glXGetSwapIntervalMESA");
        Proc(t.SwapIntervalSGI, "glXSwapIntervalSGI");
        Proc(t.CreateContextAttribsARB, "glXCreateContextAttribsARB");
        Proc(t.CopySubBufferMESA, "glXCopySubBufferMESA");
        t.complete = t.QueryExtension && t.QueryVersion && t.QueryExtensionsString && t.ChooseFBConfig &&
                     t.GetFBConfigAttrib && t.GetVisualFromFBConfig && t.CreateNewContext && t.MakeCurrent &&
                     t.GetCurrentContext && t.GetCurrentDrawable && t.SwapBuffers && t.DestroyContext &&
                     t.QueryDrawable;
        return t;
    }();
    return glx;
}

// ---- X errors become exceptions
// ----------------------------------------------------------------------------

// Installs a handler that records the first X error instead of ending the process, for the duration
// of one risky call; the previous handler comes back afterwards.
class TXErrorCatcher {
public:
    explicit TXErrorCatcher(Display* display) : display_(display) {
        XSync(display_, False);
        outer_ = active;
        active = this;
        previous_ = XSetErrorHandler(Handler);
    }
    ~TXErrorCatcher() {
        XSync(display_, False);
        XSetErrorHandler(previous_);
        active = outer_;
    }
    TXErrorCatcher(const TXErrorCatcher&) = delete;
    TXErrorCatcher& operator=(const TXErrorCatcher&) = delete;

    // Waits for the server's answer to what was sent so far; true when an X error came back.
    bool Failed() {
        XSync(display_, False);
        return code_ != 0;
    }
    int Code() const { return code_; }
    std::string Text() const {
        char text[256] = "";
        XGetErrorText(display_, code_, text, sizeof text);
        return text;
    }

private:
    static int Handler(Display*, XErrorEvent* event) {
        if (active && active->code_ == 0) active->code_ = event->error_code;
        return 0;
    }
    static inline TXErrorCatcher* active = nullptr;
    Display* display_;
    TXErrorCatcher* outer_ = nullptr;
    XErrorHandler previous_ = nullptr;
    int code_ = 0;
};

Display* TheDisplay() {
    return OpenX11Display();
}

// The display with GLX, or an EOSError saying what is missing.
Display* RequireGLXDisplay() {
    if (!LoadOpenGL()) throw EOSError("The OpenGL libraries (libGL.so.1, libGLU.so.1) could not be loaded");
    Display* display = TheDisplay();
    if (!display) throw EOSError("No X display is open");
    int errorBase = 0, eventBase = 0;
    if (!GLX().complete || !GLX().QueryExtension(display, &errorBase, &eventBase))
        throw EOSError("The X display has no GLX extension");
    return display;
}

bool MultisampleSupported(Display* display) {
    int major = 0, minor = 0;
    if (GLX().QueryVersion(display, &major, &minor) && (major > 1 || (major == 1 && minor >= 4))) return true;
    return ExtensionListed(GLX().QueryExtensionsString(display, DefaultScreen(display)),
                           "GLX_ARB_multisample");
}

// The RGBA window configurations of the screen in the server's order, with their descriptions.
struct TServerConfigs {
    GLXFBConfig* list = nullptr;
    std::vector<TGLXConfigInfo> infos;
    TServerConfigs() = default;
    TServerConfigs(const TServerConfigs&) = delete;
    TServerConfigs& operator=(const TServerConfigs&) = delete;
    ~TServerConfigs() {
        if (list) XFree(list);
    }
    GLXFBConfig ById(int id) const {
        for (std::size_t i = 0; i < infos.size(); ++i)
            if (infos[i].id == id) return list[i];
        return nullptr;
    }
};

// The server lists only what every try of the ranking requires (a window, RGBA, the requested double
// buffering and stereo), and of each configuration only the attributes the ranking compares for this
// request are read: a size the request leaves at 0 admits any value.
void ListConfigs(Display* display, const TGLXFormatRequest& request, TServerConfigs& out) {
    // clang-format off
    const int attributes[] = {GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT,
                              GLX_RENDER_TYPE,   GLX_RGBA_BIT,
                              GLX_X_RENDERABLE,  True,
                              GLX_DOUBLEBUFFER,  request.doubleBuffered ? True : False,
                              GLX_STEREO,        request.stereo ? True : False,
                              None};
    // clang-format on
    const bool samplesAsked = SampleBuffersAsked(request);
    int count = 0;
    // The trap's sync is also the check that the server still answers: a lost connection found here ends
    // the program through the toolkit's lost-display line. The driver's first call on a display starts the
    // driver (hundreds of milliseconds) and crashes when the server goes meanwhile; that crash ends the
    // program the same way.
    TXErrorCatcher trap(display);
    X11CallSurvivingALostServer(display, [&] {
        out.list = GLX().ChooseFBConfig(display, DefaultScreen(display), attributes, &count);
    });
    if (!out.list) return;
    for (int i = 0; i < count; ++i) {
        auto attr = [&](int name) {
            int value = 0;
            GLX().GetFBConfigAttrib(display, out.list[i], name, &value);
            return value;
        };
        TGLXConfigInfo info;
        info.id = attr(GLX_FBCONFIG_ID);
        info.visualID = static_cast<unsigned long>(attr(GLX_VISUAL_ID));
        info.colorBits = attr(GLX_BUFFER_SIZE);
        if (request.alphaBits > 0) info.alphaBits = attr(GLX_ALPHA_SIZE);
        if (request.depthBits > 0) info.depthBits = attr(GLX_DEPTH_SIZE);
        if (request.stencilBits > 0) info.stencilBits = attr(GLX_STENCIL_SIZE);
        if (request.accumBits > 0)
            info.accumBits = attr(GLX_ACCUM_RED_SIZE) + attr(GLX_ACCUM_GREEN_SIZE) +
                             attr(GLX_ACCUM_BLUE_SIZE) + attr(GLX_ACCUM_ALPHA_SIZE);
        if (request.auxBuffers > 0) info.auxBuffers = attr(GLX_AUX_BUFFERS);
        info.sampleBuffers = attr(GLX_SAMPLE_BUFFERS);
        if (samplesAsked && info.sampleBuffers > 0) info.samples = attr(GLX_SAMPLES);
        info.doubleBuffered = request.doubleBuffered;
        info.stereo = request.stereo;
        info.slow = attr(GLX_CONFIG_CAVEAT) == GLX_SLOW_CONFIG;
        out.infos.push_back(info);
    }
}

// The configurations for `request` on the process's display, listed once: the viewer's probe that picks
// the window's visual and the context then made on that window ask alike.
const TServerConfigs& ConfigsFor(Display* display, const TGLXFormatRequest& request) {
    struct TCache {
        std::unique_ptr<TServerConfigs> configs;
        Display* display = nullptr;
        unsigned long generation = 0;
        TGLXFormatRequest request;
    };
    static TCache cache;
    if (cache.configs == nullptr || cache.display != display || cache.generation != X11DisplayGeneration() ||
        !(cache.request == request)) {
        auto configs = std::make_unique<TServerConfigs>();
        ListConfigs(display, request, *configs);
        cache.configs = std::move(configs);
        cache.display = display;
        cache.generation = X11DisplayGeneration();
        cache.request = request;
    }
    return *cache.configs;
}

// ---- Window tracking
// -----------------------------------------------------------------------------------------

struct TTracked {
    TWindowHandle window;
    TGLXContext* context;
};
std::vector<TTracked> tracked;
int hookId = 0;

void WindowDestroying(TWindowHandle destroyed) {
    // From last to first; disposing of one context may untrack others, so the index is kept below the
    // list's current length.
    for (int i = static_cast<int>(tracked.size()) - 1; i >= 0; --i) {
        if (i >= static_cast<int>(tracked.size())) i = static_cast<int>(tracked.size()) - 1;
        if (i < 0) break;
        const TTracked entry = tracked[i];
        if (!X11IsDescendantWindow(destroyed, entry.window)) continue;
        try {
            entry.context->DisposeNative();
        } catch (const std::exception&) {
            // The window goes regardless; a context that could not be disposed of cleanly is left to
            // its destructor.
        }
    }
}

void TrackWindow(TWindowHandle window, TGLXContext* context) {
    if (window == 0) return;
    tracked.push_back({window, context});
    if (hookId == 0) hookId = AddWindowDestroyHook(WindowDestroying);
}

void UntrackWindow(TWindowHandle window) {
    tracked.erase(
        std::remove_if(tracked.begin(), tracked.end(), [&](const TTracked& t) { return t.window == window; }),
        tracked.end());
    if (tracked.empty() && hookId != 0) {
        RemoveWindowDestroyHook(hookId);
        hookId = 0;
    }
}

} // namespace

// ---- The search
// ----------------------------------------------------------------------------------------------

std::vector<int> RankGLXConfigs(const TGLXFormatRequest& request,
                                const std::vector<TGLXConfigInfo>& configs) {
    const bool samplesAsked = SampleBuffersAsked(request);
    const int samples = SamplesAsked(request.antiAliasing);
    const bool preferNoSamples = PrefersNoSampleBuffers(request);

    std::vector<int> ranked;
    for (const TPixelFormatTry& t : PixelFormatTries(request)) {
        std::vector<int> found;
        for (const TGLXConfigInfo& info : configs) {
            if (std::find(ranked.begin(), ranked.end(), info.id) != ranked.end()) continue;
            if (t.accelerated && info.slow) continue;
            if (info.doubleBuffered != request.doubleBuffered || info.stereo != request.stereo) continue;
            if (info.colorBits < t.colorBits || info.depthBits < t.depthBits) continue;
            if (info.alphaBits < request.alphaBits || info.stencilBits < request.stencilBits ||
                info.accumBits < request.accumBits || info.auxBuffers < request.auxBuffers)
                continue;
            if (t.sampleAttributes && samplesAsked && (info.sampleBuffers < 1 || info.samples < samples))
                continue;
            found.push_back(info.id);
        }
        if (preferNoSamples) {
            auto hasSamples = [&](int id) {
                for (const TGLXConfigInfo& info : configs)
                    if (info.id == id) return info.sampleBuffers > 0;
                return false;
            };
            std::stable_partition(found.begin(), found.end(), [&](int id) { return !hasSamples(id); });
        }
        ranked.insert(ranked.end(), found.begin(), found.end());
    }
    return ranked;
}

// ---- Registration and availability ------------------------------------------------------------------------

void RegisterGLXContextClass() {
    ContextManager().RegisterContextClass("TGLXContext", [] { return std::make_unique<TGLXContext>(); });
}

std::string OpenGLUnavailableReason() {
    try {
        RequireGLXDisplay();
        return "";
    } catch (const std::exception& e) {
        return e.what();
    }
}

namespace {
// Linking the platform library is what makes it the engine's platform: the toolkit's window system and the
// engine's context class are registered before main runs, and engine start-up registers the viewer's
// class for stored content, so neither core names X11, GLX or the viewer.
[[maybe_unused]] const bool platformRegistered = [] {
    RegisterX11WindowSystem();
    RegisterGLXContextClass();
    AddEngineStartupStep(RegisterGLSceneViewerClasses);
    return true;
}();
} // namespace

bool OpenGLAvailableOnDisplay() {
    if (!LoadOpenGL() || !GLX().complete) return false;
    Display* display = TheDisplay();
    if (!display) return false;
    int errorBase = 0, eventBase = 0;
    return GLX().QueryExtension(display, &errorBase, &eventBase);
}

// ---- TGLXContext
// ---------------------------------------------------------------------------------------------

TGLXContext::~TGLXContext() {
    DisposeNativeOnDestruction();
}

unsigned long TGLXContext::ChooseVisualID() {
    if (!OpenGLAvailableOnDisplay()) return 0;
    Display* display = TheDisplay();
    TGLXFormatRequest request = PixelFormatRequestOf(*this);
    request.multisampleSupported = MultisampleSupported(display);
    const TServerConfigs& configs = ConfigsFor(display, request);
    const std::vector<int> ranked = RankGLXConfigs(request, configs.infos);
    for (const TGLXConfigInfo& info : configs.infos)
        if (!ranked.empty() && info.id == ranked.front()) return info.visualID;
    return 0;
}

void TGLXContext::DoCreateContext(TWindowHandle device) {
    TrackWindow(device, this);
    try {
        Display* display = RequireGLXDisplay();
        XWindowAttributes attributes;
        unsigned long windowVisual = 0;
        {
            TXErrorCatcher trap(display);
            if (!XGetWindowAttributes(display, static_cast<Window>(device), &attributes) || trap.Failed())
                throw EOSError(Format("Window 0x%lX cannot be queried", static_cast<unsigned long>(device)));
            windowVisual = XVisualIDFromVisual(attributes.visual);
        }
        TGLXFormatRequest request = PixelFormatRequestOf(*this);
        request.multisampleSupported = MultisampleSupported(display);
        const TServerConfigs& configs = ConfigsFor(display, request);
        const std::vector<int> ranked = RankGLXConfigs(request, configs.infos);
        const TGLXConfigInfo* taken = nullptr;
        for (int id : ranked) {
            for (const TGLXConfigInfo& info : configs.infos)
                if (info.id == id && info.visualID == windowVisual) taken = &info;
            if (taken) break;
        }
        if (!taken)
            throw EOSError(Format("No OpenGL framebuffer configuration fits the requested values on the "
                                  "window's visual 0x%lX",
                                  windowVisual));
        config_ = configs.ById(taken->id);
        configID_ = taken->id;
        SetAccelKind(taken->slow ? akSoftware : akHardware);
        window_ = device;
        native_ = CreateNative(nullptr);
        if (!native_) {
            window_ = 0;
            throw EOSError("The OpenGL context could not be created");
        }
        // The next activation reads the extension table for this configuration.
        ForgetGLExtensionsPixelFormat();
    } catch (...) {
        config_ = nullptr;
        UntrackWindow(device);
        throw;
    }
}

void* TGLXContext::CreateNative(void* shareWith) {
    Display* display = TheDisplay();
    TXErrorCatcher trap(display);
    GLXContext context = nullptr;
    if (Options().Contains(soShaderPipeline)) {
        const char* extensions = GLX().QueryExtensionsString(display, DefaultScreen(display));
        if (extensions == nullptr || std::strstr(extensions, "GLX_ARB_create_context_profile") == nullptr ||
            GLX().CreateContextAttribsARB == nullptr)
            throw EGLContext("The display offers no core-profile context for the shader pipeline");
        const int attributes[] = {GLX_CONTEXT_MAJOR_VERSION_ARB,
                                  3,
                                  GLX_CONTEXT_MINOR_VERSION_ARB,
                                  3,
                                  GLX_CONTEXT_PROFILE_MASK_ARB,
                                  GLX_CONTEXT_CORE_PROFILE_BIT_ARB,
                                  None};
        X11CallSurvivingALostServer(display, [&] {
            context = GLX().CreateContextAttribsARB(display, static_cast<GLXFBConfig>(config_),
                                                    static_cast<GLXContext>(shareWith), True, attributes);
        });
    } else {
        X11CallSurvivingALostServer(display, [&] {
            context = GLX().CreateNewContext(display, static_cast<GLXFBConfig>(config_), GLX_RGBA_TYPE,
                                             static_cast<GLXContext>(shareWith), True);
        });
    }
    if (trap.Failed()) {
        if (context) GLX().DestroyContext(display, context);
        return nullptr;
    }
    return context;
}

bool TGLXContext::Bound() const {
    return native_ != nullptr && GLX().GetCurrentContext() == static_cast<GLXContext>(native_) &&
           GLX().GetCurrentDrawable() == static_cast<GLXDrawable>(window_);
}

void TGLXContext::ReleaseBinding() {
    if (native_ == nullptr || GLX().GetCurrentContext() != static_cast<GLXContext>(native_)) return;
    Display* display = TheDisplay();
    TXErrorCatcher trap(display);
    GLX().MakeCurrent(display, None, nullptr);
}

void TGLXContext::DoActivate() {
    Display* display = TheDisplay();
    // The binding the last deactivation left in place holds while nothing else was bound since: the
    // steady frame then costs no call to the server.
    if (!Bound()) {
        TXErrorCatcher trap(display);
        const Bool made =
            GLX().MakeCurrent(display, static_cast<GLXDrawable>(window_), static_cast<GLXContext>(native_));
        if (!made || trap.Failed())
            throw EGLContext(Format("Context activation failed: %X, %s", trap.Code(),
                                    trap.Code() ? trap.Text().c_str() : "glXMakeCurrent refused"));
    }
    // The pipeline's table answers the engine from here on (the extension table's questions too).
    if (Options().Contains(soShaderPipeline) && pipeline_ == nullptr)
        pipeline_ = std::make_unique<TGLESPipeline>();
    ActivateGLESPipeline(pipeline_.get());
    RefreshGLExtensions(configID_,
                        [display] { return GLX().QueryExtensionsString(display, DefaultScreen(display)); });
    if ((AntiAliasing() == aa2xHQ || AntiAliasing() == aa4xHQ) && GLExtensions().gl.ARB_multisample &&
        GLExtensions().gl.NV_multisample_filter_hint)
        gl::Hint(GL_MULTISAMPLE_FILTER_HINT_NV, GL_NICEST);
}

void TGLXContext::DoDeactivate() {
    // The platform binding stays until another context is bound over it or this one goes
    // (ReleaseBinding): releasing it after every frame would cost a round trip to the server, and binding
    // it again at the next frame another. The engine's own account of the current context is unchanged.
    // The pipeline's table goes with the activation: nothing drawn outside one reaches it.
    if (pipeline_ != nullptr) ActivateGLESPipeline(nullptr);
}

void TGLXContext::DoShareLists(TGLContext* other) {
    auto* partner = dynamic_cast<TGLXContext*>(other);
    if (!partner) throw Exception("Incompatible contexts");
    if (partner->native_ == native_) return;
    // A GLX context takes its share list when it is made: the partner's is made again, sharing with
    // this. That needs a partner to remake, and one with nothing in its namespace yet: remade, it would
    // lose its objects while its handles kept their names (a driver refuses such sharing likewise).
    if (!partner->native_) throw EGLContext("Context not created");
    if (partner->NamespaceInUse())
        throw EOSError("The context to share with already holds OpenGL objects or shares them");
    Display* display = TheDisplay();
    const bool partnerCurrent = CurrentGLContext() == partner;
    // Bound (current, or left bound by its last deactivation), it could not be destroyed now.
    partner->ReleaseBinding();
    void* renewed = partner->CreateNative(native_);
    // The partner's pipeline kept the objects of the context that goes: a new one comes with its next
    // activation.
    if (renewed != nullptr && partner->pipeline_ != nullptr) {
        if (partnerCurrent) ActivateGLESPipeline(nullptr);
        partner->pipeline_.reset();
    }
    if (!renewed) {
        if (partnerCurrent)
            GLX().MakeCurrent(display, static_cast<GLXDrawable>(partner->window_),
                              static_cast<GLXContext>(partner->native_));
        throw EOSError("The OpenGL context could not be made again to share objects");
    }
    {
        TXErrorCatcher trap(display);
        GLX().DestroyContext(display, static_cast<GLXContext>(partner->native_));
    }
    partner->native_ = renewed;
    if (partnerCurrent)
        GLX().MakeCurrent(display, static_cast<GLXDrawable>(partner->window_),
                          static_cast<GLXContext>(renewed));
    partner->ReportNativeRemade();
}

void TGLXContext::DoDestroyContext() {
    UntrackWindow(window_);
    ReleaseBinding();
    // Its objects go with the native context.
    pipeline_.reset();
    if (native_) {
        Display* display = TheDisplay();
        TXErrorCatcher trap(display);
        GLX().DestroyContext(display, static_cast<GLXContext>(native_));
        native_ = nullptr;
        window_ = 0;
        config_ = nullptr;
        if (trap.Failed()) throw EGLContext("Delete context failed");
    }
    native_ = nullptr;
    window_ = 0;
    config_ = nullptr;
}

void TGLXContext::PresentFrame() {
    if (native_ && window_ && Options().Contains(soDoubleBuffered))
        GLX().SwapBuffers(TheDisplay(), static_cast<GLXDrawable>(window_));
}

TGLPartialPresent TGLXContext::PartialPresentOffered() {
    if (!native_ || !window_ || !Options().Contains(soDoubleBuffered)) return ppNone;
    const auto& x = GLExtensions().glx;
    if (x.MESA_copy_sub_buffer && GLX().CopySubBufferMESA) return ppCopySubBuffer;
    if (x.EXT_buffer_age) return ppBufferAge;
    return ppNone;
}

void TGLXContext::CopySubBuffer(int x, int y, int width, int height) {
    if (!native_ || !window_ || GLX().CopySubBufferMESA == nullptr) return;
    GLX().CopySubBufferMESA(TheDisplay(), static_cast<GLXDrawable>(window_), x, y, width, height);
}

int TGLXContext::BackBufferAge() {
    if (!native_ || !window_ || !GLExtensions().glx.EXT_buffer_age) return 0;
    // The name of the query, from the extension's registry entry.
    constexpr int backBufferAge = 0x20F4;
    unsigned int age = 0;
    GLX().QueryDrawable(TheDisplay(), static_cast<GLXDrawable>(window_), backBufferAge, &age);
    return static_cast<int>(age);
}

bool TGLXContext::SwapIntervalSupported() {
    const auto& x = GLExtensions().glx;
    return (x.EXT_swap_control && GLX().SwapIntervalEXT) ||
           (x.MESA_swap_control && GLX().SwapIntervalMESA && GLX().GetSwapIntervalMESA) ||
           (x.SGI_swap_control && GLX().SwapIntervalSGI);
}

int TGLXContext::SwapInterval() {
    const auto& x = GLExtensions().glx;
    if (x.EXT_swap_control && GLX().SwapIntervalEXT && window_) {
        unsigned int value = 0;
        GLX().QueryDrawable(TheDisplay(), static_cast<GLXDrawable>(window_), GLX_SWAP_INTERVAL_EXT, &value);
        return static_cast<int>(value);
    }
    if (x.MESA_swap_control && GLX().GetSwapIntervalMESA) return GLX().GetSwapIntervalMESA();
    return sgiInterval_;
}

void TGLXContext::SetSwapInterval(int interval) {
    const auto& x = GLExtensions().glx;
    Display* display = TheDisplay();
    TXErrorCatcher trap(display);
    if (x.EXT_swap_control && GLX().SwapIntervalEXT && window_)
        GLX().SwapIntervalEXT(display, static_cast<GLXDrawable>(window_), interval);
    else if (x.MESA_swap_control && GLX().SwapIntervalMESA)
        GLX().SwapIntervalMESA(static_cast<unsigned int>(interval));
    else if (x.SGI_swap_control && GLX().SwapIntervalSGI && GLX().SwapIntervalSGI(interval) == 0)
        sgiInterval_ = interval;
}

TSize TGLXContext::DrawableSize() {
    if (!native_ || !window_) return TSize{0, 0};
    Display* display = TheDisplay();
    unsigned int width = 0, height = 0;
    TXErrorCatcher trap(display);
    GLX().QueryDrawable(display, static_cast<GLXDrawable>(window_), GLX_WIDTH, &width);
    GLX().QueryDrawable(display, static_cast<GLXDrawable>(window_), GLX_HEIGHT, &height);
    if (trap.Failed()) return TSize{0, 0};
    return TSize{static_cast<std::int32_t>(width), static_cast<std::int32_t>(height)};
}
