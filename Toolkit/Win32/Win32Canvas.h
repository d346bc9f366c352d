// Drawing on Windows windows with GDI: fonts made from the toolkit's font descriptions, rectangles, lines
// and text on a window's device context.
#pragma once

#include "Toolkit/Graphics.h"
#include "Toolkit/Win32/Win32Api.h"

#include <map>
#include <string>
#include <tuple>

// The fonts the window system has made, kept until it ends.
class TWin32Fonts {
public:
    TWin32Fonts() = default;
    ~TWin32Fonts();
    TWin32Fonts(const TWin32Fonts&) = delete;
    TWin32Fonts& operator=(const TWin32Fonts&) = delete;

    // The GDI font for `font`'s family, height, style and character set, at `dpi`: the height, in pixels
    // at 96 dpi, grows with it. The height keeps the toolkit's meaning, which is GDI's: negative for the
    // glyphs' height, positive for the whole cell. A family the system lacks is replaced by the system's
    // font mapper. Raises Exception when no font can be made.
    HFONT Open(const TFont& font, int dpi = 96);

private:
    std::map<std::tuple<std::string, int, unsigned, unsigned>, HFONT> fonts_;
};

// The size of `text` (UTF-8) on one line in `font` on `dc`: advance width, ascent + descent.
TSize Win32TextExtent(HDC dc, HFONT font, const std::string& text);

// Drawing in 96-dpi units on a window of `dpi`: every length grows by dpi / 96, a one-unit line becomes a
// line as wide as one unit is, and text is drawn in the font opened for the resolution.
class TWin32Canvas : public TWindowCanvas {
public:
    // Paints on `window`'s client area through a device context of its own, released at the end.
    TWin32Canvas(HWND window, TWin32Fonts& fonts, int dpi = 96);
    ~TWin32Canvas() override;
    TWin32Canvas(const TWin32Canvas&) = delete;
    TWin32Canvas& operator=(const TWin32Canvas&) = delete;

    void FillRect(const TRect& rect, TColor color) override;
    void Line(int x1, int y1, int x2, int y2, TColor color) override;
    void DrawText(const TRect& rect, const std::string& text, const TFont& font,
                  TTextAlignment alignment) override;

private:
    // A rectangle in 96-dpi units on the window: its edges scaled, so rectangles that meet still meet.
    RECT ToDevice(const TRect& rect) const;

    HWND window_;
    HDC dc_;
    TWin32Fonts& fonts_;
    int dpi_;
    int savedState_;
};
