// The vector and matrix conventions: rotation signs, cross products, angle normalization, both inverses
// and their singularity threshold, and the packed path measured against the reference formulas.
#include "Source/VectorGeometry.h"
#include "tests/Source/CoreTestHelpers.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace {

// Starts from the identity and overwrites only row 3. With row vectors (v times M), a point with w
// = 1 picks up (x, y, z), while a direction with w = 0 is left as it was.
TMatrix4x4 Translation(float x, float y, float z) {
    TMatrix4x4 m = IdentityHmgMatrix;
    m[3] = {x, y, z, 1};
    return m;
}

// Used both as a scale (k, k, k, 1) and to build nearly singular matrices, whose determinant is
// the product a*b*c*d. For example, 1e-21 * 1e-21 * 1 * 1 gives 1e-42.
TMatrix4x4 Diagonal(float a, float b, float c, float d) {
    return {{{a, 0, 0, 0}, {0, b, 0, 0}, {0, 0, c, 0}, {0, 0, 0, d}}};
}

// A rigid transform: rotation, uniform scale k, translation.
TMatrix4x4 Rigid(const TAffineVec3& axis, float angle, float k, const THomogVec4& t) {
    // The rotation comes first in the product, so a row vector is turned and then scaled. Row 3 is
    // then replaced by t, so t must carry w = 1 for the matrix to stay affine.
    TMatrix4x4 m = vg::scalar::Multiply(vg::RotationMatrix(axis, angle), Diagonal(k, k, k, 1));
    m[3] = t;
    return m;
}

// One row-vector rotation check: an axis that need not be unit length, the vector to turn, the
// angle in degrees, and the result expected from both paths.
struct RotationCase {
    TAffineVec3 axis;
    THomogVec4 v;
    float degrees;
    THomogVec4 expected;
};

// With row vectors, v . rotation(axis, t) turns v by -t about the axis (right-hand sense).
TEST(VectorGeometry, RotationTurnsRowVectorsTheNegativeWay) {
    // Sine and cosine of 30 degrees. Turning (0, 0, 1) by -30 degrees about y gives (-0.5, 0, cos
    // 30), which is the first case.
    const float s30 = 0.5f, c30 = std::sqrt(3.0f) / 2;
    const RotationCase cases[] = {
        {{0, 1, 0}, {0, 0, 1, 0}, 30, {-s30, 0, c30, 0}},
        {{0, 1, 0}, {0, 0, 1, 0}, -30, {s30, 0, c30, 0}},
        {{0, 1, 0}, {0, 0, 1, 0}, 90, {-1, 0, 0, 0}},
        {{0, 3, 0}, {0, 0, 1, 0}, 90, {-1, 0, 0, 0}}, // the axis is normalized first
        {{0, 0, 1}, {1, 0, 0, 0}, 90, {0, -1, 0, 0}},
        {{1, 0, 0}, {0, 1, 0, 0}, 90, {0, 0, -1, 0}},
        {{0, 1, 0}, {0, 0, 1, 1}, 180, {0, 0, -1, 1}}, // w passes through
    };
    for (const auto& c : cases) {
        // DegToRad is the double overload, so its result is cast to float. Both the scalar and
        // packed transforms are held to the same expected vector, so the two paths share one sign
        // convention.
        const TMatrix4x4 r = vg::RotationMatrix(c.axis, static_cast<float>(vg::DegToRad(c.degrees)));
        EXPECT_TRUE(VecNear(vg::scalar::Transform(c.v, r), c.expected)) << "angle " << c.degrees;
        EXPECT_TRUE(VecNear(vg::packed::Transform(c.v, r), c.expected)) << "angle " << c.degrees;
    }
}

// The cases cover the cyclic products of the basis vectors and one reversed pair that gives a
// negative result. They also cover inputs with w = 1, whose result still has w = 0, and parallel
// vectors (b = 2a), whose product is zero. For example, (0,0,1) x (1,0,0) = (0*0 - 1*0, 1*1 - 0*0,
// 0) = (0, 1, 0).
TEST(VectorGeometry, CrossProductIsRightHandedAndClearsW) {
    struct Case {
        THomogVec4 a, b, expected;
    };
    const Case cases[] = {
        {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}},  {{0, 1, 0, 0}, {0, 0, 1, 0}, {1, 0, 0, 0}},
        {{0, 0, 1, 0}, {0, 1, 0, 0}, {-1, 0, 0, 0}}, {{0, 0, 1, 1}, {1, 0, 0, 1}, {0, 1, 0, 0}},
        {{1, 2, 3, 0}, {2, 4, 6, 0}, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        // Compared exactly, since every product of these small integers is exact in float.
        EXPECT_EQ(c.expected, vg::Cross(c.a, c.b));
        // The three-component overload must give the same vector with w dropped.
        const TAffineVec3 e = vg::Affine(c.expected);
        EXPECT_EQ(e, vg::Cross(vg::Affine(c.a), vg::Affine(c.b)));
    }
}

