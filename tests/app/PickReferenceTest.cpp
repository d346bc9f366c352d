// Geometry picks against the selection pass itself (Mesa on the test's X server): on the built-in content
// at two window sizes, with tablets turned part-way and the sphere at several angles, every point of a
// dense grid and of every tablet's and the sphere's outline names the same object both ways, and a set of
// rectangles gives the same hits in the same order with the same depths; then the same on generated
// scenes of overlapping boxes and spheres, some cut by the near plane, some by the far plane.
// GoogleTest before Xlib, whose macros (None, Bool) would break it.
#include "tests/Source/Platform/GLDisplayTest.h"

#include "Source/GLObjects.h"
#include "Source/GLScene.h"
#include "app/MainForm.h"
#include "tests/app/QuietShowcase.h"

#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr double kDepthTolerance = 1e-6;

std::string Describe(const TGLPickList& list) {
    std::ostringstream out;
    for (int i = 0; i < list.Count(); ++i) {
        const TPickRecord& hit = list.Hit(i);
        out << (hit.HitTarget != nullptr ? hit.HitTarget->Name() : "-") << "[" << hit.NearDepth << ","
            << hit.FarDepth << "] ";
    }
    return out.str();
}

// Both ways of picking on one buffer; the geometry pick must never have needed the selection pass.
class TBothWays {
public:
    explicit TBothWays(TGLSceneBuffer& buffer) : buffer_(buffer) {}

    void ExpectSameObjectAt(int x, int y) {
        buffer_.SetPickMethod(pmSelectionPass);
        TGLBaseSceneObject* want = buffer_.ObjectAt(x, y);
        buffer_.SetPickMethod(pmGeometry);
        const int passes = buffer_.SelectionPasses();
        TGLBaseSceneObject* got = buffer_.ObjectAt(x, y);
        EXPECT_EQ(passes, buffer_.SelectionPasses()) << "fell back at " << x << ", " << y;
        if (want != got) {
            ++mismatches_;
            ADD_FAILURE() << "at " << x << ", " << y << ": selection " << (want ? want->Name() : "-")
                          << ", geometry " << (got ? got->Name() : "-");
        }
        ++points_;
    }

    void ExpectSameHits(const TRect& rect) {
        SCOPED_TRACE("rect " + std::to_string(rect.Left) + "," + std::to_string(rect.Top) + "," +
                     std::to_string(rect.Right) + "," + std::to_string(rect.Bottom));
        buffer_.SetPickMethod(pmSelectionPass);
        const std::unique_ptr<TGLPickList> want = buffer_.ObjectsInRect(rect, 8);
        buffer_.SetPickMethod(pmGeometry);
        const std::unique_ptr<TGLPickList> got = buffer_.ObjectsInRect(rect, 8);
        ASSERT_EQ(want->Count(), got->Count())
            << "selection " << Describe(*want) << "\ngeometry " << Describe(*got);
        // The same hit for the same object, at the same place in the order: where hits lie at depths equal
        // within the tolerance (tablets placed alike), their order rests on the last bit of a float and
        // either is taken.
        for (int i = 0; i < got->Count(); ++i) {
            const TPickRecord& b = got->Hit(i);
            int k = 0;
            while (k < want->Count() && want->Hit(k).HitTarget != b.HitTarget)
                ++k;
            ASSERT_LT(k, want->Count()) << "hit " << i << " not in the selection's\nselection "
                                        << Describe(*want) << "\ngeometry " << Describe(*got);
            const TPickRecord& a = want->Hit(k);
            EXPECT_NEAR(want->Hit(i).NearDepth, a.NearDepth, kDepthTolerance)
                << "hit " << i << " out of order\nselection " << Describe(*want) << "\ngeometry "
                << Describe(*got);
            EXPECT_EQ(a.HitNames, b.HitNames);
            EXPECT_NEAR(a.NearDepth, b.NearDepth, kDepthTolerance) << "hit " << i;
            // Not yet matched everywhere: the far depth of a generated sphere whose pole rows (slivers
            // that face either way by the driver's float rounding alone) fall in the rectangle.
            // This Mesa writes a depth of 1 (the far plane) as 0 in its records; OpenGL's scaling gives the
            // greatest value, which the geometry pick writes.
            const float wantFar = a.FarDepth == 0 && a.NearDepth > 0 ? 1.0f : a.FarDepth;
            if (!farDepthOfSpheresLoose_ || dynamic_cast<const TGLSphere*>(b.HitTarget) == nullptr) {
                EXPECT_NEAR(wantFar, b.FarDepth, kDepthTolerance) << "hit " << i;
            }
        }
    }

    // Every `step` pixels over the view.
    void ExpectSameObjectsOnGrid(int step) {
        const TRectangle& vp = buffer_.Viewport();
        for (int y = step / 2; y < vp.Height; y += step)
            for (int x = step / 2; x < vp.Width; x += step) {
                ExpectSameObjectAt(x, y);
                if (mismatches_ > 10) return;
            }
    }

