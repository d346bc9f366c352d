// Forms and the application over the headless window system: creation and show order, placement,
// closing, the loop's end, and the message box dialog.
#include "NullToolkit.h"

#include "Toolkit/Dialogs.h"
#include "Toolkit/StdCtrls.h"

namespace {

// Records each OnCreate call in `journal`, so a test can count how many times the handler ran.
class TJournalForm : public TForm {
    TABLETS_CLASS(TJournalForm)
public:
    explicit TJournalForm(TComponent* owner) : TForm(owner) {
        // Set in the constructor, so the handler is already in place when CreateForm builds the
        // form; after CreateForm the journal holds one entry.
        SetOnCreate([this](TObject*) { journal.push_back("OnCreate"); });
    }
    std::vector<std::string> journal;
};

class FormsTest : public NullToolkitTest {
protected:
    // Builds the event of the given kind for the window with the fixture's Event helper, then adds
    // the key code.
    TWindowEvent KeyEvent(TWindowEventKind kind, TWindowHandle window, unsigned key) {
        TWindowEvent e = Event(kind, window);
        e.Key = key;
        return e;
    }
    // Presses and releases `key` on the form's window.
    void Stroke(TForm* form, unsigned key) {
        ws->Inject(KeyEvent(weKeyDown, form->Handle(), key));
        ws->Inject(KeyEvent(weKeyUp, form->Handle(), key));
        // Both events are queued before this one ProcessMessages call, so they are handled in
        // order within a single pass.
        app->ProcessMessages();
    }
};

// ---- Keyboard ---------------------------------------------------------------------------------------------

// The form's only control that takes the focus, a button, holds it once the form is shown: Space or
// Return pressed and released there press it; other keys, and a release without its press, do not.
TEST_F(FormsTest, TheFocusedButtonIsPressedBySpaceOrReturn) {
    TForm* form = nullptr;
    app->CreateForm(form);
    auto* surface = new TProbe(form); // a windowed control that does not take the focus
    surface->SetParent(form);
    auto* button = new TButton(form);
    button->SetParent(form);
    int clicks = 0;
    button->SetOnClick([&](TObject*) { ++clicks; });
    form->Show();
    // The focus is checked only after pending events have been handled.
    app->ProcessMessages();
    EXPECT_EQ(button, form->ActiveControl());
    // `repeat` marks an auto-repeat key-down, as sent while a key is held.
    struct Key {
        TWindowEventKind kind;
        unsigned key;
        bool repeat = false;
    };
    struct Case {
        const char* what;
        std::vector<Key> keys;
        int clicks;
    };
    // Each case expects a click count. For example, in "held Space repeating" only the first
    // key-down is a real press, so one release makes 1 click. In "Return pressed elsewhere, held"
    // every key-down is a repeat, so no press started here and the count is 0. In "Space pressed,
    // Return released" the Return release does not end the Space press, but the later Space
    // release does, so the count is 1.
    const std::vector<Case> cases = {
        {"Space", {{weKeyDown, vkSpace}, {weKeyUp, vkSpace}}, 1},
        {"Return", {{weKeyDown, vkReturn}, {weKeyUp, vkReturn}}, 1},
        {"held Space repeating", {{weKeyDown, vkSpace}, {weKeyDown, vkSpace, true}, {weKeyUp, vkSpace}}, 1},
        // Held since it closed a message box: its repetitions here are not a press of this window's.
        {"Return pressed elsewhere, held",
         {{weKeyDown, vkReturn, true}, {weKeyDown, vkReturn, true}, {weKeyUp, vkReturn}},
         0},
        {"a release alone", {{weKeyUp, vkReturn}}, 0},
        {"another key", {{weKeyDown, unsigned('A')}, {weKeyUp, unsigned('A')}}, 0},
        {"Space pressed, Return released",
         {{weKeyDown, vkSpace}, {weKeyUp, vkReturn}, {weKeyUp, vkSpace}},
         1},
    };
    // All cases share one form and one button. `clicks` is reset for each case, and checking that
    // the button is not down shows that no press carries over into the next case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clicks = 0;
        for (const Key& k : c.keys) {
            TWindowEvent e = KeyEvent(k.kind, form->Handle(), k.key);
            e.Repeat = k.repeat;
            ws->Inject(e);
        }
        // All of the case's events are injected first and then handled together.
        app->ProcessMessages();
        EXPECT_EQ(c.clicks, clicks);
        EXPECT_FALSE(button->Down());
    }
    // Losing the focus between press and release: no click.
    clicks = 0;
    // Focus-out arrives between the Space press and its release, so the release must not complete
    // a click.
    ws->Inject(KeyEvent(weKeyDown, form->Handle(), vkSpace));
    ws->Inject(Event(weFocusOut, form->Handle()));
    ws->Inject(KeyEvent(weKeyUp, form->Handle(), vkSpace));
    app->ProcessMessages();
    EXPECT_EQ(0, clicks);
    EXPECT_FALSE(button->Down());
}

