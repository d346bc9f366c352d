// The scene viewer: a child window whose whole client area is an OpenGL surface. It owns a scene buffer,
// creates the buffer's rendering context with its window and drops it before the window goes, turns
// paints into frames and repaints whenever the buffer reports a change.
#pragma once

#include <memory>

#include "Source/GLSceneBuffer.h"
#include "Toolkit/Controls.h"

enum TVSyncMode { vsmSync, vsmNoSync };

class TGLSceneViewer : public TWinControl {
    TABLETS_CLASS(TGLSceneViewer)
public:
    explicit TGLSceneViewer(TComponent* owner);
    ~TGLSceneViewer() override;

    TGLSceneBuffer& Buffer() { return *buffer_; }
    TGLCamera* Camera() const { return buffer_->Camera(); }
    // The viewer is told when the bound camera is destroyed and unbinds it.
    void SetCamera(TGLCamera* camera);
    // Degrees across the smaller client dimension, from the camera's focal length; 0 without a camera.
    float FieldOfView() const;
    // Changes the camera's focal length; dropped without a camera.
    void SetFieldOfView(float degrees);
    TVSyncMode VSync() const { return vSync_; }
    void SetVSync(TVSyncMode mode) { vSync_ = mode; }
    // Whether the OpenGL libraries (and, on X11, the display's GLX) were there when the viewer was made.
    bool OpenGLAvailable() const { return openGLAvailable_; }
    bool MouseInControl() const { return mouseInControl_; }

    const TNotifyEvent& BeforeRender() const { return buffer_->BeforeRender(); }
    void SetBeforeRender(TNotifyEvent h) { buffer_->SetBeforeRender(std::move(h)); }
    const TNotifyEvent& PostRender() const { return buffer_->PostRender(); }
    void SetPostRender(TNotifyEvent h) { buffer_->SetPostRender(std::move(h)); }
    const TNotifyEvent& AfterRender() const { return buffer_->AfterRender(); }
    void SetAfterRender(TNotifyEvent h) { buffer_->SetAfterRender(std::move(h)); }

    void MouseEnter() override;
    void MouseLeave() override;
    // The viewer's mouse events carry the surface's own pixels, the ones its buffer draws and picks in: on
    // a desktop of more than 96 dpi the toolkit's coordinates (96-dpi units) scaled by ScreenDPI / 96, so
    // a press passed on to the buffer's picking finds what lies under the pointer.
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseMove(TShiftState shift, int x, int y) override;
    // The surface's size in pixels: the client size at the desktop's resolution, which the buffer's
    // viewport follows (the client size itself at 96 dpi).
    TSize SurfaceSize() const;

protected:
    void Loaded() override;
    void Notification(TComponent* component, TOperation operation) override;
    void CreateParams(TCreateParams& params) override;
    void CreateWnd() override;
    void DestroyWnd() override;
    void Exposed(const TRect& area) override;
    void Paint() override;
    // Without a context nothing covers the client area: it is erased like any other control's.
    bool EraseBackground() override { return !openGLAvailable_ || !buffer_->HasContext(); }
    void Resize(std::int32_t clientWidth, std::int32_t clientHeight) override;

    // The buffer's change report: a repaint, unless the change came from inside a frame.
    virtual void BufferChanged();
    // Before every drawn frame, with the context current: the swap interval the VSync mode wants.
    void ApplySwapInterval();
    // The buffer needs a context of another format: a new window, and with it a new context (once the
    // frame or selection pass in progress, if any, has ended).
    void BufferRestructured();
    // While the viewer is hidden and has shown no frame: once the loop is idle, one frame at the viewer's
    // size is drawn and not presented (TGLSceneBuffer::PrepareFirstFrame), so that the driver's first-frame
    // work is done while nothing of the viewer is seen, and the first paint can show that frame.
    void PrepareFirstFrameWhenIdle();
    // The first paint shows the frame prepared while hidden at once, if it still stands in the back
    // buffer at the window's size, and asks for the next frame: the scene is on screen as soon as the
    // window is, for the cost of a swap. False when it does not apply.
    bool PresentPreparedFrame();

private:
    // The buffer's context on this control's window.
    void CreateContext();

    std::unique_ptr<TGLSceneBuffer> buffer_;
    TVSyncMode vSync_ = vsmNoSync;
    bool openGLAvailable_ = false;
    TPoint lastScreenOrigin_{0, 0};
    TSize lastFrameSize_{0, 0};
    bool selectionPreparationPosted_ = false;
    bool firstFramePreparationPosted_ = false;
    TSize preparedSize_{0, 0};
    bool mouseInControl_ = false;
    bool restructurePending_ = false;
};
