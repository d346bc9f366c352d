// Forms (top-level windows) and the application object with its message loop, exception reports and
// thread hand-offs.
#pragma once

#include "Toolkit/Controls.h"
#include "Toolkit/MessageLoop.h"

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <set>
#include <string>

enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum TPosition { poDesigned, poDefault, poScreenCenter, poDesktopCenter, poMainFormCenter };
enum TWindowState { wsNormal, wsMinimized, wsMaximized };
enum TCloseAction { caNone, caHide, caFree, caMinimize };

using TModalResult = int;
constexpr TModalResult mrNone = 0;
constexpr TModalResult mrOk = 1;
constexpr TModalResult mrCancel = 2;

using TCloseEvent = std::function<void(TObject* sender, TCloseAction& action)>;
using TCloseQueryEvent = std::function<void(TObject* sender, bool& canClose)>;

// A top-level window. Left/Top/Width/Height are the client area's screen position and size: the frame a
// window manager adds is not counted.
//
// Creation: a form class's constructor loads its content; OnCreate runs once afterwards, from
// AfterConstruction (TApplication::CreateForm calls it) or from DoCreate if the constructor calls that at
// its end. Showing: Show() runs OnShow first, then places the window (Position, WindowState) and maps it.
class TForm : public TWinControl {
    TABLETS_CLASS(TForm)
public:
    explicit TForm(TComponent* owner);
    ~TForm() override;

    TFormBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TFormBorderStyle style);
    TPosition Position() const { return position_; }
    void SetPosition(TPosition position) { position_ = position; }
    // Maximizing a shown form applies at once; a hidden one is maximized when shown. A borderless
    // maximized form covers the whole screen.
    TWindowState WindowState() const { return windowState_; }
    void SetWindowState(TWindowState state);

    // Shows the form: OnShow runs before the window becomes visible (an exception from it is reported and
    // the form is still shown).
    void SetVisible(bool visible) override;
    // Hides the form; for the main form the application then ends its loop. OnCloseQuery may refuse,
    // OnClose may change the action (caNone keeps the form, caHide hides it).
    void Close();
    // Shows the form and runs the loop until ModalResult is set (or the application terminates); hides it
    // and returns the result.
    TModalResult ShowModal();
    TModalResult ModalResult() const { return modalResult_; }
    void SetModalResult(TModalResult result) { modalResult_ = result; }

    const TNotifyEvent& OnCreate() const { return onCreate_; }
    void SetOnCreate(TNotifyEvent h) { onCreate_ = std::move(h); }
    const TNotifyEvent& OnShow() const { return onShow_; }
    void SetOnShow(TNotifyEvent h) { onShow_ = std::move(h); }
    const TNotifyEvent& OnHide() const { return onHide_; }
    void SetOnHide(TNotifyEvent h) { onHide_ = std::move(h); }
    const TCloseEvent& OnClose() const { return onClose_; }
    void SetOnClose(TCloseEvent h) { onClose_ = std::move(h); }
    const TCloseQueryEvent& OnCloseQuery() const { return onCloseQuery_; }
    void SetOnCloseQuery(TCloseQueryEvent h) { onCloseQuery_ = std::move(h); }

    // Runs DoCreate unless it already ran.
    virtual void AfterConstruction();

    TPoint ClientToScreen(TPoint point) const override;
    void SetBounds(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height) override;

    // The control the form's keys go to (after the form's own KeyDown/KeyUp, which may take them). When
    // the form is shown without one, the first control that takes the focus, by tab order, becomes it.
    TWinControl* ActiveControl() const { return activeControl_; }
    void SetActiveControl(TWinControl* control);

protected:
    // Runs OnCreate, once per form; a form class may call it at the end of its constructor.
    virtual void DoCreate();
    virtual void DoShow();
    virtual void DoHide();
    virtual bool CloseQuery();

    void CreateParams(TCreateParams& params) override;
    void CreateWnd() override;
    void ShowWindowNow() override;
    void CloseRequest() override;
    void WindowDestroyed() override;
    void WindowUnmapped() override;
    void HandleWindowEvent(const TWindowEvent& event) override;
    void Paint() override;
    void TextChanged() override;
    void FocusControl(TWinControl* control) override;
    void Notification(TComponent* component, TOperation operation) override;

