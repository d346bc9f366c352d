// The toolkit on the Windows desktop (under Wine in the tests): the loop woken by other threads and by
// timers while it waits on the message queue, windows made, shown, moved and destroyed (from outside too),
// mouse and keyboard input reaching the controls' handlers with the same repeat rule as on X11, text
// measured with GDI, and the message box going on Return, Space or Escape.
#include <gtest/gtest.h>

#include "Toolkit/Dialogs.h"
#include "Toolkit/Forms.h"
#include "Toolkit/StdCtrls.h"
#include "Toolkit/Threads.h"
#include "Toolkit/Win32/Win32Api.h"
#include "Toolkit/Win32/Win32WindowSystem.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cwchar>
#include <thread>

namespace {

using namespace std::chrono_literals;

HWND Hwnd(TWindowHandle handle) {
    return reinterpret_cast<HWND>(handle);
}

LPARAM PointParam(int x, int y) {
    return MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y));
}

class Win32Test : public ::testing::Test {
protected:
    void SetUp() override {
        app = std::make_unique<TApplication>();
        app->Initialize(CreateWin32WindowSystem());
    }
    void TearDown() override { app.reset(); }

    // Serves the loop until `condition` holds, for at most five seconds.
    bool PumpUntil(const std::function<bool()>& condition) {
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            app->Loop().HandleMessage(20);
        }
        return true;
    }

    // The client area on the screen.
    TRect ScreenGeometry(TWindowHandle window) {
        RECT client{};
        GetClientRect(Hwnd(window), &client);
        POINT origin{0, 0};
        ::ClientToScreen(Hwnd(window), &origin);
        return Bounds(origin.x, origin.y, client.right, client.bottom);
    }

    // The client area in the parent's client area.
    TRect Geometry(TWindowHandle window) {
        RECT r{};
        GetWindowRect(Hwnd(window), &r);
        MapWindowPoints(HWND_DESKTOP, GetParent(Hwnd(window)), reinterpret_cast<POINT*>(&r), 2);
        return TRect{r.left, r.top, r.right, r.bottom};
    }

    TForm* ShownForm(int x, int y, int width, int height) {
        TForm* form = nullptr;
        app->CreateForm(form);
        form->SetBorderStyle(bsNone);
        form->SetBounds(x, y, width, height);
        form->Show();
        EXPECT_TRUE(PumpUntil([&] { return IsWindowVisible(Hwnd(form->Handle())) != 0; }));
        return form;
    }

    std::unique_ptr<TApplication> app;
};

// ---- The loop ---------------------------------------------------------------------------------------------

TEST_F(Win32Test, ACallPostedFromAnotherThreadWakesTheWait) {
    std::atomic<bool> ran{false};
    std::thread poster([&] {
        std::this_thread::sleep_for(50ms);
        app->Loop().Post([&] { ran = true; });
    });
    const auto start = std::chrono::steady_clock::now();
    // One unbounded wait: only the wake-up can end it (the test's own time limit guards a hang).
    while (!ran)
        app->Loop().HandleMessage(-1);
    poster.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
}

TEST_F(Win32Test, ATimerEndsTheWaitWhenItIsDue) {
    std::uintptr_t fired = 0;
    const TMessageTarget target =
        app->Loop().AllocateMessageTarget([&](const TMessage& m) { fired = m.WParam; });
    const auto start = std::chrono::steady_clock::now();
    app->Loop().SetTimer(target, 7, 60);
    while (fired == 0)
        app->Loop().HandleMessage(-1);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(fired, 7u);
    EXPECT_GE(waited, 55ms);
    EXPECT_LT(waited, 2s);
    app->Loop().ReleaseMessageTarget(target);
}

TEST_F(Win32Test, RegisteredMessagesAreTheSystemsOwn) {
    const std::uint32_t id = RegisterMessage("TickGLCadencer");
    EXPECT_GE(id, 0xC000u);
    EXPECT_EQ(id, RegisterWindowMessageW(L"TickGLCadencer"));
}

// ---- Windows ----------------------------------------------------------------------------------------------

