// The WGL rendering context.
//
// How each step of the engine's context life is done with Windows, GDI and WGL:
//   the device a context draws on   -> the window (TWindowHandle); its device context is taken with GetDC
//                                      and kept for the context's life
//   loading the OpenGL libraries    -> LoadOpenGL (opengl32.dll, glu32.dll); missing -> EOSError
//   the requested pixel format      -> a legacy PIXELFORMATDESCRIPTOR filled from the requested values
//   a temporary context to list     -> the hidden utility window of class "GLSUtilWindow" with a legacy
//   the formats                        context on it, current while the WGL extensions are read
//   the format search and fallbacks -> wglChoosePixelFormatARB with WGLAttributeList for each of
//                                      PixelFormatTries (skipped when the library is Mesa's own, which
//                                      exports glResizeBuffersMESA); else ChoosePixelFormat with
//                                      LegacyPixelFormat's fallbacks; accelerated = no PFD_GENERIC_FORMAT
//   setting the window's format     -> SetPixelFormat, once: Windows keeps it for the window's life
//   palette for indexed colour      -> not made: a format that needs one is refused (EOSError)
//   a software format               -> PFD_GENERIC_FORMAT -> akSoftware, else akHardware
//   creating the native context     -> wglCreateContext, a legacy context with the whole fixed-function
//                                      pipeline; with soShaderPipeline an OpenGL 3.3 core context
//                                      (wglCreateContextAttribsARB, looked up with the temporary
//                                      context, which also tells whether WGL_ARB_create_context_profile
//                                      is offered) drawn on by the shader pipeline, whose table is the
//                                      active one while it is current
//   activation / deactivation       -> wglMakeCurrent (device context, context) / (nullptr, nullptr)
//   sharing object names            -> wglShareLists; a core-profile partner is made again sharing with
//                                      this one instead (its pipeline has made objects at its first
//                                      activation, and a driver refuses to share into such a namespace)
//   destroying the native context   -> wglDeleteContext, then ReleaseDC
//   presenting a frame              -> SwapBuffers
//   presenting part of a frame      -> a copy from the back buffer to the front through OpenGL 1.1
//                                      (not on a core-profile context: its pipeline has no pixel copy)
//   the window-system extensions    -> wglGetExtensionsStringARB (flags in GLExtensions().wgl)
//   the swap interval               -> WGL_EXT_swap_control (wglSwapIntervalEXT, wglGetSwapIntervalEXT)
//   watching the window's end       -> a WH_CALLWNDPROC hook of the thread: at WM_DESTROY of a window, the
//                                      contexts on it or on a window inside it (IsChild) are disposed of
//   the pixel format the extension  -> GetPixelFormat of the device context
//   table was filled for
// A failed call raises the system's text for GetLastError (EOSError) where the engine raises an OS error.
#include "Source/Platform/WGL/WGLContext.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "Source/EngineStartup.h"
#include "Source/GLES/GLESPipeline.h"
#include "Source/GLExtensions.h"
#include "Source/Platform/PixelFormatSearch.h"
#include "Source/Platform/WGL/WGLCoreProfile.h"
#include "Source/Platform/WGL/WGLPixelFormat.h"
#include "Source/SceneClasses.h"
#include "Toolkit/ScopeGuard.h"
#include "Toolkit/Win32/Win32Errors.h"

#include "Toolkit/Win32/Win32Api.h"

#include <GL/wglext.h>

