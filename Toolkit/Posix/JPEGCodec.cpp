// The JPEG codec over libjpeg, with its errors and warnings turned into failures and its appetite for
// memory and scans bounded, since the data comes from outside.
#include "Toolkit/JPEGCodec.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <jpeglib.h>

namespace {

// More scans than any sensible progressive file has; a crafted file could otherwise spend minutes on them.
constexpr int MaxScans = 1000;
// libjpeg's own working memory (coefficient buffers of progressive files and the like).
constexpr long MaxDecoderMemory = 64L << 20;

// libjpeg reports errors through these callbacks. Jumping back to the setjmp point is the way out it is
// designed for; only plain C frames of libjpeg lie between the two, so no destructor is skipped.
struct TJpegErrors {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void OnError(j_common_ptr cinfo) {
    auto* errors = reinterpret_cast<TJpegErrors*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, errors->message);
    std::longjmp(errors->jump, 1);
}

// A warning means damaged data (a premature end, bytes before a marker): the picture would show garbage,
// so it fails like an error.
void OnMessage(j_common_ptr cinfo, int level) {
    if (level < 0) OnError(cinfo);
}

void OnProgress(j_common_ptr cinfo) {
    if (cinfo->is_decompressor && reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > MaxScans) {
        auto* errors = reinterpret_cast<TJpegErrors*>(cinfo->err);
        std::snprintf(errors->message, sizeof errors->message, "more than %d scans", MaxScans);
        std::longjmp(errors->jump, 1);
    }
}

void InstallErrors(TJpegErrors& errors) {
    jpeg_std_error(&errors.pub);
    errors.pub.error_exit = OnError;
    errors.pub.emit_message = OnMessage;
    errors.message[0] = '\0';
}

struct TDecodeState {
    jpeg_decompress_struct cinfo;
    TJpegErrors errors;
    jpeg_progress_mgr progress;
    // Rows as they are decoded, B, G, R: the buffer grows with the data actually there, so a small corrupt
    // file that claims a huge size costs little before it fails.
    std::vector<std::uint8_t> pixels;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint8_t> cmykRow; // one decoded row of a CMYK file, before it becomes B, G, R
    const char* failure = nullptr;     // set for a failure found by our own checks
};

// Decodes into s.pixels; false on failure with the reason in s.errors.message or s.failure. The state
// lives in the caller's frame, so nothing here is left indeterminate by the jump.
bool DecodeJpeg(TDecodeState& s, const std::uint8_t* data, std::size_t size) {
    s.cinfo.err = &s.errors.pub;
    InstallErrors(s.errors);
    if (setjmp(s.errors.jump) != 0) return false;
    jpeg_create_decompress(&s.cinfo);
    s.cinfo.mem->max_memory_to_use = MaxDecoderMemory;
    s.progress.progress_monitor = OnProgress;
    s.cinfo.progress = &s.progress;
    jpeg_mem_src(&s.cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&s.cinfo, TRUE);
    // libjpeg makes no RGB of CMYK; those files are decoded as CMYK and converted here.
    const bool cmyk = s.cinfo.jpeg_color_space == JCS_CMYK || s.cinfo.jpeg_color_space == JCS_YCCK;
    s.cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGR;
    if (std::int64_t{s.cinfo.image_width} * s.cinfo.image_height * 3 > MaxBitmapBytes) {
        s.failure = "the image is too large";
        return false;
    }
    jpeg_start_decompress(&s.cinfo);
    if (s.cinfo.output_components != (cmyk ? 4 : 3)) {
        s.failure = "unexpected number of colour components";
        return false;
    }
    s.width = static_cast<std::int32_t>(s.cinfo.output_width);
    s.height = static_cast<std::int32_t>(s.cinfo.output_height);
    const std::size_t rowBytes = static_cast<std::size_t>(s.width) * 3;
    while (s.cinfo.output_scanline < s.cinfo.output_height) {
        const std::size_t at = s.cinfo.output_scanline * rowBytes;
        s.pixels.resize(at + rowBytes);
        std::uint8_t* out = s.pixels.data() + at;
        if (!cmyk) {
            jpeg_read_scanlines(&s.cinfo, &out, 1);
            continue;
        }
        s.cmykRow.resize(static_cast<std::size_t>(s.width) * 4);
        JSAMPROW row = s.cmykRow.data();
        jpeg_read_scanlines(&s.cinfo, &row, 1);
        // Files with an Adobe marker store the inks inverted (0 = full ink), as their writers do.
        const bool inverted = s.cinfo.saw_Adobe_marker;
        for (std::int32_t x = 0; x < s.width; ++x, row += 4, out += 3) {
            const unsigned k = inverted ? row[3] : 255u - row[3];
            for (int c = 0; c < 3; ++c) {
                const unsigned ink = inverted ? row[2 - c] : 255u - row[2 - c];
                out[c] = static_cast<std::uint8_t>(ink * k / 255);
            }
        }
    }
    jpeg_finish_decompress(&s.cinfo);
    return true;
}

struct TEncodeState {
    jpeg_compress_struct cinfo;
    TJpegErrors errors;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
};

bool EncodeJpeg(TEncodeState& s, const TBitmap& bitmap, int quality) {
    s.cinfo.err = &s.errors.pub;
    InstallErrors(s.errors);
    if (setjmp(s.errors.jump) != 0) return false;
    jpeg_create_compress(&s.cinfo);
    jpeg_mem_dest(&s.cinfo, &s.buffer, &s.size);
    s.cinfo.image_width = static_cast<JDIMENSION>(bitmap.Width());
    s.cinfo.image_height = static_cast<JDIMENSION>(bitmap.Height());
    s.cinfo.input_components = bitmap.BytesPerPixel();
    s.cinfo.in_color_space = bitmap.PixelFormat() == pf32bit ? JCS_EXT_BGRX : JCS_EXT_BGR;
    jpeg_set_defaults(&s.cinfo);
    jpeg_set_quality(&s.cinfo, quality, TRUE);
    jpeg_start_compress(&s.cinfo, TRUE);
    while (s.cinfo.next_scanline < s.cinfo.image_height) {
        // libjpeg only reads the row, its interface just is not const.
        JSAMPROW row =
            const_cast<JSAMPROW>(bitmap.ScanLine(static_cast<std::int32_t>(s.cinfo.next_scanline)));
        jpeg_write_scanlines(&s.cinfo, &row, 1);
    }
    jpeg_finish_compress(&s.cinfo);
    return true;
}

} // namespace

bool DecodeJPEG(std::span<const std::uint8_t> bytes, TDecodedJPEG& decoded, std::string& failure) {
    TDecodeState state{};
    bool ok = false;
    try {
        ok = DecodeJpeg(state, bytes.data(), bytes.size());
    } catch (...) {
        jpeg_destroy_decompress(&state.cinfo);
        throw;
    }
    jpeg_destroy_decompress(&state.cinfo);
    if (!ok) {
        failure = state.failure != nullptr ? state.failure : state.errors.message;
        return false;
    }
    decoded.Width = state.width;
    decoded.Height = state.height;
    decoded.Pixels = std::move(state.pixels);
    return true;
}

bool EncodeJPEG(const TBitmap& bitmap, int quality, std::vector<std::uint8_t>& file, std::string& failure) {
    TEncodeState state{};
    bool ok = false;
    try {
        ok = EncodeJpeg(state, bitmap, quality);
    } catch (...) {
        jpeg_destroy_compress(&state.cinfo);
        std::free(state.buffer);
        throw;
    }
    jpeg_destroy_compress(&state.cinfo);
    if (ok)
        file.assign(state.buffer, state.buffer + state.size);
    else
        failure = state.errors.message;
    std::free(state.buffer);
    return ok;
}
