// The sky domes over the recording table: band clamps and drawing, star sizes, colours and twinkling,
// the dome's render set-up and display-list switch; the earth dome's derived colours, clamps, ring
// azimuths, stack boundaries (every Stacks value closes the sky) and the primitives of the built-in dome.
#include "Source/GLSkydome.h"
#include "Toolkit/Random.h"
#include "tests/Source/CountingScene.h"
#include "tests/Source/SceneTestHelpers.h"

#include <gtest/gtest.h>

#include <functional>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr double kDeg = 180 / std::numbers::pi;

// One glBegin .. glEnd block as it was sent: the mode, and each vertex with the colour current at it.
struct TPrimitive {
    std::string mode;
    std::vector<THomogVec4> vertices;
    std::vector<THomogVec4> colours;
};

std::vector<TPrimitive> Primitives(const TGLRecordingTable& rec) {
    std::vector<TPrimitive> prims;
    THomogVec4 colour{};
    for (const TGLCall& call : rec.Calls()) {
        if (call.name == "glBegin") {
            prims.push_back({call.args[0].text, {}, {}});
        } else if (call.name == "glColor4fv") {
            colour = ArrayArg(call);
        } else if (call.name == "glColor3fv") {
            colour = ArrayArg(call);
            colour.w = 1;
        } else if (call.name == "glVertex3f" || call.name == "glVertex3fv" || call.name == "glVertex4fv") {
            THomogVec4 v{};
            if (call.name == "glVertex3f") {
                const std::vector<double> p = ScalarArgs(call);
                v = {float(p[0]), float(p[1]), float(p[2]), 1};
            } else {
                v = ArrayArg(call);
                if (call.name == "glVertex3fv") v.w = 1;
            }
            prims.back().vertices.push_back(v);
            prims.back().colours.push_back(colour);
        }
    }
    return prims;
}

std::vector<std::string> Modes(const std::vector<TPrimitive>& prims) {
    std::vector<std::string> modes;
    for (const TPrimitive& p : prims)
        modes.push_back(p.mode + " " + std::to_string(p.vertices.size()));
    return modes;
}

double Elevation(const THomogVec4& v) {
    return std::asin(std::clamp<double>(v.z, -1, 1)) * kDeg;
}
double Azimuth(const THomogVec4& v) {
    return std::atan2(double(v.y), double(v.x)) * kDeg;
}

void ExpectColour(const THomogVec4& expected, const THomogVec4& actual, float tolerance, const char* what) {
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(expected[i], actual[i], tolerance) << what << " channel " << i;
}

// A scene with a camera that has worked out its projection, and a dome of class T in it.
template <typename T> class SkyFixture : public ::testing::Test {
protected:
    SkyFixture() {
        scene = new TCountingScene(&form);
        camera = scene->Cameras().AddNewChild<TGLCamera>();
        camera->ApplyProjection({0, 0, 1024, 768}, 1024, 768, 96);
        scene->SetCurrentCamera(camera);
        dome = scene->Objects().AddNewChild<T>();
        rci.OwnerScene = scene;
        rci.ViewMatrixRef = &view;
        rec.Clear();
        scene->reports = 0;
    }
    std::vector<TPrimitive> Draw() {
        rec.Clear();
        dome->BuildGeometry(rci);
        return Primitives(rec);
    }
    TGLRecordingTable rec;
    TComponent form{nullptr};
    TCountingScene* scene = nullptr;
    TGLCamera* camera = nullptr;
    T* dome = nullptr;
    TMatrix4x4 view = IdentityHmgMatrix;
    TRenderContextInfo rci;
};

using SkyDome = SkyFixture<TGLSkyDome>;
using EarthSkyDome = SkyFixture<TGLEarthSkyDome>;

// ---- Bands ------------------------------------------------------------------------------------------------

TEST_F(SkyDome, BandSettersClampAndKeepTheAnglesInOrder) {
    struct Case {
        const char* name;
        float start, stop; // set in this order first
        bool setStart;     // then this angle
        float value;
        float wantStart, wantStop;
    } cases[] = {
        {"start above the zenith", 0, 0, true, 100, 90, 90},
        {"stop below the nadir", 0, 0, false, -120, -90, -90},
        {"start past stop drags stop", 0, 30, true, 45, 45, 45},
        {"stop under start drags start", 10, 30, false, 5, 5, 5},
        {"in order stays", 10, 30, true, 20, 20, 30},
    };
    for (const Case& c : cases) {
        TSkyDomeBand* band = dome->Bands().Add();
        band->SetStartAngle(c.start);
        band->SetStopAngle(c.stop);
        c.setStart ? band->SetStartAngle(c.value) : band->SetStopAngle(c.value);
        EXPECT_EQ(c.wantStart, band->StartAngle()) << c.name;
        EXPECT_EQ(c.wantStop, band->StopAngle()) << c.name;
    }
    TSkyDomeBand* band = dome->Bands().Add();
    band->SetSlices(2);
    band->SetStacks(0);
    EXPECT_EQ(3, band->Slices());
    EXPECT_EQ(1, band->Stacks());
    // Counts from content are bounded at one per degree of a whole turn.
    band->SetSlices(std::numeric_limits<std::int32_t>::max());
    band->SetStacks(361);
    EXPECT_EQ(360, band->Slices());
    EXPECT_EQ(360, band->Stacks());
}

