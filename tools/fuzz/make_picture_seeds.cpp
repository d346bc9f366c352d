// Writes the seed corpus of the picture fuzzer into the directory given as the only argument (emptied
// first): small valid pictures in their stored form, made here rather than committed.
#include "Toolkit/Pictures.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <jpeglib.h>

namespace {

// Fills each pixel from its coordinates so that neighbouring pixels differ; the values wrap at
// 256, so in a 16-pixel-wide row x = 15 gives 240 and x = 16 would give 0.
TBitmap Gradient(int width, int height, TPixelFormat format) {
    TBitmap b(width, height, format);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = b.ScanLine(y) + x * b.BytesPerPixel();
            p[0] = static_cast<std::uint8_t>(x * 16);
            p[1] = static_cast<std::uint8_t>(y * 16);
            p[2] = static_cast<std::uint8_t>((x ^ y) * 16);
            // Only 32-bit pixels have a fourth byte; with width 4 the alpha runs 255, 247, 239,
            // 231.
            if (format == pf32bit) p[3] = static_cast<std::uint8_t>(255 - x * 8);
        }
    return b;
}

// Wraps the graphic in a picture and writes its "Data" property, the same form the picture fuzzer
// reads back.
std::vector<std::uint8_t> Stored(const TGraphic& graphic) {
    TPicture picture;
    picture.SetGraphic(&graphic);
    return TFiler::WriteRaw(picture, "Data");
}

// JPEG files the image's own encoder does not write: progressive, and CMYK with an Adobe marker.
std::vector<std::uint8_t> LibJPEGFile(bool progressive, bool cmyk) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr errors;
    // The library's standard error manager ends the process on a failure, so no error is returned
    // here.
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // The library allocates the output buffer with malloc, which is why it is released with
    // std::free once copied.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = 12;
    cinfo.image_height = 10;
    cinfo.input_components = cmyk ? 4 : 3;
    cinfo.in_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    // The defaults depend on in_color_space, so they must be set after it.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 50, TRUE);
    if (progressive) jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(cinfo.image_width) * cinfo.input_components);
    while (cinfo.next_scanline < cinfo.image_height) {
        for (std::size_t i = 0; i < row.size(); ++i)
            row[i] = static_cast<std::uint8_t>(i * 7 + cinfo.next_scanline * 19);
        JSAMPROW p = row.data();
        jpeg_write_scanlines(&cinfo, &p, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::vector<std::uint8_t> file(buffer, buffer + size);
    std::free(buffer);
    return file;
}

void Write(const std::filesystem::path& dir, const std::string& name,
           const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(dir / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + (dir / name).string());
}

} // namespace

int main(int argc, char** argv) {
    // Exit code 2 marks wrong usage, 1 a failure while writing.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus directory>\n", argv[0]);
        return 2;
    }
    try {
        const std::filesystem::path dir = argv[1];
        // Removing the directory first means seeds from an earlier run do not stay in the corpus.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);

        // Five 3-byte pixels make 15 bytes per row, which the BMP form pads to 16.
        TBitmap odd = Gradient(5, 3, pf24bit); // padded rows
        odd.SetXPelsPerMeter(2835);
        odd.SetYPelsPerMeter(2835);
        Write(dir, "bitmap24", Stored(odd));
        std::vector<std::uint8_t> topDown = Stored(Gradient(4, 3, pf32bit));
        // The same layout with rows stored top first: a negative height (the rows' order does not matter
        // to a seed).
        const std::size_t heightAt = 1 + 7 + 4 + 22;
        // A height of -3 as a little-endian 32-bit value: 0xFD followed by three 0xFF bytes.
        topDown[heightAt] = static_cast<std::uint8_t>(-3);
        topDown[heightAt + 1] = topDown[heightAt + 2] = topDown[heightAt + 3] = 0xFF;
        Write(dir, "bitmap32_top_down", topDown);

        TJPEGImage jpeg;
        jpeg.CopyFrom(Gradient(16, 8, pf24bit));
        Write(dir, "jpeg", Stored(jpeg));
        jpeg.SetCompressionQuality(20);
        jpeg.CopyFrom(Gradient(9, 17, pf24bit));
        Write(dir, "jpeg_odd_size", Stored(jpeg));

        // The libjpeg-made file is loaded unchanged, so its progressive or CMYK layout reaches the
        // stored seed.
        jpeg.LoadFromJPEG(LibJPEGFile(true, false));
        Write(dir, "jpeg_progressive", Stored(jpeg));
        jpeg.LoadFromJPEG(LibJPEGFile(false, true));
        Write(dir, "jpeg_cmyk", Stored(jpeg));

        Write(dir, "no_graphic", {0});
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
