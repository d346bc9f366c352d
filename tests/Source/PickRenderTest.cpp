// Real picks with Mesa on an X server: the geometry of the built-in content (the earth sky dome, the four
// tilted panels of tablets, the sphere, the camera) built in code, picked at points worked out from the
// camera's own axes, independently of the engine's matrices: a tablet, the sphere, the sky, two tablets
// that overlap on screen, a rectangle over the whole window, and the depth range of a hit that spans
// the whole view.
// GoogleTest before Xlib, whose macros (None, Bool) would break it.
#include "tests/Source/Platform/GLDisplayTest.h"

#include "Source/GLObjects.h"
#include "Source/GLScene.h"
#include "Source/GLSkydome.h"
#include "Source/Platform/GLSceneViewer.h"

#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 1024, kHeight = 768;

// Where a world point appears: the camera looks from (0, 0, -2) at the origin with up +y, so its right
// is forward x up = -x, and the wider side of the window spans +-0.5 at the near plane. False when the
// point is behind the camera or outside the window.
bool Project(const THomogVec4& p, int& x, int& y) {
    const float nearPlane = 2.0f * 50 * 96 / (25.4f * kWidth);
    const float pixelsPerUnit = (kWidth / 2.0f) / (0.5f / nearPlane);
    const float depth = p.z + 2;
    const float fx = kWidth / 2.0f + -p.x / depth * pixelsPerUnit;
    const float fy = kHeight / 2.0f - p.y / depth * pixelsPerUnit;
    x = static_cast<int>(std::floor(fx));
    y = static_cast<int>(std::floor(fy));
    return depth > 0 && x >= 1 && x < kWidth - 1 && y >= 1 && y < kHeight - 1;
}

class PickRender : public GLDisplayTest {
protected:
    void SetUp() override {
        GLDisplayTest::SetUp();
        if (IsSkipped()) return;
        form = NewViewerForm(kWidth, kHeight, viewer);
        scene = new TGLScene(form);
        BuildScene();
        viewer->SetCamera(camera);
        // One frame first: the viewer has its context and its size then, as at a press in the program.
        const int before = viewer->Buffer().FrameCount();
        form->Show();
        // A whole frame: a paint draws only what changed since the last one.
        viewer->Buffer().DamageWhole();
        viewer->Invalidate();
        ASSERT_TRUE(PumpUntil(*app, [&] { return viewer->Buffer().FrameCount() > before; }));
    }

    // The content's objects with geometry, in stream order, with their stored placements.
    void BuildScene() {
        sky = scene->Objects().AddNewChild<TGLEarthSkyDome>();
        sky->BeginLoading();
        sky->SetSunElevation(40);
        sky->SetTurbidity(15);
        sky->SetSlices(48);
        sky->SetStacks(24);
        sky->Loaded();
        for (const THomogVec4& position : {THomogVec4{-1, -1, 0, 1}, THomogVec4{1, 1, 0, 1}})
            scene->Objects().AddNewChild<TGLLightSource>()->Position().SetRaw(position);

        struct Panel {
            THomogVec4 direction, position;
        };
        const Panel panels[4] = {{{0.42261827f, 4.535004e-08f, 0.90630776f, 0}, {1.5f, 2, 0.5f, 1}},
                                 {{-0.42261827f, 0, 0.9063078f, 0}, {-1.5f, 2, 0.5f, 1}},
                                 {{0.5f, 0, 0.8660254f, 0}, {2, -2, 0.5f, 1}},
                                 {{-0.5f, 0, 0.8660254f, 0}, {-2, -2, 0.5f, 1}}};
        const float grid[3] = {1.1f, 0, -1.1f};
        for (const Panel& p : panels) {
            auto* panel = scene->Objects().AddNewChild<TGLDummyCube>();
            panel->Direction().SetRaw(p.direction);
            panel->Position().SetRaw(p.position);
            panelObjects.push_back(panel);
            for (int k = 0; k < 9; ++k) {
                auto* tablet = panel->AddNewChild<TGLCube>();
                tablet->Direction().SetRaw({-2.8005022e-08f, 0, 1, 0});
                tablet->Position().SetRaw({grid[k % 3], grid[k / 3], 2, 1});
                tablet->SetCubeDepth(0.1f);
                tablets.push_back(tablet);
            }
        }
        panelObjects[0]->Up().SetRaw({-1.3092262e-08f, 1, -1.03735545e-07f, 0});

        sphere = scene->Objects().AddNewChild<TGLSphere>();
        sphere->Direction().SetRaw({-0.15737866f, -0.42261827f, 0.8925389f, 0});
        sphere->Position().SetRaw({0, -2.5f, 1.5f, 1});
        sphere->Up().SetRaw({-0.07338687f, 0.90630776f, 0.41619778f, 0});
        sphere->SetRadius(0.4f);
        sphere->SetSlices(10);
        sphere->SetStacks(10);

        auto* target = scene->Objects().AddNewChild<TGLDummyCube>();
        camera = scene->Cameras().AddNewChild<TGLCamera>();
        camera->Position().SetPoint(0, 0, -2);
        camera->SetTargetObject(target);
    }

