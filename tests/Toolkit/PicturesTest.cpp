// Pictures: the BMP layout read and written, bad picture data refused with a clear reason, nearest-pixel
// drawing, the JPEG image, the graphic registry and the picture's stored form and change events.
#include "Toolkit/Pictures.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

// CMYK files are made with libjpeg, which the Windows build does not have.
#if !defined(_WIN32)
#include <jpeglib.h>
#endif

namespace {

using ::testing::HasSubstr;
using Bytes = std::vector<std::uint8_t>;

// Stores v little-endian at offset at, low byte first, so 0x00180001 becomes 01 00 18 00. The
// caller must ensure that four bytes exist there.
void PutU32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
// Reads a little-endian 32-bit value. The top byte is widened to uint32 before the 24-bit shift so
// that a byte of 128 or more does not shift into the sign bit of an int.
std::uint32_t GetU32(const Bytes& b, std::size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

// A bitmap whose every byte tells where it is: B = x, G = y, R = x + y (A = 100 + x in pf32bit).
TBitmap Pattern(int width, int height, TPixelFormat format = pf24bit) {
    // The casts wrap every value modulo 256, so in a 193-wide pattern x + y reaches 291 and is
    // stored as 35.
    TBitmap b(width, height, format);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = b.ScanLine(y);
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = row + x * b.BytesPerPixel();
            p[0] = static_cast<std::uint8_t>(x);
            p[1] = static_cast<std::uint8_t>(y);
            p[2] = static_cast<std::uint8_t>(x + y);
            if (format == pf32bit) p[3] = static_cast<std::uint8_t>(100 + x);
        }
    }
    return b;
}

// Only Width * BytesPerPixel bytes of each row are compared, so any bytes past the last pixel are
// ignored. A different format counts as a difference even when the sizes match.
bool SamePixels(const TBitmap& a, const TBitmap& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height() || a.PixelFormat() != b.PixelFormat())
        return false;
    for (int y = 0; y < a.Height(); ++y)
        if (std::memcmp(a.ScanLine(y), b.ScanLine(y),
                        static_cast<std::size_t>(a.Width()) * a.BytesPerPixel()) != 0)
            return false;
    return true;
}

// Four quadrants of four colours (B, G, R): red top-left, green top-right, blue bottom-left, white
// bottom-right.
TBitmap Quadrants(int width, int height) {
    // The default format has to be 3 bytes per pixel for the 3 * x step below; the sizes test
    // shows that TBitmap(w, h) is pf24bit.
    TBitmap b(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = b.ScanLine(y) + 3 * x;
            // width / 2 rounds down, so for an odd width the middle column falls on the right.
            // With width 2, x = 1 is the right half.
            const bool right = x >= width / 2, bottom = y >= height / 2;
            const std::uint8_t r = !bottom && !right ? 255 : bottom && right ? 255 : 0;
            const std::uint8_t g = !bottom && right ? 255 : bottom && right ? 255 : 0;
            const std::uint8_t bl = bottom ? 255 : 0;
            p[0] = bl, p[1] = g, p[2] = r;
        }
    return b;
}

// Bytes are listed in stored order, B, G, R, with A added for pf32bit.
std::string Pixel(const TBitmap& b, int x, int y) {
    const std::uint8_t* p = b.ScanLine(y) + x * b.BytesPerPixel();
    return b.PixelFormat() == pf32bit ? Format("%u,%u,%u,%u", p[0], p[1], p[2], p[3])
                                      : Format("%u,%u,%u", p[0], p[1], p[2]);
}

