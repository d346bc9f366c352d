// Real frames with Mesa on an X server: a picture whose four quadrants have four colours, on a cube's
// front face, on its back face after a half turn, and on a sphere where it faces the camera. Read back,
// the quadrants must stand where the picture has them: upright and unmirrored. Where the picture shows
// is found in the frame itself (the bounds of what is not background), independently of the engine's
// matrices.
//
// Setting TABLETS_RENDER_DUMP to a file name writes each frame there as a binary PPM picture.
// GoogleTest before Xlib, whose macros (None, Bool) would break it.
#include "tests/Source/Platform/GLDisplayTest.h"

#include "Source/GLObjects.h"
#include "Source/GLScene.h"
#include "Source/GLTexture.h"
#include "Source/Platform/GLSceneViewer.h"
#include "Toolkit/Pictures.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 640, kHeight = 480;

enum TQuadrant { qTopLeft, qTopRight, qBottomLeft, qBottomRight, qNone };
// Red, green, blue and yellow as 0xRRGGBB.
constexpr std::uint32_t kColours[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00};

// 193 x 100, the tablets' size, whose odd width the upload has to widen.
std::unique_ptr<TBitmap> QuadrantPicture() {
    auto bmp = std::make_unique<TBitmap>(193, 100, pf24bit);
    for (int y = 0; y < 100; ++y) {
        std::uint8_t* row = bmp->ScanLine(y);
        for (int x = 0; x < 193; ++x) {
            const std::uint32_t c = kColours[(y < 50 ? 0 : 2) + (x < 97 ? 0 : 1)];
            row[x * 3] = static_cast<std::uint8_t>(c);
            row[x * 3 + 1] = static_cast<std::uint8_t>(c >> 8);
            row[x * 3 + 2] = static_cast<std::uint8_t>(c >> 16);
        }
    }
    return bmp;
}

struct TFrame : TReadBackFrame {
    // Which quadrant colour a pixel shows, whatever the lighting did to its brightness.
    TQuadrant Quadrant(int x, int y) const {
        const std::uint8_t* p = Pixel(x, y);
        const int high = std::max({p[0], p[1], p[2]});
        if (high < 40) return qNone;
        const bool r = p[0] > high / 2, g = p[1] > high / 2, b = p[2] > high / 2;
        if (r && !g && !b) return qTopLeft;
        if (!r && g && !b) return qTopRight;
        if (!r && !g && b) return qBottomLeft;
        if (r && g && !b) return qBottomRight;
        return qNone;
    }
    // The bounds of everything that is not background.
    bool Bounds(int& left, int& top, int& right, int& bottom) const {
        left = kWidth, top = kHeight, right = -1, bottom = -1;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const std::uint8_t* p = Pixel(x, y);
                if (p[0] + p[1] + p[2] == 0) continue;
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        return right > left && bottom > top;
    }
};

class TexturedFrame : public GLDisplayTest {
protected:
    void SetUp() override {
        GLDisplayTest::SetUp();
        if (IsSkipped()) return;
        form = NewViewerForm(kWidth, kHeight, viewer);
        viewer->Buffer().SetBackgroundColor(clBlack);
        scene = new TGLScene(form);
        target = scene->Objects().AddNewChild<TGLDummyCube>();
        camera = scene->Cameras().AddNewChild<TGLCamera>();
        camera->SetTargetObject(target);
        viewer->SetCamera(camera);
    }
    // A light at the camera, so the modulated sphere is lit where it faces it.
    void LightFrom(float x, float y, float z) {
        auto* light = scene->Objects().AddNewChild<TGLLightSource>();
        light->Position().SetPoint(x, y, z);
    }
    void Dress(TGLCustomSceneObject& object, TGLTextureMode mode, TGLTextureWrap wrap) {
        TGLTexture& texture = object.Material().Texture();
        dynamic_cast<TGLPersistentImage&>(texture.Image()).Picture().SetGraphic(QuadrantPicture().get());
        texture.SetTextureMode(mode);
        texture.SetTextureWrap(wrap);
        texture.SetDisabled(false);
    }

