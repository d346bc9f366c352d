// Forms and the application object.
#include "Toolkit/Forms.h"

#include "Toolkit/Dialogs.h"

#include <algorithm>

TApplication* Application = nullptr;

namespace {
// A failure goes to the application's handler if there is an application, otherwise to the current
// loop's handler. With neither, it is rethrown to the caller.
void ReportException(std::exception_ptr error) {
    if (Application != nullptr)
        Application->HandleException(error);
    else if (TMessageLoop* loop = CurrentMessageLoop())
        loop->HandleException(error);
    else
        std::rethrow_exception(error);
}
} // namespace

// ---- TForm ------------------------------------------------------------------------------------------------

TForm::TForm(TComponent* owner) : TWinControl(owner) {
    // The form starts hidden at 320 x 240. StoreVisible and StoreBounds only store the values, so
    // no window is created or moved yet.
    StoreVisible(false);
    StoreBounds(0, 0, 320, 240);
    SetColor(clBtnFace);
}

TForm::~TForm() {
    // The whole window tree goes now, while every child control is still whole, so each one's
    // DestroyWnd runs with its window still there.
    try {
        DestroyHandle();
    } catch (...) {
    }
}

void TForm::SetBorderStyle(TFormBorderStyle style) {
    // Setting the same style again does nothing and does not recreate the window.
    if (style == borderStyle_) return;
    borderStyle_ = style;
    // CreateParams reads the style, so a form that has a window needs a new one. A showing form is
    // placed and mapped again; a form without a window picks up the style when its window is
    // created.
    if (HandleAllocated()) {
        const bool wasShowing = Showing();
        RecreateWnd();
        if (wasShowing) PlaceAndMap();
    }
}

void TForm::SetWindowState(TWindowState state) {
    if (state == windowState_) return;
    windowState_ = state;
    // A hidden form only stores the state, and SetVisible maps it later with ShowModeFor.
    if (!Showing()) return;
    MessageLoop().WindowSystem().ShowWindow(Handle(), ShowModeFor());
    // Returning to normal puts the stored bounds back on the window.
    if (state == wsNormal)
        MessageLoop().WindowSystem().SetWindowBounds(Handle(), Left(), Top(), Width(), Height());
}

// A maximized form without a border goes full screen, a maximized form with a border is maximized,
// and any other form is shown normally.
TShowMode TForm::ShowModeFor() const {
    if (windowState_ != wsMaximized) return smNormal;
    return borderStyle_ == bsNone ? smFullScreen : smMaximized;
}

void TForm::SetBounds(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height) {
    TWinControl::SetBounds(left, top, width, height);
}

TPoint TForm::ClientToScreen(TPoint point) const {
    return TWinControl::ClientToScreen(point);
}

void TForm::SetVisible(bool visible) {
    // Setting the current visibility again does nothing, so OnShow and OnHide do not fire twice.
    if (visible == Visible()) return;
    if (visible) {
        if (HandleAllocated() && ShowModeFor() == smFullScreen) {
            // A form that will cover the screen takes the screen's size while still hidden: what lays
            // itself out and draws in it does so once, at the size that will be shown.
            const TRect monitor = MessageLoop().WindowSystem().MonitorBounds();
            SetBounds(monitor.Left, monitor.Top, monitor.Width(), monitor.Height());
        }
        try {
            // OnShow runs before the window is mapped. An exception from it is reported and the
            // showing still goes on.
            DoShow();
        } catch (...) {
            ReportException(std::current_exception());
        }
        if (Visible()) return; // OnShow showed it already (a nested Show)
        StoreVisible(true);
        // This creates the window tree. Creation alone does not map the form, because
        // ShowWindowNow is empty, so PlaceAndMap is what makes it appear.
        HandleNeeded();
        PlaceAndMap();
        // With no focused control, the first focusable descendant in tab order becomes the active
        // control.
        if (FocusedControl() == nullptr)
            if (TWinControl* first = FirstFocusable(this)) SetActiveControl(first);
    } else {
        // Visibility is stored before the window is hidden, and OnHide runs last.
        StoreVisible(false);
        if (HandleAllocated()) MessageLoop().WindowSystem().HideWindow(Handle());
        DoHide();
    }
}

void TForm::PlaceAndMap() {
    TWindowSystem& ws = MessageLoop().WindowSystem();
    // All three positions centre the form on MonitorBounds. A 240 x 111 form on a 1920 x 1080
    // monitor at 0,0 goes to left 840 and top 484.
    if (position_ == poScreenCenter || position_ == poDesktopCenter || position_ == poMainFormCenter) {
        const TRect monitor = ws.MonitorBounds();
        SetBounds(monitor.Left + (monitor.Width() - Width()) / 2,
                  monitor.Top + (monitor.Height() - Height()) / 2, Width(), Height());
    }
    ws.ShowWindow(Handle(), ShowModeFor());
}

