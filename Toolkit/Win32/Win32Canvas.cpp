// Fonts and drawing with GDI.
#include "Toolkit/Win32/Win32Canvas.h"

#include "Toolkit/Win32/Win32Text.h"
#include "Toolkit/WindowSystem.h"

#include <algorithm>

// ---- Fonts ------------------------------------------------------------------------------------------------

TWin32Fonts::~TWin32Fonts() {
    // Every HFONT the cache made is deleted here, so a handle returned by Open stays valid only
    // while this object lives.
    for (auto& [key, font] : fonts_)
        DeleteObject(font);
}

HFONT TWin32Fonts::Open(const TFont& font, int dpi) {
    const TFontStyles style = font.Style();
    // The four styles as bits (bold 1, italic 2, underline 4, strike-out 8), so bold and
    // underlined gives 5; together with name, device height and charset they form the cache key.
    const unsigned flags = (style.Contains(fsBold) ? 1u : 0u) | (style.Contains(fsItalic) ? 2u : 0u) |
                           (style.Contains(fsUnderline) ? 4u : 0u) | (style.Contains(fsStrikeOut) ? 8u : 0u);
    // A zero height asks for the system's default size; the toolkit's default is the same 13 pixels X11
    // draws, so the two agree.
    const int height = ScaleToDevice(font.Height() != 0 ? font.Height() : -13, dpi);
    const auto key = std::make_tuple(font.Name(), height, flags, unsigned{font.Charset()});
    // A font asked for again with the same name, size, styles and charset at the same resolution
    // returns the same handle, without another CreateFontIndirectW.
    if (auto it = fonts_.find(key); it != fonts_.end()) return it->second;

    LOGFONTW description{};
    description.lfHeight = height;
    description.lfWeight = style.Contains(fsBold) ? FW_BOLD : FW_NORMAL;
    description.lfItalic = style.Contains(fsItalic);
    description.lfUnderline = style.Contains(fsUnderline);
    description.lfStrikeOut = style.Contains(fsStrikeOut);
    description.lfCharSet = font.Charset();
    description.lfOutPrecision = OUT_DEFAULT_PRECIS;
    description.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    description.lfQuality = DEFAULT_QUALITY;
    description.lfPitchAndFamily = DEFAULT_PITCH | FF_SWISS;
    const std::wstring face = WideText(font.Name());
    // lfFaceName is a fixed array: a longer name is cut, and the last element stays zero from the
    // value-initialised LOGFONTW, so the face name is always terminated.
    const std::size_t length = std::min(face.size(), std::size(description.lfFaceName) - 1);
    std::copy_n(face.begin(), length, description.lfFaceName);
    HFONT made = CreateFontIndirectW(&description);
    // Nothing is cached on failure, so a later call tries again.
    if (made == nullptr) throw Exception(Format("cannot open a font for \"%s\"", font.Name().c_str()));
    fonts_[key] = made;
    return made;
}

TSize Win32TextExtent(HDC dc, HFONT font, const std::string& text) {
    HGDIOBJ old = SelectObject(dc, font);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SIZE size{0, 0};
    const std::wstring wide = WideText(text);
    // Empty text skips the extent call: its width is 0, but its height still comes from the font's
    // metrics.
    if (!wide.empty()) GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &size);
    SelectObject(dc, old);
    // The height is the font's ascent plus descent, whatever the text, so every line of a font is
    // as tall.
    return TSize{size.cx, metrics.tmAscent + metrics.tmDescent};
}

// ---- Canvas -----------------------------------------------------------------------------------------------

TWin32Canvas::TWin32Canvas(HWND window, TWin32Fonts& fonts, int dpi)
    : window_(window), dc_(GetDC(window)), fonts_(fonts), dpi_(dpi), savedState_(0) {
    if (dc_ == nullptr) throw Exception("cannot paint: the window has no device context");
    // The DC's state is saved so the fonts, colours and modes the drawing selects are undone in
    // the destructor.
    savedState_ = SaveDC(dc_);
}

TWin32Canvas::~TWin32Canvas() {
    // Restored before the DC goes back to the window, which must come last.
    RestoreDC(dc_, savedState_);
    ReleaseDC(window_, dc_);
}

RECT TWin32Canvas::ToDevice(const TRect& rect) const {
    return RECT{ScaleToDevice(rect.Left, dpi_), ScaleToDevice(rect.Top, dpi_),
                ScaleToDevice(rect.Right, dpi_), ScaleToDevice(rect.Bottom, dpi_)};
}