private:
    friend class TWinControl;
    void PlaceAndMap();
    // The active control when it can take keys now, else nullptr.
    TWinControl* FocusedControl() const;
    // The first control below `parent`, depth first and by tab order among siblings, that can take the
    // focus.
    TWinControl* FirstFocusable(TWinControl* parent) const;
    TShowMode ShowModeFor() const;

    TFormBorderStyle borderStyle_ = bsSizeable;
    TPosition position_ = poDesigned;
    TWindowState windowState_ = wsNormal;
    TModalResult modalResult_ = mrNone;
    bool created_ = false;
    bool inModal_ = false;
    TWinControl* activeControl_ = nullptr;
    // The keys whose press (not a repetition) this form received and whose release it has not.
    std::set<unsigned> keysPressedHere_;
    TNotifyEvent onCreate_, onShow_, onHide_;
    TCloseEvent onClose_;
    TCloseQueryEvent onCloseQuery_;
};

using TExceptionEvent = std::function<void(TObject* sender, const std::exception& error)>;

// The application: the window system, the message loop, the main form. Construct one (it sets the global
// `Application`), Initialize it, create the forms, Run.
class TApplication : public TComponent {
    TABLETS_CLASS(TApplication)
public:
    TApplication();
    // Destroys the forms (their windows first), then the window system (fonts, the display, fontconfig).
    ~TApplication() override;

    // Starts the window system: `windowSystem`, or the default one (X11 on $DISPLAY). Raises Exception
    // with a one-line message ("cannot open display \":99\"") when there is none.
    void Initialize(std::unique_ptr<TWindowSystem> windowSystem = nullptr);
    bool Initialized() const { return loop_ != nullptr; }
    TWindowSystem& WindowSystem();
    TMessageLoop& Loop();

    // Creates a form of class F owned by the application; the first becomes the main form. OnCreate runs
    // after F's constructor.
    template <typename F> void CreateForm(F*& reference) {
        F* form = new F(this);
        reference = form;
        if (mainForm_ == nullptr) mainForm_ = form;
        form->AfterConstruction();
    }
    TForm* MainForm() const { return mainForm_; }

    // Shows the main form (OnShow first, then the window maps) and runs the loop until Terminate (closing
    // the main form terminates).
    void Run();
    void Terminate();
    bool Terminated() const { return terminated_; }
    // Serves everything pending without waiting.
    void ProcessMessages();
    // Serves what is pending or waits for the next thing and serves it.
    void HandleMessage();

    // Reports an exception that escaped a handler: OnException if assigned, else a message box with its
    // message. The loop then goes on.
    void HandleException(std::exception_ptr error);
    void ShowException(const std::exception& error);
    const TExceptionEvent& OnException() const { return onException_; }
    void SetOnException(TExceptionEvent h) { onException_ = std::move(h); }

    // From a worker thread: runs `call` on the main thread and blocks until it ran; its exception comes
    // back here. From the main thread: runs it directly.
    void Synchronize(std::function<void()> call);
    // Runs `call` on the main thread later, from any thread.
    void Queue(std::function<void()> call);

    // The title of message boxes and of the application's windows.
    const std::string& Title() const { return title_; }
    void SetTitle(const std::string& title) { title_ = title; }

    // The innermost modal form, or nullptr.
    TForm* ModalForm() const { return modalForms_.empty() ? nullptr : modalForms_.back(); }

private:
    friend class TForm;
    std::unique_ptr<TMessageLoop> loop_;
    TForm* mainForm_ = nullptr;
    std::atomic<bool> terminated_{false};
    std::string title_ = "Tablets";
    TExceptionEvent onException_;
    std::vector<TForm*> modalForms_;

protected:
    void Notification(TComponent* component, TOperation operation) override;
};

// The application of the process, set while a TApplication exists.
extern TApplication* Application;
