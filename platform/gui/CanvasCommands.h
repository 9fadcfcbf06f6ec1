// The drawing commands a canvas performs: each carries every setting it depends on, so
// a recorded command draws the same pixels wherever it is replayed.
#pragma once

#include <QImage>
#include <QPainter>
#include <QRegion>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/core/Geometry.h"
#include "platform/gui/FontFaces.h"
#include "platform/gui/Graphics.h"

enum TBkMode { bkTransparent, bkOpaque };

struct TPenState {
    TColor Color = clBlack;
    int Width = 1;
    TPenStyle Style = psSolid;
    TPenMode Mode = pmCopy;
};

// The background behind text and between the dashes of a line: opaque fills it with
// Color (clNone fills nothing).
struct TBackgroundState {
    TBkMode Mode = bkOpaque;
    TColor Color = clWhite;
};

// A line from From up to, not including, To.
struct TLineCommand {
    TPoint From;
    TPoint To;
    TPenState Pen;
    TBackgroundState Background;
};

// A rectangle's outline (pen) and inside (Fill, unless clNone), Right and Bottom excluded.
// A FillPattern, when set, fills the inside instead, repeated from the device's origin.
struct TRectangleCommand {
    TRect Rect;
    TPenState Pen;
    TColor Fill = clNone;
    QImage FillPattern;
};

// Color, or the Pattern repeated from the device's origin when there is one.
struct TFillCommand {
    TRect Rect;
    TColor Color = clWhite;
    QImage Pattern;
};

// One line of text whose cell's top-left corner (before the turn by Escapement) is
// Origin.
struct TTextCommand {
    TPoint Origin;
    std::string Text;
    std::shared_ptr<const TFontFace> Face;
    TColor Color = clBlack;
    bool Underline = false;
    bool StrikeOut = false;
    int Escapement = 0;
    int CharacterExtra = 0;
    // Extra pixels spread over the blanks (32 and 160), and over how many.
    int JustifyExtra = 0;
    int JustifyCount = 0;
    bool RightToLeft = false;
    TBackgroundState Background;
    std::optional<TRect> ClipRect;
};

struct TPixelCommand {
    TPoint Point;
    TColor Color = clBlack;
};

// An image drawn into Dest, scaled without smoothing.
struct TImageCommand {
    TRect Dest;
    QImage Image;
};

using TCanvasOp = std::variant<TLineCommand, TRectangleCommand, TFillCommand, TTextCommand,
                               TPixelCommand, TImageCommand>;

struct TCanvasCommand {
    TCanvasOp Op;
    // The canvas's clip region at the time (none: no clipping).
    std::optional<QRegion> Clip;
};

// A text laid out: the glyphs left to right on the screen and their x offsets from the
// origin along the text, and the whole advance.
struct TTextLayout {
    std::vector<quint32> Glyphs;
    std::vector<int> Offsets;
    int Width = 0;
};

TTextLayout LayoutText(const TTextCommand& text);
// The bounding box of the text's cell on the device, within its clip rectangle.
TRect TextBounds(const TTextCommand& text);

// Draws the command with `painter`, whose state is kept.
void PerformCommand(QPainter& painter, const TCanvasCommand& command);