namespace {

// The OS error for the last failed call; `what` stands in when the call set no error code.
[[noreturn]] void RaiseLastOSError(const char* what) {
    const DWORD code = GetLastError();
    throw EOSError(code != 0 ? SystemErrorText(code) : std::string(what));
}

// ---- The WGL entry points
// -----------------------------------------------------------------------------------

// Those opengl32.dll exports, by name, as the rest of OpenGL.
struct TWGLEntryPoints {
    HGLRC(WINAPI* CreateContext)(HDC) = nullptr;
    BOOL(WINAPI* DeleteContext)(HGLRC) = nullptr;
    BOOL(WINAPI* MakeCurrent)(HDC, HGLRC) = nullptr;
    BOOL(WINAPI* ShareLists)(HGLRC, HGLRC) = nullptr;
    HGLRC(WINAPI* GetCurrentContext)() = nullptr;
    HDC(WINAPI* GetCurrentDC)() = nullptr;
    bool complete = false;
};
// Each of them exactly as wingdi.h declares the function, calling convention included (stdcall on 32-bit
// Windows, where a pointer without WINAPI would unbalance the stack at every call).
static_assert(std::is_same_v<decltype(TWGLEntryPoints::CreateContext), decltype(&wglCreateContext)>);
static_assert(std::is_same_v<decltype(TWGLEntryPoints::DeleteContext), decltype(&wglDeleteContext)>);
static_assert(std::is_same_v<decltype(TWGLEntryPoints::MakeCurrent), decltype(&wglMakeCurrent)>);
static_assert(std::is_same_v<decltype(TWGLEntryPoints::ShareLists), decltype(&wglShareLists)>);
static_assert(std::is_same_v<decltype(TWGLEntryPoints::GetCurrentContext), decltype(&wglGetCurrentContext)>);
static_assert(std::is_same_v<decltype(TWGLEntryPoints::GetCurrentDC), decltype(&wglGetCurrentDC)>);

template <typename F> void Symbol(F& slot, const char* name) {
    slot = reinterpret_cast<F>(OpenGLLibrarySymbol(name));
}

const TWGLEntryPoints& WGL() {
    static const TWGLEntryPoints wgl = [] {
        TWGLEntryPoints t;
        if (!LoadOpenGL()) return t;
        Symbol(t.CreateContext, "wglCreateContext");
        Symbol(t.DeleteContext, "wglDeleteContext");
        Symbol(t.MakeCurrent, "wglMakeCurrent");
        Symbol(t.ShareLists, "wglShareLists");
        Symbol(t.GetCurrentContext, "wglGetCurrentContext");
        Symbol(t.GetCurrentDC, "wglGetCurrentDC");
        t.complete = t.CreateContext && t.DeleteContext && t.MakeCurrent && t.ShareLists &&
                     t.GetCurrentContext && t.GetCurrentDC;
        return t;
    }();
    return wgl;
}

// The extension entry points: the driver answers for its current context, so they are looked up again
// whenever the extension table is.
struct TWGLExtensionEntryPoints {
    PFNWGLGETEXTENSIONSSTRINGARBPROC GetExtensionsStringARB = nullptr;
    PFNWGLGETPIXELFORMATATTRIBIVARBPROC GetPixelFormatAttribivARB = nullptr;
    PFNWGLGETPIXELFORMATATTRIBFVARBPROC GetPixelFormatAttribfvARB = nullptr;
    PFNWGLCHOOSEPIXELFORMATARBPROC ChoosePixelFormatARB = nullptr;
    PFNWGLSWAPINTERVALEXTPROC SwapIntervalEXT = nullptr;
    PFNWGLGETSWAPINTERVALEXTPROC GetSwapIntervalEXT = nullptr;
};
TWGLExtensionEntryPoints wglx;

// What the temporary context found for a core-profile context: the entry point (it belongs to the driver,
// which serves every window of the display alike) and whether the profile attribute is offered.
struct TCoreProfileEntry {
    TWGLCreateContextAttribsARB CreateContextAttribsARB = nullptr;
    bool profileOffered = false;
};
TCoreProfileEntry core;

// An OpenGL 3.3 core-profile context on `dc` sharing with `shareWith` (may be none); nullptr when the
// driver refuses, GetLastError telling why.
HGLRC CreateCoreContext(HDC dc, HGLRC shareWith) {
    const int attributes[] = {
        WGL_CONTEXT_MAJOR_VERSION_ARB,    3, WGL_CONTEXT_MINOR_VERSION_ARB, 3, WGL_CONTEXT_PROFILE_MASK_ARB,
        WGL_CONTEXT_CORE_PROFILE_BIT_ARB, 0};
    if (core.CreateContextAttribsARB == nullptr) return nullptr;
    return core.CreateContextAttribsARB(dc, shareWith, attributes);
}

// The driver's refusal of a core-profile context, in words: the extension's own codes are not the
// system's, which has no text for them.
std::string CoreContextRefusal() {
    const DWORD code = GetLastError();
    const DWORD error = code & 0xFFFF;
    std::string why;
    if (error == (ERROR_INVALID_VERSION_ARB & 0xFFFF))
        why = "the driver offers no OpenGL 3.3";
    else if (error == (ERROR_INVALID_PROFILE_ARB & 0xFFFF))
        why = "the driver offers no core profile";
    else if (code != 0)
        why = SystemErrorText(code);
    else
        why = "the driver gave no reason";
    return Format("The OpenGL 3.3 core-profile context of the shader pipeline could not be created (%lX: %s)",
                  static_cast<unsigned long>(code), why.c_str());
}

template <typename F> void Proc(F& slot, const char* name) {
    slot = reinterpret_cast<F>(OpenGLProcAddress(name));
}

void LookUpWGLExtensionEntryPoints() {
    Proc(wglx.GetExtensionsStringARB, "wglGetExtensionsStringARB");
    Proc(wglx.GetPixelFormatAttribivARB, "wglGetPixelFormatAttribivARB");
    Proc(wglx.GetPixelFormatAttribfvARB, "wglGetPixelFormatAttribfvARB");
    Proc(wglx.ChoosePixelFormatARB, "wglChoosePixelFormatARB");
    Proc(wglx.SwapIntervalEXT, "wglSwapIntervalEXT");
    Proc(wglx.GetSwapIntervalEXT, "wglGetSwapIntervalEXT");
}

HDC AsDC(void* dc) {
    return static_cast<HDC>(dc);
}
HGLRC AsRC(void* rc) {
    return static_cast<HGLRC>(rc);
}
HWND AsWindow(TWindowHandle window) {
    return reinterpret_cast<HWND>(window);
}
TWindowHandle AsHandle(HWND window) {
    return reinterpret_cast<TWindowHandle>(window);
}

// ---- Window tracking
// -----------------------------------------------------------------------------------------

struct TTracked {
    HWND window;
    TGLWin32Context* context;
};
std::vector<TTracked> tracked;
HHOOK hook = nullptr;

void WindowDestroying(HWND destroyed) {
    // From last to first; disposing of one context may untrack others, so the index is kept below the
    // list's current length.
    for (int i = static_cast<int>(tracked.size()) - 1; i >= 0; --i) {
        if (i >= static_cast<int>(tracked.size())) i = static_cast<int>(tracked.size()) - 1;
        if (i < 0) break;
        const TTracked entry = tracked[static_cast<std::size_t>(i)];
        // The window itself too: a context must not outlive its own window either.
        if (entry.window != destroyed && !IsChild(destroyed, entry.window)) continue;
        try {
            entry.context->DisposeNative();
        } catch (...) {
            // Nothing may leave a hook; the window goes regardless, and a context that could not be
            // disposed of cleanly is left to its destructor.
        }
    }
}

LRESULT CALLBACK CallWindowProcHook(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION) {
        const auto* message = reinterpret_cast<const CWPSTRUCT*>(lParam);
        if (message->message == WM_DESTROY) WindowDestroying(message->hwnd);
    }
    return CallNextHookEx(hook, code, wParam, lParam);
}

