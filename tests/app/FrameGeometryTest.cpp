// The showcase's frames with their immediate blocks drawn from client arrays show exactly the pixels of
// the same frames sent call by call, with Mesa on the test's X server: as loaded and after each kind of
// change a frame can bring (a tablet turned mid-flip, the sphere turned, the sky's colours, a tablet's
// picture, a tablet's shape), and in a viewer whose context was made again.
// GoogleTest before Xlib, whose macros (None, Bool) would break it.
#include "tests/Source/Platform/GLDisplayTest.h"

#include "Source/GLFrameGeometry.h"
#include "Source/GLTexture.h"
#include "Toolkit/Pictures.h"
#include "app/MainForm.h"
#include "tests/app/QuietShowcase.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

namespace {

class FrameGeometry : public GLDisplayTest {
protected:
    void SetUp() override {
        GLDisplayTest::SetUp();
        if (IsSkipped()) return;
        app->CreateForm(form);
        QuietenShowcase(*form);
        form->Show();
        // The first frame on screen may still be at the viewer's first size.
        Frame();
    }

    TGLSceneBuffer& Buffer() { return form->GLSceneViewer1->Buffer(); }

    TReadBackFrame Frame() {
        const TRectangle& viewport = Buffer().Viewport();
        return RenderAndReadBack(*app, *form, *form->GLSceneViewer1, viewport.Width, viewport.Height);
    }

    // The frame sent call by call, then the same frame from arrays: byte for byte the same, and every
    // block of the scene drawn from arrays.
    void ExpectSamePixelsFromArrays(const char* what) {
        SCOPED_TRACE(what);
        Buffer().SetDrawsImmediateFromArrays(false);
        const TReadBackFrame sent = Frame();
        ASSERT_FALSE(sent.rgba.empty());
        Buffer().SetDrawsImmediateFromArrays(true);
        const TReadBackFrame arrays = Frame();
        ASSERT_EQ(sent.rgba.size(), arrays.rgba.size());
        EXPECT_TRUE(sent.rgba == arrays.rgba) << Difference(sent, arrays);
        // The sky's bands and fans and the 36 tablets at least (and the stars, when the sun is low enough).
        EXPECT_GE(Buffer().FrameGeometry().ArrayBlocks(), 25 + 36);
        EXPECT_EQ(0, Buffer().FrameGeometry().SentBlocks());
    }

    static std::string Difference(const TReadBackFrame& a, const TReadBackFrame& b) {
        int count = 0, firstX = -1, firstY = -1;
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x)
                if (std::memcmp(a.Pixel(x, y), b.Pixel(x, y), 4) != 0 && count++ == 0) {
                    firstX = x;
                    firstY = y;
                }
        return std::to_string(count) + " pixels differ, the first at " + std::to_string(firstX) + ", " +
               std::to_string(firstY);
    }

    TForm1* form = nullptr;
};

TEST_F(FrameGeometry, ArraysShowThePixelsOfTheBlocksSentCallByCall) {
    struct Change {
        const char* what;
        std::function<void(TForm1&)> apply;
    };
    const Change changes[] = {
        {"the scene as loaded", [](TForm1&) {}},
        {"a tablet half-way through a flip", [](TForm1& f) { f.GLCube14->SetTurnAngle(40); }},
        {"the sphere turned", [](TForm1& f) { f.GLSphere1->SetTurnAngle(f.GLSphere1->TurnAngle() - 7); }},
        {"the sky's colours", [](TForm1& f) { f.GLEarthSkyDome1->SetSunElevation(25); }},
        {"a tablet's picture",
         [](TForm1& f) {
             TBitmap bitmap(8, 8, pf24bit);
             for (int y = 0; y < 8; ++y)
                 for (int x = 0; x < 8 * 3; ++x)
                     bitmap.ScanLine(y)[x] = static_cast<std::uint8_t>(x * 11 + y * 29);
             dynamic_cast<TGLPictureImage&>(f.GLCube5->Material().Texture().Image())
                 .Picture()
                 .SetGraphic(&bitmap);
         }},
        {"a tablet's shape", [](TForm1& f) { f.GLCube9->SetCubeDepth(f.GLCube9->CubeDepth() * 3); }},
    };
    for (const Change& change : changes) {
        change.apply(*form);
        ExpectSamePixelsFromArrays(change.what);
    }
}

// The viewer's window and context made again: the new context's frames from arrays show the same pixels.
TEST_F(FrameGeometry, AContextMadeAgainDrawsFromArraysAlike) {
    Buffer().SetDrawsImmediateFromArrays(false);
    const TReadBackFrame sent = Frame();
    Buffer().SetDrawsImmediateFromArrays(true);
    form->GLSceneViewer1->RecreateWnd();
    ASSERT_TRUE(PumpUntil(*app, [&] { return Buffer().HasContext(); }));
    const TReadBackFrame arrays = Frame();
    EXPECT_TRUE(sent.rgba == arrays.rgba) << Difference(sent, arrays);
    EXPECT_GE(Buffer().FrameGeometry().ArrayBlocks(), 25 + 36);
}

} // namespace