void TForm::ShowWindowNow() {
    // A form appears through Show, never merely because its window was created.
}

void TForm::Close() {
    // Inside ShowModal, Close neither hides the form nor calls OnClose. It only sets mrCancel, if
    // CloseQuery allows it and no result is set yet, and that setting ends the modal loop.
    if (inModal_) {
        if (CloseQuery() && modalResult_ == mrNone) modalResult_ = mrCancel;
        return;
    }
    if (!CloseQuery()) return;
    const bool isMain = Application != nullptr && Application->MainForm() == this;
    // The main form defaults to caFree and other forms to caHide. OnClose may change the action;
    // only caNone keeps the form up, and any other action hides it.
    TCloseAction action = isMain ? caFree : caHide;
    if (onClose_) onClose_(this, action);
    if (action == caNone) return;
    SetVisible(false);
    if (isMain) Application->Terminate();
}

bool TForm::CloseQuery() {
    bool canClose = true;
    // The handler may clear canClose; without a handler the form may always close.
    if (onCloseQuery_) onCloseQuery_(this, canClose);
    return canClose;
}

TModalResult TForm::ShowModal() {
    // ShowModal throws on a form that is already visible or already modal.
    if (Visible() || inModal_) throw EInvalidOperation("Cannot make a visible window modal");
    TMessageLoop& loop = MessageLoop();
    // This scope marks the form modal and lists it in the application's modal forms, and it undoes
    // both on any exit, including an exception from the loop.
    struct TModalScope {
        TForm& form;
        TModalScope(TForm& f) : form(f) {
            form.inModal_ = true;
            if (Application != nullptr) Application->modalForms_.push_back(&form);
        }
        ~TModalScope() {
            form.inModal_ = false;
            if (Application != nullptr) {
                auto& forms = Application->modalForms_;
                forms.erase(std::remove(forms.begin(), forms.end(), &form), forms.end());
            }
        }
    } scope(*this);
    // While the form is up, the user's input reaches its own windows only.
    struct TInputScope {
        // The outer filter is saved here and restored by the destructor, so each nested modal form
        // restores the filter that was active before it.
        TMessageLoop& loop;
        TMessageLoop::TInputFilter outer;
        ~TInputScope() { loop.SetInputFilter(std::move(outer)); }
    } input{loop, loop.InputFilter()};
    // The filter accepts events only for windowed controls whose form is this one, and rejects
    // events for every other window.
    loop.SetInputFilter([this](TWindowEventHandler* handler, const TWindowEvent&) {
        auto* control = dynamic_cast<TWinControl*>(handler);
        return control != nullptr && GetParentForm(control) == this;
    });
    // The result is reset before showing, so a result left from an earlier ShowModal cannot end
    // the loop at once.
    modalResult_ = mrNone;
    SetVisible(true);
    // The loop runs until a result is set (by the button, a key, or Close) or until the
    // application terminates. In the latter case the returned result may still be mrNone.
    loop.RunUntil(
        [this] { return modalResult_ != mrNone || (Application != nullptr && Application->Terminated()); });
    SetVisible(false);
    return modalResult_;
}

void TForm::AfterConstruction() {
    // The created_ flag makes sure DoCreate runs only once.
    if (!created_) DoCreate();
}

void TForm::DoCreate() {
    created_ = true;
    if (!OnCreate()) return;
    // An exception from OnCreate is reported and does not escape the form's construction.
    try {
        OnCreate()(this);
    } catch (...) {
        ReportException(std::current_exception());
    }
}

void TForm::DoShow() {
    if (onShow_) onShow_(this);
}

void TForm::DoHide() {
    if (onHide_) onHide_(this);
}

void TForm::CreateParams(TCreateParams& params) {
    params.Caption = Caption();
    params.X = Left();
    params.Y = Top();
    params.Width = Width();
    params.Height = Height();
    params.WndParent = 0;
    // bsDialog asks for a dialog window and bsNone for an undecorated one. bsSingle, bsDialog and
    // bsToolWindow get a fixed size, and a WndParent of 0 makes the window top-level.
    params.Kind = borderStyle_ == bsDialog ? wkDialog : wkTopLevel;
    params.Decorated = borderStyle_ != bsNone;
    params.FixedSize = borderStyle_ == bsSingle || borderStyle_ == bsDialog || borderStyle_ == bsToolWindow;
    params.TransientFor = 0;
    // A dialog is made transient for the main form only when that form is another form and is
    // showing.
    if (borderStyle_ == bsDialog && Application != nullptr) {
        TForm* main = Application->MainForm();
        if (main != nullptr && main != this && main->Showing()) params.TransientFor = main->Handle();
    }
}

