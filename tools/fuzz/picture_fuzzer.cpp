// Fuzz target for the picture reader: the input is a picture's stored "Data" (class name, length, BMP or
// JPEG file). Bad data must fail with EInvalidGraphic and leave the picture's graphic as it was; good
// data must write back to what reads the same again. Anything else (another exception, a sanitizer
// report, an abort) is a finding.
#include "Toolkit/Pictures.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void Check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "picture fuzzer: %s\n", what);
        std::abort();
    }
}

bool SameBitmaps(const TBitmap& a, const TBitmap& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height() || a.PixelFormat() != b.PixelFormat())
        return false;
    const std::size_t rowBytes = static_cast<std::size_t>(a.Width()) * a.BytesPerPixel();
    for (std::int32_t y = 0; y < a.Height(); ++y)
        if (std::memcmp(a.ScanLine(y), b.ScanLine(y), rowBytes) != 0) return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TPicture picture;
    const TBitmap previous(2, 1);
    picture.SetGraphic(&previous);
    const TGraphic* before = picture.Graphic();
    int changes = 0;
    picture.SetOnChange([&](TObject*) { ++changes; });
    try {
        TFiler::ReadRaw(picture, "Data", std::vector<std::uint8_t>(data, data + size));
    } catch (const EInvalidGraphic& e) {
        Check(std::strlen(e.what()) > 0, "an error without a message");
        Check(picture.Graphic() == before && changes == 0, "a failed read changed the picture");
        return 0;
    }
    Check(changes == 1, "a successful read did not report one change");

    // What was read writes back to data that reads the same.
    const std::vector<std::uint8_t> stored = TFiler::WriteRaw(picture, "Data");
    TPicture again;
    TFiler::ReadRaw(again, "Data", stored);
    Check((picture.Graphic() == nullptr) == (again.Graphic() == nullptr), "a graphic appeared or vanished");
    if (picture.Graphic() == nullptr) return 0;
    Check(std::strcmp(picture.Graphic()->ClassName(), again.Graphic()->ClassName()) == 0,
          "the class changed");
    if (const auto* bitmap = dynamic_cast<const TBitmap*>(picture.Graphic()))
        Check(SameBitmaps(*bitmap, static_cast<const TBitmap&>(*again.Graphic())), "the pixels changed");
    if (const auto* jpeg = dynamic_cast<const TJPEGImage*>(picture.Graphic()))
        Check(SameBitmaps(jpeg->Bitmap(), static_cast<const TJPEGImage&>(*again.Graphic()).Bitmap()),
              "the decoded pixels changed");

    // Drawing what was read, stretched and at a point, stays within the target.
    TBitmap target(7, 5, pf32bit);
    target.StretchDraw(Bounds(-1, 1, 9, 3), *picture.Graphic());
    target.Draw(3, -2, *picture.Graphic());
    return 0;
}
