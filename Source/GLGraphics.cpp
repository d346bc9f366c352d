// The 32-bit bitmap: conversions from pictures, pixel operations and the upload.
#include "Source/GLGraphics.h"

#include "Source/GLExtensions.h"
#include "Toolkit/Pictures.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// Narrowed to float32 first, then to the nearest integer with ties to even (the default rounding mode),
// capped to 0 .. 255 before it becomes an integer, so a huge factor cannot overflow the conversion.
std::uint8_t RoundSingleToByte(long double v) {
    // The value is rounded as a float, so ties go to the even neighbour: with a factor of 0.5, 255
    // gives 127.5, which becomes 128.
    const float f = std::nearbyint(static_cast<float>(v));
    // The cap is applied to the float before the cast, so 2.0 × 200 = 400 becomes 255 rather than
    // wrapping around.
    return static_cast<std::uint8_t>(f >= 255 ? 255 : f <= 0 ? 0 : f);
}

// Doubles until it reaches v, and stops at 2^30 so the shift cannot overflow an int. For example,
// 300 gives 512, 256 stays 256, and 0 or 1 give 1.
int CeilPowerOfTwo(int v) {
    int p = 1;
    while (p < v && p < (1 << 30))
        p <<= 1;
    return p;
}

// These formats get storage only in UploadToTarget; the byte pixels are never sent to them.
bool IsFloatFormat(GLint format) {
    return format == GL_RGBA32F_ARB || format == GL_RGBA16F_ARB || format == GL_FLOAT_RGBA16_NV ||
           format == GL_FLOAT_RGBA32_NV;
}

} // namespace

// ---- Conversions
// -------------------------------------------------------------------------------------------

void TGLBitmap32::Clear() {
    width_ = 0;
    height_ = 0;
    data_.clear();
    // Releases the capacity as well, so a cleared bitmap holds no pixel memory.
    data_.shrink_to_fit();
}

void TGLBitmap32::CopyFrom(const TPersistent& source) {
    if (const auto* other = dynamic_cast<const TGLBitmap32*>(&source)) {
        // Copying onto itself would change nothing, so it returns at once.
        if (other == this) return;
        width_ = other->width_;
        height_ = other->height_;
        data_ = other->data_;
        return;
    }
    const auto* graphic = dynamic_cast<const TGraphic*>(&source);
    if (graphic == nullptr) {
        // Neither kind of bitmap nor graphic: the base class handles it.
        TPersistent::CopyFrom(source);
        return;
    }
    if (const auto* bitmap = dynamic_cast<const TBitmap*>(graphic)) {
        // Only this case takes the direct path; every other graphic is drawn onto a temporary
        // 24-bit bitmap first.
        if ((bitmap->PixelFormat() == pf24bit || bitmap->PixelFormat() == pf32bit) &&
            bitmap->Width() % 4 == 0) {
            ConvertFrom(*bitmap);
            return;
        }
    }
    // Rows of the buffer carry no padding, so the width must be a multiple of 4: other widths are
    // widened by nearest pixel rather than padded, which would leave a seam of undefined pixels.
    const std::int32_t w = graphic->Width(), h = graphic->Height();
    TBitmap temp;
    temp.SetPixelFormat(pf24bit);
    if (w % 4 == 0) {
        temp.SetSize(w, h);
        temp.Draw(0, 0, *graphic);
    } else {
        // A width of 10 becomes 10 / 4 × 4 + 4 = 12, and the picture is stretched to fill it.
        temp.SetSize(w / 4 * 4 + 4, h);
        temp.StretchDraw(TRect{0, 0, temp.Width(), h}, *graphic);
    }
    ConvertFrom(temp);
}