TEST_F(Win32Test, ABorderlessMaximizedFormCoversTheScreen) {
    TForm* form = nullptr;
    app->CreateForm(form);
    form->SetBorderStyle(bsNone);
    form->SetPosition(poScreenCenter);
    form->SetBounds(183, 66, 412, 285);
    auto* view = new TCustomControl(form);
    view->SetParent(form);
    view->SetAlign(alClient);
    form->SetWindowState(wsMaximized);
    form->Show();
    const TRect screen = Bounds(0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    ASSERT_TRUE(PumpUntil([&] {
        return IsWindowVisible(Hwnd(form->Handle())) && ScreenGeometry(form->Handle()) == screen &&
               form->BoundsRect() == screen;
    }));
    EXPECT_EQ(GetWindowLongW(Hwnd(form->Handle()), GWL_STYLE) & (WS_CAPTION | WS_THICKFRAME), 0)
        << "no frame";
    EXPECT_TRUE(
        PumpUntil([&] { return Geometry(view->Handle()) == Bounds(0, 0, screen.Right, screen.Bottom); }));
}

TEST_F(Win32Test, AFullScreenFormCoversItsMonitorAgainWhenTheDisplayChanges) {
    TForm* form = nullptr;
    app->CreateForm(form);
    form->SetBorderStyle(bsNone);
    form->SetBounds(183, 66, 412, 285);
    auto* view = new TCustomControl(form);
    view->SetParent(form);
    view->SetAlign(alClient);
    form->SetWindowState(wsMaximized);
    form->Show();
    const TRect screen = Bounds(0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    ASSERT_TRUE(PumpUntil([&] { return ScreenGeometry(form->Handle()) == screen; }));
    // The window as it stands after the monitor grew (or the resolution changed): smaller than the
    // monitor. No X server here can change its size under Wine, so the system's report is sent as the
    // system would send it, after the change.
    SetWindowPos(Hwnd(form->Handle()), nullptr, 0, 0, 640, 480, SWP_NOZORDER | SWP_NOACTIVATE);
    ASSERT_TRUE(PumpUntil([&] { return form->Width() == 640 && view->Width() == 640; }));
    SendMessageW(Hwnd(form->Handle()), WM_DISPLAYCHANGE, 24, MAKELPARAM(screen.Right, screen.Bottom));
    EXPECT_TRUE(PumpUntil([&] {
        return ScreenGeometry(form->Handle()) == screen && form->BoundsRect() == screen &&
               Geometry(view->Handle()) == Bounds(0, 0, screen.Right, screen.Bottom);
    })) << "the form stays at "
        << form->Width() << " x " << form->Height();
}

TEST_F(Win32Test, ChildWindowsLandAtTheirBoundsStackedInCreationOrderWithTheCaptionDrawn) {
    TForm* form = ShownForm(50, 50, 400, 300);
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
    button->SetBounds(100, 50, 49, 25);
    ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(Hwnd(button->Handle())) != 0; }));
    EXPECT_EQ(GetParent(Hwnd(button->Handle())), Hwnd(form->Handle()));
    EXPECT_EQ(Geometry(button->Handle()), Bounds(100, 50, 49, 25));
    EXPECT_EQ(ScreenGeometry(form->Handle()), Bounds(50, 50, 400, 300));
    // The system's child list runs top to bottom: the button, made last, is on top.
    EXPECT_EQ(GetWindow(Hwnd(form->Handle()), GW_CHILD), Hwnd(button->Handle()));

    // Once painted, the face is light and the caption puts dark pixels inside the bevel.
    app->ProcessMessages();
    HDC dc = GetDC(Hwnd(button->Handle()));
    int dark = 0;
    for (int y = 3; y < 22; ++y)
        for (int x = 3; x < 46; ++x) {
            const COLORREF p = GetPixel(dc, x, y);
            if (GetRValue(p) < 100 && GetGValue(p) < 100 && GetBValue(p) < 100) ++dark;
        }
    const COLORREF face = GetPixel(dc, 3, 3);
    ReleaseDC(Hwnd(button->Handle()), dc);
    EXPECT_EQ(face, RGB(240, 240, 240));
    EXPECT_GT(dark, 20) << "the caption is drawn";
}