// While a modal message box is up, the user's input reaches the box only: not the main window's controls,
// nor the main window's close request.
TEST_F(FormsTest, WhileAMessageBoxIsUpNoInputReachesTheOtherWindows) {
    TForm* main = nullptr;
    app->CreateForm(main);
    auto* button = new TButton(main);
    button->SetParent(main);
    int clicks = 0, closes = 0;
    button->SetOnClick([&](TObject*) { ++clicks; });
    // Counts each close request that reaches the main form and refuses it. A request that gets
    // through therefore shows up in `closes` without ending the application.
    main->SetOnCloseQuery([&](TObject*, bool& canClose) {
        ++closes;
        canClose = false;
    });
    main->Show();
    app->ProcessMessages();
    // If these reach their targets, they add 2 clicks (the mouse press and release, and Space on
    // the focused button) and 1 close query. The same batch is sent during the modal box and again
    // after it.
    auto pokeMain = [&] {
        ws->Inject(Event(weMouseDown, button->Handle(), 5, 5));
        ws->Inject(Event(weMouseUp, button->Handle(), 5, 5));
        ws->Inject(KeyEvent(weKeyDown, main->Handle(), vkSpace));
        ws->Inject(KeyEvent(weKeyUp, main->Handle(), vkSpace));
        ws->Inject(Event(weCloseRequest, main->Handle()));
    };
    TForm* box = nullptr;
    app->CreateForm(box);
    // The queued call runs inside the box's modal loop. It sends the input and handles it while
    // the box is modal, then sets the modal result so that ShowModal returns.
    app->Queue([&] {
        pokeMain();
        app->ProcessMessages();
        box->SetModalResult(mrOk);
    });
    // Blocks in the modal loop until the queued call sets mrOk.
    box->ShowModal();
    EXPECT_EQ(0, clicks);
    EXPECT_EQ(0, closes);
    // Afterwards the main window takes input again.
    pokeMain();
    app->ProcessMessages();
    EXPECT_EQ(2, clicks);
    EXPECT_EQ(1, closes);
}

TEST_F(FormsTest, TheFirstFormCreatedIsTheMainFormAndItsOnCreateRunsOnce) {
    TJournalForm* first = nullptr;
    TJournalForm* second = nullptr;
    app->CreateForm(first);
    app->CreateForm(second);
    // The form created first becomes the main form, even though a second form was created after
    // it.
    EXPECT_EQ(app->MainForm(), first);
    EXPECT_EQ(first->journal, std::vector<std::string>{"OnCreate"});
    // Calling AfterConstruction a second time must not run OnCreate again; the journal still holds
    // a single entry.
    first->AfterConstruction();
    EXPECT_EQ(first->journal, std::vector<std::string>{"OnCreate"});
}

