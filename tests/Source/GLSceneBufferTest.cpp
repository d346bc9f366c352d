// The scene buffer: requested context values, the frame pipeline's calls, statistics, failures and the
// change reports of its settings. OpenGL is the recording table; the context is a fake platform class.
#include "Source/GLSceneBuffer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Source/GLExtensions.h"
#include "Source/GLObjects.h"
#include "Source/GLScene.h"
#include "Source/GLSceneCamera.h"
#include "Source/GLTexture.h"
#include "Source/OpenGLRecording.h"
#include "tests/Source/StubGLContext.h"

namespace {

class GLSceneBufferTest : public ::testing::Test {
protected:
    void SetUp() override {
        rec.SetString(GL_VERSION, "1.5 stub");
        buffer.SetOnChange([this](TObject*) { ++changes; });
        buffer.SetOnStructuralChange([this](TObject*) { ++structuralChanges; });
    }
    void TearDown() override { buffer.DestroyContext(); }

    TStubContext::TRegistration stub;
    TGLRecordingTable rec;
    TGLSceneBuffer buffer{nullptr};
    int changes = 0;
    int structuralChanges = 0;
};

TEST_F(GLSceneBufferTest, SizeIsNeverBelowOnePixel) {
    struct Case {
        int w, h, wantW, wantH;
    };
    for (const Case& c : {Case{0, 0, 1, 1}, Case{-5, 10, 1, 10}, Case{640, 480, 640, 480}}) {
        buffer.SetSize(c.w, c.h);
        EXPECT_EQ(c.wantW, buffer.Viewport().Width);
        EXPECT_EQ(c.wantH, buffer.Viewport().Height);
    }
}

TEST_F(GLSceneBufferTest, RequestedContextValuesFollowTheSettings) {
    struct Case {
        const char* what;
        std::function<void(TGLSceneBuffer&)> set;
        int color, depth, stencil, alpha;
        bool doubleBuffered, stereo;
    };
    const std::vector<Case> cases = {
        {"defaults", [](TGLSceneBuffer&) {}, 24, 24, 0, 0, true, false},
        {"no colour buffer", [](TGLSceneBuffer& b) { b.SetContextOptions({roNoColorBuffer}); }, 0, 24, 0, 0,
         false, false},
        {"stencil, alpha, stereo",
         [](TGLSceneBuffer& b) {
             b.SetContextOptions({roDoubleBuffer, roStencilBuffer, roDestinationAlpha, roStereo});
         },
         24, 24, 8, 8, true, true},
        {"16-bit colour, 32-bit depth",
         [](TGLSceneBuffer& b) {
             b.SetColorDepth(cd16bits);
             b.SetDepthPrecision(dp32bits);
         },
         16, 32, 0, 0, true, false},
        {"float colour", [](TGLSceneBuffer& b) { b.SetColorDepth(cdFloat128bits); }, 128, 24, 0, 0, true,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TGLSceneBuffer b(nullptr);
        c.set(b);
        std::unique_ptr<TGLContext> context = b.NewRequestedContext();
        EXPECT_EQ(c.color, context->ColorBits());
        EXPECT_EQ(c.depth, context->DepthBits());
        EXPECT_EQ(c.stencil, context->StencilBits());
        EXPECT_EQ(c.alpha, context->AlphaBits());
        EXPECT_EQ(0, context->AuxBuffers());
        EXPECT_EQ(c.doubleBuffered, context->Options().Contains(soDoubleBuffered));
        EXPECT_EQ(c.stereo, context->Options().Contains(soStereo));
    }
}

TEST_F(GLSceneBufferTest, NoContextClassMeansAClearFailure) {
    ContextManager().UnregisterContextClass("stub");
    try {
        buffer.CreateContextOn(7);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_STREQ("Failed to create RenderingContext.", e.what());
    }
    EXPECT_FALSE(buffer.HasContext());
    EXPECT_FALSE(buffer.Rendering());
}

TEST_F(GLSceneBufferTest, FailedNativeCreationLeavesNoContext) {
    TStubContext::failCreation = true;
    EXPECT_THROW(buffer.CreateContextOn(7), EOSError);
    EXPECT_FALSE(buffer.HasContext());
    EXPECT_FALSE(buffer.Rendering());
    buffer.RenderFrame(); // without a context a frame does nothing
    EXPECT_EQ(0, rec.Count("glClear"));
}

// A driver older than OpenGL 1.1 is refused, and the context made on it goes: no frame draws with it.
TEST_F(GLSceneBufferTest, OpenGLOlderThanOneOneIsRefusedAndItsContextGoes) {
    rec.SetString(GL_VERSION, "1.0");
    const int contexts = ContextManager().ContextCount();
    EXPECT_THROW(buffer.CreateContextOn(7), EOpenGLError);
    EXPECT_FALSE(buffer.HasContext());
    // Freed, not only forgotten by the buffer: the manager no longer counts it.
    EXPECT_EQ(contexts, ContextManager().ContextCount());
    EXPECT_EQ(nullptr, CurrentGLContext());
    EXPECT_FALSE(buffer.Rendering());
    rec.Clear();
    buffer.RenderFrame();
    EXPECT_EQ(0, rec.Count("glClear"));
}

TEST_F(GLSceneBufferTest, AFrameWithoutCameraSetsStatesClearsAndSwaps) {
    buffer.CreateContextOn(7);
    rec.Clear();
    buffer.RenderFrame();
    const std::vector<std::string> expected = {
        "glLightModelfv(GL_LIGHT_MODEL_AMBIENT, {0.2, 0.2, 0.2, 1})",
        "glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 0)",
        "glEnable(GL_NORMALIZE)",
        "glEnable(GL_DEPTH_TEST)",
        "glEnable(GL_CULL_FACE)",
        "glEnable(GL_LIGHTING)",
        "glDisable(GL_FOG)",
        "glDisable(GL_DITHER)",
        "glDepthFunc(GL_LESS)",
        "glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST)",
        "glShadeModel(GL_SMOOTH)",
        "glClearColor(0.9411765, 0.9411765, 0.9411765, 1)",
        "glClear(GL_DEPTH_BUFFER_BIT | GL_COLOR_BUFFER_BIT)",
    };
    EXPECT_EQ(expected, rec.Texts({"glLightModelfv", "glLightModeli", "glEnable", "glDisable", "glDepthFunc",
                                   "glHint", "glShadeModel", "glClearColor", "glClear"}));
    EXPECT_EQ(1, TStubContext::presents);
    EXPECT_EQ(1, buffer.FrameCount());
    EXPECT_GT(buffer.FrameRate(), 0.0f);
    EXPECT_EQ(nullptr, CurrentGLContext());
}

// A frame prepared without presenting waits in the back buffer until something is drawn over it or it no
// longer matches: another size, a setting changed, the context gone. Presenting it is a swap and no OpenGL
// call, counts no frame, and happens once.
TEST_F(GLSceneBufferTest, APreparedFrameWaitsUntilItNoLongerMatches) {
    struct Case {
        const char* name;
        std::function<void(TGLSceneBuffer&)> then;
        bool waits;
    };
    const Case cases[] = {
        {"nothing", [](TGLSceneBuffer&) {}, true},
        {"the same size again", [](TGLSceneBuffer& b) { b.SetSize(64, 48); }, true},
        {"another size", [](TGLSceneBuffer& b) { b.SetSize(65, 48); }, false},
        {"a setting", [](TGLSceneBuffer& b) { b.SetBackgroundColor(clRed); }, false},
        {"a frame drawn", [](TGLSceneBuffer& b) { b.RenderFrame(); }, false},
        {"the context gone", [](TGLSceneBuffer& b) { b.DestroyContext(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TComponent owner{nullptr};
        TGLScene scene{&owner};
        TGLSceneBuffer b(nullptr);
        b.SetCamera(scene.Cameras().AddNewChild<TGLCamera>());
        b.SetSize(64, 48);
        b.CreateContextOn(7);
        TStubContext::presents = 0;
        b.PrepareFirstFrame();
        ASSERT_TRUE(b.PreparedFrameWaiting());
        EXPECT_EQ(1, TStubContext::presents) << "the hidden window's own swap, before the frame";
        c.then(b);
        EXPECT_EQ(c.waits, b.PreparedFrameWaiting());
        const int framesBefore = b.FrameCount();
        TStubContext::presents = 0;
        rec.Clear();
        EXPECT_EQ(c.waits, b.PresentPreparedFrame());
        // Nothing drawn or set: at most the queries of making the context current.
        for (const TGLCall& call : rec.Calls())
            EXPECT_NE(std::string::npos, call.Text().find("Get")) << call.Text();
        EXPECT_EQ(c.waits ? 1 : 0, TStubContext::presents);
        EXPECT_EQ(framesBefore, b.FrameCount());
        EXPECT_FALSE(b.PresentPreparedFrame());
        EXPECT_FALSE(b.PreparedFrameWaiting());
        EXPECT_EQ(nullptr, CurrentGLContext());
    }
}

// A setting changed by a render event while the hidden frame is drawn: that frame shows the old setting
// and is never presented; the next frame is drawn instead.
TEST_F(GLSceneBufferTest, APreparedFrameDuringWhichASettingChangedIsNotPresented) {
    struct Case {
        const char* name;
        std::function<void(TGLSceneBuffer&)> change;
        bool waits;
    };
    const Case cases[] = {
        {"nothing", [](TGLSceneBuffer&) {}, true},
        {"the same colour again", [](TGLSceneBuffer& b) { b.SetBackgroundColor(b.BackgroundColor()); }, true},
        {"the background colour", [](TGLSceneBuffer& b) { b.SetBackgroundColor(clRed); }, false},
        {"face culling", [](TGLSceneBuffer& b) { b.SetFaceCulling(false); }, false},
        {"anti-aliasing", [](TGLSceneBuffer& b) { b.SetAntiAliasing(aa4x); }, false},
        {"the size", [](TGLSceneBuffer& b) { b.SetSize(32, 32); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TComponent owner{nullptr};
        TGLScene scene{&owner};
        TGLSceneBuffer b(nullptr);
        b.SetCamera(scene.Cameras().AddNewChild<TGLCamera>());
        b.SetSize(64, 48);
        b.CreateContextOn(7);
        b.SetInitiateRendering([&](TObject*, TRenderContextInfo&) { c.change(b); });
        b.PrepareFirstFrame();
        EXPECT_TRUE(b.FirstFramePrepared());
        EXPECT_EQ(c.waits, b.PreparedFrameWaiting());
        TStubContext::presents = 0;
        EXPECT_EQ(c.waits, b.PresentPreparedFrame());
        EXPECT_EQ(c.waits ? 1 : 0, TStubContext::presents);
    }
}

TEST_F(GLSceneBufferTest, ClearMaskAndSwapFollowTheOptions) {
    struct Case {
        TContextOptions options;
        const char* clear;
        int presents;
    };
    for (const Case& c :
         {Case{{roDoubleBuffer, roNoSwapBuffers}, "glClear(GL_DEPTH_BUFFER_BIT | GL_COLOR_BUFFER_BIT)", 0},
          Case{{roNoColorBufferClear, roStencilBuffer},
               "glClear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT)",
               1},
          Case{{roNoColorBuffer}, "glClear(GL_DEPTH_BUFFER_BIT)", 1}}) {
        TGLSceneBuffer b(nullptr);
        b.SetContextOptions(c.options);
        b.CreateContextOn(7);
        TStubContext::presents = 0;
        rec.Clear();
        b.RenderFrame();
        EXPECT_EQ(std::vector<std::string>{c.clear}, rec.Texts({"glClear"}));
        EXPECT_EQ(c.presents, TStubContext::presents);
    }
}

TEST_F(GLSceneBufferTest, AnOpenGLErrorEndsTheFrameCleanly) {
    buffer.CreateContextOn(7);
    int afterRender = 0;
    buffer.SetAfterRender([&](TObject*) { ++afterRender; });
    // The drain at the start of the frame eats the first error; the check after clearing finds the next.
    rec.QueueErrors({GL_INVALID_ENUM, 0, GL_OUT_OF_MEMORY});
    try {
        buffer.RenderFrame();
        FAIL();
    } catch (const EOpenGLError& e) {
        EXPECT_STREQ("out of memory", e.what());
    }
    EXPECT_FALSE(buffer.Rendering());
    EXPECT_EQ(nullptr, CurrentGLContext());
    EXPECT_EQ(0, afterRender);
    EXPECT_EQ(0, TStubContext::presents);
}

// Releasing the context at the end of a step can fail too: that failure reaches the caller like any other,
// unless the step is failing already, and then the step's own failure is the one reported.
TEST_F(GLSceneBufferTest, AFailingReleaseIsReportedUnlessTheStepFailedAlready) {
    struct Case {
        const char* what;
        bool withContext;
        std::function<void(TGLSceneBuffer&)> step;
        bool glError;
        const char* reported;
    };
    const char* released = "Context deactivation failed";
    const std::vector<Case> cases = {
        {"context creation", false, [](TGLSceneBuffer& b) { b.CreateContextOn(7); }, false, released},
        {"size", true, [](TGLSceneBuffer& b) { b.SetSize(20, 10); }, false, released},
        {"frame", true, [](TGLSceneBuffer& b) { b.RenderFrame(); }, false, released},
        {"failing frame", true, [](TGLSceneBuffer& b) { b.RenderFrame(); }, true, "out of memory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TGLSceneBuffer b(nullptr);
        if (c.withContext) b.CreateContextOn(7);
        TStubContext::failRelease = true;
        // The drain at the start of the frame stops at the first 0; the check after clearing finds the error.
        if (c.glError) rec.QueueErrors({0, GL_OUT_OF_MEMORY});
        try {
            c.step(b);
            ADD_FAILURE() << "no failure reported";
        } catch (const Exception& e) {
            EXPECT_STREQ(c.reported, e.what());
        }
        EXPECT_FALSE(b.Rendering());
        TStubContext::failRelease = false;
    }
}

TEST_F(GLSceneBufferTest, SettingsReportChangesOrStructuralChangesOnlyWhenTheyDiffer) {
    struct Case {
        const char* what;
        std::function<void(TGLSceneBuffer&)> set;
        int changes, structural;
    };
    const std::vector<Case> cases = {
        {"background", [](TGLSceneBuffer& b) { b.SetBackgroundColor(clBlack); }, 1, 0},
        {"same background", [](TGLSceneBuffer& b) { b.SetBackgroundColor(clBtnFace); }, 0, 0},
        {"shade model", [](TGLSceneBuffer& b) { b.SetShadeModel(smFlat); }, 1, 0},
        {"lighting", [](TGLSceneBuffer& b) { b.SetLighting(false); }, 1, 0},
        {"ambient", [](TGLSceneBuffer& b) { b.AmbientColor().SetRed(1); }, 1, 0},
        {"anti-aliasing", [](TGLSceneBuffer& b) { b.SetAntiAliasing(aa4x); }, 0, 1},
        {"context options", [](TGLSceneBuffer& b) { b.SetContextOptions({roDoubleBuffer}); }, 0, 1},
        {"same context options",
         [](TGLSceneBuffer& b) {
             b.SetContextOptions({roDoubleBuffer, roRenderToWindow});
         },
         0, 0},
        {"accumulation bits", [](TGLSceneBuffer& b) { b.SetAccumBufferBits(16); }, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TGLSceneBuffer b(nullptr);
        int ch = 0, st = 0;
        b.SetOnChange([&](TObject*) { ++ch; });
        b.SetOnStructuralChange([&](TObject*) { ++st; });
        c.set(b);
        EXPECT_EQ(c.changes, ch);
        EXPECT_EQ(c.structural, st);
    }
}

TEST_F(GLSceneBufferTest, ViewMatrixStackMustBalance) {
    TMatrix4x4 m = IdentityHmgMatrix;
    m[3][0] = 5;
    buffer.PushViewMatrix(m);
    EXPECT_EQ(5.0f, buffer.ModelViewMatrix()[3][0]);
    buffer.PopViewMatrix();
    EXPECT_EQ(IdentityHmgMatrix, buffer.ModelViewMatrix());
    try {
        buffer.PopViewMatrix();
        FAIL();
    } catch (const EAssertionFailed& e) {
        EXPECT_STREQ("Unbalanced PopModelViewMatrix", e.what());
    }
}

} // namespace

namespace {

// With a back buffer of a known age, a frame draws under a scissor what that buffer misses: the changes
// since the last frame and whatever the frames after the buffer's own drew. An unknown age draws all.
TEST_F(GLSceneBufferTest, ABackBufferOfAKnownAgeDrawsWhatItMisses) {
    TComponent owner{nullptr};
    TGLScene scene{&owner};
    auto* left = scene.Objects().AddNewChild<TGLCube>();
    left->Position().SetPoint(-2, 0, 0);
    auto* right = scene.Objects().AddNewChild<TGLCube>();
    right->Position().SetPoint(2, 0, 0);
    auto* camera = scene.Cameras().AddNewChild<TGLCamera>();
    camera->Position().SetPoint(0, 0, 10);
    camera->SetTargetObject(scene.Objects().AddNewChild<TGLDummyCube>());
    TStubContext::backBufferAge = 1;
    buffer.SetCamera(camera);
    buffer.SetSize(400, 300);
    buffer.CreateContextOn(7);
    buffer.RenderFrame();
    ASSERT_FALSE(buffer.LastFramePartial());

    struct Step {
        const char* what;
        TGLCube* turned;
        int age;
        bool partial;
        bool leftHalf, rightHalf; // the drawn part reaches into that half of the viewport
    };
    const Step steps[] = {
        {"the left cube, a buffer of the last frame", left, 1, true, true, false},
        {"the right cube, a buffer of the frame before", right, 2, true, true, true},
        {"the right cube, a buffer of the last frame", right, 1, true, false, true},
        {"an age beyond what is kept", left, 9, false, true, true},
        {"an unknown age", left, 0, false, true, true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.turned->SetTurnAngle(s.turned->TurnAngle() + 10);
        TStubContext::backBufferAge = s.age;
        rec.Clear();
        TStubContext::presents = 0;
        buffer.RenderFrame();
        EXPECT_EQ(s.partial, buffer.LastFramePartial());
        EXPECT_EQ(s.partial ? 1 : 0, rec.Count("glScissor"));
        EXPECT_EQ(1, TStubContext::presents) << "every frame is a swap";
        const TDamageRect& drawn = buffer.LastFrameRect();
        EXPECT_EQ(s.leftHalf, drawn.Left < 200);
        EXPECT_EQ(s.rightHalf, drawn.Right > 200);
    }
}

// A paint of the buffer's frames without a way to present a part keeps the frame's calls as they were:
// no scissor, whatever changed.
TEST_F(GLSceneBufferTest, WithoutAWayToPresentAPartFramesStayWhole) {
    TComponent owner{nullptr};
    TGLScene scene{&owner};
    auto* cube = scene.Objects().AddNewChild<TGLCube>();
    auto* camera = scene.Cameras().AddNewChild<TGLCamera>();
    camera->Position().SetPoint(0, 0, 10);
    buffer.SetCamera(camera);
    buffer.CreateContextOn(7);
    buffer.RenderFrame();
    cube->SetTurnAngle(10);
    EXPECT_TRUE(buffer.HasDamage());
    rec.Clear();
    buffer.RenderFrame();
    EXPECT_FALSE(buffer.LastFramePartial());
    EXPECT_EQ(0, rec.Count("glScissor"));
    EXPECT_FALSE(buffer.HasDamage());
}

} // namespace