TEST_F(SkyDome, BandChangesReportToTheDomeButItemCountsDoNot) {
    TSkyDomeBand* band = dome->Bands().Add();
    EXPECT_EQ(0, scene->reports);
    band->SetStartAngle(0); // unchanged, still reports
    band->SetStacks(3);
    band->StopColor().SetRed(0.5f);
    TGLColor red(nullptr, {1, 0, 0, 1});
    band->SetStartColor(red);
    EXPECT_EQ(4, scene->reports);
    EXPECT_EQ(red.Color(), band->StartColor().Color());
    dome->Bands().Delete(0);
    dome->Stars().Add()->SetMagnitude(2);
    EXPECT_EQ(4, scene->reports);
}

TEST_F(SkyDome, StartsWithTwoBandsAndNoStars) {
    ASSERT_EQ(2, dome->Bands().Count());
    const TSkyDomeBand& low = *dome->Bands().Items(0);
    const TSkyDomeBand& high = *dome->Bands().Items(1);
    EXPECT_EQ(0, low.StartAngle());
    EXPECT_EQ(15, low.StopAngle());
    EXPECT_EQ((THomogVec4{1, 1, 1, 1}), low.StartColor().Color());
    EXPECT_EQ((THomogVec4{0, 0, 1, 1}), low.StopColor().Color());
    EXPECT_EQ(1, low.Stacks());
    EXPECT_EQ(15, high.StartAngle());
    EXPECT_EQ(90, high.StopAngle());
    EXPECT_EQ(4, high.Stacks());
    EXPECT_EQ(12, high.Slices());
    EXPECT_EQ((THomogVec4{35 / 255.0f, 35 / 255.0f, 142 / 255.0f, 1}), high.StopColor().Color());
    EXPECT_EQ(0, dome->Stars().Count());
    EXPECT_EQ(cimPosition, dome->CamInvarianceMode());
    EXPECT_TRUE(dome->ObjectStyle().Contains(osfImmediate));
    EXPECT_TRUE(dome->ObjectStyle().Contains(osfNeverCulled));
    EXPECT_EQ("0: 0.0\xB0 - 15.0\xB0", low.DisplayName());
    EXPECT_EQ("Bands", dome->Bands().PropName());
}

TEST_F(SkyDome, BandsDrawAsFansAtThePolesAndStripsBetween) {
    dome->Bands().Clear();
    TSkyDomeBand* band = dome->Bands().Add();
    band->SetSlices(4);
    band->SetStartColor(TGLColor(nullptr, {1, 0, 0, 1}));
    band->SetStopColor(TGLColor(nullptr, {0, 0, 1, 1}));

    // Equal angles: nothing at all.
    EXPECT_TRUE(Draw().empty());

    // Nadir to zenith in one stack: one fan from the nadir whose ring lies on the zenith.
    band->SetStopAngle(90);
    band->SetStartAngle(-90);
    std::vector<TPrimitive> prims = Draw();
    ASSERT_EQ((std::vector<std::string>{"GL_TRIANGLE_FAN 6"}), Modes(prims));
    EXPECT_EQ((THomogVec4{0, 0, -1, 1}), prims[0].vertices[0]);
    EXPECT_EQ((THomogVec4{1, 0, 0, 1}), prims[0].colours[0]);
    for (std::size_t i = 1; i < 6; ++i) {
        EXPECT_NEAR(90, Elevation(prims[0].vertices[i]), 1e-3);
        EXPECT_EQ((THomogVec4{0, 0, 1, 1}), prims[0].colours[i]);
    }

    // Two stacks: a fan up to the horizon, then a fan from the zenith down to it, ring in reverse.
    band->SetStacks(2);
    prims = Draw();
    ASSERT_EQ((std::vector<std::string>{"GL_TRIANGLE_FAN 6", "GL_TRIANGLE_FAN 6"}), Modes(prims));
    EXPECT_EQ((THomogVec4{0, 0, 1, 1}), prims[1].vertices[0]);
    EXPECT_EQ((THomogVec4{0, 0, 1, 1}), prims[1].colours[0]);
    for (std::size_t i = 1; i < 6; ++i) {
        EXPECT_NEAR(0, Elevation(prims[0].vertices[i]), 1e-4);
        EXPECT_NEAR(0, Elevation(prims[1].vertices[i]), 1e-4);
        ExpectColour({0.5f, 0, 0.5f, 1}, prims[1].colours[i], 1e-6f, "horizon");
    }
    EXPECT_NEAR(90, Azimuth(prims[0].vertices[2]), 1e-4);  // ascending
    EXPECT_NEAR(-90, Azimuth(prims[1].vertices[2]), 1e-4); // descending from the last index

    // Away from the poles: one strip, lower and upper ring vertex by turns, each in its own colour.
    band->SetStartAngle(0);
    band->SetStopAngle(30);
    band->SetStacks(1);
    prims = Draw();
    ASSERT_EQ((std::vector<std::string>{"GL_TRIANGLE_STRIP 10"}), Modes(prims));
    for (std::size_t i = 0; i < 10; ++i) {
        EXPECT_NEAR(i % 2 == 0 ? 0 : 30, Elevation(prims[0].vertices[i]), 1e-4) << i;
        EXPECT_EQ((i % 2 == 0 ? THomogVec4{1, 0, 0, 1} : THomogVec4{0, 0, 1, 1}), prims[0].colours[i]) << i;
    }
    EXPECT_EQ(rec.Count("glColor4fv"), 10);
}

// ---- Stars ------------------------------------------------------------------------------------------------

