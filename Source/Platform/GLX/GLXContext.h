// The rendering context on X11 through GLX, the choice of its framebuffer configuration, and the
// start-up registration that makes it the context class the manager hands out.
//
// This header includes no Xlib or GLX header: native values are kept as opaque ids and pointers, so the
// engine can include it anywhere.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Source/GLContext.h"
#include "Source/Platform/GLPlatform.h"
#include "Source/Platform/PixelFormatSearch.h"
#include "Toolkit/Graphics.h"

// Registers TGLXContext with the context manager (done before main in any program that links the platform
// library, together with the X11 window system; more calls do nothing).
void RegisterGLXContextClass();

// True when the OpenGL libraries load and the X display (opened on demand from $DISPLAY) has the GLX
// extension. Without it the viewer creates no context and renders nothing.
bool OpenGLAvailableOnDisplay();
// OpenGLUnavailableReason (GLPlatform.h) tells why not.

// ---- The framebuffer-configuration search, as a pure function -----------------------------------------

// What the search needs to know of one server configuration (an RGBA, window-capable one).
struct TGLXConfigInfo {
    int id = 0;                 // GLX_FBCONFIG_ID
    unsigned long visualID = 0; // the X visual of windows it renders to
    int colorBits = 0;          // GLX_BUFFER_SIZE
    int alphaBits = 0;
    int depthBits = 0;
    int stencilBits = 0;
    int accumBits = 0; // red + green + blue + alpha accumulation bits
    int auxBuffers = 0;
    int sampleBuffers = 0;
    int samples = 0;
    bool doubleBuffered = false;
    bool stereo = false;
    bool slow = false; // GLX_SLOW_CONFIG: counts as not accelerated
};

// The context's requested values (the search's preferences are every platform's, PixelFormatSearch.h).
using TGLXFormatRequest = TPixelFormatRequest;

// The ids of the acceptable configurations, best first. The tries (PixelFormatTries) run in the engine's
// order, each only adding what the earlier ones did not find; in each, sizes are minimums, double
// buffering and stereo must match, and sample buffers are required only when anti-aliasing is asked and
// supported. Within one try the server's order stays, except that without an anti-aliasing request
// configurations without sample buffers come first.
std::vector<int> RankGLXConfigs(const TGLXFormatRequest& request, const std::vector<TGLXConfigInfo>& configs);

// ---- The context ------------------------------------------------------------------------------------------

class TGLESPipeline;

class TGLXContext : public TGLContext {
    TABLETS_CLASS(TGLXContext)
public:
    TGLXContext() = default;
    ~TGLXContext() override;

    bool IsCreated() const override { return native_ != nullptr; }
    void PresentFrame() override;
    TWindowHandle DeviceOf() const override { return window_; }
    unsigned long ChooseVisualID() override;
    bool SwapIntervalSupported() override;
    int SwapInterval() override;
    void SetSwapInterval(int interval) override;
    TGLPartialPresent PartialPresentOffered() override;
    void CopySubBuffer(int x, int y, int width, int height) override;
    int BackBufferAge() override;
    // The size of the context's window as the server has it now ({0, 0} when it cannot be read). A round
    // trip: for the frame after a size change, not for every frame.
    TSize DrawableSize();

protected:
    void DoActivate() override;
    void DoDeactivate() override;
    void DoCreateContext(TWindowHandle device) override;
    void DoShareLists(TGLContext* other) override;
    void DoDestroyContext() override;

private:
    // Whether the platform binding is this context on its window (also after a deactivation left it).
    bool Bound() const;
    // Unbinds the context if it is bound (current or left bound), so it can be destroyed or remade.
    void ReleaseBinding();
    void* CreateNative(void* shareWith);

    void* native_ = nullptr; // GLXContext
    void* config_ = nullptr; // GLXFBConfig
    int configID_ = 0;
    TWindowHandle window_ = 0;
    int sgiInterval_ = -1; // GLX_SGI_swap_control cannot be read back: the last value set
    // With soShaderPipeline: the pipeline drawing on the core-profile context, made at its first
    // activation.
    std::unique_ptr<TGLESPipeline> pipeline_;
};
