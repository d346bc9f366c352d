// Fonts and drawing on X windows.
#include "Toolkit/X11/X11Canvas.h"

#include "Toolkit/WindowSystem.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fontconfig/fontconfig.h>

namespace {

// Lower-cases byte by byte. The cast to unsigned char keeps bytes above 0x7F from reaching
// std::tolower as negative values, so a name matches the lower-case keys of the table below
// whatever its case.
std::string Lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Desktop family names that name a kind of face rather than a font Debian ships.
const char* GenericFamily(const std::string& name) {
    // Built once, on the first call. Its keys are lower case, so the lookup lower-cases the name
    // first.
    static const std::map<std::string, const char*> generic = {
        {"ms sans serif", "sans-serif"}, {"microsoft sans serif", "sans-serif"},
        {"ms shell dlg", "sans-serif"},  {"ms shell dlg 2", "sans-serif"},
        {"tahoma", "sans-serif"},        {"segoe ui", "sans-serif"},
        {"arial", "sans-serif"},         {"verdana", "sans-serif"},
        {"ms serif", "serif"},           {"times new roman", "serif"},
        {"courier new", "monospace"},    {"courier", "monospace"},
        {"fixedsys", "monospace"},       {"system", "sans-serif"},
    };
    // A name not in the table gives nullptr, and MakePattern then asks fontconfig for the family
    // by its own name.
    auto it = generic.find(Lower(name));
    return it != generic.end() ? it->second : nullptr;
}

// Any generic other than serif and monospace, sans-serif included, falls back to DejaVu Sans.
const char* FallbackFor(const char* generic) {
    if (std::string(generic) == "serif") return "DejaVu Serif";
    if (std::string(generic) == "monospace") return "DejaVu Sans Mono";
    return "DejaVu Sans";
}

// Pixel size of the em: a negative height is the glyphs' height, a positive one the whole cell's, of which
// the em is about 86% in the usual sans-serif faces.
double PixelSize(const TFont& font, int dpi) {
    const int h = font.Height();
    // A zero height keeps 13 pixels.
    double size = 13;
    if (h < 0) size = -h;
    // A cell height divided by 1.164 (about 1 / 0.86) gives the em: 14 gives round(12.03) = 12,
    // and it is never below 1.
    if (h > 0) size = std::max(1.0, std::round(h / 1.164));
    // At 96 dpi the size is returned unchanged; otherwise it is scaled and rounded, so 12 at 144
    // dpi gives 18.
    return dpi == 96 ? size : std::round(size * dpi / 96.0);
}

// Core text is Latin-1: what lies outside shows as a question mark.
std::string Latin1(const std::string& utf8) {
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        // The lead byte gives the length of the sequence; a stray continuation byte (0x80 to 0xBF)
        // counts as one byte on its own.
        int length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        unsigned code = 0;
        // Only two-byte sequences are decoded: C3 A9 gives 0xE9. Three- and four-byte sequences
        // are skipped whole and become a single '?'.
        if (length == 2 && i + 1 < utf8.size())
            code = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu);
        // Decoded codes from 0x80 to 0x9F, and those above 0xFF, also become '?'.
        out += code >= 0xA0 && code <= 0xFF ? static_cast<char>(code) : '?';
        // For a sequence cut short at the end of the string, i passes the size and the loop ends.
        i += static_cast<std::size_t>(length);
    }
    return out;
}

// Returns a pattern the caller must destroy. Fontconfig prefers the families in the order they are
// added: the generic alias, then its DejaVu face; otherwise the named family, then sans-serif,
// then DejaVu Sans.
FcPattern* MakePattern(const TFont& font, int dpi) {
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
    FcPatternAddDouble(pattern, FC_PIXEL_SIZE, PixelSize(font, dpi));
    // Only bold and italic reach fontconfig; DrawText draws underline and strike-out itself.
    FcPatternAddInteger(pattern, FC_WEIGHT,
                        font.Style().Contains(fsBold) ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT,
                        font.Style().Contains(fsItalic) ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    return pattern;
}

} // namespace

// ---- Fonts ------------------------------------------------------------------------------------------------

