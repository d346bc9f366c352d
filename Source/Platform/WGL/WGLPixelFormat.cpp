// The WGL pixel-format search's pure part.
#include "Source/Platform/WGL/WGLPixelFormat.h"

#include "Toolkit/Win32/Win32Api.h"

#include <GL/wglext.h>

#include <utility>

// Pairs go in through `add` in a fixed order, so each key appears at most once; sizes the request
// leaves at zero are left out, and the driver applies its own rule for them.
std::vector<int> WGLAttributeList(const TPixelFormatRequest& request, const TPixelFormatTry& attempt,
                                  bool atiTextureFloat) {
    std::vector<int> list;
    auto add = [&](int key, int value) {
        list.push_back(key);
        list.push_back(value);
    };
    add(WGL_DRAW_TO_WINDOW_ARB, 1);
    add(WGL_STEREO_ARB, request.stereo ? 1 : 0);
    add(WGL_DOUBLE_BUFFER_ARB, request.doubleBuffered ? 1 : 0);
    // A try that lets acceleration go leaves this key out, so the driver may answer with generic
    // formats as well as accelerated ones.
    if (attempt.accelerated) add(WGL_ACCELERATION_ARB, WGL_FULL_ACCELERATION_ARB);
    // Any other colour depth, 32 for instance, sets no pixel type, so the driver's default
    // applies.
    if (request.colorBits == 64 || request.colorBits == 128) {
        if (atiTextureFloat) {
            add(WGL_PIXEL_TYPE_ARB, WGL_TYPE_RGBA_FLOAT_ATI);
        } else {
            add(WGL_PIXEL_TYPE_ARB, WGL_TYPE_RGBA_ARB);
            add(WGL_FLOAT_COMPONENTS_NV, 1);
        }
    }
    add(WGL_COLOR_BITS_ARB, attempt.colorBits);
    if (request.alphaBits > 0) add(WGL_ALPHA_BITS_ARB, request.alphaBits);
    add(WGL_DEPTH_BITS_ARB, attempt.depthBits);
    if (request.stencilBits > 0) add(WGL_STENCIL_BITS_ARB, request.stencilBits);
    if (request.accumBits > 0) add(WGL_ACCUM_BITS_ARB, request.accumBits);
    if (request.auxBuffers > 0) add(WGL_AUX_BUFFERS_ARB, request.auxBuffers);
    if (attempt.sampleAttributes) {
        if (request.antiAliasing == aaNone) {
            add(WGL_SAMPLE_BUFFERS_ARB, 0);
        } else {
            add(WGL_SAMPLE_BUFFERS_ARB, 1);
            add(WGL_SAMPLES_ARB, SamplesAsked(request.antiAliasing));
        }
    }
    // The single 0 after the pairs ends the list: the driver reads keys until it meets a zero key.
    list.push_back(0);
    return list;
}

int SearchWGLFormat(const TPixelFormatRequest& request, bool atiTextureFloat, bool multisampleExtension,
                    const TWGLChooser& choose, const std::function<int(int format)>& sampleBuffersOf) {
    // Tries are asked in the order PixelFormatTries gives them, and the first non-empty answer
    // ends the search; later tries are never asked.
    for (const TPixelFormatTry& attempt : PixelFormatTries(request)) {
        const std::vector<int> found = choose(WGLAttributeList(request, attempt, atiTextureFloat));
        if (!found.empty())
            return TakeWGLFormat(found, multisampleExtension && PrefersNoSampleBuffers(request),
                                 sampleBuffersOf);
    }
    return 0;
}

int TakeWGLFormat(const std::vector<int>& formats, bool noSamplesFirst,
                  const std::function<int(int format)>& sampleBuffersOf) {
    if (formats.empty()) return 0;
    if (!noSamplesFirst) return formats.front();
    // Example: formats {12, 7, 30} with sample buffers 1, 0, 1 give 7; with 1, 1, 1 the loop falls
    // through and 30 is taken.
    for (int format : formats)
        if (sampleBuffersOf(format) == 0) return format;
    return formats.back();
}

TLegacyFormat LegacyPixelFormat(int colorBits, int depthBits, bool windowDevice,
                                const TLegacyChooser& choose) {
    TLegacyFormat fallback;
    TLegacyFormat held = choose(colorBits, depthBits);
    // std::exchange moves the unaccelerated format into fallback and clears held, so the depth-16
    // step below runs; on a device that is not a window the format is kept and the later steps are
    // skipped.
    if (windowDevice && held.format != 0 && !held.accelerated)
        fallback = std::exchange(held, TLegacyFormat{});
    if (held.format == 0) {
        held = choose(colorBits, 16);
        if (!held.accelerated) held = TLegacyFormat{};
    }
    if (held.format == 0) {
        // Trace on a window: (32, 24) gives {7, unaccelerated}, which is set aside; (32, 16) gives
        // nothing; (16, 16) gives {9, unaccelerated}, so fallback 7 is returned.
        held = choose(16, 16);
        // A software format found last is still better than none when nothing was set aside.
        if (!held.accelerated && fallback.format != 0) held = fallback;
    }
    return held;
}
