// The JPEG image: the file as loaded and its decoded pixels. The codec (JPEGCodec.h) is the platform's.
#include "Toolkit/Pictures.h"

#include "Toolkit/JPEGCodec.h"

#include <cstring>
#include <vector>

// bitmap_ is never null: it starts as an empty bitmap and LoadFromJPEG replaces it with another,
// so Width, Height, Empty and DrawOn use it unchecked.
TJPEGImage::TJPEGImage() : bitmap_(std::make_unique<TBitmap>()) {}

TJPEGImage::~TJPEGImage() = default;

std::int32_t TJPEGImage::Width() const {
    return bitmap_->Width();
}
std::int32_t TJPEGImage::Height() const {
    return bitmap_->Height();
}
bool TJPEGImage::Empty() const {
    return bitmap_->Empty();
}

void TJPEGImage::SetCompressionQuality(int quality) {
    // The range is the one EncodeJPEG accepts; quality_ is used when a non-JPEG graphic is copied
    // in.
    if (quality < 1 || quality > 100)
        throw EInvalidGraphicOperation(Format("JPEG compression quality %d is outside 1 .. 100", quality));
    quality_ = quality;
}

void TJPEGImage::LoadFromJPEG(std::span<const std::uint8_t> bytes) {
    // Decoding goes into a new bitmap, so an exception from invalid data leaves data_ and bitmap_
    // as they were; empty bytes give an empty picture.
    auto decoded = std::make_unique<TBitmap>();
    if (!bytes.empty()) {
        TDecodedJPEG state;
        std::string failure;
        if (!DecodeJPEG(bytes, state, failure))
            throw EInvalidGraphic(Format("JPEG image is not valid: %s", failure.c_str()));
        decoded->SetSize(state.Width, state.Height);
        // Decoded rows are packed at three bytes a pixel, so a 640-pixel row is 1920 bytes copied
        // into scan line y.
        const std::size_t rowBytes = static_cast<std::size_t>(state.Width) * 3;
        for (std::int32_t y = 0; y < state.Height; ++y)
            std::memcpy(decoded->ScanLine(y), state.Pixels.data() + y * rowBytes, rowBytes);
    }
    // The file bytes are kept as given, next to the pixels decoded from them.
    data_.assign(bytes.begin(), bytes.end());
    bitmap_ = std::move(decoded);
    Changed();
}

void TJPEGImage::CopyFrom(const TPersistent& source) {
    if (const auto* other = dynamic_cast<const TJPEGImage*>(&source)) {
        // A JPEG source hands over its file bytes and pixels as they are, with no new encoding;
        // copying onto itself does nothing.
        if (other == this) return;
        data_ = other->data_;
        bitmap_->CopyFrom(*other->bitmap_);
        quality_ = other->quality_;
        Changed();
        return;
    }
    // Any other graphic is drawn into a bitmap, compressed at this image's quality and loaded
    // through LoadFromJPEG, which also fires Changed; an empty source gives empty data, which
    // clears the image.
    if (const auto* graphic = dynamic_cast<const TGraphic*>(&source)) {
        auto pixels = std::make_unique<TBitmap>();
        pixels->CopyFrom(*graphic);
        std::vector<std::uint8_t> data;
        if (!pixels->Empty()) {
            std::string failure;
            if (!EncodeJPEG(*pixels, quality_, data, failure))
                throw EInvalidGraphicOperation(Format("JPEG compression failed: %s", failure.c_str()));
        }
        // Keep what a reader of the file would see, not the lossless source.
        LoadFromJPEG(data);
        return;
    }
    // Sources that are not graphics are left to TGraphic::CopyFrom.
    TGraphic::CopyFrom(source);
}

void TJPEGImage::DrawOn(TBitmap& target, const TRect& rect) const {
    bitmap_->DrawOn(target, rect);
}
