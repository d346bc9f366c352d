// Controls: TControl (position, alignment, caption, font, colour, mouse events) and TWinControl, a control
// with its own native child window, created on demand, painted through coalesced invalidations.
//
// Hooks a windowed control overrides (each documented below):
//   CreateParams      choose the window's parameters (visual, depth, style) before it exists
//   CreateWnd         create the window; an override calls the base first, then works on the new window
//   DestroyWnd        destroy the window; an override does its work first, then calls the base
//   Paint             draw the client area (Canvas() is valid meanwhile)
//   EraseBackground   whether the client area is filled with Color before Paint
//   Resize            the client size changed
//   MouseDown/Up/Move, MouseEnter/Leave, KeyDown/Up, DoExit, Click
#pragma once

#include "Toolkit/Classes.h"
#include "Toolkit/Graphics.h"
#include "Toolkit/WindowSystem.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class TWinControl;

// A request the object cannot honour in its present state.
TABLETS_EXCEPTION(EInvalidOperation, Exception);

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient, alCustom };

using TMouseEvent =
    std::function<void(TObject* sender, TMouseButton button, TShiftState shift, int X, int Y)>;
using TMouseMoveEvent = std::function<void(TObject* sender, TShiftState shift, int X, int Y)>;
using TKeyEvent = std::function<void(TObject* sender, unsigned& key, TShiftState shift)>;

class TControl : public TComponent {
    TABLETS_CLASS(TControl)
public:
    explicit TControl(TComponent* owner);
    ~TControl() override;

    TWinControl* Parent() const { return parent_; }
    // Moves the control into `parent`'s list of controls (last, so on top of its siblings).
    virtual void SetParent(TWinControl* parent);

    std::int32_t Left() const { return left_; }
    std::int32_t Top() const { return top_; }
    std::int32_t Width() const { return width_; }
    std::int32_t Height() const { return height_; }
    void SetLeft(std::int32_t v) { SetBounds(v, top_, width_, height_); }
    void SetTop(std::int32_t v) { SetBounds(left_, v, width_, height_); }
    void SetWidth(std::int32_t v) { SetBounds(left_, top_, v, height_); }
    void SetHeight(std::int32_t v) { SetBounds(left_, top_, width_, v); }
    // Position relative to the parent's client area (a form's: the screen), size of the control.
    virtual void SetBounds(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height);
    TRect BoundsRect() const { return Bounds(left_, top_, width_, height_); }

    // The client area: the whole control unless a subclass has borders of its own.
    virtual TRect ClientRect() const { return TRect{0, 0, width_, height_}; }
    std::int32_t ClientWidth() const { return ClientRect().Width(); }
    std::int32_t ClientHeight() const { return ClientRect().Height(); }
    virtual void SetClientSize(std::int32_t width, std::int32_t height);
    void SetClientWidth(std::int32_t v) { SetClientSize(v, ClientHeight()); }
    void SetClientHeight(std::int32_t v) { SetClientSize(ClientWidth(), v); }
    // A client point in screen coordinates.
    virtual TPoint ClientToScreen(TPoint point) const;

    TAlign Align() const { return align_; }
    void SetAlign(TAlign align);

    bool Visible() const { return visible_; }
    virtual void SetVisible(bool visible);
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }
    bool Enabled() const { return enabled_; }
    virtual void SetEnabled(bool enabled);

    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& caption);
    // A font change clears ParentFont; ParentFont = true copies the parent's font now and on its changes.
    TFont& Font() { return font_; }
    const TFont& Font() const { return font_; }
    void SetFont(const TFont& font) { font_.CopyFrom(font); }
    bool ParentFont() const { return parentFont_; }
    void SetParentFont(bool parentFont);
    TColor Color() const { return color_; }
    void SetColor(TColor color);

    const TNotifyEvent& OnClick() const { return onClick_; }
    void SetOnClick(TNotifyEvent h) { onClick_ = std::move(h); }
    const TNotifyEvent& OnDblClick() const { return onDblClick_; }
    void SetOnDblClick(TNotifyEvent h) { onDblClick_ = std::move(h); }
    const TMouseEvent& OnMouseDown() const { return onMouseDown_; }
    void SetOnMouseDown(TMouseEvent h) { onMouseDown_ = std::move(h); }
    const TMouseEvent& OnMouseUp() const { return onMouseUp_; }
    void SetOnMouseUp(TMouseEvent h) { onMouseUp_ = std::move(h); }
    const TMouseMoveEvent& OnMouseMove() const { return onMouseMove_; }
    void SetOnMouseMove(TMouseMoveEvent h) { onMouseMove_ = std::move(h); }
    const TNotifyEvent& OnMouseEnter() const { return onMouseEnter_; }
    void SetOnMouseEnter(TNotifyEvent h) { onMouseEnter_ = std::move(h); }
    const TNotifyEvent& OnMouseLeave() const { return onMouseLeave_; }
    void SetOnMouseLeave(TNotifyEvent h) { onMouseLeave_ = std::move(h); }
    const TNotifyEvent& OnResize() const { return onResize_; }
    void SetOnResize(TNotifyEvent h) { onResize_ = std::move(h); }

    // Asks for a repaint; a plain control has nothing to paint.
    virtual void Invalidate() {}

    // Event entry points, public so a backend-independent driver (and tests) can play the user.
    // Each calls the matching On... handler if assigned.
    virtual void Click();
    virtual void DblClick();
    virtual void MouseDown(TMouseButton button, TShiftState shift, int x, int y);
    virtual void MouseUp(TMouseButton button, TShiftState shift, int x, int y);
    virtual void MouseMove(TShiftState shift, int x, int y);
    virtual void MouseEnter();
    virtual void MouseLeave();

