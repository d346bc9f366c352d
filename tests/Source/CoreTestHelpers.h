// Comparisons of vectors and matrices for the engine-core tests.
#pragma once

#include "Source/VectorGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <ostream>

// Readable failure messages for the value types.
inline void PrintTo(const THomogVec4& v, std::ostream* os) {
    *os << "(" << v.x << ", " << v.y << ", " << v.z << ", " << v.w << ")";
}
inline void PrintTo(const TAffineVec3& v, std::ostream* os) {
    *os << "(" << v.x << ", " << v.y << ", " << v.z << ")";
}

// Passes when every component lies within tolerance of the expected one. The negated <= comparison
// also fails on NaN, which a plain > test would let through.
inline ::testing::AssertionResult VecNear(const THomogVec4& actual, const THomogVec4& expected,
                                          float tolerance = 1e-5f) {
    for (int i = 0; i < 4; ++i)
        if (!(std::fabs(actual[i] - expected[i]) <= tolerance)) {
            char text[160];
            // snprintf cuts the text short rather than writing past the 160-byte buffer.
            std::snprintf(text, sizeof text, "(%.8g, %.8g, %.8g, %.8g) is not (%.8g, %.8g, %.8g, %.8g)",
                          actual.x, actual.y, actual.z, actual.w, expected.x, expected.y, expected.z,
                          expected.w);
            return ::testing::AssertionFailure() << text;
        }
    return ::testing::AssertionSuccess();
}

// Compares row by row through VecNear and prefixes the first failing row's index, as in "row 3:
// ...".
inline ::testing::AssertionResult MatrixNear(const TMatrix4x4& actual, const TMatrix4x4& expected,
                                             float tolerance = 1e-5f) {
    for (int i = 0; i < 4; ++i) {
        auto row = VecNear(actual[i], expected[i], tolerance);
        if (!row) return ::testing::AssertionFailure() << "row " << i << ": " << row.message();
    }
    return ::testing::AssertionSuccess();
}