TEST_F(FormsTest, OnShowRunsBeforeTheWindowIsVisible) {
    TForm* form = nullptr;
    app->CreateForm(form);
    std::vector<std::string> journal;
    // Records whether the form is already viewable when OnShow runs, then opens a message box from
    // inside OnShow.
    form->SetOnShow([&](TObject*) {
        journal.push_back(form->HandleAllocated() && ws->Viewable(form->Handle()) ? "OnShow visible"
                                                                                  : "OnShow hidden");
        ShowMessage("click on tablets to flip");
    });
    // Here the window system calls this hook with each message box's text. The entry also records
    // whether the form was viewable while the box was up.
    ws->OnMessageBox = [&](const std::string& text) {
        journal.push_back("box " + text +
                          (form->HandleAllocated() && ws->Viewable(form->Handle()) ? " visible" : " hidden"));
    };
    form->Show();
    journal.push_back(ws->Viewable(form->Handle()) ? "visible" : "hidden");
    // Expected order: OnShow and the box both run while the form is hidden, and the form is
    // viewable only after Show returns.
    EXPECT_EQ(journal,
              (std::vector<std::string>{"OnShow hidden", "box click on tablets to flip hidden", "visible"}));
}

TEST_F(FormsTest, AnExceptionFromOnShowIsReportedAndTheFormStillShows) {
    TForm* form = nullptr;
    app->CreateForm(form);
    // The exception must not stop Show. Its message goes to the window system's message list, and
    // the window still becomes viewable.
    form->SetOnShow([](TObject*) { throw Exception("no show"); });
    form->Show();
    EXPECT_EQ(ws->Messages(), std::vector<std::string>{"no show"});
    EXPECT_TRUE(ws->Viewable(form->Handle()));
}

TEST_F(FormsTest, ABorderlessMaximizedFormIsShownFullScreenAndItsContentFollows) {
    TForm* form = nullptr;
    app->CreateForm(form);
    // With no border and a maximized state, the 1012 x 685 client size and poScreenCenter are
    // overridden. The form takes the whole 1280 x 1024 screen, and the alClient view takes all of
    // it.
    form->SetBorderStyle(bsNone);
    form->SetPosition(poScreenCenter);
    form->SetClientWidth(1012);
    form->SetClientHeight(685);
    auto* view = new TProbe(form);
    view->SetParent(form);
    view->SetAlign(alClient);
    form->SetWindowState(wsMaximized);
    form->Show();
    const TNullWindow* w = ws->Window(form->Handle());
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(w->Params.Decorated);
    EXPECT_EQ(w->Mode, smFullScreen);
    // The bounds are checked only after pending events are handled.
    app->ProcessMessages();
    EXPECT_EQ(form->BoundsRect(), Bounds(0, 0, 1280, 1024));
    EXPECT_EQ(view->BoundsRect(), Bounds(0, 0, 1280, 1024));
}

TEST_F(FormsTest, AFormThatWillCoverTheScreenHasTheScreensSizeBeforeItsOnShow) {
    // Its content lays itself out, and may draw, once, at the size that will be shown.
    TForm* form = nullptr;
    app->CreateForm(form);
    form->SetBorderStyle(bsNone);
    form->SetClientWidth(1012);
    form->SetClientHeight(685);
    auto* view = new TProbe(form);
    view->SetParent(form);
    view->SetAlign(alClient);
    // The handle is created before the form is maximized, so the maximized size must still be
    // applied to an existing window before OnShow runs.
    form->HandleNeeded();
    form->SetWindowState(wsMaximized);
    TRect viewInOnShow;
    bool viewableInOnShow = true;
    form->SetOnShow([&](TObject*) {
        viewInOnShow = view->BoundsRect();
        viewableInOnShow = ws->Viewable(form->Handle());
    });
    form->Show();
    // Inside OnShow the view already has the screen's size, while the window is not yet viewable.
    EXPECT_EQ(viewInOnShow, Bounds(0, 0, 1280, 1024));
    EXPECT_FALSE(viewableInOnShow);
    // The view's own window has the full width too, not only its bounds.
    EXPECT_EQ(ws->Window(view->Handle())->Width, 1280);
}

