// Graphics, the graphic class registry, bitmaps with their BMP reader and writer, and pictures with their
// stored form. The JPEG image lives in JPEGImage.cpp.
#include "Toolkit/Pictures.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <utility>

namespace {

// ---- Little-endian fields ---------------------------------------------------------------------------------

std::uint16_t GetU16(const std::uint8_t* p) {
    // Assembles a 16-bit value from two bytes, low byte first; the caller must make sure both
    // bytes lie inside the data.
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
std::uint32_t GetU32(const std::uint8_t* p) {
    // Each byte is widened to 32 bits before shifting, so that the top byte shifted by 24 never
    // goes through a signed int; bytes 78 56 34 12 give 0x12345678.
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::int32_t GetI32(const std::uint8_t* p) {
    // Reinterprets the same four bytes as signed, so FF FF FF FF reads as -1; BMP heights use this
    // to mark top-down rows.
    return static_cast<std::int32_t>(GetU32(p));
}

void PutU16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    // Appends the low byte first, the same order GetU16 reads.
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    // Appends the four bytes low to high: 0x12345678 becomes 78 56 34 12.
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// ---- BMP layout -------------------------------------------------------------------------------------------

constexpr std::size_t FileHeaderSize = 14;
constexpr std::uint32_t InfoHeaderSize = 40;
// 54 bytes: SaveToBMP writes it as the pixel offset, and LoadFromBMP refuses any offset below it.
constexpr std::size_t HeadersSize = FileHeaderSize + InfoHeaderSize;

// Bytes of one stored row: padded to a multiple of 4.
std::int64_t BMPStride(std::int64_t width, int bitsPerPixel) {
    // Rounds the row's bits up to whole 32-bit words: 5 pixels at 24 bits give (120 + 31) / 32 * 4
    // = 16 bytes, that is 15 bytes of pixels and 1 byte of padding.
    return (width * bitsPerPixel + 31) / 32 * 4;
}

[[noreturn]] void InvalidBMP(const std::string& what) {
    throw EInvalidGraphic("Bitmap image is not valid: " + what);
}

const char* PixelFormatName(TPixelFormat format) {
    static const char* const names[] = {"pfDevice", "pf1bit",  "pf4bit",  "pf8bit",  "pf15bit",
                                        "pf16bit",  "pf24bit", "pf32bit", "pfCustom"};
    const auto i = static_cast<unsigned>(format);
    // The names must follow the enum's order; a value past the table's end gives "unknown" instead
    // of reading outside it.
    return i < std::size(names) ? names[i] : "unknown";
}

// Checks a size against the memory limit; a zero side counts as one so that a bitmap of no pixels still
// cannot claim a height nobody could loop over.
void CheckSize(std::int64_t width, std::int64_t height, int bytesPerPixel) {
    // With pf24bit the limit is 2^28 / 3 = 89478485 pixels, so 10000 x 10000 (10^8 pixels) fails
    // while 8000 x 8000 passes.
    if (width < 0 || height < 0)
        throw EInvalidGraphicOperation(Format("Bitmap size %lld x %lld is negative",
                                              static_cast<long long>(width), static_cast<long long>(height)));
    // Both sides are below 2^31, so their product cannot overflow; the bytes per pixel are divided out.
    if (std::max<std::int64_t>(width, 1) * std::max<std::int64_t>(height, 1) > MaxBitmapBytes / bytesPerPixel)
        throw EInvalidGraphicOperation(
            Format("Bitmap size %lld x %lld is too large (at most %lld bytes of pixels)",
                   static_cast<long long>(width), static_cast<long long>(height),
                   static_cast<long long>(MaxBitmapBytes)));
}

// Nearest-pixel copy of `src` over the rectangle (left, top, width, height) of `dst`, clipped to `dst`.
void StretchCopy(const TBitmap& src, TBitmap& dst, std::int64_t left, std::int64_t top, std::int64_t width,
                 std::int64_t height) {
    // An empty source or destination, or a rectangle of no area, draws nothing.
    if (src.Empty() || dst.Empty() || width <= 0 || height <= 0) return;
    const std::int64_t x0 = std::max<std::int64_t>(left, 0);
    const std::int64_t x1 = std::min<std::int64_t>(left + width, dst.Width());
    const std::int64_t y0 = std::max<std::int64_t>(top, 0);
    const std::int64_t y1 = std::min<std::int64_t>(top + height, dst.Height());
    // The rectangle is clipped to the destination; one lying wholly outside it leaves nothing to
    // draw.
    if (x0 >= x1 || y0 >= y1) return;
    const int sb = src.BytesPerPixel();
    const int db = dst.BytesPerPixel();
    const std::int64_t sw = src.Width();
    const std::int64_t sh = src.Height();
    // Source column of each destination column, at the centre of the destination pixel.
    std::vector<std::int32_t> columns(static_cast<std::size_t>(x1 - x0));
    for (std::int64_t x = x0; x < x1; ++x)
        columns[static_cast<std::size_t>(x - x0)] =
            static_cast<std::int32_t>((2 * (x - left) + 1) * sw / (2 * width));
    for (std::int64_t y = y0; y < y1; ++y) {
        // The source row uses the same centre rule as the columns, so it stays within 0 .. sh - 1.
        const auto sy = static_cast<std::int32_t>((2 * (y - top) + 1) * sh / (2 * height));
        const std::uint8_t* s = src.ScanLine(sy);
        // The destination pointer starts at the first clipped column of the row, not at its left
        // edge.
        std::uint8_t* d = dst.ScanLine(static_cast<std::int32_t>(y)) + x0 * db;
        for (std::int32_t sx : columns) {
            const std::uint8_t* p = s + static_cast<std::int64_t>(sx) * sb;
            d[0] = p[0];
            d[1] = p[1];
            d[2] = p[2];
            // A 32-bit destination takes the source's alpha, or 255 from a 24-bit source; a 24-bit
            // destination simply drops the alpha.
            if (db == 4) d[3] = sb == 4 ? p[3] : 255;
            d += db;
        }
    }
}

// ---- Registry ---------------------------------------------------------------------------------------------

struct TGraphicRegistry {
    // Guards `classes`, so registering and looking up classes may happen on different threads.
    std::mutex lock;
    std::vector<std::pair<std::string, TGraphicFactory>> classes;
};

TGraphicRegistry& Registry() {
    // A function-local static is built on first use, so TBitmap and TJPEGImage are registered
    // before any lookup without depending on the order of static initialisation.
    static TGraphicRegistry registry{
        {},
        {{TBitmap::StaticClassName(),
          []() -> std::unique_ptr<TGraphic> { return std::make_unique<TBitmap>(); }},
         {TJPEGImage::StaticClassName(),
          []() -> std::unique_ptr<TGraphic> { return std::make_unique<TJPEGImage>(); }}}};
    return registry;
}

// A class name from stored data, fit for a message: printable ASCII as it stands, other bytes as \xNN.
std::string Printable(const std::string& name) {
    std::string out;
    for (unsigned char c : name)
        out += (c >= 0x20 && c < 0x7F) ? std::string(1, static_cast<char>(c)) : Format("\\x%02X", c);
    return out;
}

} // namespace

void RegisterGraphicClass(const std::string& className, TGraphicFactory create) {
    TGraphicRegistry& r = Registry();
    std::lock_guard<std::mutex> guard(r.lock);
    // A name already registered has its factory replaced in place and keeps its position in the
    // list.
    for (auto& entry : r.classes)
        if (entry.first == className) {
            entry.second = create;
            return;
        }
    r.classes.emplace_back(className, create);
}

TGraphicFactory FindGraphicClass(const std::string& className) {
    TGraphicRegistry& r = Registry();
    std::lock_guard<std::mutex> guard(r.lock);
    for (const auto& entry : r.classes)
        if (entry.first == className) return entry.second;
    return nullptr;
}

// ---- TGraphic ---------------------------------------------------------------------------------------------

void TGraphic::Changed() {
    if (onChange_) onChange_(this);
}

void TGraphic::ReadData(TStream& stream) {
    std::uint8_t length[4];
    if (stream.Read(length, 4) != 4)
        throw EInvalidGraphic(Format("%s data ends inside its length", ClassName()));
    const std::uint32_t size = GetU32(length);
    // The stated length is checked against the bytes left in the stream before anything is
    // allocated, so a corrupt length cannot request gigabytes.
    const std::int64_t left = stream.Size() - stream.Position();
    if (size > left)
        throw EInvalidGraphic(Format("%s data of %u bytes is longer than the %lld bytes that follow",
                                     ClassName(), size, static_cast<long long>(left)));
    std::vector<std::uint8_t> bytes(size);
    stream.ReadBuffer(bytes.data(), bytes.size());
    // A length of 0 hands an empty span to LoadFromBytes, which loads an empty graphic.
    LoadFromBytes(bytes);
}

void TGraphic::WriteData(TStream& stream) const {
    const std::vector<std::uint8_t> bytes = SaveToBytes();
    // The length prefix has only 32 bits, so larger data cannot be stored.
    if (bytes.size() > 0xFFFFFFFFu)
        throw EInvalidGraphicOperation(Format("%s data is too large to store", ClassName()));
    std::vector<std::uint8_t> length;
    PutU32(length, static_cast<std::uint32_t>(bytes.size()));
    stream.WriteBuffer(length.data(), length.size());
    stream.WriteBuffer(bytes.data(), bytes.size());
}

// ---- TBitmap ----------------------------------------------------------------------------------------------

TBitmap::TBitmap(std::int32_t width, std::int32_t height, TPixelFormat format) {
    // The format is set first, so SetSize checks the limit and allocates with the final bytes per
    // pixel; at size 0 the conversion has no pixels to copy.
    SetPixelFormat(format);
    SetSize(width, height);
}

// TGraphic(other) uses the protected copy constructor, which leaves the change handler empty.
TBitmap::TBitmap(const TBitmap& other)
    : TGraphic(other), width_(other.width_), height_(other.height_), format_(other.format_),
      xPelsPerMeter_(other.xPelsPerMeter_), yPelsPerMeter_(other.yPelsPerMeter_), pixels_(other.pixels_) {}

// The source is left with width and height 0 so it reports Empty; its change handler stays with
// it.
TBitmap::TBitmap(TBitmap&& other) noexcept
    : TGraphic(other), width_(std::exchange(other.width_, 0)), height_(std::exchange(other.height_, 0)),
      format_(other.format_), xPelsPerMeter_(other.xPelsPerMeter_), yPelsPerMeter_(other.yPelsPerMeter_),
      pixels_(std::move(other.pixels_)) {}

void TBitmap::SetSize(std::int32_t width, std::int32_t height) {
    // An unchanged size neither reallocates nor reports a change.
    if (width == width_ && height == height_) return;
    const int bpp = BytesPerPixel();
    CheckSize(width, height, bpp);
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) *
                                     bpp);
    // Bytes kept from each row: shrinking 4x3 to 2x5 in pf24bit keeps 6 bytes from each of the
    // first 3 rows; the two new rows stay zero, that is black.
    const std::size_t keep = static_cast<std::size_t>(std::min(width, width_)) * bpp;
    // When either width is 0 nothing is copied, so the old buffer, which may have no storage, is
    // never read.
    for (std::int32_t y = 0; y < std::min(height, height_) && keep != 0; ++y)
        std::memcpy(pixels.data() + static_cast<std::size_t>(y) * width * bpp,
                    pixels_.data() + static_cast<std::size_t>(y) * width_ * bpp, keep);
    // Members change only once the new buffer exists, so a failed size check or allocation leaves
    // the bitmap unchanged.
    pixels_ = std::move(pixels);
    width_ = width;
    height_ = height;
    Changed();
}