void TrackWindow(HWND window, TGLWin32Context* context) {
    if (window == nullptr || !IsWindow(window)) return;
    tracked.push_back({window, context});
    if (hook == nullptr)
        hook = SetWindowsHookExW(WH_CALLWNDPROC, CallWindowProcHook, nullptr, GetCurrentThreadId());
}

void UntrackWindow(HWND window) {
    tracked.erase(
        std::remove_if(tracked.begin(), tracked.end(), [&](const TTracked& t) { return t.window == window; }),
        tracked.end());
    if (tracked.empty() && hook != nullptr) {
        UnhookWindowsHookEx(hook);
        hook = nullptr;
    }
}

// ---- The utility window
// --------------------------------------------------------------------------------------

const wchar_t* UtilityWindowClass() {
    static const wchar_t* name = [] {
        static wchar_t wide[32];
        MultiByteToWideChar(CP_UTF8, 0, GLSUtilWindowClassName, -1, wide, 32);
        WNDCLASSEXW cls{};
        cls.cbSize = sizeof cls;
        cls.style = CS_OWNDC;
        cls.lpfnWndProc = DefWindowProcW;
        cls.hInstance = GetModuleHandleW(nullptr);
        cls.lpszClassName = wide;
        // Registered on first use; a class already there (a second engine in the process) serves as well.
        if (!RegisterClassExW(&cls) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
            RaiseLastOSError("The utility window class could not be registered");
        return wide;
    }();
    return name;
}

// ---- The legacy descriptor
// ------------------------------------------------------------------------------------

PIXELFORMATDESCRIPTOR LegacyDescriptor(const TPixelFormatRequest& request, bool bitmap, int colorBits,
                                       int depthBits) {
    PIXELFORMATDESCRIPTOR pfd{};
    pfd.nSize = sizeof pfd;
    pfd.nVersion = 1;
    pfd.dwFlags = PFD_SUPPORT_OPENGL | (bitmap ? PFD_DRAW_TO_BITMAP : PFD_DRAW_TO_WINDOW);
    if (request.doubleBuffered) pfd.dwFlags |= PFD_DOUBLEBUFFER;
    if (request.stereo) pfd.dwFlags |= PFD_STEREO;
    pfd.iPixelType = PFD_TYPE_RGBA;
    pfd.cColorBits = static_cast<BYTE>(colorBits);
    pfd.cAlphaBits = static_cast<BYTE>(request.alphaBits);
    pfd.cAccumBits = static_cast<BYTE>(request.accumBits);
    pfd.cDepthBits = static_cast<BYTE>(depthBits);
    pfd.cStencilBits = static_cast<BYTE>(request.stencilBits);
    pfd.cAuxBuffers = static_cast<BYTE>(request.auxBuffers);
    pfd.iLayerType = PFD_MAIN_PLANE;
    return pfd;
}

// Whether `dc` draws to a bitmap (metafile or memory) rather than a window; raises when the kind of device
// context cannot be told.
bool BitmapDevice(HDC dc) {
    const DWORD kind = GetObjectType(dc);
    if (kind == 0) RaiseLastOSError("The kind of device context cannot be told");
    return kind == OBJ_MEMDC || kind == OBJ_METADC || kind == OBJ_ENHMETADC;
}

bool MesaLibrary() {
    return OpenGLLibrarySymbol("glResizeBuffersMESA") != nullptr;
}

// The binding of whatever context was current on the platform, put back when the search's temporary
// context is gone (the engine's current context keeps its own account and must find its binding again).
class TPlatformBindingKeeper {
public:
    TPlatformBindingKeeper() : dc_(WGL().GetCurrentDC()), rc_(WGL().GetCurrentContext()) {}
    ~TPlatformBindingKeeper() {
        if (rc_ != nullptr) WGL().MakeCurrent(dc_, rc_);
    }
    TPlatformBindingKeeper(const TPlatformBindingKeeper&) = delete;
    TPlatformBindingKeeper& operator=(const TPlatformBindingKeeper&) = delete;

private:
    HDC dc_;
    HGLRC rc_;
};

} // namespace

