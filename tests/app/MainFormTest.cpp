// The main form's handlers driven directly on the loaded content, with real picks and frames (Mesa on the
// test's X server): flips of tablets and of the sky, what a press ignores, the sphere's turn, exit during
// a flip, the form destroyed during a flip, and a sphere whose geometry changed just before a pick still
// textured in the next frame.
//
// The form is shown without its start message, so its window has its real size. Flip ticks are the
// handler called by the test: the loop is not served while a flip runs, so the flip timer's own thread
// hands nothing over.
// GoogleTest before Xlib, whose macros (None, Bool) would break it.
#include "tests/Source/Platform/GLDisplayTest.h"

#include "Source/GLTexture.h"
#include "Source/OpenGLEntryPoints.h"
#include "Toolkit/Pictures.h"
#include "Toolkit/Random.h"
#include "app/MainForm.h"

#include <cmath>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace {

// A picture that tells where it came from by its width.
void MarkPicture(TGLCustomSceneObject& object, int width, std::uint32_t rgb = 0xFFFFFF) {
    TBitmap bitmap(width, 4, pf24bit);
    for (int y = 0; y < 4; ++y) {
        std::uint8_t* row = bitmap.ScanLine(y);
        for (int x = 0; x < width; ++x) {
            row[x * 3] = static_cast<std::uint8_t>(rgb);
            row[x * 3 + 1] = static_cast<std::uint8_t>(rgb >> 8);
            row[x * 3 + 2] = static_cast<std::uint8_t>(rgb >> 16);
        }
    }
    dynamic_cast<TGLPictureImage&>(object.Material().Texture().Image()).Picture().SetGraphic(&bitmap);
}
int PictureMark(TGLCustomSceneObject& object) {
    return object.Material().Texture().Image().Width();
}

class MainForm : public GLDisplayTest {
protected:
    void SetUp() override {
        GLDisplayTest::SetUp();
        if (IsSkipped()) return;
        app->CreateForm(form);
        // The start message would wait for a user.
        form->SetOnShow({});
        form->Show();
        ASSERT_TRUE(Frame());
        // Tablet n of the first panel carries mark 100 + k, the others mark k: a copied picture shows
        // which tablet it came from.
        for (int n = 1; n <= TForm1::TabletCount; ++n) {
            const int k = (n - 1) % 9 + 1;
            MarkPicture(*form->Tablet(n), n <= 9 ? 100 + k : k);
        }
    }

    // Renders one frame of the shown form.
    bool Frame() {
        TGLSceneBuffer& buffer = form->GLSceneViewer1->Buffer();
        const int before = buffer.FrameCount();
        // A whole frame, whatever changed since the last one.
        buffer.DamageWhole();
        form->GLSceneViewer1->Invalidate();
        return PumpUntil(*app, [&] { return buffer.FrameCount() > before; });
    }

    // Where the centre of `object` is on the viewer, in client pixels, through the matrices of the last
    // frame.
    TPoint ScreenOf(const TGLBaseSceneObject& object) {
        TGLSceneBuffer& buffer = form->GLSceneViewer1->Buffer();
        const THomogVec4 eye = vg::Transform(object.WorldPosition(), buffer.ModelViewMatrix());
        const THomogVec4 clip = vg::Transform(eye, buffer.ProjectionMatrix());
        const TRectangle& viewport = buffer.Viewport();
        const float x = (clip.x / clip.w + 1) / 2 * static_cast<float>(viewport.Width);
        const float y = (1 - (clip.y / clip.w + 1) / 2) * static_cast<float>(viewport.Height);
        return {static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y))};
    }

    void Press(const TPoint& p, TMouseButton button = mbLeft, TShiftState shift = {ssLeft}) {
        form->GLSceneViewer1MouseDown(form->GLSceneViewer1, button, shift, p.X, p.Y);
    }
    void Press(const TGLBaseSceneObject& object) { Press(ScreenOf(object)); }
    void Tick() { form->AsyncTimer1Timer(form->AsyncTimer1); }
    bool Flipping() const { return form->AsyncTimer1->Enabled(); }

    // Runs a whole flip of the current target and checks every tick on the way; `pictureFrom` is the mark
    // the target must carry from the tenth tick on.
    void ExpectWholeFlip(TGLCustomSceneObject& target, float startAngle, int pictureFrom) {
        const int markBefore = PictureMark(target);
        for (int tick = 1; tick <= 19; ++tick) {
            SCOPED_TRACE(tick);
            ASSERT_TRUE(Flipping());
            Tick();
            const float turned = static_cast<float>(std::min(tick, 18) * 10);
            EXPECT_FLOAT_EQ(vg::NormalizeDegAngle(startAngle + turned), target.TurnAngle());
            EXPECT_EQ(tick >= 10 ? pictureFrom : markBefore, PictureMark(target));
            EXPECT_EQ(tick <= 18 ? tick : 18, form->StepCounter());
        }
        EXPECT_FALSE(Flipping());
        EXPECT_EQ(&target, form->FlipTarget());
    }

    // The mark of the first-panel tablet the generator will name at the next draw, with the seed set now.
    int NextSourceMark(std::uint64_t seed) {
        RandSeed(seed);
        const int k = Random(9) + 1;
        RandSeed(seed);
        return 100 + k;
    }

    TForm1* form = nullptr;
};

