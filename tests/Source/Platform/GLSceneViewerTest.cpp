// The scene viewer: paints coalesce into one frame whatever the number of changes, and on a real X
// server with GLX a frame fills the window with the background colour.
// GoogleTest before Xlib, whose macros (None, Bool) would break it.
#include "tests/Source/Platform/GLDisplayTest.h"

#include "Source/EngineStartup.h"
#include "Source/GLObjects.h"
#include "Source/GLScene.h"
#include "Source/Platform/GLSceneViewer.h"
#include "Source/Platform/GLX/GLXContext.h"
#include "Toolkit/Forms.h"
#include "Toolkit/StdCtrls.h"
#include "Toolkit/WindowHooks.h"
#include "Toolkit/Null/NullWindowSystem.h"
#include "Toolkit/MessageLoop.h"
#include "Toolkit/X11/X11Display.h"
#include "Toolkit/X11/X11WindowSystem.h"
#include "Source/OpenGLRecording.h"
#include "tests/Source/StubGLContext.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

class TCountingViewer : public TGLSceneViewer {
    TABLETS_CLASS(TCountingViewer)
public:
    using TGLSceneViewer::DestroyHandle;
    using TGLSceneViewer::TGLSceneViewer;
    int paints = 0;
    // The sizes the viewer was told, in order.
    std::vector<TSize> resizes;

protected:
    void Paint() override {
        ++paints;
        TGLSceneViewer::Paint();
    }
    void Resize(std::int32_t clientWidth, std::int32_t clientHeight) override {
        resizes.push_back(TSize{clientWidth, clientHeight});
        TGLSceneViewer::Resize(clientWidth, clientHeight);
    }
};

TEST(GLSceneViewer, TwentyChangesBetweenTwoPaintsGiveOnePaint) {
    TApplication app;
    app.Initialize(std::make_unique<TNullWindowSystem>(TSize{800, 600}));
    auto* form = new TForm(&app);
    auto* viewer = new TCountingViewer(form);
    viewer->SetParent(form);
    viewer->SetAlign(alClient);
    form->Show();
    app.ProcessMessages();
    const int before = viewer->paints;
    for (int i = 0; i < 20; ++i)
        viewer->Buffer().SetBackgroundColor(i % 2 == 0 ? clBlack : clWhite);
    app.ProcessMessages();
    EXPECT_EQ(before + 1, viewer->paints);
}

// Before every drawn frame the viewer sets the swap interval its VSync mode wants, and only when the
// driver's current one differs.
TEST(GLSceneViewer, SwapIntervalIsSetOnlyWhenItDiffers) {
    struct Case {
        TVSyncMode mode;
        bool supported;
        int current, wantInterval, wantSets;
    };
    const Case cases[] = {
        {vsmSync, true, 1, 1, 0},   {vsmSync, true, 0, 1, 1},  {vsmNoSync, true, 1, 0, 1},
        {vsmNoSync, true, 0, 0, 0}, {vsmSync, false, 0, 0, 0},
    };
    TPlatformContextClassAside aside;
    TStubContext::TRegistration stub;
    TGLRecordingTable rec;
    rec.SetString(GL_VERSION, "1.1");
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", current " << c.current);
        TStubContext::Reset();
        TStubContext::swapControl = c.supported;
        TStubContext::interval = c.current;
        TGLSceneViewer viewer(nullptr);
        viewer.SetVSync(c.mode);
        viewer.Buffer().CreateContextOn(7);
        viewer.Buffer().RenderFrame();
        EXPECT_EQ(c.wantInterval, TStubContext::interval);
        EXPECT_EQ(c.wantSets, TStubContext::intervalSets);
    }
}

