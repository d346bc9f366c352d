// Pictures: graphics (bitmaps in the Windows BMP layout, JPEG images), the registry of graphic classes
// by name, and the picture that holds one graphic and stores it as the raw property "Data".
//
// Picture data comes from outside (stored content, files): every reader checks what it reads and fails
// with EInvalidGraphic saying what is wrong, leaving the object it reads into as it was.
#pragma once

#include "Toolkit/Classes.h"
#include "Toolkit/Graphics.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

// Data that does not make a valid graphic: truncated, corrupt, of an unknown class or unsupported layout.
TABLETS_EXCEPTION(EInvalidGraphic, Exception);
// An operation a graphic cannot do: an unsupported pixel format, a size beyond the memory limit.
TABLETS_EXCEPTION(EInvalidGraphicOperation, Exception);

// Bits per pixel of a bitmap. A bitmap holds pf24bit (B, G, R) or pf32bit (B, G, R, A) pixels; pfDevice
// stands for the screen's true-colour format and is taken as pf24bit; the other formats are known by name
// only and setting them fails with EInvalidGraphicOperation.
enum TPixelFormat { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit, pfCustom };

// The most pixel bytes one bitmap may hold (256 MiB): beyond it sizes fail instead of exhausting memory.
constexpr std::int64_t MaxBitmapBytes = std::int64_t{1} << 28;

class TBitmap;

// A picture in memory of some format. Each class reads and writes its own stored data and can draw itself
// onto a bitmap.
class TGraphic : public TPersistent {
    TABLETS_CLASS(TGraphic)
public:
    TGraphic() = default;
    TGraphic& operator=(const TGraphic&) = delete;

    virtual std::int32_t Width() const = 0;
    virtual std::int32_t Height() const = 0;
    // True when there are no pixels (width or height 0).
    virtual bool Empty() const = 0;

    // Called after every change of the graphic's pixels or size.
    const TNotifyEvent& OnChange() const { return onChange_; }
    void SetOnChange(TNotifyEvent handler) { onChange_ = std::move(handler); }
    // Reports a change through OnChange; callers that wrote pixels directly (ScanLine) call it.
    void Changed();

    // A new empty graphic of the same class.
    virtual std::unique_ptr<TGraphic> NewInstance() const = 0;

    // The graphic's own stored data, as it follows the class name in a picture's "Data": a 4-byte
    // little-endian length S, then S bytes of the graphic's file (S = 0 for an empty graphic). ReadData
    // fails with EInvalidGraphic and leaves the graphic as it was.
    virtual void ReadData(TStream& stream);
    virtual void WriteData(TStream& stream) const;

    // The graphic's file: a BMP file for a bitmap, a JFIF file for a JPEG image. No bytes load as (and
    // an empty graphic saves as) an empty graphic.
    virtual void LoadFromBytes(std::span<const std::uint8_t> bytes) = 0;
    virtual std::vector<std::uint8_t> SaveToBytes() const = 0;

    // Draws the graphic stretched over `rect` of `target` by nearest pixel, clipped to the target. An empty
    // graphic or rectangle draws nothing. Does not report a change of the target; its caller does.
    virtual void DrawOn(TBitmap& target, const TRect& rect) const = 0;

protected:
    // Copies of a graphic start without a change handler: the handler belongs to the holder of the original.
    TGraphic(const TGraphic&) : TPersistent() {}

private:
    TNotifyEvent onChange_;
};

// ---- The graphic class registry ---------------------------------------------------------------------------

using TGraphicFactory = std::unique_ptr<TGraphic> (*)();

// Registers a graphic class under its class name; a later registration of the same name replaces the
// earlier one. TBitmap and TJPEGImage are always registered.
void RegisterGraphicClass(const std::string& className, TGraphicFactory create);
template <typename G> void RegisterGraphicClass() {
    RegisterGraphicClass(G::StaticClassName(),
                         []() -> std::unique_ptr<TGraphic> { return std::make_unique<G>(); });
}
// The factory of the class registered under exactly `className`, or null.
TGraphicFactory FindGraphicClass(const std::string& className);