TEST_F(FormsTest, ScreenCenterPlacesANormalFormInTheMiddle) {
    TForm* form = nullptr;
    app->CreateForm(form);
    form->SetPosition(poScreenCenter);
    // The given left and top (183, 66) are replaced. Centring gives (1280 - 1000) / 2 = 140 and
    // (1024 - 600) / 2 = 212.
    form->SetBounds(183, 66, 1000, 600);
    form->Show();
    EXPECT_EQ(form->BoundsRect(), Bounds(140, 212, 1000, 600));
    const TNullWindow* w = ws->Window(form->Handle());
    EXPECT_EQ(w->Mode, smNormal);
    EXPECT_EQ(w->X, 140);
    EXPECT_TRUE(w->Params.Decorated);
}

TEST_F(FormsTest, OnSeveralMonitorsAFormCoversOrIsCentredOnTheMonitorOfTheWindowSystemsChoice) {
    // A screen of two monitors side by side; the window system names the right one.
    ws->SetScreenSize({3840, 1080});
    // The window system names the right-hand monitor, so placement uses its bounds rather than the
    // whole 3840-wide screen.
    ws->SetMonitorBounds(Bounds(1920, 0, 1920, 1080));
    TForm* main = nullptr;
    app->CreateForm(main);
    main->SetBorderStyle(bsNone);
    main->SetWindowState(wsMaximized);
    TForm* centred = nullptr;
    app->CreateForm(centred);
    centred->SetPosition(poScreenCenter);
    centred->SetBounds(0, 0, 240, 100);
    main->Show();
    centred->Show();
    app->ProcessMessages();
    EXPECT_EQ(main->BoundsRect(), Bounds(1920, 0, 1920, 1080));
    EXPECT_EQ(ws->Window(main->Handle())->X, 1920);
    EXPECT_EQ(ws->Window(main->Handle())->Width, 1920);
    // Centred on that monitor: 1920 + (1920 - 240) / 2 = 1920 + 840 across, and (1080 - 100) / 2 =
    // 490 down.
    EXPECT_EQ(centred->BoundsRect(), Bounds(1920 + 840, 490, 240, 100));
}

// One way to close the main form. `name` becomes the test name, and `close` does the closing.
struct CloseCase {
    const char* name;
    std::function<void(TForm&, TNullWindowSystem&)> close;
};

class MainFormCloseTest : public FormsTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(MainFormCloseTest, EndsRun) {
    TForm* form = nullptr;
    app->CreateForm(form);
    auto* button = new TButton(form);
    button->SetParent(form);
    // Gives the ButtonClick case something to press: the click closes the form.
    button->SetOnClick([form](TObject*) { form->Close(); });
    // PostCall delays the close until the message loop is running, so Run's loop itself has to
    // notice the main form closing.
    form->SetOnShow([&, form](TObject*) { form->PostCall([&, form] { GetParam().close(*form, *ws); }); });
    // Run shows the main form, which fires OnShow. Run returns once the loop ends.
    app->Run();
    EXPECT_TRUE(app->Terminated());
    EXPECT_FALSE(ws->Viewable(form->Handle()));
}

INSTANTIATE_TEST_SUITE_P(
    Ways, MainFormCloseTest,
    ::testing::Values(CloseCase{"Close", [](TForm& f, TNullWindowSystem&) { f.Close(); }},
                      CloseCase{"WindowManagerCloseRequest",
                                [](TForm& f, TNullWindowSystem& ws) {
                                    TWindowEvent e;
                                    e.Kind = weCloseRequest;
                                    e.Window = f.Handle();
                                    ws.Inject(e);
                                }},
                      CloseCase{"ButtonClick",
                                [](TForm& f, TNullWindowSystem& ws) {
                                    // The button added in the test is the form's only control, so
                                    // index 0 is that button.
                                    auto* button = static_cast<TButton*>(f.Controls(0));
                                    TWindowEvent e;
                                    e.Window = button->Handle();
                                    e.X = e.Y = 5;
                                    e.Kind = weMouseDown;
                                    ws.Inject(e);
                                    e.Kind = weMouseUp;
                                    ws.Inject(e);
                                }}),
    [](const ::testing::TestParamInfo<CloseCase>& info) { return std::string(info.param.name); });

