// Windowed controls over the headless window system: window creation on demand with the parameters a
// control chooses, the hooks around the window's life, sibling stacking, alignment, fonts and mouse input.
#include "NullToolkit.h"

#include "Toolkit/StdCtrls.h"

namespace {

// Plays the part of an OpenGL surface: its own visual, something created on the window and disposed of
// before the window goes.
class TSurface : public TProbe {
    // Note entries reach the journal prefixed with the control's name, as the expectations show
    // ("View.CreateWnd after window").
    TABLETS_CLASS(TSurface)
public:
    TSurface(TComponent* owner, TNullWindowSystem& ws) : TProbe(owner), ws_(ws) {}
    // Destroying the handle here, while TSurface is still the dynamic type, makes the destroy path
    // call this class's DestroyWnd; a base destructor would dispatch only to the base's.
    ~TSurface() override { DestroyHandle(); }
    bool contextLive = false;
    using TWinControl::RecreateWnd;

protected:
    // Adds a visual id, a depth and three style flags to the probe's parameters; the first test
    // finds them in the created window's Params.
    void CreateParams(TCreateParams& params) override {
        TProbe::CreateParams(params);
        params.VisualId = 0x21;
        params.Depth = 24;
        params.Style.Include(wfClipSiblings).Include(wfClipChildren).Include(wfOwnDrawable);
    }
    // Runs after the base has created the window, so the window system already knows the handle;
    // the context is marked live only then.
    void CreateWnd() override {
        TProbe::CreateWnd();
        Note(ws_.Window(Handle()) != nullptr ? "CreateWnd after window" : "CreateWnd without window");
        contextLive = true;
    }
    // Notes and clears the context before calling the base, so the check sees the window still
    // present; calling the base first would make it report too late.
    void DestroyWnd() override {
        Note(ws_.Window(Handle()) != nullptr ? "DestroyWnd before window goes" : "DestroyWnd too late");
        contextLive = false;
        TProbe::DestroyWnd();
    }

private:
    // The fixture's window system, held by reference, so it must outlive the surface.
    TNullWindowSystem& ws_;
};

class ControlsTest : public NullToolkitTest {
protected:
    // Each test starts with a 400 by 300 form and a destroy hook that journals every window handle
    // as it goes.
    void SetUp() override {
        NullToolkitTest::SetUp();
        app->CreateForm(form);
        form->SetBounds(0, 0, 400, 300);
        hookId =
            AddWindowDestroyHook([this](TWindowHandle w) { journal.push_back("hook " + std::to_string(w)); });
    }
    void TearDown() override {
        // The hook captures this fixture, so it is removed before the fixture's teardown.
        RemoveWindowDestroyHook(hookId);
        NullToolkitTest::TearDown();
    }
    // The surface is owned by the form, so deleting the form deletes it, and it writes to the
    // fixture's journal.
    TSurface* MakeSurface(const char* name) {
        auto* s = new TSurface(form, *ws);
        s->SetName(name);
        s->journal = &journal;
        s->SetParent(form);
        return s;
    }

    TForm* form = nullptr;
    std::vector<std::string> journal;
    int hookId = 0;
};

// Handle() on a child whose form has no window yet creates the form's window first, as the parent,
// and leaves it hidden until the form is shown.
TEST_F(ControlsTest, AskingForAChildHandleCreatesTheHiddenParentWindowFirst) {
    TSurface* s = MakeSurface("View");
    EXPECT_FALSE(form->HandleAllocated());
    const TWindowHandle h = s->Handle();
    ASSERT_TRUE(form->HandleAllocated());
    const TNullWindow* w = ws->Window(h);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->Parent, form->Handle());
    EXPECT_EQ(w->Params.VisualId, 0x21u);
    EXPECT_EQ(w->Params.Depth, 24u);
    EXPECT_TRUE(w->Params.Style.Contains(wfOwnDrawable));
    EXPECT_FALSE(ws->Viewable(h)) << "the form is not shown yet";
    EXPECT_EQ(journal, std::vector<std::string>{"View.CreateWnd after window"});
}

TEST_F(ControlsTest, HandleOfAParentlessChildFails) {
    TProbe orphan(nullptr);
    orphan.SetName("Orphan");
    // Without a parent there is no window to create under, so HandleNeeded throws and no handle is
    // set.
    EXPECT_THROW(orphan.HandleNeeded(), EInvalidOperation);
    EXPECT_FALSE(orphan.HandleAllocated());
}

