// Drawing on X windows: fonts resolved through fontconfig and drawn with Xft, rectangles and lines with a
// GC in the window's visual.
#pragma once

#include "Toolkit/Graphics.h"

#include <X11/Xft/Xft.h>
#include <X11/Xlib.h>

#include <map>
#include <memory>
#include <string>
#include <tuple>

// An opened font: an Xft one, or, where fontconfig finds no font it can open (a system without any font
// files), one of the X server's own core fonts, which every server has. Neither, when not even those exist:
// text is then measured but not drawn.
struct TX11Font {
    XftFont* xft = nullptr;
    XFontStruct* core = nullptr;
    int ascent = 0, descent = 0;
};

// The fonts a display has opened, kept until the window system ends.
class TX11Fonts {
public:
    // `dpi`: the desktop's resolution; a font's pixel height is for 96 dpi and grows with it.
    explicit TX11Fonts(Display* display, int dpi = 96) : display_(display), dpi_(dpi) {}
    ~TX11Fonts();
    TX11Fonts(const TX11Fonts&) = delete;
    TX11Fonts& operator=(const TX11Fonts&) = delete;

    // The font for `font`'s family, pixel height, weight and slant. A family the system lacks (the
    // content's "MS Sans Serif") resolves to the generic sans-serif, serif or monospace family, and those
    // fall back to DejaVu; without any font fontconfig can open, to a core font of the server. Never
    // raises: text is never worth ending the program for.
    const TX11Font& Open(const TFont& font);
    // The fontconfig pattern used for `font` (family list, pixel size, weight, slant), before matching.
    static std::string PatternText(const TFont& font, int dpi = 96);

private:
    TX11Font OpenCore(int pixelSize);

    Display* display_;
    int dpi_;
    std::map<std::tuple<std::string, int, bool, bool>, TX11Font> fonts_;
};

// Drawing in 96-dpi units on a drawable of `dpi`: every length grows by dpi / 96, a one-unit line becomes a
// band that many pixels wide, and text is drawn in `fonts`, opened for the same resolution.
class TX11Canvas : public TWindowCanvas {
public:
    TX11Canvas(Display* display, Drawable drawable, Visual* visual, Colormap colormap, TX11Fonts& fonts,
               int dpi = 96);
    ~TX11Canvas() override;
    void FillRect(const TRect& rect, TColor color) override;
    void Line(int x1, int y1, int x2, int y2, TColor color) override;
    void DrawText(const TRect& rect, const std::string& text, const TFont& font,
                  TTextAlignment alignment) override;

private:
    unsigned long Pixel(TColor color);
    GC Gc();
    // A rectangle in 96-dpi units on the drawable: its edges scaled, so rectangles that meet still meet.
    TRect ToDevice(const TRect& rect) const;

    Display* display_;
    Drawable drawable_;
    Visual* visual_;
    Colormap colormap_;
    TX11Fonts& fonts_;
    int dpi_;
    GC gc_ = nullptr;
    XftDraw* draw_ = nullptr;
};

// The size of `text` on one line in `font` (advance width, ascent + descent), in device pixels.
TSize X11TextExtent(Display* display, const TX11Font& font, const std::string& text);
