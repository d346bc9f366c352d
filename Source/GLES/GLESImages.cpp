// Pictures on their way to the pipeline's textures (see the header).
#include "Source/GLES/GLESImages.h"

#include <algorithm>
#include <cmath>

namespace {

// The number of values per pixel in a client format; 0 for any other format, which GLESScaleImage
// and GLESBuild2DMipmaps answer with GLU_INVALID_ENUM and GLESImageForUpload with internalFormat
// 0.
int Components(GLenum format) {
    switch (format) {
    case GL_RGBA:
    case GL_BGRA:
        return 4;
    case GL_RGB:
    case GL_BGR:
        return 3;
    case GL_LUMINANCE_ALPHA:
        return 2;
    case GL_ALPHA:
    case GL_LUMINANCE:
    case GL_RED:
    case GL_INTENSITY:
        return 1;
    default:
        return 0;
    }
}

// Bytes one row takes in memory: width times components, rounded up to the alignment; an alignment
// below 1 counts as 1. Example: 5 RGB pixels at alignment 4 are 15 bytes, stored in 16.
std::size_t RowBytes(GLint width, int components, GLint alignment) {
    const std::size_t raw = static_cast<std::size_t>(width) * static_cast<std::size_t>(components);
    const std::size_t a = static_cast<std::size_t>(std::max(alignment, 1));
    return (raw + a - 1) / a * a;
}

// An exact halving: each output value the rounded mean of four.
void Halve(int components, GLint widthIn, GLint heightIn, const std::vector<std::uint16_t>& in,
           std::vector<std::uint16_t>& out) {
    // Only reached when each input size is exactly twice the output's, so every output pixel has a
    // full 2x2 block beneath it.
    const GLint w = widthIn / 2, h = heightIn / 2;
    for (GLint y = 0; y < h; ++y)
        for (GLint x = 0; x < w; ++x)
            for (int k = 0; k < components; ++k) {
                // Component k of input pixel (xx, yy), in the tightly packed 16-bit layout Widen
                // produces.
                const auto at = [&](GLint xx, GLint yy) {
                    return static_cast<unsigned>(
                        in[(static_cast<std::size_t>(yy) * static_cast<std::size_t>(widthIn) +
                            static_cast<std::size_t>(xx)) *
                               static_cast<std::size_t>(components) +
                           static_cast<std::size_t>(k)]);
                };
                // Four 16-bit values sum to at most 262140, well inside unsigned.
                const unsigned sum =
                    at(2 * x, 2 * y) + at(2 * x + 1, 2 * y) + at(2 * x, 2 * y + 1) + at(2 * x + 1, 2 * y + 1);
                // Adding 2 before dividing by 4 rounds halves up: values 1, 2, 2, 2 sum to 7, and
                // (7 + 2) / 4 gives 2.
                out[(static_cast<std::size_t>(y) * static_cast<std::size_t>(w) +
                     static_cast<std::size_t>(x)) *
                        static_cast<std::size_t>(components) +
                    static_cast<std::size_t>(k)] = static_cast<std::uint16_t>((sum + 2) / 4);
            }
}

// The box filter over 16-bit values, with the covered area of each input pixel as its weight.
void Scale(int components, GLint widthIn, GLint heightIn, const std::vector<std::uint16_t>& in,
           GLint widthOut, GLint heightOut, std::vector<std::uint16_t>& out) {
    // Every output value starts at zero; both paths below then write each one.
    out.assign(static_cast<std::size_t>(widthOut) * static_cast<std::size_t>(heightOut) *
                   static_cast<std::size_t>(components),
               0);
    // Sizes that halve exactly in both directions take the 2x2 mean instead of the weighted walk
    // below.
    if (widthIn == widthOut * 2 && heightIn == heightOut * 2) {
        Halve(components, widthIn, heightIn, in, out);
        return;
    }
    // Input pixels per output pixel along each axis, above 1 when shrinking. Example: 6 rows to 4
    // gives 1.5.
    const float convy = static_cast<float>(heightIn) / static_cast<float>(heightOut);
    const float convx = static_cast<float>(widthIn) / static_cast<float>(widthOut);
    const float halfconvx = convx / 2, halfconvy = convy / 2;
    for (GLint i = 0; i < heightOut; ++i) {
        // The centre of output row i in input coordinates: with 6 rows to 4, row 0 centres at
        // 0.75.
        float y = convy * (static_cast<float>(i) + 0.5f);
        // Shrinking covers the output pixel's whole footprint, the centre plus or minus half of
        // convy (row 0 above: 0 to 1.5); growing or keeping the size covers one input pixel's
        // width around the centre, blending the nearest input rows.
        const float highy = heightIn > heightOut ? y + halfconvy : y + 0.5f;
        const float lowy = heightIn > heightOut ? y - halfconvy : y - 0.5f;
        for (GLint j = 0; j < widthOut; ++j) {
            float x = convx * (static_cast<float>(j) + 0.5f);
            const float highx = widthIn > widthOut ? x + halfconvx : x + 0.5f;
            const float lowx = widthIn > widthOut ? x - halfconvx : x - 0.5f;
            float totals[4] = {0, 0, 0, 0};
            float area = 0;
            // Walks the input rows the span touches, from lowy up; each step takes the part of row
            // yint inside the span, and later steps start on a row boundary.
            y = lowy;
            auto yint = static_cast<GLint>(std::floor(y));
            while (y < highy) {
                // Rows just outside the image wrap to the other edge, as a repeating texture does:
                // row -1 of 4 is row 3, and row 4 is row 0.
                const GLint yindex = (yint + heightIn) % heightIn;
                // The covered fraction of row yint, from y to the row's end or to highy, whichever
                // comes first. Spanning 0 to 1.5, row 0 gives 1 and row 1 gives 0.5.
                const float ypercent =
                    highy < static_cast<float>(yint + 1) ? highy - y : static_cast<float>(yint + 1) - y;
                x = lowx;
                auto xint = static_cast<GLint>(std::floor(x));
                while (x < highx) {
                    const GLint xindex = (xint + widthIn) % widthIn;
                    const float xpercent =
                        highx < static_cast<float>(xint + 1) ? highx - x : static_cast<float>(xint + 1) - x;
                    // The overlap area of this input pixel with the span; area gathers the total
                    // so the sum can be normalised.
                    const float percent = xpercent * ypercent;
                    area += percent;
                    const std::size_t at =
                        (static_cast<std::size_t>(xindex) +
                         static_cast<std::size_t>(yindex) * static_cast<std::size_t>(widthIn)) *
                        static_cast<std::size_t>(components);
                    for (int k = 0; k < components; ++k)
                        totals[k] += static_cast<float>(in[at + static_cast<std::size_t>(k)]) * percent;
                    // After the first, possibly partial, column, x moves to the next column
                    // boundary, so each later step starts at a whole pixel.
                    ++xint;
                    x = static_cast<float>(xint);
                }
                ++yint;
                y = static_cast<float>(yint);
            }
            const std::size_t at = (static_cast<std::size_t>(j) +
                                    static_cast<std::size_t>(i) * static_cast<std::size_t>(widthOut)) *
                                   static_cast<std::size_t>(components);
            // The weighted sum, plus a half, divided by the covered area and truncated to 16 bits.
            for (int k = 0; k < components; ++k)
                out[at + static_cast<std::size_t>(k)] = static_cast<std::uint16_t>((totals[k] + 0.5f) / area);
        }
    }
}

// Unsigned bytes in rows of the given alignment to 16-bit values (each byte times 257), and back.
std::vector<std::uint16_t> Widen(const void* data, GLint width, GLint height, int components,
                                 GLint alignment) {
    // The output holds the pixels tightly packed whatever the input alignment: padding at each
    // row's end is skipped.
    std::vector<std::uint16_t> v;
    v.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) *
              static_cast<std::size_t>(components));
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    const std::size_t row = RowBytes(width, components, alignment);
    for (GLint y = 0; y < height; ++y)
        for (std::size_t i = 0; i < static_cast<std::size_t>(width) * static_cast<std::size_t>(components);
             ++i)
            v.push_back(static_cast<std::uint16_t>(bytes[static_cast<std::size_t>(y) * row + i] * 257));
    return v;
}
// Writes rows at the stride of the given alignment, leaving any padding bytes between rows as they
// were, and keeps the top byte of each value.
void Narrow(const std::vector<std::uint16_t>& v, GLint width, GLint height, int components, GLint alignment,
            void* data) {
    auto* bytes = static_cast<std::uint8_t*>(data);
    const std::size_t row = RowBytes(width, components, alignment);
    const std::size_t n = static_cast<std::size_t>(width) * static_cast<std::size_t>(components);
    for (GLint y = 0; y < height; ++y)
        for (std::size_t i = 0; i < n; ++i)
            bytes[static_cast<std::size_t>(y) * row + i] =
                static_cast<std::uint8_t>(v[static_cast<std::size_t>(y) * n + i] >> 8);
}