TEST_F(SkyDome, StarPointSizesFollowMagnitudeWithAFloorOfOneAndAHalf) {
    dome->Bands().Clear();
    // The sizes sent, in order: a batch is opened only where the size changes.
    struct Case {
        std::vector<float> magnitudes;
        std::vector<std::string> sizes;
    } cases[] = {
        {{1}, {"glPointSize(3.5)", "glPointSize(1)"}},
        {{3, 10}, {"glPointSize(1.5)", "glPointSize(1)"}},
        {{4.6f}, {"glPointSize(1.5)", "glPointSize(1)"}}, // a size class of -1 still gets its size
        {{1, 1, 3, 2.5f, -0.5f},
         {"glPointSize(3.5)", "glPointSize(1.5)", "glPointSize(2)", "glPointSize(5)", "glPointSize(1)"}},
    };
    for (const Case& c : cases) {
        dome->Stars().Clear();
        for (float m : c.magnitudes) {
            TSkyDomeStar* star = dome->Stars().Add();
            star->SetMagnitude(m);
            star->SetColor(RGBColor(255, 255, 255));
        }
        Draw();
        EXPECT_EQ(c.sizes, rec.Texts({"glPointSize"})) << c.magnitudes.front();
        EXPECT_EQ(static_cast<int>(c.magnitudes.size()), rec.Count("glVertex3fv"));
    }
}

TEST_F(SkyDome, StarsAreAdditivePointsPlacedByRightAscensionAndDeclination) {
    dome->Bands().Clear();
    EXPECT_TRUE(Draw().empty());
    EXPECT_EQ(1, rec.Count("glPushAttrib")); // the dome's own only: no star set-up without stars

    TSkyDomeStar* star = dome->Stars().Add();
    star->SetRA(90);
    star->SetDec(30);
    star->SetColor(RGBColor(255, 0, 0));
    EXPECT_EQ("RA:  90.0 / Dec:  30.0", star->DisplayName());
    const std::vector<TPrimitive> prims = Draw();
    ASSERT_FALSE(prims.empty());
    const THomogVec4 v = prims.back().vertices.at(0);
    EXPECT_NEAR(0, v.x, 1e-6);
    EXPECT_NEAR(std::cos(30 / kDeg), v.y, 1e-6);
    EXPECT_NEAR(0.5, v.z, 1e-6);
    EXPECT_EQ((THomogVec4{1, 0, 0, 1}), prims.back().colours.at(0));
    EXPECT_EQ((TAffineVec3{v.x, v.y, v.z}), star->CachedDirection());
    // Inside the dome's own attribute bracket: the stars' set-up and their restore.
    const std::vector<std::string> setUp =
        rec.Texts({"glPushAttrib", "glEnable", "glAlphaFunc", "glBlendFunc", "glPopAttrib"});
    ASSERT_EQ(10u, setUp.size());
    EXPECT_EQ((std::vector<std::string>{"glPushAttrib(GL_ENABLE_BIT)", "glEnable(GL_POINT_SMOOTH)",
                                        "glEnable(GL_ALPHA_TEST)", "glAlphaFunc(GL_NOTEQUAL, 0)",
                                        "glEnable(GL_BLEND)", "glBlendFunc(GL_SRC_ALPHA, GL_ONE)",
                                        "glPopAttrib()", "glAlphaFunc(GL_GREATER, 0)"}),
              std::vector<std::string>(setUp.begin() + 1, setUp.end() - 1));

    // Changing a star reports nothing; the next draw uses the new value.
    scene->reports = 0;
    star->SetRA(0);
    star->SetMagnitude(-3);
    EXPECT_EQ(0, scene->reports);
    Draw();
    EXPECT_NEAR(std::cos(30 / kDeg), star->CachedDirection().x, 1e-6);
}

TEST_F(SkyDome, EqualConsecutiveStarColoursAreSentOnceUnlessTheyTwinkle) {
    dome->Bands().Clear();
    for (TColor c : {RGBColor(0, 0, 255), RGBColor(0, 0, 255), RGBColor(255, 255, 255)})
        dome->Stars().Add()->SetColor(c);
    Draw();
    EXPECT_EQ(2, rec.Count("glColor3fv"));

    // Whatever its colour value, the first star's colour is sent: -1 names no system colour and is black
    // (not drawn at all), so the first of two is a named system colour after one such star.
    dome->Stars().Clear();
    dome->Stars().Add()->SetColor(-1);
    dome->Stars().Add()->SetColor(clBtnFace);
    Draw();
    EXPECT_EQ(1, rec.Count("glColor3fv"));
    EXPECT_EQ(1, rec.Count("glVertex3fv"));
    dome->Stars().Clear();
    for (TColor c : {RGBColor(0, 0, 255), RGBColor(0, 0, 255), RGBColor(255, 255, 255)})
        dome->Stars().Add()->SetColor(c);

    dome->SetOptions({sdoTwinkle});
    RandSeed(7);
    std::vector<TPrimitive> first = Draw();
    EXPECT_EQ(3, rec.Count("glColor3fv"));
    const std::vector<TPrimitive> second = Draw();
    const THomogVec4 base[3] = {{0, 0, 1, 1}, {0, 0, 1, 1}, {1, 1, 1, 1}};
    bool changed = false;
    for (int i = 0; i < 3; ++i) {
        // Each star's own brightness, 0.4 to 1 of its colour, new on every draw.
        const THomogVec4 c = first.back().colours[static_cast<std::size_t>(i)];
        const float f = c.z / base[i].z;
        EXPECT_GE(f, 0.4f);
        EXPECT_LT(f, 1.0f);
        EXPECT_FLOAT_EQ(base[i].x * f, c.x);
        changed |= c != second.back().colours[static_cast<std::size_t>(i)];
    }
    EXPECT_TRUE(changed);
}

