// Vectors and 4 x 4 matrices of the engine, with the row-vector convention every transform follows:
// a point is a row, v' = v . M, so A . B applies A first, then B, and a world transform is the local
// transform times the parent's world transform. Rows 0..2 of an object matrix hold its scaled axes,
// row 3 its translation; the 16 floats in memory are what glLoadMatrixf/glMultMatrixf expect.
//
// Storage is float32. The reference formulas (namespace vg::scalar) compute their intermediates in
// double precision and round once; normalize, subtract, transform and multiply also have a packed
// single-precision path (vg::packed, x86 only) that may differ in the last bits. The plain vg::
// functions use whichever path was chosen at start-up.
#pragma once

#include <cstdint>
#include <type_traits>

struct TAffineVec3 {
    float x = 0, y = 0, z = 0;

    constexpr float& operator[](int i) { return i == 0 ? x : i == 1 ? y : z; }
    constexpr float operator[](int i) const { return i == 0 ? x : i == 1 ? y : z; }
    constexpr bool operator==(const TAffineVec3&) const = default;
};

// w = 1 for a point, w = 0 for a direction.
struct THomogVec4 {
    float x = 0, y = 0, z = 0, w = 0;

    constexpr float& operator[](int i) { return i == 0 ? x : i == 1 ? y : i == 2 ? z : w; }
    constexpr float operator[](int i) const { return i == 0 ? x : i == 1 ? y : i == 2 ? z : w; }
    constexpr bool operator==(const THomogVec4&) const = default;
};

// Row-major; row i is rows[i], element (i, j) is rows[i][j].
struct TMatrix4x4 {
    THomogVec4 rows[4];

    constexpr THomogVec4& operator[](int i) { return rows[i]; }
    constexpr const THomogVec4& operator[](int i) const { return rows[i]; }
    constexpr bool operator==(const TMatrix4x4&) const = default;
    // The 16 floats in the order OpenGL takes them.
    const float* Data() const { return &rows[0].x; }
};

static_assert(std::is_standard_layout_v<THomogVec4> && sizeof(THomogVec4) == 16);
static_assert(std::is_standard_layout_v<TMatrix4x4> && sizeof(TMatrix4x4) == 64);

inline constexpr THomogVec4 XHmgVector{1, 0, 0, 0};
inline constexpr THomogVec4 YHmgVector{0, 1, 0, 0};
inline constexpr THomogVec4 ZHmgVector{0, 0, 1, 0};
inline constexpr THomogVec4 WHmgVector{0, 0, 0, 1};
inline constexpr TMatrix4x4 IdentityHmgMatrix{{XHmgVector, YHmgVector, ZHmgVector, WHmgVector}};

// Below this absolute value a determinant (or the rigid inverse's squared axis length) counts as
// singular. It is the float32 denormal nearest 1e-40 (bits 0x000116C2).
inline constexpr float SingularityThreshold = 1e-40f;

namespace vg {

// ---- Angles
// ------------------------------------------------------------------------------------------------ Properties
// speak degrees, the mathematics radians.

constexpr double DegToRad(double degrees) {
    return degrees * 0.017453292519943295769;
}
constexpr double RadToDeg(double radians) {
    return radians * 57.295779513082320877;
}
constexpr float DegToRadF(float degrees) {
    return degrees * 0.017453292f;
}
constexpr float RadToDegF(float radians) {
    return radians * 57.29578f;
}

// The angle brought into [-180, 180] by whole turns; 180 and -180 stay as they are.
float NormalizeDegAngle(float degrees);

// ---- Conversions
// -------------------------------------------------------------------------------------------

constexpr TAffineVec3 Affine(const THomogVec4& v) {
    return {v.x, v.y, v.z};
}
constexpr THomogVec4 Homog(const TAffineVec3& v, float w) {
    return {v.x, v.y, v.z, w};
}

// ---- Vector operations (reference formulas, independent of the chosen path) ------------------------------

TAffineVec3 Cross(const TAffineVec3& a, const TAffineVec3& b);
// The three-component cross product with w = 0.
THomogVec4 Cross(const THomogVec4& a, const THomogVec4& b);
float Dot(const TAffineVec3& a, const TAffineVec3& b);
// Over x, y, z only.
float Dot(const THomogVec4& a, const THomogVec4& b);
float Length(const TAffineVec3& v);
// Over x, y, z only.
float Length(const THomogVec4& v);
// sqrt(a^2 + b^2).
float Length(float a, float b);
TAffineVec3 Normalize(const TAffineVec3& v);
// Over x, y, z only.
float SquaredDistance(const THomogVec4& a, const THomogVec4& b);
// All four components times s.
THomogVec4 Scale(const THomogVec4& v, float s);
// Component-wise over all four.
THomogVec4 Add(const THomogVec4& a, const THomogVec4& b);
// Signed distance of point q to plane p: p.x q.x + p.y q.y + p.z q.z + p.w.
float PlaneDistance(const THomogVec4& p, const THomogVec4& q);

// ---- Matrices
// ----------------------------------------------------------------------------------------------

// Transforming by this matrix (v . M) turns a vector by -angle about axis in the right-hand sense;
// callers that want a positive turn pass the negated angle. Radians.
TMatrix4x4 RotationMatrix(const TAffineVec3& axis, float angle);
// Inverse of a transform made only of rotation, uniform scale and translation; the identity when the
// first axis is (nearly) zero.
TMatrix4x4 RigidInverse(const TMatrix4x4& m);
// Adjugate over determinant; the identity when the determinant is (nearly) zero.
TMatrix4x4 GeneralInverse(const TMatrix4x4& m);
float Determinant(const TMatrix4x4& m);

// ---- The four operations with a packed path ---------------------------------------------------------------

// x, y, z times 1 / length; w = 0.
THomogVec4 Normalize(const THomogVec4& v);
// Component-wise over all four.
THomogVec4 Subtract(const THomogVec4& a, const THomogVec4& b);
// v . M over all four components.
THomogVec4 Transform(const THomogVec4& v, const TMatrix4x4& m);
// a . b: applies a first, then b.
TMatrix4x4 Multiply(const TMatrix4x4& a, const TMatrix4x4& b);

namespace scalar {
THomogVec4 Normalize(const THomogVec4& v);
THomogVec4 Subtract(const THomogVec4& a, const THomogVec4& b);
THomogVec4 Transform(const THomogVec4& v, const TMatrix4x4& m);
TMatrix4x4 Multiply(const TMatrix4x4& a, const TMatrix4x4& b);
} // namespace scalar

// Present only where the processor has packed single-precision instructions (PackedAvailable()).
namespace packed {
THomogVec4 Normalize(const THomogVec4& v);
THomogVec4 Subtract(const THomogVec4& a, const THomogVec4& b);
THomogVec4 Transform(const THomogVec4& v, const TMatrix4x4& m);
TMatrix4x4 Multiply(const TMatrix4x4& a, const TMatrix4x4& b);
} // namespace packed

// Whether this processor can run the packed path (asked once).
bool PackedAvailable();
// Whether the plain vg:: functions currently use the packed path. The choice is made at start-up from
// the processor query; benchmarks and tests may switch it (a request for an unavailable path is ignored).
bool UsingPacked();
void UsePacked(bool packed);

} // namespace vg