TEST_F(Win32Test, ClientToScreenAndBoundsFollowTheWindow) {
    TForm* form = ShownForm(120, 80, 300, 200);
    auto* view = new TCustomControl(form);
    view->SetParent(form);
    view->SetBounds(10, 20, 50, 50);
    ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(Hwnd(view->Handle())) != 0; }));
    EXPECT_EQ(view->ClientToScreen({0, 0}), (TPoint{130, 100}));
    // Moved by the system (as a user would drag it): the form hears where it went.
    SetWindowPos(Hwnd(form->Handle()), nullptr, 200, 150, 320, 210, SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_TRUE(PumpUntil([&] { return form->BoundsRect() == Bounds(200, 150, 320, 210); }));
    EXPECT_EQ(view->ClientToScreen({0, 0}), (TPoint{210, 170}));
}

TEST_F(Win32Test, ADecoratedFormsClientAreaIsItsBounds) {
    TForm* form = nullptr;
    app->CreateForm(form);
    form->SetBounds(100, 100, 300, 200);
    form->Show();
    ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(Hwnd(form->Handle())) != 0; }));
    EXPECT_NE(GetWindowLongW(Hwnd(form->Handle()), GWL_STYLE) & WS_CAPTION, 0);
    EXPECT_EQ(ScreenGeometry(form->Handle()), Bounds(100, 100, 300, 200));
    form->Hide();
    EXPECT_FALSE(IsWindowVisible(Hwnd(form->Handle())));
}

TEST_F(Win32Test, AMinimisedFormCannotBeSeenAndIsPaintedWhenRestored) {
    TForm* form = ShownForm(0, 0, 200, 100);
    auto* view = new TCustomControl(form);
    view->SetParent(form);
    view->SetBounds(0, 0, 50, 50);
    TWindowSystem& ws = app->Loop().WindowSystem();
    ASSERT_TRUE(PumpUntil([&] { return ws.WindowCanBeSeen(view->Handle()); }));
    EXPECT_EQ(ws.ScreenDPI(), 96);
    ::ShowWindow(Hwnd(form->Handle()), SW_MINIMIZE);
    EXPECT_TRUE(PumpUntil([&] { return !ws.WindowCanBeSeen(view->Handle()); }));
    EXPECT_FALSE(ws.WindowCanBeSeen(form->Handle()));
    ::ShowWindow(Hwnd(form->Handle()), SW_RESTORE);
    EXPECT_TRUE(PumpUntil([&] { return ws.WindowCanBeSeen(form->Handle()); }));
    form->Hide();
    EXPECT_FALSE(ws.WindowCanBeSeen(view->Handle()));
}

bool InSystemMoveLoop(DWORD thread) {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    return GetGUIThreadInfo(thread, &info) && (info.flags & GUI_INMOVESIZE) != 0;
}

// Notes whether its last paint came while the system's move loop ran.
class TMoveLoopPaintProbe : public TCustomControl {
public:
    using TCustomControl::TCustomControl;
    std::atomic<int> paints{0};
    std::atomic<bool> paintedInLoop{false};

protected:
    void Paint() override {
        ++paints;
        if (InSystemMoveLoop(GetCurrentThreadId())) paintedInLoop = true;
    }
};