// Black added to the sky changes no pixel: black stars are not sent, and with no other star there is no
// star set-up at all. Colours change without a report (stars fading with the sun), so every draw asks.
TEST_F(SkyDome, BlackStarsAreNotSentAndAnAllBlackLayerDrawsNothing) {
    dome->Bands().Clear();
    const TColor black = RGBColor(0, 0, 0), white = RGBColor(255, 255, 255), red = RGBColor(255, 0, 0);
    struct Case {
        std::vector<TColor> colours;
        bool twinkle;
        int vertices, colourSends;
    } cases[] = {
        {{black, black}, false, 0, 0},     {{black, black}, true, 0, 0},
        {{black, white}, false, 1, 1},     {{white, black, white}, false, 2, 1},
        {{red, black, white}, true, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.colours.size() << " stars, twinkle " << c.twinkle);
        dome->Stars().Clear();
        for (TColor colour : c.colours)
            dome->Stars().Add()->SetColor(colour);
        dome->SetOptions(c.twinkle ? TSkyDomeOptions{sdoTwinkle} : TSkyDomeOptions{});
        // A twinkle draws from the generator for every star, sent or not.
        RandSeed(7);
        for (std::size_t i = 0; i < c.colours.size(); ++i)
            if (c.twinkle) (void)Random();
        const double next = Random();
        RandSeed(7);
        const std::vector<TPrimitive> prims = Draw();
        EXPECT_EQ(next, Random());
        EXPECT_EQ(c.vertices, rec.Count("glVertex3fv"));
        EXPECT_EQ(c.colourSends, rec.Count("glColor3fv"));
        EXPECT_EQ(c.vertices > 0 ? 2 : 1, rec.Count("glPushAttrib"));
        EXPECT_EQ(c.vertices > 0 ? 1 : 0, rec.Count("glBlendFunc"));
        for (const TPrimitive& p : prims)
            for (const THomogVec4& colour : p.colours)
                EXPECT_NE((THomogVec4{0, 0, 0, 1}), colour);
    }

    // A star that turns black, and back, between two draws.
    dome->SetOptions({});
    dome->Stars().Clear();
    TSkyDomeStar* star = dome->Stars().Add();
    star->SetColor(white);
    Draw();
    EXPECT_EQ(1, rec.Count("glVertex3fv"));
    star->SetColor(black);
    Draw();
    EXPECT_EQ(0, rec.Count("glVertex3fv"));
    star->SetColor(white);
    Draw();
    EXPECT_EQ(1, rec.Count("glVertex3fv"));

    // Selection hits a point whatever its colour: a pick sends every star, black or not, so what a pick
    // sees (or keeps) does not depend on colours that change without a report.
    dome->Stars().Add()->SetColor(black);
    star->SetColor(black);
    rci.Pass = rpSelect;
    Draw();
    EXPECT_EQ(2, rec.Count("glVertex3fv"));
    rci.Pass = rpDraw;
    Draw();
    EXPECT_EQ(0, rec.Count("glVertex3fv"));
}

// ---- The dome ---------------------------------------------------------------------------------------------

TEST_F(SkyDome, RenderSetUpSurroundsTheBandsAndScalesToTheFarDistance) {
    Draw();
    const std::vector<std::string> texts = rec.Texts();
    const float r = (camera->NearPlane() + camera->DepthOfView()) * 0.9f;
    ASSERT_GE(texts.size(), 12u);
    EXPECT_EQ((std::vector<std::string>{
                  "glPushMatrix()", "glPushAttrib(GL_POLYGON_BIT | GL_ENABLE_BIT)", "glDisable(GL_LIGHTING)",
                  "glDisable(GL_DEPTH_TEST)", "glDisable(GL_FOG)", "glDisable(GL_CULL_FACE)",
                  "glDepthMask(GL_FALSE)", "glPolygonMode(GL_FRONT_AND_BACK, GL_FILL)"}),
              std::vector<std::string>(texts.begin(), texts.begin() + 8));
    const std::vector<double> scale = ScalarArgs(rec.Calls()[8]);
    EXPECT_EQ("glScalef", rec.Calls()[8].name);
    EXPECT_FLOAT_EQ(r, float(scale.at(0)));
    EXPECT_EQ((std::vector<std::string>{"glDepthMask(GL_TRUE)", "glPopAttrib()", "glPopMatrix()"}),
              std::vector<std::string>(texts.end() - 3, texts.end()));
    // Default bands: a strip of 26 vertices, then three strips and the zenith fan of the upper band.
    EXPECT_EQ(
        (std::vector<std::string>{"GL_TRIANGLE_STRIP 26", "GL_TRIANGLE_STRIP 26", "GL_TRIANGLE_STRIP 26",
                                  "GL_TRIANGLE_STRIP 26", "GL_TRIANGLE_FAN 14"}),
        Modes(Primitives(rec)));
}

TEST_F(SkyDome, TwinkleSwitchesBetweenImmediateDrawingAndADisplayList) {
    TCurrentStubContext context;
    auto drawContent = [&] {
        rec.Clear();
        // The object's own draw step, without the placement around the eye (which needs a buffer).
        dome->TGLBaseSceneObject::DrawContent(rci, true, false);
    };
    drawContent();
    EXPECT_EQ(0, rec.Count("glNewList"));
    EXPECT_EQ(0, rec.Count("glCallList"));

    // Off (even when it was off already): compiled once, then replayed.
    dome->SetOptions({});
    EXPECT_FALSE(dome->ObjectStyle().Contains(osfImmediate));
    drawContent();
    EXPECT_EQ(1, rec.Count("glNewList"));
    EXPECT_EQ(1, rec.Count("glCallList"));
    drawContent();
    EXPECT_EQ(0, rec.Count("glNewList"));
    EXPECT_EQ(1, rec.Count("glCallList"));

    dome->SetOptions({sdoTwinkle});
    EXPECT_TRUE(dome->ObjectStyle().Contains(osfImmediate));
    drawContent();
    EXPECT_EQ(0, rec.Count("glCallList"));
    EXPECT_EQ(5, rec.Count("glBegin")); // the two default bands' five blocks, issued again
}

