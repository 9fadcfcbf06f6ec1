// Colours, fonts, pens and brushes of the drawing layer, with the platform's numbers:
// a colour is a BGR integer, a font's Height is negative for its em height in pixels.
#pragma once

#include <QColor>
#include <cstdint>
#include <string>

#include "platform/core/FontStyles.h"

// 0x00BBGGRR; 0xFF0000nn is system colour nn (a fixed palette); clNone means no colour.
using TColor = std::int32_t;

inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clMaroon = 0x000080;
inline constexpr TColor clGreen = 0x008000;
inline constexpr TColor clOlive = 0x008080;
inline constexpr TColor clNavy = 0x800000;
inline constexpr TColor clPurple = 0x800080;
inline constexpr TColor clTeal = 0x808000;
inline constexpr TColor clGray = 0x808080;
inline constexpr TColor clSilver = 0xC0C0C0;
inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clLime = 0x00FF00;
inline constexpr TColor clYellow = 0x00FFFF;
inline constexpr TColor clBlue = 0xFF0000;
inline constexpr TColor clFuchsia = 0xFF00FF;
inline constexpr TColor clAqua = 0xFFFF00;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clNone = 0x1FFFFFFF;
// "The colour the receiver chooses": an image list masks by the image's top-left pixel.
inline constexpr TColor clDefault = 0x20000000;

inline constexpr TColor kSystemColor = static_cast<TColor>(0xFF000000u);
inline constexpr TColor clScrollBar = kSystemColor | 0;
inline constexpr TColor clBackground = kSystemColor | 1;
inline constexpr TColor clActiveCaption = kSystemColor | 2;
inline constexpr TColor clInactiveCaption = kSystemColor | 3;
inline constexpr TColor clMenu = kSystemColor | 4;
inline constexpr TColor clWindow = kSystemColor | 5;
inline constexpr TColor clWindowFrame = kSystemColor | 6;
inline constexpr TColor clMenuText = kSystemColor | 7;
inline constexpr TColor clWindowText = kSystemColor | 8;
inline constexpr TColor clCaptionText = kSystemColor | 9;
inline constexpr TColor clActiveBorder = kSystemColor | 10;
inline constexpr TColor clInactiveBorder = kSystemColor | 11;
inline constexpr TColor clAppWorkSpace = kSystemColor | 12;
inline constexpr TColor clHighlight = kSystemColor | 13;
inline constexpr TColor clHighlightText = kSystemColor | 14;
inline constexpr TColor clBtnFace = kSystemColor | 15;
inline constexpr TColor clBtnShadow = kSystemColor | 16;
inline constexpr TColor clGrayText = kSystemColor | 17;
inline constexpr TColor clBtnText = kSystemColor | 18;
inline constexpr TColor clInactiveCaptionText = kSystemColor | 19;
inline constexpr TColor clBtnHighlight = kSystemColor | 20;
inline constexpr TColor cl3DDkShadow = kSystemColor | 21;
inline constexpr TColor cl3DLight = kSystemColor | 22;
inline constexpr TColor clInfoText = kSystemColor | 23;
inline constexpr TColor clInfoBk = kSystemColor | 24;

// The RGB value (0x00BBGGRR) of a colour: system colours through the fixed palette (an
// unknown index gives black); plain colours and clNone are returned unchanged.
TColor ColorToRGB(TColor color);
// The opaque Qt colour of ColorToRGB(color); only its low 24 bits count.
QColor ToQColor(TColor color);
// The TColor of a Qt colour (alpha ignored).
TColor FromQColor(const QColor& color);

// a * b / c rounded to the nearest integer, halves away from zero; c = 0 and a result
// beyond 2,147,483,647 either way give -1, so the result can always be negated.
int MulDiv(int a, int b, int c);

inline constexpr std::uint8_t ANSI_CHARSET = 0;
inline constexpr std::uint8_t DEFAULT_CHARSET = 1;
inline constexpr std::uint8_t RUSSIAN_CHARSET = 204;