void TGLBitmap32::ConvertFrom(const TBitmap& bitmap) {
    const bool alpha = bitmap.PixelFormat() == pf32bit;
    Assert(bitmap.Width() % 4 == 0 && (alpha || bitmap.PixelFormat() == pf24bit));
    const std::int32_t w = bitmap.Width(), h = bitmap.Height();
    // The size is computed in size_t, so w × h × 4 cannot overflow an int32.
    std::vector<std::uint8_t> data(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    const int step = alpha ? 4 : 3;
    for (std::int32_t r = 0; r < h; ++r) {
        const std::uint8_t* src = bitmap.ScanLine(r);
        // Scanlines run top-down. Without VerticalReverse, scanline r lands in row h − 1 − r, so
        // with h = 4 scanline 0 becomes row 3, the bottom-up order.
        const std::int32_t row = verticalReverse_ ? r : h - 1 - r;
        std::uint8_t* dst = data.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(w) * 4;
        for (std::int32_t x = 0; x < w; ++x, src += step, dst += 4) {
            // The source bytes are B, G, R (then A for 32 bits), and they are swapped into R, G,
            // B, A.
            dst[0] = src[2];
            dst[1] = src[1];
            dst[2] = src[0];
            dst[3] = alpha ? src[3] : 255;
        }
    }
    // The members change only after the whole buffer is built.
    width_ = w;
    height_ = h;
    data_ = std::move(data);
}

void TGLBitmap32::SetWidth(std::int32_t v) {
    // Rounded up to a multiple of 4 without passing the largest such int32.
    v = static_cast<std::int32_t>(
        std::min<std::int64_t>((std::int64_t{std::max(v, 0)} + 3) / 4 * 4, std::int64_t{INT32_MAX} / 4 * 4));
    if (v == width_) return;
    width_ = v;
    // A new width throws away the pixels and zero-fills width × height × 4 bytes; with a height of
    // 0 the buffer is empty.
    data_.assign(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 4, 0);
}

void TGLBitmap32::SetHeight(std::int32_t v) {
    v = std::max(v, 0);
    if (v == height_) return;
    height_ = v;
    data_.assign(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 4, 0);
}

std::unique_ptr<TBitmap> TGLBitmap32::ToPlatformBitmap() const {
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetPixelFormat(pf32bit);
    bitmap->SetSize(width_, height_);
    for (std::int32_t r = 0; r < height_; ++r) {
        // Reverses ConvertFrom: the same row mapping and the channel swap back to B, G, R, plus
        // the stored alpha.
        const std::int32_t row = verticalReverse_ ? r : height_ - 1 - r;
        const std::uint8_t* src =
            data_.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(width_) * 4;
        std::uint8_t* dst = bitmap->ScanLine(r);
        for (std::int32_t x = 0; x < width_; ++x, src += 4, dst += 4) {
            dst[0] = src[2];
            dst[1] = src[1];
            dst[2] = src[0];
            dst[3] = src[3];
        }
    }
    return bitmap;
}

// ---- Pixel operations
// --------------------------------------------------------------------------------------

void TGLBitmap32::AlphaFromIntensity() {
    // The sum of at most 765 is divided as an integer, so (10 + 20 + 31) / 3 gives 20.
    for (std::size_t i = 0; i < data_.size(); i += 4)
        data_[i + 3] = static_cast<std::uint8_t>((data_[i] + data_[i + 1] + data_[i + 2]) / 3);
}

void TGLBitmap32::AlphaFromIntensitySqrt() {
    // Built once, on the first call. For an intensity of 64: 255 × sqrt(64 / 255) ≈ 127.75, cut to
    // 127.
    static const std::array<std::uint8_t, 256> table = [] {
        std::array<std::uint8_t, 256> t{};
        for (std::size_t i = 0; i < t.size(); ++i)
            t[i] = static_cast<std::uint8_t>(std::trunc(static_cast<float>(255 * std::sqrt(i / 255.0L))));
        return t;
    }();
    for (std::size_t i = 0; i < data_.size(); i += 4)
        data_[i + 3] = table[static_cast<std::size_t>((data_[i] + data_[i + 1] + data_[i + 2]) / 3)];
}

void TGLBitmap32::AlphaForColor(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    for (std::size_t i = 0; i < data_.size(); i += 4)
        data_[i + 3] = (data_[i] == r && data_[i + 1] == g && data_[i + 2] == b) ? 0 : 255;
}

void TGLBitmap32::SetAlphaAll(std::uint8_t v) {
    for (std::size_t i = 0; i < data_.size(); i += 4)
        data_[i + 3] = v;
}

void TGLBitmap32::InvertAlpha() {
    for (std::size_t i = 0; i < data_.size(); i += 4)
        data_[i + 3] = static_cast<std::uint8_t>(255 - data_[i + 3]);
}

// Alpha is left as it was; only R, G and B pass through the table.
void TGLBitmap32::ApplyTable(const std::uint8_t (&table)[256]) {
    for (std::size_t i = 0; i < data_.size(); i += 4) {
        data_[i] = table[data_[i]];
        data_[i + 1] = table[data_[i + 1]];
        data_[i + 2] = table[data_[i + 2]];
    }
}

void TGLBitmap32::ApplyBrightness(float f) {
    // An infinite factor would make 0 x f not a number, which no byte can hold.
    Assert(std::isfinite(f) && f >= 0);
    std::uint8_t table[256];
    for (int i = 0; i < 256; ++i)
        table[i] = RoundSingleToByte(static_cast<long double>(f) * i);
    ApplyTable(table);
}

void TGLBitmap32::ApplyGamma(float g) {
    Assert(std::isfinite(g) && g > 0);
    // Below 0.1 the exponent stays at 10 instead of growing as 1 / g. With g = 2 the exponent is
    // 0.5, and 64 maps to 128.
    const long double e = g < 0.1f ? 10.0L : 1.0L / static_cast<long double>(g);
    std::uint8_t table[256];
    for (int i = 0; i < 256; ++i)
        table[i] = RoundSingleToByte(255 * std::pow(i / 255.0L, e));
    ApplyTable(table);
}

void TGLBitmap32::ToNormalMap(float scale, bool wrapHorizontally, bool wrapVertically) {
    // Stops here for an empty buffer; otherwise the modulo by w or h in `at` would divide by zero.
    if (data_.empty()) return;
    const std::int32_t w = width_, h = height_;
    // All the heights are read before any pixel is written, so each normal uses original
    // intensities, not normals written earlier.
    std::vector<float> height(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    for (std::size_t p = 0; p < height.size(); ++p)
        height[p] = static_cast<float>(data_[p * 4] + data_[p * 4 + 1] + data_[p * 4 + 2]) / (3 * 255.0f);
    const auto at = [&](std::int32_t x, std::int32_t y) {
        // Lookups go at most one step past an edge, so + w is enough to bring −1 back to w − 1.
        x = wrapHorizontally ? (x + w) % w : std::clamp(x, 0, w - 1);
        y = wrapVertically ? (y + h) % h : std::clamp(y, 0, h - 1);
        return height[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) +
                      static_cast<std::size_t>(x)];
    };
    for (std::int32_t y = 0; y < h; ++y)
        for (std::int32_t x = 0; x < w; ++x) {
            // The slopes come from central differences. On a flat area dx = dy = 0, which gives
            // the normal (0, 0, 1), stored as 128, 128, 255.
            const float dx = (at(x + 1, y) - at(x - 1, y)) * scale;
            const float dy = (at(x, y + 1) - at(x, y - 1)) * scale;
            const float len = std::sqrt(dx * dx + dy * dy + 1);
            const float n[3] = {-dx / len, -dy / len, 1 / len};
            std::uint8_t* px =
                data_.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + x) * 4;
            for (int c = 0; c < 3; ++c)
                px[c] = static_cast<std::uint8_t>(std::lround((n[c] + 1) * 127.5f));
        }
}

