// Controls and windowed controls: bounds, alignment, fonts, the window's life, and the dispatch of
// window-system events to the controls' virtual handlers.
#include "Toolkit/Controls.h"

#include "Toolkit/MessageLoop.h"

#include <algorithm>
#include <exception>

namespace {
// Every backend call goes through the message loop's window system. Unlike the CurrentMessageLoop
// checks in DestroyWnd and Invalidate, this has no case for an absent loop.
TWindowSystem& Backend() {
    return MessageLoop().WindowSystem();
}
} // namespace

// ---- TControl ---------------------------------------------------------------------------------------------

TControl::TControl(TComponent* owner) : TComponent(owner) {
    // Every change to the font reaches FontChanged, including the CopyFrom in ParentFontChanged.
    // That is how a direct font edit turns parentFont_ off.
    font_.SetOnChange([this](TObject*) { FontChanged(); });
}

// Leaving the parent's controls_ list keeps the parent from holding a pointer to a destroyed
// control. The parent's destructor does the reverse by clearing each child's parent_.
TControl::~TControl() {
    if (parent_ != nullptr) parent_->RemoveControl(this);
}

// The control leaves its old parent before joining the new one, so a windowed control's old window
// is destroyed first. InsertControl may then create a window under the new parent. The parent font
// is copied only after insertion, because ParentFontChanged reads parent_.
void TControl::SetParent(TWinControl* parent) {
    if (parent == parent_) return;
    if (parent == this) throw EInvalidOperation("A control cannot have itself as its parent");
    if (parent_ != nullptr) parent_->RemoveControl(this);
    if (parent != nullptr) {
        parent->InsertControl(this);
        if (parentFont_) ParentFontChanged();
    }
}

// Stores the bounds without telling the window system and without realigning. Negative sizes
// become 0.
void TControl::StoreBounds(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height) {
    left_ = left;
    top_ = top;
    width_ = std::max(width, 0);
    height_ = std::max(height, 0);
}

// Sizes are clamped before the comparison. A width of -5 on a control already 0 wide is therefore
// no change and returns early. Only a real change reaches BoundsChanged, so AlignControls setting
// a child's unchanged bounds does nothing.
void TControl::SetBounds(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    const bool moved = left != left_ || top != top_;
    const bool resized = width != width_ || height != height_;
    if (!moved && !resized) return;
    StoreBounds(left, top, width, height);
    BoundsChanged(moved, resized);
}

// An aligned control that moved or resized makes its parent lay out again. When the change came
// from that layout, the parent's aligning_ flag stops the recursion.
void TControl::BoundsChanged(bool, bool) {
    if (parent_ != nullptr && align_ != alNone) parent_->AlignControls();
}

// Adds the current border to the wanted client size. For example, a client width of 200 with
// width_ 316 and client width 300 gives an outer width of 216.
void TControl::SetClientSize(std::int32_t width, std::int32_t height) {
    const TRect client = ClientRect();
    SetBounds(left_, top_, width_ + width - client.Width(), height_ + height - client.Height());
}

// Adds each ancestor's offset on the way up. A TWinControl with a window asks the window system
// instead.
TPoint TControl::ClientToScreen(TPoint point) const {
    const TPoint inParent{point.X + left_, point.Y + top_};
    return parent_ != nullptr ? parent_->ClientToScreen(inParent) : inParent;
}

void TControl::SetAlign(TAlign align) {
    if (align == align_) return;
    align_ = align;
    if (parent_ != nullptr) parent_->AlignControls();
}

// AlignControls skips invisible children, so showing or hiding an aligned child takes or frees its
// strip.
void TControl::SetVisible(bool visible) {
    if (visible == visible_) return;
    visible_ = visible;
    if (parent_ != nullptr && align_ != alNone) parent_->AlignControls();
}

void TControl::SetEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    Invalidate();
}

void TControl::SetCaption(const std::string& caption) {
    if (caption == caption_) return;
    caption_ = caption;
    TextChanged();
}

// Setting it true copies the parent's font at once. Setting it false keeps the current font.
void TControl::SetParentFont(bool parentFont) {
    parentFont_ = parentFont;
    if (parentFont_) ParentFontChanged();
}

