/*
 * Turns canvas commands into calls on a QPainter. PerformCommand applies the command's clip, and
 * std::visit picks the Perform overload for the alternative held, so a new alternative in
 * TCanvasOp needs an overload here before it compiles. One-pixel lines and outlines are built from
 * filled rectangles, while wider ones go through a QPen. LayoutText settles glyph order, offsets
 * and width for both drawing and TextBounds, so the two agree on the cell. The overloads may leave
 * the painter changed, because PerformCommand puts its state back.
 */
#include "platform/gui/CanvasCommands.h"

#include <QGlyphRun>
#include <QTransform>
#include <algorithm>
#include <cmath>

#include "platform/gui/BidiText.h"

namespace {

bool IsBreak(unsigned char c) {
    return c == 32 || c == 160;
}

// Right and Bottom are exclusive, so Left 2 and Right 6 give a width of 4 and a last column of 5.
QRect ToQRect(const TRect& r) {
    return QRect(r.Left, r.Top, r.Width(), r.Height());
}

// Dash patterns of one-pixel pens, in pixels on and off.
std::vector<int> DashPattern(TPenStyle style) {
    switch (style) {
    case psDash:
        return {18, 6};
    case psDot:
        return {3, 3};
    case psDashDot:
        return {9, 6, 3, 6};
    case psDashDotDot:
        return {9, 3, 3, 3, 3, 3};
    default:
        // An empty pattern adds up to a period of 0, which ThinLine draws as solid.
        return {};
    }
}

// Even entries of the pattern are dashes and odd ones gaps. With {18, 6} and period 24, step 20
// passes the dash, leaves 2 and falls in the gap; step 24 wraps to 0 and starts a new dash. The
// period must be the pattern's sum and not 0, since it is a divisor.
bool DashOn(const std::vector<int>& pattern, int period, int step) {
    int at = step % period;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (at < pattern[i]) {
            return i % 2 == 0;
        }
        at -= pattern[i];
    }
    return true;
}

// a / b rounded to the nearest integer, halves away from zero (b > 0).
int RoundDiv(long long a, long long b) {
    // Both signs round the magnitude, so 3 / 2 gives 2 and -3 / 2 gives -2; plain integer division
    // would cut towards zero and make lines depend on their direction.
    return static_cast<int>(a >= 0 ? (2 * a + b) / (2 * b) : -((-2 * a + b) / (2 * b)));
}

void ApplyMode(QPainter& painter, TPenMode mode) {
    painter.setCompositionMode(mode == pmXor ? QPainter::RasterOp_SourceXorDestination
                                             : QPainter::CompositionMode_SourceOver);
}