TX11Fonts::~TX11Fonts() {
    // Each entry holds an Xft font, a core font, or neither when OpenCore found nothing, so each
    // handle is freed only if it is set.
    for (auto& [key, font] : fonts_) {
        if (font.xft != nullptr) XftFontClose(display_, font.xft);
        if (font.core != nullptr) XFreeFont(display_, font.core);
    }
}

// Gives the pattern Open would match, as fontconfig's textual name, or an empty string when
// unparsing fails. Both pattern and text are freed before returning.
std::string TX11Fonts::PatternText(const TFont& font, int dpi) {
    FcPattern* pattern = MakePattern(font, dpi);
    FcChar8* text = FcNameUnparse(pattern);
    std::string result = text != nullptr ? reinterpret_cast<const char*>(text) : "";
    FcStrFree(text);
    FcPatternDestroy(pattern);
    return result;
}

TX11Font TX11Fonts::OpenCore(int pixelSize) {
    // The nearest of the usual scalable or bitmap faces, then the server's own "fixed", which it always
    // has built in.
    const std::string sized = Format("-*-helvetica-medium-r-normal--%d-*-*-*-*-*-iso8859-1", pixelSize);
    TX11Font font;
    // Tries the names in order and stops at the first the server loads.
    for (const char* name : {sized.c_str(), "-*-*-medium-r-normal--*-*-*-*-*-*-iso8859-1", "fixed"}) {
        font.core = XLoadQueryFont(display_, name);
        if (font.core != nullptr) break;
    }
    if (font.core != nullptr) {
        font.ascent = font.core->ascent;
        font.descent = font.core->descent;
    } else {
        // Without any core font, the metrics are estimated from the size: 12 gives ascent 12 and
        // descent 3, and the descent is never below 1.
        font.ascent = pixelSize;
        font.descent = std::max(1, pixelSize / 4);
    }
    return font;
}

const TX11Font& TX11Fonts::Open(const TFont& font) {
    // The cache key is the name, the whole pixel size at the fonts' resolution, bold and italic.
    // Colour, underline and strike-out are left out, so two heights that round to the same pixel
    // size share one entry.
    const auto key = std::make_tuple(font.Name(), static_cast<int>(PixelSize(font, dpi_)),
                                     font.Style().Contains(fsBold), font.Style().Contains(fsItalic));
    auto it = fonts_.find(key);
    if (it != fonts_.end()) return it->second;
    FcPattern* pattern = MakePattern(font, dpi_);
    FcResult result = FcResultNoMatch;
    FcPattern* match = XftFontMatch(display_, DefaultScreen(display_), pattern, &result);
    FcPatternDestroy(pattern);
    XftFont* opened = match != nullptr ? XftFontOpenPattern(display_, match) : nullptr;
    TX11Font entry;
    if (opened != nullptr) {
        // The font now owns `match`.
        entry.xft = opened;
        entry.ascent = opened->ascent;
        entry.descent = opened->descent;
    } else {
        // When opening failed, the match still belongs to this code, so it is destroyed before
        // falling back to a core font.
        if (match != nullptr) FcPatternDestroy(match);
        entry = OpenCore(static_cast<int>(PixelSize(font, dpi_)));
    }
    return fonts_.emplace(key, entry).first->second;
}

TSize X11TextExtent(Display* display, const TX11Font& font, const std::string& text) {
    // The height is the font's ascent plus descent, whatever the text holds.
    const int height = font.ascent + font.descent;
    if (font.xft != nullptr) {
        XGlyphInfo extents{};
        XftTextExtentsUtf8(display, font.xft, reinterpret_cast<const FcChar8*>(text.data()),
                           static_cast<int>(text.size()), &extents);
        // xOff is the advance of the whole string, the distance to where the next text would
        // start.
        return TSize{extents.xOff, height};
    }
    const std::string latin1 = Latin1(text);
    if (font.core != nullptr)
        return TSize{XTextWidth(font.core, latin1.data(), static_cast<int>(latin1.size())), height};
    // With no font at all, each character is estimated at six tenths of the ascent: 5 characters
    // at ascent 12 give 36.
    return TSize{static_cast<std::int32_t>(latin1.size()) * font.ascent * 6 / 10, height};
}

// ---- Canvas -----------------------------------------------------------------------------------------------

