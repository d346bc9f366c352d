// The order of pixel-format tries that every platform's context follows.
#include "Source/Platform/PixelFormatSearch.h"

#include <gtest/gtest.h>

namespace {

// Anti-aliasing defaults to aaDefault and multisampling to supported, so most cases ask for
// neither.
TPixelFormatRequest Request(int color, int depth, TGLAntiAliasing aa = aaDefault, bool multisample = true) {
    TPixelFormatRequest r;
    r.colorBits = color;
    r.depthBits = depth;
    r.antiAliasing = aa;
    r.multisampleSupported = multisample;
    return r;
}

// Each try lists colour bits, depth bits, then two flags: the third is false only in the final
// any-acceleration try, and the fourth marks the one try that carries sample attributes.
struct TTriesCase {
    const char* what;
    TPixelFormatRequest request;
    std::vector<TPixelFormatTry> tries;
};

// Example, Request(32, 32): depth 32, then 24, then 16, then colour 16 at depth 16, then the asked
// sizes without requiring acceleration; a request already at depth 24 or 16 drops the tries that
// would repeat it.
TEST(PixelFormatSearch, TriesFallBackInTheEnginesOrder) {
    const TTriesCase cases[] = {
        {"depth 32: 24, then 16, then colour 16 at depth 16, then any acceleration",
         Request(32, 32),
         {{32, 32, true, false},
          {32, 24, true, false},
          {32, 16, true, false},
          {16, 16, true, false},
          {32, 32, false, false}}},
        {"depth 24 skips the depth-24 try",
         Request(24, 24),
         {{24, 24, true, false}, {24, 16, true, false}, {16, 16, true, false}, {24, 24, false, false}}},
        {"colour 16 and depth 16 have only the acceleration fallback",
         Request(16, 16),
         {{16, 16, true, false}, {16, 16, false, false}}},
        {"colour 24 at depth 16 keeps depth 16",
         Request(24, 16),
         {{24, 16, true, false}, {16, 16, true, false}, {24, 16, false, false}}},
        {"anti-aliasing keeps its sample attributes in the first try only",
         Request(24, 16, aa4x),
         {{24, 16, true, true}, {16, 16, true, false}, {24, 16, false, false}}},
        {"aaNone states its sample attributes too",
         Request(16, 16, aaNone),
         {{16, 16, true, true}, {16, 16, false, false}}},
        {"no sample attributes without multisampling",
         Request(16, 16, aa2x, false),
         {{16, 16, true, false}, {16, 16, false, false}}},
        {"no sample attributes for aaDefault",
         Request(16, 16, aaDefault),
         {{16, 16, true, false}, {16, 16, false, false}}},
    };
    for (const TTriesCase& c : cases)
        EXPECT_EQ(PixelFormatTries(c.request), c.tries) << c.what;
}

// SampleBuffersAsked holds only for an explicit level on a multisampling server; aaNone asks for
// no buffers yet prefers none, and each HQ level asks the same sample count as its plain one.
TEST(PixelFormatSearch, SampleRequests) {
    EXPECT_FALSE(SampleBuffersAsked(Request(24, 24, aaDefault)));
    EXPECT_FALSE(SampleBuffersAsked(Request(24, 24, aaNone)));
    EXPECT_TRUE(SampleBuffersAsked(Request(24, 24, aa2x)));
    EXPECT_FALSE(SampleBuffersAsked(Request(24, 24, aa2x, false)));
    EXPECT_EQ(SamplesAsked(aa2x), 2);
    EXPECT_EQ(SamplesAsked(aa2xHQ), 2);
    EXPECT_EQ(SamplesAsked(aa4x), 4);
    EXPECT_EQ(SamplesAsked(aa4xHQ), 4);
    EXPECT_TRUE(PrefersNoSampleBuffers(Request(24, 24, aaNone)));
    EXPECT_FALSE(PrefersNoSampleBuffers(Request(24, 24, aa4xHQ)));
}

} // namespace
