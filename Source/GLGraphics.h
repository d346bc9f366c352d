// The 32-bit bitmap a texture uploads from: a plain RGBA buffer, 8 bits per channel, rows bottom-up,
// built from a picture when an upload needs it and thrown away after it. It carries the pixel
// operations a texture applies (alpha derivation, brightness, gamma, normal maps) and the upload itself
// (power-of-two size capped by the driver, rescaling, mipmaps).
#pragma once

#include "Source/OpenGLEntryPoints.h"
#include "Toolkit/Classes.h"
#include "Toolkit/Graphics.h"

#include <cstdint>
#include <memory>
#include <vector>

class TBitmap;

enum TGLMinFilter {
    miNearest,
    miLinear,
    miNearestMipmapNearest,
    miLinearMipmapNearest,
    miNearestMipmapLinear,
    miLinearMipmapLinear
};

// While one is alive (the scene buffer keeps one over each frame), uploads of equal pixels to equal sizes
// share one scaling: the content's 36 tablets carry nine pictures four times over, and scaling each copy
// again cost about 2.5 ms of a start-up's first frame per tablet. The scaled pixels are dropped with the
// last one, so nothing is kept between frames. Outside of one every upload scales on its own.
// A digest of the pixels finds the candidates, which are then compared byte for byte: the digest decides
// the speed, never the picture. The outermost one may bring its own digest (a test brings one under which
// every picture collides).
using TPixelDigest = std::uint64_t (*)(const std::vector<std::uint8_t>& pixels);
class TScaledPixelSharing {
public:
    explicit TScaledPixelSharing(TPixelDigest digest = nullptr);
    ~TScaledPixelSharing();
    TScaledPixelSharing(const TScaledPixelSharing&) = delete;
    TScaledPixelSharing& operator=(const TScaledPixelSharing&) = delete;
};

class TGLBitmap32 : public TPersistent {
    TABLETS_CLASS(TGLBitmap32)
public:
    TGLBitmap32() = default;

    // From another TGLBitmap32: its size and pixels. From a platform bitmap of 24 or 32 bits per pixel
    // whose width is a multiple of 4: converted as it stands (32 bits keep their alpha, 24 bits get 255).
    // From any other graphic: drawn onto a 24-bit bitmap whose width is rounded up to a multiple of 4
    // (stretched by nearest pixel when it had to be widened), then converted. Anything else fails with
    // "Cannot assign a %s to a %s" and keeps the bitmap as it was.
    void CopyFrom(const TPersistent& source) override;
    // The copy of nothing: no pixels, size 0 x 0.
    void Clear();

    std::int32_t Width() const { return width_; }
    std::int32_t Height() const { return height_; }
    // Rounded up to a multiple of 4; the pixels are reallocated and their contents undefined.
    void SetWidth(std::int32_t v);
    void SetHeight(std::int32_t v);
    // Width x Height x 4.
    std::size_t DataSize() const { return data_.size(); }
    // R, G, B, A per pixel; row 0 is the picture's bottom row (its top row with VerticalReverse).
    std::uint8_t* Data() { return data_.data(); }
    const std::uint8_t* Data() const { return data_.data(); }
    bool VerticalReverse() const { return verticalReverse_; }
    void SetVerticalReverse(bool v) { verticalReverse_ = v; }

    // ---- Pixel operations
    // A = (R + G + B) div 3.
    void AlphaFromIntensity();
    // A = 255 x sqrt(((R + G + B) div 3) / 255), cut toward zero.
    void AlphaFromIntensitySqrt();
    // A = 0 where R, G, B equal the given ones, 255 elsewhere.
    void AlphaForColor(std::uint8_t r, std::uint8_t g, std::uint8_t b);
    void SetAlphaAll(std::uint8_t v);
    void InvertAlpha();
    // R, G, B scaled by f and capped at 255; f < 0 fails with "Assertion failure".
    void ApplyBrightness(float f);
    // R, G, B raised to 1 / g (to 10 below g = 0.1); g <= 0 fails with "Assertion failure".
    void ApplyGamma(float g);
    // Reads the buffer as a height field (intensity) and replaces it by the normals of that field,
    // encoded as colours ((n + 1) / 2); alpha stays. The slope is scaled by `scale`; the edges wrap
    // around or repeat their neighbour as asked.
    void ToNormalMap(float scale, bool wrapHorizontally, bool wrapVertically);

    // Uploads the buffer to `target` of the bound texture: the smallest power-of-two size at least the
    // buffer's, capped by GL_MAX_TEXTURE_SIZE, rescaled when it differs; every mipmap level unless the
    // filter uses none. Nothing happens to an empty buffer. Gives the texture's size.
    TSize UploadToTarget(GLenum target, TGLMinFilter minFilter, GLint internalFormat) const;

    // A new 32-bit platform bitmap of the same size: rows top-down, bytes B, G, R, A.
    std::unique_ptr<TBitmap> ToPlatformBitmap() const;

private:
    // Takes a 24- or 32-bit bitmap whose width is a multiple of 4.
    void ConvertFrom(const TBitmap& bitmap);
    void ApplyTable(const std::uint8_t (&table)[256]);

    std::vector<std::uint8_t> data_;
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    bool verticalReverse_ = false;
};