TEST_F(Win32Test, HandOffsTimersAndPaintsAreServedWhileTheSystemMovesAWindow) {
    TForm* form = nullptr;
    app->CreateForm(form);
    form->SetBounds(100, 100, 300, 200);
    auto* view = new TMoveLoopPaintProbe(form);
    view->SetParent(form);
    view->SetBounds(0, 0, 50, 50);
    form->Show();
    ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(Hwnd(form->Handle())) != 0 && view->paints > 0; }));
    const DWORD mainThread = GetCurrentThreadId();
    HWND window = Hwnd(form->Handle());

    std::atomic<bool> enteredLoop{false}, handOffInLoop{false}, timerInLoop{false}, handedOff{false};
    const TMessageTarget target = app->Loop().AllocateMessageTarget(
        [&](const TMessage&) { timerInLoop = InSystemMoveLoop(GetCurrentThreadId()); });
    // The worker waits in a hand-off, as a timer's worker does at each tick; from inside it a timer of the
    // toolkit's is set and the view invalidated, all of which is to be served before the move ends.
    std::thread worker([&] {
        for (int i = 0; i < 300 && !InSystemMoveLoop(mainThread); ++i)
            std::this_thread::sleep_for(10ms);
        enteredLoop = InSystemMoveLoop(mainThread);
        app->Loop().Synchronize([&] {
            handOffInLoop = InSystemMoveLoop(GetCurrentThreadId());
            app->Loop().SetTimer(target, 1, 20);
            view->Invalidate();
        });
        handedOff = true;
    });
    // Ends the system's loop (as the Return key does) once all three were seen, or after three seconds.
    std::thread watchdog([&] {
        for (int i = 0; i < 300 && !(handedOff && timerInLoop && view->paintedInLoop); ++i)
            std::this_thread::sleep_for(10ms);
        for (int i = 0; i < 100 && InSystemMoveLoop(mainThread); ++i) {
            PostMessageW(window, WM_KEYDOWN, VK_RETURN, 0);
            std::this_thread::sleep_for(20ms);
        }
    });
    // The move the window menu's "Move" starts: the system's own loop, run from the dispatch of this.
    PostMessageW(window, WM_SYSCOMMAND, SC_MOVE, 0);
    EXPECT_TRUE(PumpUntil([&] { return handedOff.load(); }));
    worker.join();
    watchdog.join();
    app->Loop().ReleaseMessageTarget(target);
    if (!enteredLoop) GTEST_SKIP() << "the system ran no move loop for SC_MOVE";
    EXPECT_TRUE(handOffInLoop);
    EXPECT_TRUE(timerInLoop);
    EXPECT_TRUE(view->paintedInLoop);
}

TEST_F(Win32Test, TheCloseBoxAsksTheMainFormToClose) {
    TForm* form = ShownForm(0, 0, 200, 100);
    PostMessageW(Hwnd(form->Handle()), WM_CLOSE, 0, 0);
    EXPECT_TRUE(PumpUntil([&] { return app->Terminated(); }));
}

TEST_F(Win32Test, AWindowDestroyedFromOutsideIsForgottenAndItsFormCloses) {
    TForm* form = ShownForm(0, 0, 200, 100);
    auto* view = new TCustomControl(form);
    view->SetParent(form);
    view->SetBounds(0, 0, 50, 50);
    ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(Hwnd(view->Handle())) != 0; }));
    const TWindowHandle top = form->Handle(), child = view->Handle();
    std::vector<TWindowHandle> told;
    const int hook = AddWindowDestroyHook([&](TWindowHandle w) {
        // Told while the window still exists.
        if (IsWindow(Hwnd(w))) told.push_back(w);
    });
    ::DestroyWindow(Hwnd(top));
    EXPECT_TRUE(PumpUntil([&] { return app->Terminated(); }));
    RemoveWindowDestroyHook(hook);
    EXPECT_FALSE(form->HandleAllocated());
    EXPECT_FALSE(view->HandleAllocated());
    EXPECT_NE(std::find(told.begin(), told.end(), top), told.end());
    EXPECT_NE(std::find(told.begin(), told.end(), child), told.end());
}

// ---- The desktop's resolution
// ------------------------------------------------------------------------------

// Run at 96 dpi with the suite, and at 144 and 192 dpi in Wine prefixes of their own whose desktop says so
// (tests/windows/dpi.sh), which set TABLETS_TEST_DPI.
class Win32DpiTest : public Win32Test {
protected:
    static int DesktopDpi() {
        const char* dpi = std::getenv("TABLETS_TEST_DPI");
        return dpi != nullptr ? std::atoi(dpi) : 96;
    }
    static int Device(int v) { return ScaleToDevice(v, DesktopDpi()); }
};

// Remembers where it was pressed.
class TPressProbe : public TCustomControl {
public:
    using TCustomControl::TCustomControl;
    TPoint pressed{-1, -1};

protected:
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override {
        pressed = TPoint{x, y};
        TCustomControl::MouseDown(button, shift, x, y);
    }
};