// A font description. Height < 0 is the em height in pixels (what point sizes give),
// Height > 0 the character cell's height; Size is in points at PixelsPerInch.
// Escapement turns the text counter-clockwise, in tenths of a degree. Every change
// raises Revision, which canvases compare to notice it.
class TFont {
public:
    TFont();

    const std::string& Name() const { return m_name; }
    void SetName(std::string name);
    int Height() const { return m_height; }
    void SetHeight(int height);
    // -MulDiv(Height, 72, PixelsPerInch).
    int Size() const;
    // Height := -MulDiv(size, PixelsPerInch, 72): 10 pt is -13 at 96 pixels per inch.
    void SetSize(int size);
    TFontStyles Style() const { return m_style; }
    void SetStyle(TFontStyles style);
    TColor Color() const { return m_color; }
    void SetColor(TColor color);
    std::uint8_t Charset() const { return m_charset; }
    void SetCharset(std::uint8_t charset);
    int Escapement() const { return m_escapement; }
    void SetEscapement(int tenthsOfDegree);
    // 96 by default; a canvas gives its own fonts the resolution of its device.
    int PixelsPerInch() const { return m_pixelsPerInch; }
    // Changes the resolution only: Height stays, Size follows.
    void SetPixelsPerInch(int pixelsPerInch);

    // Copies every attribute; a source of another resolution gives its point size, so
    // a font keeps its size in points on a printer.
    void Assign(const TFont& source);

    std::uint64_t Revision() const { return m_revision; }

private:
    void Changed() { ++m_revision; }

    std::string m_name = "Arial";
    int m_height = -11;
    TFontStyles m_style;
    TColor m_color = clWindowText;
    std::uint8_t m_charset = DEFAULT_CHARSET;
    int m_escapement = 0;
    int m_pixelsPerInch = 96;
    std::uint64_t m_revision = 0;
};

enum TPenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame };
// How the pen combines with what is drawn: plain copy, or exclusive-or with the colour.
enum TPenMode { pmCopy, pmXor };

class TPen {
public:
    TColor Color() const { return m_color; }
    void SetColor(TColor color) { m_color = color; }
    // 0 and 1 draw one-pixel lines; wider pens are solid whatever their style.
    int Width() const { return m_width; }
    void SetWidth(int width) { m_width = width < 0 ? 0 : width; }
    TPenStyle Style() const { return m_style; }
    void SetStyle(TPenStyle style) { m_style = style; }
    TPenMode Mode() const { return m_mode; }
    void SetMode(TPenMode mode) { m_mode = mode; }
    void Assign(const TPen& source) { *this = source; }

private:
    TColor m_color = clBlack;
    int m_width = 1;
    TPenStyle m_style = psSolid;
    TPenMode m_mode = pmCopy;
};

enum TBrushStyle { bsSolid, bsClear };

class TBitmap;

// A brush also sets its canvas's background mode the next time the canvas draws after
// a change: opaque for bsSolid, transparent for bsClear (SetBkMode changes it alone).
// A brush of colour clNone fills nothing. A brush with a Bitmap fills with that image
// repeated from the device's origin, whatever its colour and style; the brush refers
// to the bitmap (its pixels at the time of each fill) and does not own it.
class TBrush {
public:
    TColor Color() const { return m_color; }
    void SetColor(TColor color) {
        m_color = color;
        ++m_revision;
    }
    TBrushStyle Style() const { return m_style; }
    void SetStyle(TBrushStyle style) {
        m_style = style;
        ++m_revision;
    }
    const TBitmap* Bitmap() const { return m_bitmap; }
    void SetBitmap(const TBitmap* bitmap) {
        m_bitmap = bitmap;
        ++m_revision;
    }
    void Assign(const TBrush& source) {
        m_color = source.m_color;
        m_style = source.m_style;
        m_bitmap = source.m_bitmap;
        ++m_revision;
    }
    std::uint64_t Revision() const { return m_revision; }

private:
    TColor m_color = clWhite;
    TBrushStyle m_style = bsSolid;
    const TBitmap* m_bitmap = nullptr;
    std::uint64_t m_revision = 0;
};
