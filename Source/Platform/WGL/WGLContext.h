// The rendering context on Windows through WGL, and the start-up registration that makes it the context
// class the manager hands out.
//
// This header includes no Windows header: native values are kept as opaque pointers, so the engine can
// include it anywhere.
#pragma once

#include <memory>
#include <string>

#include "Source/GLContext.h"
#include "Source/Platform/GLPlatform.h"
#include "Toolkit/Graphics.h"

// Registers TGLWin32Context with the context manager (done before main in any program that links the
// platform library, together with the Win32 window system; more calls do nothing).
void RegisterWin32ContextClass();

// True when opengl32.dll and glu32.dll load with every entry point the context needs.
bool OpenGLAvailableOnWindows();

// The class of the hidden utility window that carries the temporary context of the format search.
constexpr const char* GLSUtilWindowClassName = "GLSUtilWindow";

class TGLESPipeline;

class TGLWin32Context : public TGLContext {
    TABLETS_CLASS(TGLWin32Context)
public:
    TGLWin32Context() = default;
    ~TGLWin32Context() override;

    bool IsCreated() const override { return native_ != nullptr; }
    void PresentFrame() override;
    // The window whose device context the context renders to.
    TWindowHandle DeviceOf() const override { return window_; }
    TGLPartialPresent PartialPresentOffered() override;
    bool SwapIntervalSupported() override;
    int SwapInterval() override;
    void SetSwapInterval(int interval) override;

    // The window's client size now ({0, 0} without a window).
    TSize DrawableSize() const;
    // The pixel format of the device context (0 when not created).
    int PixelFormat() const;
    // The device context (HDC) the context renders to; nullptr when not created.
    void* DeviceContext() const { return dc_; }

protected:
    void DoActivate() override;
    void DoDeactivate() override;
    void DoCreateContext(TWindowHandle device) override;
    void DoShareLists(TGLContext* other) override;
    void DoDestroyContext() override;

private:
    // The platform creation on a device context: on the viewer's window, and on the utility window for the
    // temporary context of the format search (legacyOnly_ set).
    void CreateOnDeviceContext(void* dc);
    // With a temporary context current on a utility window: the attribute search when `searchFormats`
    // (the format taken, or 0), and the core-profile entry point when `coreProfile`.
    int SearchARBFormat(void* dc, bool searchFormats, bool coreProfile);
    // After the temporary context: the engine's current context (if another) finds its table again.
    static void ReinstallCurrentPipeline();
    // For a core-profile context: its native context made again sharing with `shareWith` (an HGLRC),
    // its pipeline made again at the next activation.
    void RemakeSharingWith(void* shareWith);

    void* native_ = nullptr; // HGLRC
    void* dc_ = nullptr;     // HDC
    TWindowHandle window_ = 0;
    bool dcFromWindow_ = false; // dc_ was taken with GetDC for window_, and goes back with ReleaseDC
    bool legacyOnly_ = false;
    // Made with soShaderPipeline: an OpenGL 3.3 core-profile context, drawn on by the shader pipeline.
    bool coreProfile_ = false;
    // The pipeline drawing on the core-profile context, made at its first activation.
    std::unique_ptr<TGLESPipeline> pipeline_;
};
