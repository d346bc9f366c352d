// The pixel-format preferences shared by the platforms' contexts.
#include "Source/Platform/PixelFormatSearch.h"

TPixelFormatRequest PixelFormatRequestOf(const TGLContext& context) {
    TPixelFormatRequest r;
    r.colorBits = context.ColorBits();
    r.alphaBits = context.AlphaBits();
    r.depthBits = context.DepthBits();
    r.stencilBits = context.StencilBits();
    r.accumBits = context.AccumBits();
    r.auxBuffers = context.AuxBuffers();
    r.antiAliasing = context.AntiAliasing();
    r.doubleBuffered = context.Options().Contains(soDoubleBuffered);
    r.stereo = context.Options().Contains(soStereo);
    return r;
}

bool SampleBuffersAsked(const TPixelFormatRequest& request) {
    return request.antiAliasing != aaDefault && request.antiAliasing != aaNone &&
           request.multisampleSupported;
}

int SamplesAsked(TGLAntiAliasing mode) {
    // Every mode other than aa4x and aa4xHQ gets 2, including aaDefault and aaNone, so callers
    // check SampleBuffersAsked first.
    return mode == aa4x || mode == aa4xHQ ? 4 : 2;
}

bool PrefersNoSampleBuffers(const TPixelFormatRequest& request) {
    return request.antiAliasing == aaDefault || request.antiAliasing == aaNone;
}

std::vector<TPixelFormatTry> PixelFormatTries(const TPixelFormatRequest& request) {
    const int c = request.colorBits, d = request.depthBits;
    std::vector<TPixelFormatTry> tries;
    // Unlike SampleBuffersAsked, aaNone counts here: the first try keeps the sample attributes for
    // any mode but aaDefault when multisampling is offered.
    tries.push_back({c, d, true, request.antiAliasing != aaDefault && request.multisampleSupported});
    // Dropping the sample attributes is no try by itself: it holds for every later one.
    int depth = d, color = c;
    // The conditions test the requested depth, while the pushed tries carry the reduced one. For
    // example, colour 32 and depth 32 give {32,32}, {32,24}, {32,16}, {16,16}, and then {32,32}
    // unaccelerated.
    if (d >= 32) tries.push_back({color, depth = 24, true, false});
    if (d >= 24) tries.push_back({color, depth = 16, true, false});
    if (c >= 24) tries.push_back({color = 16, depth, true, false});
    // Colour 16 and depth 16 give only the first try and this one.
    tries.push_back({c, d, false, false});
    return tries;
}
