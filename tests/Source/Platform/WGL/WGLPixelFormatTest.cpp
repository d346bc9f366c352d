// The WGL format search's pure part: the attribute lists asked of the driver, the choice among its
// answers and the legacy search's fallbacks, without a driver.
#include "Source/Platform/WGL/WGLPixelFormat.h"

#include <gtest/gtest.h>

#include "Toolkit/Win32/Win32Api.h"

#include <GL/wglext.h>

#include <map>
#include <string>
#include <utility>

namespace {

// Builds a double-buffered request with multisampling marked as supported and the given colour,
// depth and anti-aliasing. Every other field keeps TPixelFormatRequest's defaults, so alpha,
// stencil, accumulation and aux sizes only enter a list when a case sets them.
TPixelFormatRequest Request(int color, int depth, TGLAntiAliasing aa = aaDefault) {
    TPixelFormatRequest r;
    r.colorBits = color;
    r.depthBits = depth;
    r.doubleBuffered = true;
    r.antiAliasing = aa;
    r.multisampleSupported = true;
    return r;
}

struct TListCase {
    const char* what;
    TPixelFormatRequest request;
    // By the cases below, the first two values are the colour and depth sizes that go into the
    // list. The third requires full acceleration (false drops WGL_ACCELERATION_ARB). The fourth
    // makes the list state sample attributes.
    TPixelFormatTry attempt;
    bool atiFloat;
    // The expected list, compared whole: order counts, and it ends in the 0 terminator.
    std::vector<int> list;
};

// Across the cases the order is fixed: window, stereo, double buffer, acceleration, pixel type,
// colour, alpha, depth, stencil, accumulation, aux buffers, then the sample attributes.
TEST(WGLPixelFormat, AttributeListsOfEachTry) {
    // Every optional size is above 0 and both flags are flipped from Request's, so stereo reads 1
    // and double buffering reads 0.
    TPixelFormatRequest sizes = Request(32, 24);
    sizes.alphaBits = 8;
    sizes.stencilBits = 8;
    sizes.accumBits = 64;
    sizes.auxBuffers = 2;
    sizes.stereo = true;
    sizes.doubleBuffered = false;
    const TListCase cases[] = {
        {"the first try of the viewer's request",
         Request(24, 24),
         {24, 24, true, false},
         false,
         {WGL_DRAW_TO_WINDOW_ARB, 1, WGL_STEREO_ARB, 0, WGL_DOUBLE_BUFFER_ARB, 1, WGL_ACCELERATION_ARB,
          WGL_FULL_ACCELERATION_ARB, WGL_COLOR_BITS_ARB, 24, WGL_DEPTH_BITS_ARB, 24, 0}},
        {"the last try lets acceleration go",
         Request(24, 24),
         {24, 24, false, false},
         false,
         {WGL_DRAW_TO_WINDOW_ARB, 1, WGL_STEREO_ARB, 0, WGL_DOUBLE_BUFFER_ARB, 1, WGL_COLOR_BITS_ARB, 24,
          WGL_DEPTH_BITS_ARB, 24, 0}},
        {"a fallback try's sizes replace the requested ones",
         Request(24, 24),
         {16, 16, true, false},
         false,
         {WGL_DRAW_TO_WINDOW_ARB, 1, WGL_STEREO_ARB, 0, WGL_DOUBLE_BUFFER_ARB, 1, WGL_ACCELERATION_ARB,
          WGL_FULL_ACCELERATION_ARB, WGL_COLOR_BITS_ARB, 16, WGL_DEPTH_BITS_ARB, 16, 0}},
        {"sizes above 0 are asked, stereo and single buffering stated",
         sizes,
         {32, 24, true, false},
         false,
         {WGL_DRAW_TO_WINDOW_ARB,
          1,
          WGL_STEREO_ARB,
          1,
          WGL_DOUBLE_BUFFER_ARB,
          0,
          WGL_ACCELERATION_ARB,
          WGL_FULL_ACCELERATION_ARB,
          WGL_COLOR_BITS_ARB,
          32,
          WGL_ALPHA_BITS_ARB,
          8,
          WGL_DEPTH_BITS_ARB,
          24,
          WGL_STENCIL_BITS_ARB,
          8,
          WGL_ACCUM_BITS_ARB,
          64,
          WGL_AUX_BUFFERS_ARB,
          2,
          0}},
        {"4x anti-aliasing asks for sample buffers and 4 samples",
         Request(24, 24, aa4xHQ),
         {24, 24, true, true},
         false,
         {WGL_DRAW_TO_WINDOW_ARB, 1, WGL_STEREO_ARB, 0, WGL_DOUBLE_BUFFER_ARB, 1, WGL_ACCELERATION_ARB,
          WGL_FULL_ACCELERATION_ARB, WGL_COLOR_BITS_ARB, 24, WGL_DEPTH_BITS_ARB, 24, WGL_SAMPLE_BUFFERS_ARB,
          1, WGL_SAMPLES_ARB, 4, 0}},
        {"aaNone states no sample buffers",
         Request(24, 24, aaNone),
         {24, 24, true, true},
         false,
         {WGL_DRAW_TO_WINDOW_ARB, 1, WGL_STEREO_ARB, 0, WGL_DOUBLE_BUFFER_ARB, 1, WGL_ACCELERATION_ARB,
          WGL_FULL_ACCELERATION_ARB, WGL_COLOR_BITS_ARB, 24, WGL_DEPTH_BITS_ARB, 24, WGL_SAMPLE_BUFFERS_ARB,
          0, 0}},
        {"float colour with ATI's type",
         Request(64, 24),
         {64, 24, true, false},
         true,
         {WGL_DRAW_TO_WINDOW_ARB, 1, WGL_STEREO_ARB, 0, WGL_DOUBLE_BUFFER_ARB, 1, WGL_ACCELERATION_ARB,
          WGL_FULL_ACCELERATION_ARB, WGL_PIXEL_TYPE_ARB, WGL_TYPE_RGBA_FLOAT_ATI, WGL_COLOR_BITS_ARB, 64,
          WGL_DEPTH_BITS_ARB, 24, 0}},
        {"float colour without it: RGBA with float components",
         Request(128, 24),
         {128, 24, true, false},
         false,
         {WGL_DRAW_TO_WINDOW_ARB, 1, WGL_STEREO_ARB, 0, WGL_DOUBLE_BUFFER_ARB, 1, WGL_ACCELERATION_ARB,
          WGL_FULL_ACCELERATION_ARB, WGL_PIXEL_TYPE_ARB, WGL_TYPE_RGBA_ARB, WGL_FLOAT_COMPONENTS_NV, 1,
          WGL_COLOR_BITS_ARB, 128, WGL_DEPTH_BITS_ARB, 24, 0}},
    };
    // The last argument picks ATI's float pixel type; the 64-bit case expects
    // WGL_TYPE_RGBA_FLOAT_ATI, and without it the 128-bit case expects RGBA plus
    // WGL_FLOAT_COMPONENTS_NV.
    for (const TListCase& c : cases)
        EXPECT_EQ(WGLAttributeList(c.request, c.attempt, c.atiFloat), c.list) << c.what;
}

TEST(WGLPixelFormat, TakesTheFirstFormatWithoutSampleBuffersWhenNoAntiAliasingIsAsked) {
    // Formats 7 and 10 have sample buffers. at() throws for any other format, so asking one
    // outside the map fails the test.
    const std::map<int, int> sampleBuffers = {{7, 1}, {8, 0}, {9, 0}, {10, 1}};
    std::vector<int> asked;
    auto of = [&](int format) {
        asked.push_back(format);
        return sampleBuffers.at(format);
    };
    // Trace: 7 has a sample buffer and is passed over, 8 has none and is taken, and 9 is never
    // asked.
    EXPECT_EQ(TakeWGLFormat({7, 8, 9}, true, of), 8);
    EXPECT_EQ(asked, (std::vector<int>{7, 8})); // asked in turn, no further than needed
    asked.clear();
    EXPECT_EQ(TakeWGLFormat({7, 10}, true, of), 10); // none without: the last one asked
    EXPECT_EQ(TakeWGLFormat({7, 8}, false, of), 7);  // anti-aliasing asked: the driver's first
    asked.clear();
    // An empty list yields 0 without a single query.
    EXPECT_EQ(TakeWGLFormat({}, true, of), 0);
    EXPECT_TRUE(asked.empty());
}

// What one attribute list asks: "colour/depth", the sample attributes when stated ("s1x4", "s0"), and
// "any" when acceleration is not required.
std::string Asked(const std::vector<int>& list) {
    // any starts as " any" and is cleared once the list carries WGL_ACCELERATION_ARB. An
    // unaccelerated try therefore reads as, say, "24/24 any".
    std::string colour, depth, samples, any = " any";
    // Steps over key/value pairs. The closing 0 has no partner, so i + 1 < size stops before it.
    // Keys that are not matched below, such as stereo or pixel type, leave no trace.
    for (std::size_t i = 0; i + 1 < list.size(); i += 2) {
        const std::string value = std::to_string(list[i + 1]);
        switch (list[i]) {
        case WGL_COLOR_BITS_ARB:
            colour = value;
            break;
        case WGL_DEPTH_BITS_ARB:
            depth = value;
            break;
        case WGL_SAMPLE_BUFFERS_ARB:
            // Sample buffers then samples give " s1" + "x4", so a 4x try reads "24/24 s1x4" and
            // aaNone's reads "24/24 s0".
            samples += " s" + value;
            break;
        case WGL_SAMPLES_ARB:
            samples += "x" + value;
            break;
        case WGL_ACCELERATION_ARB:
            any.clear();
            break;
        }
    }
    return colour + "/" + depth + samples + any;
}

struct TSearchCase {
    const char* what;
    TPixelFormatRequest request;
    bool multisampleExtension;
    // The driver's formats for a list, by what it asks (none when not listed).
    std::map<std::string, std::vector<int>> answers;
    // The format the search should return, or 0 when every try came back empty.
    int taken;
    // Every list the search should ask, in order. A search that takes an answer early must stop
    // asking there.
    std::vector<std::string> asked;
};

// The search with wglChoosePixelFormatARB: the multisampled formats first when anti-aliasing is asked,
// the fallback sizes in the engine's order while the driver finds nothing, the formats without sample
// buffers first when none is asked, and 0 (the legacy search's turn) when no try finds anything.
TEST(WGLPixelFormat, SearchAsksTheTriesInTurnAndTakesFromTheFirstAnswer) {
    // Trace of the depth 32 case: 32/32, 32/24 and 32/16 are empty, colour 16 at depth 16 is
    // empty, and only the unaccelerated 32/32 answers with 41.
    const TSearchCase cases[] = {
        {"anti-aliasing: the multisampled formats of the first try",
         Request(24, 24, aa4x),
         true,
         {{"24/24 s1x4", {11, 12}}, {"24/16", {21}}, {"16/16", {22}}},
         11,
         {"24/24 s1x4"}},
        {"no multisampled format: the samples dropped, then the depth, then the colour",
         Request(24, 24, aa2x),
         true,
         {{"16/16", {31, 32}}, {"24/24 any", {33}}},
         31,
         {"24/24 s1x2", "24/16", "16/16"}},
        {"depth 32 falls back through 24 and 16, colour 16, then any acceleration",
         Request(32, 32),
         true,
         {{"32/32 any", {41}}},
         41,
         {"32/32", "32/24", "32/16", "16/16", "32/32 any"}},
        {"no anti-aliasing: the first format without sample buffers",
         Request(24, 24),
         true,
         {{"24/24", {7, 8, 9}}},
         8,
         {"24/24"}},
        {"aaNone states it, and also takes the first without",
         Request(24, 24, aaNone),
         true,
         {{"24/24 s0", {7, 9}}},
         9,
         {"24/24 s0"}},
        {"without the multisample extension: the driver's first",
         Request(24, 24),
         false,
         {{"24/24", {7, 8, 9}}},
         7,
         {"24/24"}},
        {"nothing anywhere: 0, for the legacy search",
         Request(24, 24, aa4x),
         true,
         {},
         0,
         {"24/24 s1x4", "24/16", "16/16", "24/24 any"}},
    };
    // Formats 7 and 10 have sample buffers.
    const auto sampleBuffersOf = [](int format) { return format == 7 || format == 10 ? 1 : 0; };
    for (const TSearchCase& c : cases) {
        std::vector<std::string> asked;
        // Logs each list as its Asked string and answers from the case's table, with an empty
        // vector for any list not in it.
        const auto choose = [&](const std::vector<int>& list) {
            asked.push_back(Asked(list));
            const auto it = c.answers.find(asked.back());
            return it != c.answers.end() ? it->second : std::vector<int>{};
        };
        // With the extension, the sampleBuffersOf lambda above decides among answers: {7, 8, 9}
        // gives 8 and {7, 9} gives 9. Without the extension the same answers give 7.
        EXPECT_EQ(c.taken, SearchWGLFormat(c.request, false, c.multisampleExtension, choose, sampleBuffersOf))
            << c.what;
        EXPECT_EQ(c.asked, asked) << c.what;
    }
}

// A ChoosePixelFormat that answers from a table by (colour, depth) and logs what it was asked.
struct TScriptedChooser {
    std::map<std::pair<int, int>, TLegacyFormat> answers;
    std::vector<std::pair<int, int>> asked;
    // The returned function holds this, so the TScriptedChooser must outlive every call made
    // through it; the loop below keeps it alive across both checks.
    TLegacyChooser Chooser() {
        return [this](int color, int depth) {
            asked.emplace_back(color, depth);
            auto it = answers.find({color, depth});
            // An unlisted (colour, depth) yields a default TLegacyFormat, which the "nothing at
            // all" case expects to equal {0, false}.
            return it == answers.end() ? TLegacyFormat{} : it->second;
        };
    }
};

struct TLegacyCase {
    const char* what;
    bool window;
    std::map<std::pair<int, int>, TLegacyFormat> answers;
    TLegacyFormat taken;
    std::vector<std::pair<int, int>> asked;
};

// Each search asks (32, 24), then (32, 16), then (16, 16). It stops at the first accelerated
// answer, or at once for a bitmap, which keeps a software format. On a window, a software answer
// is set aside, and the first one set aside is returned when nothing accelerated follows.
TEST(WGLPixelFormat, LegacySearchFallsBackAndPrefersAcceleration) {
    const TLegacyCase cases[] = {
        {"an accelerated answer is taken at once", true, {{{32, 24}, {3, true}}}, {3, true}, {{32, 24}}},
        {"a software format on a window is set aside; depth 16 accelerated wins",
         true,
         {{{32, 24}, {5, false}}, {{32, 16}, {6, true}}},
         {6, true},
         {{32, 24}, {32, 16}}},
        {"only software formats: the first one set aside comes back",
         true,
         {{{32, 24}, {5, false}}, {{32, 16}, {6, false}}, {{16, 16}, {7, false}}},
         {5, false},
         {{32, 24}, {32, 16}, {16, 16}}},
        {"colour 16 accelerated is taken over the set-aside one",
         true,
         {{{32, 24}, {5, false}}, {{16, 16}, {7, true}}},
         {7, true},
         {{32, 24}, {32, 16}, {16, 16}}},
        {"a bitmap keeps a software format", false, {{{32, 24}, {5, false}}}, {5, false}, {{32, 24}}},
        {"nothing at all", true, {}, {0, false}, {{32, 24}, {32, 16}, {16, 16}}},
        {"a software format found last is kept when nothing was set aside",
         true,
         {{{16, 16}, {9, false}}},
         {9, false},
         {{32, 24}, {32, 16}, {16, 16}}},
    };
    for (const TLegacyCase& c : cases) {
        TScriptedChooser chooser;
        chooser.answers = c.answers;
        // The requested sizes stay 32 and 24 in every case; only the window flag and the scripted
        // answers vary.
        EXPECT_EQ(LegacyPixelFormat(32, 24, c.window, chooser.Chooser()), c.taken) << c.what;
        EXPECT_EQ(chooser.asked, c.asked) << c.what;
    }
}

} // namespace
