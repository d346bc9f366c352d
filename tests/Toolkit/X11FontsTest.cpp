// Font resolution through fontconfig (no X server needed): the content's desktop family names land on the
// DejaVu faces Debian has, at the stored pixel height, weight and slant.
#include <gtest/gtest.h>

#include "Toolkit/X11/X11Canvas.h"

#include <fontconfig/fontconfig.h>

namespace {

// One case per font the toolkit is given (name, height, style), then what fontconfig should pick
// for it: the family, the pixel size, and whether the face is bold and italic.
struct FontCase {
    const char* name;
    std::int32_t height;
    TFontStyles style;
    const char* family;
    // The cases trace the heights: -11 gives 11 pixels, while the positive 16 gives 14.
    double pixelSize;
    bool bold, italic;
};

class X11FontsTest : public ::testing::TestWithParam<FontCase> {};

TEST_P(X11FontsTest, ResolvesTo) {
    const FontCase& c = GetParam();
    TFont font;
    font.SetName(c.name);
    font.SetHeight(c.height);
    font.SetStyle(c.style);
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(TX11Fonts::PatternText(font).c_str()));
    ASSERT_NE(pattern, nullptr);
    // Config substitution applies aliases, and default substitution fills any fields left unset;
    // fontconfig expects both before FcFontMatch.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    // The match is a separate pattern the caller owns, so the query can go now and the match is
    // freed at the end.
    FcPatternDestroy(pattern);
    ASSERT_NE(match, nullptr);
    FcChar8* family = nullptr;
    double pixelSize = 0;
    int weight = 0, slant = 0;
    FcPatternGetString(match, FC_FAMILY, 0, &family);
    FcPatternGetDouble(match, FC_PIXEL_SIZE, 0, &pixelSize);
    FcPatternGetInteger(match, FC_WEIGHT, 0, &weight);
    FcPatternGetInteger(match, FC_SLANT, 0, &slant);
    EXPECT_STREQ(reinterpret_cast<const char*>(family), c.family);
    EXPECT_DOUBLE_EQ(pixelSize, c.pixelSize);
    // Any weight from bold up counts as bold, and any slant but roman counts as italic.
    EXPECT_EQ(weight >= FC_WEIGHT_BOLD, c.bold) << weight;
    EXPECT_EQ(slant != FC_SLANT_ROMAN, c.italic) << slant;
    FcPatternDestroy(match);
}

// Tests are named by index, since the family names hold spaces.
INSTANTIATE_TEST_SUITE_P(
    Families, X11FontsTest,
    ::testing::Values(FontCase{"MS Sans Serif", -11, {}, "DejaVu Sans", 11, false, false},
                      FontCase{"MS Sans Serif", -11, {fsBold}, "DejaVu Sans", 11, true, false},
                      FontCase{"Times New Roman", -14, {fsItalic}, "DejaVu Serif", 14, false, true},
                      FontCase{"Courier New", -13, {}, "DejaVu Sans Mono", 13, false, false},
                      FontCase{"No Such Family", 16, {}, "DejaVu Sans", 14, false, false}),
    [](const ::testing::TestParamInfo<FontCase>& info) { return std::to_string(info.index); });

} // namespace
