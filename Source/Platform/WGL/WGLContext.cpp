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
//                                      pipeline
//   activation / deactivation       -> wglMakeCurrent (device context, context) / (nullptr, nullptr)
//   sharing object names            -> wglShareLists
//   destroying the native context   -> wglDeleteContext, then ReleaseDC
//   presenting a frame              -> SwapBuffers
//   presenting part of a frame      -> a copy from the back buffer to the front through OpenGL 1.1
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
#include "Source/GLExtensions.h"
#include "Source/Platform/PixelFormatSearch.h"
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
    // The shader pipeline's core-profile context is made on X11 only so far.
    if (Options().Contains(soShaderPipeline)) throw EGLContext("The shader pipeline is not offered here");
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

        int format = 0;
        if (!MesaLibrary() && !legacyOnly_ && !bitmap) format = SearchARBFormat(dc);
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

        HGLRC rc = WGL().CreateContext(dc);
        if (!rc) RaiseLastOSError("The OpenGL context could not be created");
        native_ = rc;
        dc_ = dc;
        window_ = AsHandle(window);
        // The next activation reads the extension table for this format.
        ForgetGLExtensionsPixelFormat();
    } catch (...) {
        UntrackWindow(window);
        throw;
    }
}

int TGLWin32Context::SearchARBFormat(void* device) {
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

    int taken = 0;
    const auto& flags = GLExtensions();
    if (flags.wgl.ARB_pixel_format && wglx.ChoosePixelFormatARB) {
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

void TGLWin32Context::DoActivate() {
    if (!WGL().MakeCurrent(AsDC(dc_), AsRC(native_))) {
        const DWORD code = GetLastError();
        throw EGLContext(Format("Context activation failed: %lX, %s", static_cast<unsigned long>(code),
                                SystemErrorText(code).c_str()));
    }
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
    if (!WGL().MakeCurrent(nullptr, nullptr)) throw Exception("Context deactivation failed");
}

void TGLWin32Context::DoShareLists(TGLContext* other) {
    auto* partner = dynamic_cast<TGLWin32Context*>(other);
    if (!partner) throw Exception("Incompatible contexts");
    if (partner->native_ == native_) return;
    if (!partner->native_) throw EGLContext("Context not created");
    // The partner takes this context's namespace; a driver refuses when the partner holds objects already.
    if (!WGL().ShareLists(AsRC(native_), AsRC(partner->native_)))
        RaiseLastOSError("The contexts could not share their objects");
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
    bool deleted = true;
    if (rc) {
        if (WGL().GetCurrentContext() == rc) WGL().MakeCurrent(nullptr, nullptr);
        deleted = WGL().DeleteContext(rc) != FALSE;
    }
    if (release && dc) ReleaseDC(window, dc);
    if (!deleted) throw EGLContext("Delete context failed");
}

void TGLWin32Context::PresentFrame() {
    if (dc_ && Options().Contains(soDoubleBuffered)) SwapBuffers(AsDC(dc_));
}

TGLPartialPresent TGLWin32Context::PartialPresentOffered() {
    // What the drivers offer for this (buffer regions, swap hints) leaves the back buffer's contents after
    // a swap undefined all the same; a copy to the front buffer through OpenGL 1.1 works on every one.
    return native_ && dc_ && Options().Contains(soDoubleBuffered) ? ppCopyToFront : ppNone;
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