// copyingParentFont_ marks the copy so FontChanged does not clear parentFont_. The flag is reset
// on both paths, so a failed copy leaves no later edit mistaken for a copy.
void TControl::ParentFontChanged() {
    if (!parentFont_ || parent_ == nullptr) return;
    copyingParentFont_ = true;
    try {
        font_.CopyFrom(parent_->font_);
    } catch (...) {
        copyingParentFont_ = false;
        throw;
    }
    copyingParentFont_ = false;
}

// Any font change that is not the parent's copy makes the font the control's own.
void TControl::FontChanged() {
    if (!copyingParentFont_) parentFont_ = false;
    Invalidate();
}

void TControl::SetColor(TColor color) {
    if (color == color_) return;
    color_ = color;
    ColorChanged();
}

// Once the stored values are read, an aligned control asks its parent to lay out again with them.
void TControl::Loaded() {
    TComponent::Loaded();
    if (parent_ != nullptr && align_ != alNone) parent_->AlignControls();
}

// Each event virtual only calls the assigned handler, with this control as sender. An override
// that skips the base call suppresses the handler.
void TControl::Click() {
    if (onClick_) onClick_(this);
}

void TControl::DblClick() {
    if (onDblClick_) onDblClick_(this);
}

void TControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    if (onMouseDown_) onMouseDown_(this, button, shift, x, y);
}

void TControl::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    if (onMouseUp_) onMouseUp_(this, button, shift, x, y);
}

void TControl::MouseMove(TShiftState shift, int x, int y) {
    if (onMouseMove_) onMouseMove_(this, shift, x, y);
}

void TControl::MouseEnter() {
    if (onMouseEnter_) onMouseEnter_(this);
}

void TControl::MouseLeave() {
    if (onMouseLeave_) onMouseLeave_(this);
}

// ---- TWinControl ------------------------------------------------------------------------------------------

TWinControl::TWinControl(TComponent* owner) : TControl(owner), alive_(std::make_shared<bool>(true)) {}

// alive_ is reset first, so calls queued by PostCall and PostIdleCall find it expired and do
// nothing.
TWinControl::~TWinControl() {
    alive_.reset();
    try {
        DestroyHandle();
    } catch (...) {
        // A destructor cannot report; the window system has gone or refused, and the handle is forgotten.
        handle_ = 0;
    }
    // Children outlive this parent's bookkeeping. Clearing their parent_ keeps their destructors
    // from calling RemoveControl here.
    for (TControl* child : controls_)
        child->parent_ = nullptr;
    controls_.clear();
}

// The new control goes last in controls_, which RestackChildren puts on top. A windowed child gets
// a window now only if this control has one and is not loading. Otherwise the child gets it later
// in this control's CreateHandle loop.
void TWinControl::InsertControl(TControl* control) {
    controls_.push_back(control);
    control->parent_ = this;
    auto* win = dynamic_cast<TWinControl*>(control);
    if (win != nullptr && handle_ != 0 && !IsLoading()) win->CreateHandle();
    if (control->align_ != alNone) AlignControls();
}

// A windowed child's window is destroyed before the child leaves, since that window was made
// inside this one.
void TWinControl::RemoveControl(TControl* control) {
    if (auto* win = dynamic_cast<TWinControl*>(control)) win->DestroyHandle();
    controls_.erase(std::remove(controls_.begin(), controls_.end(), control), controls_.end());
    control->parent_ = nullptr;
    if (control->align_ != alNone) AlignControls();
}

// Creates the window on first use and passes on any failure from CreateHandle.
TWindowHandle TWinControl::Handle() {
    if (handle_ == 0) CreateHandle();
    return handle_;
}

