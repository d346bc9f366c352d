// The camera: projection styles and the values they compute, the view with and without a target, the
// field of view, property rules and destruction notices. OpenGL is the recording table.
#include "Source/GLObjects.h"
#include "tests/Source/SceneTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

namespace {

// Members are built in declaration order, so the recording table exists before the scene and
// camera are built, and it is destroyed after them.
class CameraTest : public ::testing::Test {
protected:
    TGLRecordingTable rec;
    TComponent form{nullptr};
    TGLScene scene{&form};
    TGLCamera* camera = scene.Cameras().AddNewChild<TGLCamera>();
};

// Compares the call's scalar arguments one by one within a tolerance. The ASSERT on the argument
// count only returns from this helper, not from the calling test.
void ExpectArgs(const std::vector<double>& expected, const TGLCall& call, double tolerance = 1e-6) {
    const std::vector<double> actual = ScalarArgs(call);
    ASSERT_EQ(expected.size(), actual.size()) << call.Text();
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(expected[i], actual[i], tolerance) << call.Text() << " argument " << i;
}

TEST_F(CameraTest, PerspectiveFollowsFocalLengthResolutionAndViewport) {
    // Each case sets one property on a fresh camera and gives the expected glFrustum bounds, the
    // near and far planes, and ViewPortRadius for an output size and viewport.
    struct Case {
        const char* what;
        std::function<void(TGLCamera&)> set;
        int w, h;
        TRectangle vp;
        double left, right, bottom, top, nearPlane, farPlane, radius;
    };
    // Worked from the table: 640 x 480 gives bounds of ±0.5 by ±0.375 (480/640 = 0.75) with far =
    // near + 100. Doubling the focal length doubles the near plane (0.5905512 to 1.1811024) and
    // halves the radius. On a 1024-wide output, the near plane is 640/1024 of the 640-wide one:
    // 0.5905512 × 0.625 = 0.3690945.
    const std::vector<Case> cases = {
        {"640 x 480",
         [](TGLCamera&) {},
         640,
         480,
         {0, 0, 640, 480},
         -0.5,
         0.5,
         -0.375,
         0.375,
         0.5905512,
         100.5905512,
         1.0583333},
        {"480 x 640: the larger side spans the same angle",
         [](TGLCamera&) {},
         480,
         640,
         {0, 0, 480, 640},
         -0.375,
         0.375,
         -0.5,
         0.5,
         0.5905512,
         100.5905512,
         1.0583333},
        {"the built-in camera on 1024 x 768",
         [](TGLCamera&) {},
         1024,
         768,
         {0, 0, 1024, 768},
         -0.5,
         0.5,
         -0.375,
         0.375,
         0.3690945,
         100.3690945,
         1.6933},
        {"double focal length: twice the near plane, same bounds",
         [](TGLCamera& c) { c.SetFocalLength(100); },
         640,
         480,
         {0, 0, 640, 480},
         -0.5,
         0.5,
         -0.375,
         0.375,
         1.1811024,
         101.1811024,
         0.5291667},
        {"near plane bias moves the near plane, not the angle",
         [](TGLCamera& c) { c.SetNearPlaneBias(2); },
         640,
         480,
         {0, 0, 640, 480},
         -1,
         1,
         -0.75,
         0.75,
         1.1811024,
         101.1811024,
         1.0583333},
        {"scene scale narrows the bounds",
         [](TGLCamera& c) { c.SetSceneScale(2); },
         640,
         480,
         {0, 0, 640, 480},
         -0.25,
         0.25,
         -0.1875,
         0.1875,
         0.5905512,
         100.5905512,
         0.5291667},
        {"depth of view moves the far plane",
         [](TGLCamera& c) { c.SetDepthOfView(10); },
         640,
         480,
         {0, 0, 640, 480},
         -0.5,
         0.5,
         -0.375,
         0.375,
         0.5905512,
         10.5905512,
         1.0583333},
        {"the left half of the viewport is the left half of the frustum",
         [](TGLCamera&) {},
         640,
         480,
         {0, 0, 320, 480},
         -0.5,
         0,
         -0.375,
         0.375,
         0.5905512,
         100.5905512,
         0.6350},
    };
    // Each camera is owned by the form and is outside the scene. The recording is cleared after
    // the setter, so only ApplyProjection's calls are checked.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TGLCamera cam(&form);
        c.set(cam);
        rec.Clear();
        cam.ApplyProjection(c.vp, c.w, c.h, 96);
        const std::vector<TGLCall> frustum = rec.Named("glFrustum");
        ASSERT_EQ(1u, frustum.size());
        ExpectArgs({c.left, c.right, c.bottom, c.top, c.nearPlane, c.farPlane}, frustum[0]);
        EXPECT_NEAR(c.nearPlane, cam.NearPlane(), 1e-6);
        EXPECT_NEAR(c.radius, cam.ViewPortRadius(), 1e-4);
    }
}