TX11Canvas::TX11Canvas(Display* display, Drawable drawable, Visual* visual, Colormap colormap,
                       TX11Fonts& fonts, int dpi)
    : display_(display), drawable_(drawable), visual_(visual), colormap_(colormap), fonts_(fonts), dpi_(dpi) {
}

// Each edge is scaled, rather than the width, so rectangles that touch still touch. At 144 dpi,
// left 1 and right 3 become 2 and 5.
TRect TX11Canvas::ToDevice(const TRect& rect) const {
    return TRect{ScaleToDevice(rect.Left, dpi_), ScaleToDevice(rect.Top, dpi_),
                 ScaleToDevice(rect.Right, dpi_), ScaleToDevice(rect.Bottom, dpi_)};
}

TX11Canvas::~TX11Canvas() {
    if (draw_ != nullptr) XftDrawDestroy(draw_);
    if (gc_ != nullptr) XFreeGC(display_, gc_);
}

GC TX11Canvas::Gc() {
    // Created on first use and shared by every drawing call on this canvas. Clip and line settings
    // therefore persist between calls, which is why Line and DrawText reset theirs.
    if (gc_ == nullptr) gc_ = XCreateGC(display_, drawable_, 0, nullptr);
    return gc_;
}

unsigned long TX11Canvas::Pixel(TColor color) {
    const std::uint32_t rgb = ColorToRGB(color);
    // For visuals with channel masks, the pixel is built directly. The shift is the mask's lowest
    // set bit, and the 8-bit value is widened or narrowed to the mask's bit count. Red 200 in mask
    // 0xF800 gives 200 >> 3 = 25, shifted left 11.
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
    // Multiplying by 257 spreads 0 to 255 over 0 to 65535 (255 * 257 = 65535).
    xc.red = static_cast<unsigned short>(GetRValue(rgb) * 257);
    xc.green = static_cast<unsigned short>(GetGValue(rgb) * 257);
    xc.blue = static_cast<unsigned short>(GetBValue(rgb) * 257);
    xc.flags = DoRed | DoGreen | DoBlue;
    return XAllocColor(display_, colormap_, &xc) != 0 ? xc.pixel
                                                      : BlackPixel(display_, DefaultScreen(display_));
}

void TX11Canvas::FillRect(const TRect& logical, TColor color) {
    const TRect rect = ToDevice(logical);
    // An empty or inverted rectangle draws nothing.
    if (rect.Width() <= 0 || rect.Height() <= 0) return;
    XSetForeground(display_, Gc(), Pixel(color));
    XFillRectangle(display_, drawable_, Gc(), rect.Left, rect.Top, static_cast<unsigned>(rect.Width()),
                   static_cast<unsigned>(rect.Height()));
}

void TX11Canvas::Line(int x1, int y1, int x2, int y2, TColor color) {
    // When scaled, a horizontal or vertical line becomes a rectangle that covers its end pixel
    // too. (0,0) to (3,0) fills (0,0,4,1), which at 144 dpi is (0,0,6,2).
    if (dpi_ != 96 && (x1 == x2 || y1 == y2)) {
        // The pixels of the line, each as large as the resolution makes it.
        FillRect(TRect{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2) + 1, std::max(y1, y2) + 1},
                 color);
        return;
    }
    if (dpi_ != 96) {
        // Slanted: from the middle of the first pixel to the middle of the last, as wide as a pixel.
        auto middle = [this](int v) { return (ScaleToDevice(v, dpi_) + ScaleToDevice(v + 1, dpi_)) / 2; };
        XSetForeground(display_, Gc(), Pixel(color));
        // CapProjecting extends each end by half the width, so the end pixels are covered as well.
        XSetLineAttributes(display_, Gc(), static_cast<unsigned>(std::max(1, ScaleToDevice(1, dpi_))),
                           LineSolid, CapProjecting, JoinMiter);
        XDrawLine(display_, drawable_, Gc(), middle(x1), middle(y1), middle(x2), middle(y2));
        // Width 0 brings back thin lines for later calls on the shared GC.
        XSetLineAttributes(display_, Gc(), 0, LineSolid, CapButt, JoinMiter);
        return;
    }
    XSetForeground(display_, Gc(), Pixel(color));
    XDrawLine(display_, drawable_, Gc(), x1, y1, x2, y2);
    XDrawPoint(display_, drawable_, Gc(), x2, y2); // X leaves out the last point of a thin line
}

