// Vector and matrix operations: the double-precision reference formulas, the packed single-precision
// path, and the start-up choice between them.
#include "Source/VectorGeometry.h"

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
// Set when the compiler targets SSE2; it decides whether the packed functions below are built from
// intrinsics or forward to the reference path.
#define TABLETS_HAVE_PACKED 1
#else
#define TABLETS_HAVE_PACKED 0
#endif

namespace vg {

// The result lies in [-180, 180]. Example: 540 gives trunc(about 1.5) = 1 and 540 - 360 = 180,
// which stays because only values above 180 wrap; -190 gives trunc(about -0.53) = 0, then -190 +
// 360 = 170.
float NormalizeDegAngle(float degrees) {
    // Whole turns are removed with the float32 reciprocal of 360, as stored angles always were, so
    // that values near a multiple of 360 land on the same side as before.
    double r =
        degrees - std::trunc(static_cast<double>(degrees) * static_cast<double>(0.0027777778f)) * 360.0;
    if (r > 180.0)
        r -= 360.0;
    else if (r < -180.0)
        r += 360.0;
    return static_cast<float>(r);
}

// ---- Vector operations
// -------------------------------------------------------------------------------------

TAffineVec3 Cross(const TAffineVec3& a, const TAffineVec3& b) {
    // The components are widened to double, so the products are formed before a single rounding
    // back to float.
    const double ax = a.x, ay = a.y, az = a.z, bx = b.x, by = b.y, bz = b.z;
    return {static_cast<float>(ay * bz - az * by), static_cast<float>(az * bx - ax * bz),
            static_cast<float>(ax * by - ay * bx)};
}

// Only x, y and z take part; the result is a direction, so its w is 0 whatever the inputs' w.
THomogVec4 Cross(const THomogVec4& a, const THomogVec4& b) {
    return Homog(Cross(Affine(a), Affine(b)), 0.0f);
}

float Dot(const TAffineVec3& a, const TAffineVec3& b) {
    return static_cast<float>(static_cast<double>(a.x) * b.x + static_cast<double>(a.y) * b.y +
                              static_cast<double>(a.z) * b.z);
}

float Dot(const THomogVec4& a, const THomogVec4& b) {
    return Dot(Affine(a), Affine(b));
}

static double Length3(double x, double y, double z) {
    return std::sqrt(x * x + y * y + z * z);
}

float Length(const TAffineVec3& v) {
    return static_cast<float>(Length3(v.x, v.y, v.z));
}

float Length(const THomogVec4& v) {
    return static_cast<float>(Length3(v.x, v.y, v.z));
}

float Length(float a, float b) {
    return static_cast<float>(std::sqrt(static_cast<double>(a) * a + static_cast<double>(b) * b));
}

TAffineVec3 Normalize(const TAffineVec3& v) {
    const double len = Length3(v.x, v.y, v.z);
    // Callers never normalize a zero vector; leaving it as it is keeps NaNs out of the scene.
    if (len == 0.0) return v;
    const double inv = 1.0 / len;
    return {static_cast<float>(v.x * inv), static_cast<float>(v.y * inv), static_cast<float>(v.z * inv)};
}

// Only x, y and z count; w is ignored.
float SquaredDistance(const THomogVec4& a, const THomogVec4& b) {
    const double dx = static_cast<double>(a.x) - b.x, dy = static_cast<double>(a.y) - b.y,
                 dz = static_cast<double>(a.z) - b.z;
    return static_cast<float>(dx * dx + dy * dy + dz * dz);
}

THomogVec4 Scale(const THomogVec4& v, float s) {
    return {v.x * s, v.y * s, v.z * s, v.w * s};
}

THomogVec4 Add(const THomogVec4& a, const THomogVec4& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w};
}