protected:
    void Loaded() override;
    // A stored value changed that changes the look.
    virtual void FontChanged();
    virtual void ColorChanged() { Invalidate(); }
    virtual void TextChanged() { Invalidate(); }
    // The parent's font changed (the control copies it when ParentFont is set).
    void ParentFontChanged();
    // The bounds changed; the base asks the parent to realign if this control is aligned.
    virtual void BoundsChanged(bool moved, bool resized);
    // Sets the stored bounds without any further step (for alignment and window-system reports).
    void StoreBounds(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height);
    // Sets the stored visibility without any further step.
    void StoreVisible(bool visible) { visible_ = visible; }

private:
    friend class TWinControl;

    TWinControl* parent_ = nullptr;
    std::int32_t left_ = 0, top_ = 0, width_ = 0, height_ = 0;
    TAlign align_ = alNone;
    bool visible_ = true;
    bool enabled_ = true;
    std::string caption_;
    TFont font_;
    bool parentFont_ = true;
    bool copyingParentFont_ = false;
    TColor color_ = clWindow;
    TNotifyEvent onClick_, onDblClick_, onMouseEnter_, onMouseLeave_, onResize_;
    TMouseEvent onMouseDown_, onMouseUp_;
    TMouseMoveEvent onMouseMove_;
};

class TWinControl : public TControl, public TWindowEventHandler {
    TABLETS_CLASS(TWinControl)
public:
    explicit TWinControl(TComponent* owner);
    // Destroys the window and its children's, and detaches the children (it does not free them: their
    // owner does). C++ runs no override from a base destructor, so here only the base DestroyWnd runs for
    // this control: a subclass whose DestroyWnd override must run calls DestroyHandle() in its own
    // destructor. (A form destroys its whole window tree in its destructor, while its children are whole.)
    ~TWinControl() override;

    // The native window, created on first use (with the parent's, which comes first).
    TWindowHandle Handle();
    bool HandleAllocated() const { return handle_ != 0; }
    void HandleNeeded() { (void)Handle(); }
    // Destroys the window (children first), then creates a new one if the control had one.
    void RecreateWnd();
    // True when the window is mapped: the control and all its parents are visible and have windows.
    bool Showing() const;

    int ControlCount() const { return static_cast<int>(controls_.size()); }
    TControl* Controls(int index) const { return controls_.at(static_cast<std::size_t>(index)); }

    // One paint, when the loop is otherwise idle, however often this is called before it.
    void Invalidate() override;
    // Runs `call` later on the main thread through the loop, unless the control is destroyed first.
    void PostCall(std::function<void()> call);
    // The same, once the loop is idle (TMessageLoop::PostIdle).
    void PostIdleCall(std::function<void()> call);

    TPoint ClientToScreen(TPoint point) const override;
    void SetBounds(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height) override;
    void SetVisible(bool visible) override;
    // Lays out the aligned children over the client area, in the order alTop, alBottom, alLeft, alRight,
    // alClient.
    void AlignControls();

    // ---- Keyboard focus. A form's keys go to the one control of the form that holds the focus (Forms.h).
    // Whether the control takes the focus at all, and its place in the order the form picks from.
    bool TabStop() const { return tabStop_; }
    void SetTabStop(bool tabStop) { tabStop_ = tabStop; }
    int TabOrder() const { return tabOrder_; }
    void SetTabOrder(int order) { tabOrder_ = order; }
    // A control that takes the focus and can be seen and used now.
    bool CanFocus() const { return tabStop_ && Enabled() && Showing(); }
    // Makes this control the one its form's keys go to, and gives its window the window system's focus.
    void SetFocus();
    // True when this control is the one its form's keys go to now.
    bool Focused() const;

