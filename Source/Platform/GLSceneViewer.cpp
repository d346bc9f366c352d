// The scene viewer over the toolkit's windowed control and the platform's rendering context.
#include "Source/Platform/GLSceneViewer.h"

#include <algorithm>
#include <optional>

#include "Source/GLSceneCamera.h"
#include "Source/Platform/GLPlatform.h"
#include "Toolkit/ConsoleText.h"
#include "Toolkit/MessageLoop.h"

namespace {

// Whatever keeps OpenGL from this display, said the same way on stderr (for whoever started the program
// from a terminal) and in the failure the window's creation raises, which the application shows in its
// error message box (for whoever started it from a menu).
// The desktop's resolution, as the window system shows the toolkit's 96-dpi units on it.
int DesktopDPI() {
    TMessageLoop* loop = CurrentMessageLoop();
    return loop != nullptr ? loop->WindowSystem().ScreenDPI() : 96;
}

Exception OpenGLUnusable(const std::string& reason) {
    const std::string text = "OpenGL cannot be used, so the scene is not drawn: " + reason;
    WriteConsoleText(csError, "tablets: " + text + "\n");
    return Exception(text);
}

} // namespace

TGLSceneViewer::TGLSceneViewer(TComponent* owner)
    // Only a toolkit on a real window system has windows OpenGL can draw on (not the headless one).
    : TWinControl(owner), openGLAvailable_(GLPlatformHasWindows() && OpenGLAvailableOnPlatform()) {
    SetBounds(Left(), Top(), 100, 100);
    buffer_ = std::make_unique<TGLSceneBuffer>(this);
    buffer_->SetViewerBeforeRender([this](TObject*) { ApplySwapInterval(); });
    buffer_->SetOnChange([this](TObject*) { BufferChanged(); });
    buffer_->SetOnStructuralChange([this](TObject*) { BufferRestructured(); });
}

TGLSceneViewer::~TGLSceneViewer() {
    // The buffer (and its context) goes before the window it draws on.
    buffer_.reset();
}

void TGLSceneViewer::SetCamera(TGLCamera* camera) {
    TGLCamera* old = buffer_->Camera();
    if (camera == old) return;
    if (old != nullptr) old->RemoveFreeNotification(this);
    buffer_->SetCamera(camera);
    if (buffer_->Camera() != nullptr) buffer_->Camera()->FreeNotification(this);
}

float TGLSceneViewer::FieldOfView() const {
    if (Camera() == nullptr) return 0;
    return Camera()->FieldOfViewFor(static_cast<float>(std::min(Width(), Height())));
}

void TGLSceneViewer::SetFieldOfView(float degrees) {
    if (Camera() == nullptr) return;
    Camera()->SetFieldOfViewFor(degrees, static_cast<float>(std::min(Width(), Height())));
}

void TGLSceneViewer::Notification(TComponent* component, TOperation operation) {
    if (operation == opRemove && component != nullptr && component == Camera()) SetCamera(nullptr);
    TWinControl::Notification(component, operation);
}

void TGLSceneViewer::Loaded() {
    TWinControl::Loaded();
    // The window, and with it the rendering context, exists as soon as loading ends.
    HandleNeeded();
}

void TGLSceneViewer::CreateParams(TCreateParams& params) {
    TWinControl::CreateParams(params);
    params.Style.Include(wfClipSiblings).Include(wfClipChildren).Include(wfOwnDrawable);
    if (!openGLAvailable_) return;
    // The window system fixes a window's pixel format for its life: it is chosen now.
    std::unique_ptr<TGLContext> probe = buffer_->NewRequestedContext();
    PrepareGLWindow(*probe, params);
}

