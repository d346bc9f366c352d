// Colours and fonts.
#include "Toolkit/Graphics.h"

#include <cmath>

namespace {
// The system colours of a light desktop theme, as 0x00BBGGRR.
constexpr std::uint32_t RGBValue(int r, int g, int b) {
    return static_cast<std::uint32_t>(RGBColor(r, g, b));
}
constexpr std::uint32_t systemColors[SystemColorCount] = {
    RGBValue(200, 200, 200), // scroll bar
    RGBValue(0, 0, 0),       // desktop background
    RGBValue(153, 180, 209), // active caption
    RGBValue(191, 205, 219), // inactive caption
    RGBValue(240, 240, 240), // menu
    RGBValue(255, 255, 255), // window
    RGBValue(100, 100, 100), // window frame
    RGBValue(0, 0, 0),       // menu text
    RGBValue(0, 0, 0),       // window text
    RGBValue(0, 0, 0),       // caption text
    RGBValue(180, 180, 180), // active border
    RGBValue(244, 247, 252), // inactive border
    RGBValue(171, 171, 171), // application workspace
    RGBValue(0, 120, 215),   // highlight
    RGBValue(255, 255, 255), // highlight text
    RGBValue(240, 240, 240), // button face
    RGBValue(160, 160, 160), // button shadow
    RGBValue(109, 109, 109), // grey text
    RGBValue(0, 0, 0),       // button text
    RGBValue(0, 0, 0),       // inactive caption text
    RGBValue(255, 255, 255), // button highlight
    RGBValue(105, 105, 105), // 3D dark shadow
    RGBValue(227, 227, 227), // 3D light
    RGBValue(0, 0, 0),       // tooltip text
    RGBValue(255, 255, 225), // tooltip background
};
} // namespace

std::uint32_t ColorToRGB(TColor color) {
    // A negative value has the top bit that SystemColor sets, and only its low byte is the index:
    // clHighlight 0x8000000D gives entry 13, while 0x80000063 (index 99) is past the table and
    // gives 0, black.
    if (color < 0) {
        const unsigned index = static_cast<std::uint32_t>(color) & 0xFF;
        return index < SystemColorCount ? systemColors[index] : 0;
    }
    // Plain colours, and clNone and clDefault too, keep only their low three bytes: clNone
    // 0x1FFFFFFF becomes 0xFFFFFF and clDefault 0x20000000 becomes 0.
    return static_cast<std::uint32_t>(color) & 0x00FFFFFF;
}

// ---- TFont ------------------------------------------------------------------------------------------------

void TFont::SetName(const std::string& name) {
    // Each setter returns early on an unchanged value, so OnChange fires only when something
    // actually changed.
    if (name == name_) return;
    name_ = name;
    Changed();
}

void TFont::SetHeight(std::int32_t height) {
    if (height == height_) return;
    height_ = height;
    Changed();
}

std::int32_t TFont::Size() const {
    // Height -11 gives 11 * 72 / 96 = 8.25, rounded to 8 points; a positive cell height gives a
    // negative size.
    return static_cast<std::int32_t>(std::lround(-static_cast<double>(height_) * 72.0 / PixelsPerInch));
}

void TFont::SetSize(std::int32_t points) {
    // 8 points give 8 * 96 / 72 = 10.67, rounded to 11 and stored as -11, so SetSize(Size()) keeps
    // the default height; going through SetHeight fires OnChange only if the value differs.
    SetHeight(-static_cast<std::int32_t>(std::lround(static_cast<double>(points) * PixelsPerInch / 72.0)));
}

void TFont::SetStyle(TFontStyles style) {
    if (style == style_) return;
    style_ = style;
    Changed();
}

void TFont::SetColor(TColor color) {
    if (color == color_) return;
    color_ = color;
    Changed();
}

void TFont::SetCharset(TFontCharset charset) {
    if (charset == charset_) return;
    charset_ = charset;
    Changed();
}

void TFont::CopyFrom(const TPersistent& source) {
    if (const auto* font = dynamic_cast<const TFont*>(&source)) {
        // Copying an equal font does nothing; otherwise all five values change together and
        // OnChange fires once, not once per value.
        if (*font == *this) return;
        CopyValues(*font);
        Changed();
        return;
    }
    TPersistent::CopyFrom(source);
}

// onChange_ is not copied, so the target keeps its own handler and the copy constructor starts
// with none.
void TFont::CopyValues(const TFont& other) {
    name_ = other.name_;
    height_ = other.height_;
    style_ = other.style_;
    color_ = other.color_;
    charset_ = other.charset_;
}

void TFont::Changed() {
    if (onChange_) onChange_(this);
}

// ---- TWindowCanvas ----------------------------------------------------------------------------------------

void TWindowCanvas::FrameRect(const TRect& rect, TColor color) {
    // Right and Bottom are exclusive, hence the last column and row are Right - 1 and Bottom - 1;
    // for {0, 0, 3, 2} the lines run along rows 0 and 1 and columns 0 and 2, and Line draws each
    // corner twice.
    if (rect.Width() <= 0 || rect.Height() <= 0) return;
    const int right = rect.Right - 1, bottom = rect.Bottom - 1;
    Line(rect.Left, rect.Top, right, rect.Top, color);
    Line(rect.Left, bottom, right, bottom, color);
    Line(rect.Left, rect.Top, rect.Left, bottom, color);
    Line(right, rect.Top, right, bottom, color);
}

void TWindowCanvas::DrawFocusRect(const TRect& rect, TColor color) {
    if (rect.Width() <= 0 || rect.Height() <= 0) return;
    // Around the frame from the top-left corner, clockwise: one dot, one gap.
    const int right = rect.Right - 1, bottom = rect.Bottom - 1;
    // Even positions along the walk are set, odd ones skipped.
    auto dot = [&](int x, int y, int index) {
        if (index % 2 == 0) FillRect(TRect{x, y, x + 1, y + 1}, color);
    };
    // index runs on across the four sides, so the pattern does not restart at a corner, and each
    // loop stops before the corner the next one starts at. For {0, 0, 3, 2}: the top visits (0,0)
    // and (1,0), the right side (2,0), the bottom (2,1) and (1,1), the left side (0,1); the dots
    // land on (0,0), (2,0) and (1,1).
    int index = 0;
    for (int x = rect.Left; x < right; ++x)
        dot(x, rect.Top, index++);
    for (int y = rect.Top; y < bottom; ++y)
        dot(right, y, index++);
    for (int x = right; x > rect.Left; --x)
        dot(x, bottom, index++);
    for (int y = bottom; y > rect.Top; --y)
        dot(rect.Left, y, index++);
    // A one-pixel rectangle makes every loop empty, so its single pixel is set here.
    if (right == rect.Left && bottom == rect.Top) dot(right, bottom, 0);
}