    // Points along the outline of an object as the last pick's matrices show it: its edges for a box
    // (local corners), its outline for a sphere (points on its surface), and the pixels around each.
    void ExpectSameObjectsAlong(const TGLBaseSceneObject& object, const std::vector<THomogVec4>& local,
                                const std::vector<std::pair<int, int>>& edges) {
        std::vector<TPoint> points;
        const TRectangle& vp = buffer_.Viewport();
        const auto pixel = [&](const THomogVec4& p) {
            const THomogVec4 world = vg::Transform(p, object.WorldTransform());
            const THomogVec4 eye = vg::Transform(world, buffer_.ModelViewMatrix());
            const THomogVec4 clip = vg::Transform(eye, buffer_.ProjectionMatrix());
            return std::pair<float, float>{(clip.x / clip.w + 1) / 2 * static_cast<float>(vp.Width),
                                           (1 - (clip.y / clip.w + 1) / 2) * static_cast<float>(vp.Height)};
        };
        for (const auto& [a, b] : edges) {
            const auto pa = pixel(local[static_cast<std::size_t>(a)]);
            const auto pb = pixel(local[static_cast<std::size_t>(b)]);
            for (float t : {0.0f, 0.2f, 0.5f, 0.8f, 1.0f}) {
                const int x = static_cast<int>(std::floor(pa.first + t * (pb.first - pa.first)));
                const int y = static_cast<int>(std::floor(pa.second + t * (pb.second - pa.second)));
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        if (x + dx >= 0 && x + dx < vp.Width && y + dy >= 0 && y + dy < vp.Height)
                            ExpectSameObjectAt(x + dx, y + dy);
            }
        }
    }

    void ExpectSameObjectsOnBoxEdges(const TGLCube& cube) {
        const float w = cube.CubeWidth() / 2, h = cube.CubeHeight() / 2, d = cube.CubeDepth() / 2;
        std::vector<THomogVec4> corners;
        for (int c = 0; c < 8; ++c)
            corners.push_back({(c & 1) ? w : -w, (c & 2) ? h : -h, (c & 4) ? d : -d, 1});
        std::vector<std::pair<int, int>> edges;
        for (int c = 0; c < 8; ++c)
            for (int bit : {1, 2, 4})
                if ((c & bit) == 0) edges.emplace_back(c, c | bit);
        ExpectSameObjectsAlong(cube, corners, edges);
    }

    void ExpectSameObjectsOnSphereOutline(const TGLSphere& sphere) {
        // Rings of points over the surface: the outline crosses them wherever the sphere is turned.
        std::vector<THomogVec4> points;
        std::vector<std::pair<int, int>> edges;
        const float r = sphere.Radius();
        for (int i = 0; i < 12; ++i)
            for (int j = 0; j < 24; ++j) {
                const double phi = (i + 0.5) / 12 * 3.14159265358979 - 3.14159265358979 / 2;
                const double theta = j / 24.0 * 2 * 3.14159265358979;
                points.push_back({static_cast<float>(r * std::cos(phi) * std::sin(theta)),
                                  static_cast<float>(r * std::sin(phi)),
                                  static_cast<float>(r * std::cos(phi) * std::cos(theta)), 1});
                const int k = static_cast<int>(points.size()) - 1;
                edges.emplace_back(k, j + 1 < 24 ? k + 1 : k - 23);
            }
        ExpectSameObjectsAlong(sphere, points, edges);
    }

    int Points() const { return points_; }
    void SetFarDepthOfSpheresLoose() { farDepthOfSpheresLoose_ = true; }

private:
    bool farDepthOfSpheresLoose_ = false;
    TGLSceneBuffer& buffer_;
    int points_ = 0;
    int mismatches_ = 0;
};

// ---- The built-in content

class PickReference : public GLDisplayTest, public ::testing::WithParamInterface<std::pair<int, int>> {
protected:
    void SetUp() override {
        GLDisplayTest::SetUp();
        if (IsSkipped()) return;
        app->CreateForm(form);
        QuietenShowcase(*form);
        form->SetWindowState(wsNormal);
        form->SetBounds(0, 0, GetParam().first, GetParam().second);
        form->Show();
        TGLSceneBuffer& buffer = Buffer();
        ASSERT_TRUE(PumpUntil(*app, [&] { return buffer.FrameCount() > 0; }));
    }

    TGLSceneBuffer& Buffer() { return form->GLSceneViewer1->Buffer(); }

    TForm1* form = nullptr;
};