TEST_F(MainForm, PressOnATabletFlipsItHalfATurnAndSwapsItsPictureEdgeOn) {
    TGLCube& tablet = *form->GLCube14;
    const THomogVec4 direction = tablet.Direction().Value();
    Press(tablet);
    ASSERT_EQ(&tablet, form->FlipTarget());
    ASSERT_TRUE(Flipping());
    EXPECT_EQ(0, form->StepCounter());

    const int mark = NextSourceMark(7);
    ExpectWholeFlip(tablet, 0, mark);
    // Half a turn about its own up axis: it faces the other way.
    const THomogVec4 turned = tablet.Direction().Value();
    EXPECT_NEAR(-direction.x, turned.x, 1e-5);
    EXPECT_NEAR(-direction.z, turned.z, 1e-5);
    // The copy is the tablet's own: the source and the other tablets keep theirs.
    EXPECT_EQ(mark, PictureMark(*form->Tablet(mark - 100)));
    EXPECT_EQ(5, PictureMark(*form->GLCube23));
    EXPECT_NE(&tablet.Material().Texture().Image(), &form->Tablet(mark - 100)->Material().Texture().Image());
}

// A second press turns the tablet on from where the first flip left it: a whole turn in all, stored as
// 0 because stored angles stay within a half turn either way, and the step counter starts again.
TEST_F(MainForm, SecondFlipCompletesAWholeTurn) {
    TGLCube& tablet = *form->GLCube1;
    const THomogVec4 direction = tablet.Direction().Value();
    const TPoint at = ScreenOf(tablet);
    Press(at);
    ExpectWholeFlip(tablet, 0, NextSourceMark(11));
    EXPECT_FLOAT_EQ(180, tablet.TurnAngle());

    // The tablet turned about its own centre, so the same point still picks it.
    Press(at);
    ASSERT_EQ(&tablet, form->FlipTarget());
    EXPECT_EQ(0, form->StepCounter());
    ExpectWholeFlip(tablet, 180, NextSourceMark(12));
    EXPECT_FLOAT_EQ(0, tablet.TurnAngle());
    const THomogVec4 turned = tablet.Direction().Value();
    EXPECT_NEAR(direction.x, turned.x, 1e-4);
    EXPECT_NEAR(direction.z, turned.z, 1e-4);
}

// The draw may name the flipped tablet itself: its picture then stays as it was.
TEST_F(MainForm, FlipDrawingItsOwnPictureKeepsIt) {
    std::uint64_t seed = 0;
    while (NextSourceMark(seed) != 101)
        ++seed;
    Press(*form->GLCube1);
    ExpectWholeFlip(*form->GLCube1, 0, NextSourceMark(seed));
    EXPECT_EQ(101, PictureMark(*form->GLCube1));
}

TEST_F(MainForm, PressDuringAFlipChangesNothing) {
    Press(*form->GLCube3);
    for (int i = 0; i < 4; ++i)
        Tick();
    Press(*form->GLCube30);
    EXPECT_EQ(form->GLCube3, form->FlipTarget());
    EXPECT_EQ(4, form->StepCounter());
    EXPECT_FLOAT_EQ(40, form->GLCube3->TurnAngle());
    EXPECT_FLOAT_EQ(0, form->GLCube30->TurnAngle());
}

// The button and the shift state are not looked at: a right press, or the second press of a double
// click, flips like a left one.
TEST_F(MainForm, AnyButtonFlips) {
    Press(ScreenOf(*form->GLCube20), mbRight, {ssRight});
    EXPECT_EQ(form->GLCube20, form->FlipTarget());
    EXPECT_TRUE(Flipping());
    for (int i = 0; i < 19; ++i)
        Tick();
    Press(ScreenOf(*form->GLCube20), mbMiddle, {ssMiddle, ssDouble});
    EXPECT_TRUE(Flipping());
    EXPECT_EQ(0, form->StepCounter());
}