    TFrame Render(const char* name) {
        return {RenderAndReadBack(*app, *form, *viewer, kWidth, kHeight, name)};
    }

    // The four quadrants sampled at `fraction` of the half-size from the centre of what shows, each
    // expected in its own place.
    static void ExpectUpright(const TFrame& frame, float fraction) {
        int left = 0, top = 0, right = 0, bottom = 0;
        ASSERT_TRUE(frame.Bounds(left, top, right, bottom)) << "nothing drawn";
        const float cx = (left + right) / 2.0f, cy = (top + bottom) / 2.0f;
        const float hx = (right - left) / 2.0f * fraction, hy = (bottom - top) / 2.0f * fraction;
        struct Sample {
            float dx, dy;
            TQuadrant expected;
        };
        const Sample samples[] = {
            {-1, -1, qTopLeft}, {1, -1, qTopRight}, {-1, 1, qBottomLeft}, {1, 1, qBottomRight}};
        for (const Sample& s : samples) {
            const int x = static_cast<int>(cx + s.dx * hx), y = static_cast<int>(cy + s.dy * hy);
            const std::uint8_t* p = frame.Pixel(x, y);
            EXPECT_EQ(s.expected, frame.Quadrant(x, y))
                << "at " << x << ", " << y << ": " << int(p[0]) << " " << int(p[1]) << " " << int(p[2]);
        }
    }

    // A 32 x 16 sphere with the sphere's own texture settings (modulated, S repeating, T clamped), seen
    // and lit from (0, 0, -3).
    TGLSphere* LitSphereFacingTheCamera() {
        camera->Position().SetPoint(0, 0, -3);
        LightFrom(0, 0, -3);
        auto* sphere = scene->Objects().AddNewChild<TGLSphere>();
        sphere->SetSlices(32);
        sphere->SetStacks(16);
        Dress(*sphere, tmModulate, twHorizontal);
        return sphere;
    }

    TForm* form = nullptr;
    TGLSceneViewer* viewer = nullptr;
    TGLScene* scene = nullptr;
    TGLDummyCube* target = nullptr;
    TGLCamera* camera = nullptr;
};

// The cube shows only the face under test, so a picture seen is that face's. After the half turn the
// back face faces the camera and must read the same way round.
TEST_F(TexturedFrame, CubeFrontAndBackFacesShowThePictureUpright) {
    camera->Position().SetPoint(0, 0, 3);
    auto* cube = scene->Objects().AddNewChild<TGLCube>();
    Dress(*cube, tmDecal, twBoth);

    cube->SetParts({cpFront});
    ExpectUpright(Render("front"), 0.5f);

    cube->SetParts({cpBack});
    cube->SetTurnAngle(180);
    ExpectUpright(Render("back"), 0.5f);
}

// Longitude 180 faces a camera on -z, where s = 0.5: the middle of the picture, its left half to the
// left.
TEST_F(TexturedFrame, SphereShowsThePictureUprightWhereItFacesTheCamera) {
    LitSphereFacingTheCamera();
    ExpectUpright(Render("sphere"), 0.4f);
}

// A pick right after a change of the sphere's shape builds its geometry during the selection pass, where
// texture coordinates go nowhere; the next frame must still show the picture, not one stretched texel.
TEST_F(TexturedFrame, ASphereReshapedJustBeforeAPickStillShowsItsPicture) {
    TGLSphere* sphere = LitSphereFacingTheCamera();
    ExpectUpright(Render("sphere before the pick"), 0.4f);
    sphere->SetSlices(24);
    EXPECT_EQ(sphere, viewer->Buffer().ObjectAt(kWidth / 2, kHeight / 2));
    ExpectUpright(Render("sphere after the pick"), 0.4f);
}

} // namespace