TEST_F(CameraTest, TheBuiltInCameraSeesAboutOneHundredSevenDegreesAcross) {
    camera->ApplyProjection({0, 0, 1024, 768}, 1024, 768, 96);
    // atan(0.5 / 0.3690945) is about 53.56°, and doubled that gives 107.13°.
    const double halfAngle = std::atan(0.5 / camera->NearPlane());
    EXPECT_NEAR(107.13, 2 * halfAngle * 180 / std::numbers::pi, 0.01);
}

TEST_F(CameraTest, OtherStylesProjectTheirOwnWay) {
    camera->SetCameraStyle(csOrthogonal);
    camera->ApplyProjection({0, 0, 640, 480}, 640, 480, 96);
    ASSERT_EQ(1u, rec.Named("glOrtho").size());
    // 100 / focal length scales the orthogonal box: one unit per half viewport width at f = 50.
    ExpectArgs({-1, 1, -0.75, 0.75, 0.5905512, 100.5905512}, rec.Named("glOrtho")[0]);
    EXPECT_NEAR(1.25 / 0.5905512, camera->ViewPortRadius(), 1e-5);

    rec.Clear();
    camera->SetCameraStyle(csOrtho2D);
    camera->ApplyProjection({0, 0, 640, 480}, 640, 480, 96);
    // Ortho2D maps the pixel rectangle directly and sets fixed values: a near plane of -1 and a
    // radius of 400.
    EXPECT_EQ(std::vector<std::string>{"gluOrtho2D(0, 640, 0, 480)"}, rec.Texts());
    EXPECT_EQ(-1.0f, camera->NearPlane());
    EXPECT_EQ(400.0f, camera->ViewPortRadius());

    rec.Clear();
    camera->SetCameraStyle(csInfinitePerspective);
    camera->ApplyProjection({0, 0, 640, 480}, 640, 480, 96);
    const std::vector<TGLCall> mult = rec.Named("glMultMatrixf");
    ASSERT_EQ(1u, mult.size());
    const TMatrix4x4 p = MatrixArg(mult[0]);
    const float n = 0.5905512f;
    // The infinite-perspective matrix uses an epsilon of 0.0001 in its depth terms in place of a
    // far plane.
    const TMatrix4x4 expected{
        {{2 * n, 0, 0, 0}, {0, 2 * n / 0.75f, 0, 0}, {0, 0, 0.0001f - 1, -1}, {0, 0, (0.0001f - 2) * n, 0}}};
    EXPECT_TRUE(MatrixNear(p, expected));
    // The far-plane term comes from double arithmetic rounded once (a 600-pixel side is a case where
    // single-precision steps would round differently).
    rec.Clear();
    camera->ApplyProjection({0, 0, 600, 450}, 600, 450, 96);
    EXPECT_EQ(static_cast<float>((static_cast<double>(0.0001f) - 2) * camera->NearPlane()),
              MatrixArg(rec.Named("glMultMatrixf").at(0))[3][2]);
}