// ---- Registration and availability
// --------------------------------------------------------------------------

void RegisterWin32ContextClass() {
    ContextManager().RegisterContextClass("TGLWin32Context",
                                          [] { return std::make_unique<TGLWin32Context>(); });
}

bool OpenGLAvailableOnWindows() {
    return LoadOpenGL() && WGL().complete;
}

// ---- TGLWin32Context
// -----------------------------------------------------------------------------------------

TGLWin32Context::~TGLWin32Context() {
    DisposeNativeOnDestruction();
}

void TGLWin32Context::DoCreateContext(TWindowHandle device) {
    HWND window = AsWindow(device);
    HDC dc = window ? GetDC(window) : nullptr;
    if (!dc) RaiseLastOSError("The window has no device context");
    try {
        CreateOnDeviceContext(dc);
    } catch (...) {
        ReleaseDC(window, dc);
        throw;
    }
    dcFromWindow_ = true;
}

void TGLWin32Context::CreateOnDeviceContext(void* device) {
    HDC dc = AsDC(device);
    HWND window = WindowFromDC(dc);
    TrackWindow(window, this);
    try {
        if (!LoadOpenGL() || !WGL().complete) {
            SetLastError(ERROR_MOD_NOT_FOUND);
            RaiseLastOSError("The OpenGL libraries (opengl32.dll, glu32.dll) could not be loaded");
        }
        const TPixelFormatRequest request = PixelFormatRequestOf(*this);
        const bool bitmap = BitmapDevice(dc);
        PIXELFORMATDESCRIPTOR pfd = LegacyDescriptor(request, bitmap, request.colorBits, request.depthBits);

        // The temporary context of the utility window serves the attribute search and the core-profile
        // entry point alike (WGL answers for extensions only with a context current).
        const bool coreProfile = Options().Contains(soShaderPipeline) && !legacyOnly_;
        const bool searchFormats = !MesaLibrary() && !legacyOnly_ && !bitmap;
        int format = 0;
        if (searchFormats || coreProfile) format = SearchARBFormat(dc, searchFormats, coreProfile);
        if (coreProfile && (!core.profileOffered || core.CreateContextAttribsARB == nullptr))
            throw EGLContext("The driver offers no core-profile context for the shader pipeline "
                             "(WGL_ARB_create_context_profile)");
        if (format == 0) {
            const TLegacyFormat legacy =
                LegacyPixelFormat(request.colorBits, request.depthBits, !bitmap, [&](int color, int depth) {
                    PIXELFORMATDESCRIPTOR wanted = LegacyDescriptor(request, bitmap, color, depth);
                    TLegacyFormat found;
                    found.format = ChoosePixelFormat(dc, &wanted);
                    PIXELFORMATDESCRIPTOR described{};
                    if (found.format != 0 &&
                        DescribePixelFormat(dc, found.format, sizeof described, &described))
                        found.accelerated = (described.dwFlags & PFD_GENERIC_FORMAT) == 0;
                    return found;
                });
            if (legacy.format == 0) RaiseLastOSError("No pixel format fits the requested values");
            format = legacy.format;
            DrainGLErrors();
        }
        if (GetPixelFormat(dc) != format && !SetPixelFormat(dc, format, &pfd))
            RaiseLastOSError("The window's pixel format could not be set");
        if (!DescribePixelFormat(dc, format, sizeof pfd, &pfd))
            RaiseLastOSError("The pixel format cannot be described");
        // Indexed-colour displays are not served: no palette is made.
        if (pfd.dwFlags & PFD_NEED_PALETTE)
            throw EOSError("The pixel format needs a palette (an indexed-colour display is not supported)");
        SetAccelKind((pfd.dwFlags & PFD_GENERIC_FORMAT) ? akSoftware : akHardware);

        HGLRC rc = nullptr;
        if (coreProfile) {
            rc = CreateCoreContext(dc, nullptr);
            if (!rc) throw EGLContext(CoreContextRefusal());
        } else {
            rc = WGL().CreateContext(dc);
            if (!rc) RaiseLastOSError("The OpenGL context could not be created");
        }
        native_ = rc;
        coreProfile_ = coreProfile;
        dc_ = dc;
        window_ = AsHandle(window);
        // The next activation reads the extension table for this format.
        ForgetGLExtensionsPixelFormat();
    } catch (...) {
        UntrackWindow(window);
        throw;
    }
}

