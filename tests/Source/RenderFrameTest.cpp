// Real frames with Mesa on an X server: the first panel of tablets as nine lit, untextured cubes, seen
// by the camera of the built-in content and lit by its two lights, read back from the frame buffer.
// Each cube's centre must show the colour the lighting equation gives its near face, the gap between
// two cubes the background, and the picture must not be mirrored: positions are predicted from the
// camera's own axes, independently of the engine's matrices. The viewer's field of view is tested too.
//
// Setting TABLETS_RENDER_DUMP to a file name writes the frame there as a binary PPM picture.
// GoogleTest before Xlib, whose macros (None, Bool) would break it.
#include "tests/Source/Platform/GLDisplayTest.h"

#include "Source/EngineStartup.h"
#include "Source/GLObjects.h"
#include "Source/Platform/GLSceneViewer.h"
#include "Toolkit/Forms.h"
#include "Toolkit/Null/NullWindowSystem.h"
#include "tests/Source/CoreTestHelpers.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 1024, kHeight = 768;

using TFrame = TReadBackFrame;

THomogVec4 Minus(const THomogVec4& a, const THomogVec4& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z, 0};
}

// The fixed-function lighting of the scene at one point: default material (ambient 0.2, diffuse 0.8),
// scene ambient 0.2, two white point lights with their own ambient colours and no attenuation.
THomogVec4 LitColour(const THomogVec4& point, const THomogVec4& normal,
                     const std::vector<const TGLLightSource*>& lights) {
    THomogVec4 c{0.2f * 0.2f, 0.2f * 0.2f, 0.2f * 0.2f, 1};
    for (const TGLLightSource* light : lights) {
        const THomogVec4 toLight = vg::Normalize(Minus(light->Position().Value(), point));
        const float diffuse = std::max(0.0f, vg::Dot(normal, toLight));
        for (int i = 0; i < 3; ++i)
            c[i] += 0.2f * light->Ambient().Color()[i] + 0.8f * diffuse * light->Diffuse().Color()[i];
    }
    for (int i = 0; i < 3; ++i)
        c[i] = std::min(c[i], 1.0f);
    return c;
}

class RenderFrame : public GLDisplayTest {
protected:
    void SetUp() override {
        GLDisplayTest::SetUp();
        if (IsSkipped()) return;

        form = NewViewerForm(kWidth, kHeight, viewer);
        viewer->Buffer().SetBackgroundColor(clBlack);
        scene = new TGLScene(form);
        BuildScene();
        viewer->SetCamera(camera);
    }
    // The lights, the first panel and the camera of the built-in content, as loading leaves them.
    void BuildScene() {
        light1 = scene->Objects().AddNewChild<TGLLightSource>();
        light1->Ambient().InitRGBA({0, 0, 1, 1});
        light1->Position().SetPoint(-1, -1, 0);
        light2 = scene->Objects().AddNewChild<TGLLightSource>();
        light2->Ambient().InitRGBA({0, 1, 0.498039f, 1});
        light2->Position().SetPoint(1, 1, 0);
        light2->SetLightStyle(lsOmni);

        panel = scene->Objects().AddNewChild<TGLDummyCube>();
        panel->Direction().SetRaw({0.42261827f, 4.535004e-08f, 0.90630776f, 0});
        panel->Up().SetRaw({-1.3092262e-08f, 1, -1.03735545e-07f, 0});
        panel->Position().SetPoint(1.5f, 2, 0.5f);
        const float grid[3] = {1.1f, 0, -1.1f};
        for (int k = 0; k < 9; ++k) {
            auto* cube = panel->AddNewChild<TGLCube>();
            cube->Direction().SetRaw({-2.8005022e-08f, 0, 1, 0});
            cube->Position().SetPoint(grid[k % 3], grid[k / 3], 2);
            cube->SetCubeDepth(0.1f);
            cubes.push_back(cube);
        }

        target = scene->Objects().AddNewChild<TGLDummyCube>();
        camera = scene->Cameras().AddNewChild<TGLCamera>();
        camera->Position().SetPoint(0, 0, -2);
        camera->SetTargetObject(target);
    }

    TFrame Render() { return RenderAndReadBack(*app, *form, *viewer, kWidth, kHeight); }

    // Where a world point appears, found from the camera's own axes: it looks from (0, 0, -2) at the
    // origin with up +y, so its right is forward x up = -x; the wider side spans +-0.5 at the near plane.
    static bool Project(const THomogVec4& p, float& x, float& y) {
        const THomogVec4 eye{0, 0, -2, 1}, forward{0, 0, 1, 0}, up{0, 1, 0, 0};
        const THomogVec4 right = vg::Cross(forward, up);
        const THomogVec4 d = Minus(p, eye);
        const float depth = vg::Dot(d, forward);
        const float nearPlane = 2.0f * 50 * 96 / (25.4f * kWidth);
        const float pixelsPerUnit = (kWidth / 2.0f) / (0.5f / nearPlane); // per unit of x / depth
        x = kWidth / 2.0f + vg::Dot(d, right) / depth * pixelsPerUnit;
        y = kHeight / 2.0f - vg::Dot(d, up) / depth * pixelsPerUnit;
        return depth > 0 && x >= 0 && x < kWidth && y >= 0 && y < kHeight;
    }