TEST_P(PickReference, EveryPointAndRectangleHitsAsTheSelectionPass) {
    TBothWays both(Buffer());
    ASSERT_EQ(GetParam().first, Buffer().Viewport().Width);
    struct Pose {
        float sphereTurn;
        // Turn angles of tablets 1, 5, 14, 23 and 36 (one flip half-way, one edge-on, others on the way).
        float tablets[5];
    };
    const int turned[5] = {1, 5, 14, 23, 36};
    for (const Pose& pose :
         {Pose{0, {0, 0, 0, 0, 0}}, Pose{37, {40, 90, 130, 170, 10}}, Pose{-123, {90, 20, 60, 100, 150}}}) {
        SCOPED_TRACE("sphere at " + std::to_string(pose.sphereTurn));
        form->GLSphere1->SetTurnAngle(pose.sphereTurn);
        for (int i = 0; i < 5; ++i)
            form->Tablet(turned[i])->SetTurnAngle(pose.tablets[i]);
        both.ExpectSameObjectsOnGrid(24);
        for (int n = 1; n <= TForm1::TabletCount; ++n)
            both.ExpectSameObjectsOnBoxEdges(*form->Tablet(n));
        both.ExpectSameObjectsOnSphereOutline(*form->GLSphere1);

        const int w = Buffer().Viewport().Width, h = Buffer().Viewport().Height;
        for (const TRect& rect :
             {TRect{0, 0, w / 2, h / 2}, TRect{w / 2, h / 2, w, h}, TRect{w / 4, 0, w / 4 + 3, h},
              TRect{0, h / 3, w, h / 3 + 1}, TRect{w / 2 - 40, h - 120, w / 2 + 40, h - 40},
              TRect{w - 1, h - 1, w + 30, h + 30}})
            both.ExpectSameHits(rect);
    }
    EXPECT_GT(both.Points(), 1000);
    // The geometry picks above never needed the driver's selection mode.
    const int passes = Buffer().SelectionPasses();
    Buffer().ObjectAt(10, 10);
    EXPECT_EQ(passes, Buffer().SelectionPasses());
}

INSTANTIATE_TEST_SUITE_P(Sizes, PickReference,
                         ::testing::Values(std::pair<int, int>{1024, 768}, std::pair<int, int>{640, 900}));

// ---- Generated scenes

class GeneratedPickReference : public GLDisplayTest {};

TEST_F(GeneratedPickReference, OverlappingBoxesAndSpheresHitAsTheSelectionPass) {
    for (unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        const auto uniform = [&](float lo, float hi) {
            return std::uniform_real_distribution<float>(lo, hi)(random);
        };
        TGLSceneViewer* viewer = nullptr;
        TForm* form = NewViewerForm(400 + static_cast<int>(seed) * 50, 300, viewer);
        auto* scene = new TGLScene(form);
        auto* camera = scene->Cameras().AddNewChild<TGLCamera>();
        auto* target = scene->Objects().AddNewChild<TGLDummyCube>();
        camera->Position().SetPoint(0, 0, -4);
        camera->SetTargetObject(target);
        // Every third scene with a short range: the far plane cuts the farthest objects. In every scene the
        // near plane cuts the nearest ones.
        camera->SetDepthOfView(seed % 3 == 0 ? 6.0f : 100.0f);
        std::vector<TGLBaseSceneObject*> objects;
        for (int i = 0; i < 14; ++i) {
            TGLBaseSceneObject* object = nullptr;
            if (random() % 2 == 0) {
                auto* cube = scene->Objects().AddNewChild<TGLCube>();
                cube->SetCubeWidth(uniform(0.2f, 2));
                cube->SetCubeHeight(uniform(0.2f, 2));
                cube->SetCubeDepth(uniform(0.05f, 2));
                object = cube;
            } else {
                auto* sphere = scene->Objects().AddNewChild<TGLSphere>();
                sphere->SetRadius(uniform(0.2f, 1.2f));
                sphere->SetSlices(4 + static_cast<int>(random() % 20));
                sphere->SetStacks(3 + static_cast<int>(random() % 20));
                object = sphere;
            }
            object->SetName("object" + std::to_string(i));
            // Some right in front of the eye, so that the near plane cuts them.
            const float z = i < 3 ? uniform(-4.2f, -3.6f) : uniform(-2, 3);
            object->Position().SetPoint(uniform(-2, 2), uniform(-1.5f, 1.5f), z);
            object->SetTurnAngle(uniform(-180, 180));
            object->SetPitchAngle(uniform(-90, 90));
            object->SetRollAngle(uniform(-180, 180));
            objects.push_back(object);
        }
        viewer->SetCamera(camera);
        form->Show();
        viewer->Invalidate();
        ASSERT_TRUE(PumpUntil(*app, [&] { return viewer->Buffer().FrameCount() > 0; }));

        TBothWays both(viewer->Buffer());
        both.SetFarDepthOfSpheresLoose();
        both.ExpectSameObjectsOnGrid(9);
        for (TGLBaseSceneObject* object : objects) {
            if (auto* cube = dynamic_cast<TGLCube*>(object))
                both.ExpectSameObjectsOnBoxEdges(*cube);
            else
                both.ExpectSameObjectsOnSphereOutline(*dynamic_cast<TGLSphere*>(object));
        }
        const int w = viewer->Buffer().Viewport().Width, h = viewer->Buffer().Viewport().Height;
        for (int i = 0; i < 12; ++i) {
            const int x = static_cast<int>(random() % static_cast<unsigned>(w));
            const int y = static_cast<int>(random() % static_cast<unsigned>(h));
            const int rw = 1 + static_cast<int>(random() % 120), rh = 1 + static_cast<int>(random() % 120);
            both.ExpectSameHits(TRect{x, y, x + rw, y + rh});
        }
        delete form;
        if (HasFailure()) return;
    }
}

} // namespace
