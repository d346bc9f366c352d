// Geometry picks against the selection pass on small scenes of what the showcase does not show (Mesa on
// the test's X server): sub-object names, face-culling state a geometry leaves behind, stars moved without
// a report, points and lines (axes, wire cubes, stars outside the bands), a region of no size, a sphere
// seen from outside with inside-facing normals, a camera range changed between picks, and the depth of a
// hit cut by the far plane. Each compares whole hit lists: objects, names and depths.
// GoogleTest before Xlib, whose macros (None, Bool) would break it.
#include "tests/Source/Platform/GLDisplayTest.h"

#include "Source/GLObjects.h"
#include "Source/GLScene.h"
#include "Source/GLSkydome.h"
#include "Source/Platform/GLSceneViewer.h"

#include <cmath>
#include <functional>
#include <sstream>
#include <string>

namespace {

constexpr int kWidth = 400, kHeight = 300;
constexpr double kDepthTolerance = 1e-6;

// Two unit squares side by side in the z = 0 plane, each in both windings (one faces the eye whatever
// the culling), the left one under sub-name 7 and the right one under 8.
class TNamedParts : public TGLBaseSceneObject {
    TABLETS_CLASS(TNamedParts)
public:
    using TGLBaseSceneObject::TGLBaseSceneObject;
    void BuildGeometry(TRenderContextInfo&) override {
        gl::PushName(7);
        Square(-1.1f);
        gl::LoadName(8);
        Square(0.1f);
        gl::PopName();
    }
    static void Square(float left) {
        gl::Begin(GL_QUADS);
        for (const int* order : {kForward, kBackward})
            for (int i = 0; i < 4; ++i)
                gl::Vertex3f(left + kCorners[order[i]][0], kCorners[order[i]][1], 0);
        gl::End();
    }

private:
    static constexpr float kCorners[4][2] = {{0, -0.5f}, {1, -0.5f}, {1, 0.5f}, {0, 0.5f}};
    static constexpr int kForward[4] = {0, 1, 2, 3};
    static constexpr int kBackward[4] = {3, 2, 1, 0};
};

// Issues only face-culling state, and leaves it changed.
class TFaceStateLeaver : public TGLBaseSceneObject {
    TABLETS_CLASS(TFaceStateLeaver)
public:
    using TGLBaseSceneObject::TGLBaseSceneObject;
    std::function<void()> leave;
    void BuildGeometry(TRenderContextInfo&) override { leave(); }
};

std::string Describe(const TGLPickList& list) {
    std::ostringstream out;
    for (int i = 0; i < list.Count(); ++i) {
        const TPickRecord& hit = list.Hit(i);
        out << (hit.HitTarget != nullptr ? hit.HitTarget->ClassName() : "-");
        for (const std::int32_t name : hit.HitNames)
            out << "." << name;
        out << "[" << hit.NearDepth << "," << hit.FarDepth << "] ";
    }
    return out.str();
}

class PickAgainstSelection : public GLDisplayTest {
protected:
    void SetUp() override {
        GLDisplayTest::SetUp();
        if (IsSkipped()) return;
        form = NewViewerForm(kWidth, kHeight, viewer);
        scene = new TGLScene(form);
        auto* target = scene->Objects().AddNewChild<TGLDummyCube>();
        camera = scene->Cameras().AddNewChild<TGLCamera>();
        camera->Position().SetPoint(0, 0, -4);
        camera->SetTargetObject(target);
        viewer->SetCamera(camera);
    }

    // Shown, with one frame drawn: the viewer has its context and size, as at a press in the program.
    void Start() {
        const int before = Buffer().FrameCount();
        form->Show();
        // A whole frame: a paint draws only what changed since the last one.
        viewer->Buffer().DamageWhole();
        viewer->Invalidate();
        ASSERT_TRUE(PumpUntil(*app, [&] { return Buffer().FrameCount() > before; }));
    }

    TGLSceneBuffer& Buffer() { return viewer->Buffer(); }

