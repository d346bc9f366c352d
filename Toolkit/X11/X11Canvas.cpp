// Fonts and drawing on X windows.
#include "Toolkit/X11/X11Canvas.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fontconfig/fontconfig.h>

namespace {

std::string Lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Desktop family names that name a kind of face rather than a font Debian ships.
const char* GenericFamily(const std::string& name) {
    static const std::map<std::string, const char*> generic = {
        {"ms sans serif", "sans-serif"}, {"microsoft sans serif", "sans-serif"},
        {"ms shell dlg", "sans-serif"},  {"ms shell dlg 2", "sans-serif"},
        {"tahoma", "sans-serif"},        {"segoe ui", "sans-serif"},
        {"arial", "sans-serif"},         {"verdana", "sans-serif"},
        {"ms serif", "serif"},           {"times new roman", "serif"},
        {"courier new", "monospace"},    {"courier", "monospace"},
        {"fixedsys", "monospace"},       {"system", "sans-serif"},
    };
    auto it = generic.find(Lower(name));
    return it != generic.end() ? it->second : nullptr;
}

const char* FallbackFor(const char* generic) {
    if (std::string(generic) == "serif") return "DejaVu Serif";
    if (std::string(generic) == "monospace") return "DejaVu Sans Mono";
    return "DejaVu Sans";
}

// Pixel size of the em: a negative height is the glyphs' height, a positive one the whole cell's, of which
// the em is about 86% in the usual sans-serif faces.
double PixelSize(const TFont& font) {
    const int h = font.Height();
    if (h < 0) return -h;
    if (h > 0) return std::max(1.0, std::round(h / 1.164));
    return 13;
}

FcPattern* MakePattern(const TFont& font) {
    FcPattern* pattern = FcPatternCreate();
    const char* generic = GenericFamily(font.Name());
    if (generic != nullptr) {
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(generic));
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(FallbackFor(generic)));
    } else {
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(font.Name().c_str()));
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("DejaVu Sans"));
    }
    FcPatternAddDouble(pattern, FC_PIXEL_SIZE, PixelSize(font));
    FcPatternAddInteger(pattern, FC_WEIGHT,
                        font.Style().Contains(fsBold) ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT,
                        font.Style().Contains(fsItalic) ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    return pattern;
}

} // namespace

// ---- Fonts ------------------------------------------------------------------------------------------------

TX11Fonts::~TX11Fonts() {
    for (auto& [key, font] : fonts_)
        XftFontClose(display_, font);
}

std::string TX11Fonts::PatternText(const TFont& font) {
    FcPattern* pattern = MakePattern(font);
    FcChar8* text = FcNameUnparse(pattern);
    std::string result = text != nullptr ? reinterpret_cast<const char*>(text) : "";
    FcStrFree(text);
    FcPatternDestroy(pattern);
    return result;
}

XftFont* TX11Fonts::Open(const TFont& font) {
    const auto key = std::make_tuple(font.Name(), static_cast<int>(PixelSize(font)),
                                     font.Style().Contains(fsBold), font.Style().Contains(fsItalic));
    auto it = fonts_.find(key);
    if (it != fonts_.end()) return it->second;
    FcPattern* pattern = MakePattern(font);
    FcResult result = FcResultNoMatch;
    FcPattern* match = XftFontMatch(display_, DefaultScreen(display_), pattern, &result);
    FcPatternDestroy(pattern);
    XftFont* opened = match != nullptr ? XftFontOpenPattern(display_, match) : nullptr;
    if (opened == nullptr) {
        if (match != nullptr) FcPatternDestroy(match);
        throw Exception(Format("cannot open a font for \"%s\"", font.Name().c_str()));
    }
    // The font now owns `match`.
    fonts_[key] = opened;
    return opened;
}

TSize X11TextExtent(Display* display, XftFont* font, const std::string& text) {
    XGlyphInfo extents{};
    XftTextExtentsUtf8(display, font, reinterpret_cast<const FcChar8*>(text.data()),
                       static_cast<int>(text.size()), &extents);
    return TSize{extents.xOff, font->ascent + font->descent};
}

// ---- Canvas -----------------------------------------------------------------------------------------------

TX11Canvas::TX11Canvas(Display* display, Drawable drawable, Visual* visual, Colormap colormap,
                       TX11Fonts& fonts)
    : display_(display), drawable_(drawable), visual_(visual), colormap_(colormap), fonts_(fonts) {}

TX11Canvas::~TX11Canvas() {
    if (draw_ != nullptr) XftDrawDestroy(draw_);
    if (gc_ != nullptr) XFreeGC(display_, gc_);
}

