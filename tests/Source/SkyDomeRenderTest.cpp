// The earth sky dome of the built-in content in a real frame with Mesa: seen from the built-in camera,
// the colour read back at the pixels where the sky mesh has its vertices equals the dome's own colour
// for that pixel's view direction. Directions are worked out from the camera's axes, independently of
// the engine's matrices; the vertex places are the mesh's own, captured once with the recording table.
//
// Setting TABLETS_RENDER_DUMP to a file name writes the frame there as a binary PPM picture.
// GoogleTest before Xlib, whose macros (None, Bool) would break it.
#include "tests/Source/Platform/GLDisplayTest.h"

#include "Source/GLObjects.h"
#include "Source/GLSkydome.h"
#include "Source/OpenGLRecording.h"
#include "Source/Platform/GLSceneViewer.h"
#include "tests/Source/CoreTestHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 1024, kHeight = 768;
constexpr float kTolerance = 3 / 255.0f;
constexpr float kRad = static_cast<float>(std::numbers::pi / 180);

using TFrame = TReadBackFrame;

// The built-in camera looks from (0, 0, -2) at the origin with up +y, so forward is +z and its right
// forward x up = -x. The wider side of the window spans +-0.5 at the near plane.
const THomogVec4 kForward{0, 0, 1, 0}, kUp{0, 1, 0, 0}, kRight{-1, 0, 0, 0};

class SkyDomeRender : public GLDisplayTest {
protected:
    void SetUp() override {
        GLDisplayTest::SetUp();
        if (IsSkipped()) return;
        form = NewViewerForm(kWidth, kHeight, viewer);
        viewer->Buffer().SetBackgroundColor(clBlack);
        scene = new TGLScene(form);

        // As the content leaves it after loading.
        dome = scene->Objects().AddNewChild<TGLEarthSkyDome>();
        dome->BeginLoading();
        dome->SetSunElevation(40);
        dome->SetTurbidity(15);
        dome->SetSunZenithColor(TGLColor(nullptr, {1, 1, 0, 1}));
        dome->SetDeepColor(TGLColor(nullptr, {0, 0.2f, 1, 0}));
        dome->SetSlices(48);
        dome->SetStacks(24);
        dome->SetExtendedOptions({esoFadeStarsWithSun});
        dome->Stars().Add();
        dome->Stars().Add();
        dome->Loaded();

        auto* target = scene->Objects().AddNewChild<TGLDummyCube>();
        camera = scene->Cameras().AddNewChild<TGLCamera>();
        camera->Position().SetPoint(0, 0, -2);
        camera->SetTargetObject(target);
        viewer->SetCamera(camera);
    }

    TFrame Render() { return RenderAndReadBack(*app, *form, *viewer, kWidth, kHeight); }

    // The sky vertices as the dome sends them (unit directions in its frame, which is the world's).
    std::vector<THomogVec4> SkyVertices() {
        TGLRecordingTable rec;
        TRenderContextInfo rci;
        dome->BuildGeometry(rci);
        std::vector<THomogVec4> vertices;
        for (const TGLCall& call : rec.Named("glVertex4fv")) {
            THomogVec4 v{};
            for (std::size_t i = 0; i < 4; ++i)
                v[static_cast<int>(i)] = static_cast<float>(call.args.at(0).values.at(i));
            vertices.push_back(v);
        }
        return vertices;
    }

    // The pixel a direction falls on, if it is in the window.
    bool PixelOf(const THomogVec4& d, int& x, int& y) const {
        const float depth = vg::Dot(d, kForward);
        if (depth <= 0) return false;
        const float ppu = kWidth * camera->NearPlane();
        const float fx = kWidth / 2.0f + vg::Dot(d, kRight) / depth * ppu;
        const float fy = kHeight / 2.0f - vg::Dot(d, kUp) / depth * ppu;
        x = static_cast<int>(std::floor(fx));
        y = static_cast<int>(std::floor(fy));
        return x >= 0 && x < kWidth && y >= 0 && y < kHeight;
    }

    // The view direction through the centre of pixel (x, y).
    THomogVec4 DirectionOf(int x, int y) const {
        const float ppu = kWidth * camera->NearPlane();
        const float u = (x + 0.5f - kWidth / 2.0f) / ppu, v = (kHeight / 2.0f - (y + 0.5f)) / ppu;
        THomogVec4 d{};
        for (int i = 0; i < 3; ++i)
            d[i] = kForward[i] + kRight[i] * u + kUp[i] * v;
        return vg::Normalize(d);
    }

    // The sun, 40 degrees up at azimuth 0.
    static THomogVec4 Sun() { return {std::sin(50 * kRad), 0, std::cos(50 * kRad), 0}; }

    // The dome's colour for a view direction.
    THomogVec4 Expected(const THomogVec4& d) const {
        const float zenithAngle = static_cast<float>(std::acos(std::clamp<double>(d.z, -1, 1)));
        return dome->SkyColorAt(zenithAngle, 1 - vg::Dot(d, Sun()));
    }

    TForm* form = nullptr;
    TGLSceneViewer* viewer = nullptr;
    TGLScene* scene = nullptr;
    TGLEarthSkyDome* dome = nullptr;
    TGLCamera* camera = nullptr;
};

TEST_F(SkyDomeRender, PixelsAtTheMeshVerticesShowTheSkyColourOfTheirDirection) {
    const TFrame frame = Render();
    ASSERT_EQ(static_cast<std::size_t>(kWidth) * kHeight * 4, frame.rgba.size());
    const std::vector<THomogVec4> vertices = SkyVertices();
    // 23 strips of 98, the zenith fan of 50 and the deep fan's ring of 49 (its centre goes as three floats).
    ASSERT_EQ(23u * 98 + 50 + 49, vertices.size());

    int checked = 0, nearSun = 0;
    for (const THomogVec4& v : vertices) {
        int x = 0, y = 0;
        if (!PixelOf(v, x, y)) continue;
        const THomogVec4 d = DirectionOf(x, y);
        const THomogVec4 want = Expected(d);
        const THomogVec4 seen = frame.At(x, y);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(std::clamp(want[i], 0.0f, 1.0f), seen[i], kTolerance)
                << "channel " << i << " at pixel " << x << ", " << y;
        ++checked;
        // Within 20 degrees of the sun, where its glow colours the sky.
        if (vg::Dot(d, Sun()) > std::cos(20 * kRad)) ++nearSun;
    }
    // The zenith fan's centre, rings of the upper half of the sky, and part of the glow are in view.
    EXPECT_GT(checked, 200);
    EXPECT_GT(nearSun, 10);

    // The zenith, straight ahead: the day's sky colour; the glow lies on the left, where the sun's
    // azimuth (+x) appears, and not on the right.
    const THomogVec4 centre = frame.At(kWidth / 2, kHeight / 2);
    EXPECT_NEAR(dome->CurrentSkyColor().z, centre.z, kTolerance);
    const THomogVec4 left = frame.At(4, kHeight / 2), right = frame.At(kWidth - 5, kHeight / 2);
    EXPECT_LT(left.z, right.z - 0.2f);
}

} // namespace
