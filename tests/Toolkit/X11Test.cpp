// The toolkit on a real X server (the test runner's Xvfb): full-screen forms, child windows where their
// controls say, text drawn, the message box taking the focus and going on Return, window manners, and the
// end of the program when the connection is lost.
// GoogleTest before Xlib, whose macros (None, Bool) would break it.
#include <gtest/gtest.h>

#include "Toolkit/Dialogs.h"
#include "Toolkit/Forms.h"
#include "Toolkit/StdCtrls.h"
#include "Toolkit/X11/X11Display.h"
#include "Toolkit/X11/X11Errors.h"
#include "Toolkit/X11/X11WindowSystem.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <sys/socket.h>
#include <thread>

namespace {

class X11Test : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display";
        app = std::make_unique<TApplication>();
        app->Initialize(CreateX11WindowSystem());
        display = X11Display();
        ASSERT_NE(display, nullptr);
    }
    void TearDown() override { app.reset(); }

    // Serves the loop until `condition` holds, for at most five seconds.
    bool PumpUntil(const std::function<bool()>& condition) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            app->Loop().HandleMessage(20);
        }
        return true;
    }

    bool Viewable(TWindowHandle window) {
        XWindowAttributes a{};
        return XGetWindowAttributes(display, window, &a) != 0 && a.map_state == IsViewable;
    }

    // Position relative to the parent window and size.
    TRect Geometry(TWindowHandle window) {
        XWindowAttributes a{};
        XGetWindowAttributes(display, window, &a);
        return Bounds(a.x, a.y, a.width, a.height);
    }

    TRect ScreenGeometry(TWindowHandle window) {
        XWindowAttributes a{};
        XGetWindowAttributes(display, window, &a);
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
        return Bounds(x, y, a.width, a.height);
    }

    std::vector<unsigned long> Property(TWindowHandle window, const char* name, Atom type, int format) {
        Atom actualType = 0;
        int actualFormat = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        std::vector<unsigned long> values;
        if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 64, False, type,
                               &actualType, &actualFormat, &count, &after, &data) == Success &&
            actualType == type && actualFormat == format) {
            for (unsigned long i = 0; i < count; ++i)
                values.push_back(format == 32 ? reinterpret_cast<unsigned long*>(data)[i] : data[i]);
        }
        if (data != nullptr) XFree(data);
        return values;
    }

    std::string StringProperty(TWindowHandle window, const char* name, const char* type) {
        std::string text;
        for (unsigned long c : Property(window, name, XInternAtom(display, type, False), 8))
            text += static_cast<char>(c);
        return text;
    }

    std::unique_ptr<TApplication> app;
    Display* display = nullptr;
};

TEST_F(X11Test, ABorderlessMaximizedFormCoversTheScreen) {
    TForm* form = nullptr;
    app->CreateForm(form);
    form->SetBorderStyle(bsNone);
    form->SetPosition(poScreenCenter);
    form->SetBounds(183, 66, 1012, 685);
    auto* view = new TCustomControl(form);
    view->SetParent(form);
    view->SetAlign(alClient);
    form->SetWindowState(wsMaximized);
    form->Show();
    const TRect screen = Bounds(0, 0, DisplayWidth(display, DefaultScreen(display)),
                                DisplayHeight(display, DefaultScreen(display)));
    ASSERT_TRUE(PumpUntil([&] {
        return Viewable(form->Handle()) && ScreenGeometry(form->Handle()) == screen &&
               form->BoundsRect() == screen;
    })) << "window at "
        << ScreenGeometry(form->Handle()).Left << "," << ScreenGeometry(form->Handle()).Top << " size "
        << ScreenGeometry(form->Handle()).Width() << "x" << ScreenGeometry(form->Handle()).Height();
    EXPECT_TRUE(
        PumpUntil([&] { return Geometry(view->Handle()) == Bounds(0, 0, screen.Right, screen.Bottom); }));
}

