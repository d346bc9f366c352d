// The 32-bit bitmap: conversions from pictures (row order, widening by nearest pixel, alpha), the pixel
// operations and their tables, and the upload (power-of-two sizes capped by the driver, mipmap paths);
// and the picture image that builds it.
#include "Source/GLContext.h"
#include "Source/GLGraphics.h"
#include "Source/GLTexture.h"
#include "Toolkit/Pictures.h"
#include "tests/Source/SceneTestHelpers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using ::testing::StrEq;
using ::testing::ThrowsMessage;
using TPixel = std::array<std::uint8_t, 4>;

// A picture whose every pixel differs from the others of its row and column: R from the row, G and B
// from the column (B = 37 x column mod 256 is unique per column below 256, and blending two neighbours
// would make a value that is not there).
std::unique_ptr<TBitmap> Distinct(int w, int h, TPixelFormat format = pf24bit) {
    auto bmp = std::make_unique<TBitmap>(w, h, format);
    const int step = format == pf32bit ? 4 : 3;
    for (int y = 0; y < h; ++y) {
        std::uint8_t* row = bmp->ScanLine(y);
        for (int x = 0; x < w; ++x) {
            row[x * step] = static_cast<std::uint8_t>(x * 37);
            row[x * step + 1] = static_cast<std::uint8_t>(x / 256);
            row[x * step + 2] = static_cast<std::uint8_t>(y * 7 + 1);
            if (step == 4) row[x * step + 3] = static_cast<std::uint8_t>(x + y);
        }
    }
    return bmp;
}

// The picture's pixel (x from the left, y from the top) as the buffer should hold it: R, G, B, A.
TPixel Source(const TBitmap& bmp, int x, int y) {
    const int step = bmp.PixelFormat() == pf32bit ? 4 : 3;
    const std::uint8_t* p = bmp.ScanLine(y) + x * step;
    return {p[2], p[1], p[0], step == 4 ? p[3] : std::uint8_t{255}};
}