int TGLWin32Context::SearchARBFormat(void* device, bool searchFormats, bool coreProfile) {
    HDC dc = AsDC(device);
    const TPlatformBindingKeeper binding;
    HWND utility = CreateWindowExW(WS_EX_TOOLWINDOW, UtilityWindowClass(), L"", WS_POPUP, 0, 0, 0, 0, nullptr,
                                   nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!utility) RaiseLastOSError("The utility window could not be created");
    HDC utilityDC = GetDC(utility);
    // In any case: the temporary context, the utility window's device context and the window go, and the
    // context's fields are none again for the real creation.
    const TFinally cleanUp([&] {
        if (native_) {
            try {
                DoDeactivate();
            } catch (...) {
            }
            try {
                DoDestroyContext();
            } catch (...) {
            }
        }
        native_ = nullptr;
        dc_ = nullptr;
        window_ = 0;
        if (utilityDC) ReleaseDC(utility, utilityDC);
        DestroyWindow(utility);
        ReinstallCurrentPipeline();
    });
    if (!utilityDC) RaiseLastOSError("The utility window has no device context");

    legacyOnly_ = true;
    try {
        CreateOnDeviceContext(utilityDC);
        legacyOnly_ = false;
    } catch (const Exception& e) {
        legacyOnly_ = false;
        throw Exception(std::string("Unable to create legacy context\r\n") + e.ClassName() + ": " +
                        e.Message());
    } catch (const std::exception& e) {
        legacyOnly_ = false;
        throw Exception(std::string("Unable to create legacy context\r\nException: ") + e.what());
    }
    DoActivate();
    DrainGLErrors();

    if (coreProfile) {
        core = {};
        const char* extensions =
            wglx.GetExtensionsStringARB ? wglx.GetExtensionsStringARB(utilityDC) : nullptr;
        core.profileOffered =
            extensions != nullptr && ExtensionListed(extensions, "WGL_ARB_create_context_profile");
        core.CreateContextAttribsARB =
            reinterpret_cast<TWGLCreateContextAttribsARB>(OpenGLProcAddress("wglCreateContextAttribsARB"));
    }

    int taken = 0;
    const auto& flags = GLExtensions();
    if (searchFormats && flags.wgl.ARB_pixel_format && wglx.ChoosePixelFormatARB) {
        TPixelFormatRequest request = PixelFormatRequestOf(*this);
        request.multisampleSupported = flags.wgl.ARB_multisample && flags.gl.ARB_multisample;
        const float noFloats[] = {0};
        const auto choose = [&](const std::vector<int>& attributes) {
            std::vector<int> formats(32);
            UINT count = 0;
            if (!wglx.ChoosePixelFormatARB(dc, attributes.data(), noFloats, 32, formats.data(), &count))
                count = 0;
            formats.resize(std::min<UINT>(count, 32));
            return formats;
        };
        taken = SearchWGLFormat(request, flags.gl.ATI_texture_float, flags.wgl.ARB_multisample, choose,
                                [&](int format) {
                                    const int attribute = WGL_SAMPLE_BUFFERS_ARB;
                                    int value = 0;
                                    if (!wglx.GetPixelFormatAttribivARB ||
                                        !wglx.GetPixelFormatAttribivARB(dc, format, 0, 1, &attribute, &value))
                                        return 0;
                                    return value;
                                });
    }
    return taken;
}