TEST_F(X11Test, TopLevelWindowsCarryTheirManners) {
    TForm* form = nullptr;
    app->CreateForm(form);
    form->SetBorderStyle(bsNone);
    form->SetCaption("Tablets \xc3\xa9");
    const TWindowHandle w = form->Handle();
    XClassHint hint{};
    ASSERT_NE(XGetClassHint(display, w, &hint), 0);
    EXPECT_STREQ(hint.res_name, "tablets");
    EXPECT_STREQ(hint.res_class, "Tablets");
    XFree(hint.res_name);
    XFree(hint.res_class);
    EXPECT_EQ(Property(w, "_NET_WM_PID", XA_CARDINAL, 32),
              std::vector<unsigned long>{static_cast<unsigned long>(getpid())});
    EXPECT_EQ(StringProperty(w, "_NET_WM_NAME", "UTF8_STRING"), "Tablets \xc3\xa9");
    const auto motif = Property(w, "_MOTIF_WM_HINTS", XInternAtom(display, "_MOTIF_WM_HINTS", False), 32);
    ASSERT_EQ(motif.size(), 5u);
    EXPECT_EQ(motif[0] & 2, 2u) << "decorations are given";
    EXPECT_EQ(motif[2], 0u) << "and there are none";
    Atom* protocols = nullptr;
    int count = 0;
    ASSERT_NE(XGetWMProtocols(display, w, &protocols, &count), 0);
    std::vector<Atom> list(protocols, protocols + count);
    XFree(protocols);
    EXPECT_NE(std::find(list.begin(), list.end(), XInternAtom(display, "WM_DELETE_WINDOW", False)),
              list.end());
    EXPECT_NE(std::find(list.begin(), list.end(), XInternAtom(display, "_NET_WM_PING", False)), list.end());
}

// A dialog stands for a question its program waits on: it belongs to its owner (the whole program, the
// root, while no main window is shown), is modal, keeps its size, and can be moved and closed but neither
// minimised nor maximised. A form of fixed size may be minimised, not maximised.
TEST_F(X11Test, ADialogIsAFixedSizeModalTransientThatCannotBeMinimisedOrMaximised) {
    constexpr unsigned long functions = 1, decorations = 2;
    constexpr unsigned long resize = 2, move = 4, minimize = 8, maximize = 16, close = 32;
    constexpr unsigned long minimizeButton = 32, maximizeButton = 64;
    TForm* main = nullptr;
    app->CreateForm(main);
    struct TCase {
        TFormBorderStyle style;
        bool dialog;
    };
    for (const TCase c : {TCase{bsDialog, true}, TCase{bsSingle, false}}) {
        SCOPED_TRACE(c.dialog ? "dialog" : "fixed size");
        TForm* form = nullptr;
        app->CreateForm(form);
        form->SetBorderStyle(c.style);
        form->SetBounds(10, 20, 240, 100);
        form->Show();
        const TWindowHandle w = form->Handle();
        ASSERT_TRUE(PumpUntil([&] { return Viewable(w); }));
        Window owner = 0;
        EXPECT_EQ(XGetTransientForHint(display, w, &owner) != 0, c.dialog);
        if (c.dialog) {
            EXPECT_EQ(owner, DefaultRootWindow(display));
        }
        const auto state = Property(w, "_NET_WM_STATE", XA_ATOM, 32);
        const bool modal = std::find(state.begin(), state.end(),
                                     XInternAtom(display, "_NET_WM_STATE_MODAL", False)) != state.end();
        EXPECT_EQ(modal, c.dialog);
        const auto motif = Property(w, "_MOTIF_WM_HINTS", XInternAtom(display, "_MOTIF_WM_HINTS", False), 32);
        ASSERT_EQ(motif.size(), 5u);
        EXPECT_EQ(motif[0] & (functions | decorations), functions | decorations);
        EXPECT_EQ(motif[1] & (resize | maximize), 0u);
        EXPECT_EQ(motif[1] & (move | close), move | close);
        EXPECT_EQ((motif[1] & minimize) != 0, !c.dialog);
        EXPECT_EQ(motif[2] & maximizeButton, 0u);
        EXPECT_EQ((motif[2] & minimizeButton) != 0, !c.dialog);
        XSizeHints hints{};
        long supplied = 0;
        ASSERT_NE(XGetWMNormalHints(display, w, &hints, &supplied), 0);
        EXPECT_EQ(hints.flags & (PMinSize | PMaxSize), PMinSize | PMaxSize);
        EXPECT_EQ(hints.min_width, 240);
        EXPECT_EQ(hints.max_width, 240);
        EXPECT_EQ(hints.min_height, 100);
        EXPECT_EQ(hints.max_height, 100);
        form->Hide();
    }
}