// The buffer's pixel at column x of buffer row `row` (row 0 at the bottom).
TPixel At(const TGLBitmap32& b, int x, int row) {
    const std::uint8_t* p = b.Data() + (static_cast<std::size_t>(row) * b.Width() + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

TEST(Bitmap32, PictureOfAnOddWidthIsWidenedByNearestPixelWithRowsBottomUp) {
    const auto picture = Distinct(193, 100);
    TGLBitmap32 b;
    b.CopyFrom(*picture);
    ASSERT_EQ(196, b.Width());
    ASSERT_EQ(100, b.Height());
    EXPECT_EQ(196u * 100 * 4, b.DataSize());
    for (int row = 0; row < 100; ++row) {
        // Buffer row 0 is the picture's bottom row; every pixel is one of that row's own, taken left
        // to right without skipping more than the widening allows and from the first to the last column.
        const int y = 99 - row;
        int column = 0;
        for (int x = 0; x < 196; ++x) {
            const TPixel p = At(b, x, row);
            while (column < 193 && Source(*picture, column, y) != p)
                ++column;
            ASSERT_LT(column, 193) << "pixel " << x << " of row " << row << " is not a picture pixel";
            if (x == 0) {
                EXPECT_EQ(0, column);
            }
        }
        EXPECT_EQ(192, column);
    }
}

TEST(Bitmap32, WidthsOfFourConvertWithoutResampling) {
    struct Case {
        int w, h;
        TPixelFormat format;
        bool vertReverse;
    };
    for (const Case& c :
         {Case{8, 3, pf24bit, false}, Case{8, 3, pf32bit, false}, Case{4, 2, pf24bit, true}}) {
        const auto picture = Distinct(c.w, c.h, c.format);
        TGLBitmap32 b;
        b.SetVerticalReverse(c.vertReverse);
        b.CopyFrom(*picture);
        ASSERT_EQ(c.w, b.Width());
        ASSERT_EQ(c.h, b.Height());
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
                EXPECT_EQ(Source(*picture, x, y), At(b, x, c.vertReverse ? y : c.h - 1 - y)) << x << "," << y;
        // And back: a 32-bit platform bitmap, top row first, alpha as in the buffer.
        const auto back = b.ToPlatformBitmap();
        EXPECT_EQ(pf32bit, back->PixelFormat());
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
                EXPECT_EQ(Source(*picture, x, y), Source(*back, x, y));
    }
}

// A 32-bit picture of a width that needs widening goes through a 24-bit bitmap, so it gets alpha 255.
TEST(Bitmap32, OtherGraphicsAreDrawnOnA24BitBitmap) {
    TGLBitmap32 b;
    b.CopyFrom(*Distinct(6, 2, pf32bit));
    ASSERT_EQ(8, b.Width());
    for (std::size_t i = 3; i < b.DataSize(); i += 4)
        EXPECT_EQ(255, b.Data()[i]);

    TJPEGImage jpeg;
    jpeg.CopyFrom(*Distinct(16, 8));
    b.CopyFrom(jpeg);
    EXPECT_EQ(16, b.Width());
    EXPECT_EQ(8, b.Height());

    // An empty picture gives an empty buffer; a copy of another bitmap takes its pixels.
    TGLBitmap32 copy;
    copy.CopyFrom(b);
    EXPECT_EQ(std::vector<std::uint8_t>(b.Data(), b.Data() + b.DataSize()),
              std::vector<std::uint8_t>(copy.Data(), copy.Data() + copy.DataSize()));
    b.CopyFrom(TBitmap());
    EXPECT_EQ(0u, b.DataSize());
    copy.Clear();
    EXPECT_EQ(0, copy.Width());
}

TEST(Bitmap32, UnsupportedSourceFailsAndKeepsThePixels) {
    TGLBitmap32 b;
    b.CopyFrom(*Distinct(4, 4));
    TFont font;
    EXPECT_THAT([&] { b.CopyFrom(font); },
                ThrowsMessage<Exception>(StrEq("Cannot assign a TFont to a TGLBitmap32")));
    EXPECT_EQ(4, b.Width());
    EXPECT_EQ(64u, b.DataSize());
}

// One pixel through each operation.
TEST(Bitmap32, PixelOperationsAndTheirTables) {
    struct Case {
        const char* name;
        std::function<void(TGLBitmap32&)> op;
        TPixel in, out;
    };
    const Case cases[] = {
        {"brightness 2", [](TGLBitmap32& b) { b.ApplyBrightness(2); }, {128, 100, 0, 7}, {255, 200, 0, 7}},
        // 2.5 and 0.5 round to even, 3.5 up.
        {"brightness 0.5", [](TGLBitmap32& b) { b.ApplyBrightness(0.5f); }, {5, 7, 1, 9}, {2, 4, 0, 9}},
        {"huge brightness",
         [](TGLBitmap32& b) { b.ApplyBrightness(1e30f); },
         {1, 0, 255, 9},
         {255, 0, 255, 9}},
        {"gamma 2", [](TGLBitmap32& b) { b.ApplyGamma(2); }, {64, 255, 0, 9}, {128, 255, 0, 9}},
        // Below 0.1 the exponent is 10.
        {"gamma 0.05", [](TGLBitmap32& b) { b.ApplyGamma(0.05f); }, {200, 255, 0, 9}, {22, 255, 0, 9}},
        {"alpha from intensity",
         [](TGLBitmap32& b) { b.AlphaFromIntensity(); },
         {10, 20, 31, 9},
         {10, 20, 31, 20}},
        {"alpha from intensity sqrt",
         [](TGLBitmap32& b) { b.AlphaFromIntensitySqrt(); },
         {10, 20, 31, 9},
         {10, 20, 31, 71}},
        {"sqrt of full",
         [](TGLBitmap32& b) { b.AlphaFromIntensitySqrt(); },
         {255, 255, 255, 0},
         {255, 255, 255, 255}},
        {"alpha for colour", [](TGLBitmap32& b) { b.AlphaForColor(1, 2, 3); }, {1, 2, 3, 9}, {1, 2, 3, 0}},
        {"alpha for other colour",
         [](TGLBitmap32& b) { b.AlphaForColor(1, 2, 3); },
         {1, 2, 4, 9},
         {1, 2, 4, 255}},
        {"invert alpha", [](TGLBitmap32& b) { b.InvertAlpha(); }, {1, 2, 3, 9}, {1, 2, 3, 246}},
        {"alpha all", [](TGLBitmap32& b) { b.SetAlphaAll(77); }, {1, 2, 3, 9}, {1, 2, 3, 77}},
    };
    for (const Case& c : cases) {
        TGLBitmap32 b;
        b.SetWidth(1);
        b.SetHeight(1);
        ASSERT_EQ(4, b.Width()) << "widths are rounded up to a multiple of 4";
        for (int x = 0; x < 4; ++x)
            std::copy(c.in.begin(), c.in.end(), b.Data() + x * 4);
        c.op(b);
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(c.out, At(b, x, 0)) << c.name;
    }
}

// Widths round up to a multiple of 4, the largest int32 included (to the largest multiple of 4 below it).
TEST(Bitmap32, WidthsRoundUpToAMultipleOfFourWithoutOverflow) {
    struct Case {
        std::int32_t set, stored;
    };
    for (const Case& c : {Case{-7, 0}, Case{0, 0}, Case{1, 4}, Case{8, 8}, Case{2147483643, 2147483644},
                          Case{std::numeric_limits<std::int32_t>::max(), 2147483644}}) {
        TGLBitmap32 b;
        b.SetWidth(c.set);
        EXPECT_EQ(c.stored, b.Width()) << c.set;
        EXPECT_EQ(0u, b.DataSize()) << "no rows yet";
    }
}

// Factors that no table of bytes can follow are refused, the bitmap left as it was: negative brightness,
// gamma of 0 or below, and anything not finite (a stored 1e39 reads as infinity in float32).
TEST(Bitmap32, BrightnessAndGammaThatAreNotFiniteOrPositiveAreRefused) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        std::function<void(TGLBitmap32&)> op;
    };
    const Case cases[] = {
        {"brightness -1", [](TGLBitmap32& b) { b.ApplyBrightness(-1); }},
        {"brightness inf", [=](TGLBitmap32& b) { b.ApplyBrightness(inf); }},
        {"brightness nan", [=](TGLBitmap32& b) { b.ApplyBrightness(nan); }},
        {"gamma 0", [](TGLBitmap32& b) { b.ApplyGamma(0); }},
        {"gamma -inf", [=](TGLBitmap32& b) { b.ApplyGamma(-inf); }},
        {"gamma inf", [=](TGLBitmap32& b) { b.ApplyGamma(inf); }},
        {"gamma nan", [=](TGLBitmap32& b) { b.ApplyGamma(nan); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TGLBitmap32 b;
        b.SetWidth(4);
        b.SetHeight(1);
        for (int x = 0; x < 4; ++x)
            std::copy_n(TPixel{0, 100, 200, 9}.begin(), 4, b.Data() + x * 4);
        EXPECT_THAT([&] { c.op(b); }, ThrowsMessage<EAssertionFailed>(StrEq("Assertion failure")));
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ((TPixel{0, 100, 200, 9}), At(b, x, 0));
    }
}

class Bitmap32Upload : public ::testing::Test {
protected:
    void Start(const std::string& extensions = "") {
        gl.SetString(GL_EXTENSIONS, extensions);
        context = std::make_unique<TCurrentStubContext>();
    }
    // A picture that needs scaling, its bytes a ramp of `step` from `seed`: equal arguments, equal pixels.
    static TGLBitmap32 Patterned(int w, int h, std::size_t step, std::uint8_t seed) {
        TGLBitmap32 b = Sized(w, h);
        for (std::size_t i = 0; i < b.DataSize(); ++i)
            b.Data()[i] = static_cast<std::uint8_t>(i * step + seed);
        return b;
    }
    static TGLBitmap32 Sized(int w, int h) {
        TGLBitmap32 b;
        b.SetWidth(w);
        b.SetHeight(h);
        return b;
    }
    TGLRecordingTable gl;
    std::unique_ptr<TCurrentStubContext> context;
};

TEST_F(Bitmap32Upload, SizesArePowersOfTwoCappedByTheDriver) {
    struct Case {
        int w, h, max;
        TSize size;
        bool scaled;
    };
    const Case cases[] = {
        {196, 100, 2048, {256, 128}, true}, {256, 256, 2048, {256, 256}, false}, {4, 1, 2048, {4, 1}, false},
        {260, 3, 256, {256, 4}, true},      {512, 512, 256, {256, 256}, true},
    };
    Start();
    for (const Case& c : cases) {
        gl.SetIntegers(GL_MAX_TEXTURE_SIZE, {c.max});
        gl.Clear();
        const TSize size = Sized(c.w, c.h).UploadToTarget(GL_TEXTURE_2D, miLinear, GL_RGBA8);
        EXPECT_EQ(c.size, size) << c.w << "x" << c.h;
        EXPECT_EQ(c.scaled ? 1 : 0, gl.Count("gluScaleImage"));
        const std::vector<TGLCall> uploads = gl.Named("glTexImage2D");
        ASSERT_EQ(1u, uploads.size());
        EXPECT_EQ(c.size.cx, uploads[0].args[3].value);
        EXPECT_EQ(c.size.cy, uploads[0].args[4].value);
    }
}

// Within a frame, equal pictures share one scaling and each still gets the scaled pixels; nothing of it
// outlives the frame.
TEST_F(Bitmap32Upload, EqualPicturesShareOneScalingWithinAFrame) {
    Start();
    auto picture = [](std::uint8_t seed) { return Patterned(196, 100, 7, seed); };
    const TGLBitmap32 first = picture(1), same = picture(1), other = picture(2);
    std::vector<std::vector<std::uint8_t>> uploaded;
    auto upload = [&](const TGLBitmap32& b) {
        gl.Clear();
        b.UploadToTarget(GL_TEXTURE_2D, miLinear, GL_RGBA8);
        uploaded.push_back(gl.Named("glTexImage2D").at(0).args[8].bytes);
        return gl.Count("gluScaleImage");
    };
    {
        const TScaledPixelSharing frame;
        EXPECT_EQ(1, upload(first));
        EXPECT_EQ(0, upload(same));
        EXPECT_EQ(1, upload(other));
    }
    EXPECT_EQ(1, upload(same));
    ASSERT_EQ(4u, uploaded.size());
    EXPECT_FALSE(uploaded[0].empty());
    EXPECT_EQ(uploaded[0], uploaded[1]);
    EXPECT_NE(uploaded[0], uploaded[2]);
    EXPECT_EQ(uploaded[0], uploaded[3]);
}

// Two different pictures whose digests collide (here every digest does) still get their own scalings.
TEST_F(Bitmap32Upload, PicturesWithEqualDigestsButOtherPixelsScaleEachOnItsOwn) {
    Start();
    auto picture = [](std::uint8_t seed) { return Patterned(196, 100, 3, seed); };
    const TGLBitmap32 first = picture(1), other = picture(2), same = picture(1);
    std::vector<std::vector<std::uint8_t>> uploaded;
    int scalings = 0;
    {
        const TScaledPixelSharing frame([](const std::vector<std::uint8_t>&) { return std::uint64_t{7}; });
        for (const TGLBitmap32* b : {&first, &other, &same}) {
            gl.Clear();
            b->UploadToTarget(GL_TEXTURE_2D, miLinear, GL_RGBA8);
            uploaded.push_back(gl.Named("glTexImage2D").at(0).args[8].bytes);
            scalings += gl.Count("gluScaleImage");
        }
    }
    EXPECT_EQ(2, scalings);
    ASSERT_EQ(3u, uploaded.size());
    EXPECT_NE(uploaded[0], uploaded[1]);
    EXPECT_EQ(uploaded[0], uploaded[2]);
}

TEST_F(Bitmap32Upload, FilterAndExtensionsChooseHowLevelsAreMade) {
    struct Case {
        const char* extensions;
        TGLMinFilter filter;
        GLenum target;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"", miNearest, GL_TEXTURE_2D, {"glTexImage2D"}},
        {"", miLinearMipmapLinear, GL_TEXTURE_2D, {"gluBuild2DMipmaps"}},
        {"GL_SGIS_generate_mipmap", miLinearMipmapLinear, GL_TEXTURE_2D, {"glTexParameteri", "glTexImage2D"}},
        // The driver builds levels only for 2D textures.
        {"GL_SGIS_generate_mipmap",
         miNearestMipmapNearest,
         GL_TEXTURE_CUBE_MAP_POSITIVE_X,
         {"gluBuild2DMipmaps"}},
    };
    for (const Case& c : cases) {
        Start(c.extensions);
        gl.Clear();
        Sized(8, 8).UploadToTarget(c.target, c.filter, GL_RGBA8);
        EXPECT_EQ(c.calls, [&] {
            std::vector<std::string> names;
            for (const TGLCall& call : gl.Calls())
                if (call.name != "glGetIntegerv") names.push_back(call.name);
            return names;
        }()) << c.extensions;
        context.reset();
    }
    Start();
    gl.Clear();
    TGLBitmap32().UploadToTarget(GL_TEXTURE_2D, miLinear, GL_RGBA8);
    EXPECT_TRUE(gl.Calls().empty());
}

TEST_F(Bitmap32Upload, FloatFormatsNeedTheRectangleTarget) {
    Start();
    EXPECT_THAT(
        [] { Sized(8, 8).UploadToTarget(GL_TEXTURE_2D, miLinear, GL_RGBA32F_ARB); },
        ThrowsMessage<EAssertionFailed>(StrEq("NV Float-type texture must use GL_TEXTURE_RECTANGLE_NV")));
    gl.Clear();
    Sized(8, 8).UploadToTarget(GL_TEXTURE_RECTANGLE_NV, miLinear, GL_FLOAT_RGBA16_NV);
    EXPECT_THAT(
        gl.Texts({"glTexImage2D"}),
        ::testing::ElementsAre("glTexImage2D(GL_TEXTURE_RECTANGLE_NV, 0, GL_FLOAT_RGBA16_NV, 8, 8, 0, "
                               "GL_RGBA, GL_FLOAT, nullptr)"));
}

// The picture image: a new picture marks the texture for upload once; building the bitmap marks
// nothing; a TGLBitmap32 assigned becomes a 32-bit picture.
TEST(PictureImage, PictureChangesMarkTheTextureAndBuildingDoesNot) {
    TGLUpdateAbleObject owner(nullptr);
    int reports = 0;
    TGLTexture texture(&owner);
    texture.SetChangeCallback([&](TObject*) { ++reports; });
    auto& image = dynamic_cast<TGLPersistentImage&>(texture.Image());
    TPicture picture;
    picture.SetGraphic(Distinct(193, 100).get());
    image.SetPicture(picture);
    EXPECT_EQ(1, reports);
    EXPECT_EQ(193, image.Width());
    TGLBitmap32& b = image.AcquireBitmap32(GL_TEXTURE_2D);
    EXPECT_EQ(196, b.Width());
    EXPECT_EQ(1, reports);
    EXPECT_TRUE(image.HasBitmap32());
    EXPECT_EQ(&b, &image.AcquireBitmap32(GL_TEXTURE_2D));

    // A change of the picture's graphic drops the bitmap.
    image.Picture().Bitmap().SetSize(4, 4);
    EXPECT_FALSE(image.HasBitmap32());
    EXPECT_EQ(2, reports);

    TGLBitmap32 rgba;
    rgba.CopyFrom(*Distinct(8, 2, pf32bit));
    image.CopyFrom(rgba);
    const auto* held = dynamic_cast<const TBitmap*>(image.Picture().Graphic());
    ASSERT_NE(nullptr, held);
    EXPECT_EQ(pf32bit, held->PixelFormat());
    EXPECT_EQ(Source(*Distinct(8, 2, pf32bit), 5, 1), Source(*held, 5, 1));

    TFont font;
    EXPECT_THAT([&] { image.CopyFrom(font); },
                ThrowsMessage<Exception>(StrEq("Cannot assign a TFont to a TGLPersistentImage")));
    EXPECT_EQ(8, image.Width());
}

} // namespace
