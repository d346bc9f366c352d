// The framebuffer-configuration search over made-up server lists: every fallback, without a server.
#include "Source/Platform/GLX/GLXContext.h"

#include <gtest/gtest.h>

namespace {

// id, colour, alpha, depth, stencil, double-buffered, slow, sample buffers, samples
TGLXConfigInfo Config(int id, int color, int depth, bool doubleBuffered = true, bool slow = false,
                      int samples = 0) {
    // Each config gets a visual ID built from its id (id 3 gives 0x103), so no two configs in one
    // list share a visual; alpha is 8 bits only for colour 32, so a colour-24 config stands for
    // one without alpha.
    TGLXConfigInfo c;
    c.id = id;
    c.visualID = 0x100u + static_cast<unsigned>(id);
    c.colorBits = color;
    c.alphaBits = color == 32 ? 8 : 0;
    c.depthBits = depth;
    c.doubleBuffered = doubleBuffered;
    c.slow = slow;
    // Sample buffers follow the sample count: Config(1, 32, 24, true, false, 4) has one buffer
    // with 4 samples, while any config left at samples 0 has none.
    c.sampleBuffers = samples > 0 ? 1 : 0;
    c.samples = samples;
    return c;
}

// Double buffering is asked in every request built here, so a single-buffered config can never
// rank; passing multisample false stands for a server without multisampling.
TGLXFormatRequest Request(int color, int depth, TGLAntiAliasing aa = aaDefault, bool multisample = true) {
    TGLXFormatRequest r;
    r.colorBits = color;
    r.depthBits = depth;
    r.doubleBuffered = true;
    r.antiAliasing = aa;
    r.multisampleSupported = multisample;
    return r;
}

struct TRankCase {
    const char* what;
    TGLXFormatRequest request;
    std::vector<TGLXConfigInfo> configs;
    std::vector<int> ranked;
};

// Each expected list holds config ids in the order they would be tried, and configs that fit no
// try are left out, as the "double buffering must match" and "nothing fits" cases show.
TEST(GLXPixelFormat, TriesInTheEnginesOrder) {
    const TRankCase cases[] = {
        {"exact accelerated match, samples last without a request",
         Request(24, 24),
         {Config(1, 32, 24, true, false, 4), Config(2, 24, 24), Config(3, 32, 24)},
         {2, 3, 1}},
        {"anti-aliasing asked and supported takes sample buffers only",
         Request(24, 24, aa4x),
         {Config(1, 32, 24, true, false, 2), Config(2, 32, 24, true, false, 4), Config(3, 32, 24)},
         {2, 1, 3}},
        {"2x is met by 2 or more samples",
         Request(24, 24, aa2xHQ),
         {Config(1, 32, 24), Config(2, 32, 24, true, false, 4)},
         {2, 1}},
        {"anti-aliasing asked but unsupported keeps the server's order",
         Request(24, 24, aa4x, false),
         {Config(1, 32, 24, true, false, 4), Config(2, 32, 24)},
         {1, 2}},
        {"aaNone prefers no sample buffers",
         Request(24, 24, aaNone),
         {Config(1, 32, 24, true, false, 4), Config(2, 32, 24)},
         {2, 1}},
        {"depth 32 falls back to 24", Request(24, 32), {Config(1, 24, 16), Config(2, 24, 24)}, {2, 1}},
        {"depth 24 falls back to 16", Request(24, 24), {Config(1, 16, 16), Config(2, 24, 16)}, {2, 1}},
        {"then colour 16 (depth stays 16)", Request(24, 24), {Config(1, 16, 16), Config(2, 16, 8)}, {1}},
        {"then any acceleration with the requested sizes",
         Request(24, 24),
         {Config(1, 24, 24, true, true), Config(2, 16, 16, true, true)},
         {1}},
        {"accelerated fallbacks come before slow exact matches",
         Request(24, 24),
         {Config(1, 24, 24, true, true), Config(2, 16, 16)},
         {2, 1}},
        {"double buffering must match", Request(24, 24), {Config(1, 24, 24, false), Config(2, 24, 24)}, {2}},
        {"nothing fits", Request(24, 24), {Config(1, 24, 24, false), Config(2, 16, 8, true, true)}, {}},
        {"no configurations at all", Request(24, 24), {}, {}},
    };
    // Example, "depth 24 falls back to 16": neither config has depth 24, so colour 24 at depth 16
    // (config 2) is tried before colour 16 at depth 16 (config 1), giving {2, 1}.
    for (const auto& c : cases)
        EXPECT_EQ(RankGLXConfigs(c.request, c.configs), c.ranked) << c.what;
}

// Requested sizes act as minimums: config 1 lacks stencil, config 3 lacks alpha and config 4 is
// stereo, so only config 2 fits; once stereo is asked, only config 4 does.
TEST(GLXPixelFormat, SizesAreMinimumsAndStereoMustMatch) {
    TGLXFormatRequest r = Request(24, 16);
    r.stencilBits = 8;
    r.alphaBits = 8;
    std::vector<TGLXConfigInfo> configs = {Config(1, 32, 24), Config(2, 32, 24), Config(3, 24, 24),
                                           Config(4, 32, 24)};
    configs[1].stencilBits = 8;
    configs[2].stencilBits = 8; // no alpha
    configs[3].stencilBits = 8;
    configs[3].stereo = true;
    EXPECT_EQ(RankGLXConfigs(r, configs), (std::vector<int>{2}));
    r.stereo = true;
    EXPECT_EQ(RankGLXConfigs(r, configs), (std::vector<int>{4}));

    // Accumulation and aux buffers are minimums too: config 2 with 64 bits and 2 buffers meets 32
    // and 1, while config 1, with neither, is dropped.
    TGLXFormatRequest accum = Request(24, 24);
    accum.accumBits = 32;
    accum.auxBuffers = 1;
    configs = {Config(1, 32, 24), Config(2, 32, 24)};
    configs[1].accumBits = 64;
    configs[1].auxBuffers = 2;
    EXPECT_EQ(RankGLXConfigs(accum, configs), (std::vector<int>{2}));
}

} // namespace