// The power of two nearest a positive value: the value is shifted right until 1 or 3 is left, and
// a final 3 (both top bits set) rounds up. Example: 5 (101) gives 4, 6 (110) gives 8, 300 gives
// 256. Non-positive values give -1.
GLint NearestPower(GLint value) {
    if (value <= 0) return -1;
    GLint i = 1;
    auto v = static_cast<unsigned>(value);
    for (;;) {
        if (v == 1) return i;
        if (v == 3) return i * 4;
        v >>= 1;
        i *= 2;
    }
}

} // namespace

// Chooses the driver's format for an internal format of the fixed-function API, where the numbers
// 1 to 4 are component counts. The RGBA and RGB families keep the caller's pixels; the others are
// rewritten here as RGBA bytes. An internal format not listed returns internalFormat 0 and leaves
// baseFormat unchanged.
TGLESImage GLESImageForUpload(GLint internalFormat, GLsizei width, GLsizei height, GLenum format, GLenum type,
                              const void* pixels, int& baseFormat) {
    TGLESImage image;
    image.format = format;
    image.type = type;
    image.pixels = pixels;
    switch (internalFormat) {
    case 4:
    case GL_RGBA:
    case GL_RGBA8:
    case GL_RGBA4:
    case GL_RGB5_A1:
    case GL_RGB10_A2:
    case GL_RGBA12:
    case GL_RGBA16:
    case GL_RGBA2:
        image.internalFormat = GL_RGBA8;
        baseFormat = 0;
        return image;
    case 3:
    case GL_RGB:
    case GL_RGB8:
    case GL_RGB4:
    case GL_RGB5:
    case GL_R3_G3_B2:
    case GL_RGB10:
    case GL_RGB12:
    case GL_RGB16:
        image.internalFormat = GL_RGB8;
        baseFormat = 1;
        return image;
    case GL_ALPHA:
    case GL_ALPHA4:
    case GL_ALPHA8:
        baseFormat = 2;
        break;
    case 1:
    case GL_LUMINANCE:
    case GL_LUMINANCE4:
    case GL_LUMINANCE8:
        baseFormat = 3;
        break;
    case 2:
    case GL_LUMINANCE_ALPHA:
    case GL_LUMINANCE4_ALPHA4:
    case GL_LUMINANCE8_ALPHA8:
        baseFormat = 4;
        break;
    case GL_INTENSITY:
    case GL_INTENSITY4:
    case GL_INTENSITY8:
        baseFormat = 5;
        break;
    default:
        return image;
    }
    // The older formats: RGBA texels carrying the values where the shaders look for them.
    image.internalFormat = GL_RGBA8;
    // For these formats the driver always receives RGBA bytes from storage, whatever the caller's
    // format.
    image.format = GL_RGBA;
    image.type = GL_UNSIGNED_BYTE;
    // With no pixels the texture is only given its size; storage stays empty, so Pixels() gives
    // null.
    if (pixels == nullptr) return image;
    const int components = Components(format);
    // Only unsigned bytes in a format Components knows are converted; anything else tells the
    // caller the format cannot be given.
    if (type != GL_UNSIGNED_BYTE || components == 0) {
        image.internalFormat = 0;
        return image;
    }
    const auto* in = static_cast<const std::uint8_t*>(pixels);
    // Input pixels are read tightly packed, components bytes apart, without any row alignment.
    const std::size_t n = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    image.storage.resize(n * 4);
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t* p = in + i * static_cast<std::size_t>(components);
        // Luminance and intensity come from red (or the one value); alpha from alpha (or the one value).
        const std::uint8_t first = p[0];
        // The alpha source: the only value of GL_ALPHA, the fourth of four-component formats, the
        // second of luminance-alpha, else opaque.
        const std::uint8_t alpha = format == GL_ALPHA             ? p[0]
                                   : components == 4              ? p[3]
                                   : format == GL_LUMINANCE_ALPHA ? p[1]
                                                                  : 255;
        std::uint8_t* o = &image.storage[i * 4];
        // Alpha textures become black with that alpha, luminance grey and opaque, luminance-alpha
        // grey with its alpha, and intensity (the default case) the value in all four channels:
        // intensity 128 becomes 128, 128, 128, 128.
        switch (baseFormat) {
        case 2:
            o[0] = o[1] = o[2] = 0;
            o[3] = alpha;
            break;
        case 3:
            o[0] = o[1] = o[2] = first;
            o[3] = 255;
            break;
        case 4:
            o[0] = o[1] = o[2] = first;
            o[3] = alpha;
            break;
        default:
            o[0] = o[1] = o[2] = o[3] = first;
            break;
        }
    }
    return image;
}