void TBitmap::SetPixelFormat(TPixelFormat format) {
    if (format == pfDevice) format = pf24bit;
    if (format != pf24bit && format != pf32bit)
        throw EInvalidGraphicOperation(
            Format("Pixel format %s is not supported: a bitmap holds 24 or 32 bits per pixel",
                   PixelFormatName(format)));
    if (format == format_) return;
    const int from = BytesPerPixel();
    const int to = format == pf32bit ? 4 : 3;
    // Widening to 4 bytes per pixel can go past the limit even though the size passed at 3 bytes.
    CheckSize(width_, height_, to);
    const std::size_t count = static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_);
    std::vector<std::uint8_t> pixels(count * to);
    for (std::size_t i = 0; i < count; ++i) {
        // B, G and R are copied as they are; the fourth byte is set to 255 when widening and left
        // behind when narrowing.
        std::memcpy(&pixels[i * to], &pixels_[i * from], 3);
        if (to == 4) pixels[i * 4 + 3] = 255;
    }
    pixels_ = std::move(pixels);
    format_ = format;
    Changed();
}

std::uint8_t* TBitmap::ScanLine(std::int32_t row) {
    // The non-const overload forwards to the const one, so the row range check lives in one place.
    return const_cast<std::uint8_t*>(std::as_const(*this).ScanLine(row));
}

