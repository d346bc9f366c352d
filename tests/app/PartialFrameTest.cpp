// Frames that draw only what changed, on the showcase with Mesa on the test's X server: after each kind of
// change the window shows byte for byte what a whole frame of the same scene shows, with each way of
// presenting a part forced in turn; a change the buffer can place draws no more than the changed object's
// screen box, one it cannot place draws everything, and a paint without a change draws nothing.
// GoogleTest before Xlib, whose macros (None, Bool) would break it.
#include "tests/Source/Platform/GLDisplayTest.h"

#include "Source/GLScene.h"
#include "Source/GLTexture.h"
#include "Toolkit/Pictures.h"
#include "app/MainForm.h"
#include "tests/app/QuietShowcase.h"
// Xlib last: its macros would break the headers above.
#include "Toolkit/X11/X11Display.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

const char* PathName(TGLPartialPresent path) {
    switch (path) {
    case ppNone:
        return "FullFrames";
    case ppCopySubBuffer:
        return "CopySubBuffer";
    case ppBufferAge:
        return "BufferAge";
    case ppCopyToFront:
        return "CopyToFront";
    }
    return "?";
}

class PartialFrames : public GLDisplayTest, public ::testing::WithParamInterface<TGLPartialPresent> {
protected:
    void SetUp() override {
        GLDisplayTest::SetUp();
        if (IsSkipped()) return;
        app->CreateForm(form);
        QuietenShowcase(*form);
        form->Show();
        ASSERT_NE(Buffer().RenderingContext(), nullptr);
        Buffer().ForcePartialPresent(GetParam());
        // The first frames settle the window's size in the driver.
        for (int i = 0; i < 3; ++i)
            WholeFrame();
    }

    TGLSceneBuffer& Buffer() { return form->GLSceneViewer1->Buffer(); }

    // Paints the viewer once and waits for its frame.
    void Paint() {
        const int before = Buffer().FrameCount();
        form->GLSceneViewer1->Invalidate();
        ASSERT_TRUE(PumpUntil(*app, [&] { return Buffer().FrameCount() > before; }));
        app->ProcessMessages();
    }

    // What the viewer's window shows, read from the X server.
    std::vector<std::uint32_t> Shown() {
        Display* display = X11Display();
        XSync(display, False);
        const TRectangle& vp = Buffer().Viewport();
        XImage* image = XGetImage(display, form->GLSceneViewer1->Handle(), 0, 0, static_cast<unsigned>(vp.Width),
                                  static_cast<unsigned>(vp.Height), AllPlanes, ZPixmap);
        std::vector<std::uint32_t> pixels;
        if (image == nullptr) return pixels;
        pixels.reserve(static_cast<std::size_t>(vp.Width) * static_cast<std::size_t>(vp.Height));
        for (int y = 0; y < vp.Height; ++y)
            for (int x = 0; x < vp.Width; ++x)
                pixels.push_back(static_cast<std::uint32_t>(XGetPixel(image, x, y) & 0xFFFFFFu));
        XDestroyImage(image);
        return pixels;
    }

    std::vector<std::uint32_t> WholeFrame() {
        Buffer().DamageWhole();
        Paint();
        EXPECT_FALSE(Buffer().LastFramePartial());
        return Shown();
    }

    std::string Difference(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
        if (a.size() != b.size()) return "sizes differ";
        const int width = Buffer().Viewport().Width;
        int count = 0;
        std::size_t first = 0;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (a[i] != b[i] && count++ == 0) first = i;
        return std::to_string(count) + " pixels differ, the first at " + std::to_string(first % width) + ", " +
               std::to_string(first / width);
    }

    // The screen box (window coordinates, origin bottom-left) of the object's own box with the last frame's
    // view, and a pixel's rounding around it.
    TDamageRect ScreenBox(const TGLBaseSceneObject& object) {
        const TMatrix4x4 toClip = vg::Multiply(vg::Multiply(object.WorldTransform(), Buffer().ModelViewMatrix()),
                                               Buffer().ProjectionMatrix());
        const THomogVec4 h = object.UnscaledHalfExtents();
        const TRectangle& vp = Buffer().Viewport();
        double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
        for (int c = 0; c < 8; ++c) {
            const THomogVec4 clip = vg::Transform(
                {(c & 1) ? h.x : -h.x, (c & 2) ? h.y : -h.y, (c & 4) ? h.z : -h.z, 1}, toClip);
            const double x = (clip.x / clip.w + 1) / 2 * vp.Width, y = (clip.y / clip.w + 1) / 2 * vp.Height;
            x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
        }
        return {static_cast<std::int32_t>(std::floor(x0)) - 3, static_cast<std::int32_t>(std::floor(y0)) - 3,
                static_cast<std::int32_t>(std::ceil(x1)) + 3, static_cast<std::int32_t>(std::ceil(y1)) + 3};
    }

    TForm1* form = nullptr;
};