// Validates before touching either buffer, then widens the input to 16 bits, filters it, and
// narrows the result into out at the pack alignment.
GLint GLESScaleImage(GLenum format, GLint widthIn, GLint heightIn, GLenum typeIn, const void* in,
                     GLint widthOut, GLint heightOut, GLenum typeOut, void* out, GLint unpackAlignment,
                     GLint packAlignment) {
    const int components = Components(format);
    // Unknown formats and non-byte types return GLU_INVALID_ENUM and non-positive sizes
    // GLU_INVALID_VALUE; out is left untouched then.
    if (components == 0) return GLU_INVALID_ENUM;
    if (typeIn != GL_UNSIGNED_BYTE || typeOut != GL_UNSIGNED_BYTE) return GLU_INVALID_ENUM;
    if (widthIn <= 0 || heightIn <= 0 || widthOut <= 0 || heightOut <= 0) return GLU_INVALID_VALUE;
    const std::vector<std::uint16_t> before = Widen(in, widthIn, heightIn, components, unpackAlignment);
    std::vector<std::uint16_t> after;
    Scale(components, widthIn, heightIn, before, widthOut, heightOut, after);
    Narrow(after, widthOut, heightOut, components, packAlignment, out);
    return 0;
}

GLint GLESBuild2DMipmaps(GLenum target, GLint internalFormat, GLint width, GLint height, GLenum format,
                         GLenum type, const void* data, GLint maxSize, const TGLESUpload& upload) {
    const int components = Components(format);
    if (components == 0 || type != GL_UNSIGNED_BYTE) return GLU_INVALID_ENUM;
    if (width < 1 || height < 1) return GLU_INVALID_VALUE;
    // Level 0's size: each dimension's nearest power of two, capped at maxSize (below 1 counts as
    // 1). Example: 300x200 with maxSize 256 becomes 256x256.
    GLint w = std::min(NearestPower(width), std::max(maxSize, 1));
    GLint h = std::min(NearestPower(height), std::max(maxSize, 1));
    // The caller's pixels are read with rows aligned to 4 bytes.
    std::vector<std::uint16_t> level = Widen(data, width, height, components, 4);
    // One filter pass brings the picture to level 0's size, only when it differs.
    if (w != width || h != height) {
        std::vector<std::uint16_t> scaled;
        Scale(components, width, height, level, w, h, scaled);
        level.swap(scaled);
    }
    std::vector<std::uint8_t> bytes;
    for (GLint n = 0;; ++n) {
        // Each level is narrowed into a tightly packed byte buffer (alignment 1), reused from
        // level to level.
        bytes.assign(RowBytes(w, components, 1) * static_cast<std::size_t>(h), 0);
        Narrow(level, w, h, components, 1, bytes.data());
        upload(target, n, internalFormat, w, h, format, type, bytes.data());
        // The 1x1 level is the last one: 256x64 uploads nine levels, down through 2x1 to 1x1.
        if (w == 1 && h == 1) break;
        // Each dimension halves but stops at 1; once one side is 1 the sizes no longer halve
        // exactly in both directions, so Scale takes its weighted walk, which along the unchanged
        // axis covers exactly one pixel each.
        const GLint nw = std::max(w / 2, 1), nh = std::max(h / 2, 1);
        std::vector<std::uint16_t> next;
        Scale(components, w, h, level, nw, nh, next);
        level.swap(next);
        w = nw;
        h = nh;
    }
    return 0;
}
