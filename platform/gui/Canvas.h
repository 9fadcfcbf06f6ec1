// The canvas: drawing with a font, a pen and a brush by the platform's rules, over a
// QPainter (bitmaps, widgets, the printer) or into a recording.
//
// Rules kept from the platform: a line leaves out its end pixel; rectangles leave out
// their Right and Bottom; text is placed by its cell's top-left corner (not by its
// baseline); a text's width is the sum of its characters' whole-pixel advances plus the
// character extra spacing after each character; the background mode decides whether
// text and the gaps of dashed lines are backed by the brush colour.
#pragma once

#include <QRegion>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/core/Exceptions.h"
#include "platform/core/Geometry.h"
#include "platform/gui/CanvasCommands.h"
#include "platform/gui/Graphics.h"

class TGraphic;

// A drawing the device cannot do (a printer canvas while no document is open, copying
// from a canvas that keeps no pixels).
class ECanvasError : public Exception {
public:
    using Exception::Exception;
};

class TCanvas {
public:
    virtual ~TCanvas();
    TCanvas(const TCanvas&) = delete;
    TCanvas& operator=(const TCanvas&) = delete;

    // The canvas owns its font, pen and brush; their settings apply to later drawing.
    TFont& Font() { return m_font; }
    TPen& Pen() { return m_pen; }
    TBrush& Brush() { return m_brush; }

    TPoint PenPos() const { return m_penPos; }
    void SetPenPos(TPoint p) { m_penPos = p; }
    void MoveTo(int x, int y) { m_penPos = {x, y}; }
    // A line from the pen position to (x, y), without (x, y) itself; the pen moves there.
    void LineTo(int x, int y);
    // Outline with the pen, inside with the brush; (x2, y2) lies just outside.
    void Rectangle(int x1, int y1, int x2, int y2);
    void Rectangle(const TRect& r) { Rectangle(r.Left, r.Top, r.Right, r.Bottom); }
    // Fills with the brush (nothing for bsClear or clNone without a brush bitmap),
    // whatever the background mode.
    void FillRect(const TRect& r);

    // Text whose cell's top-left corner is (x, y), turned by the font's escapement; with
    // an opaque background the cell is first filled with the brush colour. The pen
    // position moves to the end of the text.
    void TextOut(int x, int y, std::string_view text);
    // TextOut clipped to `clip`.
    void TextRect(const TRect& clip, int x, int y, std::string_view text);
    int TextWidth(std::string_view text);
    // Each byte's width as TextWidth measures it alone (advance plus character extra), so
    // that long texts can be measured piece by piece in constant time per character.
    std::array<int, 256> CharWidths();
    // The character cell's height (ascent + descent) of the font.
    int TextHeight(std::string_view text);
    TSize TextExtent(std::string_view text);
    // Lines end at CR LF, LF or CR: the widest line's width by the line count times the
    // cell height.
    TSize MultiLineTextExtent(std::string_view text);
    // Pixels added after every character, in measuring and drawing.
    int TextCharacterExtra() const { return m_characterExtra; }
    void SetTextCharacterExtra(int extra) { m_characterExtra = extra; }
    // `extra` pixels spread over the first `count` blanks (codes 32 and 160) of every text
    // drawn until the next call (0, 0 ends it); measuring leaves it out.
    void SetTextJustification(int extra, int count);
    // Right-to-left reading of the texts drawn.
    bool RightToLeftReading() const { return m_rightToLeft; }
    void SetRightToLeftReading(bool on) { m_rightToLeft = on; }
    TBkMode BkMode();
    void SetBkMode(TBkMode mode);

    // The graphic at its natural size with its top-left corner at (x, y).
    void Draw(int x, int y, const TGraphic& graphic);
    // The graphic scaled into `r`, without smoothing.
    void StretchDraw(const TRect& r, const TGraphic& graphic);
    // An image scaled into `r`, without smoothing.
    void StretchDrawImage(const TRect& r, const QImage& image);
    // Copies `sourceRect` of a canvas that keeps pixels (a bitmap's) scaled into `dest`.
    void CopyRect(const TRect& dest, TCanvas& source, const TRect& sourceRect);

    // The colour of a pixel; -1 outside the device or on a device without readable pixels.
    TColor Pixels(int x, int y);
    void SetPixels(int x, int y, TColor color);

    // Whether some of `r` lies inside the clip region and the device.
    bool RectVisible(const TRect& r);
    // The bounds of the clip region and the device.
    TRect ClipRect();
    // The clip region in canvas coordinates; none means the whole device.
    const std::optional<QRegion>& ClipRegion() const { return m_clip; }
    void SetClipRegion(std::optional<QRegion> region) { m_clip = std::move(region); }
    void IntersectClipRect(const TRect& r);
    void ExcludeClipRect(const TRect& r);

    // A recording canvas keeps what is drawn on it instead of pixels.
    virtual bool IsMetafileCanvas() const { return false; }

protected:
    explicit TCanvas(int pixelsPerInch = 96);

    // Draws (or records) a command that carries all its settings.
    virtual void Perform(const TCanvasCommand& command) = 0;
    // What the device shows, in canvas coordinates; none when it has no bounds.
    virtual std::optional<QRegion> DeviceRegion() const { return std::nullopt; }
    virtual TColor ReadPixel(int /*x*/, int /*y*/) { return -1; }
    // A copy of a part of the pixels; raises ECanvasError where there are none.
    virtual QImage GrabImage(const TRect& r);
    // Sets the font's resolution (its device's) keeping its Height.
    void SetFontPixelsPerInch(int pixelsPerInch) { m_font.SetPixelsPerInch(pixelsPerInch); }

    friend class TMetafileCanvas;

private:
    const std::shared_ptr<const TFontFace>& Face();
    TBackgroundState Background();
    TPenState PenState() const;
    QImage BrushPattern() const;
    void Execute(TCanvasOp op);
    TTextCommand MakeText(int x, int y, std::string_view text);
    QRegion VisibleRegion();

    TFont m_font;
    TPen m_pen;
    TBrush m_brush;
    TPoint m_penPos;
    TBkMode m_bkMode = bkOpaque;
    std::uint64_t m_brushRevision = 0;
    int m_characterExtra = 0;
    int m_justifyExtra = 0;
    int m_justifyCount = 0;
    bool m_rightToLeft = false;
    std::optional<QRegion> m_clip;
    std::shared_ptr<const TFontFace> m_face;
    std::uint64_t m_faceRevision = 0;
};

// A canvas over a painter that its caller owns and keeps active (a widget's paint event).
class TPainterCanvas : public TCanvas {
public:
    explicit TPainterCanvas(QPainter& painter) : m_painter(painter) {}

protected:
    void Perform(const TCanvasCommand& command) override;
    std::optional<QRegion> DeviceRegion() const override;

private:
    QPainter& m_painter;
};