void TForm::CreateWnd() {
    TWinControl::CreateWnd();
}

void TForm::CloseRequest() {
    Close();
}

void TForm::WindowDestroyed() {
    // The base forgets the window handles first, so nothing below touches the destroyed windows.
    TWinControl::WindowDestroyed();
    // Closed from outside: with the window gone there is nothing left to keep open, so the form closes
    // without being asked, and the main form's end ends the program.
    if (inModal_) {
        if (modalResult_ == mrNone) modalResult_ = mrCancel;
        return;
    }
    const bool isMain = Application != nullptr && Application->MainForm() == this;
    // CloseQuery is not asked here, and the form is hidden whatever action OnClose leaves.
    TCloseAction action = isMain ? caFree : caHide;
    if (onClose_) onClose_(this, action);
    SetVisible(false);
    if (isMain) Application->Terminate();
}

void TForm::WindowUnmapped() {}

void TForm::HandleWindowEvent(const TWindowEvent& event) {
    // A disabled form does not take this branch, so its key events go on to the base handling
    // below.
    if ((event.Kind == weKeyDown || event.Kind == weKeyUp) && Enabled()) {
        // The form sees a key first, so a dialog answers the keys it knows; the rest go to the control
        // that holds the focus.
        unsigned key = event.Key;
        const bool down = event.Kind == weKeyDown;
        // A held key repeating here after its press went elsewhere (the Return that closed a message box,
        // still held as this window comes up) is not a press of this form's: it would arm the button, and
        // the release would click it.
        if (down && !event.Repeat) keysPressedHere_.insert(key);
        if (down && event.Repeat && !keysPressedHere_.contains(key)) return;
        if (!down) keysPressedHere_.erase(key);
        if (down)
            KeyDown(key, event.Shift);
        else
            KeyUp(key, event.Shift);
        // The form's own KeyDown or KeyUp has already run. A key it cleared to 0 goes no further.
        TWinControl* focused = FocusedControl();
        if (key == 0 || focused == nullptr) return;
        if (down)
            focused->KeyDown(key, event.Shift);
        else
            focused->KeyUp(key, event.Shift);
        return;
    }
    // On focus loss, the focused control gets DoExit before the base handles the event.
    if (event.Kind == weFocusOut)
        if (TWinControl* focused = FocusedControl()) focused->DoExit();
    TWinControl::HandleWindowEvent(event);
}

void TForm::SetActiveControl(TWinControl* control) {
    // Setting the control that is already active does nothing, so DoExit does not fire twice.
    if (control == activeControl_) return;
    if (activeControl_ != nullptr) {
        activeControl_->DoExit();
        // The old control stops notifying this form when freed. The new one is registered so that
        // Notification clears activeControl_ if it is freed.
        activeControl_->RemoveFreeNotification(this);
        // Both repaint: a control shows whether it holds the focus.
        activeControl_->Invalidate();
    }
    activeControl_ = control;
    if (activeControl_ != nullptr) {
        activeControl_->FreeNotification(this);
        activeControl_->Invalidate();
    }
}

void TForm::FocusControl(TWinControl* control) {
    SetActiveControl(control);
}

TWinControl* TForm::FocusedControl() const {
    // activeControl_ is kept even while it cannot be focused, so it counts as focused again once
    // it is shown, enabled and a tab stop again. A control that now lies on another form does not
    // count.
    if (activeControl_ == nullptr || activeControl_ == this || !activeControl_->CanFocus()) return nullptr;
    return GetParentForm(activeControl_) == this ? activeControl_ : nullptr;
}

// A control's focus is its form's to decide, so it is answered here, where forms are known.
bool TWinControl::Focused() const {
    const auto* form = dynamic_cast<const TForm*>(GetParentForm(const_cast<TWinControl*>(this)));
    // The form itself never counts as focused.
    return form != nullptr && form != this && form->FocusedControl() == this;
}

TWinControl* TForm::FirstFocusable(TWinControl* parent) const {
    // Only windowed children are considered. The stable sort keeps list order among equal TabOrder
    // values, and since every control starts at -1, untouched controls go in list order.
    std::vector<TWinControl*> children;
    for (int i = 0; i < parent->ControlCount(); ++i)
        if (auto* win = dynamic_cast<TWinControl*>(parent->Controls(i))) children.push_back(win);
    std::stable_sort(children.begin(), children.end(), [](const TWinControl* a, const TWinControl* b) {
        return a->TabOrder() < b->TabOrder();
    });
    for (TWinControl* child : children) {
        if (child->CanFocus()) return child;
        // The search is depth-first: a child that cannot take the focus is searched for a
        // descendant that can.
        if (TWinControl* inner = FirstFocusable(child)) return inner;
    }
    return nullptr;
}