void TGLWin32Context::ReinstallCurrentPipeline() {
    // The temporary context's activation took any pipeline's table away.
    auto* current = dynamic_cast<TGLWin32Context*>(CurrentGLContext());
    if (current != nullptr && current->native_ != nullptr) ActivateGLESPipeline(current->pipeline_.get());
}

void TGLWin32Context::DoActivate() {
    if (!WGL().MakeCurrent(AsDC(dc_), AsRC(native_))) {
        const DWORD code = GetLastError();
        throw EGLContext(Format("Context activation failed: %lX, %s", static_cast<unsigned long>(code),
                                SystemErrorText(code).c_str()));
    }
    // The pipeline's table answers the engine from here on (the extension table's questions too); made
    // with the context current, as its shaders and buffers are made in it.
    if (coreProfile_ && pipeline_ == nullptr) {
        try {
            pipeline_ = std::make_unique<TGLESPipeline>();
        } catch (...) {
            WGL().MakeCurrent(nullptr, nullptr);
            throw;
        }
    }
    ActivateGLESPipeline(pipeline_.get());
    HDC dc = AsDC(dc_);
    RefreshGLExtensions(GetPixelFormat(dc), [dc]() -> const char* {
        LookUpWGLExtensionEntryPoints();
        return wglx.GetExtensionsStringARB ? wglx.GetExtensionsStringARB(dc) : "";
    });
    if ((AntiAliasing() == aa2xHQ || AntiAliasing() == aa4xHQ) && GLExtensions().gl.ARB_multisample &&
        GLExtensions().gl.NV_multisample_filter_hint)
        gl::Hint(GL_MULTISAMPLE_FILTER_HINT_NV, GL_NICEST);
}

void TGLWin32Context::DoDeactivate() {
    // The pipeline's table goes with the activation: nothing drawn outside one reaches it.
    if (pipeline_ != nullptr) ActivateGLESPipeline(nullptr);
    if (!WGL().MakeCurrent(nullptr, nullptr)) throw Exception("Context deactivation failed");
}