void TX11Canvas::DrawText(const TRect& logical, const std::string& text, const TFont& font,
                          TTextAlignment alignment) {
    // Laid out in the drawable's pixels, with the font opened for its resolution.
    const TRect rect = ToDevice(logical);
    if (text.empty() || rect.Width() <= 0 || rect.Height() <= 0) return;
    const TX11Font& opened = fonts_.Open(font);
    const TSize size = X11TextExtent(display_, opened, text);
    int x = rect.Left;
    // Text wider than the rectangle starts left of it when centred or right-aligned; the clip cuts
    // it off.
    if (alignment == taCenter) x = rect.Left + (rect.Width() - size.cx) / 2;
    if (alignment == taRightJustify) x = rect.Right - size.cx;
    // Centres the text's height. The +1 rounds the spare space up: top 0, height 20 and text 15
    // give (5 + 1) / 2 = 3, plus the ascent.
    const int baseline = rect.Top + (rect.Height() - size.cy + 1) / 2 + opened.ascent;
    XRectangle clip{static_cast<short>(rect.Left), static_cast<short>(rect.Top),
                    static_cast<unsigned short>(rect.Width()), static_cast<unsigned short>(rect.Height())};
    // The line thickness is one fourteenth of the text height, at least 1: 15 gives 1 and 28 gives
    // 2.
    const int thickness = std::max(1, size.cy / 14);
    const int underline = baseline + std::max(1, opened.descent / 2);
    const int strikeOut = baseline - opened.ascent / 3;

    if (opened.xft == nullptr) {
        // With neither font opened, nothing is drawn.
        if (opened.core == nullptr) return;
        const std::string latin1 = Latin1(text);
        GC gc = Gc();
        XSetClipRectangles(display_, gc, 0, 0, &clip, 1, Unsorted);
        XSetForeground(display_, gc, Pixel(font.Color()));
        XSetFont(display_, gc, opened.core->fid);
        XDrawString(display_, drawable_, gc, x, baseline, latin1.data(), static_cast<int>(latin1.size()));
        if (font.Style().Contains(fsUnderline))
            XFillRectangle(display_, drawable_, gc, x, underline, static_cast<unsigned>(size.cx),
                           static_cast<unsigned>(thickness));
        if (font.Style().Contains(fsStrikeOut))
            XFillRectangle(display_, drawable_, gc, x, strikeOut, static_cast<unsigned>(size.cx),
                           static_cast<unsigned>(thickness));
        // Clears the clip on the shared GC so that later fills and lines are not clipped to this
        // text.
        XSetClipMask(display_, gc, None);
        return;
    }
    // Created once per canvas and reused by later DrawText calls.
    if (draw_ == nullptr) {
        draw_ = XftDrawCreate(display_, drawable_, visual_, colormap_);
        if (draw_ == nullptr) return;
    }
    XftDrawSetClipRectangles(draw_, 0, 0, &clip, 1);
    const std::uint32_t rgb = ColorToRGB(font.Color());
    XRenderColor render{static_cast<unsigned short>(GetRValue(rgb) * 257),
                        static_cast<unsigned short>(GetGValue(rgb) * 257),
                        static_cast<unsigned short>(GetBValue(rgb) * 257), 0xFFFF};
    XftColor color{};
    // If the colour cannot be allocated, the text is not drawn.
    if (!XftColorAllocValue(display_, visual_, colormap_, &render, &color)) return;
    XftDrawStringUtf8(draw_, &color, opened.xft, x, baseline, reinterpret_cast<const FcChar8*>(text.data()),
                      static_cast<int>(text.size()));
    if (font.Style().Contains(fsUnderline))
        XftDrawRect(draw_, &color, x, underline, static_cast<unsigned>(size.cx),
                    static_cast<unsigned>(thickness));
    if (font.Style().Contains(fsStrikeOut))
        XftDrawRect(draw_, &color, x, strikeOut, static_cast<unsigned>(size.cx),
                    static_cast<unsigned>(thickness));
    // The colour is allocated and freed on each call.
    XftColorFree(display_, visual_, colormap_, &color);
}