// The program's icon, as _NET_WM_ICON has it (width, height, then the pixels, for each picture), on the
// top-level windows there are and those made later, never on child windows.
TEST_F(X11Test, TopLevelWindowsCarryTheApplicationsIcon) {
    TForm* before = nullptr;
    app->CreateForm(before);
    auto* child = new TCustomControl(before);
    child->SetParent(before);
    before->HandleNeeded();
    child->HandleNeeded();
    const std::vector<TIconImage> images = {{2, 1, {0xFF102030, 0x80405060}},
                                            {1, 2, {0x00000000, 0xFFFFFFFF}}};
    app->WindowSystem().SetApplicationIcon(images);
    TForm* after = nullptr;
    app->CreateForm(after);
    after->SetBorderStyle(bsDialog);
    // Xlib hands 32-bit items out as longs, sign-extended.
    auto icon = [&](TWindowHandle w) {
        auto items = Property(w, "_NET_WM_ICON", XA_CARDINAL, 32);
        for (auto& item : items)
            item &= 0xFFFFFFFFul;
        return items;
    };
    const std::vector<unsigned long> expected = {2, 1, 0xFF102030, 0x80405060, 1, 2, 0x00000000, 0xFFFFFFFF};
    EXPECT_EQ(icon(before->Handle()), expected);
    EXPECT_EQ(icon(after->Handle()), expected);
    EXPECT_TRUE(Property(child->Handle(), "_NET_WM_ICON", XA_CARDINAL, 32).empty());
}

TEST_F(X11Test, AWindowManagerCloseRequestClosesTheMainForm) {
    TForm* form = nullptr;
    app->CreateForm(form);
    form->Show();
    ASSERT_TRUE(PumpUntil([&] { return Viewable(form->Handle()); }));
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = form->Handle();
    e.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    XSendEvent(display, form->Handle(), False, NoEventMask, &e);
    EXPECT_TRUE(PumpUntil([&] { return app->Terminated(); }));
}

// The server's word on what can be seen: a form wholly covered by another cannot be seen, nor can its
// children, and neither can a hidden one; uncovered, both can again.
TEST_F(X11Test, AFormWhollyCoveredOrHiddenCannotBeSeen) {
    TForm* below = nullptr;
    TForm* above = nullptr;
    app->CreateForm(below);
    app->CreateForm(above);
    for (TForm* form : {below, above}) {
        form->SetBorderStyle(bsNone);
        form->SetBounds(20, 20, 200, 150);
    }
    auto* child = new TCustomControl(below);
    child->SetParent(below);
    child->SetBounds(10, 10, 50, 50);
    TWindowSystem& ws = app->WindowSystem();
    below->Show();
    ASSERT_TRUE(PumpUntil([&] { return ws.WindowCanBeSeen(child->Handle()); }));
    above->Show();
    ASSERT_TRUE(PumpUntil([&] { return !ws.WindowCanBeSeen(below->Handle()); }));
    EXPECT_FALSE(ws.WindowCanBeSeen(child->Handle()));
    above->Hide();
    ASSERT_TRUE(PumpUntil([&] { return ws.WindowCanBeSeen(child->Handle()); }));
    below->Hide();
    ASSERT_TRUE(PumpUntil([&] { return !ws.WindowCanBeSeen(child->Handle()); }));
}

// A window manager's ping comes back to the root window with its time stamp and the window, as a sign
// that the program still serves its events.
TEST_F(X11Test, AWindowManagersPingIsAnswered) {
    TForm* form = nullptr;
    app->CreateForm(form);
    form->Show();
    ASSERT_TRUE(PumpUntil([&] { return Viewable(form->Handle()); }));
    Display* manager = XOpenDisplay(nullptr);
    ASSERT_NE(manager, nullptr);
    const Window root = DefaultRootWindow(manager);
    XSelectInput(manager, root, SubstructureNotifyMask);
    const Atom protocols = XInternAtom(manager, "WM_PROTOCOLS", False);
    const Atom ping = XInternAtom(manager, "_NET_WM_PING", False);
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = form->Handle();
    e.xclient.message_type = protocols;
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(ping);
    e.xclient.data.l[1] = 4321;
    e.xclient.data.l[2] = static_cast<long>(form->Handle());
    XSendEvent(manager, form->Handle(), False, NoEventMask, &e);
    XFlush(manager);
    bool answered = false;
    EXPECT_TRUE(PumpUntil([&] {
        while (XPending(manager) > 0) {
            XEvent reply;
            XNextEvent(manager, &reply);
            answered |= reply.type == ClientMessage && reply.xclient.window == root &&
                        reply.xclient.message_type == protocols &&
                        static_cast<Atom>(reply.xclient.data.l[0]) == ping &&
                        reply.xclient.data.l[1] == 4321 &&
                        static_cast<Window>(reply.xclient.data.l[2]) == form->Handle();
        }
        return answered;
    }));
    XCloseDisplay(manager);
    EXPECT_FALSE(app->Terminated());
}