    // The pixel of a point given in an object's own frame.
    bool PixelOf(TGLBaseSceneObject& object, const THomogVec4& local, int& x, int& y) {
        return Project(vg::Transform(local, object.WorldTransform()), x, y);
    }

    TGLSceneBuffer& Buffer() { return viewer->Buffer(); }

    TForm* form = nullptr;
    TGLSceneViewer* viewer = nullptr;
    TGLScene* scene = nullptr;
    TGLEarthSkyDome* sky = nullptr;
    std::vector<TGLDummyCube*> panelObjects;
    std::vector<TGLCube*> tablets;
    TGLSphere* sphere = nullptr;
    TGLCamera* camera = nullptr;
};

// Names are per object and outlive the pass: every tablet is found back, in all four panels.
TEST_F(PickRender, APressOnATabletPicksThatTablet) {
    int onScreen = 0;
    for (std::size_t n = 0; n < tablets.size(); ++n) {
        SCOPED_TRACE("GLCube" + std::to_string(n + 1));
        int x = 0, y = 0;
        // The middle of the face towards the camera.
        if (!PixelOf(*tablets[n], {0, 0, -0.05f, 1}, x, y)) continue;
        ++onScreen;
        EXPECT_EQ(tablets[n], Buffer().ObjectAt(x, y)) << "at " << x << ", " << y;
    }
    EXPECT_EQ(36, onScreen);
}

TEST_F(PickRender, APressOnTheSpherePicksTheSphere) {
    int x = 0, y = 0;
    ASSERT_TRUE(PixelOf(*sphere, {0, 0, 0, 1}, x, y));
    EXPECT_EQ(sphere, Buffer().ObjectAt(x, y));
}

// The sky dome surrounds the camera: every point that shows no tablet and no sphere picks it.
TEST_F(PickRender, APressOnEmptySpacePicksTheSky) {
    int x = 0, y = 0;
    std::vector<std::pair<int, int>> points = {{kWidth / 2, kHeight / 2}, {3, 3}, {kWidth - 3, kHeight - 3}};
    // The gap between two neighbours of a panel, at the panel's depth.
    ASSERT_TRUE(PixelOf(*panelObjects[0], {0.55f, 0, 2, 1}, x, y));
    points.emplace_back(x, y);
    ASSERT_TRUE(PixelOf(*panelObjects[3], {0, -0.55f, 2, 1}, x, y));
    points.emplace_back(x, y);
    for (const auto& [px, py] : points)
        EXPECT_EQ(sky, Buffer().ObjectAt(px, py)) << "at " << px << ", " << py;

    // Without the sky, the same points pick nothing.
    sky->SetVisible(false);
    for (const auto& [px, py] : points)
        EXPECT_EQ(nullptr, Buffer().ObjectAt(px, py)) << "at " << px << ", " << py;
}