// On a desktop of 192 dpi the viewer's surface has the screen's pixels: the buffer's viewport is twice the
// client size, the camera is told the screen's resolution, and the viewer's mouse events carry the
// surface's pixels, so a press handed on to the picking finds what lies under the pointer.
TEST(GLSceneViewerAt192, TheSurfaceAndItsPressesAreInTheScreensPixels) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display";
    EngineStartup();
    TApplication app;
    Display* display = OpenX11Display();
    ASSERT_NE(display, nullptr);
    app.Initialize(std::make_unique<TX11WindowSystem>(display, 192));
    if (!OpenGLAvailableOnDisplay()) GTEST_SKIP() << "no GLX on this display";
    auto* form = new TForm(&app);
    form->SetBorderStyle(bsNone);
    form->SetBounds(0, 0, 200, 150);
    auto* viewer = new TCountingViewer(form);
    viewer->SetParent(form);
    viewer->SetAlign(alClient);
    std::vector<TPoint> presses, moves;
    viewer->SetOnMouseDown([&](TObject*, TMouseButton, TShiftState, int x, int y) {
        presses.push_back({x, y});
    });
    viewer->SetOnMouseMove([&](TObject*, TShiftState, int x, int y) { moves.push_back({x, y}); });
    form->Show();
    ASSERT_TRUE(PumpUntil(app, [&] { return viewer->Buffer().FrameCount() > 0; }));
    EXPECT_EQ((TSize{200, 150}), (TSize{viewer->Width(), viewer->Height()}));
    EXPECT_EQ((TSize{400, 300}), viewer->SurfaceSize());
    EXPECT_EQ(400, viewer->Buffer().Viewport().Width);
    EXPECT_EQ(300, viewer->Buffer().Viewport().Height);
    EXPECT_EQ(192, viewer->Buffer().ScreenDPI());
    XWindowAttributes attributes{};
    ASSERT_NE(0, XGetWindowAttributes(display, viewer->Handle(), &attributes));
    EXPECT_EQ(400, attributes.width);
    EXPECT_EQ(300, attributes.height);

    // As the backend reports them: in the toolkit's units.
    TWindowEvent press;
    press.Kind = weMouseDown;
    press.Window = viewer->Handle();
    press.X = 50;
    press.Y = 30;
    InputWindowEvent(press);
    TWindowEvent move = press;
    move.Kind = weMouseMove;
    move.X = 199;
    InputWindowEvent(move);
    EXPECT_EQ((std::vector<TPoint>{{100, 60}}), presses);
    EXPECT_EQ((std::vector<TPoint>{{398, 60}}), moves);
}

using GLSceneViewerOnX11 = GLDisplayTest;