// Another client destroys a form (a window manager's kill, xdotool windowclose) while requests of ours on
// it and its child are on their way: their errors are nobody's fault and print nothing, the form closes,
// and an error about anything else is still printed.
TEST_F(X11Test, AWindowDestroyedByAnotherClientGoesWithoutErrorLines) {
    TForm* form = nullptr;
    app->CreateForm(form);
    form->SetBorderStyle(bsNone);
    form->SetBounds(10, 10, 200, 150);
    auto* child = new TCustomControl(form);
    child->SetParent(form);
    child->SetBounds(10, 10, 50, 50);
    form->Show();
    ASSERT_TRUE(PumpUntil([&] { return Viewable(child->Handle()); }));
    const Window formWindow = form->Handle(), childWindow = child->Handle();

    Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    XDestroyWindow(other, formWindow);
    XSync(other, False);
    XCloseDisplay(other);
    ::testing::internal::CaptureStderr();
    // Before the news is handled: requests on both windows, and a fault of our own elsewhere.
    XClearArea(display, childWindow, 0, 0, 0, 0, True);
    XMapWindow(display, formWindow);
    const Pixmap pixmap = XCreatePixmap(display, DefaultRootWindow(display), 4, 4, 24);
    XFreePixmap(display, pixmap);
    XFreePixmap(display, pixmap);
    XSync(display, False);
    const bool closed = PumpUntil([&] { return app->Terminated(); });
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(closed);
    EXPECT_EQ(errors.find("BadWindow"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("BadDrawable"), std::string::npos) << errors;
    EXPECT_NE(errors.find("tablets: X error: BadPixmap"), std::string::npos) << errors;
}

TEST_F(X11Test, ChildWindowsLandAtTheirBoundsInCreationOrderWithTheCaptionDrawn) {
    TForm* form = nullptr;
    app->CreateForm(form);
    form->SetBounds(50, 50, 400, 300);
    auto* view = new TCustomControl(form);
    view->SetParent(form);
    view->SetBounds(0, 0, 400, 300);
    view->SetColor(clWhite);
    auto* button = new TButton(form);
    button->SetParent(form);
    button->SetBounds(472, 8, 49, 25);
    button->SetCaption("exit");
    button->SetParentFont(false);
    button->Font().SetStyle({fsBold});
    form->Show();
    button->SetBounds(100, 50, 49, 25);
    ASSERT_TRUE(PumpUntil([&] { return Viewable(button->Handle()); }));
    EXPECT_EQ(Geometry(button->Handle()), Bounds(100, 50, 49, 25));

    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    ASSERT_NE(XQueryTree(display, form->Handle(), &root, &parent, &children, &count), 0);
    std::vector<Window> order(children, children + count);
    if (children != nullptr) XFree(children);
    EXPECT_EQ(order, (std::vector<Window>{view->Handle(), button->Handle()})) << "bottom to top";

    // Once painted, the face is light and the caption puts dark pixels inside the bevel.
    app->ProcessMessages();
    XSync(display, False);
    XImage* image = XGetImage(display, button->Handle(), 0, 0, 49, 25, AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    auto isDark = [](unsigned long p) {
        return ((p >> 16) & 0xFF) < 100 && ((p >> 8) & 0xFF) < 100 && (p & 0xFF) < 100;
    };
    int dark = 0;
    for (int y = 4; y < 21; ++y)
        for (int x = 4; x < 45; ++x)
            dark += isDark(XGetPixel(image, x, y)) ? 1 : 0;
    const unsigned long face = XGetPixel(image, 2, 12);
    // The button holds the form's focus: a dotted frame three pixels inside its edge.
    std::string frame;
    for (int x = 3; x < 9; ++x)
        frame += isDark(XGetPixel(image, x, 3)) ? '#' : '.';
    XDestroyImage(image);
    EXPECT_EQ(face & 0xFFFFFF, 0xF0F0F0u);
    EXPECT_GT(dark, 20) << "the caption is drawn";
    EXPECT_EQ(frame, "#.#.#.") << "the focus frame's dots";
}

// What lies below what, for the toolkit's own windows (followed through its records) and for windows it
// does not keep (another client's window inside one of its own, a top-level of another client), as the
// server's window tree says; a window gone is below nothing.
TEST_F(X11Test, DescendantsFollowTheServersTreeForOwnAndForeignWindows) {
    TWindowSystem& ws = app->Loop().WindowSystem();
    TCreateParams top;
    top.Kind = wkTopLevel;
    top.Width = top.Height = 50;
    const TWindowHandle form = ws.CreateWindow(top);
    TCreateParams child;
    child.Width = child.Height = 20;
    child.WndParent = form;
    const TWindowHandle panel = ws.CreateWindow(child);
    child.WndParent = panel;
    const TWindowHandle button = ws.CreateWindow(child);
    Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    const Window foreignChild = XCreateSimpleWindow(other, static_cast<Window>(panel), 0, 0, 5, 5, 0, 0, 0);
    const Window foreignTop = XCreateSimpleWindow(other, DefaultRootWindow(other), 0, 0, 5, 5, 0, 0, 0);
    const Window foreignGrandChild = XCreateSimpleWindow(other, foreignChild, 0, 0, 2, 2, 0, 0, 0);
    XSync(other, False);
    struct Case {
        TWindowHandle ancestor, window;
        bool below;
    };
    const Case cases[] = {
        {form, button, true},
        {panel, form, false},
        {form, foreignChild, true},
        {form, foreignGrandChild, true},
        {foreignChild, foreignGrandChild, true},
        {foreignChild, button, false},
        {foreignTop, button, false},
        {foreignTop, foreignChild, false},
        {button, DefaultRootWindow(display), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.below, ws.IsDescendantWindow(c.ancestor, c.window)) << c.ancestor << " " << c.window;
    XDestroyWindow(other, foreignTop);
    XCloseDisplay(other);
    ws.DestroyWindow(form);
    // A top-level window goes on the server once the loop has control again.
    ws.Flush();
    EXPECT_FALSE(ws.IsDescendantWindow(form, button));
    EXPECT_FALSE(ws.IsDescendantWindow(form, foreignChild));
}

TEST_F(X11Test, ClientToScreenFollowsTheWindow) {
    TForm* form = nullptr;
    app->CreateForm(form);
    form->SetBorderStyle(bsNone);
    form->SetBounds(120, 80, 300, 200);
    auto* view = new TCustomControl(form);
    view->SetParent(form);
    view->SetBounds(10, 20, 50, 50);
    form->Show();
    ASSERT_TRUE(PumpUntil([&] { return Viewable(view->Handle()); }));
    const TRect onScreen = ScreenGeometry(form->Handle());
    EXPECT_EQ(view->ClientToScreen({0, 0}), (TPoint{onScreen.Left + 10, onScreen.Top + 20}));
}

TEST_F(X11Test, TheMessageBoxTakesTheFocusAndGoesOnReturn) {
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "xdotool is missing";
    // The box is modal: a helper process waits until it has the focus, then types Return on the keyboard.
    std::atomic<int> helperResult{-1};
    std::thread helper([&] {
        helperResult = std::system("for i in $(seq 100); do "
                                   "  [ \"$(xdotool getwindowfocus getwindowname 2>/dev/null)\" = Tablets ] "
                                   "&& exec xdotool key Return; "
                                   "  sleep 0.05; "
                                   "done; exit 1");
        // Whatever happened, the box must end so the test does.
        app->Queue([this] {
            if (TForm* box = app->ModalForm()) box->SetModalResult(mrCancel);
        });
    });
    ShowMessage("click on tablets to flip");
    helper.join();
    EXPECT_EQ(helperResult, 0) << "the box did not get the focus";
}

// A window shown right after a message box (the main window after the start message) is mapped before the
// box is withdrawn and destroyed, so the screen goes from the box straight to the window; a window hidden
// and shown again within one handler is never withdrawn. As another client watching the root sees it.
TEST_F(X11Test, AWindowShownAsAMessageBoxGoesIsMappedBeforeTheBoxLeaves) {
    Display* watcher = XOpenDisplay(nullptr);
    ASSERT_NE(watcher, nullptr);
    XSelectInput(watcher, DefaultRootWindow(watcher), SubstructureNotifyMask);
    XSync(watcher, False);
    TForm* form = nullptr;
    app->CreateForm(form);
    form->SetBounds(0, 0, 200, 150);
    TWindowHandle box = 0;
    form->SetOnShow([&](TObject*) {
        app->Queue([&] {
            if (TForm* modal = app->ModalForm()) {
                box = modal->Handle();
                modal->SetModalResult(mrOk);
            }
        });
        ShowMessage("read me");
    });
    form->Show();
    ASSERT_TRUE(PumpUntil([&] { return Viewable(form->Handle()); }));
    ASSERT_NE(0u, box);
    const TWindowHandle main = form->Handle();
    // Hidden and shown again before the loop runs: it stays up.
    form->SetOnShow({});
    form->Hide();
    form->Show();
    for (int i = 0; i < 5; ++i)
        app->Loop().HandleMessage(10);
    EXPECT_TRUE(Viewable(main));

    XSync(display, False);
    XSync(watcher, False);
    std::vector<std::string> seen;
    while (XPending(watcher) > 0) {
        XEvent e;
        XNextEvent(watcher, &e);
        const Window w = e.type == MapNotify       ? e.xmap.window
                         : e.type == UnmapNotify   ? e.xunmap.window
                         : e.type == DestroyNotify ? e.xdestroywindow.window
                                                   : 0;
        const char* what = w == main ? "main" : w == box ? "box" : nullptr;
        // The withdrawal's own report to the window manager comes as a sent event besides the server's.
        if (what == nullptr || e.xany.send_event) continue;
        const char* kind = e.type == MapNotify ? "mapped" : e.type == UnmapNotify ? "unmapped" : "destroyed";
        seen.push_back(std::string(what) + " " + kind);
    }
    XCloseDisplay(watcher);
    EXPECT_EQ(seen, (std::vector<std::string>{"box mapped", "main mapped", "box unmapped", "box destroyed"}));
}

TEST_F(X11Test, MousePressesArriveInClientPixelsAndASecondQuickOneIsADoubleClick) {
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "xdotool is missing";
    TForm* form = nullptr;
    app->CreateForm(form);
    form->SetBorderStyle(bsNone);
    form->SetBounds(0, 0, 400, 300);
    auto* view = new TCustomControl(form);
    view->SetParent(form);
    view->SetBounds(40, 30, 200, 100);
    struct Press {
        TMouseButton button;
        TShiftState shift;
        int x, y;
    };
    std::vector<Press> presses;
    int clicks = 0;
    view->SetOnMouseDown([&](TObject*, TMouseButton b, TShiftState s, int x, int y) {
        presses.push_back({b, s, x, y});
    });
    view->SetOnClick([&](TObject*) { ++clicks; });
    form->Show();
    ASSERT_TRUE(PumpUntil([&] { return Viewable(view->Handle()); }));
    const TPoint at = view->ClientToScreen({15, 25});
    std::atomic<int> helperResult{-1};
    std::thread helper([&] {
        helperResult =
            std::system(Format("xdotool mousemove %d %d click --repeat 2 --delay 60 1", at.X, at.Y).c_str());
    });
    const bool arrived = PumpUntil([&] { return presses.size() >= 2 && clicks >= 2; });
    helper.join();
    ASSERT_TRUE(arrived) << presses.size() << " presses, " << clicks << " clicks";
    EXPECT_EQ(helperResult, 0);
    for (const Press& p : presses) {
        EXPECT_EQ(p.button, mbLeft);
        EXPECT_TRUE(p.shift.Contains(ssLeft));
        EXPECT_EQ(p.x, 15);
        EXPECT_EQ(p.y, 25);
    }
    EXPECT_FALSE(presses[0].shift.Contains(ssDouble));
    EXPECT_TRUE(presses[1].shift.Contains(ssDouble));
}

// Lengths in 96-dpi units on a screen of another resolution, rounded to the nearest pixel, and back.
TEST(DeviceScale, LengthsScaleByTheResolutionOver96) {
    struct Case {
        int value, dpi, device, back;
    };
    const Case cases[] = {
        {49, 96, 49, 49},  {49, 120, 61, 49},    {49, 144, 74, 49},     {49, 192, 98, 49},
        {25, 144, 38, 25}, {100, 144, 150, 100}, {1, 120, 1, 1},        {0, 192, 0, 0},
        {-3, 192, -6, -3}, {-1, 144, -2, -1},    {853, 144, 1280, 853}, {1024, 120, 1280, 1024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " at " << c.dpi);
        EXPECT_EQ(c.device, ScaleToDevice(c.value, c.dpi));
        EXPECT_EQ(c.back, ScaleFromDevice(c.device, c.dpi));
    }
    // The screen of 1280 x 1024 pixels at 144 dpi is 853 x 683 units, which cover it.
    EXPECT_EQ(853, ScaleFromDevice(1280, 144));
    EXPECT_EQ(683, ScaleFromDevice(1024, 144));
    EXPECT_GE(ScaleToDevice(683, 144), 1024);
}

// The desktop's resolution as xrdb leaves it on the root window: Xft.dpi, rounded, never below 96 nor
// above 480; anything else (missing, not a number, not finite) is 96.
TEST(X11Resolution, TheDesktopsResolutionIsXftDpi) {
    struct Case {
        const char* resources;
        int dpi;
    };
    const Case cases[] = {
        {"Xft.dpi:\t96\n", 96},
        {"Xft.dpi:\t120\n", 120},
        {"Xft.dpi: 144\n", 144},
        {"Xft.antialias:\t1\nXft.dpi:\t192\nXft.hinting:\t1\n", 192},
        {"Xft.dpi: 192.0", 192},
        {"Xft.dpi: 122.88", 123},
        {"*dpi: 144", 144},
        {"Xft.dpi: 72", 96},
        {"Xft.dpi: 0", 96},
        {"Xft.dpi: -192", 96},
        {"Xft.dpi: 100000", 480},
        {"Xft.dpi: abc", 96},
        {"Xft.dpi: 192abc", 96},
        {"Xft.dpi: nan", 96},
        {"Xft.dpi: inf", 96},
        {"Xft.dpi:", 96},
        {"Xcursor.size: 48\n", 96},
        {"", 96},
        {nullptr, 96},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.resources != nullptr ? c.resources : "(none)");
        EXPECT_EQ(c.dpi, X11ScreenDPIFromResources(c.resources));
    }
}

// The toolkit on a desktop of 192 dpi: everything it places, measures and hears of is in 96-dpi units,
// and on the server twice as large.
class X11At192Test : public X11Test {
protected:
    void SetUp() override {
        if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display";
        app = std::make_unique<TApplication>();
        Display* d = OpenX11Display();
        ASSERT_NE(d, nullptr);
        app->Initialize(std::make_unique<TX11WindowSystem>(d, 192));
        display = X11Display();
    }
};

TEST_F(X11At192Test, ControlsAreTwiceTheirSizeOnTheServerAndReportedInDesignUnits) {
    TWindowSystem& ws = app->WindowSystem();
    EXPECT_EQ(192, ws.ScreenDPI());
    const int screenWidth = DisplayWidth(display, DefaultScreen(display));
    const int screenHeight = DisplayHeight(display, DefaultScreen(display));
    EXPECT_EQ(ScaleFromDevice(screenWidth, 192), ws.ScreenSize().cx);
    EXPECT_EQ(ScaleFromDevice(screenHeight, 192), ws.ScreenSize().cy);

    TForm* form = nullptr;
    app->CreateForm(form);
    form->SetBorderStyle(bsNone);
    form->SetBounds(10, 10, 200, 150);
    auto* button = new TButton(form);
    button->SetParent(form);
    button->SetBounds(100, 50, 49, 25);
    button->SetCaption("exit");
    auto* view = new TCustomControl(form);
    view->SetParent(form);
    view->SetBounds(10, 90, 60, 40);
    std::vector<TPoint> presses;
    view->SetOnMouseDown([&](TObject*, TMouseButton, TShiftState, int x, int y) {
        presses.push_back({x, y});
    });
    form->Show();
    ASSERT_TRUE(PumpUntil([&] { return Viewable(button->Handle()) && Viewable(view->Handle()); }));
    EXPECT_EQ(Bounds(20, 20, 400, 300), ScreenGeometry(form->Handle()));
    EXPECT_EQ(Bounds(200, 100, 98, 50), Geometry(button->Handle()));
    EXPECT_EQ(Bounds(20, 180, 120, 80), Geometry(view->Handle()));
    EXPECT_EQ((TPoint{110, 60}), button->ClientToScreen({0, 0}));
    // The form's bounds as the server reports them back stay its own.
    EXPECT_EQ(Bounds(10, 10, 200, 150), form->BoundsRect());

    // Text is measured at the screen's resolution and reported in units: about as large as at 96 dpi.
    TFont font;
    font.SetName("MS Sans Serif");
    font.SetHeight(-11);
    const TSize extent = ws.TextExtent(font, "click on tablets to flip");
    EXPECT_GT(extent.cx, 80);
    EXPECT_LT(extent.cx, 160);
    EXPECT_GE(extent.cy, 11);
    EXPECT_LE(extent.cy, 16);

    // A press on the server's pixel (60, 40) of the view is the view's unit (30, 20).
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "xdotool is missing";
    const TRect view192 = ScreenGeometry(view->Handle());
    std::atomic<int> helperResult{-1};
    std::thread helper([&] {
        helperResult = std::system(
            Format("xdotool mousemove %d %d click 1", view192.Left + 60, view192.Top + 40).c_str());
    });
    const bool arrived = PumpUntil([&] { return !presses.empty(); });
    helper.join();
    ASSERT_TRUE(arrived);
    EXPECT_EQ(helperResult, 0);
    EXPECT_EQ((TPoint{30, 20}), presses.at(0));
}

// A full-screen form covers the screen's pixels and knows itself in units.
TEST_F(X11At192Test, AMaximizedFormCoversTheScreenInUnits) {
    TForm* form = nullptr;
    app->CreateForm(form);
    form->SetBorderStyle(bsNone);
    form->SetBounds(183, 66, 300, 200);
    form->SetWindowState(wsMaximized);
    form->Show();
    const int screenWidth = DisplayWidth(display, DefaultScreen(display));
    const int screenHeight = DisplayHeight(display, DefaultScreen(display));
    ASSERT_TRUE(PumpUntil([&] {
        return Viewable(form->Handle()) &&
               ScreenGeometry(form->Handle()) == Bounds(0, 0, screenWidth, screenHeight);
    }));
    EXPECT_TRUE(PumpUntil([&] {
        return form->BoundsRect() ==
               Bounds(0, 0, ScaleFromDevice(screenWidth, 192), ScaleFromDevice(screenHeight, 192));
    }));
}

TEST(X11Display, NoDisplayIsOneClearMessage) {
    const char* saved = std::getenv("DISPLAY");
    const std::string previous = saved != nullptr ? saved : "";
    setenv("DISPLAY", ":9999", 1);
    TApplication app;
    std::string message;
    try {
        app.Initialize(CreateX11WindowSystem());
    } catch (const Exception& e) {
        message = e.Message();
    }
    if (saved != nullptr)
        setenv("DISPLAY", previous.c_str(), 1);
    else
        unsetenv("DISPLAY");
    EXPECT_EQ(message, "cannot open display \":9999\"");
}

// A call that crashes because the server went away while it ran (as the OpenGL driver's start does) ends
// the program with the lost-display line; a crash with the server still there stays a crash, and so does a
// crash after the call.
// The address and thread sanitizers keep the crash signals to themselves, so a build with either has no
// such guard to test: the test is left out there (a skip would mark the whole suite skipped in every
// sanitizer run).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TABLETS_SANITIZER_TAKES_CRASH_SIGNALS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TABLETS_SANITIZER_TAKES_CRASH_SIGNALS 1
#endif
#endif
#if !defined(TABLETS_SANITIZER_TAKES_CRASH_SIGNALS)
TEST(X11DeathTest, ACrashOfACallWhoseServerWentAwayEndsAsALostConnection) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto crash = [] { std::raise(SIGSEGV); };
    EXPECT_EXIT(
        {
            Display* d = XOpenDisplay(nullptr);
            shutdown(ConnectionNumber(d), SHUT_RDWR);
            X11CallSurvivingALostServer(d, crash);
            std::fprintf(stderr, "still running\n");
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(1), "^tablets: lost the connection to the X server\n$");
    EXPECT_EXIT(
        {
            Display* d = XOpenDisplay(nullptr);
            XSync(d, False);
            X11CallSurvivingALostServer(d, crash);
            std::_Exit(0);
        },
        ::testing::KilledBySignal(SIGSEGV), "");
    EXPECT_EXIT(
        {
            Display* d = XOpenDisplay(nullptr);
            X11CallSurvivingALostServer(d, [] {});
            shutdown(ConnectionNumber(d), SHUT_RDWR);
            crash();
            std::_Exit(0);
        },
        ::testing::KilledBySignal(SIGSEGV), "");
    // Nothing crashes: the call runs and the program goes on.
    int calls = 0;
    X11CallSurvivingALostServer(nullptr, [&] { ++calls; });
    EXPECT_EQ(1, calls);
}
#endif

TEST(X11DeathTest, ALostConnectionEndsTheProgramWithOneLine) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            TApplication app;
            app.Initialize(CreateX11WindowSystem());
            TForm* form = nullptr;
            app.CreateForm(form);
            form->Show();
            app.ProcessMessages();
            // What a dying server looks like from here: the connection reads end of file.
            shutdown(ConnectionNumber(X11Display()), SHUT_RDWR);
            app.Run();
        },
        ::testing::ExitedWithCode(1), "^tablets: lost the connection to the X server\n$");
}

} // namespace