    void Frame() {
        const int before = Buffer().FrameCount();
        // A whole frame: a paint draws only what changed since the last one.
        viewer->Buffer().DamageWhole();
        viewer->Invalidate();
        ASSERT_TRUE(PumpUntil(*app, [&] { return Buffer().FrameCount() > before; }));
    }

    void ExpectStarsPickedWhereTheyAreNow(TGLSkyDome& sky);

    // The selection pass's hits over `rect`, after checking that the geometry pick gives the same ones.
    std::unique_ptr<TGLPickList> ExpectSameHits(const TRect& rect) {
        SCOPED_TRACE("rect " + std::to_string(rect.Left) + "," + std::to_string(rect.Top) + "," +
                     std::to_string(rect.Right) + "," + std::to_string(rect.Bottom));
        Buffer().SetPickMethod(pmSelectionPass);
        std::unique_ptr<TGLPickList> want = Buffer().ObjectsInRect(rect, 8);
        Buffer().SetPickMethod(pmGeometry);
        const std::unique_ptr<TGLPickList> got = Buffer().ObjectsInRect(rect, 8);
        const std::string both = "\nselection " + Describe(*want) + "\ngeometry  " + Describe(*got);
        EXPECT_EQ(want->Count(), got->Count()) << both;
        for (int i = 0; i < std::min(want->Count(), got->Count()); ++i) {
            const TPickRecord& a = want->Hit(i);
            const TPickRecord& b = got->Hit(i);
            EXPECT_EQ(a.HitTarget, b.HitTarget) << "hit " << i << both;
            EXPECT_EQ(a.HitNames, b.HitNames) << "hit " << i << both;
            EXPECT_NEAR(a.NearDepth, b.NearDepth, kDepthTolerance) << "hit " << i << both;
            // This Mesa writes the far plane's depth as 0 (AHitCutByTheFarPlaneEndsAtDepthOne): read as 1.
            const float wantFar = a.FarDepth == 0 && a.NearDepth > 0 ? 1.0f : a.FarDepth;
            EXPECT_NEAR(wantFar, b.FarDepth, kDepthTolerance) << "hit " << i << both;
        }
        return want;
    }

    // Small rectangles all over the view.
    void ExpectSameHitsEverywhere(int step, int size) {
        for (int y = 0; y < kHeight; y += step)
            for (int x = 0; x < kWidth; x += step) {
                ExpectSameHits(TRect{x, y, x + size, y + size});
                if (HasFailure()) return;
            }
    }

    // The pixel of a direction from the eye (a star's place), as the last frame's matrices show it.
    std::pair<int, int> PixelOfDirection(const TAffineVec3& direction) {
        const THomogVec4 eye = Buffer().EyePosition();
        const THomogVec4 world{eye.x + direction.x * 10, eye.y + direction.y * 10, eye.z + direction.z * 10,
                               1};
        const THomogVec4 view = vg::Transform(world, Buffer().ModelViewMatrix());
        const THomogVec4 clip = vg::Transform(view, Buffer().ProjectionMatrix());
        return {static_cast<int>((clip.x / clip.w + 1) / 2 * kWidth),
                static_cast<int>((1 - (clip.y / clip.w + 1) / 2) * kHeight)};
    }