// p holds a plane as normal (x, y, z) and offset w; q's w is ignored, so the value is n.q + d, the
// signed distance when the normal has unit length.
float PlaneDistance(const THomogVec4& p, const THomogVec4& q) {
    return static_cast<float>(static_cast<double>(p.x) * q.x + static_cast<double>(p.y) * q.y +
                              static_cast<double>(p.z) * q.z + p.w);
}

// ---- Matrices
// ----------------------------------------------------------------------------------------------

TMatrix4x4 RotationMatrix(const TAffineVec3& axis, float angle) {
    // The axis is normalized here, so any non-zero length gives the same matrix; the angle is in
    // radians, as std::sin takes it. A zero axis stays zero and yields c on the diagonal.
    const TAffineVec3 n = Normalize(axis);
    const double x = n.x, y = n.y, z = n.z;
    const double s = std::sin(static_cast<double>(angle)), c = std::cos(static_cast<double>(angle));
    const double t = 1.0 - c;
    const auto f = [](double v) { return static_cast<float>(v); };
    return {{
        {f(t * x * x + c), f(t * x * y - z * s), f(t * x * z + y * s), 0},
        {f(t * x * y + z * s), f(t * y * y + c), f(t * y * z - x * s), 0},
        {f(t * x * z - y * s), f(t * y * z + x * s), f(t * z * z + c), 0},
        {0, 0, 0, 1},
    }};
}

// The upper 3 x 3 block is taken to be a rotation times one uniform scale k, with the translation
// in row 3; s, the squared length of row 0, is then k^2. A block near zero gives the identity.
TMatrix4x4 RigidInverse(const TMatrix4x4& m) {
    const double s = static_cast<double>(m[0].x) * m[0].x + static_cast<double>(m[0].y) * m[0].y +
                     static_cast<double>(m[0].z) * m[0].z;
    if (std::fabs(s) < SingularityThreshold) return IdentityHmgMatrix;
    // For a rotation scaled by k, the inverse of the 3 x 3 block is its transpose over k^2.
    const double inv = 1.0 / s;
    TMatrix4x4 r = IdentityHmgMatrix;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[i][j] = static_cast<float>(m[j][i] * inv);
    // The inverse translation is -t times the inverted block. Example: the identity rotation with
    // t = (1, 2, 3) gives s = 1, the identity block and row 3 = (-1, -2, -3).
    const THomogVec4& t = m[3];
    for (int j = 0; j < 3; ++j)
        r[3][j] =
            static_cast<float>(-(static_cast<double>(r[0][j]) * t.x + static_cast<double>(r[1][j]) * t.y +
                                 static_cast<double>(r[2][j]) * t.z));
    return r;
}

namespace {

// Determinant of the 3 x 3 matrix left when row `row` and column `col` are struck out of m.
double Minor(const TMatrix4x4& m, int row, int col) {
    double a[3][3];
    // ri and rj count only the rows and columns kept, filling the 3 x 3 array in order.
    for (int i = 0, ri = 0; i < 4; ++i) {
        if (i == row) continue;
        for (int j = 0, rj = 0; j < 4; ++j) {
            if (j == col) continue;
            a[ri][rj++] = m[i][j];
        }
        ++ri;
    }
    return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
           a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
           a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
}

double Cofactor(const TMatrix4x4& m, int row, int col) {
    const double minor = Minor(m, row, col);
    return ((row + col) % 2 == 0) ? minor : -minor;
}

// Laplace expansion along row 0, entirely in double, so Determinant rounds to float only once.
double DeterminantD(const TMatrix4x4& m) {
    double d = 0;
    for (int j = 0; j < 4; ++j)
        d += m[0][j] * Cofactor(m, 0, j);
    return d;
}

} // namespace

float Determinant(const TMatrix4x4& m) {
    return static_cast<float>(DeterminantD(m));
}