void TWin32Canvas::FillRect(const TRect& rect, TColor color) {
    // An empty or inverted rectangle draws nothing.
    if (rect.Width() <= 0 || rect.Height() <= 0) return;
    const RECT r = ToDevice(rect);
    // The stock DC brush takes its colour from SetDCBrushColor, so no brush is created or deleted.
    SetDCBrushColor(dc_, ColorToRGB(color));
    ::FillRect(dc_, &r, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
}

void TWin32Canvas::Line(int x1, int y1, int x2, int y2, TColor color) {
    // Off 96 dpi, a horizontal or vertical line is filled as the rectangle of its logical pixels,
    // both ends included: (2,5)-(8,5) fills {2,5,9,6}.
    if (dpi_ != 96 && (x1 == x2 || y1 == y2)) {
        // The pixels of the line, each as large as the resolution makes it.
        FillRect(TRect{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2) + 1, std::max(y1, y2) + 1},
                 color);
        return;
    }
    const COLORREF rgb = ColorToRGB(color);
    if (dpi_ != 96) {
        // Slanted: from the middle of the first pixel to the middle of the last, as wide as a pixel.
        auto middle = [this](int v) { return (ScaleToDevice(v, dpi_) + ScaleToDevice(v + 1, dpi_)) / 2; };
        // At least one device pixel wide; if the pen cannot be made, the stock DC pen draws in the
        // colour set below.
        HPEN pen = CreatePen(PS_SOLID, std::max(1, ScaleToDevice(1, dpi_)), rgb);
        HGDIOBJ old = SelectObject(dc_, pen != nullptr ? static_cast<HGDIOBJ>(pen) : GetStockObject(DC_PEN));
        SetDCPenColor(dc_, rgb);
        MoveToEx(dc_, middle(x1), middle(y1), nullptr);
        LineTo(dc_, middle(x2), middle(y2));
        SelectObject(dc_, old);
        if (pen != nullptr) DeleteObject(pen);
        return;
    }
    // At 96 dpi the logical coordinates are drawn as they are, with the stock DC pen.
    SetDCPenColor(dc_, rgb);
    HGDIOBJ old = SelectObject(dc_, GetStockObject(DC_PEN));
    MoveToEx(dc_, x1, y1, nullptr);
    LineTo(dc_, x2, y2);
    SetPixel(dc_, x2, y2, rgb); // GDI leaves out the last point of a line
    SelectObject(dc_, old);
}

void TWin32Canvas::DrawText(const TRect& logical, const std::string& text, const TFont& font,
                            TTextAlignment alignment) {
    // Laid out in the window's pixels, with the font opened for its resolution.
    const RECT device = ToDevice(logical);
    const TRect rect{device.left, device.top, device.right, device.bottom};
    // Checked after the rectangle is in device pixels, so the empty test uses the size actually
    // drawn.
    if (text.empty() || rect.Width() <= 0 || rect.Height() <= 0) return;
    HFONT gdiFont = fonts_.Open(font, dpi_);
    const TSize size = Win32TextExtent(dc_, gdiFont, text);
    // Placed as on X11: aligned horizontally by the advance width, centred vertically on the cell.
    int x = rect.Left;
    // Worked example: a cell 100 wide and text 40 wide centre at Left + 30; right-justified it
    // starts at Right - 40.
    if (alignment == taCenter) x = rect.Left + (rect.Width() - size.cx) / 2;
    if (alignment == taRightJustify) x = rect.Right - size.cx;
    // A cell 20 high and text 15 high give Top + 3; the +1 rounds an odd gap downward.
    const int y = rect.Top + (rect.Height() - size.cy + 1) / 2;

    HGDIOBJ old = SelectObject(dc_, gdiFont);
    SetTextColor(dc_, ColorToRGB(font.Color()));
    SetBkMode(dc_, TRANSPARENT);
    SetTextAlign(dc_, TA_LEFT | TA_TOP | TA_NOUPDATECP);
    const RECT clip{rect.Left, rect.Top, rect.Right, rect.Bottom};
    const std::wstring wide = WideText(text);
    // ETO_CLIPPED keeps text wider or taller than the cell inside it.
    ExtTextOutW(dc_, x, y, ETO_CLIPPED, &clip, wide.c_str(), static_cast<UINT>(wide.size()), nullptr);
    SelectObject(dc_, old);
}