void TForm::Notification(TComponent* component, TOperation operation) {
    // A freed active control is forgotten, so FocusedControl never returns a freed pointer.
    if (operation == opRemove && component == activeControl_) activeControl_ = nullptr;
    TWinControl::Notification(component, operation);
}

// A form draws nothing of its own; the toolkit fills its client area with Color, clBtnFace, before
// Paint.
void TForm::Paint() {}

void TForm::TextChanged() {
    // The caption goes to the window's title, in place of the base's handling.
    if (HandleAllocated()) MessageLoop().WindowSystem().SetWindowCaption(Handle(), Caption());
}

// ---- The default window system ---------------------------------------------------------------------------

namespace {
TWindowSystemFactory& DefaultWindowSystemFactory() {
    // As a function-local static, the factory is constructed on first use, so it exists whenever
    // it is set or read.
    static TWindowSystemFactory factory;
    return factory;
}
} // namespace

void SetDefaultWindowSystemFactory(TWindowSystemFactory factory) {
    DefaultWindowSystemFactory() = std::move(factory);
}

std::unique_ptr<TWindowSystem> CreateDefaultWindowSystem() {
    const TWindowSystemFactory& factory = DefaultWindowSystemFactory();
    // With no factory set, creating the default window system throws.
    if (!factory) throw Exception("no window system is available");
    return factory();
}

// ---- TApplication -----------------------------------------------------------------------------------------

TApplication::TApplication() : TComponent(nullptr) {
    // The newest application becomes the global one.
    Application = this;
}

TApplication::~TApplication() {
    // Forms and their windows go while the window system still exists.
    DestroyComponents();
    // The loop, and the window system with it, is released only after the forms. The global is
    // cleared only if it still points here.
    loop_.reset();
    if (Application == this) Application = nullptr;
}

void TApplication::Initialize(std::unique_ptr<TWindowSystem> windowSystem) {
    // Initialize does nothing once a loop exists. Without a window system, it uses the default
    // factory's.
    if (loop_ != nullptr) return;
    if (windowSystem == nullptr) windowSystem = CreateDefaultWindowSystem();
    loop_ = std::make_unique<TMessageLoop>(std::move(windowSystem));
    // Exceptions caught by the loop go to this application's handler.
    loop_->SetExceptionHandler([this](std::exception_ptr error) { HandleException(error); });
}

TMessageLoop& TApplication::Loop() {
    if (loop_ == nullptr) throw Exception("the application is not initialised");
    return *loop_;
}

TWindowSystem& TApplication::WindowSystem() {
    return Loop().WindowSystem();
}

void TApplication::Run() {
    if (loop_ == nullptr) Initialize();
    // Without a main form, Run returns at once and never runs the loop.
    if (mainForm_ == nullptr) return;
    // Terminate called before Run skips showing the main form.
    if (!terminated_) mainForm_->Show();
    while (!terminated_)
        loop_->HandleMessage();
}

void TApplication::Terminate() {
    terminated_ = true;
    // Wake lets a loop that is waiting for events return and see terminated_.
    if (loop_ != nullptr) loop_->Wake();
}

void TApplication::ProcessMessages() {
    Loop().ProcessMessages();
}

void TApplication::HandleMessage() {
    Loop().HandleMessage();
}

void TApplication::HandleException(std::exception_ptr error) {
    try {
        // The exception is rethrown to find its type. A std::exception goes to OnException or
        // ShowException, and anything else is replaced by an "Unknown exception".
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        if (onException_)
            onException_(this, e);
        else
            ShowException(e);
    } catch (...) {
        const Exception unknown("Unknown exception");
        if (onException_)
            onException_(this, unknown);
        else
            ShowException(unknown);
    }
}

void TApplication::ShowException(const std::exception& error) {
    ShowMessage(error.what());
}

void TApplication::Synchronize(std::function<void()> call) {
    Loop().Synchronize(std::move(call));
}

void TApplication::Queue(std::function<void()> call) {
    // Queue only posts the call and returns, while Synchronize uses the loop's Synchronize.
    Loop().Post(std::move(call));
}

void TApplication::Notification(TComponent* component, TOperation operation) {
    if (operation == opRemove) {
        // A freed component is dropped as the main form and from the list of modal forms.
        if (component == mainForm_) mainForm_ = nullptr;
        modalForms_.erase(std::remove(modalForms_.begin(), modalForms_.end(), component), modalForms_.end());
    }
    TComponent::Notification(component, operation);
}