TMatrix4x4 GeneralInverse(const TMatrix4x4& m) {
    const double det = DeterminantD(m);
    // A singular matrix returns the identity rather than reporting failure; callers cannot tell it
    // from a matrix whose inverse really is the identity.
    if (std::fabs(det) < SingularityThreshold) return IdentityHmgMatrix;
    const double inv = 1.0 / det;
    TMatrix4x4 r;
    // The adjugate is the transposed cofactor matrix.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r[j][i] = static_cast<float>(Cofactor(m, i, j) * inv);
    return r;
}

// ---- Reference path
// ----------------------------------------------------------------------------------------

namespace scalar {

THomogVec4 Normalize(const THomogVec4& v) {
    return Homog(vg::Normalize(Affine(v)), 0.0f);
}

THomogVec4 Subtract(const THomogVec4& a, const THomogVec4& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w};
}

// Row vector times matrix: r[j] = v.x m[0][j] + v.y m[1][j] + v.z m[2][j] + v.w m[3][j], so row 3
// translates points with w = 1 and leaves directions with w = 0 alone.
THomogVec4 Transform(const THomogVec4& v, const TMatrix4x4& m) {
    THomogVec4 r;
    for (int j = 0; j < 4; ++j)
        r[j] = static_cast<float>(static_cast<double>(v.x) * m[0][j] + static_cast<double>(v.y) * m[1][j] +
                                  static_cast<double>(v.z) * m[2][j] + static_cast<double>(v.w) * m[3][j]);
    return r;
}

TMatrix4x4 Multiply(const TMatrix4x4& a, const TMatrix4x4& b) {
    TMatrix4x4 r;
    // Row i of a . b is row i of a transformed by b.
    for (int i = 0; i < 4; ++i)
        r[i] = Transform(a[i], b);
    return r;
}

} // namespace scalar

// ---- Packed path
// -------------------------------------------------------------------------------------------

namespace packed {

#if TABLETS_HAVE_PACKED

// _mm_loadu_ps accepts any alignment; the four floats are read consecutively from x, so x, y, z
// and w must lie in that order.
static inline __m128 Load(const THomogVec4& v) {
    return _mm_loadu_ps(&v.x);
}

static inline THomogVec4 Store(__m128 r) {
    THomogVec4 v;
    _mm_storeu_ps(&v.x, r);
    return v;
}

// Each component is broadcast to every lane and multiplies one matrix row; the four products
// summed give the same row-vector product as scalar::Transform, but in float throughout, so
// results can differ from it in the last bits.
static inline __m128 TransformRow(__m128 v, const TMatrix4x4& m) {
    const __m128 x = _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 0, 0, 0));
    const __m128 y = _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1));
    const __m128 z = _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 2, 2, 2));
    const __m128 w = _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 3, 3));
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(x, Load(m[0])), _mm_mul_ps(y, Load(m[1]))),
                      _mm_add_ps(_mm_mul_ps(z, Load(m[2])), _mm_mul_ps(w, Load(m[3]))));
}

THomogVec4 Normalize(const THomogVec4& v) {
    // w is dropped first so that it takes no part in the length.
    const __m128 mask = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
    const __m128 a = _mm_and_ps(Load(v), mask);
    const __m128 sq = _mm_mul_ps(a, a);
    // Horizontal sum of x^2 + y^2 + z^2 into every lane.
    __m128 sum = _mm_add_ps(sq, _mm_shuffle_ps(sq, sq, _MM_SHUFFLE(2, 3, 0, 1)));
    sum = _mm_add_ps(sum, _mm_shuffle_ps(sum, sum, _MM_SHUFFLE(1, 0, 3, 2)));
    // A zero length returns the masked vector, zero with w 0, as scalar::Normalize also keeps a
    // zero vector and sets w to 0.
    if (_mm_cvtss_f32(sum) == 0.0f) return Store(a);
    // Reciprocal square-root estimate, refined by one Newton-Raphson step: r' = r (1.5 - 0.5 s r^2).
    const __m128 r = _mm_rsqrt_ps(sum);
    const __m128 refined = _mm_mul_ps(
        r, _mm_sub_ps(_mm_set1_ps(1.5f), _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(0.5f), sum), _mm_mul_ps(r, r))));
    return Store(_mm_mul_ps(a, refined));
}