const std::uint8_t* TBitmap::ScanLine(std::int32_t row) const {
    if (row < 0 || row >= height_)
        throw EInvalidGraphicOperation(Format("Scan line index %d out of range (height %d)", row, height_));
    // Rows carry no padding in memory, so row r begins at r * width * bytes per pixel.
    return pixels_.data() +
           static_cast<std::size_t>(row) * static_cast<std::size_t>(width_) * BytesPerPixel();
}

void TBitmap::Draw(std::int32_t x, std::int32_t y, const TGraphic& graphic) {
    // Nothing can show right of or below the bitmap; checking first also keeps x + width within int32.
    if (x < width_ && y < height_ && !graphic.Empty())
        graphic.DrawOn(*this, Bounds(x, y, graphic.Width(), graphic.Height()));
    // A change is reported even when nothing was drawn.
    Changed();
}

void TBitmap::StretchDraw(const TRect& rect, const TGraphic& graphic) {
    graphic.DrawOn(*this, rect);
    Changed();
}

void TBitmap::DrawOn(TBitmap& target, const TRect& rect) const {
    // The sides are computed in 64 bits so that Right - Left cannot overflow int32.
    const std::int64_t width = std::int64_t{rect.Right} - rect.Left;
    const std::int64_t height = std::int64_t{rect.Bottom} - rect.Top;
    // StretchCopy reads the source while it writes the target, so drawing a bitmap onto itself
    // first takes a copy; otherwise a stretch would read pixels it had already overwritten.
    if (&target == this) {
        TBitmap copy;
        copy.CopyFrom(*this);
        StretchCopy(copy, target, rect.Left, rect.Top, width, height);
    } else {
        StretchCopy(*this, target, rect.Left, rect.Top, width, height);
    }
}