TEST_F(SkyDome, CopyTakesBandsAndStarsButNotOptions) {
    auto* other = scene->Objects().AddNewChild<TGLSkyDome>();
    other->Bands().Clear();
    other->Bands().Add()->SetStopAngle(45);
    other->Stars().Add()->SetMagnitude(2);
    other->SetOptions({sdoTwinkle});
    dome->CopyFrom(*other);
    ASSERT_EQ(1, dome->Bands().Count());
    EXPECT_EQ(45, dome->Bands().Items(0)->StopAngle());
    ASSERT_EQ(1, dome->Stars().Count());
    EXPECT_EQ(2, dome->Stars().Items(0)->Magnitude());
    EXPECT_TRUE(dome->Options().Empty());

    TSkyDomeBands bands(nullptr);
    dome->SetBands(bands);
    EXPECT_EQ(0, dome->Bands().Count());
}

// ---- The earth sky dome -----------------------------------------------------------------------------------

// The built-in content's dome.
void MakeBuiltIn(TGLEarthSkyDome& dome) {
    dome.SetSunElevation(40);
    dome.SetTurbidity(15);
    dome.SetSunZenithColor(TGLColor(nullptr, {1, 1, 0, 1}));
    dome.SetDeepColor(TGLColor(nullptr, {0, 0.2f, 1, 0}));
    dome.SetSlices(48);
    dome.SetStacks(24);
    dome.SetExtendedOptions({esoFadeStarsWithSun});
    dome.Stars().Add()->SetColor(RGBColor(255, 255, 255));
    dome.Stars().Add()->SetColor(RGBColor(255, 255, 255));
}

TEST_F(EarthSkyDome, StartsWithItsOwnDefaultsAndNoBands) {
    EXPECT_EQ(0, dome->Bands().Count());
    EXPECT_EQ(75, dome->SunElevation());
    EXPECT_EQ(15, dome->Turbidity());
    EXPECT_EQ(48, dome->Slices());
    EXPECT_EQ(24, dome->Stacks());
    EXPECT_EQ((THomogVec4{1, 0.5f, 0, 0}), dome->SunDawnColor().Color());
    EXPECT_EQ((THomogVec4{0, 0.2f, 0.4f, 0}), dome->DeepColor().Color());
    EXPECT_TRUE(dome->ExtendedOptions().Empty());
}

TEST_F(EarthSkyDome, TheBuiltInSkyComputesItsColoursAndDimsTheStars) {
    MakeBuiltIn(*dome);
    dome->RecomputeSkyParameters();
    EXPECT_NEAR(-20.591, dome->HazeCoefficient(), 5e-4);
    EXPECT_EQ(-106, dome->GlowCoefficient());
    ExpectColour({0.4479f, 0.5972f, 0.8958f, 0}, dome->CurrentSkyColor(), 1e-4f, "sky");
    ExpectColour({0.8958f, 0.9455f, 0.9953f, 0}, dome->CurrentHazeColor(), 1e-4f, "haze");
    ExpectColour({1, 0.9924f, 0, 0.9848f}, dome->CurrentSunColor(), 1e-4f, "sun");
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(0, dome->Stars().Items(i)->Color());

    // The haze weighs about 0.36 at 0.05 rad above the horizon, away from the sun.
    const THomogVec4 low = dome->SkyColorAt(static_cast<float>(std::numbers::pi / 2 - 0.05), 2);
    const float w =
        (low.x - dome->CurrentSkyColor().x) / (dome->CurrentHazeColor().x - dome->CurrentSkyColor().x);
    EXPECT_NEAR(0.357, w, 1e-3);
    // At the sun itself the glow takes over completely.
    const float sunZenith = static_cast<float>(50 / kDeg);
    ExpectColour(dome->CurrentSunColor(), dome->SkyColorAt(sunZenith, 0), 1e-6f, "at the sun");
}

TEST_F(EarthSkyDome, TheSunOnTheHorizonAndBelowIt) {
    dome->SetExtendedOptions({esoFadeStarsWithSun});
    dome->Stars().Add();
    dome->SetSunElevation(0);
    EXPECT_EQ(dome->SunDawnColor().Color(), dome->CurrentSunColor());
    EXPECT_EQ(RGBColor(255, 255, 255), dome->Stars().Items(0)->Color());
    dome->SetSunElevation(-10);
    EXPECT_LT(dome->CurrentSunColor().y, 0.5f); // past the dawn colour: green below its 0.5
    EXPECT_LT(dome->CurrentSunColor().w, 0.0f);
    EXPECT_EQ(RGBColor(255, 255, 255), dome->Stars().Items(0)->Color());
}

