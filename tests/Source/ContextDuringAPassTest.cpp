// The buffer's context destroyed or made again by code that runs inside a frame or a pick (a render event,
// or a nested loop that destroys the viewer's window): the pass in progress ends cleanly, draws nothing more
// with the context that went, and the buffer can take a new context afterwards.
#include "Source/GLScene.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Source/GLScenePicking.h"
#include "tests/Source/SceneTestHelpers.h"

namespace {

class ContextDuringAPass : public StubBufferTest {
protected:
    void SetUp() override {
        StubBufferTest::SetUp();
        cube = scene.Objects().AddNewChild<TGLCube>();
        // The picks here are selection passes, whose context the tests take away.
        buffer.SetPickMethod(pmSelectionPass);
        rec.Clear();
    }

    // Where a pass hands control to code outside the buffer.
    enum THook { hViewerBeforeRender, hBeforeRender, hInitiate, hWrapUp, hPostRender, hAfterRender };
    static void SetHook(TGLSceneBuffer& b, THook hook, std::function<void()> f) {
        TNotifyEvent notify, none;
        TDirectRenderEvent direct, noDirect;
        if (f) {
            notify = [f](TObject*) { f(); };
            direct = [f](TObject*, TRenderContextInfo&) { f(); };
        }
        switch (hook) {
        case hViewerBeforeRender:
            b.SetViewerBeforeRender(notify);
            break;
        case hBeforeRender:
            b.SetBeforeRender(notify);
            break;
        case hInitiate:
            b.SetInitiateRendering(direct);
            break;
        case hWrapUp:
            b.SetWrapUpRendering(direct);
            break;
        case hPostRender:
            b.SetPostRender(notify);
            break;
        case hAfterRender:
            b.SetAfterRender(notify);
            break;
        }
    }
    void SetHook(THook hook, std::function<void()> f) { SetHook(buffer, hook, std::move(f)); }

    TGLCube* cube = nullptr;
};

TEST_F(ContextDuringAPass, DestroyedDuringAFrameTheFrameStopsDrawingAndEndsCleanly) {
    struct Case {
        const char* what;
        THook hook;
        bool cubeDrawn;
    };
    const std::vector<Case> cases = {
        {"viewer's hook", hViewerBeforeRender, false},
        {"BeforeRender", hBeforeRender, false},
        {"InitiateRendering", hInitiate, false},
        {"WrapUpRendering", hWrapUp, true},
        {"PostRender", hPostRender, true},
        {"AfterRender", hAfterRender, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The owner is a running component, for which the published events are called.
        TGLSceneBuffer b(&form);
        b.SetSize(640, 480);
        b.CreateContextOn(1);
        b.SetCamera(camera);
        int changes = 0;
        b.SetOnChange([&](TObject*) { ++changes; });
        TStubContext::presents = 0;
        rec.Clear();
        const int contexts = ContextManager().ContextCount();
        int calls = 0;
        bool hasContextAfterwards = true;
        SetHook(b, c.hook, [&] {
            ++calls;
            b.DestroyContext();
            hasContextAfterwards = b.HasContext();
        });
        EXPECT_NO_THROW(b.RenderFrame());
        EXPECT_EQ(1, calls);
        EXPECT_FALSE(hasContextAfterwards);
        EXPECT_FALSE(b.HasContext());
        EXPECT_FALSE(b.Rendering());
        EXPECT_EQ(nullptr, CurrentGLContext());
        // The context object is gone once the frame has let go of it.
        EXPECT_EQ(contexts - 1, ContextManager().ContextCount());
        // Nothing is shown from a frame whose context went before its swap.
        EXPECT_EQ(c.hook == hAfterRender ? 1 : 0, TStubContext::presents);
        EXPECT_EQ(c.cubeDrawn, rec.Count("glLoadName") + rec.Count("glCallList") + rec.Count("glBegin") > 0);
        // The scene no longer reports to a buffer without a context.
        cube->SetTurnAngle(cube->TurnAngle() + 10);
        EXPECT_EQ(0, changes);

        // A new context, and frames as before.
        SetHook(b, c.hook, {});
        b.CreateContextOn(1);
        TStubContext::presents = 0;
        b.RenderFrame();
        EXPECT_EQ(1, TStubContext::presents);
        cube->SetTurnAngle(cube->TurnAngle() + 10);
        EXPECT_EQ(1, changes);
    }
}

TEST_F(ContextDuringAPass, DestroyedDuringAPickThePickEndsWithoutHits) {
    for (THook hook : {hInitiate, hWrapUp}) {
        SCOPED_TRACE(hook == hInitiate ? "InitiateRendering" : "WrapUpRendering");
        if (!buffer.HasContext()) buffer.CreateContextOn(1);
        rec.SetRenderModeResult(1);
        rec.SetSelectionRecords({1, 0, 0, scene.SelectionName(cube)});
        rec.Clear();
        const int contexts = ContextManager().ContextCount();
        SetHook(hook, [this] { buffer.DestroyContext(); });
        TGLPickList list(poByNearDepth);
        list.AddHit(target, {}, 0, 1);
        EXPECT_NO_THROW(buffer.SelectObjects(TRect{0, 0, 10, 10}, list, 3));
        // The list is left as it was.
        ASSERT_EQ(1, list.Count());
        EXPECT_EQ(target, list.HitObject(0));
        EXPECT_FALSE(buffer.HasContext());
        EXPECT_FALSE(buffer.Rendering());
        EXPECT_EQ(nullptr, CurrentGLContext());
        EXPECT_EQ(contexts - 1, ContextManager().ContextCount());
        // Selection mode ended with the native context; nothing asks OpenGL for the hits afterwards.
        EXPECT_EQ((std::vector<std::string>{"glRenderMode(GL_SELECT)"}), rec.Texts({"glRenderMode"}));
        SetHook(hook, {});
        // ObjectAt on the buffer without a context: nothing, no failure.
        EXPECT_EQ(nullptr, buffer.ObjectAt(5, 5));
    }
}

TEST_F(ContextDuringAPass, CreationDuringAFrameOrAPickIsRefused) {
    for (bool pick : {false, true}) {
        SCOPED_TRACE(pick ? "pick" : "frame");
        TGLContext* before = buffer.RenderingContext();
        std::string message;
        SetHook(hInitiate, [&] {
            try {
                buffer.CreateContextOn(2);
            } catch (const EAssertionFailed& e) {
                message = e.what();
            }
        });
        TStubContext::presents = 0;
        rec.Clear();
        if (pick)
            EXPECT_NO_THROW(buffer.ObjectAt(5, 5));
        else
            EXPECT_NO_THROW(buffer.RenderFrame());
        EXPECT_EQ("Already rendering", message);
        // The pass went on with its own context to the end.
        EXPECT_EQ(before, buffer.RenderingContext());
        EXPECT_EQ(1u, buffer.RenderingContext()->DeviceOf());
        EXPECT_EQ(pick ? 0 : 1, TStubContext::presents);
        EXPECT_GT(rec.Count("glLoadName") + rec.Count("glCallList") + rec.Count("glBegin"), 0);
        EXPECT_FALSE(buffer.Rendering());
        EXPECT_FALSE(buffer.RenderingContext()->IsActive());
        EXPECT_EQ(nullptr, CurrentGLContext());
    }
}

} // namespace