TEST_F(CameraTest, ACustomProjectionIsTheHandlersAndKeepsTheNearPlane) {
    camera->ApplyProjection({0, 0, 640, 480}, 640, 480, 96);
    const float nearPlane = camera->NearPlane();
    camera->SetCameraStyle(csCustom);
    rec.Clear();
    float radiusSeen = 0;
    // Before the handler runs, radius already holds 400. The handler's assignment becomes
    // ViewPortRadius. Neither a GL call nor a near-plane change follows.
    camera->SetOnCustomPerspective([&](const TRectangle& vp, int w, int h, int dpi, float& radius) {
        EXPECT_EQ(320, vp.Width);
        EXPECT_EQ(640, w);
        EXPECT_EQ(480, h);
        EXPECT_EQ(72, dpi);
        radiusSeen = radius;
        radius = 7;
    });
    camera->ApplyProjection({0, 0, 320, 480}, 640, 480, 72);
    EXPECT_EQ(400.0f, radiusSeen);
    EXPECT_EQ(7.0f, camera->ViewPortRadius());
    EXPECT_EQ(nearPlane, camera->NearPlane());
    EXPECT_TRUE(rec.Texts().empty());
}

TEST_F(CameraTest, AnEmptyOutputOrAnUnknownStyleLeavesNoProjection) {
    // A zero width or height returns before anything is computed, so the near plane and radius
    // stay at 0.
    camera->ApplyProjection({0, 0, 0, 480}, 0, 480, 96);
    camera->ApplyProjection({0, 0, 640, 0}, 640, 0, 96);
    EXPECT_TRUE(rec.Texts().empty());
    EXPECT_EQ(0.0f, camera->NearPlane());
    EXPECT_EQ(0.0f, camera->ViewPortRadius());

    // 7 is outside the five styles but still a value the type can hold.
    camera->SetCameraStyle(static_cast<TGLCameraStyle>(7));
    // ADD_FAILURE marks the case in which no assertion is thrown.
    try {
        camera->ApplyProjection({0, 0, 640, 480}, 640, 480, 96);
        ADD_FAILURE();
    } catch (const EAssertionFailed& e) {
        EXPECT_STREQ("Assertion failure", e.what());
    }
    // The bounds and the near plane were computed before the style was looked at.
    EXPECT_NEAR(0.5905512, camera->NearPlane(), 1e-6);
    EXPECT_TRUE(rec.Texts().empty());
}

TEST_F(CameraTest, ATargetedCameraLooksAtItsTargetWhateverItsDirection) {
    auto* target = scene.Objects().AddNewChild<TGLDummyCube>();
    camera->Position().SetPoint(0, 0, -2);
    camera->Direction().SetVector(1, 0, 0);
    // The target's position (the origin) becomes gluLookAt's centre. LastDirection is the unit
    // vector from the eye at z = -2 to the target, and the view does not mark the geometry as
    // changed.
    camera->SetTargetObject(target);
    camera->ApplyView();
    EXPECT_EQ(std::vector<std::string>{"gluLookAt(0, 0, -2, 0, 0, 0, 0, 1, 0)"}, rec.Texts());
    EXPECT_EQ((THomogVec4{0, 0, 1, 0}), camera->LastDirection());
    EXPECT_FALSE(camera->Changes().Contains(ncGeometry));

    // Without its target the camera uses its own direction again.
    rec.Clear();
    delete target;
    EXPECT_EQ(nullptr, camera->TargetObject());
    // With the target gone, the centre is the position plus the direction: (0, 0, -2) + (1, 0, 0).
    camera->ApplyView();
    EXPECT_EQ(std::vector<std::string>{"gluLookAt(0, 0, -2, 1, 0, -2, 0, 1, 0)"}, rec.Texts());
    EXPECT_EQ((THomogVec4{1, 0, 0, 0}), camera->LastDirection());
}