TEST_F(EarthSkyDome, SettersClampAndRecompute) {
    struct Case {
        const char* name;
        void (TGLEarthSkyDome::*set)(float);
        float (TGLEarthSkyDome::*get)() const;
        float value, stored;
    } floats[] = {
        {"elevation high", &TGLEarthSkyDome::SetSunElevation, &TGLEarthSkyDome::SunElevation, 120, 90},
        {"elevation low", &TGLEarthSkyDome::SetSunElevation, &TGLEarthSkyDome::SunElevation, -91, -90},
        {"turbidity low", &TGLEarthSkyDome::SetTurbidity, &TGLEarthSkyDome::Turbidity, 0, 1},
        {"turbidity high", &TGLEarthSkyDome::SetTurbidity, &TGLEarthSkyDome::Turbidity, 500, 120},
    };
    for (const Case& c : floats) {
        (dome->*c.set)(c.value);
        EXPECT_EQ(c.stored, (dome->*c.get)()) << c.name;
    }
    EXPECT_EQ(-2.0f, dome->HazeCoefficient()); // turbidity 120
    struct IntCase {
        void (TGLEarthSkyDome::*set)(std::int32_t);
        std::int32_t (TGLEarthSkyDome::*get)() const;
        std::int32_t value, stored;
    } ints[] = {
        {&TGLEarthSkyDome::SetSlices, &TGLEarthSkyDome::Slices, 7, 7},
        {&TGLEarthSkyDome::SetSlices, &TGLEarthSkyDome::Slices, 5, 6},
        {&TGLEarthSkyDome::SetStacks, &TGLEarthSkyDome::Stacks, 0, 1},
        {&TGLEarthSkyDome::SetStacks, &TGLEarthSkyDome::Stacks, 3, 3},
        {&TGLEarthSkyDome::SetSlices, &TGLEarthSkyDome::Slices, std::numeric_limits<std::int32_t>::max(),
         360},
        {&TGLEarthSkyDome::SetStacks, &TGLEarthSkyDome::Stacks, 361, 360},
    };
    for (const IntCase& c : ints) {
        (dome->*c.set)(c.value);
        EXPECT_EQ(c.stored, (dome->*c.get)()) << c.value;
    }

    // The same elevation again recomputes nothing; the same turbidity does.
    dome->SetSunElevation(30);
    scene->reports = 0;
    dome->SetSunElevation(30);
    EXPECT_EQ(0, scene->reports);
    dome->SetTurbidity(dome->Turbidity());
    EXPECT_EQ(1, scene->reports);

    // A colour changed in place recomputes; the deep colour is only read when drawing.
    const THomogVec4 sky = dome->CurrentSkyColor();
    dome->SkyColor().SetBlue(0.1f);
    EXPECT_NE(sky.z, dome->CurrentSkyColor().z);
    dome->SetNightColor(TGLColor(nullptr, {1, 1, 1, 1}));
    EXPECT_EQ(1.0f, dome->NightColor().Red());
}

TEST_F(EarthSkyDome, StarColoursFollowOnlyRecomputationsAndTheRollAtNinetyDegrees) {
    TSkyDomeStar* star = dome->Stars().Add();
    star->SetColor(RGBColor(10, 20, 30));
    star->SetRA(10);
    dome->SetExtendedOptions({esoFadeStarsWithSun, esoRotateOnTwelveHours});
    EXPECT_EQ(RGBColor(10, 20, 30), star->Color()); // nothing until the next recomputation
    dome->Loaded();
    EXPECT_EQ(0, star->Color()); // 75 degrees: (1 - 75/90)^11 is far below one grey step
    EXPECT_EQ(10, star->RA());

    dome->SetSunElevation(45);
    EXPECT_EQ(0, star->Color());
    dome->SetSunElevation(10);
    const int grey = static_cast<int>(std::nearbyint(std::pow(8.0 / 9, 11) * 255));
    EXPECT_EQ(RGBColor(grey, grey, grey), star->Color());

    // Exactly 90: rolled half a turn and the stars shifted, again at every recomputation there.
    const THomogVec4 up = dome->Up().Value();
    dome->SetSunElevation(90);
    EXPECT_EQ(190, star->RA());
    EXPECT_NEAR(-up.y, dome->Up().Y(), 1e-6);
    dome->SetTurbidity(20);
    EXPECT_EQ(370, star->RA());
    dome->SetSunElevation(89.9f);
    EXPECT_EQ(370, star->RA());
}

TEST_F(EarthSkyDome, LoadingStoresValuesAndRecomputesOnceAtTheEnd) {
    TSkyDomeStar* star = dome->Stars().Add();
    dome->SetExtendedOptions({esoFadeStarsWithSun, esoRotateOnTwelveHours});
    const THomogVec4 up = dome->Up().Value();
    dome->BeginLoading();
    dome->SetSunElevation(90);
    dome->SetTurbidity(30);
    dome->SetSkyColor(TGLColor(nullptr, {0, 0, 1, 0}));
    star->SetColor(RGBColor(1, 2, 3));
    EXPECT_EQ(RGBColor(1, 2, 3), star->Color());
    EXPECT_EQ(up, dome->Up().Value());
    dome->Loaded();
    // One half turn, not one per stored value.
    EXPECT_EQ(180, star->RA());
    EXPECT_NEAR(-up.y, dome->Up().Y(), 1e-6);
    EXPECT_EQ(RGBColor(0, 0, 0), star->Color());
    EXPECT_FLOAT_EQ(-2 * std::sqrt(91.0f), dome->HazeCoefficient());
}

TEST_F(EarthSkyDome, CopyTakesTheSkyButNotTheDeepColourOrOptions) {
    auto* other = scene->Objects().AddNewChild<TGLEarthSkyDome>();
    MakeBuiltIn(*other);
    other->SetStacks(8);
    other->SetSlices(12);
    dome->CopyFrom(*other);
    EXPECT_EQ(40, dome->SunElevation());
    EXPECT_EQ(8, dome->Stacks());
    EXPECT_EQ(12, dome->Slices());
    EXPECT_EQ(other->SunZenithColor().Color(), dome->SunZenithColor().Color());
    EXPECT_EQ((THomogVec4{0, 0.2f, 0.4f, 0}), dome->DeepColor().Color());
    EXPECT_TRUE(dome->ExtendedOptions().Empty());
    EXPECT_EQ(other->CurrentSunColor(), dome->CurrentSunColor());
    EXPECT_EQ(2, dome->Stars().Count());
}