void TGLSceneViewer::CreateWnd() {
    TWinControl::CreateWnd();
    // Every way OpenGL can fail here ends alike: the window stays, erased with its colour and drawing
    // nothing, no context is kept, and the reason goes to whoever made the window.
    if (!openGLAvailable_) {
        if (GLPlatformHasWindows()) throw OpenGLUnusable(OpenGLUnavailableReason());
        return;
    }
    // The surface draws in the screen's own pixels; the camera is told their resolution, so the view is
    // the one a 96-dpi screen shows, only sharper.
    buffer_->SetScreenDPI(DesktopDPI());
    const TSize surface = SurfaceSize();
    buffer_->SetSize(surface.cx, surface.cy);
    if (buffer_->Rendering()) {
        // The window was made again from inside a frame or a pick (a render event): the buffer takes no
        // new context before that pass has ended.
        PostCall([this] {
            if (!HandleAllocated() || buffer_->HasContext() || buffer_->Rendering()) return;
            CreateContext();
            Invalidate();
        });
        return;
    }
    CreateContext();
}

void TGLSceneViewer::CreateContext() {
    try {
        buffer_->CreateContextOn(Handle());
    } catch (const std::exception& e) {
        buffer_->DestroyContext();
        throw OpenGLUnusable(e.what());
    }
    PrepareFirstFrameWhenIdle();
}

void TGLSceneViewer::DestroyWnd() {
    buffer_->DestroyContext();
    TWinControl::DestroyWnd();
}

void TGLSceneViewer::Resize(std::int32_t clientWidth, std::int32_t clientHeight) {
    TWinControl::Resize(clientWidth, clientHeight);
    const int dpi = DesktopDPI();
    buffer_->SetSize(ScaleToDevice(clientWidth, dpi), ScaleToDevice(clientHeight, dpi));
    PrepareFirstFrameWhenIdle();
}

void TGLSceneViewer::PrepareFirstFrameWhenIdle() {
    if (firstFramePreparationPosted_ || !buffer_->HasContext() || buffer_->FrameCount() > 0 || Showing())
        return;
    firstFramePreparationPosted_ = true;
    // Once the loop is idle: the window that is up now (the start message) is painted first, and the
    // size the viewer will be shown at is known by then.
    PostIdleCall([this] {
        firstFramePreparationPosted_ = false;
        const TSize size{Width(), Height()};
        if (Showing() || size.cx <= 0 || size.cy <= 0 || !buffer_->HasContext() || buffer_->FrameCount() > 0)
            return;
        if (buffer_->FirstFramePrepared() && size.cx == preparedSize_.cx && size.cy == preparedSize_.cy)
            return;
        buffer_->PrepareFirstFrame();
        if (buffer_->FirstFramePrepared()) preparedSize_ = size;
    });
}

bool TGLSceneViewer::PresentPreparedFrame() {
    if (buffer_->FrameCount() > 0 || !buffer_->PreparedFrameWaiting()) return false;
    // Only a frame of the size the window has now, as the driver sees it too: never a picture at another
    // size in a corner of the window.
    if (Width() != preparedSize_.cx || Height() != preparedSize_.cy) return false;
    TGLContext* context = buffer_->RenderingContext();
    const std::optional<TSize> drawable = context != nullptr ? ContextDrawableSize(*context) : std::nullopt;
    const TSize surface = SurfaceSize();
    if (!drawable || drawable->cx != surface.cx || drawable->cy != surface.cy) return false;
    if (!buffer_->PresentPreparedFrame()) return false;
    // The scene as it is now follows at once.
    lastFrameSize_ = TSize{Width(), Height()};
    Invalidate();
    return true;
}