TEST_F(FormsTest, OnCloseQueryCanKeepTheMainFormOpen) {
    TForm* form = nullptr;
    app->CreateForm(form);
    // Refusing the close keeps the main form visible and the application running.
    form->SetOnCloseQuery([](TObject*, bool& canClose) { canClose = false; });
    form->Show();
    form->Close();
    EXPECT_FALSE(app->Terminated());
    EXPECT_TRUE(form->Visible());
}

TEST_F(FormsTest, ClosingASecondFormOnlyHidesIt) {
    TForm* main = nullptr;
    TForm* other = nullptr;
    app->CreateForm(main);
    app->CreateForm(other);
    // The main form is never shown. Closing the second form hides it and leaves the application
    // running.
    other->Show();
    other->Close();
    EXPECT_FALSE(app->Terminated());
    EXPECT_FALSE(other->Visible());
}

TEST_F(FormsTest, CaptionIsTheWindowTitle) {
    TForm* form = nullptr;
    app->CreateForm(form);
    // The caption is set before the window exists and changed after it exists; the window title
    // must follow both.
    form->SetCaption("Form1");
    form->HandleNeeded();
    EXPECT_EQ(ws->Window(form->Handle())->Caption, "Form1");
    form->SetCaption("Tablets");
    EXPECT_EQ(ws->Window(form->Handle())->Caption, "Tablets");
}

// ---- The message box dialog -------------------------------------------------------------------------------

// The headless window system, but with the toolkit's own dialog instead of a recorded text.
class TDialogWindowSystem : public TNullWindowSystem {
public:
    // Calls TWindowSystem's version directly, bypassing TNullWindowSystem's override, so the base
    // class's dialog is shown instead of a recorded text.
    void MessageBox(const std::string& text) override { TWindowSystem::MessageBox(text); }
};

struct DismissCase {
    const char* name;
    // Dismisses the dialog window `dialog` whose only child is the OK button.
    std::function<void(TDialogWindowSystem&, TWindowHandle dialog)> dismiss;
};

// Builds a key event; it is a key-down unless another kind is given.
TWindowEvent Key(TWindowHandle window, unsigned key, TWindowEventKind kind = weKeyDown) {
    TWindowEvent e;
    e.Kind = kind;
    e.Window = window;
    e.Key = key;
    return e;
}

// An application over a headless window system that shows message boxes as dialog windows.
class MessageBox : public ::testing::Test {
protected:
    MessageBox() {
        // A raw pointer is kept before ownership moves to `app`. The pointer stays usable for as
        // long as `app` exists.
        auto backend = std::make_unique<TDialogWindowSystem>();
        ws = backend.get();
        app.Initialize(std::move(backend));
    }
    // The message box's window, or 0.
    TWindowHandle Dialog() const {
        // Returns the first window of kind wkDialog, or 0 when no such window exists.
        for (TWindowHandle w : ws->Windows())
            if (ws->Window(w)->Params.Kind == wkDialog) return w;
        return 0;
    }

    TApplication app;
    TDialogWindowSystem* ws = nullptr;
};

class MessageBoxDismissal : public MessageBox, public ::testing::WithParamInterface<DismissCase> {};

TEST_P(MessageBoxDismissal, IsACentredFixedDialogDismissedBy) {
    TWindowHandle dialog = 0;
    bool wasViewable = false;
    // Runs inside the box's modal loop.
    app.Queue([&] {
        // Runs inside ShowMessage's modal loop, queued before the call below.
        app.ProcessMessages(); // let it paint
        dialog = Dialog();
        ASSERT_NE(dialog, 0u);
        wasViewable = ws->Viewable(dialog);
        const TNullWindow& d = *ws->Window(dialog);
        EXPECT_EQ(d.Caption, "Tablets");
        EXPECT_TRUE(d.Params.FixedSize);
        // The dialog is centred on the 1280 x 1024 screen. For example, a dialog 300 wide would
        // have X = 490.
        EXPECT_EQ(d.X, (1280 - d.Width) / 2);
        EXPECT_EQ(d.Y, (1024 - d.Height) / 2);
        GetParam().dismiss(*ws, dialog);
    });
    // Blocks until the queued call dismisses the box.
    ShowMessage("click on tablets to flip");
    EXPECT_TRUE(wasViewable);
    // Once the dialog is destroyed, Window returns null for its handle.
    EXPECT_EQ(ws->Window(dialog), nullptr) << "the dialog window is gone";
    const auto& log = ws->DrawLog();
    // A draw-log entry "Text <handle> <text>" shows that the message was drawn into that dialog.
    EXPECT_NE(
        std::find(log.begin(), log.end(), "Text " + std::to_string(dialog) + " click on tablets to flip"),
        log.end());
}