// ---- Bitmaps ----------------------------------------------------------------------------------------------

// Pixels in memory, rows top-down without padding: B, G, R per pixel for pf24bit, B, G, R, A for pf32bit.
class TBitmap : public TGraphic {
    TABLETS_CLASS(TBitmap)
public:
    TBitmap() = default;
    TBitmap(std::int32_t width, std::int32_t height, TPixelFormat format = pf24bit);
    // Copies carry the pixels, format and resolution, not the change handler.
    TBitmap(const TBitmap& other);
    TBitmap(TBitmap&& other) noexcept;
    TBitmap& operator=(const TBitmap& other) {
        CopyFrom(other);
        return *this;
    }

    std::int32_t Width() const override { return width_; }
    std::int32_t Height() const override { return height_; }
    bool Empty() const override { return width_ == 0 || height_ == 0; }
    void SetWidth(std::int32_t width) { SetSize(width, height_); }
    void SetHeight(std::int32_t height) { SetSize(width_, height); }
    // Keeps the pixels of the area both sizes share; new pixels are black (alpha 0 in pf32bit). Negative
    // sizes and sizes beyond MaxBitmapBytes fail with EInvalidGraphicOperation.
    void SetSize(std::int32_t width, std::int32_t height);

    TPixelFormat PixelFormat() const { return format_; }
    // Converts the pixels: pf24bit to pf32bit gives alpha 255, pf32bit to pf24bit drops alpha.
    void SetPixelFormat(TPixelFormat format);
    // 3 for pf24bit, 4 for pf32bit.
    int BytesPerPixel() const { return format_ == pf32bit ? 4 : 3; }

    // Row `row` (0 = top) of Width() pixels; EInvalidGraphicOperation outside 0 .. Height() - 1.
    std::uint8_t* ScanLine(std::int32_t row);
    const std::uint8_t* ScanLine(std::int32_t row) const;

    // Resolution in pixels per metre, as the BMP file stores it (0 = unknown).
    std::int32_t XPelsPerMeter() const { return xPelsPerMeter_; }
    std::int32_t YPelsPerMeter() const { return yPelsPerMeter_; }
    void SetXPelsPerMeter(std::int32_t value) { xPelsPerMeter_ = value; }
    void SetYPelsPerMeter(std::int32_t value) { yPelsPerMeter_ = value; }

    // Draws `graphic` onto this bitmap with its top-left corner at (x, y), or stretched over `rect` by
    // nearest pixel; clipped to this bitmap. pf24bit pixels drawn on a pf32bit bitmap get alpha 255; alpha
    // is copied, not blended. Reports a change.
    void Draw(std::int32_t x, std::int32_t y, const TGraphic& graphic);
    void StretchDraw(const TRect& rect, const TGraphic& graphic);

    // The Windows BMP file: 24 or 32 bits per pixel, uncompressed, 40-byte information header, rows
    // bottom-up (positive height) or top-down (negative height), each padded to 4 bytes. Saving writes
    // bottom-up rows in the bitmap's pixel format. Loading fails with EInvalidGraphic and keeps the bitmap
    // as it was; it then reports a change.
    void LoadFromBMP(std::span<const std::uint8_t> bytes);
    std::vector<std::uint8_t> SaveToBMP() const;
    void LoadFromBytes(std::span<const std::uint8_t> bytes) override { LoadFromBMP(bytes); }
    std::vector<std::uint8_t> SaveToBytes() const override { return SaveToBMP(); }