TEST_F(Win32DpiTest, WindowsTextAndPressesAreInUnitsOf96DpiOnTheScreensPixels) {
    TWindowSystem& ws = app->Loop().WindowSystem();
    ASSERT_EQ(ws.ScreenDPI(), DesktopDpi());
    EXPECT_EQ(ws.ScreenSize().cx, ScaleFromDevice(GetSystemMetrics(SM_CXSCREEN), DesktopDpi()));
    TForm* form = ShownForm(10, 20, 300, 200);
    EXPECT_EQ(ScreenGeometry(form->Handle()), Bounds(Device(10), Device(20), Device(300), Device(200)));
    auto* probe = new TPressProbe(form);
    probe->SetParent(form);
    probe->SetBounds(30, 40, 100, 50);
    EXPECT_EQ(Geometry(probe->Handle()), Bounds(Device(30), Device(40), Device(100), Device(50)));
    EXPECT_EQ(ws.ClientToScreen(probe->Handle(), TPoint{5, 6}), (TPoint{10 + 30 + 5, 20 + 40 + 6}));

    // A press on the screen's pixel (Device(20), Device(10)) of the probe is at (20, 10).
    PostMessageW(Hwnd(probe->Handle()), WM_LBUTTONDOWN, MK_LBUTTON, PointParam(Device(20), Device(10)));
    PostMessageW(Hwnd(probe->Handle()), WM_LBUTTONUP, 0, PointParam(Device(20), Device(10)));
    EXPECT_TRUE(PumpUntil([&] { return probe->pressed.X >= 0; }));
    EXPECT_EQ(probe->pressed, (TPoint{20, 10}));

    // Text measures what it measures at 96 dpi, give or take the rounding of a larger font.
    TFont font;
    font.SetName("Tahoma");
    font.SetHeight(-13);
    HDC dc = CreateCompatibleDC(nullptr);
    LOGFONTW description{};
    description.lfHeight = -13;
    wcscpy(description.lfFaceName, L"Tahoma");
    HFONT at96 = CreateFontIndirectW(&description);
    HGDIOBJ old = SelectObject(dc, at96);
    SIZE size{};
    GetTextExtentPoint32W(dc, L"Tablets in a row", 16, &size);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, old);
    DeleteObject(at96);
    DeleteDC(dc);
    const TSize extent = ws.TextExtent(font, "Tablets in a row");
    EXPECT_NEAR(extent.cx, size.cx, 2 + size.cx / 20);
    EXPECT_NEAR(extent.cy, metrics.tmAscent + metrics.tmDescent, 2);
}

TEST_F(Win32DpiTest, MovedOntoAMonitorOfAnotherResolutionEveryWindowIsLaidOutAgain) {
    TWindowSystem& ws = app->Loop().WindowSystem();
    TForm* form = ShownForm(10, 20, 300, 200);
    auto* probe = new TPressProbe(form);
    probe->SetParent(form);
    probe->SetBounds(30, 40, 100, 50);
    ASSERT_TRUE(PumpUntil([&] { return ws.WindowCanBeSeen(probe->Handle()); }));
    const int from = DesktopDpi(), to = DesktopDpi() * 2;
    // What the system sends as the window crosses onto the other monitor: the new resolution and the
    // window's rectangle there. Wine gives all monitors one resolution, so it is sent here.
    RECT suggested{400, 300, 400 + ScaleToDevice(300, to), 300 + ScaleToDevice(200, to)};
    SendMessageW(Hwnd(form->Handle()), WM_DPICHANGED, MAKEWPARAM(to, to),
                 reinterpret_cast<LPARAM>(&suggested));
    EXPECT_EQ(ws.ScreenDPI(), to);
    EXPECT_EQ(ScreenGeometry(form->Handle()),
              Bounds(400, 300, ScaleToDevice(300, to), ScaleToDevice(200, to)));
    EXPECT_EQ(Geometry(probe->Handle()), Bounds(ScaleToDevice(30, to), ScaleToDevice(40, to),
                                                ScaleToDevice(100, to), ScaleToDevice(50, to)));
    // The toolkit still sees the sizes it gave, and the form's new place in units of the new resolution.
    ASSERT_TRUE(PumpUntil([&] { return form->Left() == ScaleFromDevice(400, to); }));
    EXPECT_EQ(form->Width(), 300);
    EXPECT_EQ(probe->BoundsRect(), Bounds(30, 40, 100, 50));
    // And back.
    suggested = RECT{0, 0, ScaleToDevice(300, from), ScaleToDevice(200, from)};
    SendMessageW(Hwnd(form->Handle()), WM_DPICHANGED, MAKEWPARAM(from, from),
                 reinterpret_cast<LPARAM>(&suggested));
    EXPECT_EQ(ws.ScreenDPI(), from);
    EXPECT_EQ(Geometry(probe->Handle()), Bounds(Device(30), Device(40), Device(100), Device(50)));
}