// A surface whose window is made but whose context cannot be: the failure of what lives on the window.
class TFailingSurface : public TSurface {
    TABLETS_CLASS(TFailingSurface)
public:
    using TSurface::TSurface;

protected:
    void CreateWnd() override {
        TSurface::CreateWnd();
        throw EOSError("The OpenGL context could not be created");
    }
};

// One child's failure never keeps its siblings (or itself, once its window exists) from their windows:
// the form comes up with a working button, and the failure is still reported to whoever asked.
TEST_F(ControlsTest, AChildThatFailsOnItsWindowLeavesItsSiblingsWorking) {
    auto* surface = new TFailingSurface(form, *ws);
    surface->SetParent(form);
    surface->SetAlign(alClient);
    auto* button = new TButton(form);
    button->SetParent(form);
    button->SetBounds(100, 50, 49, 25);
    int clicks = 0;
    button->SetOnClick([&](TObject*) { ++clicks; });
    EXPECT_THROW(surface->HandleNeeded(), EOSError);
    ASSERT_TRUE(button->HandleAllocated());
    ASSERT_TRUE(surface->HandleAllocated());
    // Children lists the surface first and the button after it; per the message, the later entry
    // lies above.
    EXPECT_EQ(ws->Children(form->Handle()), (std::vector<TWindowHandle>{surface->Handle(), button->Handle()}))
        << "the button still lies above the surface";
    form->Show();
    app->ProcessMessages();
    EXPECT_TRUE(ws->Viewable(button->Handle()));
    EXPECT_TRUE(ws->Viewable(surface->Handle()));
    ws->Inject(Event(weMouseDown, button->Handle(), 10, 10));
    ws->Inject(Event(weMouseUp, button->Handle(), 10, 10));
    app->ProcessMessages();
    EXPECT_EQ(1, clicks);
}

// Deleting the form runs the surface's DestroyWnd while its window exists, then the hook for that
// window, and last the hook for the form's own window.
TEST_F(ControlsTest, DestroyingTheFormRunsEachDestroyWndWhileItsWindowExistsThenTheHook) {
    TSurface* s = MakeSurface("View");
    const TWindowHandle view = s->Handle();
    journal.clear();
    delete form;
    form = nullptr;
    ASSERT_EQ(journal.size(), 3u);
    EXPECT_EQ(journal[0], "View.DestroyWnd before window goes");
    EXPECT_EQ(journal[1], "hook " + std::to_string(view));
    EXPECT_EQ(journal[2].rfind("hook ", 0), 0u) << "then the form's window";
    EXPECT_TRUE(ws->Windows().empty());
}

// RecreateWnd destroys and then creates the window, in the same order as deletion, and the new
// window takes the old one's place in the stacking order.
TEST_F(ControlsTest, RecreateWndReplacesTheWindowAndKeepsTheStackingOrder) {
    TSurface* view = MakeSurface("View");
    auto* button = new TButton(form);
    button->SetParent(form);
    form->HandleNeeded();
    const TWindowHandle old = view->Handle();
    EXPECT_EQ(ws->Children(form->Handle()), (std::vector<TWindowHandle>{old, button->Handle()}))
        << "the later sibling lies above";
    journal.clear();
    view->RecreateWnd();
    EXPECT_NE(view->Handle(), old);
    EXPECT_EQ(ws->Window(old), nullptr);
    EXPECT_EQ(journal,
              (std::vector<std::string>{"View.DestroyWnd before window goes", "hook " + std::to_string(old),
                                        "View.CreateWnd after window"}));
    EXPECT_EQ(ws->Children(form->Handle()), (std::vector<TWindowHandle>{view->Handle(), button->Handle()}));
    EXPECT_TRUE(view->contextLive);
}

