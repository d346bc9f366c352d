// The picture paths a flip takes: reading a tablet's stored picture (193 x 100, 24-bit) into a picture,
// and widening it to 196 columns by nearest pixel as the 32-bit conversion does; JPEG decoding of the
// same size beside them for comparison.
#include "Toolkit/Pictures.h"

#include <benchmark/benchmark.h>

namespace {

TBitmap Tablet() {
    TBitmap b(193, 100);
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width() * 3; ++x)
            b.ScanLine(y)[x] = static_cast<std::uint8_t>(x * 3 + y * 7);
    return b;
}

std::vector<std::uint8_t> StoredTablet() {
    TPicture picture;
    const TBitmap tablet = Tablet();
    picture.SetGraphic(&tablet);
    return TFiler::WriteRaw(picture, "Data");
}

void ReadStoredBitmap(benchmark::State& state) {
    const std::vector<std::uint8_t> data = StoredTablet();
    TPicture picture;
    for (auto _ : state) {
        TFiler::ReadRaw(picture, "Data", data);
        benchmark::DoNotOptimize(picture.Graphic());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}
BENCHMARK(ReadStoredBitmap);

void StretchToMultipleOfFour(benchmark::State& state) {
    const TBitmap tablet = Tablet();
    TBitmap wide(196, 100);
    for (auto _ : state) {
        wide.StretchDraw(Bounds(0, 0, 196, 100), tablet);
        benchmark::DoNotOptimize(wide.ScanLine(0));
    }
}
BENCHMARK(StretchToMultipleOfFour);

void DecodeJPEG(benchmark::State& state) {
    TJPEGImage jpeg;
    jpeg.CopyFrom(Tablet());
    const std::vector<std::uint8_t> file = jpeg.SaveToJPEG();
    for (auto _ : state) {
        jpeg.LoadFromJPEG(file);
        benchmark::DoNotOptimize(jpeg.Width());
    }
}
BENCHMARK(DecodeJPEG);

} // namespace

BENCHMARK_MAIN();