TEST(Bitmap, BMPLayoutOfAStoredTabletPicture) {
    // A row of 193 pixels holds 579 bytes and is padded to 580, a multiple of 4. The 100 rows give
    // 58000 bytes, plus 54 header bytes, 58054 in all. The offsets checked are: file size at 2,
    // reserved at 6, pixel offset at 10, header size at 14, width and height at 18 and 22, planes
    // and bit count at 26, compression at 30, image size at 34 and resolutions at 38 and 42.
    TBitmap b = Pattern(193, 100);
    b.SetXPelsPerMeter(2835);
    b.SetYPelsPerMeter(2834);
    const Bytes bmp = b.SaveToBMP();
    ASSERT_EQ(58054u, bmp.size()); // rows of 580 bytes
    EXPECT_EQ('B', bmp[0]);
    EXPECT_EQ('M', bmp[1]);
    EXPECT_EQ(58054u, GetU32(bmp, 2));
    EXPECT_EQ(0u, GetU32(bmp, 6));
    EXPECT_EQ(54u, GetU32(bmp, 10));
    EXPECT_EQ(40u, GetU32(bmp, 14));
    EXPECT_EQ(193u, GetU32(bmp, 18));
    EXPECT_EQ(100u, GetU32(bmp, 22));        // positive: bottom row first
    EXPECT_EQ(0x00180001u, GetU32(bmp, 26)); // 1 plane, 24 bits
    EXPECT_EQ(0u, GetU32(bmp, 30));
    EXPECT_EQ(58000u, GetU32(bmp, 34));
    EXPECT_EQ(2835u, GetU32(bmp, 38));
    EXPECT_EQ(2834u, GetU32(bmp, 42));
    // The first stored pixel is the bottom-left one; the padding after each row is zero.
    EXPECT_EQ(0, bmp[54]);
    EXPECT_EQ(99, bmp[55]);
    EXPECT_EQ(0, bmp[54 + 579]);

    // The stored form is a name length of 7, the name TBitmap, a 32-bit BMP length and then the
    // BMP: 1 + 7 + 4 + 58054 = 58066 bytes.
    TPicture picture;
    picture.SetGraphic(&b);
    const Bytes data = TFiler::WriteRaw(picture, "Data");
    ASSERT_EQ(58066u, data.size());
    EXPECT_EQ(7, data[0]);
    EXPECT_EQ("TBitmap", std::string(data.begin() + 1, data.begin() + 8));
    EXPECT_EQ(58054u, GetU32(data, 8));
    EXPECT_TRUE(std::equal(bmp.begin(), bmp.end(), data.begin() + 12));
}

TEST(Bitmap, BMPRoundTripsFormatsWidthsAndRowOrders) {
    struct Case {
        int width, height;
        TPixelFormat format;
    };
    // Widths 1, 3 and 150 at 24 bits need padding (for example 150 * 3 = 450, padded to 452), 4
    // wide needs none, and 32-bit rows never need any. A YPelsPerMeter of -1 checks that the
    // resolution is read back as a signed value.
    for (const Case& c : {Case{1, 1, pf24bit}, Case{3, 2, pf24bit}, Case{150, 130, pf24bit},
                          Case{4, 3, pf24bit}, Case{5, 3, pf32bit}, Case{1, 7, pf32bit}}) {
        SCOPED_TRACE(Format("%d x %d, %d", c.width, c.height, c.format));
        TBitmap source = Pattern(c.width, c.height, c.format);
        source.SetXPelsPerMeter(2835);
        source.SetYPelsPerMeter(-1);
        Bytes bmp = source.SaveToBMP();
        TBitmap read;
        read.LoadFromBMP(bmp);
        EXPECT_TRUE(SamePixels(source, read));
        EXPECT_EQ(2835, read.XPelsPerMeter());
        EXPECT_EQ(-1, read.YPelsPerMeter());

        // The same rows stored top row first, under a negative height.
        Bytes topDown = bmp;
        // Rows start after the 54 header bytes, so the stride follows from the file size. For 3 x
        // 2, (78 - 54) / 2 = 12.
        const std::size_t stride = (bmp.size() - 54) / c.height;
        for (int r = 0; r < c.height; ++r)
            std::memcpy(&topDown[54 + r * stride], &bmp[54 + (c.height - 1 - r) * stride], stride);
        // A negative height marks rows stored top row first. The rows were reversed above to
        // match.
        PutU32(topDown, 22, static_cast<std::uint32_t>(-c.height));
        TBitmap flipped;
        flipped.LoadFromBMP(topDown);
        EXPECT_TRUE(SamePixels(source, flipped));
    }
}

TEST(Bitmap, ReadsPixelsAfterAGapAndAZeroImageSize) {
    const TBitmap source = Pattern(3, 2);
    Bytes bmp = source.SaveToBMP();
    // The 8 bytes make the pixels start at 62 instead of 54, which offset 10 is then set to. An
    // image size of 0 must still be accepted, with the rows found from the width and height.
    bmp.insert(bmp.begin() + 54, 8, 0xEE); // a palette nobody needs
    PutU32(bmp, 10, 62);
    PutU32(bmp, 34, 0);
    TBitmap read;
    read.LoadFromBMP(bmp);
    EXPECT_TRUE(SamePixels(source, read));
}