// The top control keeps its height of 40 across the width; the client view gets the rest, 400 by
// 300 − 40 = 260 at y 40, whatever bounds it asked for.
TEST_F(ControlsTest, AClientAlignedChildFollowsItsParentsClientSize) {
    TSurface* top = MakeSurface("Top");
    top->SetHeight(40);
    top->SetAlign(alTop);
    TSurface* view = MakeSurface("View");
    view->SetBounds(0, 0, 977, 641);
    view->SetAlign(alClient);
    EXPECT_EQ(view->BoundsRect(), Bounds(0, 40, 400, 260));
    EXPECT_EQ(top->BoundsRect(), Bounds(0, 0, 400, 40));

    form->HandleNeeded();
    journal.clear();
    form->SetBounds(0, 0, 500, 200);
    // After the form becomes 500 by 200 the view is 500 by 200 − 40 = 160, its window is resized
    // to match, and the probe notes the resize.
    EXPECT_EQ(view->BoundsRect(), Bounds(0, 40, 500, 160));
    EXPECT_EQ(ws->Window(view->Handle())->Width, 500);
    EXPECT_EQ(ws->Window(view->Handle())->Height, 160);
    EXPECT_NE(std::find(journal.begin(), journal.end(), "View.Resize 500x160"), journal.end());

    // A size the window system reports (a window manager, a maximize) goes the same way.
    TWindowEvent configure = Event(weConfigure, form->Handle());
    configure.Width = 800;
    configure.Height = 600;
    ws->Inject(configure);
    app->ProcessMessages();
    EXPECT_EQ(form->ClientWidth(), 800);
    EXPECT_EQ(view->BoundsRect(), Bounds(0, 40, 800, 560));
}

// A configure carrying the size the window had before the last SetBounds must not overwrite the
// bounds set since.
TEST_F(ControlsTest, ALateReportOfAChildsOldGeometryDoesNotUndoItsBounds) {
    TSurface* view = MakeSurface("View");
    view->SetBounds(0, 0, 100, 100);
    view->HandleNeeded();
    view->SetBounds(10, 10, 200, 150);
    TWindowEvent stale = Event(weConfigure, view->Handle());
    stale.Width = stale.Height = 100;
    ws->Inject(stale);
    app->ProcessMessages();
    EXPECT_EQ(view->BoundsRect(), Bounds(10, 10, 200, 150));
}

// With the left control 50 wide the view spans 50 to 400; once it is hidden the view takes the
// full 400.
TEST_F(ControlsTest, HidingAnAlignedSiblingGivesItsSpaceToTheRest) {
    TSurface* left = MakeSurface("Left");
    left->SetWidth(50);
    left->SetAlign(alLeft);
    TSurface* view = MakeSurface("View");
    view->SetAlign(alClient);
    EXPECT_EQ(view->BoundsRect(), Bounds(50, 0, 350, 300));
    left->SetVisible(false);
    EXPECT_EQ(view->BoundsRect(), Bounds(0, 0, 400, 300));
}

// The form's origin plus the control's: 183 + 10 = 193 and 66 + 20 = 86, with the same sum before
// and after the window exists.
TEST_F(ControlsTest, ClientToScreenAddsTheWindowPositions) {
    form->SetBounds(183, 66, 400, 300);
    TSurface* view = MakeSurface("View");
    view->SetBounds(10, 20, 100, 100);
    EXPECT_EQ(view->ClientToScreen({0, 0}), (TPoint{193, 86}));
    view->HandleNeeded();
    EXPECT_EQ(view->ClientToScreen({1, 2}), (TPoint{194, 88}));
}

// Setting the button's own style clears ParentFont, so the later change of the form's height to
// −20 leaves the button's height at −11.
TEST_F(ControlsTest, ChildFontsFollowTheParentUntilSetThemselves) {
    auto* button = new TButton(form);
    button->SetParent(form);
    form->Font().SetName("DejaVu Serif");
    EXPECT_EQ(button->Font().Name(), "DejaVu Serif");
    EXPECT_TRUE(button->ParentFont());
    button->Font().SetStyle({fsBold});
    EXPECT_FALSE(button->ParentFont());
    form->Font().SetHeight(-20);
    EXPECT_EQ(button->Font().Height(), -11);
    EXPECT_TRUE(button->Font().Style().Contains(fsBold));
}

