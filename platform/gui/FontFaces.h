// Resolved fonts: the Qt font behind a TFont at its pixel size, with a table of the
// whole-pixel advances of the 256 Windows-1251 characters, so that measuring a text is
// a sum over its bytes and the same on every machine.
#pragma once

#include <QFont>
#include <QRawFont>
#include <QString>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gui/Graphics.h"

// The font family that draws a font name: the metric-compatible Liberation families
// for Arial, Times New Roman and Courier New (case-insensitive), else the name itself.
QString ResolveFontFamily(const std::string& name);
// The names that ResolveFontFamily draws with another family ("Arial", ...).
std::vector<std::string> AliasedFontNames();

// One font at one em size in pixels (bold and italic included; underline and strike-out
// are drawn over it). Text is laid out without kerning and with full hinting, each
// character at its whole-pixel advance. Immutable and shared.
class TFontFace {
public:
    TFontFace(const QString& family, int emPixels, bool bold, bool italic);

    const QFont& QtFont() const { return m_font; }
    const QRawFont& RawFont() const { return m_raw; }
    int EmPixels() const { return m_emPixels; }
    int Ascent() const { return m_ascent; }
    int Descent() const { return m_descent; }
    // Ascent + descent: the character cell's height.
    int Height() const { return m_ascent + m_descent; }
    // Position and thickness of underline and strike-out below/above the baseline.
    int UnderlinePos() const { return m_underlinePos; }
    int StrikeOutPos() const { return m_strikeOutPos; }
    int LineWidth() const { return m_lineWidth; }

    int Advance(unsigned char c) const { return m_advances[c]; }
    std::uint32_t Glyph(unsigned char c) const { return m_glyphs[c]; }
    // The glyph of the character's mirror image (brackets in right-to-left text).
    std::uint32_t MirroredGlyph(unsigned char c) const { return m_mirrored[c]; }
    // Sum of the advances of the bytes.
    int Width(std::string_view text) const;

private:
    QFont m_font;
    QRawFont m_raw;
    int m_emPixels;
    int m_ascent = 0;
    int m_descent = 0;
    int m_underlinePos = 0;
    int m_strikeOutPos = 0;
    int m_lineWidth = 1;
    std::array<int, 256> m_advances{};
    std::array<std::uint32_t, 256> m_glyphs{};
    std::array<std::uint32_t, 256> m_mirrored{};
};

// The shared face of a font (its name, Height and bold/italic style); faces are kept for
// the life of the process. A height beyond 32,768 pixels either way gives the face of that
// size. Main thread only.
std::shared_ptr<const TFontFace> FontFaceOf(const TFont& font);