// creatingHandle_ stops a nested request made while CreateWnd runs, such as through Handle(), from
// starting a second window.
void TWinControl::CreateHandle() {
    if (handle_ != 0 || creatingHandle_) return;
    if (Parent() != nullptr && !Parent()->HandleAllocated()) {
        // The parent's creation creates its children, this one among them.
        Parent()->CreateHandle();
        // The parent's loop over its children has created this window already, so there is nothing
        // left to do.
        if (handle_ != 0) return;
    }
    // Holds the first failure while the remaining windows are still created.
    std::exception_ptr failure;
    creatingHandle_ = true;
    try {
        CreateWnd();
    } catch (...) {
        creatingHandle_ = false;
        // Without a window of its own the control has nothing to offer its children.
        if (handle_ == 0) throw;
        // The window exists and only what lives on it failed (a rendering context): the window stays, is
        // shown, and its children still get theirs.
        failure = std::current_exception();
    }
    creatingHandle_ = false;
    // One child's failure never keeps its siblings from their windows: a form whose rendering surface
    // could not be set up still has a working button. The first failure is reported once all are made.
    for (TControl* child : controls_) {
        auto* win = dynamic_cast<TWinControl*>(child);
        if (win == nullptr) continue;
        try {
            win->CreateHandle();
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
    }
    // Each window creation restacks its siblings, so the window-system order follows controls_.
    if (Parent() != nullptr) Parent()->RestackChildren();
    // The window is shown only after its children have theirs.
    ShowWindowNow();
    if (failure) std::rethrow_exception(failure);
}

// The base form requires a parent. CreateHandle has given that parent a window already, so
// WndParent is nonzero.
void TWinControl::CreateParams(TCreateParams& params) {
    params.Caption = Caption();
    params.X = Left();
    params.Y = Top();
    params.Width = Width();
    params.Height = Height();
    params.Kind = wkChild;
    if (Parent() == nullptr)
        throw EInvalidOperation(Format("Control '%s' has no parent window", Name().c_str()));
    params.WndParent = Parent()->handle_;
}

void TWinControl::CreateWnd() {
    TCreateParams params;
    CreateParams(params);
    CreateWindowHandle(params);
}

// The new window's events are routed to this control through the message loop's handler
// registration.
void TWinControl::CreateWindowHandle(const TCreateParams& params) {
    TMessageLoop& loop = MessageLoop();
    handle_ = loop.WindowSystem().CreateWindow(params);
    loop.RegisterHandler(handle_, this);
}

// handle_ and the canvas are cleared before the window-system calls, so a failure there still
// leaves the control without a handle and a repeat call returns early. Without a loop, only this
// local state is cleared.
void TWinControl::DestroyWnd() {
    if (handle_ == 0) return;
    const TWindowHandle window = handle_;
    handle_ = 0;
    canvas_.reset();
    if (TMessageLoop* loop = CurrentMessageLoop()) {
        loop->UnregisterHandler(window);
        loop->WindowSystem().DestroyWindow(window);
    }
}

// Children's windows are destroyed first, depth first, then this control's own. The mouse flags
// are reset so a later window starts with no stale hover or press.
void TWinControl::DestroyHandle() {
    if (handle_ == 0) return;
    for (TControl* child : controls_)
        if (auto* win = dynamic_cast<TWinControl*>(child)) win->DestroyHandle();
    DestroyWnd();
    mouseInside_ = mouseDown_ = false;
}

void TWinControl::WindowDestroyed() {
    // The backend has forgotten these windows already and destroys none of them a second time.
    DestroyHandle();
}

// Only a control that has a window gets one again. CreateHandle also remakes the children's
// windows.
void TWinControl::RecreateWnd() {
    if (handle_ == 0) return;
    DestroyHandle();
    CreateHandle();
}

void TWinControl::ShowWindowNow() {
    if (handle_ != 0 && Visible()) Backend().ShowWindow(handle_, smNormal);
}

// controls_ runs bottom to top and the backend wants top to bottom. For example, [A,B,C] becomes
// [C,B,A], with only children that have windows included.
void TWinControl::RestackChildren() {
    std::vector<TWindowHandle> topToBottom;
    for (auto it = controls_.rbegin(); it != controls_.rend(); ++it)
        if (auto* win = dynamic_cast<TWinControl*>(*it); win != nullptr && win->handle_ != 0)
            topToBottom.push_back(win->handle_);
    if (topToBottom.size() > 1) Backend().RestackWindows(topToBottom);
}

// True only when this control and every ancestor have windows and are visible.
bool TWinControl::Showing() const {
    if (handle_ == 0 || !Visible()) return false;
    return Parent() == nullptr || Parent()->Showing();
}

void TWinControl::Invalidate() {
    if (handle_ == 0) return;
    if (TMessageLoop* loop = CurrentMessageLoop()) loop->Invalidate(handle_);
}

// The weak pointer lets a call queued before destruction see that the control is gone: the lock
// fails and the call is dropped.
void TWinControl::PostCall(std::function<void()> call) {
    std::weak_ptr<bool> alive = alive_;
    MessageLoop().Post([alive, call = std::move(call)] {
        if (alive.lock()) call();
    });
}

void TWinControl::PostIdleCall(std::function<void()> call) {
    std::weak_ptr<bool> alive = alive_;
    MessageLoop().PostIdle([alive, call = std::move(call)] {
        if (alive.lock()) call();
    });
}

TPoint TWinControl::ClientToScreen(TPoint point) const {
    if (handle_ != 0) return Backend().ClientToScreen(handle_, point);
    return TControl::ClientToScreen(point);
}

void TWinControl::SetBounds(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height) {
    TControl::SetBounds(left, top, width, height);
}

// With a window, the window is moved and a resize goes through Resize, which realigns and fires
// OnResize. Without a window, only a resize realigns. The base then realigns the parent if this
// control is aligned.
void TWinControl::BoundsChanged(bool moved, bool resized) {
    if (handle_ != 0) {
        Backend().SetWindowBounds(handle_, Left(), Top(), Width(), Height());
        if (resized) Resize(ClientWidth(), ClientHeight());
    } else if (resized) {
        AlignControls();
    }
    TControl::BoundsChanged(moved, resized);
}

void TWinControl::Resize(std::int32_t, std::int32_t) {
    AlignControls();
    if (OnResize()) OnResize()(this);
}

// The base stores the new state first, so ShowWindowNow sees the new Visible.
void TWinControl::SetVisible(bool visible) {
    if (visible == Visible()) return;
    TControl::SetVisible(visible);
    if (handle_ == 0) return;
    if (visible)
        ShowWindowNow();
    else
        Backend().HideWindow(handle_);
}

// Lays out in five passes, each carving a strip off rest. For example, in a 400×300 client, a top
// child 30 high gets (0,0,400,30). A bottom child 20 high gets (0,280,400,20). A left child 100
// wide gets (0,30,100,250). A client child gets (100,30,300,250), and every client child gets that
// same rectangle.
void TWinControl::AlignControls() {
    // Children's BoundsChanged calls come back here during the layout. This flag ends them.
    if (aligning_) return;
    aligning_ = true;
    try {
        TRect rest = ClientRect();
        for (TAlign pass : {alTop, alBottom, alLeft, alRight, alClient}) {
            for (TControl* child : controls_) {
                if (child->align_ != pass || !child->Visible()) continue;
                const int w = child->Width(), h = child->Height();
                switch (pass) {
                case alTop:
                    child->SetBounds(rest.Left, rest.Top, rest.Width(), h);
                    rest.Top += h;
                    break;
                case alBottom:
                    child->SetBounds(rest.Left, rest.Bottom - h, rest.Width(), h);
                    rest.Bottom -= h;
                    break;
                case alLeft:
                    child->SetBounds(rest.Left, rest.Top, w, rest.Height());
                    rest.Left += w;
                    break;
                case alRight:
                    child->SetBounds(rest.Right - w, rest.Top, w, rest.Height());
                    rest.Right -= w;
                    break;
                default:
                    child->SetBounds(rest.Left, rest.Top, rest.Width(), rest.Height());
                    break;
                }
            }
        }
    } catch (...) {
        aligning_ = false;
        throw;
    }
    aligning_ = false;
}

// The topmost windowed ancestor is told which control to focus even when there is no window yet.
// Window focus is requested only while showing.
void TWinControl::SetFocus() {
    TWinControl* top = GetParentForm(this);
    if (top != nullptr && top != this) top->FocusControl(this);
    if (handle_ != 0 && Showing()) Backend().SetFocus(handle_);
}

void TWinControl::KeyDown(unsigned& key, TShiftState shift) {
    if (onKeyDown_) onKeyDown_(this, key, shift);
}

void TWinControl::KeyUp(unsigned& key, TShiftState shift) {
    if (onKeyUp_) onKeyUp_(this, key, shift);
}

void TWinControl::Loaded() {
    TControl::Loaded();
}

void TWinControl::ColorChanged() {
    Invalidate();
}

// Children that follow the parent font recopy it. The others return early in ParentFontChanged.
void TWinControl::FontChanged() {
    TControl::FontChanged();
    for (TControl* child : controls_)
        child->ParentFontChanged();
}

void TWinControl::TextChanged() {
    Invalidate();
}

// Drawing is allowed only inside DoPaint on a window. The canvas is made on first use and dropped
// when the paint ends.
TWindowCanvas& TWinControl::Canvas() {
    if (!inPaint_ || handle_ == 0) throw EInvalidOperation("Canvas does not allow drawing");
    if (canvas_ == nullptr) canvas_ = Backend().CreateCanvas(handle_);
    return *canvas_;
}

// The scope's destructor runs even if Paint throws, so the canvas is never kept and Canvas()
// refuses outside a paint.
void TWinControl::DoPaint() {
    if (handle_ == 0) return;
    struct TPaintScope {
        TWinControl& control;
        ~TPaintScope() {
            control.canvas_.reset();
            control.inPaint_ = false;
        }
    } scope{*this};
    inPaint_ = true;
    if (EraseBackground()) Canvas().FillRect(ClientRect(), Color());
    Paint();
}

void TWinControl::HandleWindowEvent(const TWindowEvent& event) {
    switch (event.Kind) {
    case wePaint:
        DoPaint();
        break;
    case weExpose:
        // The event's position and size become edges. For example, (10,20) with size 30×40 gives
        // Right 40 and Bottom 60.
        Exposed(TRect{event.X, event.Y, event.X + event.Width, event.Y + event.Height});
        Invalidate();
        break;
    case weConfigure: {
        // A child's geometry is the toolkit's to decide: a report of it is at best an echo, and a late echo
        // of an earlier SetBounds would undo a later one. A top-level's is the window manager's.
        if (Parent() != nullptr) break;
        const bool resized = event.Width != Width() || event.Height != Height();
        if (event.X == Left() && event.Y == Top() && !resized) break;
        // StoreBounds rather than SetBounds, so the geometry the window manager reported is not
        // sent back to it.
        StoreBounds(event.X, event.Y, event.Width, event.Height);
        if (resized) Resize(ClientWidth(), ClientHeight());
        break;
    }
    case weMouseDown:
        if (!Enabled()) break;
        if (event.Button == mbLeft) mouseDown_ = true;
        // A left double-click fires DblClick before the MouseDown handler.
        if (event.Shift.Contains(ssDouble) && event.Button == mbLeft) DblClick();
        MouseDown(event.Button, event.Shift, event.X, event.Y);
        break;
    case weMouseUp: {
        if (!Enabled()) break;
        // A click needs a left press on this control and a release inside the client rect.
        // Releasing outside gives no click. Click also needs a window after MouseUp, whose handler
        // may destroy it.
        const bool click = event.Button == mbLeft && mouseDown_ && ClientRect().Contains({event.X, event.Y});
        if (event.Button == mbLeft) mouseDown_ = false;
        MouseUp(event.Button, event.Shift, event.X, event.Y);
        if (click && handle_ != 0) Click();
        break;
    }
    case weMouseMove:
        if (Enabled()) MouseMove(event.Shift, event.X, event.Y);
        break;
    case weMouseEnter:
        // mouseInside_ drops repeated enter and leave reports.
        if (!mouseInside_) {
            mouseInside_ = true;
            MouseEnter();
        }
        break;
    case weMouseLeave:
        if (mouseInside_) {
            mouseInside_ = false;
            MouseLeave();
        }
        break;
    case weKeyDown:
    case weKeyUp: {
        if (!Enabled()) break;
        // A copy, so handlers may change the key. The changed value is not read again here.
        unsigned key = event.Key;
        if (event.Kind == weKeyDown)
            KeyDown(key, event.Shift);
        else
            KeyUp(key, event.Shift);
        break;
    }
    case weCloseRequest:
        CloseRequest();
        break;
    case weDestroyed:
        WindowDestroyed();
        break;
    case weMapped:
        WindowMapped();
        break;
    case weUnmapped:
        WindowUnmapped();
        break;
    case weFocusIn:
    case weVisibilityChanged:
        break;
    case weFocusOut:
        DoExit();
        break;
    }
}

// Returns the outermost TWinControl on the parent chain. It returns nullptr when no control on the
// chain is windowed.
TWinControl* GetParentForm(TControl* control) {
    TWinControl* top = dynamic_cast<TWinControl*>(control);
    for (TControl* c = control; c != nullptr; c = c->Parent())
        if (auto* win = dynamic_cast<TWinControl*>(c)) top = win;
    return top;
}