TEST_F(CameraTest, AnUntargetedCameraLooksAlongItsDirectionInItsParentsFrame) {
    auto* rig = scene.Objects().AddNewChild<TGLDummyCube>();
    rig->Position().SetPoint(5, 0, 0);
    rig->SetTurnAngle(90); // the rig's z axis now points along +x
    auto* mounted = rig->AddNewChild<TGLCamera>();
    mounted->Position().SetPoint(0, 0, 1);
    rec.Clear();
    mounted->ApplyView();
    // At the rig's (0, 0, 1), looking down the rig's -z, which is world -x.
    const std::vector<TGLCall> look = rec.Named("gluLookAt");
    ASSERT_EQ(1u, look.size());
    // The looser tolerance absorbs float rounding from the rig's 90-degree turn.
    ExpectArgs({6, 0, 0, 5, 0, 0, 0, 1, 0}, look[0], 1e-5);
    EXPECT_TRUE(VecNear(mounted->LastDirection(), {-1, 0, 0, 0}));
}

TEST_F(CameraTest, FieldOfViewAndFocalLengthConvert) {
    // At the default focal length of 50, a 641-pixel side spans 162.2659°. Setting that angle back
    // from a focal length of 20 recovers 50, which checks the conversion both ways.
    EXPECT_NEAR(162.2659, camera->FieldOfViewFor(641), 1e-4);
    camera->SetFocalLength(20);
    camera->SetFieldOfViewFor(162.2659f, 641);
    EXPECT_NEAR(50, camera->FocalLength(), 1e-3);
}

TEST_F(CameraTest, PropertiesReplaceInvalidValuesAndReportOnlyChanges) {
    struct Case {
        const char* what;
        std::function<void(TGLCamera&)> set;
        std::function<float(const TGLCamera&)> get;
        float expected;
        bool reports;
    };
    // Invalid values are replaced: a negative focal length becomes 1, and a zero bias or zero
    // scene scale becomes 1. A change is reported only when the stored value actually differs, so
    // a zero bias or zero scale replaced by the default 1 reports nothing, while a negative scene
    // scale is kept and reported.
    const std::vector<Case> cases = {
        {"negative focal length", [](TGLCamera& c) { c.SetFocalLength(-5); },
         [](const TGLCamera& c) { return c.FocalLength(); }, 1, true},
        {"same focal length", [](TGLCamera& c) { c.SetFocalLength(50); },
         [](const TGLCamera& c) { return c.FocalLength(); }, 50, false},
        {"zero near plane bias", [](TGLCamera& c) { c.SetNearPlaneBias(0); },
         [](const TGLCamera& c) { return c.NearPlaneBias(); }, 1, false},
        {"negative scene scale", [](TGLCamera& c) { c.SetSceneScale(-2); },
         [](const TGLCamera& c) { return c.SceneScale(); }, -2, true},
        {"zero scene scale", [](TGLCamera& c) { c.SetSceneScale(0); },
         [](const TGLCamera& c) { return c.SceneScale(); }, 1, false},
        {"depth of view", [](TGLCamera& c) { c.SetDepthOfView(30); },
         [](const TGLCamera& c) { return c.DepthOfView(); }, 30, true},
    };
    int reports = 0;
    TGLSceneBuffer buffer(nullptr);
    buffer.SetOnChange([&](TObject*) { ++reports; });
    TStubContextClass stub;
    // A stub context on handle 1 lets RenderFrame run, so the buffer is hooked to each case's
    // camera before the count is reset.
    buffer.CreateContextOn(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TGLCamera* cam = scene.Cameras().AddNewChild<TGLCamera>();
        buffer.SetCamera(cam);
        buffer.RenderFrame(); // registers the buffer and brings the camera's transforms up to date
        reports = 0;
        c.set(*cam);
        EXPECT_EQ(c.expected, c.get(*cam));
        EXPECT_EQ(c.reports ? 1 : 0, reports);
        delete cam;
    }
    // Locals are destroyed in reverse order, so the context is destroyed here while the stub
    // declared after the buffer still exists.
    buffer.DestroyContext();
}

} // namespace