// Results lie in [-180, 180] and odd half-turns keep their sign: 540 gives 180 and -540 gives
// -180, while 190 wraps to -170 and 370 to 10.
TEST(VectorGeometry, NormalizedAnglesStayInTheClosedHalfTurn) {
    struct Case {
        float in, out;
    };
    const Case cases[] = {{190, -170},  {-190, 170}, {540, 180}, {360, 0},     {180, 180},
                          {-180, -180}, {0, 0},      {720, 0},   {-540, -180}, {370, 10}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(c.out, vg::NormalizeDegAngle(c.in)) << c.in;
}

// The double versions may differ by a few ulps, but the float versions must equal exactly the
// product with these float constants.
TEST(VectorGeometry, AngleConversionsUseTheirConstants) {
    EXPECT_DOUBLE_EQ(std::numbers::pi, vg::DegToRad(180.0));
    EXPECT_DOUBLE_EQ(180.0, vg::RadToDeg(std::numbers::pi));
    EXPECT_EQ(0.017453292f * 90.0f, vg::DegToRadF(90.0f));
    EXPECT_EQ(57.29578f * 2.0f, vg::RadToDegF(2.0f));
}

// Under the negative-turn convention, a -90 degree turn about z takes (1,0,0) to (0,1,0).
// Multiply(turn, move) then gives (0,1,0) + (10,0,0) = (10,1,0).
TEST(VectorGeometry, ProductAppliesTheLeftMatrixFirst) {
    const TMatrix4x4 turn = vg::RotationMatrix({0, 0, 1}, static_cast<float>(vg::DegToRad(-90)));
    const TMatrix4x4 move = Translation(10, 0, 0);
    const THomogVec4 p{1, 0, 0, 1};
    // Turned first ((1,0,0) -> (0,1,0)), then moved.
    EXPECT_TRUE(VecNear(vg::scalar::Transform(p, vg::scalar::Multiply(turn, move)), {10, 1, 0, 1}));
    // Moved first, then turned about the origin.
    EXPECT_TRUE(VecNear(vg::scalar::Transform(p, vg::scalar::Multiply(move, turn)), {0, 11, 0, 1}));
    // A direction ignores the translation row.
    EXPECT_TRUE(VecNear(vg::scalar::Transform({1, 0, 0, 0}, move), {1, 0, 0, 0}));
}

// The cases vary an unnormalized axis, the sign of the angle, the uniform scale k (1, 2, 0.25) and
// the translation. Both inverses must undo every one of them.
TEST(VectorGeometry, BothInversesUndoARigidTransform) {
    const TMatrix4x4 cases[] = {
        Rigid({0, 1, 0}, 0.7f, 1, {1, 2, 3, 1}),
        Rigid({1, 1, 0}, -2.1f, 2, {-4, 0.5f, 7, 1}),
        Rigid({0.3f, -1, 0.2f}, 3.0f, 0.25f, {0, 0, -2, 1}),
    };
    for (const auto& m : cases) {
        EXPECT_TRUE(MatrixNear(vg::scalar::Multiply(m, vg::RigidInverse(m)), IdentityHmgMatrix));
        EXPECT_TRUE(MatrixNear(vg::scalar::Multiply(m, vg::GeneralInverse(m)), IdentityHmgMatrix));
        // The two inverse routines must agree with each other as well as each undoing the matrix.
        EXPECT_TRUE(MatrixNear(vg::RigidInverse(m), vg::GeneralInverse(m)));
    }
    // The general inverse also handles non-uniform scale, which the rigid one does not claim to.
    const TMatrix4x4 skew = vg::scalar::Multiply(Diagonal(2, 3, 0.5f, 1), Translation(1, -1, 4));
    EXPECT_TRUE(MatrixNear(vg::scalar::Multiply(skew, vg::GeneralInverse(skew)), IdentityHmgMatrix));
}

TEST(VectorGeometry, SingularMatricesInvertToIdentity) {
    // Translation(5,6,7) with row 0 cleared, so its determinant is 0 and both inverses must fall
    // back to the identity instead of returning infinities.
    TMatrix4x4 zeroFirstRow = Translation(5, 6, 7);
    zeroFirstRow[0] = {0, 0, 0, 0};
    EXPECT_EQ(IdentityHmgMatrix, vg::RigidInverse(zeroFirstRow));
    EXPECT_EQ(IdentityHmgMatrix, vg::GeneralInverse(TMatrix4x4{}));
    EXPECT_EQ(IdentityHmgMatrix, vg::GeneralInverse(zeroFirstRow));
    // Below the threshold (|det| = 1e-42) counts as singular, above it (1e-38) is inverted.
    EXPECT_EQ(IdentityHmgMatrix, vg::GeneralInverse(Diagonal(1e-21f, 1e-21f, 1, 1)));
    EXPECT_TRUE(
        MatrixNear(vg::GeneralInverse(Diagonal(1e-19f, 1e-19f, 1, 1)), Diagonal(1e19f, 1e19f, 1, 1), 1e13f));
    // The rigid inverse also rejects a matrix with one axis scaled down to 1e-21.
    EXPECT_EQ(IdentityHmgMatrix, vg::RigidInverse(Diagonal(1e-21f, 1, 1, 1)));
    // Pins the threshold's exact bit pattern, so any change to its value fails here even if the
    // cases above still pass.
    EXPECT_EQ(0x000116C2u, std::bit_cast<std::uint32_t>(SingularityThreshold));
}

// Subtract must agree exactly (tolerance 0), Normalize within 1e-6, Multiply within 1e-5, and
// Transform within a tolerance that grows with the vector's size.
TEST(VectorGeometry, PackedPathAgreesWithTheReference) {
    const THomogVec4 vectors[] = {{1, 2, 3, 4}, {-0.5f, 1e3f, 7, 0}, {0.1f, 0.2f, -0.3f, 1}, {3, 4, 0, 9}};
    const TMatrix4x4 matrices[] = {Rigid({0, 1, 0}, 0.7f, 1, {1, 2, 3, 1}),
                                   Rigid({1, 1, 1}, -2.1f, 3, {-4, 0.5f, 7, 1}), Diagonal(2, 3, 0.5f, 1)};
    for (const auto& v : vectors) {
        // Length ignores w (see SmallHelpers). For {-0.5, 1e3, 7, 0}, scale is about 1000, which
        // gives a Transform tolerance of 1e-6 * 1000 * 10 = 0.01.
        const float scale = vg::Length(v) + std::fabs(v.w);
        EXPECT_TRUE(VecNear(vg::packed::Normalize(v), vg::scalar::Normalize(v), 1e-6f));
        for (const auto& w : vectors)
            EXPECT_TRUE(VecNear(vg::packed::Subtract(v, w), vg::scalar::Subtract(v, w), 0));
        for (const auto& m : matrices)
            EXPECT_TRUE(
                VecNear(vg::packed::Transform(v, m), vg::scalar::Transform(v, m), 1e-6f * scale * 10));
    }
    for (const auto& a : matrices)
        for (const auto& b : matrices)
            EXPECT_TRUE(MatrixNear(vg::packed::Multiply(a, b), vg::scalar::Multiply(a, b), 1e-5f));
    // Normalize scales xyz to unit length and sets w to 0: (3,4,0) has length 5, giving (0.6, 0.8,
    // 0, 0) exactly.
    EXPECT_EQ((THomogVec4{0.6f, 0.8f, 0, 0}), vg::scalar::Normalize({3, 4, 0, 9}));
}

// UsePacked(false) always turns the packed path off, but UsePacked(true) turns it on only where
// PackedAvailable says so. The starting choice is restored so later tests see the same path.
TEST(VectorGeometry, PathChoiceFollowsTheProcessor) {
    const bool before = vg::UsingPacked();
    EXPECT_EQ(vg::PackedAvailable(), before);
    vg::UsePacked(false);
    EXPECT_FALSE(vg::UsingPacked());
    vg::UsePacked(true);
    EXPECT_EQ(vg::PackedAvailable(), vg::UsingPacked());
    vg::UsePacked(before);
}

// Length, SquaredDistance and Dot use xyz only. For example, Dot gives 4 + 10 + 18 = 32, and the
// two w values of 9 would have added 81. Scale multiplies all four components. PlaneDistance of z
// = 3 from the plane (0,0,1,-2) is 3 - 2 = 1.
TEST(VectorGeometry, SmallHelpers) {
    EXPECT_FLOAT_EQ(5.0f, vg::Length(3.0f, 4.0f));
    EXPECT_FLOAT_EQ(13.0f, vg::Length(THomogVec4{3, 4, 12, 100}));
    EXPECT_FLOAT_EQ(14.0f, vg::SquaredDistance({1, 2, 3, 0}, {2, 4, 6, 5}));
    EXPECT_EQ((THomogVec4{2, 4, 6, 8}), vg::Scale({1, 2, 3, 4}, 2));
    EXPECT_FLOAT_EQ(1.0f, vg::PlaneDistance({0, 0, 1, -2}, {5, 5, 3, 1}));
    EXPECT_FLOAT_EQ(32.0f, vg::Dot(THomogVec4{1, 2, 3, 9}, THomogVec4{4, 5, 6, 9}));
}

} // namespace