TEST_F(EarthSkyDome, TheBuiltInDomeSendsTwentyFourStacksAndTheDeepFan) {
    MakeBuiltIn(*dome);
    const std::vector<TPrimitive> prims = Draw();
    std::vector<std::string> expected(23, "GL_TRIANGLE_STRIP 98");
    expected.push_back("GL_TRIANGLE_FAN 50");
    expected.push_back("GL_TRIANGLE_FAN 50");
    expected.push_back("GL_POINTS 0"); // the stars' opening batch, closed at once for the size
    expected.push_back("GL_POINTS 2");
    EXPECT_EQ(expected, Modes(prims));

    // The set-up also turns alpha testing off and scales to 95 % of the far distance.
    const std::vector<std::string> disables = rec.Texts({"glDisable"});
    EXPECT_EQ(1, std::count(disables.begin(), disables.end(), "glDisable(GL_ALPHA_TEST)"));
    EXPECT_FLOAT_EQ((camera->NearPlane() + camera->DepthOfView()) * 0.95f,
                    float(ScalarArgs(rec.Named("glScalef").at(0)).at(0)));

    // Every sky vertex carries the colour of its own direction; the zenith and the nadir theirs.
    const THomogVec4 sun{std::sin(50 / float(kDeg)), 0, std::cos(50 / float(kDeg)), 0};
    for (std::size_t p = 0; p < 24; ++p)
        for (std::size_t i = 0; i < prims[p].vertices.size(); ++i) {
            const THomogVec4& v = prims[p].vertices[i];
            const float zenithAngle = static_cast<float>(std::acos(std::clamp<double>(v.z, -1, 1)));
            const THomogVec4 want = dome->SkyColorAt(zenithAngle, 1 - vg::Dot(v, sun) / vg::Length(v));
            ExpectColour(want, prims[p].colours[i], 2e-4f, "sky vertex");
        }
    EXPECT_EQ((THomogVec4{0, 0, 1, 1}), prims[23].vertices[0]);
    EXPECT_EQ((THomogVec4{0, 0, -1, 1}), prims[24].vertices[0]);
    EXPECT_EQ(dome->DeepColor().Color(), prims[24].colours[0]);
    for (std::size_t i = 1; i < 50; ++i)
        EXPECT_NEAR(1, Elevation(prims[24].vertices[i]), 1e-4);
}

TEST_F(EarthSkyDome, RingAzimuthsCrowdTowardsTheSun) {
    // The zenith fan's ring, index by index: 49 azimuths for Slices 48.
    MakeBuiltIn(*dome);
    std::vector<TPrimitive> prims = Draw();
    const std::vector<THomogVec4>& ring = prims[23].vertices;
    ASSERT_EQ(50u, ring.size());
    auto azimuth = [&](int i) { return Azimuth(ring[static_cast<std::size_t>(i + 1)]); };
    EXPECT_NEAR(0, azimuth(24), 1e-9);
    EXPECT_NEAR(180, std::abs(azimuth(0)), 1e-9);
    EXPECT_NEAR(180, std::abs(azimuth(48)), 1e-9);
    EXPECT_NEAR(0.19, azimuth(25), 0.005);
    EXPECT_NEAR(0.77, azimuth(26), 0.005);
    EXPECT_NEAR(28.6, azimuth(36), 0.05);
    EXPECT_NEAR(134, azimuth(47), 0.5);
    EXPECT_NEAR(-28.6, azimuth(12), 0.05);
    for (int i = 2; i < 48; ++i)
        EXPECT_LT(azimuth(i - 1), azimuth(i)) << i;

    // Slices 7: three on each side of the sun and the point behind it twice, 7 vertices a ring.
    dome->SetSlices(7);
    prims = Draw();
    EXPECT_EQ("GL_TRIANGLE_STRIP 14", Modes(prims).at(0));
    EXPECT_EQ("GL_TRIANGLE_FAN 8", Modes(prims).at(24));
}

TEST_F(EarthSkyDome, WithTheSunUpTheStacksCrowdAroundItsElevation) {
    MakeBuiltIn(*dome);
    const std::vector<double> b = dome->StackBoundaries();
    ASSERT_EQ(24u, b.size());
    const double s = 40.0 / 90;
    EXPECT_EQ(0, b[0]); // the first stack has no height
    EXPECT_DOUBLE_EQ(s - s / 144, b[11]);
    EXPECT_DOUBLE_EQ(s, b[12]); // stack 12 ends at the sun
    EXPECT_DOUBLE_EQ(s + (1 - s) / 121, b[13]);
    EXPECT_EQ(1, b[23]);
    const std::vector<TPrimitive> prims = Draw();
    EXPECT_NEAR(1, Elevation(prims[0].vertices[1]), 1e-4);
    EXPECT_NEAR(1 + 89 * s, Elevation(prims[12].vertices[1]), 1e-4);

    // With the sun down the stacks are even.
    dome->SetSunElevation(-5);
    const std::vector<double> even = dome->StackBoundaries();
    for (std::size_t j = 0; j < 24; ++j)
        EXPECT_DOUBLE_EQ((j + 1) / 24.0, even[j]);
}