// ---- Upload
// ------------------------------------------------------------------------------------------------

namespace {

// One shared scaling: the source's size, a digest of its pixels and the pixels themselves, the target
// size and the result.
struct TSharedScaling {
    std::int32_t width, height, scaledWidth, scaledHeight;
    std::uint64_t digest;
    std::vector<std::uint8_t> source;
    std::vector<std::uint8_t> pixels;
};

std::uint64_t Digest(const std::vector<std::uint8_t>& bytes);

struct TScalingShare {
    // The count of live TScaledPixelSharing objects; scaled pixels are stored only while it is
    // above zero.
    int scopes = 0;
    TPixelDigest digest = Digest;
    std::vector<TSharedScaling> scalings;
};

TScalingShare& ScalingShare() {
    static TScalingShare share;
    return share;
}

// FNV-1a over the bytes: equal pictures meet, and two different ones colliding is a 1 in 2^64 chance.
std::uint64_t Digest(const std::vector<std::uint8_t>& bytes) {
    std::uint64_t h = 14695981039346656037ull;
    for (std::uint8_t b : bytes) {
        h ^= b;
        h *= 1099511628211ull;
    }
    return h;
}

} // namespace

TScaledPixelSharing::TScaledPixelSharing(TPixelDigest digest) {
    TScalingShare& share = ScalingShare();
    // Only the outermost scope chooses the digest; for nested scopes the argument is ignored. Null
    // falls back to FNV-1a.
    if (share.scopes++ == 0) share.digest = digest != nullptr ? digest : Digest;
}

