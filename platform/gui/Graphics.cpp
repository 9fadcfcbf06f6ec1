#include "platform/gui/Graphics.h"

#include <array>
#include <climits>
#include <cstdlib>

namespace {

constexpr TColor Bgr(int r, int g, int b) {
    return static_cast<TColor>((b << 16) | (g << 8) | r);
}

// System colours by index: the classic desktop scheme, fixed so that drawings look the
// same on every machine whatever its desktop theme.
constexpr std::array<TColor, 31> kSystemPalette = {
    Bgr(212, 208, 200), // scroll bar
    Bgr(58, 110, 165),  // desktop
    Bgr(10, 36, 106),   // active caption
    Bgr(128, 128, 128), // inactive caption
    Bgr(212, 208, 200), // menu
    Bgr(255, 255, 255), // window
    Bgr(0, 0, 0),       // window frame
    Bgr(0, 0, 0),       // menu text
    Bgr(0, 0, 0),       // window text
    Bgr(255, 255, 255), // caption text
    Bgr(212, 208, 200), // active border
    Bgr(212, 208, 200), // inactive border
    Bgr(128, 128, 128), // application workspace
    Bgr(10, 36, 106),   // highlight
    Bgr(255, 255, 255), // highlight text
    Bgr(212, 208, 200), // button face
    Bgr(128, 128, 128), // button shadow
    Bgr(128, 128, 128), // grey text
    Bgr(0, 0, 0),       // button text
    Bgr(212, 208, 200), // inactive caption text
    Bgr(255, 255, 255), // button highlight
    Bgr(64, 64, 64),    // 3D dark shadow
    Bgr(212, 208, 200), // 3D light
    Bgr(0, 0, 0),       // info text
    Bgr(255, 255, 225), // info background
    Bgr(0, 0, 0),       // (unused)
    Bgr(0, 0, 128),     // hot light
    Bgr(166, 202, 240), // gradient active caption
    Bgr(192, 192, 192), // gradient inactive caption
    Bgr(10, 36, 106),   // menu highlight
    Bgr(212, 208, 200), // menu bar
};

} // namespace

TColor ColorToRGB(TColor color) {
    if ((static_cast<std::uint32_t>(color) & 0xFF000000u) == 0xFF000000u) {
        std::uint32_t index = static_cast<std::uint32_t>(color) & 0xFFu;
        return index < kSystemPalette.size() ? kSystemPalette[index] : clBlack;
    }
    return color;
}

QColor ToQColor(TColor color) {
    std::uint32_t rgb = static_cast<std::uint32_t>(ColorToRGB(color));
    return QColor(static_cast<int>(rgb & 0xFF), static_cast<int>((rgb >> 8) & 0xFF),
                  static_cast<int>((rgb >> 16) & 0xFF));
}

TColor FromQColor(const QColor& color) {
    return Bgr(color.red(), color.green(), color.blue());
}

int MulDiv(int a, int b, int c) {
    if (c == 0) {
        return -1;
    }
    long long product = static_cast<long long>(a) * b;
    long long half = std::llabs(static_cast<long long>(c)) / 2;
    bool negative = (product < 0) != (c < 0);
    long long magnitude = (std::llabs(product) + half) / std::llabs(static_cast<long long>(c));
    if (magnitude > INT_MAX) {
        return -1;
    }
    return static_cast<int>(negative ? -magnitude : magnitude);
}

TFont::TFont() = default;

void TFont::SetName(std::string name) {
    m_name = std::move(name);
    Changed();
}

void TFont::SetHeight(int height) {
    m_height = height;
    Changed();
}

int TFont::Size() const {
    return -MulDiv(m_height, 72, m_pixelsPerInch);
}

void TFont::SetSize(int size) {
    SetHeight(-MulDiv(size, m_pixelsPerInch, 72));
}

void TFont::SetStyle(TFontStyles style) {
    m_style = style;
    Changed();
}

void TFont::SetColor(TColor color) {
    m_color = color;
    Changed();
}

void TFont::SetCharset(std::uint8_t charset) {
    m_charset = charset;
    Changed();
}

void TFont::SetEscapement(int tenthsOfDegree) {
    m_escapement = tenthsOfDegree;
    Changed();
}

void TFont::SetPixelsPerInch(int pixelsPerInch) {
    m_pixelsPerInch = pixelsPerInch > 0 ? pixelsPerInch : 96;
    Changed();
}

void TFont::Assign(const TFont& source) {
    if (&source == this) {
        return;
    }
    m_name = source.m_name;
    m_height = source.m_pixelsPerInch == m_pixelsPerInch
                   ? source.m_height
                   : -MulDiv(source.Size(), m_pixelsPerInch, 72);
    m_style = source.m_style;
    m_color = source.m_color;
    m_charset = source.m_charset;
    m_escapement = source.m_escapement;
    Changed();
}
