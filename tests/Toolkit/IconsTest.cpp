// Icon files: the pictures read top row first as straight ARGB, and every malformed file refused with the
// reason.
#include "Toolkit/Icons.h"

#include "Toolkit/Classes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::HasSubstr;
using Bytes = std::vector<std::uint8_t>;

// Writes the low 16 bits of `v` at `at`, low byte first. For example, 0x1234 becomes 34 12.
void Put16(Bytes& b, std::size_t at, std::uint32_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
// Writes two 16-bit halves, low half first, so all four bytes are little-endian.
void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
    Put16(b, at, v & 0xFFFF);
    Put16(b, at + 2, v >> 16);
}

// An icon file of one w x h picture whose pixel (x, y) counted from the top is blue x, green y, red 7 and
// alpha 10 * (x + y) + 5, followed by its mask rows.
Bytes OneIcon(int w, int h, int bitCount = 32, std::uint32_t compression = 0) {
    // Layout: a 6-byte header, one 16-byte directory entry, a 40-byte info header, 4 bytes per
    // pixel, then h mask rows of 4 bytes each. For 3 x 2 that is 6 + 16 + 40 + 24 + 8 = 94 bytes.
    const std::size_t pixels = static_cast<std::size_t>(w) * h * 4, mask = static_cast<std::size_t>(h) * 4;
    Bytes b(6 + 16 + 40 + pixels + mask, 0);
    // Offset 2 holds the file type and offset 4 the picture count; the malformed cases change
    // exactly these.
    Put16(b, 2, 1);
    Put16(b, 4, 1);
    // The directory entry keeps width and height in one byte each, so they are truncated to 8
    // bits.
    b[6] = static_cast<std::uint8_t>(w);
    b[7] = static_cast<std::uint8_t>(h);
    // The entry gives the picture's byte size at offset 8 and its start at offset 12. It starts at
    // 22, right after the header and the entry.
    Put32(b, 6 + 8, static_cast<std::uint32_t>(40 + pixels + mask));
    Put32(b, 6 + 12, 22);
    Put32(b, 22, 40);
    Put32(b, 22 + 4, static_cast<std::uint32_t>(w));
    // The height is doubled because it covers both the pixel rows and the mask rows.
    Put32(b, 22 + 8, static_cast<std::uint32_t>(2 * h));
    Put16(b, 22 + 12, 1);
    Put16(b, 22 + 14, static_cast<std::uint32_t>(bitCount));
    Put32(b, 22 + 16, compression);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Stored bottom row first.
            const std::size_t p = 62 + (static_cast<std::size_t>(h - 1 - y) * w + x) * 4;
            b[p] = static_cast<std::uint8_t>(x);
            b[p + 1] = static_cast<std::uint8_t>(y);
            b[p + 2] = 7;
            b[p + 3] = static_cast<std::uint8_t>(10 * (x + y) + 5);
        }
    return b;
}

TEST(Icons, PicturesReadTopRowFirstAsStraightARGB) {
    const auto images = ReadIconImages(OneIcon(3, 2));
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].Width, 3);
    EXPECT_EQ(images[0].Height, 2);
    // For example, pixel (1, 0) has alpha 15 = 0x0F, red 7, green 0 and blue 1, giving 0x0F070001.
    // Pixel (2, 1) has alpha 35 = 0x23, giving 0x23070102.
    const std::vector<std::uint32_t> expected = {0x05070000, 0x0F070001, 0x19070002,
                                                 0x0F070100, 0x19070101, 0x23070102};
    EXPECT_EQ(images[0].Pixels, expected);
}

TEST(Icons, MalformedFilesAreRefusedWithTheReason) {
    struct TCase {
        const char* name;
        Bytes bytes;
        const char* reason;
    };
    std::vector<TCase> cases;
    cases.push_back({"empty", {}, "not an icon file"});
    Bytes cursor = OneIcon(2, 2);
    Put16(cursor, 2, 2);
    cases.push_back({"a cursor", cursor, "not an icon file"});
    Bytes none = OneIcon(2, 2);
    Put16(none, 4, 0);
    cases.push_back({"no picture", none, "holds no picture"});
    Bytes many = OneIcon(2, 2);
    Put16(many, 4, 40);
    cases.push_back({"a directory past the end", many, "ends inside its directory"});
    Bytes outside = OneIcon(2, 2);
    // Moves the picture's start far past the end of the file.
    Put32(outside, 6 + 12, 0xFFFFFFF0u);
    cases.push_back({"a picture past the end", outside, "picture 1 lies outside the file"});
    Bytes tooLong = OneIcon(2, 2);
    // A picture size equal to the whole file, starting at 22, runs past the end.
    Put32(tooLong, 6 + 8, static_cast<std::uint32_t>(tooLong.size()));
    cases.push_back({"a picture longer than the file", tooLong, "picture 1 lies outside the file"});
    Bytes png = OneIcon(2, 2);
    // The picture data begins with the first bytes of the PNG signature instead of the 40-byte
    // header.
    png[22] = 0x89;
    png[23] = 'P';
    cases.push_back({"a compressed picture", png, "picture 1 is compressed"});
    cases.push_back({"8 bits a pixel", OneIcon(2, 2, 8), "8 bits a pixel"});
    cases.push_back({"run-length encoded", OneIcon(2, 2, 32, 1), "or is compressed"});
    Bytes odd = OneIcon(2, 2);
    // An odd height cannot be split evenly into pixel rows and mask rows.
    Put32(odd, 22 + 8, 3);
    cases.push_back({"an odd height", odd, "has a size of"});
    Bytes huge = OneIcon(2, 2);
    Put32(huge, 22 + 4, 0x40000000);
    cases.push_back({"a huge width", huge, "has a size of"});
    Bytes cut = OneIcon(4, 4);
    // One byte short of the 40-byte header plus 4 x 4 x 4 pixel bytes, so the last pixel is cut
    // off.
    Put32(cut, 6 + 8, 40 + 4 * 4 * 4 - 1);
    cases.push_back({"pixels cut short", cut, "ends inside its pixels"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            ReadIconImages(c.bytes);
            ADD_FAILURE() << "read";
        } catch (const Exception& e) {
            // Every refusal carries the same prefix followed by its specific reason.
            EXPECT_THAT(e.what(), HasSubstr("cannot read the icon: "));
            EXPECT_THAT(e.what(), HasSubstr(c.reason));
        }
    }
}

} // namespace
