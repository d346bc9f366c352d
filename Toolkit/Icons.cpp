// Reading the pictures of an icon file: a directory of entries, each a device-independent bitmap whose
// height counts the colour rows and the transparency mask below them together.
#include "Toolkit/Icons.h"

#include "Toolkit/Classes.h"

#include <string>

namespace {

// Little-endian: the bytes 0x20, 0x01 read as 0x0120; the callers check the length before each
// read.
std::uint32_t Read16(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at] | (b[at + 1] << 8));
}

std::uint32_t Read32(std::span<const std::uint8_t> b, std::size_t at) {
    return Read16(b, at) | (Read16(b, at + 2) << 16);
}

[[noreturn]] void Fail(const std::string& what) {
    throw Exception("cannot read the icon: " + what);
}

} // namespace

std::vector<TIconImage> ReadIconImages(std::span<const std::uint8_t> bytes) {
    constexpr std::size_t headerSize = 6, entrySize = 16, infoSize = 40;
    // The header is a zero word, the type 1 and the picture count; anything else is refused before
    // any entry is read.
    if (bytes.size() < headerSize || Read16(bytes, 0) != 0 || Read16(bytes, 2) != 1)
        Fail("it is not an icon file");
    const std::size_t count = Read16(bytes, 4);
    if (count == 0) Fail("it holds no picture");
    // All count directory entries of 16 bytes must lie in the file; count is at most 65535, so the
    // product cannot overflow.
    if (bytes.size() < headerSize + count * entrySize) Fail("the file ends inside its directory");
    std::vector<TIconImage> images;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t entry = headerSize + i * entrySize;
        // Each entry holds the picture's byte size at +8 and its offset from the start of the file
        // at +12.
        const std::size_t size = Read32(bytes, entry + 8), offset = Read32(bytes, entry + 12);
        const std::string which = "picture " + std::to_string(i + 1);
        // Written as a subtraction so that offset + size, which could wrap, is never formed.
        if (offset > bytes.size() || size > bytes.size() - offset) Fail(which + " lies outside the file");
        const auto picture = bytes.subspan(offset, size);
        // Pictures starting with these two bytes are not plain bitmaps and are refused by name.
        if (picture.size() >= 4 && picture[0] == 0x89 && picture[1] == 'P')
            Fail(which + " is compressed, and only plain bitmaps are read");
        // The bitmap header starts with its own size, which must cover at least the 40 bytes whose
        // fields are read next.
        if (picture.size() < infoSize || Read32(picture, 0) < infoSize) Fail(which + " has no bitmap header");
        const auto width = static_cast<std::int32_t>(Read32(picture, 4));
        const auto doubledHeight = static_cast<std::int32_t>(Read32(picture, 8));
        const std::uint32_t bitCount = Read16(picture, 14), compression = Read32(picture, 16);
        if (bitCount != 32 || compression != 0)
            Fail(which + " has " + std::to_string(bitCount) +
                 " bits a pixel or is compressed; only plain "
                 "32-bit pictures are read");
        // Colour rows, then as many mask rows: the height says both.
        if (width <= 0 || width > 1024 || doubledHeight <= 0 || doubledHeight % 2 != 0 ||
            doubledHeight / 2 > 1024)
            Fail(which + " has a size of " + std::to_string(width) + " x " +
                 std::to_string(doubledHeight / 2));
        // A 32 x 32 picture stores 64 here; only the colour rows are read, the mask rows after
        // them are not, and each pixel's fourth byte becomes its alpha.
        const int height = doubledHeight / 2;
        const std::size_t headerBytes = Read32(picture, 0);
        // With both sides capped at 1024 this is at most 4 MiB, and a 32-bit row needs no padding,
        // so width * 4 is the row length.
        const std::size_t pixelBytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
        if (headerBytes > picture.size() || picture.size() - headerBytes < pixelBytes)
            Fail(which + " ends inside its pixels");
        TIconImage image;
        image.Width = width;
        image.Height = height;
        image.Pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
        // Rows are stored from the bottom; each pixel as blue, green, red, alpha.
        for (int y = 0; y < height; ++y) {
            // Output row y comes from stored row height - 1 - y: with height 32, row 0 is the last
            // stored row.
            const std::size_t row = headerBytes + static_cast<std::size_t>(height - 1 - y) * width * 4;
            for (int x = 0; x < width; ++x) {
                const std::size_t p = row + static_cast<std::size_t>(x) * 4;
                // Bytes 10, 20, 30, 255 (blue, green, red, alpha) become 0xFF1E140A.
                image.Pixels[static_cast<std::size_t>(y) * width + x] =
                    static_cast<std::uint32_t>(picture[p + 3]) << 24 |
                    static_cast<std::uint32_t>(picture[p + 2]) << 16 |
                    static_cast<std::uint32_t>(picture[p + 1]) << 8 | picture[p];
            }
        }
        images.push_back(std::move(image));
    }
    // Every entry has been read or an exception raised, so the result holds count pictures in
    // directory order.
    return images;
}