void TBitmap::CopyFrom(const TPersistent& source) {
    if (const auto* other = dynamic_cast<const TBitmap*>(&source)) {
        // Assigning a bitmap to itself changes nothing and reports no change.
        if (other == this) return;
        pixels_ = other->pixels_;
        width_ = other->width_;
        height_ = other->height_;
        format_ = other->format_;
        xPelsPerMeter_ = other->xPelsPerMeter_;
        yPelsPerMeter_ = other->yPelsPerMeter_;
        Changed();
        return;
    }
    if (const auto* graphic = dynamic_cast<const TGraphic*>(&source)) {
        TBitmap result(graphic->Width(), graphic->Height(), pf24bit);
        graphic->DrawOn(result, Bounds(0, 0, graphic->Width(), graphic->Height()));
        // The recursive call takes the bitmap branch, so the pixels arrive and the change is
        // reported exactly once.
        CopyFrom(result);
        return;
    }
    TGraphic::CopyFrom(source);
}

void TBitmap::LoadFromBMP(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) {
        // An empty graphic is stored with no bytes.
        TBitmap empty;
        empty.format_ = format_;
        CopyFrom(empty);
        return;
    }
    const std::size_t size = bytes.size();
    const std::uint8_t* p = bytes.data();
    if (size < FileHeaderSize) InvalidBMP(Format("the data ends inside the file header (%zu bytes)", size));
    if (p[0] != 'B' || p[1] != 'M')
        InvalidBMP(Format("wrong magic 0x%02X 0x%02X, expected \"BM\"", p[0], p[1]));
    // The header checks run in field order, so each field is read only after the length it needs
    // has been checked: the offset at bytes 10..13 needs the 14 header bytes.
    const std::uint32_t offset = GetU32(p + 10);
    if (size < FileHeaderSize + 4)
        InvalidBMP(Format("the data ends before the information header (%zu bytes)", size));
    const std::uint32_t infoSize = GetU32(p + 14);
    // Only the 40-byte information header is accepted, so every later field sits at a fixed
    // offset.
    if (infoSize != InfoHeaderSize)
        InvalidBMP(
            Format("information header size %u is not supported, expected %u", infoSize, InfoHeaderSize));
    if (size < HeadersSize)
        InvalidBMP(Format("the data ends inside the information header (%zu bytes)", size));
    const std::int32_t width = GetI32(p + 18);
    const std::int32_t height = GetI32(p + 22);
    const std::uint16_t planes = GetU16(p + 26);
    const std::uint16_t bits = GetU16(p + 28);
    const std::uint32_t compression = GetU32(p + 30);
    const std::uint32_t imageSize = GetU32(p + 34);
    if (width <= 0) InvalidBMP(Format("width %d is not positive", width));
    // INT32_MIN is refused because negating it to count the rows would overflow.
    if (height == 0 || height == INT32_MIN) InvalidBMP(Format("height %d is not valid", height));
    if (planes != 1) InvalidBMP(Format("%u colour planes, expected 1", planes));
    if (bits != 24 && bits != 32) InvalidBMP(Format("%u bits per pixel are not supported (24 or 32)", bits));
    if (compression != 0)
        InvalidBMP(Format("compression %u is not supported (uncompressed only)", compression));
    const bool topDown = height < 0;
    const std::int32_t rows = topDown ? -height : height;
    const int bpp = bits / 8;
    try {
        CheckSize(width, rows, bpp);
    } catch (const EInvalidGraphicOperation&) {
        InvalidBMP(Format("%d x %d pixels are too large", width, rows));
    }
    const std::int64_t stride = BMPStride(width, bits);
    const std::int64_t needed = stride * rows;
    // The offset must leave the headers intact and lie within the data before the rows are
    // measured from it.
    if (offset < HeadersSize) InvalidBMP(Format("pixel offset %u lies inside the headers", offset));
    if (offset > size)
        InvalidBMP(Format("pixel offset %u lies past the end of the data (%zu bytes)", offset, size));
    if (std::int64_t{offset} + needed > static_cast<std::int64_t>(size))
        InvalidBMP(
            Format("the data ends inside the pixel rows (%lld bytes from offset %u needed, %zu bytes in all)",
                   static_cast<long long>(needed), offset, size));
    // An image size of 0 is accepted; a nonzero one must fit in the data and cover every row.
    if (imageSize != 0 && std::int64_t{offset} + imageSize > static_cast<std::int64_t>(size))
        InvalidBMP(Format("image size %u from offset %u runs past the end of the data (%zu bytes)", imageSize,
                          offset, size));
    if (imageSize != 0 && imageSize < needed)
        InvalidBMP(Format("image size %u is smaller than the %lld bytes of %d rows", imageSize,
                          static_cast<long long>(needed), rows));

    // Pixels are decoded into a temporary bitmap and moved in only after every check and
    // allocation has succeeded, so a failure leaves this bitmap as it was.
    TBitmap result;
    // The format is set directly, before SetSize, so the buffer is sized for the file's bytes per
    // pixel; the temporary has no handler, so its change reports go nowhere.
    result.format_ = bits == 32 ? pf32bit : pf24bit;
    result.SetSize(width, rows);
    result.xPelsPerMeter_ = GetI32(p + 38);
    result.yPelsPerMeter_ = GetI32(p + 42);
    // Only the pixel bytes of each row are copied; the padding up to the stride is skipped.
    const std::size_t rowBytes = static_cast<std::size_t>(width) * bpp;
    for (std::int32_t r = 0; r < rows; ++r) {
        const std::uint8_t* stored =
            p + offset + static_cast<std::size_t>(r) * static_cast<std::size_t>(stride);
        // In a bottom-up file, stored row r is image row rows - 1 - r: with 3 rows, stored row 0
        // becomes row 2.
        std::memcpy(result.ScanLine(topDown ? r : rows - 1 - r), stored, rowBytes);
    }
    pixels_ = std::move(result.pixels_);
    width_ = result.width_;
    height_ = result.height_;
    format_ = result.format_;
    xPelsPerMeter_ = result.xPelsPerMeter_;
    yPelsPerMeter_ = result.yPelsPerMeter_;
    Changed();
}