TEST_F(MainForm, PressOnTheSphereIsIgnored) {
    Press(*form->GLSphere1);
    EXPECT_EQ(nullptr, form->FlipTarget());
    EXPECT_FALSE(Flipping());
    // Nor does it clear the target of an earlier flip.
    Press(*form->GLCube9);
    for (int i = 0; i < 19; ++i)
        Tick();
    Press(*form->GLSphere1);
    EXPECT_EQ(form->GLCube9, form->FlipTarget());
    EXPECT_FALSE(Flipping());
}

// Off the tablets and the sphere the sky dome is the nearest object, and it flips like a tablet.
TEST_F(MainForm, PressOnTheSkyFlipsTheSkyDome) {
    Press(TPoint{5, 5});
    ASSERT_EQ(form->GLEarthSkyDome1, form->FlipTarget());
    ExpectWholeFlip(*form->GLEarthSkyDome1, 0, NextSourceMark(3));
}

// A plain scene object with geometry of its own: something a pick can return that has no material.
class TBareSquare : public TGLBaseSceneObject {
    TABLETS_CLASS(TBareSquare)
public:
    using TGLBaseSceneObject::TGLBaseSceneObject;
    void BuildGeometry(TRenderContextInfo&) override {
        gl::Begin(GL_QUADS);
        // Counter-clockwise as the camera on -z sees it.
        gl::Vertex3f(-0.5f, -0.5f, 0);
        gl::Vertex3f(-0.5f, 0.5f, 0);
        gl::Vertex3f(0.5f, 0.5f, 0);
        gl::Vertex3f(0.5f, -0.5f, 0);
        gl::End();
    }
};

// Only objects with a material can flip: any other pick is refused as an invalid cast, and the press has
// no further effect.
TEST_F(MainForm, PickWithoutMaterialIsRefused) {
    Press(*form->GLCube4);
    for (int i = 0; i < 19; ++i)
        Tick();
    auto* bare = form->GLScene1->Objects().AddNewChild<TBareSquare>();
    bare->Position().SetPoint(0, 0, -1);
    ASSERT_TRUE(Frame());
    try {
        Press(*bare);
        ADD_FAILURE() << "a pick without material was taken";
    } catch (const EInvalidCast& e) {
        EXPECT_STREQ("Invalid class typecast", e.what());
    }
    EXPECT_EQ(form->GLCube4, form->FlipTarget());
    EXPECT_FALSE(Flipping());
}

// Exit stops every timing component: the flip stays where it was, and later ticks change nothing.
TEST_F(MainForm, ExitDuringAFlipStopsEverything) {
    Press(*form->GLCube7);
    for (int i = 0; i < 5; ++i)
        Tick();
    form->Button1Click(form->Button1);
    EXPECT_FALSE(form->GLCadencer1->Enabled());
    EXPECT_FALSE(form->AsyncTimer1->Enabled());
    EXPECT_FALSE(form->AsyncTimer2->Enabled());
    EXPECT_TRUE(app->Terminated());
    const float sphere = form->GLSphere1->TurnAngle();
    form->AsyncTimer1->DeliverTick();
    form->AsyncTimer2->DeliverTick();
    EXPECT_FLOAT_EQ(50, form->GLCube7->TurnAngle());
    EXPECT_FLOAT_EQ(sphere, form->GLSphere1->TurnAngle());
}

// The window closed from outside skips the exit button: the timers' workers are still handing ticks over
// while the form goes, and none of them may reach the handlers of a form that is half destroyed.
TEST_F(MainForm, FormDestroyedDuringAFlipRunsNoHandlerAfterwards) {
    // Every tick goes through a wrapper that notes whether it reached a handler after the form's
    // destruction began.
    bool destroying = false;
    int handledWhileDestroying = 0;
    int handled = 0;
    for (TAsyncTimer* timer : {form->AsyncTimer1, form->AsyncTimer2}) {
        timer->SetOnTimer([&, handler = timer->OnTimer()](TObject* sender) {
            if (destroying) {
                ++handledWhileDestroying;
                return;
            }
            ++handled;
            handler(sender);
        });
    }
    Press(*form->GLCube2);
    ASSERT_TRUE(Flipping());
    // Both workers hand ticks over while the loop is not served.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(app->Loop().Pending());
    destroying = true;
    delete form;
    form = nullptr;
    // Whatever was still queued for the timers that went changes nothing.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
    while (std::chrono::steady_clock::now() < end)
        app->Loop().HandleMessage(5);
    EXPECT_EQ(0, handledWhileDestroying);
    EXPECT_EQ(0, handled);
}