// A one-pixel line: one point per step along the longer axis from From towards To, To
// itself left out; dash patterns count these steps and start with a dash. Points in one
// row or column are filled together, so straight lines stay single rectangles on vector
// devices.
void ThinLine(QPainter& painter, const TLineCommand& line) {
    // A line from (0, 0) to (5, 2) takes 5 steps and gives (0,0), (1,0), (2,1), (3,1), (4,2),
    // which is filled as three rectangles.
    const int dx = line.To.X - line.From.X;
    const int dy = line.To.Y - line.From.Y;
    const int steps = std::max(std::abs(dx), std::abs(dy));
    const std::vector<int> pattern = DashPattern(line.Pen.Style);
    int period = 0;
    for (int length : pattern) {
        period += length;
    }
    const QColor ink = ToQColor(line.Pen.Color);
    if (period == 0 && (dx == 0 || dy == 0)) {
        // A solid line along an axis is one run: the points from From up to To.
        const int endX = line.To.X - (dx > 0) + (dx < 0);
        // The end moves one pixel back towards From, because a QRect made of two points includes
        // both. From x = 2 to 6 fills 2..5, and from 6 to 2 fills 3..6.
        const int endY = line.To.Y - (dy > 0) + (dy < 0);
        painter.fillRect(QRect(QPoint(std::min(line.From.X, endX), std::min(line.From.Y, endY)),
                               QPoint(std::max(line.From.X, endX), std::max(line.From.Y, endY))),
                         ink);
        return;
    }
    const bool gaps = line.Background.Mode == bkOpaque && line.Background.Color != clNone;
    const QColor gap = ToQColor(line.Background.Color);

    bool haveRun = false;
    bool runOn = true;
    QPoint first;
    QPoint last;
    // Paints the collected run and forgets it. A gap run is dropped unless the background is
    // opaque and has a colour.
    auto flush = [&] {
        if (haveRun && (runOn || gaps)) {
            painter.fillRect(
                QRect(QPoint(std::min(first.x(), last.x()), std::min(first.y(), last.y())),
                      QPoint(std::max(first.x(), last.x()), std::max(first.y(), last.y()))),
                runOn ? ink : gap);
        }
        haveRun = false;
    };
    for (int i = 0; i < steps; ++i) {
        QPoint p(line.From.X + RoundDiv(static_cast<long long>(i) * dx, steps),
                 line.From.Y + RoundDiv(static_cast<long long>(i) * dy, steps));
        bool on = period == 0 || DashOn(pattern, period, i);
        // A run grows while the ink state stays the same and the new point is next to the last one
        // in the row or column of the first. The test against the first point stops a run from
        // turning a corner, which would fill the whole box between its ends.
        bool extends =
            haveRun && on == runOn &&
            ((p.y() == last.y() && p.y() == first.y() && std::abs(p.x() - last.x()) == 1) ||
             (p.x() == last.x() && p.x() == first.x() && std::abs(p.y() - last.y()) == 1));
        if (!extends) {
            flush();
            haveRun = true;
            runOn = on;
            first = p;
        }
        last = p;
    }
    // The last run has no following point to end it, so it is painted here.
    flush();
}