    TForm* form = nullptr;
    TGLSceneViewer* viewer = nullptr;
    TGLScene* scene = nullptr;
    TGLCamera* camera = nullptr;
};

TEST_F(PickAgainstSelection, SubObjectNamesComeOutAsTheSelectionPassWritesThem) {
    auto* parts = scene->Objects().AddNewChild<TNamedParts>();
    auto* behind = scene->Objects().AddNewChild<TGLCube>();
    behind->Position().SetPoint(0, 0, 2);
    behind->SetCubeWidth(4);
    Start();
    for (const TRect& rect : {TRect{0, 0, kWidth, kHeight},
                              TRect{kWidth / 2 - 30, kHeight / 2 - 2, kWidth / 2 - 26, kHeight / 2 + 2}}) {
        const std::unique_ptr<TGLPickList> want = ExpectSameHits(rect);
        bool named = false;
        for (int i = 0; i < want->Count(); ++i)
            named |= want->Hit(i).HitTarget == parts && !want->Hit(i).HitNames.empty();
        EXPECT_TRUE(named) << "the pass wrote no sub-names: " << Describe(*want);
    }
}

// An object's geometry changes the front face or culling and leaves it so; the cube after it is hit with
// that state in the pass (its back faces, or all its faces), and so in the geometry pick.
TEST_F(PickAgainstSelection, FaceStateAGeometryLeavesHoldsForTheObjectsAfterIt) {
    struct Case {
        const char* what;
        std::function<void()> leave;
    };
    const Case cases[] = {
        {"front faces clockwise", [] { gl::FrontFace(GL_CW); }},
        {"culling off", [] { gl::Disable(GL_CULL_FACE); }},
        {"front faces culled", [] { gl::CullFace(GL_FRONT); }},
    };
    auto* leaver = scene->Objects().AddNewChild<TFaceStateLeaver>();
    auto* cube = scene->Objects().AddNewChild<TGLCube>();
    cube->SetTurnAngle(30);
    cube->SetPitchAngle(20);
    leaver->leave = [] {};
    Start();
    ASSERT_TRUE(Buffer().FaceCulling());
    const std::unique_ptr<TGLPickList> plain = ExpectSameHits(TRect{0, 0, kWidth, kHeight});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        leaver->leave = c.leave;
        leaver->ReportStructureChange();
        // A frame first: it sets culling on again, as the program's frames between presses do.
        // A whole frame: a paint draws only what changed since the last one.
        viewer->Buffer().DamageWhole();
        viewer->Invalidate();
        const int before = Buffer().FrameCount();
        ASSERT_TRUE(PumpUntil(*app, [&] { return Buffer().FrameCount() > before; }));
        const std::unique_ptr<TGLPickList> changed = ExpectSameHits(TRect{0, 0, kWidth, kHeight});
        ExpectSameHits(TRect{kWidth / 2 - 2, kHeight / 2 - 2, kWidth / 2 + 2, kHeight / 2 + 2});
        // The state made a difference to the cube's hit.
        ASSERT_EQ(1, changed->Count());
        EXPECT_NE(plain->Hit(0).FarDepth, changed->Hit(0).FarDepth);
    }
}

// Stars are moved, added and taken away with nothing reported: a press where a star is now picks the
// sky, where one was picks nothing, both ways.
// Both with the sky's geometry issued each time and through its display list.
TEST_F(PickAgainstSelection, StarsMovedWithoutAReportArePickedWhereTheyAreNow) {
    Start();
    for (const bool listed : {false, true}) {
        SCOPED_TRACE(listed ? "through the list" : "issued each time");
        auto* sky = scene->Objects().AddNewChild<TGLSkyDome>();
        if (listed) sky->SetOptions({});
        ExpectStarsPickedWhereTheyAreNow(*sky);
        delete sky;
    }
}

void PickAgainstSelection::ExpectStarsPickedWhereTheyAreNow(TGLSkyDome& dome) {
    TGLSkyDome* sky = &dome;
    sky->Bands().Clear();
    // The dome's zenith (+z) is straight ahead of the camera: stars high up are in view.
    TSkyDomeStar* star = sky->Stars().Add();
    star->SetDec(84);
    star->SetColor(0xFFFFFF);
    Frame();
    const auto around = [](std::pair<int, int> p) {
        return TRect{p.first - 3, p.second - 3, p.first + 4, p.second + 4};
    };
    struct Step {
        const char* what;
        std::function<void()> change;
    };
    const Step steps[] = {
        {"as placed", [] {}},
        {"moved", [&] { star->SetDec(80); }},
        {"moved along", [&] { star->SetRA(20); }},
        {"a second star",
         [&] {
             TSkyDomeStar* second = sky->Stars().Add();
             second->SetRA(180);
             second->SetDec(83);
             second->SetColor(0xFFFFFF);
         }},
        {"the first taken away", [&] { sky->Stars().Delete(0); }},
    };
    std::vector<std::pair<int, int>> places;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        Frame();
        for (int i = 0; i < sky->Stars().Count(); ++i) {
            const TSkyDomeStar& s = *sky->Stars().Items(i);
            const float ra = s.RA() * 3.14159265f / 180, dec = s.Dec() * 3.14159265f / 180;
            places.push_back(PixelOfDirection(
                {std::cos(ra) * std::cos(dec), std::sin(ra) * std::cos(dec), std::sin(dec)}));
        }
        for (const auto& place : places) {
            ASSERT_TRUE(place.first > 4 && place.first < kWidth - 4 && place.second > 4 &&
                        place.second < kHeight - 4)
                << place.first << ", " << place.second;
            ExpectSameHits(around(place));
        }
    }
    // Where the remaining star is, the sky is hit.
    Buffer().SetPickMethod(pmGeometry);
    EXPECT_EQ(1, Buffer().ObjectsInRect(around(places.back()), 8)->Count());
}