// 3 pixels * 3 bytes = 9, padded to 12 per row. Two rows give 24 bytes, plus 54 header bytes, 78.
Bytes ValidBMP() {
    return Pattern(3, 2).SaveToBMP();
} // rows of 12 bytes, 78 bytes in all

TEST(Bitmap, BadBMPDataFailsSayingWhatIsWrongAndKeepsTheBitmap) {
    struct Case {
        const char* name;
        std::function<void(Bytes&)> damage;
        const char* message;
    };
    // The damage uses the same header offsets: 10 pixel offset, 14 header size, 18 width, 22
    // height, 26 planes, 28 bit count, 30 compression, 34 image size. The valid rows need 24
    // bytes, so cutting 1 byte, claiming 1000 rows or starting the pixels at 60 (leaving 18 bytes)
    // all end inside the rows. An image size of 12 is short of those 24 bytes.
    const Case cases[] = {
        {"truncated file header", [](Bytes& b) { b.resize(10); }, "ends inside the file header"},
        {"truncated info header", [](Bytes& b) { b.resize(30); }, "ends inside the information header"},
        {"truncated rows", [](Bytes& b) { b.resize(b.size() - 1); }, "ends inside the pixel rows"},
        {"wrong magic", [](Bytes& b) { b[0] = 'P'; }, "wrong magic"},
        {"header size 12", [](Bytes& b) { PutU32(b, 14, 12); }, "information header size 12"},
        {"header size 124", [](Bytes& b) { PutU32(b, 14, 124); }, "information header size 124"},
        {"zero width", [](Bytes& b) { PutU32(b, 18, 0); }, "width 0 is not positive"},
        {"negative width", [](Bytes& b) { PutU32(b, 18, static_cast<std::uint32_t>(-3)); }, "width -3"},
        {"zero height", [](Bytes& b) { PutU32(b, 22, 0); }, "height 0"},
        {"most negative height", [](Bytes& b) { PutU32(b, 22, 0x80000000u); }, "height -2147483648"},
        {"huge size", [](Bytes& b) { PutU32(b, 18, 0x7FFFFFFF), PutU32(b, 22, 0x7FFFFFFF); }, "too large"},
        {"huge width", [](Bytes& b) { PutU32(b, 18, 0x40000000); }, "too large"},
        {"more rows than data", [](Bytes& b) { PutU32(b, 22, 1000); }, "ends inside the pixel rows"},
        {"two planes", [](Bytes& b) { b[26] = 2; }, "2 colour planes"},
        {"8 bits per pixel", [](Bytes& b) { b[28] = 8; }, "8 bits per pixel are not supported"},
        {"compressed", [](Bytes& b) { PutU32(b, 30, 1); }, "compression 1"},
        {"image size past the end", [](Bytes& b) { PutU32(b, 34, 1000); }, "image size 1000"},
        {"image size short of the rows", [](Bytes& b) { PutU32(b, 34, 12); }, "smaller than the 24 bytes"},
        {"offset inside the headers", [](Bytes& b) { PutU32(b, 10, 20); }, "pixel offset 20 lies inside"},
        {"offset past the end", [](Bytes& b) { PutU32(b, 10, 0xFFFFFFF0u); },
         "pixel offset 4294967280 lies past"},
        {"offset leaves too few rows", [](Bytes& b) { PutU32(b, 10, 60); }, "ends inside the pixel rows"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bmp = ValidBMP();
        c.damage(bmp);
        // The target differs from the file in size and format, so any partial load would show. A
        // failed load must leave it pixel for pixel unchanged and raise no change event.
        TBitmap bitmap = Pattern(2, 2, pf32bit);
        int changes = 0;
        bitmap.SetOnChange([&](TObject*) { ++changes; });
        try {
            bitmap.LoadFromBMP(bmp);
            ADD_FAILURE() << "no exception";
        } catch (const EInvalidGraphic& e) {
            EXPECT_THAT(e.what(), HasSubstr("Bitmap image is not valid: "));
            EXPECT_THAT(e.what(), HasSubstr(c.message));
        }
        EXPECT_TRUE(SamePixels(Pattern(2, 2, pf32bit), bitmap));
        EXPECT_EQ(0, changes);
    }
}

TEST(Bitmap, SizesAndFormatsOutsideWhatItHoldsFail) {
    TBitmap b(2, 2);
    // A negative size, 10^10 pixels and a height of 0x7FFFFFFF are all refused, as are pf8bit and
    // rows outside 0 to Height - 1. After each failure the width and format are unchanged.
    // pfDevice is accepted and leaves the format pf24bit.
    EXPECT_THROW(b.SetSize(-1, 2), EInvalidGraphicOperation);
    EXPECT_THROW(b.SetSize(100000, 100000), EInvalidGraphicOperation);
    EXPECT_THROW(b.SetSize(0, 0x7FFFFFFF), EInvalidGraphicOperation);
    EXPECT_THROW(b.SetPixelFormat(pf8bit), EInvalidGraphicOperation);
    EXPECT_THROW(b.ScanLine(2), EInvalidGraphicOperation);
    EXPECT_THROW(b.ScanLine(-1), EInvalidGraphicOperation);
    EXPECT_EQ(2, b.Width());
    EXPECT_EQ(pf24bit, b.PixelFormat());
    b.SetPixelFormat(pfDevice);
    EXPECT_EQ(pf24bit, b.PixelFormat());
}

TEST(Bitmap, ResizingKeepsTheSharedAreaAndFormatChangesConvertPixels) {
    TBitmap b = Pattern(3, 3);
    // Shrinking to 2 columns keeps pixel (1, 1) as 1,1,2. Row 3 is new and reads zero.
    b.SetSize(2, 4);
    EXPECT_EQ("1,1,2", Pixel(b, 1, 1));
    EXPECT_EQ("0,0,0", Pixel(b, 1, 3));
    b.SetPixelFormat(pf32bit);
    // Widening to 32 bits sets alpha to 255. Byte 7 of row 1 is pixel 1's alpha (4 * 1 + 3), which
    // the change back to 24 bits drops.
    EXPECT_EQ("1,1,2,255", Pixel(b, 1, 1));
    b.ScanLine(1)[7] = 7;
    b.SetPixelFormat(pf24bit);
    EXPECT_EQ("1,1,2", Pixel(b, 1, 1));
    // A zero-width bitmap is Empty. A default-constructed bitmap saves as no bytes at all, not as
    // a header.
    EXPECT_TRUE(TBitmap(0, 5).Empty());
    EXPECT_TRUE(b.SaveToBMP().size() > 54);
    EXPECT_TRUE(TBitmap().SaveToBMP().empty());
}

TEST(Bitmap, DrawsAtAPointClippedAndStretchedByNearestPixel) {
    const TBitmap quadrants = Quadrants(2, 2);
    TBitmap target(4, 4, pf32bit);
    int changes = 0;
    target.SetOnChange([&](TObject*) { ++changes; });
    // Stretching 2 x 2 to 4 x 4 gives each source pixel a 2 x 2 block, so target (x, y) equals
    // source (x / 2, y / 2) plus alpha 255. The whole draw raises one change event.
    target.StretchDraw(Bounds(0, 0, 4, 4), quadrants);
    EXPECT_EQ(1, changes);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            SCOPED_TRACE(Format("%d, %d", x, y));
            EXPECT_EQ(Pixel(quadrants, x / 2, y / 2) + ",255", Pixel(target, x, y));
        }

    // Widening 5 columns to 8 repeats some columns and keeps their order; shrinking picks from each part.
    const TBitmap pattern = Pattern(5, 1);
    TBitmap wide(8, 1);
    wide.StretchDraw(Bounds(0, 0, 8, 1), pattern);
    std::string columns;
    for (int x = 0; x < 8; ++x)
        columns += std::to_string(wide.ScanLine(0)[3 * x]);
    // The columns match source column floor((x + 0.5) * 5 / 8). For example x = 3 gives 2.1875, so
    // column 2, and x = 7 gives 4.6875, so column 4. Shrinking to 2 columns gives 1.25 and 3.75,
    // so columns 1 and 3.
    EXPECT_EQ("00122344", columns);
    TBitmap narrow(2, 1);
    narrow.StretchDraw(Bounds(0, 0, 2, 1), pattern);
    EXPECT_EQ("1,0,1", Pixel(narrow, 0, 0));
    EXPECT_EQ("3,0,3", Pixel(narrow, 1, 0));

    // At a point, partly outside: only the overlap is drawn, the rest stays.
    TBitmap small = Pattern(3, 3);
    // The target at (tx, ty) takes source (tx + 1, ty - 1), so (0, 1) gets 1,0,1 and (1, 2) gets
    // 2,1,3. Row 0 keeps its pattern values, and the source alpha is dropped.
    small.Draw(-1, 1, Pattern(3, 3, pf32bit));
    EXPECT_EQ("0,0,0", Pixel(small, 0, 0));
    EXPECT_EQ("1,0,1", Pixel(small, 0, 1));
    EXPECT_EQ("2,1,3", Pixel(small, 1, 2));
    EXPECT_EQ("2,0,2", Pixel(small, 2, 0));
    // Offsets and rectangles near the int limits must not throw. No pixels are checked after these
    // calls.
    small.Draw(0x7FFFFFFF, 0, quadrants);
    small.Draw(-0x7FFFFFFF, -0x7FFFFFFF, quadrants);
    small.StretchDraw(TRect{-0x7FFFFFFF, 0, 0x7FFFFFFF, 3}, quadrants);
    small.StretchDraw(TRect{2, 2, 1, 1}, quadrants); // an inverted rectangle draws nothing

    // Onto itself, shifted: the source is read as it was before the drawing.
    TBitmap self = Pattern(3, 1);
    // Shifted right by one, target 1 gets old pixel 0 and target 2 gets old pixel 1 (1,0,1). Pixel
    // 0 keeps its own value.
    self.Draw(1, 0, self);
    EXPECT_EQ("0,0,0", Pixel(self, 0, 0));
    EXPECT_EQ("0,0,0", Pixel(self, 1, 0));
    EXPECT_EQ("1,0,1", Pixel(self, 2, 0));
}

