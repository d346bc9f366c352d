// Colours, fonts, rectangles and the drawing surface a window paints on.
#pragma once

#include "Toolkit/Classes.h"

#include <cstdint>
#include <string>

// ---- Points and rectangles --------------------------------------------------------------------------------

struct TPoint {
    std::int32_t X = 0;
    std::int32_t Y = 0;
    constexpr bool operator==(const TPoint&) const = default;
};

struct TSize {
    std::int32_t cx = 0;
    std::int32_t cy = 0;
    constexpr bool operator==(const TSize&) const = default;
};

// Right and Bottom are exclusive.
struct TRect {
    std::int32_t Left = 0;
    std::int32_t Top = 0;
    std::int32_t Right = 0;
    std::int32_t Bottom = 0;
    constexpr std::int32_t Width() const { return Right - Left; }
    constexpr std::int32_t Height() const { return Bottom - Top; }
    constexpr bool Contains(TPoint p) const {
        return p.X >= Left && p.X < Right && p.Y >= Top && p.Y < Bottom;
    }
    constexpr bool operator==(const TRect&) const = default;
};

constexpr TRect Bounds(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height) {
    return TRect{left, top, left + width, top + height};
}

// ---- Colours ----------------------------------------------------------------------------------------------

// A colour value: 0x00BBGGRR for a plain colour, or 0x80000000 | index for a system colour whose RGB the
// desktop decides. Negative as an int32 exactly when it names a system colour.
using TColor = std::int32_t;

constexpr TColor SystemColor(int index) {
    return static_cast<TColor>(0x80000000u | static_cast<unsigned>(index));
}
constexpr TColor RGBColor(int r, int g, int b) {
    return static_cast<TColor>(r | (g << 8) | (b << 16));
}

constexpr TColor clScrollBar = SystemColor(0);
constexpr TColor clBackground = SystemColor(1);
constexpr TColor clActiveCaption = SystemColor(2);
constexpr TColor clInactiveCaption = SystemColor(3);
constexpr TColor clMenu = SystemColor(4);
constexpr TColor clWindow = SystemColor(5);
constexpr TColor clWindowFrame = SystemColor(6);
constexpr TColor clMenuText = SystemColor(7);
constexpr TColor clWindowText = SystemColor(8);
constexpr TColor clCaptionText = SystemColor(9);
constexpr TColor clActiveBorder = SystemColor(10);
constexpr TColor clInactiveBorder = SystemColor(11);
constexpr TColor clAppWorkSpace = SystemColor(12);
constexpr TColor clHighlight = SystemColor(13);
constexpr TColor clHighlightText = SystemColor(14);
constexpr TColor clBtnFace = SystemColor(15);
constexpr TColor clBtnShadow = SystemColor(16);
constexpr TColor clGrayText = SystemColor(17);
constexpr TColor clBtnText = SystemColor(18);
constexpr TColor clInactiveCaptionText = SystemColor(19);
constexpr TColor clBtnHighlight = SystemColor(20);
constexpr TColor cl3DDkShadow = SystemColor(21);
constexpr TColor cl3DLight = SystemColor(22);
constexpr TColor clInfoText = SystemColor(23);
constexpr TColor clInfoBk = SystemColor(24);
constexpr int SystemColorCount = 25;

constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clPurple = 0x800080;
constexpr TColor clTeal = 0x808000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;

// The colour as 0x00BBGGRR: a system colour is replaced by its current RGB (a fixed light desktop palette:
// clBtnFace is RGB(240, 240, 240), clWindowText black, clWindow white); an unknown system index gives black.
// A plain colour loses its highest byte.
std::uint32_t ColorToRGB(TColor color);
constexpr std::uint8_t GetRValue(std::uint32_t rgb) {
    return static_cast<std::uint8_t>(rgb & 0xFF);
}
constexpr std::uint8_t GetGValue(std::uint32_t rgb) {
    return static_cast<std::uint8_t>((rgb >> 8) & 0xFF);
}
constexpr std::uint8_t GetBValue(std::uint32_t rgb) {
    return static_cast<std::uint8_t>((rgb >> 16) & 0xFF);
}

// ---- Fonts ------------------------------------------------------------------------------------------------

enum TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };
using TFontStyles = TSet<TFontStyle>;

using TFontCharset = std::uint8_t;
constexpr TFontCharset ANSI_CHARSET = 0;
constexpr TFontCharset DEFAULT_CHARSET = 1;

// A font description; the backend maps it to a real font (a family name the system lacks falls back to a
// sans-serif one). Height < 0 is the pixel height of the glyphs (stored as "-11"); Height > 0 the height of
// the whole cell; Size is in points at PixelsPerInch.
class TFont : public TPersistent {
    TABLETS_CLASS(TFont)
public:
    static constexpr int PixelsPerInch = 96;

    TFont() = default;
    TFont(const TFont& other) : TPersistent() { CopyValues(other); }
    TFont& operator=(const TFont& other) {
        CopyFrom(other);
        return *this;
    }

    const std::string& Name() const { return name_; }
    void SetName(const std::string& name);
    std::int32_t Height() const { return height_; }
    void SetHeight(std::int32_t height);
    // Points: -Height * 72 / PixelsPerInch, rounded.
    std::int32_t Size() const;
    void SetSize(std::int32_t points);
    TFontStyles Style() const { return style_; }
    void SetStyle(TFontStyles style);
    TColor Color() const { return color_; }
    void SetColor(TColor color);
    TFontCharset Charset() const { return charset_; }
    void SetCharset(TFontCharset charset);
    // Glyph height in pixels: -Height for a negative Height, Height otherwise.
    std::int32_t PixelHeight() const { return height_ < 0 ? -height_ : height_; }

    // Called after every change of a value.
    const TNotifyEvent& OnChange() const { return onChange_; }
    void SetOnChange(TNotifyEvent handler) { onChange_ = std::move(handler); }

    void CopyFrom(const TPersistent& source) override;
    bool operator==(const TFont& o) const {
        return name_ == o.name_ && height_ == o.height_ && style_ == o.style_ && color_ == o.color_ &&
               charset_ == o.charset_;
    }

private:
    void CopyValues(const TFont& other);
    void Changed();

    std::string name_ = "MS Sans Serif";
    std::int32_t height_ = -11;
    TFontStyles style_;
    TColor color_ = clWindowText;
    TFontCharset charset_ = DEFAULT_CHARSET;
    TNotifyEvent onChange_;
};

// ---- Painting ---------------------------------------------------------------------------------------------

enum TTextAlignment { taLeftJustify, taRightJustify, taCenter };

// What a window paints on while it handles a paint (TWinControl::Canvas()). Coordinates are client pixels.
class TWindowCanvas {
public:
    virtual ~TWindowCanvas() = default;
    virtual void FillRect(const TRect& rect, TColor color) = 0;
    // A one-pixel line from (x1, y1) to (x2, y2), both ends included.
    virtual void Line(int x1, int y1, int x2, int y2, TColor color) = 0;
    // `text` (UTF-8) on one line in `rect`, aligned horizontally and centred vertically, clipped to `rect`.
    virtual void DrawText(const TRect& rect, const std::string& text, const TFont& font,
                          TTextAlignment alignment = taCenter) = 0;

    // A one-pixel frame just inside `rect`.
    void FrameRect(const TRect& rect, TColor color);
    // The mark of the keyboard focus: a dotted one-pixel frame just inside `rect`, every other pixel set,
    // starting at the top-left corner. The base sets the dots one by one with FillRect; a backend may draw
    // it in fewer requests.
    virtual void DrawFocusRect(const TRect& rect, TColor color);
};