// A region without width or height gives the pick matrix nothing to narrow: the whole view, both ways.
TEST_F(PickAgainstSelection, ARegionOfNoSizePicksAsTheSelectionPass) {
    auto* cube = scene->Objects().AddNewChild<TGLCube>();
    cube->Position().SetPoint(1, 0.5f, 0);
    auto* sphere = scene->Objects().AddNewChild<TGLSphere>();
    sphere->Position().SetPoint(-1, -0.5f, 1);
    Start();
    const int x = kWidth / 3, y = kHeight / 2;
    for (const TRect& rect : {TRect{x, y, x, y}, TRect{x, y, x + 6, y}, TRect{x, y, x, y + 6},
                              TRect{x + 6, y + 6, x, y}, TRect{x + 6, y, x, y}}) {
        const std::unique_ptr<TGLPickList> want = ExpectSameHits(rect);
        if (rect.Left == rect.Right || rect.Top == rect.Bottom) {
            EXPECT_EQ(2, want->Count()) << "the whole view";
        }
    }
}

// Lines and points: a cube's axes (drawn by the traversal itself), a wire cube, and stars where the sky has
// no band, over small regions all across the view and around each star.
TEST_F(PickAgainstSelection, PointsAndLinesHitAsTheSelectionPass) {
    auto* sky = scene->Objects().AddNewChild<TGLSkyDome>();
    sky->Bands().Clear();
    TSkyDomeBand* low = sky->Bands().Add();
    low->SetStartAngle(0);
    low->SetStopAngle(40); // out of view: the camera looks at the zenith
    std::vector<std::pair<int, int>> stars;
    for (int i = 0; i < 6; ++i) {
        TSkyDomeStar* star = sky->Stars().Add();
        star->SetRA(static_cast<float>(i * 60 + 10));
        star->SetDec(static_cast<float>(76 + 2 * i));
    }
    auto* cube = scene->Objects().AddNewChild<TGLCube>();
    cube->Position().SetPoint(-1, 0.5f, 0);
    cube->SetCubeWidth(0.3f);
    cube->SetCubeHeight(0.3f);
    cube->SetCubeDepth(0.3f);
    cube->SetTurnAngle(25);
    cube->SetShowAxes(true);
    auto* wire = scene->Objects().AddNewChild<TGLDummyCube>();
    wire->SetVisibleAtRunTime(true);
    wire->SetCubeSize(1.2f);
    wire->Position().SetPoint(1, -0.3f, 0.5f);
    wire->SetTurnAngle(30);
    wire->SetPitchAngle(15);
    Start();
    ExpectSameHitsEverywhere(20, 6);
    int found = 0;
    for (int i = 0; i < sky->Stars().Count(); ++i) {
        const TSkyDomeStar& s = *sky->Stars().Items(i);
        const float ra = s.RA() * 3.14159265f / 180, dec = s.Dec() * 3.14159265f / 180;
        const auto [x, y] =
            PixelOfDirection({std::cos(ra) * std::cos(dec), std::sin(ra) * std::cos(dec), std::sin(dec)});
        if (x < 3 || y < 3 || x >= kWidth - 3 || y >= kHeight - 3) continue;
        const std::unique_ptr<TGLPickList> want = ExpectSameHits(TRect{x - 2, y - 2, x + 3, y + 3});
        for (int h = 0; h < want->Count(); ++h)
            found += want->HitObject(h) == sky ? 1 : 0;
    }
    EXPECT_GE(found, 4) << "stars in view";
}