TScaledPixelSharing::~TScaledPixelSharing() {
    TScalingShare& share = ScalingShare();
    // When the last scope ends, every stored scaling is dropped and the default digest comes back.
    if (--share.scopes == 0) {
        share.scalings = {};
        share.digest = Digest;
    }
}

TSize TGLBitmap32::UploadToTarget(GLenum target, TGLMinFilter minFilter, GLint internalFormat) const {
    // An empty buffer makes no GL call and gives a size of 0 × 0.
    if (data_.empty()) return {};
    GLint maxSize = 0;
    gl::GetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    // The max with 1 guards against a query that left 0. A 300 × 200 buffer under a 2048 limit
    // gives 512 × 256.
    const int w = std::min(CeilPowerOfTwo(width_), std::max(maxSize, 1));
    const int h = std::min(CeilPowerOfTwo(height_), std::max(maxSize, 1));
    if (IsFloatFormat(internalFormat)) {
        Assert(target == GL_TEXTURE_RECTANGLE_NV, "NV Float-type texture must use GL_TEXTURE_RECTANGLE_NV");
        gl::TexImage2D(target, 0, internalFormat, w, h, 0, GL_RGBA, GL_FLOAT, nullptr);
        return {w, h};
    }
    const std::uint8_t* pixels = data_.data();
    std::vector<std::uint8_t> scaled;
    if (w != width_ || h != height_) {
        TScalingShare& share = ScalingShare();
        // Outside a scope the list is empty, so the 0 here is never compared against anything.
        const std::uint64_t digest = share.scopes > 0 ? share.digest(data_) : 0;
        const TSharedScaling* shared = nullptr;
        // A match needs the same sizes, the same digest and identical bytes, so a digest collision
        // can never hand back the wrong picture.
        for (const TSharedScaling& s : share.scalings)
            if (s.width == width_ && s.height == height_ && s.scaledWidth == w && s.scaledHeight == h &&
                s.digest == digest && s.source == data_)
                shared = &s;
        if (shared != nullptr) {
            pixels = shared->pixels.data();
        } else {
            scaled.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
            glu::ScaleImage(GL_RGBA, width_, height_, GL_UNSIGNED_BYTE, data_.data(), w, h, GL_UNSIGNED_BYTE,
                            scaled.data());
            pixels = scaled.data();
            if (share.scopes > 0) {
                // The source is copied so later uploads can compare against it. The scaled pixels
                // are moved in, so `pixels` must point at the stored copy.
                share.scalings.push_back({width_, height_, w, h, digest, data_, std::move(scaled)});
                pixels = share.scalings.back().pixels.data();
            }
        }
    }
    // No mipmap filter is in use, so only level 0 is uploaded.
    if (minFilter == miNearest || minFilter == miLinear) {
        gl::TexImage2D(target, 0, internalFormat, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    } else if (GLExtensions().gl.SGIS_generate_mipmap && target == GL_TEXTURE_2D) {
        // Set before the upload, so the driver builds the other levels from level 0 as it is
        // uploaded.
        gl::TexParameteri(target, GL_GENERATE_MIPMAP_SGIS, 1);
        gl::TexImage2D(target, 0, internalFormat, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    } else {
        // Otherwise GLU builds and uploads every level itself.
        glu::Build2DMipmaps(target, internalFormat, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    }
    // This is the texture's size, which can differ from the buffer's Width and Height.
    return {w, h};
}