void TGLSceneViewer::Paint() {
    // The desktop's resolution changed (the window moved onto another monitor): the surface has as many
    // more pixels, and the view keeps its size on the screen.
    if (const int dpi = DesktopDPI(); dpi != buffer_->ScreenDPI() && openGLAvailable_) {
        buffer_->SetScreenDPI(dpi);
        const TSize surface = SurfaceSize();
        buffer_->SetSize(surface.cx, surface.cy);
    }
    // A move without a resize still tells the buffer its size again, as a posted size report.
    const TPoint origin = ClientToScreen(TPoint{0, 0});
    if (origin.X != lastScreenOrigin_.X || origin.Y != lastScreenOrigin_.Y) {
        if (buffer_->HasContext()) {
            const std::int32_t w = Width(), h = Height();
            PostCall([this, w, h] { Resize(w, h); });
        }
        lastScreenOrigin_ = origin;
    }
    if (!openGLAvailable_ || Width() <= 0 || Height() <= 0) return;
    if (PresentPreparedFrame()) return;
    // Nothing changed since the last frame and the window system lost nothing of it: the window still
    // shows it.
    if (buffer_->FrameCount() > 0 && !buffer_->HasDamage()) return;
    buffer_->RenderFrame(nullptr);
    // Once the first frame is up, the first pick's set-up is paid while the user has not pressed yet.
    if (!buffer_->SelectionPrepared() && !selectionPreparationPosted_ && buffer_->Camera() != nullptr) {
        selectionPreparationPosted_ = true;
        PostCall([this] {
            selectionPreparationPosted_ = false;
            buffer_->PrepareSelection();
        });
    }
    // The first frame at a new size: a software driver may have drawn it at the drawable's size before the
    // change reached it. Only when the drawable's size read after the swap differs is it drawn once more.
    if (Width() != lastFrameSize_.cx || Height() != lastFrameSize_.cy) {
        lastFrameSize_ = TSize{Width(), Height()};
        if (TGLContext* context = buffer_->RenderingContext()) {
            const std::optional<TSize> drawable = ContextDrawableSize(*context);
            const TSize surface = SurfaceSize();
            if (drawable && (drawable->cx != surface.cx || drawable->cy != surface.cy)) {
                buffer_->DamageWhole();
                Invalidate();
            }
        }
    }
}

void TGLSceneViewer::Exposed(const TRect& area) {
    TWinControl::Exposed(area);
    if (area.Right <= area.Left || area.Bottom <= area.Top) {
        buffer_->DamageWhole();
        return;
    }
    // In the surface's own pixels, with a pixel more on each side for the rounding of client units.
    const int dpi = DesktopDPI();
    const int margin = ScaleToDevice(1, dpi) + 1;
    buffer_->AddDamage(TRect{ScaleToDevice(area.Left, dpi) - margin, ScaleToDevice(area.Top, dpi) - margin,
                             ScaleToDevice(area.Right, dpi) + margin, ScaleToDevice(area.Bottom, dpi) + margin});
}

void TGLSceneViewer::BufferChanged() {
    if (!buffer_->Rendering()) Invalidate();
}

void TGLSceneViewer::ApplySwapInterval() {
    TGLContext* context = buffer_->RenderingContext();
    if (context == nullptr || !context->SwapIntervalSupported()) return;
    const int wanted = vSync_ == vsmSync ? 1 : 0;
    if (context->SwapInterval() != wanted) context->SetSwapInterval(wanted);
}

void TGLSceneViewer::BufferRestructured() {
    if (!HandleAllocated()) return;
    if (buffer_->Rendering()) {
        // A frame or selection pass still draws with the present context (a render event changed a
        // setting): the new window and context wait until it has ended.
        if (!restructurePending_) {
            restructurePending_ = true;
            PostCall([this] {
                restructurePending_ = false;
                BufferRestructured();
            });
        }
        return;
    }
    RecreateWnd();
}

void TGLSceneViewer::MouseEnter() {
    mouseInControl_ = true;
    TWinControl::MouseEnter();
}

void TGLSceneViewer::MouseLeave() {
    mouseInControl_ = false;
    TWinControl::MouseLeave();
}

TSize TGLSceneViewer::SurfaceSize() const {
    const int dpi = DesktopDPI();
    return TSize{ScaleToDevice(Width(), dpi), ScaleToDevice(Height(), dpi)};
}

void TGLSceneViewer::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    const int dpi = DesktopDPI();
    TWinControl::MouseDown(button, shift, ScaleToDevice(x, dpi), ScaleToDevice(y, dpi));
}

void TGLSceneViewer::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    const int dpi = DesktopDPI();
    TWinControl::MouseUp(button, shift, ScaleToDevice(x, dpi), ScaleToDevice(y, dpi));
}

void TGLSceneViewer::MouseMove(TShiftState shift, int x, int y) {
    const int dpi = DesktopDPI();
    TWinControl::MouseMove(shift, ScaleToDevice(x, dpi), ScaleToDevice(y, dpi));
}
