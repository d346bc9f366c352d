// The WGL context's pixel-format search as pure functions, so it is tested without a driver: the attribute
// list each try asks of wglChoosePixelFormatARB, the choice among the formats it returns, and the legacy
// search over ChoosePixelFormat with its fallbacks. The tries themselves are every platform's
// (PixelFormatSearch.h).
#pragma once

#include <functional>
#include <vector>

#include "Source/Platform/PixelFormatSearch.h"

// The integer attributes for wglChoosePixelFormatARB of one try, as (key, value) pairs followed by one 0:
// a window, the request's stereo and double buffering, full acceleration (unless the try lets it go), a
// floating-point pixel type for 64 or 128 colour bits (ATI's type when GL_ATI_texture_float is offered,
// else RGBA with NVIDIA's float components), the try's colour bits, the requested alpha bits when above
// 0, the try's depth bits, the requested stencil, accumulation and auxiliary sizes when above 0, and the
// sample attributes while the try keeps them (none for aaNone: sample buffers 0; else 1 and the samples).
std::vector<int> WGLAttributeList(const TPixelFormatRequest& request, const TPixelFormatTry& attempt,
                                  bool atiTextureFloat);

// The format taken from what wglChoosePixelFormatARB returned (at least one): when `noSamplesFirst`
// (WGL_ARB_multisample offered and no anti-aliasing asked) the first whose sample buffers are 0, asked of
// `sampleBuffersOf` in turn, or the last one asked when none is; otherwise the first.
int TakeWGLFormat(const std::vector<int>& formats, bool noSamplesFirst,
                  const std::function<int(int format)>& sampleBuffersOf);

// The search with wglChoosePixelFormatARB: each of the request's tries asked of `choose` (its attribute
// list in, the formats the driver returned out; none when it failed or found nothing) until one answers,
// then the format taken from that answer by TakeWGLFormat, formats without sample buffers first when
// `multisampleExtension` (WGL_ARB_multisample) is offered and no anti-aliasing is asked. 0 when no try
// found anything: the caller then searches with ChoosePixelFormat.
using TWGLChooser = std::function<std::vector<int>(const std::vector<int>& attributes)>;
int SearchWGLFormat(const TPixelFormatRequest& request, bool atiTextureFloat, bool multisampleExtension,
                    const TWGLChooser& choose, const std::function<int(int format)>& sampleBuffersOf);

// What ChoosePixelFormat answered for a descriptor: the format (0 = none) and whether it is accelerated
// (its description lacks PFD_GENERIC_FORMAT).
struct TLegacyFormat {
    int format = 0;
    bool accelerated = false;
    bool operator==(const TLegacyFormat&) const = default;
};
using TLegacyChooser = std::function<TLegacyFormat(int colorBits, int depthBits)>;

// The legacy search: the requested sizes; on a window, a format that is not accelerated is set aside as
// the fallback and the search goes on. Then depth 16, taken only if accelerated; then colour 16 as well,
// where a format that is not accelerated gives way to the fallback when there is one. Format 0 when
// nothing was found.
TLegacyFormat LegacyPixelFormat(int colorBits, int depthBits, bool windowDevice,
                                const TLegacyChooser& choose);