// ---- Input ------------------------------------------------------------------------------------------------

TEST_F(Win32Test, APressAndReleaseOnAButtonClickItAndDoubleClicksAreMarked) {
    TForm* form = ShownForm(40, 40, 300, 200);
    auto* button = new TButton(form);
    button->SetParent(form);
    button->SetBounds(20, 30, 80, 25);
    std::vector<TShiftState> presses;
    int clicks = 0;
    button->SetOnMouseDown([&](TObject*, TMouseButton, TShiftState s, int x, int y) {
        EXPECT_EQ(x, 15);
        EXPECT_EQ(y, 12);
        presses.push_back(s);
    });
    button->SetOnClick([&](TObject*) { ++clicks; });
    ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(Hwnd(button->Handle())) != 0; }));
    HWND w = Hwnd(button->Handle());
    PostMessageW(w, WM_LBUTTONDOWN, MK_LBUTTON, PointParam(15, 12));
    PostMessageW(w, WM_LBUTTONUP, 0, PointParam(15, 12));
    PostMessageW(w, WM_LBUTTONDBLCLK, MK_LBUTTON, PointParam(15, 12));
    PostMessageW(w, WM_LBUTTONUP, 0, PointParam(15, 12));
    ASSERT_TRUE(PumpUntil([&] { return clicks == 2; })) << clicks << " clicks";
    ASSERT_EQ(presses.size(), 2u);
    EXPECT_TRUE(presses[0].Contains(ssLeft));
    EXPECT_FALSE(presses[0].Contains(ssDouble));
    EXPECT_TRUE(presses[1].Contains(ssDouble));
}