    const TKeyEvent& OnKeyDown() const { return onKeyDown_; }
    void SetOnKeyDown(TKeyEvent h) { onKeyDown_ = std::move(h); }
    const TKeyEvent& OnKeyUp() const { return onKeyUp_; }
    void SetOnKeyUp(TKeyEvent h) { onKeyUp_ = std::move(h); }
    // A key went down or up; setting `key` to 0 keeps it from whoever would see it next.
    virtual void KeyDown(unsigned& key, TShiftState shift);
    virtual void KeyUp(unsigned& key, TShiftState shift);
    // The control lost the focus (its form's window lost the window system's focus, or another control
    // took it): a key held down on it will not come up here.
    virtual void DoExit() {}

    // TWindowEventHandler: the toolkit's dispatch of backend events to the virtuals below.
    void HandleWindowEvent(const TWindowEvent& event) override;

protected:
    // Fills in how the window is created. The base sets the kind (child), the parent window, the bounds
    // and the caption; a subclass adds its own (for example VisualId and Depth for an OpenGL surface, or
    // wfClipSiblings / wfClipChildren / wfOwnDrawable).
    virtual void CreateParams(TCreateParams& params);
    // Creates the native window: CreateParams, then CreateWindowHandle. An override calls the base first;
    // when it returns the window exists (Handle() is valid, still unmapped) and the override can create
    // what lives on it (a rendering context).
    virtual void CreateWnd();
    // The native creation itself: asks the backend for a window with `params` and stores its handle.
    virtual void CreateWindowHandle(const TCreateParams& params);
    // Destroys the native window. An override first disposes of what lives on the window (which still
    // exists), then calls the base. The base calls the backend, which runs the window-destroy hooks.
    virtual void DestroyWnd();

    // Paints the client area. Canvas() is valid while it runs. The base draws nothing.
    virtual void Paint() {}
    // Before Paint: return false to leave the client area as it is (a surface that covers it all);
    // the base returns true and the toolkit fills the client area with Color.
    virtual bool EraseBackground() { return true; }
    // The client size changed to `clientWidth` x `clientHeight` (window-system report or SetBounds).
    // The base realigns the children and calls OnResize.
    virtual void Resize(std::int32_t clientWidth, std::int32_t clientHeight);
    // The window system lost the picture of part of the client area (client coordinates; empty: all of
    // it). The control is painted afterwards as for any invalidation; a control that paints only what
    // changed adds this part to it.
    virtual void Exposed(const TRect& area) { (void)area; }
    // The window was mapped or unmapped by the window system.
    virtual void WindowMapped() {}
    virtual void WindowUnmapped() {}
    // The window system asks the window to close; forms close.
    virtual void CloseRequest() {}
    // Another client destroyed the window (and its descendants): the control forgets the handles, its
    // children's with them; a form closes.
    virtual void WindowDestroyed();
    // A control below this top-level one asked for the focus; a form keeps it as its active control.
    virtual void FocusControl(TWinControl* control) { (void)control; }

    // The canvas of the paint in progress; raises Exception outside a paint.
    TWindowCanvas& Canvas();

    void Loaded() override;
    void BoundsChanged(bool moved, bool resized) override;
    void ColorChanged() override;
    void FontChanged() override;
    void TextChanged() override;
    // How a child is shown once its window exists; a form overrides it to show itself.
    virtual void ShowWindowNow();
    // Creates the window and then the children's windows (in list order, so later ones lie above). A
    // failure after the window exists, or of a child, leaves every other window created and shown, and
    // is raised at the end (the first one, when several fail).
    void CreateHandle();
    // Destroys the children's windows, then this one.
    void DestroyHandle();
    // Puts the children's windows into list order, the last on top.
    void RestackChildren();
    bool InPaint() const { return inPaint_; }

private:
    friend class TControl;
    void InsertControl(TControl* control);
    void RemoveControl(TControl* control);
    void DoPaint();

    TWindowHandle handle_ = 0;
    bool creatingHandle_ = false;
    bool aligning_ = false;
    std::vector<TControl*> controls_;
    std::unique_ptr<TWindowCanvas> canvas_;
    bool inPaint_ = false;
    std::shared_ptr<bool> alive_;
    bool mouseInside_ = false;
    bool mouseDown_ = false;
    bool tabStop_ = false;
    int tabOrder_ = -1;
    TKeyEvent onKeyDown_, onKeyUp_;
};

// A windowed control with nothing of its own: a container, or a base for custom ones.
class TCustomControl : public TWinControl {
    TABLETS_CLASS(TCustomControl)
public:
    using TWinControl::TWinControl;
};

// The form a control lies on (its topmost windowed parent), or nullptr.
TWinControl* GetParentForm(TControl* control);