std::vector<std::uint8_t> TBitmap::SaveToBMP() const {
    // An empty bitmap saves as no bytes, which LoadFromBMP reads back as an empty bitmap.
    if (Empty()) return {};
    const int bits = BytesPerPixel() * 8;
    const std::int64_t stride = BMPStride(width_, bits);
    const std::int64_t imageSize = stride * height_;
    // The file-size field has only 32 bits.
    if (HeadersSize + imageSize > 0xFFFFFFFFll)
        throw EInvalidGraphicOperation(
            Format("Bitmap of %d x %d pixels is too large for a BMP file", width_, height_));
    std::vector<std::uint8_t> out;
    out.reserve(static_cast<std::size_t>(HeadersSize + imageSize));
    out.push_back('B');
    out.push_back('M');
    // The total file size, then two reserved 16-bit fields of zero.
    PutU32(out, static_cast<std::uint32_t>(HeadersSize + imageSize));
    PutU16(out, 0);
    PutU16(out, 0);
    PutU32(out, HeadersSize);
    PutU32(out, InfoHeaderSize);
    PutU32(out, static_cast<std::uint32_t>(width_));
    // A positive height marks the rows as bottom-up, which the loop below follows.
    PutU32(out, static_cast<std::uint32_t>(height_));
    PutU16(out, 1);
    PutU16(out, static_cast<std::uint16_t>(bits));
    // Compression 0, meaning uncompressed, the only kind LoadFromBMP accepts.
    PutU32(out, 0);
    PutU32(out, static_cast<std::uint32_t>(imageSize));
    PutU32(out, static_cast<std::uint32_t>(xPelsPerMeter_));
    PutU32(out, static_cast<std::uint32_t>(yPelsPerMeter_));
    // The colour counts used by palette formats are left at 0.
    PutU32(out, 0);
    PutU32(out, 0);
    const std::size_t rowBytes = static_cast<std::size_t>(width_) * BytesPerPixel();
    const std::size_t padding = static_cast<std::size_t>(stride) - rowBytes;
    // Rows are written bottom to top, from the last row in memory to the first.
    for (std::int32_t r = height_ - 1; r >= 0; --r) {
        const std::uint8_t* row = ScanLine(r);
        out.insert(out.end(), row, row + rowBytes);
        // Each row is padded with zeros up to the stride: 1 byte for 5 pixels at 24 bits.
        out.insert(out.end(), padding, 0);
    }
    return out;
}

