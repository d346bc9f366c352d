// The engine's pixel-format preferences, the same on every platform: what a context asks for, and the
// order of tries with their fallbacks. The GLX context filters the server's configurations with each try
// (RankGLXConfigs); the WGL context asks the driver with each try's attribute list (WGLAttributeList).
#pragma once

#include <vector>

#include "Source/GLContext.h"

// A context's requested values, and whether the window system offers multisampled formats.
struct TPixelFormatRequest {
    int colorBits = 32;
    int alphaBits = 0;
    int depthBits = 0;
    int stencilBits = 0;
    int accumBits = 0;
    int auxBuffers = 0;
    TGLAntiAliasing antiAliasing = aaDefault;
    bool doubleBuffered = false;
    bool stereo = false;
    bool multisampleSupported = false;
    bool operator==(const TPixelFormatRequest&) const = default;
};

// The requested values of `context` (multisampleSupported left false: the platform knows it).
TPixelFormatRequest PixelFormatRequestOf(const TGLContext& context);

// Sample buffers are required: anti-aliasing other than aaDefault and aaNone, and multisampling offered.
bool SampleBuffersAsked(const TPixelFormatRequest& request);
// The samples an anti-aliasing mode asks for: 4 for aa4x and aa4xHQ, else 2.
int SamplesAsked(TGLAntiAliasing mode);
// Without an anti-aliasing request (aaDefault, aaNone) formats without sample buffers come first.
bool PrefersNoSampleBuffers(const TPixelFormatRequest& request);

// One try of the search: the colour and depth sizes it asks for, whether it requires an accelerated
// format, and whether the request's sample attributes still hold.
struct TPixelFormatTry {
    int colorBits = 0;
    int depthBits = 0;
    bool accelerated = true;
    bool sampleAttributes = false;
    bool operator==(const TPixelFormatTry&) const = default;
};

// The tries in the engine's order, each only for when the earlier ones found nothing: the requested sizes,
// accelerated, with the sample attributes (when anti-aliasing is set and multisampling offered); then,
// the sample attributes dropped for good, depth 24 if 32 or more was asked; depth 16 if 24 or more; colour
// 16 if 24 or more (keeping the depth reached); finally the requested sizes without requiring acceleration.
std::vector<TPixelFormatTry> PixelFormatTries(const TPixelFormatRequest& request);