TEST(Bitmap, CopiesFromAnotherGraphicAndRefusesOtherClasses) {
    TBitmap source = Pattern(3, 2, pf32bit);
    source.SetXPelsPerMeter(10);
    TBitmap copy;
    // Copying takes the pixels, the format and the resolution. Copying from a TPicture raises
    // EConvertError with this exact text.
    copy.CopyFrom(source);
    EXPECT_TRUE(SamePixels(source, copy));
    EXPECT_EQ(10, copy.XPelsPerMeter());
    TPicture picture;
    try {
        copy.CopyFrom(picture);
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_STREQ("Cannot assign a TPicture to a TBitmap", e.what());
    }
}

// ---- JPEG -------------------------------------------------------------------------------------------------

Bytes SmallJPEG() {
    TJPEGImage jpeg;
    // 16 x 16 quadrants make a small JPEG whose colours can still be told apart after lossy
    // encoding.
    jpeg.CopyFrom(Quadrants(16, 16));
    return jpeg.SaveToJPEG();
}

TEST(JPEGImage, EncodesDecodesAndDrawsAGraphic) {
    const Bytes file = SmallJPEG();
    ASSERT_GT(file.size(), 100u);
    // A JPEG file begins with the start-of-image marker FF D8.
    EXPECT_EQ(0xFF, file[0]);
    EXPECT_EQ(0xD8, file[1]);

    TJPEGImage jpeg;
    jpeg.LoadFromJPEG(file);
    EXPECT_EQ(16, jpeg.Width());
    EXPECT_EQ(16, jpeg.Height());
    // Saving after a load gives back exactly the loaded bytes, not a re-encoding.
    EXPECT_EQ(file, jpeg.SaveToJPEG());
    TBitmap drawn;
    drawn.CopyFrom(jpeg);
    ASSERT_EQ(16, drawn.Width());
    // Pixel (2, 2) lies in the red top-left quadrant and (2, 13) in the blue bottom-left one. The
    // bounds allow for JPEG loss.
    const std::uint8_t* topLeft = drawn.ScanLine(2) + 3 * 2;
    const std::uint8_t* bottomLeft = drawn.ScanLine(13) + 3 * 2;
    EXPECT_LT(topLeft[0], 40); // red: little blue
    EXPECT_GT(topLeft[2], 215);
    EXPECT_GT(bottomLeft[0], 215); // blue
    EXPECT_LT(bottomLeft[2], 40);

    // Through a picture's stored form: the class, a length and the file.
    TPicture picture;
    picture.SetGraphic(&jpeg);
    const Bytes data = TFiler::WriteRaw(picture, "Data");
    // The name length 10 is followed by TJPEGImage, so the file length sits at offset 1 + 10 = 11.
    EXPECT_EQ(10, data[0]);
    EXPECT_EQ("TJPEGImage", std::string(data.begin() + 1, data.begin() + 11));
    EXPECT_EQ(file.size(), GetU32(data, 11));
    TPicture read;
    TFiler::ReadRaw(read, "Data", data);
    ASSERT_NE(nullptr, dynamic_cast<TJPEGImage*>(read.Graphic()));
    EXPECT_EQ(16, read.Width());
}