// ---- TPicture ---------------------------------------------------------------------------------------------

TPicture::~TPicture() {
    // The graphic must not call back into a picture being destroyed.
    if (graphic_) graphic_->SetOnChange(nullptr);
}

void TPicture::Adopt(std::unique_ptr<TGraphic> graphic) {
    // The new graphic's changes are forwarded to this picture; the old graphic's handler is
    // cleared before assigning graphic_ releases it.
    if (graphic) graphic->SetOnChange([this](TObject*) { Changed(); });
    if (graphic_) graphic_->SetOnChange(nullptr);
    graphic_ = std::move(graphic);
    // Replacing the graphic is reported even when both the old one and the new one are null.
    Changed();
}

void TPicture::Changed() {
    if (onChange_) onChange_(this);
}

void TPicture::SetGraphic(const TGraphic* graphic) {
    if (graphic == nullptr) {
        Adopt(nullptr);
        return;
    }
    // The copy is complete before Adopt runs, so a CopyFrom that throws leaves the current graphic
    // in place.
    std::unique_ptr<TGraphic> copy = graphic->NewInstance();
    copy->CopyFrom(*graphic);
    Adopt(std::move(copy));
}

TBitmap& TPicture::Bitmap() {
    if (auto* bitmap = dynamic_cast<TBitmap*>(graphic_.get())) return *bitmap;
    Adopt(std::make_unique<TBitmap>());
    // graphic_ now holds the TBitmap adopted just above.
    return static_cast<TBitmap&>(*graphic_);
}