// A sphere with inside-facing normals seen from outside: its front faces are the far ones while it draws,
// and the front face is as before again for the cube after it.
TEST_F(PickAgainstSelection, AnInsideFacingSphereHitsAsTheSelectionPass) {
    auto* sphere = scene->Objects().AddNewChild<TGLSphere>();
    sphere->SetNormalDirection(ndInside);
    sphere->Position().SetPoint(-0.6f, 0, 0);
    auto* cube = scene->Objects().AddNewChild<TGLCube>();
    cube->Position().SetPoint(0.8f, 0.2f, 0);
    cube->SetTurnAngle(35);
    Start();
    const std::unique_ptr<TGLPickList> all = ExpectSameHits(TRect{0, 0, kWidth, kHeight});
    EXPECT_EQ(2, all->Count());
    ExpectSameHitsEverywhere(25, 8);
}

// The sky is scaled to the camera's range, and the far plane cuts what lies beyond it: picks after each
// change of range hit as the selection pass.
TEST_F(PickAgainstSelection, ACameraRangeChangedBetweenPicksHitsAsTheSelectionPass) {
    scene->Objects().AddNewChild<TGLSkyDome>();
    auto* cube = scene->Objects().AddNewChild<TGLCube>();
    cube->Position().SetPoint(0.5f, 0, 3);
    cube->SetCubeDepth(2);
    auto* sphere = scene->Objects().AddNewChild<TGLSphere>();
    sphere->Position().SetPoint(-1, 0, 1);
    Start();
    for (const float range : {100.0f, 6.5f, 20.0f, 3.0f}) {
        SCOPED_TRACE("range " + std::to_string(range));
        camera->SetDepthOfView(range);
        ExpectSameHits(TRect{0, 0, kWidth, kHeight});
        ExpectSameHitsEverywhere(40, 10);
    }
}

// A hit that reaches the far plane ends at depth 1: the record's greatest value, 2^32 - 1, as OpenGL
// scales window depths. (This Mesa writes 0 there instead: its float product 1.0f * 4294967295.0f rounds to
// 2^32, which wraps when made an integer.)
TEST_F(PickAgainstSelection, AHitCutByTheFarPlaneEndsAtDepthOne) {
    camera->SetDepthOfView(5);
    // A long slab just below the eye, seen from above, from near the camera to well past the far plane
    // (at about z = 1).
    auto* slab = scene->Objects().AddNewChild<TGLCube>();
    slab->Position().SetPoint(0, -0.3f, 3);
    slab->SetCubeWidth(2);
    slab->SetCubeHeight(0.02f);
    slab->SetCubeDepth(12); // z from -3 to 9
    Start();
    const TRect middle{0, 0, kWidth, kHeight};
    Buffer().SetPickMethod(pmGeometry);
    const int passes = Buffer().SelectionPasses();
    const std::unique_ptr<TGLPickList> hits = Buffer().ObjectsInRect(middle, 8);
    EXPECT_EQ(passes, Buffer().SelectionPasses());
    ASSERT_EQ(1, hits->Count());
    EXPECT_EQ(1.0f, hits->Hit(0).FarDepth);
    EXPECT_LT(hits->Hit(0).NearDepth, 1.0f);
    Buffer().SetPickMethod(pmSelectionPass);
    const std::unique_ptr<TGLPickList> pass = Buffer().ObjectsInRect(middle, 8);
    ASSERT_EQ(1, pass->Count());
    EXPECT_NEAR(hits->Hit(0).NearDepth, pass->Hit(0).NearDepth, kDepthTolerance);
    EXPECT_TRUE(pass->Hit(0).FarDepth == 1.0f || pass->Hit(0).FarDepth == 0.0f) << pass->Hit(0).FarDepth;
}

} // namespace