INSTANTIATE_TEST_SUITE_P(
    Dismissals, MessageBoxDismissal,
    ::testing::Values(
        DismissCase{"Return", [](TDialogWindowSystem& ws, TWindowHandle d) { ws.Inject(Key(d, vkReturn)); }},
        DismissCase{"Escape", [](TDialogWindowSystem& ws, TWindowHandle d) { ws.Inject(Key(d, vkEscape)); }},
        DismissCase{"Space", [](TDialogWindowSystem& ws, TWindowHandle d) { ws.Inject(Key(d, vkSpace)); }},
        DismissCase{"CloseRequest",
                    [](TDialogWindowSystem& ws, TWindowHandle d) {
                        TWindowEvent e;
                        e.Kind = weCloseRequest;
                        e.Window = d;
                        ws.Inject(e);
                    }},
        DismissCase{"OkButton",
                    [](TDialogWindowSystem& ws, TWindowHandle d) {
                        TWindowEvent e;
                        // The dialog's only child is the OK button. `at` throws if the dialog has
                        // no children.
                        e.Window = ws.Children(d).at(0);
                        e.X = e.Y = 5;
                        e.Kind = weMouseDown;
                        ws.Inject(e);
                        e.Kind = weMouseUp;
                        ws.Inject(e);
                    }}),
    [](const ::testing::TestParamInfo<DismissCase>& info) { return std::string(info.param.name); });

TEST_F(MessageBox, BelongsToTheMainFormOnlyOnceThatIsShown) {
    TForm* main = nullptr;
    app.CreateForm(main);
    std::vector<TWindowHandle> owners;
    // Queues a call that runs inside the next box's loop. It records that box's owner window, then
    // presses Return to close it.
    auto recordAndDismiss = [&] {
        app.Queue([&] {
            const TWindowHandle dialog = Dialog();
            owners.push_back(ws->Window(dialog)->Params.TransientFor);
            ws->Inject(Key(dialog, vkReturn));
        });
    };
    // During OnShow the main window is not yet viewable, so the first box has no owner (0). The
    // box shown after Show has the main window as its owner.
    main->SetOnShow([&](TObject*) {
        recordAndDismiss();
        ShowMessage("before the main window");
    });
    main->Show();
    recordAndDismiss();
    ShowMessage("after");
    EXPECT_EQ(owners, (std::vector<TWindowHandle>{0, main->Handle()}));
}

TEST_F(MessageBox, OtherKeysLeaveItUp) {
    int rounds = 0;
    // Rounds 1 and 2 send 'A' and queue the next step; round 3 sends Return and stops. If 'A'
    // closed the box, ShowMessage would return before the later steps ran and `rounds` would stay
    // below 3.
    std::function<void()> step = [&] {
        ws->Inject(Key(Dialog(), ++rounds < 3 ? unsigned('A') : vkReturn));
        if (rounds < 3) app.Queue(step);
    };
    app.Queue(step);
    ShowMessage("x");
    EXPECT_EQ(rounds, 3);
}

// The start message closes as Return goes down; that key's release then arrives at the main window,
// now shown, and must not press its button.
TEST_F(MessageBox, TheKeyThatClosesTheMessageBoxNeverReachesTheButton) {
    TForm* main = nullptr;
    app.CreateForm(main);
    auto* button = new TButton(main);
    button->SetParent(main);
    int clicks = 0;
    button->SetOnClick([&](TObject*) { ++clicks; });
    main->SetOnShow([&](TObject*) {
        // Only the key-down of Return goes to the box, which closes it.
        app.Queue([&] { ws->Inject(Key(Dialog(), vkReturn)); });
        ShowMessage("click on tablets to flip");
    });
    main->Show();
    // The release of that Return key lands on the main window, where the button has the focus.
    ws->Inject(Key(main->Handle(), vkReturn, weKeyUp));
    app.ProcessMessages();
    EXPECT_EQ(button, main->ActiveControl());
    EXPECT_EQ(0, clicks);
}