// A second tablet half over the middle tablet of the first panel, once in front of it and once behind,
// both drawn after it: the nearer one wins either way, whatever the drawing order.
TEST_F(PickRender, WhereTwoTabletsOverlapTheNearerIsPicked) {
    TGLCube* middle = tablets[4];
    for (float z : {1.5f, 2.5f}) {
        SCOPED_TRACE("second tablet at z " + std::to_string(z));
        auto* second = panelObjects[0]->AddNewChild<TGLCube>();
        second->Direction().SetRaw({-2.8005022e-08f, 0, 1, 0});
        second->Position().SetRaw({0.5f, 0, z, 1});
        second->SetCubeDepth(0.1f);
        TGLCube* nearer = z < 2 ? second : middle;
        TGLCube* farther = z < 2 ? middle : second;
        // Inside both outlines: a quarter of the way from the middle tablet's centre to the second's.
        int x = 0, y = 0;
        ASSERT_TRUE(PixelOf(*panelObjects[0], {0.125f, 0, 1.9f, 1}, x, y));
        EXPECT_EQ(nearer, Buffer().ObjectAt(x, y));

        const std::unique_ptr<TGLPickList> hits =
            Buffer().ObjectsInRect(TRect{x - 1, y - 1, x + 1, y + 1}, 3);
        ASSERT_EQ(3, hits->Count());
        EXPECT_EQ(nearer, hits->HitObject(0));
        EXPECT_EQ(farther, hits->HitObject(1));
        EXPECT_EQ(sky, hits->HitObject(2));
        EXPECT_LT(hits->Hit(0).NearDepth, hits->Hit(1).NearDepth);
        for (int i = 0; i < 3; ++i) {
            EXPECT_LE(0.0f, hits->Hit(i).NearDepth);
            EXPECT_LE(hits->Hit(i).NearDepth, (double)hits->Hit(i).FarDepth);
            EXPECT_LE(hits->Hit(i).FarDepth, 1.0f);
        }
        delete second;
    }
}

// Guess 3 gives room for 64 entries, 16 one-name hits; the 38 objects in view need the buffer to double
// twice.
TEST_F(PickRender, ARectangleOverTheWholeWindowFindsEveryObjectInView) {
    const std::unique_ptr<TGLPickList> hits = Buffer().ObjectsInRect(TRect{0, 0, kWidth, kHeight}, 3);
    std::set<TGLBaseSceneObject*> found;
    for (int i = 0; i < hits->Count(); ++i) {
        found.insert(hits->HitObject(i));
        EXPECT_TRUE(hits->Hit(i).HitNames.empty());
        if (i > 0) {
            EXPECT_LE(hits->Hit(i - 1).NearDepth, hits->Hit(i).NearDepth);
        }
    }
    std::set<TGLBaseSceneObject*> want(tablets.begin(), tablets.end());
    want.insert(sphere);
    want.insert(sky);
    EXPECT_EQ(want, found);
    EXPECT_EQ(38, hits->Count());
    EXPECT_FALSE(Buffer().Rendering());
}

// A long slab just below the eye, from behind the camera to well inside the view: cut by the near
// plane, its hit starts at depth 0, and it is the nearest. (The far end, depth 0xFFFFFFFF, is not
// tested here: this Mesa wraps a far-plane depth of 1 to 0 in its hit records.)
TEST_F(PickRender, AHitCutByTheNearPlaneStartsAtDepthZero) {
    sky->SetVisible(false);
    auto* slab = scene->Objects().AddNewChild<TGLCube>();
    slab->Position().SetRaw({0, -0.21f, 24.05f, 1});
    slab->SetCubeWidth(4);
    slab->SetCubeHeight(0.02f);
    slab->SetCubeDepth(51.9f); // z from -1.9 to 50
    const std::unique_ptr<TGLPickList> hits = Buffer().ObjectsInRect(TRect{0, 0, kWidth, kHeight}, 3);
    ASSERT_LT(0, hits->Count());
    EXPECT_EQ(slab, hits->HitObject(0));
    EXPECT_EQ(0.0f, hits->Hit(0).NearDepth);
    EXPECT_GT(hits->Hit(0).FarDepth, 0.99f);
    EXPECT_LT(hits->Hit(0).FarDepth, 1.0f);
}

} // namespace
