// The rendering context in a web page: WebGL 2 on the canvas of the viewer's window, drawn by the shader
// pipeline, and the start-up registration that makes it the context class the manager hands out.
#pragma once

#include <memory>

#include "Source/GLContext.h"
#include "Toolkit/Graphics.h"

// Registers TWebGLContext with the context manager (done before main in a program that links the platform
// library, together with the page's window system; more calls do nothing).
void RegisterWebGLContextClass();

class TGLESPipeline;

class TWebGLContext : public TGLContext {
    TABLETS_CLASS(TWebGLContext)
public:
    TWebGLContext() = default;
    ~TWebGLContext() override;

    bool IsCreated() const override { return native_ != 0; }
    void PresentFrame() override;
    TWindowHandle DeviceOf() const override { return window_; }
    TGLPartialPresent PartialPresentOffered() override;
    void CopySubBuffer(int x, int y, int width, int height) override;
    // The canvas's size in device pixels as the page has it now.
    TSize DrawableSize() const;
    // The browser took the WebGL context away: from now on it is not made current again (activation
    // fails), so nothing is called into it, and its disposal forgets the names that lived in it.
    void MarkLost() { lost_ = true; }

protected:
    void DoActivate() override;
    void DoDeactivate() override;
    void DoCreateContext(TWindowHandle device) override;
    void DoShareLists(TGLContext* other) override;
    void DoDestroyContext() override;

private:
    int native_ = 0; // EMSCRIPTEN_WEBGL_CONTEXT_HANDLE
    TWindowHandle window_ = 0;
    bool lost_ = false;
    std::unique_ptr<TGLESPipeline> pipeline_;
};