THomogVec4 Subtract(const THomogVec4& a, const THomogVec4& b) {
    return Store(_mm_sub_ps(Load(a), Load(b)));
}

THomogVec4 Transform(const THomogVec4& v, const TMatrix4x4& m) {
    return Store(TransformRow(Load(v), m));
}

TMatrix4x4 Multiply(const TMatrix4x4& a, const TMatrix4x4& b) {
    TMatrix4x4 r;
    for (int i = 0; i < 4; ++i)
        _mm_storeu_ps(&r[i].x, TransformRow(Load(a[i]), b));
    return r;
}

#else

// Without SSE2 each packed function forwards to the reference one, so PackedOps stays well formed,
// though UsePacked never selects it then.
THomogVec4 Normalize(const THomogVec4& v) {
    return scalar::Normalize(v);
}
THomogVec4 Subtract(const THomogVec4& a, const THomogVec4& b) {
    return scalar::Subtract(a, b);
}
THomogVec4 Transform(const THomogVec4& v, const TMatrix4x4& m) {
    return scalar::Transform(v, m);
}
TMatrix4x4 Multiply(const TMatrix4x4& a, const TMatrix4x4& b) {
    return scalar::Multiply(a, b);
}

#endif

} // namespace packed

// ---- The start-up choice
// -----------------------------------------------------------------------------------

namespace {

// One table per path: switching paths swaps a single pointer, and each public operation below is
// one indirect call through it.
struct TVectorOps {
    THomogVec4 (*normalize)(const THomogVec4&);
    THomogVec4 (*subtract)(const THomogVec4&, const THomogVec4&);
    THomogVec4 (*transform)(const THomogVec4&, const TMatrix4x4&);
    TMatrix4x4 (*multiply)(const TMatrix4x4&, const TMatrix4x4&);
};

constexpr TVectorOps ScalarOps{scalar::Normalize, scalar::Subtract, scalar::Transform, scalar::Multiply};
constexpr TVectorOps PackedOps{packed::Normalize, packed::Subtract, packed::Transform, packed::Multiply};

bool QueryPacked() {
#if TABLETS_HAVE_PACKED
    // __builtin_cpu_init fills the processor data that __builtin_cpu_supports reads; it has to run
    // first because this is called from a static initialiser.
    __builtin_cpu_init();
    return __builtin_cpu_supports("sse2");
#else
    return false;
#endif
}

// Constant-initialised to the reference path, so that any use before the choice below is still correct.
const TVectorOps* gOps = &ScalarOps;

// The processor is asked once, while the program starts.
const bool gPackedChosen = [] {
    const bool packed = QueryPacked();
    if (packed) gOps = &PackedOps;
    return packed;
}();

} // namespace

bool PackedAvailable() {
    // The answer is cached on first use; the start-up choice asks separately, so the processor may
    // be queried twice.
    static const bool available = QueryPacked();
    return available;
}

bool UsingPacked() {
    return gOps == &PackedOps;
}

void UsePacked(bool packed) {
    (void)gPackedChosen;
    // Asking for the packed path where it is unavailable falls back to the reference one, and
    // UsingPacked then reports false.
    gOps = (packed && PackedAvailable()) ? &PackedOps : &ScalarOps;
}

// Each of these dispatches through gOps, to whichever path start-up or the last UsePacked chose.
THomogVec4 Normalize(const THomogVec4& v) {
    return gOps->normalize(v);
}
THomogVec4 Subtract(const THomogVec4& a, const THomogVec4& b) {
    return gOps->subtract(a, b);
}
THomogVec4 Transform(const THomogVec4& v, const TMatrix4x4& m) {
    return gOps->transform(v, m);
}
TMatrix4x4 Multiply(const TMatrix4x4& a, const TMatrix4x4& b) {
    return gOps->multiply(a, b);
}

} // namespace vg