// Without a backend given, the application takes the registered default, and says so when there is none.
TEST(DefaultWindowSystem, IsTheRegisteredOneOrAClearError) {
    // The factory's window system names itself "null".
    SetDefaultWindowSystemFactory([] { return std::make_unique<TNullWindowSystem>(); });
    {
        TApplication app;
        app.Initialize();
        EXPECT_STREQ(app.WindowSystem().Name(), "null");
    }
    // With no factory registered, Initialize must throw and leave the application uninitialised.
    SetDefaultWindowSystemFactory(nullptr);
    TApplication app;
    try {
        app.Initialize();
        FAIL() << "no window system, yet the application initialised";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "no window system is available");
    }
    EXPECT_FALSE(app.Initialized());
}

TEST_F(FormsTest, DescendantsAreTheWindowItselfAndEverythingBelowIt) {
    TCreateParams top;
    top.Kind = wkTopLevel;
    const TWindowHandle form = ws->CreateWindow(top);
    const TWindowHandle other = ws->CreateWindow(top);
    TCreateParams child;
    child.WndParent = form;
    // The params are reused: the panel is a child of `form`, and the button a child of the panel.
    const TWindowHandle panel = ws->CreateWindow(child);
    child.WndParent = panel;
    const TWindowHandle button = ws->CreateWindow(child);
    struct Case {
        TWindowHandle ancestor, window;
        bool below;
    };
    // A window counts as its own descendant. A child is never below its own descendant, and handle
    // 0 on either side is never below anything.
    const Case cases[] = {{form, form, true},     {form, button, true},   {panel, button, true},
                          {button, panel, false}, {other, button, false}, {0, button, false},
                          {form, 0, false}};
    for (const Case& c : cases)
        EXPECT_EQ(c.below, ws->IsDescendantWindow(c.ancestor, c.window)) << c.ancestor << " " << c.window;
    ws->DestroyWindow(form);
    // Once `form` is destroyed, the button is no longer reported as being below it.
    EXPECT_FALSE(ws->IsDescendantWindow(form, button));
}

// A window destroyed by another client is the form closing: the main form's ends the program, a modal
// form's ends its modal loop, and no handle of the form or its children is left.
TEST_F(FormsTest, AMainFormDestroyedFromOutsideEndsTheProgram) {
    TForm* form = nullptr;
    app->CreateForm(form);
    auto* button = new TButton(form);
    button->SetParent(form);
    form->Show();
    app->ProcessMessages();
    ASSERT_TRUE(button->HandleAllocated());
    // The handles of the form and of its button are freed, and the window system is left with no
    // windows.
    ws->DestroyFromOutside(form->Handle());
    app->ProcessMessages();
    EXPECT_TRUE(app->Terminated());
    EXPECT_FALSE(form->Visible());
    EXPECT_FALSE(form->HandleAllocated());
    EXPECT_FALSE(button->HandleAllocated());
    EXPECT_TRUE(ws->Windows().empty());
}

TEST_F(FormsTest, AModalFormDestroyedFromOutsideEndsItsLoop) {
    TForm* main = nullptr;
    TForm* dialog = nullptr;
    app->CreateForm(main);
    app->CreateForm(dialog);
    main->Show();
    app->ProcessMessages();
    // Destroying the dialog from outside ends its modal loop with mrCancel. The main form's window
    // remains, and the application keeps running.
    app->Queue([&] { ws->DestroyFromOutside(dialog->Handle()); });
    EXPECT_EQ(mrCancel, dialog->ShowModal());
    EXPECT_FALSE(app->Terminated());
    EXPECT_FALSE(dialog->HandleAllocated());
    EXPECT_TRUE(main->HandleAllocated());
}

} // namespace