// filled counts fill operations on the view's window; with erase on, the first paint fills the
// client rectangle in red once, and after erase is turned off the second paint adds no fill.
TEST_F(ControlsTest, EraseBackgroundDecidesWhetherTheColourIsFilledIn) {
    TSurface* view = MakeSurface("View");
    view->SetBounds(0, 0, 10, 10);
    view->SetColor(clRed);
    form->Show();
    app->ProcessMessages();
    const std::string fill = "FillRect " + std::to_string(view->Handle()) + " ";
    auto filled = [&] {
        return std::count_if(ws->DrawLog().begin(), ws->DrawLog().end(),
                             [&](const std::string& op) { return op.rfind(fill, 0) == 0; });
    };
    EXPECT_EQ(filled(), 1);
    EXPECT_NE(std::find(ws->DrawLog().begin(), ws->DrawLog().end(), fill + "0,0,10,10 #ff0000"),
              ws->DrawLog().end());
    view->erase = false;
    view->Invalidate();
    app->ProcessMessages();
    EXPECT_EQ(filled(), 1);
    EXPECT_EQ(view->paints, 2);
}

// ---- Mouse ------------------------------------------------------------------------------------------------

TEST_F(ControlsTest, MousePressesArriveWithButtonShiftAndClientPosition) {
    TSurface* view = MakeSurface("View");
    view->SetBounds(0, 0, 100, 100);
    struct Press {
        TMouseButton button;
        TShiftState shift;
        int x, y;
    };
    std::vector<Press> seen;
    view->SetOnMouseDown([&](TObject* sender, TMouseButton b, TShiftState s, int x, int y) {
        EXPECT_EQ(sender, view);
        seen.push_back({b, s, x, y});
    });
    const std::vector<Press> sent = {
        {mbLeft, {ssLeft}, 3, 4},
        {mbRight, {ssRight, ssShift}, 99, 0},
        {mbMiddle, {ssMiddle, ssCtrl, ssAlt}, 0, 99},
        {mbLeft, {ssLeft, ssDouble}, 50, 50},
    };
    for (const Press& p : sent) {
        TWindowEvent e = Event(weMouseDown, view->Handle(), p.x, p.y);
        e.Button = p.button;
        e.Shift = p.shift;
        ws->Inject(e);
    }
    app->ProcessMessages();
    ASSERT_EQ(seen.size(), sent.size());
    for (std::size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(seen[i].button, sent[i].button) << i;
        EXPECT_EQ(seen[i].shift, sent[i].shift) << i;
        EXPECT_EQ(seen[i].x, sent[i].x) << i;
        EXPECT_EQ(seen[i].y, sent[i].y) << i;
    }
}

// Repeated enter or leave events with no crossing between them are reported only once.
TEST_F(ControlsTest, EnterAndLeaveAreReportedOncePerCrossing) {
    TSurface* view = MakeSurface("View");
    std::vector<std::string> crossings;
    view->SetOnMouseEnter([&](TObject*) { crossings.push_back("enter"); });
    view->SetOnMouseLeave([&](TObject*) { crossings.push_back("leave"); });
    for (auto kind : {weMouseEnter, weMouseEnter, weMouseLeave, weMouseLeave, weMouseEnter})
        ws->Inject(Event(kind, view->Handle()));
    app->ProcessMessages();
    EXPECT_EQ(crossings, (std::vector<std::string>{"enter", "leave", "enter"}));
}

// releaseX and releaseY place the release; 60 lies beyond the 49-pixel-wide button, and clicks is
// the expected outcome.
struct ClickCase {
    const char* name;
    int releaseX, releaseY;
    TMouseButton button;
    bool enabled;
    bool clicks;
};

class ButtonClickTest : public ControlsTest, public ::testing::WithParamInterface<ClickCase> {};

// The button shows as down only for a left press on an enabled button, and after any release it is
// never down.
TEST_P(ButtonClickTest, ClicksOnlyOnPressAndReleaseInside) {
    const ClickCase& c = GetParam();
    auto* button = new TButton(form);
    button->SetParent(form);
    button->SetBounds(472, 8, 49, 25);
    button->SetEnabled(c.enabled);
    int clicks = 0;
    button->SetOnClick([&](TObject*) { ++clicks; });
    TWindowEvent down = Event(weMouseDown, button->Handle(), 10, 10);
    down.Button = c.button;
    TWindowEvent up = Event(weMouseUp, button->Handle(), c.releaseX, c.releaseY);
    up.Button = c.button;
    ws->Inject(down);
    app->ProcessMessages();
    EXPECT_EQ(button->Down(), c.enabled && c.button == mbLeft);
    ws->Inject(up);
    app->ProcessMessages();
    EXPECT_EQ(clicks, c.clicks ? 1 : 0);
    EXPECT_FALSE(button->Down());
}