QPen WidePen(const TPenState& state) {
    // A patterned pen is one pixel wide: wider ones draw solid.
    QPen pen(ToQColor(state.Color));
    pen.setWidth(state.Width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

void Perform(QPainter& painter, const TLineCommand& line) {
    // Equal ends must stop here: ThinLine would take them for a solid line along an axis and fill
    // one pixel.
    if (line.Pen.Style == psClear || line.From == line.To) {
        return;
    }
    ApplyMode(painter, line.Pen.Mode);
    if (line.Pen.Width <= 1) {
        ThinLine(painter, line);
        return;
    }
    painter.setPen(WidePen(line.Pen));
    painter.drawLine(line.From.X, line.From.Y, line.To.X, line.To.Y);
}

void Perform(QPainter& painter, const TRectangleCommand& rectangle) {
    const TRect& r = rectangle.Rect;
    if (r.IsEmpty()) {
        return;
    }
    // The inside is painted before the pen's mode is applied, so an xor pen affects the outline
    // alone. A pattern takes precedence over the colour.
    if (!rectangle.FillPattern.isNull()) {
        painter.fillRect(ToQRect(r), QBrush(rectangle.FillPattern));
    } else if (rectangle.Fill != clNone) {
        painter.fillRect(ToQRect(r), ToQColor(rectangle.Fill));
    }
    if (rectangle.Pen.Style == psClear) {
        return;
    }
    if (rectangle.Pen.Width <= 1) {
        // The outline as four lines, each leaving out its end where the next begins.
        const TPoint corners[] = {{r.Left, r.Top},
                                  {r.Right - 1, r.Top},
                                  {r.Right - 1, r.Bottom - 1},
                                  {r.Left, r.Bottom - 1}};
        // For a rectangle 4 wide and 3 high at (0, 0) the corners are (0,0), (3,0), (3,2), (0,2).
        // Each corner is painted once, by the side that starts there, which matters for an xor pen
        // where a second pass would undo the first. Dash patterns start afresh on each side.
        for (int i = 0; i < 4; ++i) {
            Perform(painter,
                    TLineCommand{
                        corners[i], corners[(i + 1) % 4], rectangle.Pen, {bkTransparent, clNone}});
        }
        return;
    }
    ApplyMode(painter, rectangle.Pen.Mode);
    QPen pen = WidePen(rectangle.Pen);
    // The round caps and joins of WidePen would round off the corners.
    pen.setCapStyle(Qt::SquareCap);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Qt centres the stroke on this path, so the size is one less to put it on the last column and
    // row inside the rectangle.
    painter.drawRect(QRect(r.Left, r.Top, r.Width() - 1, r.Height() - 1));
}

void Perform(QPainter& painter, const TFillCommand& fill) {
    if (fill.Rect.IsEmpty()) {
        return;
    }
    if (!fill.Pattern.isNull()) {
        painter.fillRect(ToQRect(fill.Rect), QBrush(fill.Pattern));
    } else if (fill.Color != clNone) {
        painter.fillRect(ToQRect(fill.Rect), ToQColor(fill.Color));
    }
}

void Perform(QPainter& painter, const TTextCommand& text) {
    if (text.Text.empty() || !text.Face) {
        return;
    }
    if (text.ClipRect) {
        // The clip is set before the painter is moved and turned, so it stays upright in canvas
        // coordinates, and it narrows any clip already in force.
        painter.setClipRect(ToQRect(*text.ClipRect), Qt::IntersectClip);
    }
    TTextLayout layout = LayoutText(text);
    const TFontFace& face = *text.Face;
    painter.translate(text.Origin.X, text.Origin.Y);
    if (text.Escapement % 3600 != 0) {
        // Escapement counts tenths of a degree counter-clockwise, while QPainter turns clockwise
        // for positive angles. 900 becomes -90 and the text runs upwards.
        painter.rotate(-text.Escapement / 10.0);
    }
    QColor color = ToQColor(text.Color);
    if (text.Background.Mode == bkOpaque && text.Background.Color != clNone) {
        painter.fillRect(QRect(0, 0, layout.Width, face.Height()), ToQColor(text.Background.Color));
    }
    QGlyphRun run;
    run.setRawFont(face.RawFont());
    run.setGlyphIndexes(QList<quint32>(layout.Glyphs.begin(), layout.Glyphs.end()));
    QList<QPointF> positions;
    positions.reserve(static_cast<qsizetype>(layout.Offsets.size()));
    for (int x : layout.Offsets) {
        positions.append(QPointF(x, 0));
    }
    run.setPositions(positions);
    painter.setPen(color);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    // Glyph positions are relative to the baseline, so the run is moved down by the ascent to make
    // the cell's top-left corner the origin.
    painter.drawGlyphRun(QPointF(0, face.Ascent()), run);
    if (text.Underline) {
        painter.fillRect(
            QRect(0, face.Ascent() + face.UnderlinePos(), layout.Width, face.LineWidth()), color);
    }
    if (text.StrikeOut) {
        painter.fillRect(
            QRect(0, face.Ascent() - face.StrikeOutPos(), layout.Width, face.LineWidth()), color);
    }
}

void Perform(QPainter& painter, const TPixelCommand& pixel) {
    painter.fillRect(QRect(pixel.Point.X, pixel.Point.Y, 1, 1), ToQColor(pixel.Color));
}

void Perform(QPainter& painter, const TImageCommand& image) {
    if (image.Dest.IsEmpty() || image.Image.isNull()) {
        return;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(ToQRect(image.Dest), image.Image);
}

} // namespace

// The face must not be null here; Perform and TextBounds check it first.
TTextLayout LayoutText(const TTextCommand& text) {
    const TFontFace& face = *text.Face;
    const int n = static_cast<int>(text.Text.size());
    // Each character's advance with the extra spacing and its share of the justification:
    // the extra divided evenly, the remainder one pixel each to the first blanks.
    std::vector<int> advances(static_cast<std::size_t>(n));
    int share = 0;
    int remainder = 0;
    if (text.JustifyCount > 0) {
        // An extra of 7 over 3 blanks gives a share of 2 and a remainder of 1, so the blanks get
        // 3, 2 and 2. For -7 both are negative and they get -3, -2 and -2. A text with fewer
        // blanks than the count takes up only their part of the extra.
        share = text.JustifyExtra / text.JustifyCount;
        remainder = text.JustifyExtra % text.JustifyCount;
    }
    int breaksLeft = text.JustifyCount;
    // Blanks are counted in the order of the string, before any right-to-left reordering, so each
    // character keeps its advance wherever it is placed.
    for (int i = 0; i < n; ++i) {
        auto c = static_cast<unsigned char>(text.Text[static_cast<std::size_t>(i)]);
        int advance = face.Advance(c) + text.CharacterExtra;
        if (IsBreak(c) && breaksLeft > 0) {
            --breaksLeft;
            advance += share;
            if (remainder > 0) {
                ++advance;
                --remainder;
            } else if (remainder < 0) {
                --advance;
                ++remainder;
            }
        }
        advances[static_cast<std::size_t>(i)] = advance;
    }

    TTextLayout layout;
    layout.Glyphs.reserve(static_cast<std::size_t>(n));
    layout.Offsets.reserve(static_cast<std::size_t>(n));
    auto place = [&](int index, bool mirrored) {
        auto c = static_cast<unsigned char>(text.Text[static_cast<std::size_t>(index)]);
        layout.Glyphs.push_back(mirrored ? face.MirroredGlyph(c) : face.Glyph(c));
        // The width so far is the offset of the next glyph, so place must be called in screen
        // order.
        layout.Offsets.push_back(layout.Width);
        layout.Width += advances[static_cast<std::size_t>(index)];
    };
    if (text.RightToLeft) {
        for (const TVisualChar& v : RightToLeftVisualOrder(text.Text)) {
            place(v.Index, v.Mirrored);
        }
    } else {
        for (int i = 0; i < n; ++i) {
            place(i, false);
        }
    }
    return layout;
}

TRect TextBounds(const TTextCommand& text) {
    int width = text.Face ? LayoutText(text).Width : 0;
    int height = text.Face ? text.Face->Height() : 0;
    // The transform has to match the one used for drawing. A cell 30 wide and 12 high at (10, 20)
    // with Escapement 900 covers x from 10 to 22 and y from -10 to 20.
    QTransform transform;
    transform.translate(text.Origin.X, text.Origin.Y);
    if (text.Escapement % 3600 != 0) {
        transform.rotate(-text.Escapement / 10.0);
    }
    QRectF box = transform.mapRect(QRectF(0, 0, width, height));
    // Edges round outwards to whole pixels. The small tolerance keeps a rotation's rounding error,
    // such as 22.0000000001, from adding a pixel.
    TRect bounds{static_cast<int>(std::floor(box.left() + 1e-9)),
                 static_cast<int>(std::floor(box.top() + 1e-9)),
                 static_cast<int>(std::ceil(box.right() - 1e-9)),
                 static_cast<int>(std::ceil(box.bottom() - 1e-9))};
    return text.ClipRect ? IntersectRect(bounds, *text.ClipRect) : bounds;
}

// Commands that only fill with colours of their own change nothing of the painter but
// its composition mode.
bool FillsOnly(const TCanvasOp& op) {
    if (std::holds_alternative<TFillCommand>(op) || std::holds_alternative<TPixelCommand>(op)) {
        return true;
    }
    // Wider lines set a pen on the painter, so they need the full save and restore.
    const auto* line = std::get_if<TLineCommand>(&op);
    return line != nullptr && line->Pen.Width <= 1;
}

void PerformCommand(QPainter& painter, const TCanvasCommand& command) {
    if (!command.Clip && FillsOnly(command.Op)) {
        // Saving and restoring the whole painter would cost more than the fill itself.
        QPainter::CompositionMode mode = painter.compositionMode();
        std::visit([&painter](const auto& op) { Perform(painter, op); }, command.Op);
        painter.setCompositionMode(mode);
        return;
    }
    painter.save();
    if (command.Clip) {
        // Intersecting keeps the clip the painter already had, such as the one of a running paint
        // event.
        painter.setClipRegion(*command.Clip, Qt::IntersectClip);
    }
    std::visit([&painter](const auto& op) { Perform(painter, op); }, command.Op);
    painter.restore();
}