GC TX11Canvas::Gc() {
    if (gc_ == nullptr) gc_ = XCreateGC(display_, drawable_, 0, nullptr);
    return gc_;
}

unsigned long TX11Canvas::Pixel(TColor color) {
    const std::uint32_t rgb = ColorToRGB(color);
    if (visual_->c_class == TrueColor || visual_->c_class == DirectColor) {
        auto channel = [](unsigned value, unsigned long mask) -> unsigned long {
            if (mask == 0) return 0;
            int shift = 0;
            while (((mask >> shift) & 1) == 0)
                ++shift;
            int bits = 0;
            while (((mask >> (shift + bits)) & 1) != 0)
                ++bits;
            const unsigned long scaled = bits >= 8 ? value << (bits - 8) : value >> (8 - bits);
            return (scaled << shift) & mask;
        };
        return channel(GetRValue(rgb), visual_->red_mask) | channel(GetGValue(rgb), visual_->green_mask) |
               channel(GetBValue(rgb), visual_->blue_mask);
    }
    XColor xc{};
    xc.red = static_cast<unsigned short>(GetRValue(rgb) * 257);
    xc.green = static_cast<unsigned short>(GetGValue(rgb) * 257);
    xc.blue = static_cast<unsigned short>(GetBValue(rgb) * 257);
    xc.flags = DoRed | DoGreen | DoBlue;
    return XAllocColor(display_, colormap_, &xc) != 0 ? xc.pixel
                                                      : BlackPixel(display_, DefaultScreen(display_));
}

void TX11Canvas::FillRect(const TRect& rect, TColor color) {
    if (rect.Width() <= 0 || rect.Height() <= 0) return;
    XSetForeground(display_, Gc(), Pixel(color));
    XFillRectangle(display_, drawable_, Gc(), rect.Left, rect.Top, static_cast<unsigned>(rect.Width()),
                   static_cast<unsigned>(rect.Height()));
}

void TX11Canvas::Line(int x1, int y1, int x2, int y2, TColor color) {
    XSetForeground(display_, Gc(), Pixel(color));
    XDrawLine(display_, drawable_, Gc(), x1, y1, x2, y2);
    XDrawPoint(display_, drawable_, Gc(), x2, y2); // X leaves out the last point of a thin line
}

void TX11Canvas::DrawText(const TRect& rect, const std::string& text, const TFont& font,
                          TTextAlignment alignment) {
    if (text.empty() || rect.Width() <= 0 || rect.Height() <= 0) return;
    XftFont* xft = fonts_.Open(font);
    if (draw_ == nullptr) {
        draw_ = XftDrawCreate(display_, drawable_, visual_, colormap_);
        if (draw_ == nullptr) throw Exception("cannot draw text on the window");
    }
    XRectangle clip{static_cast<short>(rect.Left), static_cast<short>(rect.Top),
                    static_cast<unsigned short>(rect.Width()), static_cast<unsigned short>(rect.Height())};
    XftDrawSetClipRectangles(draw_, 0, 0, &clip, 1);

    const TSize size = X11TextExtent(display_, xft, text);
    int x = rect.Left;
    if (alignment == taCenter) x = rect.Left + (rect.Width() - size.cx) / 2;
    if (alignment == taRightJustify) x = rect.Right - size.cx;
    const int baseline = rect.Top + (rect.Height() - size.cy + 1) / 2 + xft->ascent;

    const std::uint32_t rgb = ColorToRGB(font.Color());
    XRenderColor render{static_cast<unsigned short>(GetRValue(rgb) * 257),
                        static_cast<unsigned short>(GetGValue(rgb) * 257),
                        static_cast<unsigned short>(GetBValue(rgb) * 257), 0xFFFF};
    XftColor color{};
    if (!XftColorAllocValue(display_, visual_, colormap_, &render, &color)) return;
    XftDrawStringUtf8(draw_, &color, xft, x, baseline, reinterpret_cast<const FcChar8*>(text.data()),
                      static_cast<int>(text.size()));
    const int thickness = std::max(1, xft->height / 14);
    if (font.Style().Contains(fsUnderline))
        XftDrawRect(draw_, &color, x, baseline + std::max(1, xft->descent / 2),
                    static_cast<unsigned>(size.cx), static_cast<unsigned>(thickness));
    if (font.Style().Contains(fsStrikeOut))
        XftDrawRect(draw_, &color, x, baseline - xft->ascent / 3, static_cast<unsigned>(size.cx),
                    static_cast<unsigned>(thickness));
    XftColorFree(display_, visual_, colormap_, &color);
}