    std::unique_ptr<TGraphic> NewInstance() const override { return std::make_unique<TBitmap>(); }
    // From another bitmap: pixels, format and resolution. From any other graphic: a pf24bit bitmap of its
    // size with the graphic drawn on it. Reports a change.
    void CopyFrom(const TPersistent& source) override;
    void DrawOn(TBitmap& target, const TRect& rect) const override;

private:
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    TPixelFormat format_ = pf24bit;
    std::int32_t xPelsPerMeter_ = 0;
    std::int32_t yPelsPerMeter_ = 0;
    std::vector<std::uint8_t> pixels_;
};

// ---- JPEG images ------------------------------------------------------------------------------------------

// A JPEG (JFIF) file and its decoded pixels. The file is decoded when it is loaded, so corrupt data fails
// there; the image keeps the file as it was loaded and saves it unchanged.
class TJPEGImage : public TGraphic {
    TABLETS_CLASS(TJPEGImage)
public:
    TJPEGImage();
    ~TJPEGImage() override;

    std::int32_t Width() const override;
    std::int32_t Height() const override;
    bool Empty() const override;

    // Quality 1 .. 100 used when the image is made from another graphic; 90 by default.
    int CompressionQuality() const { return quality_; }
    void SetCompressionQuality(int quality);

    // Loading fails with EInvalidGraphic on corrupt or truncated data and keeps the image as it was.
    void LoadFromJPEG(std::span<const std::uint8_t> bytes);
    const std::vector<std::uint8_t>& SaveToJPEG() const { return data_; }
    void LoadFromBytes(std::span<const std::uint8_t> bytes) override { LoadFromJPEG(bytes); }
    std::vector<std::uint8_t> SaveToBytes() const override { return data_; }

    // The decoded pixels (pf24bit), empty for an empty image.
    const TBitmap& Bitmap() const { return *bitmap_; }

    std::unique_ptr<TGraphic> NewInstance() const override { return std::make_unique<TJPEGImage>(); }
    // From another JPEG image: its file and pixels. From any other graphic: its pixels compressed at
    // CompressionQuality. Reports a change.
    void CopyFrom(const TPersistent& source) override;
    void DrawOn(TBitmap& target, const TRect& rect) const override;

private:
    std::vector<std::uint8_t> data_;
    std::unique_ptr<TBitmap> bitmap_;
    int quality_ = 90;
};

// ---- Pictures ---------------------------------------------------------------------------------------------

// Holds one graphic or none. Changes of the graphic, and replacing it, are reported through OnChange.
// Stored as the raw property "Data": one byte n, the graphic's class name in n ASCII bytes, then the
// graphic's own data (see TGraphic::ReadData); n = 0 stands for no graphic.
class TPicture : public TPersistent {
    TABLETS_CLASS(TPicture)
public:
    TPicture() = default;
    ~TPicture() override;
    TPicture(const TPicture&) = delete;
    TPicture& operator=(const TPicture&) = delete;

    // The graphic, or null.
    TGraphic* Graphic() const { return graphic_.get(); }
    // Holds a copy of `graphic` (a new graphic of its class, assigned from it), or none for null.
    void SetGraphic(const TGraphic* graphic);
    // The graphic as a bitmap; an empty bitmap replaces a graphic of another class or none.
    TBitmap& Bitmap();
    // Those of the graphic; 0 without one.
    std::int32_t Width() const;
    std::int32_t Height() const;

    const TNotifyEvent& OnChange() const { return onChange_; }
    void SetOnChange(TNotifyEvent handler) { onChange_ = std::move(handler); }

    // From another picture (its graphic copied, or none) or a graphic (copied).
    void CopyFrom(const TPersistent& source) override;

    // The stored form. Reading fails with EInvalidGraphic (unknown class, bad data) and keeps the graphic.
    void ReadData(TStream& stream);
    void WriteData(TStream& stream) const;
    // Defines "Data", written when there is a graphic.
    void DefineProperties(TFiler& filer) override;

private:
    void Adopt(std::unique_ptr<TGraphic> graphic);
    void Changed();

    std::unique_ptr<TGraphic> graphic_;
    TNotifyEvent onChange_;
};