std::int32_t TPicture::Width() const {
    return graphic_ ? graphic_->Width() : 0;
}
std::int32_t TPicture::Height() const {
    return graphic_ ? graphic_->Height() : 0;
}

void TPicture::CopyFrom(const TPersistent& source) {
    if (const auto* other = dynamic_cast<const TPicture*>(&source)) {
        // A source picture with no graphic passes null, which clears this picture.
        SetGraphic(other->Graphic());
        return;
    }
    if (const auto* graphic = dynamic_cast<const TGraphic*>(&source)) {
        SetGraphic(graphic);
        return;
    }
    TPersistent::CopyFrom(source);
}

void TPicture::ReadData(TStream& stream) {
    std::uint8_t length = 0;
    // The first byte is the length of the class name.
    if (stream.Read(&length, 1) != 1)
        throw EInvalidGraphic("Picture data is empty: the graphic class name is missing");
    // A length of 0 stands for no graphic; it matches what WriteData writes for an empty picture.
    if (length == 0) {
        Adopt(nullptr);
        return;
    }
    std::string name(length, '\0');
    if (stream.Read(name.data(), length) != length)
        throw EInvalidGraphic(
            Format("Picture data ends inside the graphic class name (%u bytes expected)", length));
    const TGraphicFactory create = FindGraphicClass(name);
    if (create == nullptr)
        throw EInvalidGraphic(
            Format("Unknown graphic class \"%s\" in picture data", Printable(name).c_str()));
    // The graphic is read into a new object and adopted only after a successful read, so a failure
    // keeps the current graphic.
    std::unique_ptr<TGraphic> graphic = create();
    graphic->ReadData(stream);
    Adopt(std::move(graphic));
}

void TPicture::WriteData(TStream& stream) const {
    if (!graphic_) {
        // A single zero byte, read back as no graphic.
        const std::uint8_t none = 0;
        stream.WriteBuffer(&none, 1);
        return;
    }
    const std::string name = graphic_->ClassName();
    // The name must fit its one-byte length and must not be empty, since a length of 0 would read
    // back as no graphic.
    if (name.empty() || name.size() > 255)
        throw EInvalidGraphicOperation(Format("Graphic class name \"%s\" cannot be stored", name.c_str()));
    const auto length = static_cast<std::uint8_t>(name.size());
    stream.WriteBuffer(&length, 1);
    stream.WriteBuffer(name.data(), name.size());
    graphic_->WriteData(stream);
}

void TPicture::DefineProperties(TFiler& filer) {
    // The final argument makes the filer write "Data" only when a graphic is held; both lambdas
    // capture this picture.
    filer.DefineBinaryProperty(
        "Data", [this](TStream& s) { ReadData(s); }, [this](TStream& s) { WriteData(s); },
        graphic_ != nullptr);
}