void TGLWin32Context::DoShareLists(TGLContext* other) {
    auto* partner = dynamic_cast<TGLWin32Context*>(other);
    if (!partner) throw Exception("Incompatible contexts");
    if (partner->native_ == native_) return;
    if (!partner->native_) throw EGLContext("Context not created");
    if (partner->coreProfile_) {
        partner->RemakeSharingWith(native_);
        return;
    }
    // The partner takes this context's namespace; a driver refuses when the partner holds objects already.
    if (!WGL().ShareLists(AsRC(native_), AsRC(partner->native_)))
        RaiseLastOSError("The contexts could not share their objects");
}

void TGLWin32Context::RemakeSharingWith(void* shareWith) {
    // Made again, this context would lose its objects while their handles kept the names (a driver refuses
    // such sharing likewise).
    if (NamespaceInUse())
        throw EOSError("The context to share with already holds OpenGL objects or shares them");
    HGLRC renewed = CreateCoreContext(AsDC(dc_), AsRC(shareWith));
    if (!renewed)
        throw EOSError("The OpenGL context could not be made again to share objects: " +
                       CoreContextRefusal());
    const bool current = CurrentGLContext() == this;
    const bool bound = WGL().GetCurrentContext() == AsRC(native_);
    if (current && pipeline_ != nullptr) ActivateGLESPipeline(nullptr);
    if (bound) WGL().MakeCurrent(nullptr, nullptr);
    // The pipeline kept the objects of the context that goes: a new one comes with the next activation.
    pipeline_.reset();
    WGL().DeleteContext(AsRC(native_));
    native_ = renewed;
    // The next activation reads the extension table again.
    ForgetGLExtensionsPixelFormat();
    if (current) DoActivate();
    ReportNativeRemade();
}

void TGLWin32Context::DoDestroyContext() {
    HWND window = AsWindow(window_);
    UntrackWindow(window);
    HGLRC rc = AsRC(native_);
    HDC dc = AsDC(dc_);
    const bool release = dcFromWindow_;
    native_ = nullptr;
    dc_ = nullptr;
    window_ = 0;
    dcFromWindow_ = false;
    coreProfile_ = false;
    bool deleted = true;
    if (rc) {
        if (WGL().GetCurrentContext() == rc) {
            if (pipeline_ != nullptr) ActivateGLESPipeline(nullptr);
            WGL().MakeCurrent(nullptr, nullptr);
        }
        deleted = WGL().DeleteContext(rc) != FALSE;
    }
    // Its objects went with the native context.
    pipeline_.reset();
    if (release && dc) ReleaseDC(window, dc);
    if (!deleted) throw EGLContext("Delete context failed");
}

void TGLWin32Context::PresentFrame() {
    if (dc_ && Options().Contains(soDoubleBuffered)) SwapBuffers(AsDC(dc_));
}

TGLPartialPresent TGLWin32Context::PartialPresentOffered() {
    // What the drivers offer for this (buffer regions, swap hints) leaves the back buffer's contents after
    // a swap undefined all the same; a copy to the front buffer through OpenGL 1.1 works on every legacy
    // context. The shader pipeline realises no pixel copy: its frames are presented whole.
    return native_ && dc_ && !coreProfile_ && Options().Contains(soDoubleBuffered) ? ppCopyToFront : ppNone;
}

bool TGLWin32Context::SwapIntervalSupported() {
    return GLExtensions().wgl.EXT_swap_control && wglx.SwapIntervalEXT && wglx.GetSwapIntervalEXT;
}

int TGLWin32Context::SwapInterval() {
    return wglx.GetSwapIntervalEXT ? wglx.GetSwapIntervalEXT() : 0;
}

void TGLWin32Context::SetSwapInterval(int interval) {
    if (wglx.SwapIntervalEXT) wglx.SwapIntervalEXT(interval);
}

TSize TGLWin32Context::DrawableSize() const {
    RECT client{};
    if (!window_ || !GetClientRect(AsWindow(window_), &client)) return TSize{0, 0};
    return TSize{static_cast<std::int32_t>(client.right - client.left),
                 static_cast<std::int32_t>(client.bottom - client.top)};
}

int TGLWin32Context::PixelFormat() const {
    return dc_ ? GetPixelFormat(AsDC(dc_)) : 0;
}