TEST_P(PartialFrames, TheWindowShowsWhatAWholeFrameShows) {
    // What each change may draw: no more than one object's box, everything, or either (several objects
    // far apart; an object gone from a group, which the buffer may place by the group's old box).
    enum TExpect { eBox, eWhole, eEither };
    struct Change {
        const char* what;
        std::function<void(TForm1&)> apply;
        TExpect expect;
        std::function<const TGLBaseSceneObject*(TForm1&)> object;
    };
    const auto none = [](TForm1&) -> const TGLBaseSceneObject* { return nullptr; };
    TGLCube* added = nullptr;
    const Change changes[] = {
        {"the sphere turned", [](TForm1& f) { f.GLSphere1->SetTurnAngle(f.GLSphere1->TurnAngle() - 7); }, eBox,
         [](TForm1& f) { return f.GLSphere1; }},
        {"a tablet half-way through a flip", [](TForm1& f) { f.GLCube14->SetTurnAngle(40); }, eBox,
         [](TForm1& f) { return f.GLCube14; }},
        {"a tablet's picture replaced",
         [](TForm1& f) { f.GLCube5->Material().Texture().SetImage(&f.GLCube2->Material().Texture().Image()); },
         eBox, [](TForm1& f) { return f.GLCube5; }},
        {"the sphere and a tablet together",
         [](TForm1& f) {
             f.GLSphere1->SetTurnAngle(f.GLSphere1->TurnAngle() - 1);
             f.GLCube30->SetTurnAngle(90);
         },
         eEither, none},
        {"the sky turned", [](TForm1& f) { f.GLEarthSkyDome1->SetTurnAngle(30); }, eWhole, none},
        {"the camera moved", [](TForm1& f) { f.GLCamera1->Position().SetPoint(0, 0.1f, -2); }, eWhole, none},
        {"a light changed", [](TForm1& f) { f.GLLightSource2->Diffuse().SetRGBA({0.5f, 0.2f, 0.2f, 1}); }, eWhole,
         none},
        {"an object added",
         [&added](TForm1& f) {
             added = f.GLScene1->Objects().AddNewChild<TGLCube>();
             added->Position().SetPoint(0.3f, 0.2f, 0);
         },
         eWhole, none},
        {"an object removed", [&added](TForm1&) { delete added; }, eWhole, none},
        {"a tablet removed", [](TForm1& f) { delete f.GLCube20; }, eEither, none},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        // Where the object stood, and below where it stands.
        TDamageRect box;
        if (change.expect == eBox) box = ScreenBox(*change.object(*form));
        change.apply(*form);
        ASSERT_TRUE(Buffer().HasDamage());
        Paint();
        const bool partial = Buffer().LastFramePartial();
        const TDamageRect drawn = Buffer().LastFrameRect();
        const std::vector<std::uint32_t> shown = Shown();
        const std::vector<std::uint32_t> whole = WholeFrame();
        ASSERT_FALSE(shown.empty());
        EXPECT_TRUE(shown == whole) << Difference(shown, whole);
        if (change.expect == eWhole || GetParam() == ppNone) {
            EXPECT_FALSE(partial);
        }
        if (change.expect == eBox) {
            EXPECT_EQ(GetParam() != ppNone, partial);
            if (partial) {
                EXPECT_TRUE(box.United(ScreenBox(*change.object(*form))).Contains(drawn))
                    << drawn.Left << "," << drawn.Bottom << " " << drawn.Right << "," << drawn.Top;
            }
        }
    }
}

// What the window system lost is drawn again, and only that; a paint without any change draws nothing.
TEST_P(PartialFrames, AnExposeDrawsWhatItNamesAndAPaintWithoutChangesNothing) {
    const std::vector<std::uint32_t> before = Shown();
    const int frames = Buffer().FrameCount();
    form->GLSceneViewer1->Invalidate();
    app->ProcessMessages();
    EXPECT_EQ(frames, Buffer().FrameCount());

    // A window mapped over part of the viewer and taken away again: the server has no copy of what it hid.
    Display* display = X11Display();
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = 0xFF00FF;
    const Window cover = XCreateWindow(display, DefaultRootWindow(display), 100, 120, 150, 90, 0, CopyFromParent,
                                       InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
    XMapRaised(display, cover);
    XSync(display, False);
    XDestroyWindow(display, cover);
    XSync(display, False);
    ASSERT_TRUE(PumpUntil(*app, [&] { return Buffer().FrameCount() > frames; }));
    app->ProcessMessages();
    const std::vector<std::uint32_t> after = Shown();
    EXPECT_TRUE(before == after) << Difference(before, after);
    if (GetParam() != ppNone) {
        EXPECT_TRUE(Buffer().LastFramePartial());
        EXPECT_TRUE((TDamageRect{90, Buffer().Viewport().Height - 220, 260, Buffer().Viewport().Height - 110}
                         .Contains(Buffer().LastFrameRect())));
    }
}

// The window resized: a whole frame at the new size.
TEST_P(PartialFrames, AResizeDrawsEverything) {
    form->SetBounds(0, 0, 640, 480);
    ASSERT_TRUE(PumpUntil(*app, [&] { return Buffer().Viewport().Width == 640; }));
    Paint();
    EXPECT_FALSE(Buffer().LastFramePartial());
    form->GLSphere1->SetTurnAngle(form->GLSphere1->TurnAngle() + 3);
    Paint();
    const std::vector<std::uint32_t> shown = Shown();
    EXPECT_TRUE(shown == WholeFrame()) << "after a resize";
}

// A swap with the back buffer's age is tested with a stub context's ages (GLSceneBufferTest): the software
// driver here does not tell the age.
INSTANTIATE_TEST_SUITE_P(EachWay, PartialFrames, ::testing::Values(ppCopySubBuffer, ppCopyToFront, ppNone),
                         [](const ::testing::TestParamInfo<TGLPartialPresent>& info) { return PathName(info.param); });

} // namespace