    TForm* form = nullptr;
    TGLSceneViewer* viewer = nullptr;
    TGLScene* scene = nullptr;
    TGLLightSource* light1 = nullptr;
    TGLLightSource* light2 = nullptr;
    TGLDummyCube* panel = nullptr;
    std::vector<TGLCube*> cubes;
    TGLDummyCube* target = nullptr;
    TGLCamera* camera = nullptr;
};

TEST_F(RenderFrame, NineLitCubesOnTheBackgroundUnmirrored) {
    const TFrame frame = Render();
    ASSERT_EQ(static_cast<std::size_t>(kWidth) * kHeight * 4, frame.rgba.size());
    EXPECT_NEAR(0.3690945, camera->NearPlane(), 1e-6);

    for (std::size_t k = 0; k < cubes.size(); ++k) {
        SCOPED_TRACE("cube " + std::to_string(k + 1));
        const TGLCube& cube = *cubes[k];
        // The large face towards the camera is the cube's -z face.
        const TMatrix4x4& world = cube.WorldTransform();
        const THomogVec4 normal = vg::Normalize(vg::Scale(world[2], -1));
        const THomogVec4 centre = vg::Transform({0, 0, -0.05f, 1}, world);
        float x = 0, y = 0;
        ASSERT_TRUE(Project(centre, x, y));
        // Smooth shading interpolates the corners' colours: the centre lies between them.
        THomogVec4 low{1, 1, 1, 1}, high{0, 0, 0, 0};
        for (float cx : {-0.5f, 0.5f})
            for (float cy : {-0.5f, 0.5f}) {
                const THomogVec4 c =
                    LitColour(vg::Transform({cx, cy, -0.05f, 1}, world), normal, {light1, light2});
                for (int i = 0; i < 3; ++i) {
                    low[i] = std::min(low[i], c[i]);
                    high[i] = std::max(high[i], c[i]);
                }
            }
        const THomogVec4 seen = frame.At(static_cast<int>(x), static_cast<int>(y));
        for (int i = 0; i < 3; ++i) {
            EXPECT_GE(seen[i], low[i] - 3 / 255.0f) << "channel " << i << " at " << x << ", " << y;
            EXPECT_LE(seen[i], high[i] + 3 / 255.0f) << "channel " << i << " at " << x << ", " << y;
        }
        // Lit means more than the ambient light alone.
        EXPECT_GT(seen.x, 0.2f);
    }

    // Between the middle cube and its neighbour along the panel's x, at the panel's depth: background.
    float gx = 0, gy = 0;
    ASSERT_TRUE(Project(vg::Transform({0.55f, 0, 2, 1}, panel->WorldTransform()), gx, gy));
    const THomogVec4 gap = frame.At(static_cast<int>(gx), static_cast<int>(gy));
    EXPECT_EQ(0.0f, gap.x + gap.y + gap.z) << "at " << gx << ", " << gy;

    // The panel stands at +x: the camera's right vector puts it on the left half of the picture, and the
    // mirrored place on the right half is empty.
    float px = 0, py = 0;
    ASSERT_TRUE(Project(cubes[4]->WorldPosition(), px, py));
    EXPECT_LT(px, kWidth / 2.0f);
    const THomogVec4 mirrored = frame.At(static_cast<int>(kWidth - 1 - px), static_cast<int>(py));
    EXPECT_EQ(0.0f, mirrored.x + mirrored.y + mirrored.z);
}

TEST_F(RenderFrame, ChangesInTheSceneRepaintTheViewer) {
    Render();
    const int frames = viewer->Buffer().FrameCount();
    EXPECT_EQ(1, scene->BufferCount());
    cubes[0]->SetVisible(false);
    EXPECT_TRUE(PumpUntil(*app, [&] { return viewer->Buffer().FrameCount() > frames; }));
}

TEST(SceneViewer, FieldOfViewGoesThroughTheCamerasFocalLength) {
    TApplication app;
    app.Initialize(std::make_unique<TNullWindowSystem>(TSize{800, 600}));
    auto* form = new TForm(&app);
    auto* viewer = new TGLSceneViewer(form);
    viewer->SetBounds(0, 0, 700, 641);
    EXPECT_EQ(0.0f, viewer->FieldOfView());
    viewer->SetFieldOfView(30); // no camera: dropped

    auto* scene = new TGLScene(form);
    auto* camera = scene->Cameras().AddNewChild<TGLCamera>();
    viewer->SetCamera(camera);
    EXPECT_EQ(50.0f, camera->FocalLength());
    EXPECT_NEAR(162.27, viewer->FieldOfView(), 0.01);
    viewer->SetFieldOfView(90);
    EXPECT_NEAR(320.5, camera->FocalLength(), 1e-3);

    // Freeing the camera unbinds it.
    delete camera;
    EXPECT_EQ(nullptr, viewer->Camera());
    EXPECT_EQ(0.0f, viewer->FieldOfView());
}

} // namespace