#if !defined(_WIN32)
// A CMYK file as print software writes it: an Adobe marker, and inks stored inverted (255 = no ink).
Bytes CMYKJPEG(std::uint8_t c, std::uint8_t m, std::uint8_t y, std::uint8_t k) {
    // libjpeg encodes into memory. jpeg_mem_dest allocates the buffer, which is copied out and
    // then released with free.
    jpeg_compress_struct cinfo;
    jpeg_error_mgr errors;
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = 8;
    cinfo.image_height = 8;
    cinfo.input_components = 4;
    cinfo.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 95, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    std::uint8_t row[8 * 4];
    for (int x = 0; x < 8; ++x) {
        // Inks are stored inverted, so full cyan (255) is written as 0.
        row[4 * x] = static_cast<std::uint8_t>(255 - c);
        row[4 * x + 1] = static_cast<std::uint8_t>(255 - m);
        row[4 * x + 2] = static_cast<std::uint8_t>(255 - y);
        row[4 * x + 3] = static_cast<std::uint8_t>(255 - k);
    }
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW p = row;
        jpeg_write_scanlines(&cinfo, &p, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    Bytes out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

TEST(JPEGImage, DecodesCMYKFilesToTheirColours) {
    struct Case {
        std::uint8_t c, m, y, k;
        int r, g, b;
    };
    // Full magenta and yellow must give red, full cyan and yellow green, half black (128) grey
    // 127, and no ink white.
    for (const Case& t : {Case{0, 255, 255, 0, 255, 0, 0}, Case{255, 0, 255, 0, 0, 255, 0},
                          Case{0, 0, 0, 128, 127, 127, 127}, Case{0, 0, 0, 0, 255, 255, 255}}) {
        SCOPED_TRACE(Format("CMYK %u %u %u %u", t.c, t.m, t.y, t.k));
        TJPEGImage jpeg;
        jpeg.LoadFromJPEG(CMYKJPEG(t.c, t.m, t.y, t.k));
        // Pixel (4, 4) is read from the middle of the 8 x 8 image, and each channel may be off by
        // 3.
        const std::uint8_t* p = jpeg.Bitmap().ScanLine(4) + 3 * 4;
        EXPECT_NEAR(t.b, p[0], 3);
        EXPECT_NEAR(t.g, p[1], 3);
        EXPECT_NEAR(t.r, p[2], 3);
    }
}

#endif

TEST(JPEGImage, CorruptDataFailsSayingSoAndKeepsTheImage) {
    const Bytes good = SmallJPEG();
    struct Case {
        const char* name;
        std::function<void(Bytes&)> damage;
    };
    const Case cases[] = {
        {"not a JPEG", [](Bytes& b) { b.assign(40, 'x'); }},
        {"only the start marker", [](Bytes& b) { b.resize(2); }},
        {"truncated in the header", [](Bytes& b) { b.resize(60); }},
        {"truncated in the scan", [](Bytes& b) { b.resize(b.size() - 40); }},
        {"zero width",
         [](Bytes& b) {
             // Each FF C0 frame header has its width in the two bytes at +7 and +8 (after the
             // marker, the length, the precision and the height). Zeroing them gives a width of 0.
             for (std::size_t i = 0; i + 8 < b.size(); ++i)
                 if (b[i] == 0xFF && b[i + 1] == 0xC0) b[i + 7] = b[i + 8] = 0;
         }},
        {"garbage in the scan",
         [](Bytes& b) {
             // The last 60 bytes, except the final two, are overwritten, so the end marker stays
             // in place.
             for (std::size_t i = b.size() - 60; i < b.size() - 2; ++i)
                 b[i] = 0xFF;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes = good;
        c.damage(bytes);
        TJPEGImage jpeg;
        // The image already holds a good file before the bad load, so the checks below show that
        // it is kept unchanged: same bytes, same width, no change event.
        jpeg.LoadFromJPEG(good);
        int changes = 0;
        jpeg.SetOnChange([&](TObject*) { ++changes; });
        try {
            jpeg.LoadFromJPEG(bytes);
            ADD_FAILURE() << "no exception";
        } catch (const EInvalidGraphic& e) {
            EXPECT_THAT(e.what(), HasSubstr("JPEG image is not valid: "));
            EXPECT_GT(std::strlen(e.what()), std::strlen("JPEG image is not valid: "));
        }
        EXPECT_EQ(good, jpeg.SaveToJPEG());
        EXPECT_EQ(16, jpeg.Width());
        EXPECT_EQ(0, changes);
    }
}

// ---- Registry and pictures --------------------------------------------------------------------------------

class TOther : public TPersistent {
    // A persistent class that is not a graphic, used as a source a picture must refuse.
    TABLETS_CLASS(TOther)
};

class TCustomGraphic : public TBitmap {
    TABLETS_CLASS(TCustomGraphic)
public:
    // NewInstance returns this class, so copies made through the registry or a picture keep the
    // class TCustomGraphic.
    std::unique_ptr<TGraphic> NewInstance() const override { return std::make_unique<TCustomGraphic>(); }
};

TEST(GraphicRegistry, FindsRegisteredClassesByExactName) {
    // Lookup matches the exact, case-sensitive name and returns a factory that is called to make
    // an instance. TCustomGraphic is found only after RegisterGraphicClass.
    ASSERT_NE(nullptr, FindGraphicClass("TBitmap"));
    EXPECT_STREQ("TBitmap", FindGraphicClass("TBitmap")()->ClassName());
    EXPECT_STREQ("TJPEGImage", FindGraphicClass("TJPEGImage")()->ClassName());
    EXPECT_EQ(nullptr, FindGraphicClass("tbitmap"));
    EXPECT_EQ(nullptr, FindGraphicClass("TCustomGraphic"));
    RegisterGraphicClass<TCustomGraphic>();
    ASSERT_NE(nullptr, FindGraphicClass("TCustomGraphic"));
    EXPECT_STREQ("TCustomGraphic", FindGraphicClass("TCustomGraphic")()->ClassName());
}

TEST(Picture, CopiesGraphicsAsNewObjectsOfTheirClassAndReportsChanges) {
    TPicture picture;
    int changes = 0;
    // The counted changes are: SetGraphic (1), SetSize of the held bitmap (2), SetGraphic of a
    // JPEG (3), Bitmap() replacing it (4), CopyFrom custom (5) and SetGraphic(nullptr) (6).
    picture.SetOnChange([&](TObject* sender) {
        EXPECT_EQ(&picture, sender);
        ++changes;
    });
    EXPECT_EQ(nullptr, picture.Graphic());
    EXPECT_EQ(0, picture.Width());

    TBitmap source = Pattern(3, 2);
    picture.SetGraphic(&source);
    EXPECT_EQ(1, changes);
    ASSERT_NE(nullptr, picture.Graphic());
    EXPECT_NE(&source, picture.Graphic());
    EXPECT_EQ(3, picture.Width());
    EXPECT_EQ(2, picture.Height());
    // The picture holds a copy, so resizing the source leaves the picture 3 wide.
    source.SetSize(1, 1); // the picture holds its own copy
    EXPECT_EQ(3, picture.Width());

    // A change of the held graphic is the picture's change.
    picture.Bitmap().SetSize(5, 5);
    EXPECT_EQ(2, changes);

    TPicture other;
    other.CopyFrom(picture);
    EXPECT_EQ(5, other.Width());
    // CopyFrom gives the other picture its own graphic object.
    EXPECT_NE(picture.Graphic(), other.Graphic());

    // Bitmap() replaces a graphic of another class by an empty bitmap.
    TJPEGImage jpeg;
    picture.SetGraphic(&jpeg);
    EXPECT_EQ(3, changes);
    EXPECT_TRUE(picture.Bitmap().Empty());
    EXPECT_EQ(4, changes);

    TCustomGraphic custom;
    custom.SetSize(2, 1);
    picture.CopyFrom(custom);
    EXPECT_STREQ("TCustomGraphic", picture.Graphic()->ClassName());
    picture.SetGraphic(nullptr);
    EXPECT_EQ(nullptr, picture.Graphic());
    EXPECT_EQ(6, changes);
    // A source that is not a graphic is refused with EConvertError.
    EXPECT_THROW(picture.CopyFrom(TOther()), EConvertError);
}

TEST(Picture, StoredDataRoundTripsAndNoGraphicIsStoredAsAnEmptyName) {
    TPicture picture;
    EXPECT_FALSE(TFiler::Collect(picture).Find("Data")->hasData);
    // With no graphic, Data is not marked as having data, and is written as a single zero byte, an
    // empty class name.
    EXPECT_EQ(Bytes{0}, TFiler::WriteRaw(picture, "Data"));

    const TBitmap source = Pattern(7, 3, pf32bit);
    picture.SetGraphic(&source);
    EXPECT_TRUE(TFiler::Collect(picture).Find("Data")->hasData);
    const Bytes data = TFiler::WriteRaw(picture, "Data");
    TPicture read;
    int changes = 0;
    read.SetOnChange([&](TObject*) { ++changes; });
    TFiler::ReadRaw(read, "Data", data);
    EXPECT_EQ(1, changes);
    ASSERT_NE(nullptr, dynamic_cast<TBitmap*>(read.Graphic()));
    EXPECT_TRUE(SamePixels(source, static_cast<TBitmap&>(*read.Graphic())));

    // Reading a lone zero byte removes the graphic.
    TFiler::ReadRaw(read, "Data", {0});
    EXPECT_EQ(nullptr, read.Graphic());
    // An empty bitmap is stored with no file bytes.
    read.Bitmap();
    const Bytes empty = TFiler::WriteRaw(read, "Data");
    EXPECT_EQ(12u, empty.size());
    TFiler::ReadRaw(picture, "Data", empty);
    EXPECT_TRUE(picture.Bitmap().Empty());
}

TEST(Picture, BadStoredDataFailsSayingWhatIsWrongAndKeepsTheGraphic) {
    // A hand-built stored form: name length 7, TBitmap, then a length that is filled in with 78
    // just below, followed by the BMP.
    Bytes good = {7, 'T', 'B', 'i', 't', 'm', 'a', 'p', 0, 0, 0, 0};
    const Bytes bmp = ValidBMP();
    PutU32(good, 8, static_cast<std::uint32_t>(bmp.size()));
    good.insert(good.end(), bmp.begin(), bmp.end());
    struct Case {
        const char* name;
        std::function<void(Bytes&)> damage;
        const char* message;
    };
    // Cutting to 5 bytes ends inside the name, and 10 bytes leaves only 2 of the 4 length bytes.
    // Dropping the last byte leaves 77 of the 78 declared. b[12] is the BMP's first magic byte,
    // and the \x01 shows that unprintable name bytes are escaped in the message. The JPEG case
    // replaces the 8-byte name header with the 11-byte JPEG one, so the BMP bytes are decoded as a
    // JPEG.
    const Case cases[] = {
        {"empty", [](Bytes& b) { b.clear(); }, "Picture data is empty"},
        {"short name", [](Bytes& b) { b.resize(5); }, "ends inside the graphic class name"},
        {"unknown class", [](Bytes& b) { b[1] = 'X'; }, "Unknown graphic class \"XBitmap\""},
        {"unprintable class", [](Bytes& b) { b[2] = 0x01; }, "Unknown graphic class \"T\\x01itmap\""},
        {"no length", [](Bytes& b) { b.resize(10); }, "TBitmap data ends inside its length"},
        {"length past the end", [](Bytes& b) { b.pop_back(); },
         "TBitmap data of 78 bytes is longer than the 77"},
        {"huge length", [](Bytes& b) { PutU32(b, 8, 0xFFFFFFFFu); }, "4294967295 bytes is longer"},
        {"bad bitmap", [](Bytes& b) { b[12] = 'X'; }, "wrong magic"},
        {"JPEG class with bitmap data",
         [](Bytes& b) {
             const Bytes jpeg = {10, 'T', 'J', 'P', 'E', 'G', 'I', 'm', 'a', 'g', 'e'};
             b.erase(b.begin(), b.begin() + 8);
             b.insert(b.begin(), jpeg.begin(), jpeg.end());
         },
         "JPEG image is not valid"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes data = good;
        c.damage(data);
        TPicture picture;
        const TBitmap previous = Pattern(2, 2);
        picture.SetGraphic(&previous);
        const TGraphic* before = picture.Graphic();
        int changes = 0;
        picture.SetOnChange([&](TObject*) { ++changes; });
        try {
            TFiler::ReadRaw(picture, "Data", data);
            ADD_FAILURE() << "no exception";
        } catch (const EInvalidGraphic& e) {
            EXPECT_THAT(e.what(), HasSubstr(c.message));
        }
        // After each failure the picture holds the same graphic object with the same pixels and
        // has raised no change event.
        EXPECT_EQ(before, picture.Graphic());
        EXPECT_TRUE(SamePixels(previous, picture.Bitmap()));
        EXPECT_EQ(0, changes);
    }
    TPicture picture;
    // The undamaged data loads as a 3-wide bitmap, so each failure above comes from its damage
    // alone.
    TFiler::ReadRaw(picture, "Data", good);
    EXPECT_EQ(3, picture.Width());
}

} // namespace