TEST_F(Win32Test, RealInputThroughTheSystemReachesTheControl) {
    TForm* form = ShownForm(0, 0, 400, 300);
    auto* view = new TCustomControl(form);
    view->SetParent(form);
    view->SetBounds(40, 30, 200, 100);
    std::vector<std::pair<int, int>> presses;
    view->SetOnMouseDown(
        [&](TObject*, TMouseButton, TShiftState, int x, int y) { presses.emplace_back(x, y); });
    std::vector<unsigned> keys;
    form->SetOnKeyDown([&](TObject*, unsigned& key, TShiftState) { keys.push_back(key); });
    ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(Hwnd(view->Handle())) != 0; }));
    form->SetFocus();
    ASSERT_TRUE(PumpUntil([&] { return GetForegroundWindow() == Hwnd(form->Handle()); }));

    const TPoint at = view->ClientToScreen({15, 25});
    SetCursorPos(at.X, at.Y);
    INPUT input[4] = {};
    input[0].type = INPUT_MOUSE;
    input[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    input[1].type = INPUT_MOUSE;
    input[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    input[2].type = INPUT_KEYBOARD;
    input[2].ki.wVk = 'Q';
    input[3].type = INPUT_KEYBOARD;
    input[3].ki.wVk = 'Q';
    input[3].ki.dwFlags = KEYEVENTF_KEYUP;
    ASSERT_EQ(SendInput(4, input, sizeof(INPUT)), 4u);
    EXPECT_TRUE(PumpUntil([&] { return !presses.empty() && !keys.empty(); }))
        << presses.size() << " presses, " << keys.size() << " keys";
    if (!presses.empty()) {
        EXPECT_EQ(presses[0], std::make_pair(15, 25));
    }
    if (!keys.empty()) {
        EXPECT_EQ(keys[0], unsigned{'Q'});
    }
}

// The backend's own records, as a window's handler receives them.
class TEventLog : public TWindowEventHandler {
public:
    void HandleWindowEvent(const TWindowEvent& event) override { events.push_back(event); }
    std::vector<TWindowEvent> Of(TWindowEventKind kind) const {
        std::vector<TWindowEvent> found;
        for (const TWindowEvent& e : events)
            if (e.Kind == kind) found.push_back(e);
        return found;
    }
    std::vector<TWindowEvent> events;
};

TEST_F(Win32Test, KeysCarryTheirKeyTextAndRepeatFlag) {
    TWindowSystem& ws = app->Loop().WindowSystem();
    TCreateParams params;
    params.Kind = wkTopLevel;
    params.Decorated = false;
    params.Width = 200;
    params.Height = 100;
    const TWindowHandle window = ws.CreateWindow(params);
    TEventLog log;
    app->Loop().RegisterHandler(window, &log);
    ws.ShowWindow(window, smNormal);
    HWND w = Hwnd(window);
    // A press that types "a", its repetition (bit 30: the key was down already), the release, Return
    // (typing a carriage return as on X11) and a key the toolkit has no name for.
    PostMessageW(w, WM_KEYDOWN, 'A', 1);
    PostMessageW(w, WM_KEYDOWN, 'A', 1 | (1L << 30));
    PostMessageW(w, WM_KEYUP, 'A', 1 | (1L << 30) | (1L << 31));
    PostMessageW(w, WM_KEYDOWN, VK_RETURN, 1);
    PostMessageW(w, WM_KEYDOWN, VK_F5, 1);
    ASSERT_TRUE(PumpUntil([&] { return log.Of(weKeyDown).size() == 4 && log.Of(weKeyUp).size() == 1; }));
    const auto downs = log.Of(weKeyDown);
    EXPECT_EQ(downs[0].Key, unsigned{'A'});
    EXPECT_FALSE(downs[0].Repeat);
    EXPECT_EQ(downs[0].Text, "a");
    EXPECT_EQ(downs[1].Key, unsigned{'A'});
    EXPECT_TRUE(downs[1].Repeat);
    EXPECT_EQ(downs[2].Key, vkReturn);
    EXPECT_EQ(downs[2].Text, "\r");
    EXPECT_EQ(downs[3].Key, vkUnknown);
    EXPECT_EQ(log.Of(weKeyUp)[0].Key, unsigned{'A'});
    for (const TWindowEvent& e : log.events)
        EXPECT_EQ(e.Window, window);
    app->Loop().UnregisterHandler(window);
    ws.DestroyWindow(window);
}

TEST_F(Win32Test, ThePointerEntersAndLeavesAsOnX11) {
    TWindowSystem& ws = app->Loop().WindowSystem();
    TCreateParams params;
    params.Kind = wkTopLevel;
    params.Decorated = false;
    params.X = 0;
    params.Y = 0;
    params.Width = 300;
    params.Height = 200;
    const TWindowHandle top = ws.CreateWindow(params);
    TCreateParams childParams;
    childParams.WndParent = top;
    childParams.X = 100;
    childParams.Y = 50;
    childParams.Width = 100;
    childParams.Height = 100;
    const TWindowHandle child = ws.CreateWindow(childParams);
    TEventLog topLog, childLog;
    app->Loop().RegisterHandler(top, &topLog);
    app->Loop().RegisterHandler(child, &childLog);
    ws.ShowWindow(child, smNormal);
    ws.ShowWindow(top, smNormal);
    ASSERT_TRUE(PumpUntil([&] { return !topLog.Of(weMapped).empty(); }));
    // Into the form, into its child (the form still holds the pointer), back, and out of both.
    for (const POINT p : {POINT{20, 20}, POINT{150, 100}, POINT{20, 20}, POINT{600, 500}}) {
        SetCursorPos(p.x, p.y);
        app->Loop().HandleMessage(50);
        app->ProcessMessages();
    }
    EXPECT_TRUE(PumpUntil([&] { return !topLog.Of(weMouseLeave).empty(); }));
    EXPECT_EQ(topLog.Of(weMouseEnter).size(), 1u);
    EXPECT_EQ(topLog.Of(weMouseLeave).size(), 1u);
    EXPECT_EQ(childLog.Of(weMouseEnter).size(), 1u);
    EXPECT_EQ(childLog.Of(weMouseLeave).size(), 1u);
    app->Loop().UnregisterHandler(child);
    app->Loop().UnregisterHandler(top);
    ws.DestroyWindow(top);
}

// A held key repeating in a window its press did not go to does nothing there: the Return that closed one
// box, still held as the next window comes up, neither arms nor clicks that window's button.
TEST_F(Win32Test, ARepeatOfAKeyPressedElsewhereDoesNotClickTheButton) {
    TForm* form = ShownForm(0, 0, 200, 100);
    auto* button = new TButton(form);
    button->SetParent(form);
    button->SetBounds(10, 10, 80, 25);
    int clicks = 0;
    button->SetOnClick([&](TObject*) { ++clicks; });
    form->SetActiveControl(button);
    HWND w = Hwnd(form->Handle());
    PostMessageW(w, WM_KEYDOWN, VK_RETURN, 1 | (1L << 30));
    PostMessageW(w, WM_KEYDOWN, VK_RETURN, 1 | (1L << 30));
    PostMessageW(w, WM_KEYUP, VK_RETURN, 1 | (1L << 30) | (1L << 31));
    app->ProcessMessages();
    EXPECT_EQ(clicks, 0);
    // A press of its own does click.
    PostMessageW(w, WM_KEYDOWN, VK_RETURN, 1);
    PostMessageW(w, WM_KEYUP, VK_RETURN, 1 | (1L << 30) | (1L << 31));
    EXPECT_TRUE(PumpUntil([&] { return clicks == 1; }));
}

// ---- Text -------------------------------------------------------------------------------------------------

TEST_F(Win32Test, TextIsMeasuredInTheFontAsked) {
    TWindowSystem& ws = app->Loop().WindowSystem();
    TFont small;
    TFont large;
    large.SetHeight(-24);
    TFont bold;
    bold.SetStyle({fsBold});
    const TSize s = ws.TextExtent(small, "click on tablets to flip");
    const TSize l = ws.TextExtent(large, "click on tablets to flip");
    EXPECT_GT(s.cx, 60);
    EXPECT_GE(s.cy, 11);
    EXPECT_GT(l.cx, s.cx * 3 / 2);
    EXPECT_GT(l.cy, s.cy * 3 / 2);
    EXPECT_EQ(ws.TextExtent(small, "").cx, 0);
    EXPECT_GT(ws.TextExtent(small, "WWWW").cx, ws.TextExtent(small, "iiii").cx);
    EXPECT_GE(ws.TextExtent(bold, "exit").cx, ws.TextExtent(small, "exit").cx);
    // UTF-8 in, one glyph per character.
    EXPECT_EQ(ws.TextExtent(small, "\xc3\xa9").cx, ws.TextExtent(small, "\xc3\xa9").cx);
    EXPECT_LT(ws.TextExtent(small, "\xc3\xa9").cx, ws.TextExtent(small, "\xc3\xa9\xc3\xa9").cx);
}

// ---- The message box --------------------------------------------------------------------------------------

class Win32MessageBoxTest : public Win32Test, public ::testing::WithParamInterface<WPARAM> {};

TEST_P(Win32MessageBoxTest, TheBoxTakesTheFocusAndGoesOnItsKeys) {
    const WPARAM key = GetParam();
    bool posted = false;
    app->Loop().SetIdleHandler([&] {
        TForm* box = app->ModalForm();
        if (box == nullptr || posted || GetForegroundWindow() != Hwnd(box->Handle())) return true;
        posted = true;
        PostMessageW(Hwnd(box->Handle()), WM_KEYDOWN, key, 1);
        PostMessageW(Hwnd(box->Handle()), WM_KEYUP, key, 1 | (1L << 30) | (1L << 31));
        return true;
    });
    std::atomic<bool> done{false};
    std::atomic<bool> forced{false};
    std::thread guard([&] {
        for (int i = 0; i < 100 && !done; ++i)
            std::this_thread::sleep_for(50ms);
        if (done) return;
        // Whatever happened, the box must end so the test does.
        forced = true;
        app->Queue([this] {
            if (TForm* box = app->ModalForm()) box->SetModalResult(mrCancel);
        });
    });
    ShowMessage("click on tablets to flip");
    done = true;
    guard.join();
    app->Loop().SetIdleHandler(nullptr);
    EXPECT_TRUE(posted) << "the box never had the focus";
    EXPECT_FALSE(forced) << "the key did not close the box";
}

INSTANTIATE_TEST_SUITE_P(Keys, Win32MessageBoxTest, ::testing::Values(VK_RETURN, VK_SPACE, VK_ESCAPE));

} // namespace
