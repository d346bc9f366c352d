// The showcase drawn by the shader pipeline on a core-profile context against the same scene drawn by the
// driver's fixed function, with Mesa on the test's X server (on Windows, the system's OpenGL): as loaded and
// after each kind of change a frame can bring (a tablet mid-flip, the sphere turned, the sky's colours, the
// sun below the horizon, a tablet's picture), and after the pipeline's context was made again. Per channel,
// at most 2 levels apart on 99.5 % of the pixels and at most 8 anywhere. GoogleTest before Xlib, whose macros
// (None, Bool) would break it.
#include "tests/Source/Platform/GLDisplayTest.h"

#include "Source/GLES/GLESPipeline.h"
#include "Source/GLTexture.h"
#include "Toolkit/Pictures.h"
#include "app/MainForm.h"
#include "tests/app/QuietShowcase.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace {

class ShaderPipeline : public GLDisplayTest {
protected:
    void SetUp() override {
        GLDisplayTest::SetUp();
        if (IsSkipped()) return;
        app->CreateForm(form);
        QuietenShowcase(*form);
        form->Show();
        // The first frame on screen may still be at the viewer's first size.
        Frame();
        // Asked with the viewer's (driver) context current: WGL looks entry points up only for one.
        TGLContext& context = *Buffer().RenderingContext();
        context.MakeCurrent();
        const bool found = GLESPipelineEntryPointsFound();
        context.DoneCurrent();
        if (!found) GTEST_SKIP() << "the driver has no programmable pipeline";
    }

    TGLSceneBuffer& Buffer() { return form->GLSceneViewer1->Buffer(); }

    TReadBackFrame Frame(const char* name = nullptr) {
        const TRectangle& viewport = Buffer().Viewport();
        return RenderAndReadBack(*app, *form, *form->GLSceneViewer1, viewport.Width, viewport.Height, name);
    }

    // The viewer's context made again, drawn by the pipeline or by the driver.
    void Use(bool pipeline) {
        if (Buffer().ShaderPipeline() == pipeline && Buffer().HasContext()) return;
        Buffer().SetShaderPipeline(pipeline);
        form->GLSceneViewer1->RecreateWnd();
        ASSERT_TRUE(PumpUntil(*app, [&] { return Buffer().HasContext(); }));
    }

    // Whether the viewer's context is a core-profile one with the pipeline's table, or the driver's own.
    void ExpectDrawnBy(bool pipeline) {
        TGLContext& context = *Buffer().RenderingContext();
        context.MakeCurrent();
        const std::string engine = reinterpret_cast<const char*>(gl::GetString(GL_VERSION));
        GLint profile = 0;
        RealGLEntryPoints().glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
        context.DoneCurrent();
        EXPECT_EQ(pipeline, engine == "1.1 shader pipeline") << engine;
        EXPECT_EQ(pipeline, (profile & GL_CONTEXT_CORE_PROFILE_BIT) != 0);
    }

    struct TDifference {
        double within2 = 1; // the share of channels at most 2 apart
        int largest = 0;
        int largestX = -1, largestY = -1;
    };
    static TDifference Compare(const TReadBackFrame& a, const TReadBackFrame& b) {
        TDifference d;
        long within = 0, all = 0;
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x)
                for (int k = 0; k < 3; ++k) {
                    const int diff = std::abs(int(a.Pixel(x, y)[k]) - int(b.Pixel(x, y)[k]));
                    ++all;
                    if (diff <= 2) ++within;
                    if (diff > d.largest) {
                        d.largest = diff;
                        d.largestX = x;
                        d.largestY = y;
                    }
                }
        d.within2 = all > 0 ? double(within) / double(all) : 0;
        return d;
    }

    // The scene as it stands, drawn by both: within the tolerance, and the pipeline drew it.
    void ExpectAlike(const char* what) {
        SCOPED_TRACE(what);
        Use(false);
        const TReadBackFrame driver = Frame("driver");
        ExpectDrawnBy(false);
        Use(true);
        const TReadBackFrame pipeline = Frame("pipeline");
        ExpectDrawnBy(true);
        ASSERT_FALSE(driver.rgba.empty());
        ASSERT_EQ(driver.rgba.size(), pipeline.rgba.size());
        const TDifference d = Compare(driver, pipeline);
        EXPECT_GE(d.within2, 0.995) << "channels within 2 levels";
        EXPECT_LE(d.largest, 8) << "at " << d.largestX << ", " << d.largestY;
    }

    TForm1* form = nullptr;
};

TEST_F(ShaderPipeline, DrawsTheShowcaseAsTheDriversFixedFunction) {
    struct Change {
        const char* what;
        std::function<void(TForm1&)> apply;
    };
    const Change changes[] = {
        {"the scene as loaded", [](TForm1&) {}},
        {"a tablet half-way through a flip", [](TForm1& f) { f.GLCube14->SetTurnAngle(40); }},
        {"the sphere turned", [](TForm1& f) { f.GLSphere1->SetTurnAngle(f.GLSphere1->TurnAngle() - 7); }},
        {"the sky's colours", [](TForm1& f) { f.GLEarthSkyDome1->SetSunElevation(25); }},
        {"the sun below the horizon (the stars at full brightness)",
         [](TForm1& f) { f.GLEarthSkyDome1->SetSunElevation(-20); }},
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
    };
    for (const Change& change : changes) {
        change.apply(*form);
        ExpectAlike(change.what);
    }
}

// The pipeline's context made again (its pipeline with it) draws the scene alike.
TEST_F(ShaderPipeline, AContextMadeAgainDrawsAlike) {
    Use(false);
    const TReadBackFrame driver = Frame();
    Use(true);
    Frame();
    form->GLSceneViewer1->RecreateWnd();
    ASSERT_TRUE(PumpUntil(*app, [&] { return Buffer().HasContext(); }));
    const TReadBackFrame pipeline = Frame();
    ExpectDrawnBy(true);
    const TDifference d = Compare(driver, pipeline);
    EXPECT_GE(d.within2, 0.995);
    EXPECT_LE(d.largest, 8) << "at " << d.largestX << ", " << d.largestY;
}

} // namespace