TEST_F(GLSceneViewerOnX11, AFrameWithoutCameraShowsTheBackgroundColour) {
    TCountingViewer* viewer = nullptr;
    TForm* form = NewViewerForm(200, 150, viewer);
    viewer->Buffer().SetBackgroundColor(static_cast<TColor>(0x00336699)); // red 0x99, green 0x66, blue 0x33
    form->Show();
    ASSERT_TRUE(PumpUntil(*app, [&] { return viewer->Buffer().FrameCount() > 0; }));
    ASSERT_TRUE(viewer->Buffer().HasContext());
    app->ProcessMessages();

    Display* display = X11Display();
    XSync(display, False);
    XImage* image = XGetImage(display, viewer->Handle(), 100, 75, 1, 1, AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    const unsigned long pixel = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    EXPECT_EQ(0x996633ul, pixel & 0xFFFFFFul);
    EXPECT_EQ(200, viewer->Buffer().Viewport().Width);
    EXPECT_EQ(150, viewer->Buffer().Viewport().Height);
}

// A context class whose creation fails: the viewer's window still comes up (painted with its colour,
// without a context), the failure reaches whoever asked for the window, and the button beside it works.
TEST_F(GLSceneViewerOnX11, AFailingContextLeavesTheButtonWorking) {
    ContextManager().UnregisterContextClass("TGLXContext");
    struct TGLXBack {
        ~TGLXBack() { RegisterGLXContextClass(); }
    } glxBack;
    TStubContext::TRegistration stub;
    TStubContext::failCreation = true;
    TCountingViewer* viewer = nullptr;
    TForm* form = NewViewerForm(200, 150, viewer);
    auto* button = new TButton(form);
    button->SetParent(form);
    button->SetBounds(100, 50, 49, 25);
    int clicks = 0;
    button->SetOnClick([&](TObject*) { ++clicks; });
    EXPECT_THROW(viewer->HandleNeeded(), Exception);
    ASSERT_TRUE(button->HandleAllocated());
    EXPECT_TRUE(viewer->HandleAllocated());
    EXPECT_FALSE(viewer->Buffer().HasContext());
    form->Show();
    ASSERT_TRUE(PumpUntil(*app, [&] { return viewer->paints > 0; }));
    EXPECT_EQ(0, viewer->Buffer().FrameCount());
    TWindowEvent press;
    press.Window = button->Handle();
    press.X = press.Y = 10;
    for (TWindowEventKind kind : {weMouseDown, weMouseUp}) {
        press.Kind = kind;
        InputWindowEvent(press);
    }
    EXPECT_EQ(1, clicks);
}

// A render event that changes a setting the context is made with: the viewer's window and context are made
// again, but only once the frame in progress has ended.
TEST_F(GLSceneViewerOnX11, AStructuralChangeDuringAFrameWaitsForItsEnd) {
    TCountingViewer* viewer = nullptr;
    TForm* form = NewViewerForm(120, 90, viewer);
    bool changed = false;
    viewer->SetBeforeRender([&](TObject*) {
        if (changed) return;
        changed = true;
        viewer->Buffer().SetAntiAliasing(aaNone);
        EXPECT_TRUE(viewer->Buffer().HasContext()) << "still drawing with the present context";
    });
    form->Show();
    const TWindowHandle first = viewer->Handle();
    ASSERT_TRUE(PumpUntil(*app, [&] { return changed; }));
    ASSERT_TRUE(
        PumpUntil(*app, [&] { return viewer->Handle() != first && viewer->Buffer().FrameCount() > 1; }));
    EXPECT_TRUE(viewer->Buffer().HasContext());
    EXPECT_EQ(aaNone, viewer->Buffer().RenderingContext()->AntiAliasing());
}

// The driver's selection set-up is paid once, right after the first frame, so that the user's first
// press is as quick as the later ones.
TEST_F(GLSceneViewerOnX11, TheFirstFrameIsFollowedByOneSelectionPass) {
    TCountingViewer* viewer = nullptr;
    TForm* form = NewViewerForm(120, 90, viewer);
    auto* scene = new TGLScene(form);
    auto* cube = scene->Objects().AddNewChild<TGLCube>();
    auto* camera = scene->Cameras().AddNewChild<TGLCamera>();
    camera->Position().SetPoint(0, 0, 5);
    camera->SetTargetObject(cube);
    viewer->SetCamera(camera);
    std::vector<TRenderPass> passes;
    viewer->Buffer().SetInitiateRendering(
        [&](TObject*, TRenderContextInfo& rci) { passes.push_back(rci.Pass); });
    form->Show();
    ASSERT_TRUE(PumpUntil(*app, [&] { return viewer->Buffer().SelectionPrepared(); }));
    viewer->Buffer().DamageWhole();
    viewer->Invalidate();
    ASSERT_TRUE(PumpUntil(*app, [&] { return viewer->Buffer().FrameCount() > 1; }));
    app->ProcessMessages();
    ASSERT_LE(3u, passes.size());
    EXPECT_EQ(rpDraw, passes[0]);
    EXPECT_EQ(rpSelect, passes[1]);
    EXPECT_EQ(1, std::count(passes.begin(), passes.end(), rpSelect));
}

// A show and a resize each give one frame: the drawable already has the new size after the swap.
TEST_F(GLSceneViewerOnX11, AShowAndAResizeDrawOneFrameEach) {
    TCountingViewer* viewer = nullptr;
    TForm* form = NewViewerForm(200, 150, viewer);
    form->Show();
    ASSERT_TRUE(PumpUntil(*app, [&] { return viewer->Buffer().FrameCount() > 0; }));
    for (int i = 0; i < 20; ++i)
        app->Loop().HandleMessage(10);
    EXPECT_EQ(1, viewer->Buffer().FrameCount());
    form->SetBounds(0, 0, 300, 200);
    ASSERT_TRUE(PumpUntil(*app, [&] { return viewer->Buffer().FrameCount() > 1; }));
    for (int i = 0; i < 20; ++i)
        app->Loop().HandleMessage(10);
    EXPECT_EQ(2, viewer->Buffer().FrameCount());
}

// A form that will cover the screen: while its OnShow holds the loop (as the start message does), the
// hidden viewer draws one frame at the screen's size that is not shown; the first frame shown is then at
// that size all over, not an earlier size's frame in a corner.
TEST_F(GLSceneViewerOnX11, TheFirstFrameIsPreparedWhileHiddenAndShownAtTheFinalSize) {
    TCountingViewer* viewer = nullptr;
    TForm* form = NewViewerForm(977, 641, viewer);
    auto* scene = new TGLScene(form);
    auto* camera = scene->Cameras().AddNewChild<TGLCamera>();
    camera->Position().SetPoint(0, 0, 5);
    // Far behind the camera: the first frame draws nothing of it, but its geometry is still taken for picks.
    auto* cube = scene->Objects().AddNewChild<TGLCube>();
    cube->Position().SetPoint(0, 0, 50);
    viewer->SetCamera(camera);
    viewer->Buffer().SetBackgroundColor(static_cast<TColor>(0x00336699));
    viewer->HandleNeeded();
    form->SetWindowState(wsMaximized);
    const TSize screen = app->Loop().WindowSystem().ScreenSize();
    bool preparedInOnShow = false, pickPreparedInOnShow = false, geometryTakenInOnShow = false;
    int framesInOnShow = -1;
    TRectangle viewportInOnShow;
    form->SetOnShow([&](TObject*) {
        preparedInOnShow = PumpUntil(*app, [&] { return viewer->Buffer().FirstFramePrepared(); });
        pickPreparedInOnShow = viewer->Buffer().SelectionPrepared();
        geometryTakenInOnShow = cube->PickGeometry() != nullptr;
        framesInOnShow = viewer->Buffer().FrameCount();
        viewportInOnShow = viewer->Buffer().Viewport();
    });
    form->Show();
    EXPECT_TRUE(preparedInOnShow);
    // The first pick's set-up is paid with the hidden frame: from the cube's geometry, with no selection
    // pass.
    EXPECT_TRUE(pickPreparedInOnShow);
    EXPECT_TRUE(geometryTakenInOnShow);
    EXPECT_EQ(0, viewer->Buffer().SelectionPasses());
    EXPECT_EQ(0, framesInOnShow);
    EXPECT_EQ(screen.cx, viewportInOnShow.Width);
    EXPECT_EQ(screen.cy, viewportInOnShow.Height);
    ASSERT_TRUE(PumpUntil(*app, [&] { return viewer->Buffer().FrameCount() > 0; }));

    // The first frame's clear colour reaches the far corner of the screen.
    Display* display = X11Display();
    XSync(display, False);
    XImage* image = XGetImage(display, DefaultRootWindow(display), screen.cx - 2, screen.cy - 2, 1, 1,
                              AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    const unsigned long pixel = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    EXPECT_EQ(1, viewer->Buffer().FrameCount());
    EXPECT_EQ(0x996633ul, pixel & 0xFFFFFFul);
}

// The frame prepared while hidden is what the first paint shows, for the cost of a swap, and the next paint
// draws the scene as it is then (a cube that moved into view meanwhile; the buffer hears nothing of the
// scene before its first frame). A frame drawn with other settings or at another size is never shown:
// then the first paint draws.
TEST_F(GLSceneViewerOnX11, TheFirstPaintShowsThePreparedFrameOnlyWhileItStillHolds) {
    struct Case {
        const char* name;
        std::function<void(TForm&, TCountingViewer&)> afterPreparing;
        bool preparedShown;
    };
    const TColor background = static_cast<TColor>(0x00336699), other = static_cast<TColor>(0x00224466);
    const Case cases[] = {
        {"nothing but the scene changed", [](TForm&, TCountingViewer&) {}, true},
        {"another background colour",
         [&](TForm&, TCountingViewer& v) { v.Buffer().SetBackgroundColor(other); }, false},
        {"another size", [](TForm& f, TCountingViewer&) { f.SetBounds(0, 0, 300, 200); }, false},
    };
    const TSize screen = app->Loop().WindowSystem().ScreenSize();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TCountingViewer* viewer = nullptr;
        TForm* form = NewViewerForm(977, 641, viewer);
        auto* scene = new TGLScene(form);
        auto* camera = scene->Cameras().AddNewChild<TGLCamera>();
        camera->Position().SetPoint(0, 0, 5);
        auto* cube = scene->Objects().AddNewChild<TGLCube>();
        cube->Position().SetPoint(0, 0, 50);
        viewer->SetCamera(camera);
        viewer->Buffer().SetBackgroundColor(background);
        viewer->HandleNeeded();
        form->SetWindowState(wsMaximized);
        bool prepared = false;
        form->SetOnShow([&](TObject*) {
            prepared = PumpUntil(*app, [&] { return viewer->Buffer().PreparedFrameWaiting(); });
            // Into the middle of the view, after the frame was prepared.
            cube->Position().SetPoint(0, 0, 0);
            c.afterPreparing(*form, *viewer);
        });
        form->Show();
        ASSERT_TRUE(prepared);
        EXPECT_EQ(c.preparedShown, viewer->Buffer().PreparedFrameWaiting());
        ASSERT_TRUE(PumpUntil(*app, [&] { return viewer->paints > 0; }));
        const TSize size{viewer->Width(), viewer->Height()};
        const auto middle = [&] {
            Display* display = X11Display();
            XSync(display, False);
            XImage* image = XGetImage(display, DefaultRootWindow(display), size.cx / 2, size.cy / 2, 1, 1,
                                      AllPlanes, ZPixmap);
            if (image == nullptr) return 0ul;
            const unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFFul;
            XDestroyImage(image);
            return pixel;
        };
        if (c.preparedShown) {
            // The prepared frame, at the size of the whole screen: the background where the cube is now.
            EXPECT_EQ(0, viewer->Buffer().FrameCount());
            EXPECT_EQ(screen.cx, size.cx);
            EXPECT_EQ(0x996633ul, middle());
        } else {
            EXPECT_EQ(1, viewer->Buffer().FrameCount());
        }
        ASSERT_TRUE(PumpUntil(*app, [&] { return viewer->Buffer().FrameCount() > 0; }));
        app->ProcessMessages();
        // After the prepared frame, one frame drawn.
        if (c.preparedShown) {
            EXPECT_EQ(1, viewer->Buffer().FrameCount());
        }
        const unsigned long now = middle();
        EXPECT_NE(0x996633ul, now);
        EXPECT_NE(0x664422ul, now);
        delete form;
        app->ProcessMessages();
    }
}

// A move without a change of size still reports the size to the viewer once more (a posted size report),
// which passes it on to the buffer.
TEST_F(GLSceneViewerOnX11, AMoveReportsTheSizeAgain) {
    TCountingViewer* viewer = nullptr;
    TForm* form = NewViewerForm(160, 120, viewer);
    form->Show();
    ASSERT_TRUE(PumpUntil(*app, [&] { return viewer->Buffer().FrameCount() > 0; }));
    app->ProcessMessages();
    const std::size_t before = viewer->resizes.size();
    form->SetBounds(40, 30, 160, 120);
    viewer->Invalidate();
    ASSERT_TRUE(PumpUntil(*app, [&] { return viewer->resizes.size() > before; }));
    EXPECT_EQ(160, viewer->resizes.back().cx);
    EXPECT_EQ(120, viewer->resizes.back().cy);
    EXPECT_EQ(160, viewer->Buffer().Viewport().Width);
    EXPECT_EQ(120, viewer->Buffer().Viewport().Height);
    // Painting again where it stands reports nothing more.
    app->ProcessMessages();
    const std::size_t after = viewer->resizes.size();
    const int frames = viewer->Buffer().FrameCount();
    viewer->Buffer().DamageWhole();
    viewer->Invalidate();
    ASSERT_TRUE(PumpUntil(*app, [&] { return viewer->Buffer().FrameCount() > frames; }));
    app->ProcessMessages();
    EXPECT_EQ(after, viewer->resizes.size());
}

// A viewer of no size paints nothing and draws no frame; its buffer keeps a viewport of one pixel.
TEST_F(GLSceneViewerOnX11, AZeroSizeViewerDrawsNoFrame) {
    auto* form = new TForm(app.get());
    form->SetBorderStyle(bsNone);
    form->SetBounds(0, 0, 100, 80);
    auto* viewer = new TCountingViewer(form);
    viewer->SetParent(form);
    viewer->SetBounds(0, 0, 0, 0);
    form->Show();
    viewer->HandleNeeded();
    ASSERT_TRUE(viewer->Buffer().HasContext());
    viewer->Invalidate();
    ASSERT_TRUE(PumpUntil(*app, [&] { return viewer->paints > 0; }));
    app->ProcessMessages();
    EXPECT_EQ(0, viewer->Buffer().FrameCount());
    EXPECT_EQ(1, viewer->Buffer().Viewport().Width);
    EXPECT_EQ(1, viewer->Buffer().Viewport().Height);
}

// When the toolkit announces that a window tree is about to be destroyed, the viewer's context is gone
// already (the window-system's own tracking of the context's window is only the safety net behind it).
TEST_F(GLSceneViewerOnX11, TheContextGoesBeforeItsWindow) {
    auto* form = new TForm(app.get());
    form->SetBounds(0, 0, 64, 64);
    auto* viewer = new TGLSceneViewer(form);
    viewer->SetParent(form);
    viewer->SetBounds(0, 0, 64, 64);
    viewer->HandleNeeded();
    ASSERT_TRUE(viewer->Buffer().HasContext());
    const int contextsWithViewer = ContextManager().ContextCount();
    int announced = 0;
    int contextsWhenAnnounced = -1;
    bool hadContextWhenAnnounced = true;
    const int hook = AddWindowDestroyHook([&](TWindowHandle) {
        if (announced++ > 0) return;
        hadContextWhenAnnounced = viewer->Buffer().HasContext();
        contextsWhenAnnounced = ContextManager().ContextCount();
    });
    delete form; // destroys the form's window tree
    RemoveWindowDestroyHook(hook);
    EXPECT_GE(announced, 1);
    EXPECT_FALSE(hadContextWhenAnnounced);
    EXPECT_EQ(contextsWithViewer - 1, contextsWhenAnnounced);
    EXPECT_EQ(nullptr, CurrentGLContext());
}

// A render event that destroys the viewer's window, or makes it again (as a nested loop closing it would):
// the frame in progress ends without errors and without touching the context again; a new window brings a
// new context and frames.
TEST_F(GLSceneViewerOnX11, TheWindowDestroyedOrRemadeDuringAFrameEndsTheFrameCleanly) {
    for (bool remade : {false, true}) {
        SCOPED_TRACE(remade ? "window made again" : "window destroyed");
        TCountingViewer* viewer = nullptr;
        TForm* form = NewViewerForm(120, 90, viewer);
        bool done = false;
        int frames = 0;
        viewer->SetBeforeRender([&](TObject*) {
            ++frames;
            if (done) return;
            done = true;
            if (remade)
                viewer->RecreateWnd();
            else
                viewer->DestroyHandle();
            EXPECT_FALSE(viewer->Buffer().HasContext());
        });
        static int xErrors = 0;
        xErrors = 0;
        XSync(X11Display(), False);
        XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) {
            ++xErrors;
            return 0;
        });
        form->Show();
        ASSERT_TRUE(PumpUntil(*app, [&] { return done; }));
        app->ProcessMessages();
        XSync(X11Display(), False);
        XSetErrorHandler(previous);
        EXPECT_EQ(0, xErrors);
        EXPECT_FALSE(viewer->Buffer().Rendering());
        EXPECT_EQ(nullptr, CurrentGLContext());

        if (!remade) {
            EXPECT_EQ(0, viewer->Buffer().FrameCount());
            viewer->HandleNeeded();
        }
        ASSERT_TRUE(PumpUntil(*app, [&] { return viewer->Buffer().FrameCount() > 0; }));
        EXPECT_TRUE(viewer->Buffer().HasContext());
        EXPECT_EQ(2, frames);
        delete form;
    }
}

} // namespace
