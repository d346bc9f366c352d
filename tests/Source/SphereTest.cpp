// The sphere's geometry as it reaches OpenGL (strips, their order, texture layout, normals, caps, the
// inside direction), its setters and copies, and its ray test. OpenGL is the recording table.
#include "Source/Base/XOpenGL.h"
#include "Source/GLObjects.h"
#include "Source/GLStateCache.h"
#include "tests/Source/CountingScene.h"
#include "tests/Source/SceneTestHelpers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using ::testing::StrEq;
using ::testing::ThrowsMessage;

// One recorded vertex: its position plus the texture coordinate and normal that were current when
// it was sent; fields start at zero, so a vertex sent before any glTexCoord2f or glNormal call
// reads as s = t = 0 with a zero normal.
struct TSphereVertex {
    float s = 0, t = 0;
    THomogVec4 normal{}, position{};
};

// One glBegin .. glEnd block: its primitive and its vertices with the texture coordinate and normal
// in force when each was sent.
struct TBlock {
    std::string mode;
    std::vector<TSphereVertex> vertices;
};

// Replays the recorded calls in order, carrying texture coordinate and normal forward the way
// OpenGL's current state does, so a vertex inherits whatever was last set, even from an earlier
// block. glEnd is not looked at: a block ends when the next glBegin opens. Every glVertex call
// must come after some glBegin, because it is appended to the last block.
std::vector<TBlock> RecordedBlocks(const TGLRecordingTable& rec) {
    std::vector<TBlock> blocks;
    TSphereVertex pending;
    for (const TGLCall& call : rec.Calls()) {
        if (call.name == "glBegin") {
            blocks.push_back({call.args[0].text, {}});
        } else if (call.name == "glTexCoord2f") {
            const std::vector<double> st = ScalarArgs(call);
            pending.s = float(st[0]);
            pending.t = float(st[1]);
        } else if (call.name == "glNormal3fv") {
            pending.normal = ArrayArg(call);
        } else if (call.name == "glNormal3f") {
            const std::vector<double> n = ScalarArgs(call);
            // The scalar form has no fourth component, so w is set to 0 to match the array form's
            // direction vectors.
            pending.normal = {float(n[0]), float(n[1]), float(n[2]), 0};
        } else if (call.name == "glVertex3fv") {
            pending.position = ArrayArg(call);
            blocks.back().vertices.push_back(pending);
        } else if (call.name == "glVertex3f") {
            const std::vector<double> p = ScalarArgs(call);
            pending.position = {float(p[0]), float(p[1]), float(p[2]), 0};
            blocks.back().vertices.push_back(pending);
        }
    }
    return blocks;
}

