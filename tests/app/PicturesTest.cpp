// The committed pictures of the built-in content: their exact BMP layout (sizes, header fields, row
// padding), and that the nine tablet pictures are different colour drawings on white.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

// Gives an empty vector when the file can't be opened, so the size assertion after each read fails
// before any byte is indexed.
std::vector<std::uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Little-endian read. The top byte is widened to 32 bits before the shift by 24, so that shift
// stays out of the sign bit of a promoted int.
std::uint32_t U32(const std::vector<std::uint8_t>& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | std::uint32_t(b[at + 3]) << 24;
}
std::uint16_t U16(const std::vector<std::uint8_t>& b, size_t at) {
    return std::uint16_t(b[at] | b[at + 1] << 8);
}

struct Picture {
    std::string name;
    int width, height;
    std::uint32_t fileSize, pixelsPerMetre;
};

// File sizes are 54 header bytes plus padded rows. Tablet: 193·3 = 579 bytes rounds up to 580, and
// 580·100 + 54 = 58054. Logo: 450 rounds up to 452, and 452·130 + 54 = 58814.
const std::vector<Picture> kPictures = {
    {"tablet1", 193, 100, 58054, 0}, {"tablet2", 193, 100, 58054, 0}, {"tablet3", 193, 100, 58054, 0},
    {"tablet4", 193, 100, 58054, 0}, {"tablet5", 193, 100, 58054, 0}, {"tablet6", 193, 100, 58054, 0},
    {"tablet7", 193, 100, 58054, 0}, {"tablet8", 193, 100, 58054, 0}, {"tablet9", 193, 100, 58054, 0},
    {"logo", 150, 130, 58814, 2835},
};

std::string PathOf(const Picture& p) {
    return std::string(TABLETS_PICTURES_DIR) + "/" + p.name + ".bmp";
}

TEST(PicturesTest, EachFileHasThePlainBottomUp24BitLayout) {
    for (const Picture& p : kPictures) {
        SCOPED_TRACE(p.name);
        const std::vector<std::uint8_t> b = ReadFile(PathOf(p));
        ASSERT_EQ(p.fileSize, b.size());
        // Each row is rounded up to a multiple of four bytes. For example, 579 becomes 580.
        const std::uint32_t rowBytes = (p.width * 3 + 3) / 4 * 4;
        // File header.
        EXPECT_EQ('B', b[0]);
        EXPECT_EQ('M', b[1]);
        EXPECT_EQ(p.fileSize, U32(b, 2));
        EXPECT_EQ(0u, U32(b, 6)); // two reserved words
        // Pixels start right after the 14-byte file header and the 40-byte information header,
        // with no palette in between.
        EXPECT_EQ(54u, U32(b, 10));
        // Information header.
        EXPECT_EQ(40u, U32(b, 14));
        EXPECT_EQ(std::uint32_t(p.width), U32(b, 18));
        EXPECT_EQ(std::uint32_t(p.height), U32(b, 22)); // positive: bottom row first
        EXPECT_EQ(1, U16(b, 26));
        EXPECT_EQ(24, U16(b, 28));
        EXPECT_EQ(0u, U32(b, 30)); // no compression
        EXPECT_EQ(rowBytes * p.height, U32(b, 34));
        EXPECT_EQ(p.pixelsPerMetre, U32(b, 38));
        EXPECT_EQ(p.pixelsPerMetre, U32(b, 42));
        EXPECT_EQ(0u, U32(b, 46)); // no palette
        EXPECT_EQ(0u, U32(b, 50));
        // No bytes may follow the last row.
        EXPECT_EQ(54 + rowBytes * p.height, b.size());
        // Counts non-zero bytes in each row's tail past the pixel data: one byte per row for the
        // tablets, two for the logo.
        int dirtyPadding = 0;
        for (int row = 0; row < p.height; ++row)
            for (std::uint32_t i = p.width * 3; i < rowBytes; ++i)
                dirtyPadding += b[54 + row * rowBytes + i] != 0;
        EXPECT_EQ(0, dirtyPadding);
    }
}

// White takes most of every picture, and each holds strong colours besides; no two tablet pictures are
// the same, so a replaced picture shows on screen.
TEST(PicturesTest, PicturesAreDistinctColourDrawingsOnWhite) {
    std::set<std::string> tabletPixels;
    for (const Picture& p : kPictures) {
        SCOPED_TRACE(p.name);
        const std::vector<std::uint8_t> b = ReadFile(PathOf(p));
        ASSERT_EQ(p.fileSize, b.size());
        const int rowBytes = (p.width * 3 + 3) / 4 * 4;
        int white = 0, saturated = 0;
        for (int row = 0; row < p.height; ++row)
            for (int x = 0; x < p.width; ++x) {
                const std::uint8_t* px = &b[54 + row * rowBytes + x * 3];
                // The order of a pixel's three bytes doesn't matter here, since only their minimum
                // and maximum are used.
                const int lo = std::min({px[0], px[1], px[2]}), hi = std::max({px[0], px[1], px[2]});
                white += lo == 255;
                saturated += hi - lo >= 64;
            }
        const int total = p.width * p.height;
        EXPECT_GT(white, total / 2);
        EXPECT_GT(saturated, total / 20);
        // Only the pixel data goes into the set, not the headers. Identical pictures collapse into
        // one entry, so a count of nine means every tablet picture differs.
        if (p.name != "logo") tabletPixels.insert(std::string(b.begin() + 54, b.end()));
    }
    EXPECT_EQ(9u, tabletPixels.size());
}

} // namespace