// Each case's name becomes its test name.
INSTANTIATE_TEST_SUITE_P(Presses, ButtonClickTest,
                         ::testing::Values(ClickCase{"Inside", 20, 20, mbLeft, true, true},
                                           ClickCase{"ReleasedOutside", 60, 10, mbLeft, true, false},
                                           ClickCase{"RightButton", 20, 20, mbRight, true, false},
                                           ClickCase{"Disabled", 20, 20, mbLeft, false, false}),
                         [](const ::testing::TestParamInfo<ClickCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(ControlsTest, AButtonPaintsItsCaptionOnARaisedFace) {
    auto* button = new TButton(form);
    button->SetParent(form);
    button->SetCaption("exit");
    form->Show();
    app->ProcessMessages();
    const std::string h = std::to_string(button->Handle());
    const auto& log = ws->DrawLog();
    // A button with no bounds set paints its face as 0,0,75,25 and its caption as text.
    EXPECT_NE(std::find(log.begin(), log.end(), "FillRect " + h + " 0,0,75,25 #f0f0f0"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "Text " + h + " exit"), log.end());
}

// The dotted frame of the keyboard focus: inside the bevel of the button the form's keys go to, and of no
// other; it moves with the focus, and both buttons repaint when it does.
TEST_F(ControlsTest, TheButtonThatHoldsTheFocusShowsADottedFrame) {
    auto* first = new TButton(form);
    first->SetParent(form);
    first->SetBounds(10, 10, 49, 25);
    auto* second = new TButton(form);
    second->SetParent(form);
    second->SetBounds(10, 50, 75, 25);
    form->Show();
    app->ProcessMessages();
    // Collects the focus frames drawn so far and clears the draw log, so each call sees only what
    // was drawn since the last.
    auto focusFrames = [this] {
        std::vector<std::string> frames;
        for (const std::string& line : ws->DrawLog())
            if (line.rfind("FocusRect ", 0) == 0) frames.push_back(line);
        ws->DrawLog().clear();
        return frames;
    };
    const std::string h1 = std::to_string(first->Handle()), h2 = std::to_string(second->Handle());
    EXPECT_EQ(focusFrames(), std::vector<std::string>{"FocusRect " + h1 + " 3,3,46,22 #000000"});
    EXPECT_TRUE(first->Focused());
    EXPECT_FALSE(second->Focused());

    second->SetFocus();
    app->ProcessMessages();
    EXPECT_EQ(focusFrames(), std::vector<std::string>{"FocusRect " + h2 + " 3,3,72,22 #000000"});
}

// What the focus frame is made of where a backend draws it dot by dot: every other pixel around the
// rectangle, from its top-left corner on.
TEST(FocusRectTest, TheDotsAlternateAroundTheFrame) {
    // Accepts only single-pixel fills and fails on lines or text, so DrawFocusRect must draw the
    // frame dot by dot.
    struct TDots : TWindowCanvas {
        std::vector<TPoint> dots;
        void FillRect(const TRect& r, TColor) override {
            ASSERT_EQ(r.Width(), 1);
            ASSERT_EQ(r.Height(), 1);
            dots.push_back({r.Left, r.Top});
        }
        void Line(int, int, int, int, TColor) override { FAIL(); }
        void DrawText(const TRect&, const std::string&, const TFont&, TTextAlignment) override { FAIL(); }
    } canvas;
    // Right and bottom are exclusive here: the frame covers columns 10 to 13 and rows 20 to 22,
    // ten pixels around, of which every other one is drawn.
    canvas.DrawFocusRect(TRect{10, 20, 14, 23}, clBlack);
    // The frame's pixels clockwise: (10,20) (11,20) (12,20) (13,20) (13,21) (13,22) (12,22) (11,22)
    // (10,22) (10,21); every other one, from the first.
    EXPECT_EQ(canvas.dots, (std::vector<TPoint>{{10, 20}, {12, 20}, {13, 21}, {12, 22}, {10, 22}}));
}

} // namespace