// With the sun exactly at the zenith, every stack above the sun's own runs from the zenith to the zenith:
// each is a fan whose ring lies at the zenith (nothing to fill), not the sun's stack drawn again.
TEST_F(EarthSkyDome, WithTheSunAtTheZenithTheStacksAboveItAreDegenerateFans) {
    MakeBuiltIn(*dome);
    dome->SetSunElevation(90);
    const std::vector<TPrimitive> prims = Draw();
    ASSERT_EQ(25u, prims.size());
    for (std::size_t j = 0; j < 24; ++j) {
        SCOPED_TRACE(j);
        EXPECT_EQ(j < 12 ? "GL_TRIANGLE_STRIP" : "GL_TRIANGLE_FAN", prims[j].mode);
        if (j <= 12) continue;
        ASSERT_EQ(50u, prims[j].vertices.size());
        for (const THomogVec4& v : prims[j].vertices) {
            EXPECT_NEAR(0, v.x, 1e-6);
            EXPECT_NEAR(0, v.y, 1e-6);
            EXPECT_EQ(1, v.z);
        }
    }
    // The sun's own stack is the one real fan, from the last strip's upper ring to the zenith.
    const TPrimitive& strip = prims[11];
    const TPrimitive& fan = prims[12];
    for (std::size_t i = 0; i < 49; ++i)
        EXPECT_EQ(strip.vertices[2 * i + 1], fan.vertices[i + 1]) << i;
    EXPECT_GT(std::hypot(fan.vertices[1].x, fan.vertices[1].y), 0.005f);
}

// Small and odd stack counts divide by zero or leave the sky open in the plain formula: every count
// must give a sky closed from 1 degree to the zenith, finite and in order.
TEST_F(EarthSkyDome, EveryStackCountClosesTheSky) {
    for (float elevation : {40.0f, 90.0f, 0.0f, -30.0f})
        for (int stacks : {1, 2, 3, 4, 5, 7, 24, 25}) {
            SCOPED_TRACE("elevation " + std::to_string(elevation) + ", stacks " + std::to_string(stacks));
            dome->SetSunElevation(elevation);
            dome->SetStacks(stacks);
            const std::vector<double> b = dome->StackBoundaries();
            ASSERT_EQ(static_cast<std::size_t>(stacks), b.size());
            double prev = 0;
            for (double cur : b) {
                EXPECT_TRUE(std::isfinite(cur));
                EXPECT_GE(cur, prev);
                EXPECT_LE(cur, 1);
                prev = cur;
            }
            EXPECT_EQ(1, b.back());
            const std::vector<TPrimitive> prims = Draw();
            ASSERT_GE(prims.size(), static_cast<std::size_t>(stacks + 1));
            const TPrimitive& top = prims[static_cast<std::size_t>(stacks - 1)];
            EXPECT_EQ("GL_TRIANGLE_FAN", top.mode);
            EXPECT_EQ((THomogVec4{0, 0, 1, 1}), top.vertices[0]);
            for (std::size_t p = 0; p < static_cast<std::size_t>(stacks + 1); ++p)
                for (const THomogVec4& v : prims[p].vertices)
                    EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z));
        }
}

// The rings worked out for one frame serve the next only while everything they come from is the same: after
// any change the dome sends exactly what a new dome with the same settings sends.
TEST_F(EarthSkyDome, ASkyDrawnAgainAfterAChangeSendsWhatANewDomeSends) {
    struct Change {
        const char* what;
        std::function<void(TGLEarthSkyDome&)> apply;
    };
    const Change changes[] = {
        {"nothing", [](TGLEarthSkyDome&) {}},
        {"sun elevation", [](TGLEarthSkyDome& d) { d.SetSunElevation(25); }},
        {"turbidity", [](TGLEarthSkyDome& d) { d.SetTurbidity(40); }},
        {"sun zenith colour",
         [](TGLEarthSkyDome& d) {
             d.SetSunZenithColor(TGLColor(nullptr, {1, 0, 1, 1}));
         }},
        {"sun dawn colour",
         [](TGLEarthSkyDome& d) {
             d.SetSunDawnColor(TGLColor(nullptr, {0, 1, 0, 1}));
         }},
        {"haze colour",
         [](TGLEarthSkyDome& d) {
             d.SetHazeColor(TGLColor(nullptr, {1, 0, 0, 1}));
         }},
        {"sky colour",
         [](TGLEarthSkyDome& d) {
             d.SetSkyColor(TGLColor(nullptr, {0, 0, 1, 1}));
         }},
        {"night colour",
         [](TGLEarthSkyDome& d) {
             d.SetNightColor(TGLColor(nullptr, {0.5f, 0, 0, 1}));
         }},
        {"deep colour",
         [](TGLEarthSkyDome& d) {
             d.SetDeepColor(TGLColor(nullptr, {1, 1, 1, 1}));
         }},
        {"slices", [](TGLEarthSkyDome& d) { d.SetSlices(20); }},
        {"stacks", [](TGLEarthSkyDome& d) { d.SetStacks(7); }},
    };
    MakeBuiltIn(*dome);
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        Draw();
        change.apply(*dome);
        const std::vector<TPrimitive> again = Draw();
        auto* fresh = scene->Objects().AddNewChild<TGLEarthSkyDome>();
        fresh->CopyFrom(*dome);
        fresh->SetDeepColor(dome->DeepColor());
        rec.Clear();
        fresh->BuildGeometry(rci);
        const std::vector<TPrimitive> expected = Primitives(rec);
        ASSERT_EQ(expected.size(), again.size());
        for (std::size_t p = 0; p < expected.size(); ++p) {
            EXPECT_EQ(expected[p].mode, again[p].mode);
            EXPECT_TRUE(expected[p].vertices == again[p].vertices) << "block " << p;
            EXPECT_TRUE(expected[p].colours == again[p].colours) << "block " << p;
        }
        delete fresh;
    }
}

} // namespace