// Euclidean length of x, y and z only; w is ignored, so points and directions measure alike.
float Len(const THomogVec4& v) {
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

// SetUp sends recorded texture coordinates to the main table and TearDown routes them back to
// null. The render context points at this fixture's freshly reset state cache. form is declared
// before sphere, so it already exists when the sphere is built with it as owner.
class SphereGeometry : public ::testing::Test {
protected:
    void SetUp() override {
        cache.ResetCache();
        rci.StateCache = &cache;
        RouteTexCoordsToMain();
    }
    void TearDown() override { RouteTexCoordsToNull(); }
    // Clears the table before each build, so blocks and rec.Texts reflect only the most recent
    // BuildGeometry call.
    std::vector<TBlock> Draw() {
        rec.Clear();
        sphere.BuildGeometry(rci);
        return RecordedBlocks(rec);
    }
    TGLRecordingTable rec;
    TGLStateCache cache;
    TRenderContextInfo rci;
    TComponent form{nullptr};
    TGLSphere sphere{&form};
};

// The built-in sphere: ten strips of 22 vertices from the +y pole down, upper vertex first in each pair,
// s from 0 to 1 around from +z, t from 1 to 0, unit normals equal to the unit positions, all scaled by
// the radius inside the list, and nothing else.
TEST_F(SphereGeometry, BuiltInSphereIsTenStripsOfTwentyTwoVertices) {
    sphere.SetRadius(0.4f);
    sphere.SetSlices(10);
    sphere.SetStacks(10);
    const std::vector<TBlock> blocks = Draw();
    ASSERT_EQ(10u, blocks.size());
    for (std::size_t j = 0; j < blocks.size(); ++j) {
        const TBlock& strip = blocks[j];
        EXPECT_EQ("GL_TRIANGLE_STRIP", strip.mode);
        ASSERT_EQ(22u, strip.vertices.size());
        for (std::size_t k = 0; k < strip.vertices.size(); ++k) {
            const TSphereVertex& v = strip.vertices[k];
            // Each upper and lower pair of vertices shares one longitude, so i = k / 2. For
            // example, k = 5 gives i = 2 and s = 0.2.
            const int i = static_cast<int>(k / 2);
            EXPECT_NEAR(i / 10.0, v.s, 1e-6);
            // t falls by 0.1 per stack, and the lower vertex of a pair sits one stack further
            // down. For j = 0, k = 0 this gives 1, and k = 1 gives 0.9.
            EXPECT_NEAR(1 - (j + k % 2) / 10.0, v.t, 1e-6);
            EXPECT_NEAR(1, Len(v.position), 1e-5);
            for (int c = 0; c < 3; ++c)
                EXPECT_FLOAT_EQ(v.position[c], v.normal[c]);
            // Longitude from +z toward +x; the upper vertex of a pair lies higher.
            const float theta = static_cast<float>(i) * 36.0f * 3.14159265f / 180.0f;
            // At a pole cos(asin(y)) is near 0 and the longitude is undefined, so the angle check
            // is skipped there.
            if (std::fabs(std::cos(std::asin(v.position.y))) > 1e-4f) {
                // atan2(sin, cos) folds theta into the range atan2 returns. For example, i = 10
                // gives theta = 2*pi, which folds to about 0, the same seam as i = 0.
                EXPECT_NEAR(std::atan2(std::sin(theta), std::cos(theta)),
                            std::atan2(v.position.x, v.position.z), 1e-4);
            }
            if (k % 2 == 1) {
                EXPECT_LT(v.position.y, strip.vertices[k - 1].position.y);
            }
        }
    }
    // The first vertex sent is the +y pole with t = 1, and the last is the -y pole, which fixes
    // the top-down order of the strips.
    EXPECT_NEAR(1, blocks.front().vertices.front().position.y, 1e-6);
    EXPECT_NEAR(1, blocks.front().vertices.front().t, 1e-6);
    EXPECT_NEAR(-1, blocks.back().vertices.back().position.y, 1e-6);
    // Texts keeps only the listed call names in order. glFrontFace is among them but absent from
    // the result, so an outside sphere sends no winding change. The radius appears only as the
    // glScalef, which is why the positions above have unit length.
    EXPECT_EQ(
        (std::vector<std::string>{"glPushAttrib(GL_POLYGON_BIT)", "glPushMatrix()", "glScalef(0.4, 0.4, 0.4)",
                                  "glPopMatrix()", "glPopAttrib()"}),
        rec.Texts({"glPushAttrib", "glPushMatrix", "glScalef", "glPopMatrix", "glPopAttrib", "glFrontFace"}));
}

// Seen from outside, every body triangle winds counter-clockwise.
TEST_F(SphereGeometry, BodyTrianglesFaceOutward) {
    sphere.SetSlices(7);
    sphere.SetStacks(5);
    for (const TBlock& strip : Draw()) {
        // Consecutive triples k, k+1 and k+2 of a strip form its triangles.
        for (std::size_t k = 0; k + 2 < strip.vertices.size(); ++k) {
            THomogVec4 a = strip.vertices[k].position, b = strip.vertices[k + 1].position,
                       c = strip.vertices[k + 2].position;
            // A strip's odd triangles are wound the other way round.
            if (k % 2 == 1) std::swap(a, b);
            const THomogVec4 n =
                vg::Cross({b.x - a.x, b.y - a.y, b.z - a.z, 0}, {c.x - a.x, c.y - a.y, c.z - a.z, 0});
            const THomogVec4 centre{(a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3, (a.z + b.z + c.z) / 3, 0};
            // Degenerate triangles at the poles have no direction.
            if (Len(n) < 1e-6f) continue;
            // The sphere is centred on the origin, so a positive dot of the face normal with the
            // triangle's centroid means the face points away from the centre.
            EXPECT_GT(vg::Dot(n, centre), 0) << "triangle " << k;
        }
    }
}

TEST_F(SphereGeometry, CapsCloseACutOpeningOnly) {
    struct Case {
        int top, bottom;
        TCapType topCap, bottomCap;
        std::vector<std::string> modes;
    };
    const std::string strip = "GL_TRIANGLE_STRIP", fan = "GL_TRIANGLE_FAN";
    // A cap is drawn only at an end whose latitude stops short of its pole and whose cap type is
    // not ctNone. Top fans come before the strips and bottom fans after them. With two stacks the
    // body is always two strips.
    const Case cases[] = {
        // Full latitude range: caps are suppressed whatever their types.
        {90, -90, ctCenter, ctFlat, {strip, strip}},           {45, -90, ctNone, ctNone, {strip, strip}},
        {45, -30, ctCenter, ctNone, {fan, strip, strip}},      {45, -30, ctNone, ctFlat, {strip, strip, fan}},
        {45, -30, ctFlat, ctCenter, {fan, strip, strip, fan}},
    };
    sphere.SetSlices(4);
    sphere.SetStacks(2);
    for (const Case& c : cases) {
        sphere.SetTop(static_cast<TAngleLimit1>(c.top));
        sphere.SetBottom(static_cast<TAngleLimit1>(c.bottom));
        sphere.SetTopCap(c.topCap);
        sphere.SetBottomCap(c.bottomCap);
        const std::vector<TBlock> blocks = Draw();
        std::vector<std::string> modes;
        for (const TBlock& b : blocks)
            modes.push_back(b.mode);
        EXPECT_EQ(c.modes, modes) << c.top << " " << c.bottom;
        for (const TBlock& b : blocks) {
            if (b.mode != fan) continue;
            // One centre vertex plus a rim of slices + 1 = 5 vertices, the last repeating the
            // first to close the fan.
            ASSERT_EQ(6u, b.vertices.size());
            // The cut latitudes 45 and -30 have opposite signs, so the sign of the rim's y tells a
            // top fan from a bottom one.
            const bool top = b.vertices[1].position.y > 0;
            const TCapType type = top ? c.topCap : c.bottomCap;
            // The rim's height on the unit sphere: sin 45 is about 0.7071 and sin(-30) is -0.5.
            const float sinP = std::sin((top ? c.top : c.bottom) * 3.14159265f / 180.0f);
            EXPECT_NEAR(0.5f, b.vertices[0].s, 1e-6);
            EXPECT_NEAR(0.5f, b.vertices[0].t, 1e-6);
            // A flat cap's centre lies in the plane of the opening, while a centre cap's centre is
            // at the sphere's middle, at y = 0.
            EXPECT_NEAR(type == ctFlat ? sinP : 0.0f, b.vertices[0].position.y, 1e-6);
            EXPECT_EQ(top ? 1.0f : -1.0f, b.vertices[0].normal.y);
            // Rim on the opening's latitude; the disc of radius 0.5 around the picture's centre.
            for (std::size_t k = 1; k < b.vertices.size(); ++k) {
                EXPECT_NEAR(sinP, b.vertices[k].position.y, 1e-5);
                const float ds = b.vertices[k].s - 0.5f, dt = b.vertices[k].t - 0.5f;
                // 0.25 is 0.5 squared: each rim point sits on a circle of radius 0.5 in texture
                // space.
                EXPECT_NEAR(0.25, ds * ds + dt * dt, 1e-5);
                if (type == ctFlat) {
                    EXPECT_EQ(b.vertices[0].normal, b.vertices[k].normal);
                } else {
                    // A centre cap's rim leans with the cone from the centre: the pole direction less its
                    // part along the rim point, N = P - (P . v) v with P = (0, +-1, 0).
                    const THomogVec4 v = b.vertices[k].position;
                    const float pole = top ? 1.0f : -1.0f;
                    // Worked example: for the top cap with v = (0, 0.7071, 0.7071), want = (0, 1 -
                    // 0.5, -0.5) = (0, 0.5, -0.5).
                    const THomogVec4 want{-pole * v.y * v.x, pole - pole * v.y * v.y, -pole * v.y * v.z, 0};
                    for (int i = 0; i < 3; ++i)
                        EXPECT_NEAR(want[i], b.vertices[k].normal[i], 1e-5) << "rim " << k << " axis " << i;
                }
            }
            // The fan faces away from the sphere's centre.
            const THomogVec4 a = b.vertices[1].position, d = b.vertices[2].position,
                             o = b.vertices[0].position;
            const THomogVec4 n =
                vg::Cross({a.x - o.x, a.y - o.y, a.z - o.z, 0}, {d.x - o.x, d.y - o.y, d.z - o.z, 0});
            // The cross product of the first two rim edges from the centre points up for a top cap
            // and down for a bottom one.
            EXPECT_EQ(top, n.y > 0);
        }
    }
}

TEST_F(SphereGeometry, InsideKeepsVerticesNegatesNormalsAndFlipsWindingForItsOwnGeometryOnly) {
    sphere.SetSlices(5);
    sphere.SetStacks(3);
    sphere.SetTop(60);
    sphere.SetTopCap(ctCenter);
    const std::vector<TBlock> outside = Draw();
    sphere.SetNormalDirection(ndInside);
    const std::vector<TBlock> inside = Draw();
    // Only the inside build is in the table. It switches to clockwise winding and restores
    // counter-clockwise afterwards, so later geometry keeps the default winding.
    EXPECT_EQ((std::vector<std::string>{"glFrontFace(GL_CW)", "glFrontFace(GL_CCW)"}),
              rec.Texts({"glFrontFace"}));
    ASSERT_EQ(outside.size(), inside.size());
    for (std::size_t b = 0; b < outside.size(); ++b) {
        ASSERT_EQ(outside[b].vertices.size(), inside[b].vertices.size());
        for (std::size_t k = 0; k < outside[b].vertices.size(); ++k) {
            const TSphereVertex &o = outside[b].vertices[k], &i = inside[b].vertices[k];
            // Positions and texture coordinates are identical, and only each normal's sign
            // changes.
            EXPECT_EQ(o.position, i.position);
            EXPECT_EQ(o.s, i.s);
            EXPECT_EQ(o.t, i.t);
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(-o.normal[c], i.normal[c]);
        }
    }
}

TEST(Sphere, SettersStoreRebuildAndRefuse) {
    TCountingScene scene(nullptr);
    auto* sphere = scene.Objects().AddNewChild<TGLSphere>();
    // These are the defaults of a sphere added to a scene.
    EXPECT_EQ(0.5f, sphere->Radius());
    EXPECT_EQ(16, sphere->Slices());
    EXPECT_EQ(16, sphere->Stacks());
    EXPECT_EQ(nsSmooth, sphere->Normals());
    EXPECT_EQ(ndOutside, sphere->NormalDirection());

    struct Case {
        int set, stored;
    };
    // Counts from content are bounded at one per degree of a whole turn.
    for (const Case& c : {Case{0, 1}, Case{-5, 1}, Case{3, 3}, Case{360, 360}, Case{361, 360},
                          Case{std::numeric_limits<int>::max(), 360}}) {
        sphere->SetSlices(c.set);
        sphere->SetStacks(c.set);
        EXPECT_EQ(c.stored, sphere->Slices()) << c.set;
        EXPECT_EQ(c.stored, sphere->Stacks()) << c.set;
    }
    // Latitudes stay within the poles, longitudes within one turn.
    for (const Case& c : {Case{127, 90}, Case{91, 90}, Case{-128, -90}, Case{-91, -90}, Case{45, 45}}) {
        sphere->SetTop(static_cast<TAngleLimit1>(c.set));
        sphere->SetBottom(static_cast<TAngleLimit1>(c.set));
        EXPECT_EQ(c.stored, sphere->Top()) << c.set;
        EXPECT_EQ(c.stored, sphere->Bottom()) << c.set;
    }
    // Stop clamps to 360. Start clamps to 360 too, because it may equal Stop.
    sphere->SetStop(65535);
    EXPECT_EQ(360, sphere->Stop());
    sphere->SetStart(400);
    EXPECT_EQ(360, sphere->Start());
    // Restoring the full turn gives the ordering checks below a known starting range.
    sphere->SetStart(0);
    sphere->SetStop(360);

    // Every shaping setter rebuilds the geometry, Normals too (it changes nothing in it); equal values
    // do nothing.
    sphere->ClearStructureChanged();
    sphere->SetRadius(0.5f);
    EXPECT_FALSE(sphere->Changes().Contains(ncGeometry));
    sphere->SetNormals(nsFlat);
    EXPECT_TRUE(sphere->Changes().Contains(ncGeometry));

    // Stop is set before Start so that Start 100 never exceeds the Stop in force.
    sphere->SetStop(200);
    sphere->SetStart(100);
    // A Start past Stop throws and keeps the old value, and likewise a Stop below Start. Start
    // equal to Stop is accepted.
    EXPECT_THAT([&] { sphere->SetStart(201); }, ThrowsMessage<EAssertionFailed>(StrEq("Assertion failure")));
    EXPECT_EQ(100, sphere->Start());
    EXPECT_THAT([&] { sphere->SetStop(99); }, ThrowsMessage<EAssertionFailed>(StrEq("Assertion failure")));
    EXPECT_EQ(200, sphere->Stop());
    sphere->SetStart(200);
    EXPECT_EQ(200, sphere->Start());
}

TEST(Sphere, CopyTakesTheShapeButNotTheCaps) {
    TComponent form(nullptr);
    TGLSphere source(&form), copy(&form);
    source.SetRadius(2);
    source.SetSlices(5);
    source.SetStacks(6);
    source.SetTop(40);
    source.SetBottom(-20);
    source.SetStop(180);
    source.SetStart(10);
    source.SetTopCap(ctFlat);
    source.SetBottomCap(ctCenter);
    source.SetNormals(nsNone);
    source.SetNormalDirection(ndInside);
    // CopyFrom takes radius, counts, angles, normals and direction, but the copy's caps stay at
    // ctNone.
    copy.CopyFrom(source);
    EXPECT_EQ(2, copy.Radius());
    EXPECT_EQ(5, copy.Slices());
    EXPECT_EQ(6, copy.Stacks());
    EXPECT_EQ(40, copy.Top());
    EXPECT_EQ(-20, copy.Bottom());
    EXPECT_EQ(10, copy.Start());
    EXPECT_EQ(180, copy.Stop());
    EXPECT_EQ(ctNone, copy.TopCap());
    EXPECT_EQ(ctNone, copy.BottomCap());
    EXPECT_EQ(nsNone, copy.Normals());
    EXPECT_EQ(ndInside, copy.NormalDirection());
    // The half extents equal the radius on each axis, with w = 0.
    EXPECT_EQ((THomogVec4{2, 2, 2, 0}), copy.UnscaledHalfExtents());
}

TEST(Sphere, RayMeetsTheNearSideOfTheSphere) {
    TCountingScene scene(nullptr);
    auto* sphere = scene.Objects().AddNewChild<TGLSphere>();
    sphere->Position().SetPoint(0, 0, 5);
    THomogVec4 hit{}, normal{};
    // The default radius is 0.5 and the centre is at z = 5, so a ray along +z from the origin
    // first meets the surface at 5 - 0.5 = 4.5. The normal there points back along -z.
    ASSERT_TRUE(sphere->RayIntersect({0, 0, 0, 1}, {0, 0, 1, 0}, &hit, &normal));
    EXPECT_NEAR(4.5f, hit.z, 1e-5);
    EXPECT_NEAR(-1, normal.z, 1e-5);
    // A ray offset by 1 passes outside the 0.5 radius. A ray heading away from the sphere gives no
    // hit behind its origin.
    EXPECT_FALSE(sphere->RayIntersect({0, 1, 0, 1}, {0, 0, 1, 0}, nullptr, nullptr));
    EXPECT_FALSE(sphere->RayIntersect({0, 0, 0, 1}, {0, 0, -1, 0}, nullptr, nullptr));
}

} // namespace