// A press on no object at all starts no flip: with the sky dome hidden, a corner of the view shows nothing.
TEST_F(MainForm, PressWhereNothingIsHitStartsNoFlip) {
    form->GLEarthSkyDome1->SetVisible(false);
    const TPoint corner{2, 2};
    ASSERT_EQ(nullptr, form->GLSceneViewer1->Buffer().ObjectAt(corner.X, corner.Y));
    Press(corner);
    EXPECT_FALSE(Flipping());
    EXPECT_EQ(nullptr, form->FlipTarget());
    // And a press on a tablet afterwards flips as usual.
    Press(*form->GLCube5);
    EXPECT_TRUE(Flipping());
    EXPECT_EQ(form->GLCube5, form->FlipTarget());
}

// One degree backwards per tick, and the sphere timer runs from start-up on its own.
TEST_F(MainForm, SphereTurnsBackwardsByOneDegreePerTick) {
    form->AsyncTimer2->SetEnabled(false);
    const float start = form->GLSphere1->TurnAngle();
    form->AsyncTimer2Timer(form->AsyncTimer2);
    EXPECT_FLOAT_EQ(vg::NormalizeDegAngle(start - 1), form->GLSphere1->TurnAngle());

    form->AsyncTimer2->SetEnabled(true);
    const float from = form->GLSphere1->TurnAngle();
    EXPECT_TRUE(PumpUntil(*app, [&] { return form->GLSphere1->TurnAngle() <= from - 3; }));
}

// A selection pass compiles the sphere's changed geometry without texture
// coordinates; the next frame must not draw that list, or the sphere would show
// one texel all over. The picture has eight upright stripes, red and green in
// turn, so any stretch of the sphere's width shows both; modulated by the lit
// colour, red stays without green and blue, and green without red and blue.
TEST_F(MainForm, SphereChangedJustBeforeAPickStillShowsItsPicture) {
    form->AsyncTimer2->SetEnabled(false);
    TBitmap stripes(64, 4, pf24bit);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 64; ++x) {
            std::uint8_t* p = stripes.ScanLine(y) + x * 3;
            p[0] = 0;
            p[1] = (x / 8) % 2 == 0 ? 0 : 255;
            p[2] = (x / 8) % 2 == 0 ? 255 : 0;
        }
    dynamic_cast<TGLPictureImage&>(form->GLSphere1->Material().Texture().Image())
        .Picture()
        .SetGraphic(&stripes);

    const TPoint centre = ScreenOf(*form->GLSphere1);
    constexpr int Half = 40;
    std::vector<std::uint8_t> row((2 * Half + 1) * 4);
    form->GLSceneViewer1->SetPostRender([&](TObject*) {
        const int y = form->GLSceneViewer1->Buffer().Viewport().Height - 1 - centre.Y;
        gl::PixelStorei(GL_PACK_ALIGNMENT, 1);
        gl::ReadPixels(centre.X - Half, y, 2 * Half + 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, row.data());
    });
    // The red and the green pixels across the sphere's middle.
    auto count = [&](int& red, int& green) {
        red = green = 0;
        for (std::size_t i = 0; i < row.size(); i += 4) {
            const int r = row[i], g = row[i + 1], b = row[i + 2];
            if (b > 10) continue;
            if (r > 40 && g < 10) ++red;
            if (g > 40 && r < 10) ++green;
        }
    };
    auto text = [&] {
        std::string t;
        for (std::size_t i = 0; i < row.size(); i += 4)
            t.append(" ")
                .append(std::to_string(row[i]))
                .append(",")
                .append(std::to_string(row[i + 1]))
                .append(",")
                .append(std::to_string(row[i + 2]));
        return t;
    };

    int red = 0, green = 0;
    ASSERT_TRUE(Frame());
    count(red, green);
    ASSERT_TRUE(red > 3 && green > 3) << red << " red, " << green << " green:" << text();

    form->GLSphere1->SetSlices(16);
    ASSERT_EQ(form->GLSphere1, form->GLSceneViewer1->Buffer().ObjectAt(centre.X, centre.Y));
    ASSERT_TRUE(Frame());
    count(red, green);
    EXPECT_TRUE(red > 3 && green > 3) << red << " red, " << green << " green:" << text();
    form->GLSceneViewer1->SetPostRender({});
}

} // namespace
