// The canvas's drawing rules, checked by the pixels of a bitmap.
#include "platform/gui/Canvas.h"

#include <QPainter>
#include <gtest/gtest.h>

#include "platform/gui/Bitmaps.h"
#include "platform/gui/MetafileCanvas.h"
#include "platform/gui/Pictures.h"
#include "tests/platform/gui/CanvasTestSupport.h"

namespace {

// qRgb sets full alpha, so these values compare equal to the pixels of an opaque image.
constexpr QRgb kWhite = qRgb(255, 255, 255);
constexpr QRgb kBlack = qRgb(0, 0, 0);
constexpr QRgb kRed = qRgb(255, 0, 0);
constexpr QRgb kBlue = qRgb(0, 0, 255);

// Black text on the white bitmap lets ink be told from a coloured background by its colour.
void UseFont(TCanvas& canvas, int size = 10) {
    canvas.Font().SetName("Arial");
    canvas.Font().SetSize(size);
    canvas.Font().SetColor(clBlack);
}

} // namespace

TEST(CanvasLines, LeaveOutTheEndPixel) {
    // Horizontal, vertical and diagonal lines, nearly all in both directions, because the pixel
    // left out is the one at the end of the stroke, not the one at the right or the bottom.
    struct Case {
        TPoint from;
        TPoint to;
    } cases[] = {{{10, 20}, {30, 20}}, {{30, 20}, {10, 20}}, {{15, 5}, {15, 35}},
                 {{15, 35}, {15, 5}},  {{5, 5}, {25, 25}},   {{25, 5}, {5, 25}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.from.X << "," << c.from.Y << " -> " << c.to.X << "," << c.to.Y);
        auto bitmap = WhiteBitmap(40, 40);
        TCanvas& canvas = bitmap->Canvas();
        canvas.MoveTo(c.from.X, c.from.Y);
        canvas.LineTo(c.to.X, c.to.Y);
        QImage image = bitmap->Image();
        EXPECT_EQ(image.pixel(c.from.X, c.from.Y), kBlack);
        EXPECT_EQ(image.pixel(c.to.X, c.to.Y), kWhite);
        // A line has one pixel for each step along its longer axis. From (10, 20) to (30, 20) that
        // is 20 pixels, x = 10 to 29. The diagonal from (5, 5) to (25, 25) has 20 as well.
        int steps = std::max(std::abs(c.to.X - c.from.X), std::abs(c.to.Y - c.from.Y));
        EXPECT_EQ(CountColor(image, kBlack), steps);
        // The pen position moves onto the unpainted end point, so a following LineTo starts there
        // and paints it.
        EXPECT_EQ(canvas.PenPos(), c.to);
    }
}

TEST(CanvasLines, ConnectedLinesCloseARectangleOutline) {
    auto bitmap = WhiteBitmap(30, 30);
    TCanvas& canvas = bitmap->Canvas();
    // Each line's missing end pixel is painted as the first pixel of the next, and the last line
    // ends on the first one's start. The corners are thus painted once each: 15 + 10 + 15 + 10 =
    // 50 pixels.
    canvas.MoveTo(5, 5);
    canvas.LineTo(20, 5);
    canvas.LineTo(20, 15);
    canvas.LineTo(5, 15);
    canvas.LineTo(5, 5);
    QImage image = bitmap->Image();
    EXPECT_EQ(InkBounds(image), QRect(QPoint(5, 5), QPoint(20, 15)));
    EXPECT_EQ(CountColor(image, kBlack), 2 * 15 + 2 * 10);
}

TEST(CanvasLines, WidthsSpreadAcrossTheLine) {
    for (int width : {0, 1, 3, 5, 7}) {
        SCOPED_TRACE(width);
        auto bitmap = WhiteBitmap(80, 80);
        TCanvas& canvas = bitmap->Canvas();
        canvas.Pen().SetWidth(width);
        canvas.MoveTo(20, 40);
        canvas.LineTo(60, 40);
        canvas.MoveTo(10, 10);
        canvas.LineTo(10, 30);
        QImage image = bitmap->Image();
        // Width 0 draws like width 1. An odd width spreads evenly: 5 gives half = 2, so rows 38 to
        // 42 are black around y = 40.
        int half = std::max(width, 1) / 2;
        int thickness = 2 * half + 1;
        // Away from the ends: exactly `thickness` rows and columns.
        EXPECT_EQ(CountColor(image, kBlack, QRect(40, 0, 1, 80)), thickness);
        EXPECT_EQ(image.pixel(40, 40 - half), kBlack);
        EXPECT_EQ(image.pixel(40, 40 + half), kBlack);
        // Row 20 lies between the ends of the vertical line and well above the horizontal one, so
        // the strip counts the thickness of the vertical line alone.
        EXPECT_EQ(CountColor(image, kBlack, QRect(0, 20, 30, 1)), thickness);
        EXPECT_EQ(image.pixel(10 - half, 20), kBlack);
    }
}

TEST(CanvasLines, DashGapsTakeTheBackgroundWhenOpaque) {
    for (TPenStyle style : {psDash, psDot, psDashDot, psDashDotDot}) {
        for (TBkMode mode : {bkOpaque, bkTransparent}) {
            SCOPED_TRACE(testing::Message() << "style " << style << " mode " << mode);
            auto bitmap = WhiteBitmap(120, 10);
            TCanvas& canvas = bitmap->Canvas();
            canvas.Pen().SetStyle(style);
            // The brush colour is what an opaque background puts into the gaps, so blue pixels on
            // the line are gaps and black ones are dashes.
            canvas.Brush().SetColor(clBlue);
            canvas.SetBkMode(mode);
            canvas.MoveTo(0, 5);
            canvas.LineTo(100, 5);
            QImage image = bitmap->Image();
            QRect line(0, 5, 100, 1);
            int ink = CountColor(image, kBlack, line);
            int gaps = CountColor(image, kBlue, line);
            // Both dashes and gaps must occur within the 100 pixels, and the pattern starts with a
            // dash on the first one.
            EXPECT_GT(ink, 0);
            EXPECT_LT(ink, 100);
            EXPECT_EQ(image.pixel(0, 5), kBlack);
            if (mode == bkOpaque) {
                EXPECT_EQ(ink + gaps, 100);
            } else {
                EXPECT_EQ(gaps, 0);
                EXPECT_EQ(CountColor(image, kWhite, line), 100 - ink);
            }
        }
    }
}

TEST(CanvasLines, WidePensDrawSolidWhateverTheirStyle) {
    auto bitmap = WhiteBitmap(120, 10);
    TCanvas& canvas = bitmap->Canvas();
    canvas.Pen().SetStyle(psDash);
    canvas.Pen().SetWidth(3);
    // Dashes apply to thin pens. At width 3 the middle row is black without a break from x = 10 to
    // 99, which makes 90 pixels.
    canvas.MoveTo(10, 5);
    canvas.LineTo(100, 5);
    EXPECT_EQ(CountColor(bitmap->Image(), kBlack, QRect(10, 5, 90, 1)), 90);
}

TEST(CanvasLines, ClearPenDrawsNothingAndXorInverts) {
    auto bitmap = WhiteBitmap(20, 20);
    TCanvas& canvas = bitmap->Canvas();
    canvas.Pen().SetStyle(psClear);
    canvas.MoveTo(0, 5);
    canvas.LineTo(20, 5);
    EXPECT_TRUE(InkBounds(bitmap->Image()).isNull());

    canvas.Pen().SetStyle(psSolid);
    // White over white gives black under exclusive-or, and black gives white again. The lines
    // cover x = 0 to 9 and 5 to 14, so the shared 5 to 9 are inverted twice and end white. Black
    // remains at 0 to 4 and 10 to 14, 10 pixels in all.
    canvas.Pen().SetColor(clWhite);
    canvas.Pen().SetMode(pmXor);
    canvas.MoveTo(0, 5);
    canvas.LineTo(10, 5);
    canvas.MoveTo(5, 5);
    canvas.LineTo(15, 5);
    // The exclusive-or stays with its line: a red fill afterwards on white is red, not
    // the cyan an exclusive-or would give.
    canvas.Brush().SetColor(clRed);
    canvas.FillRect(Rect(16, 5, 18, 6));
    QImage image = bitmap->Image();
    EXPECT_EQ(CountColor(image, kBlack), 10);
    EXPECT_EQ(image.pixel(7, 5), kWhite);
    EXPECT_EQ(image.pixel(17, 5), qRgb(255, 0, 0));
}

TEST(CanvasAreas, FillRectAndRectangleLeaveOutRightAndBottom) {
    auto bitmap = WhiteBitmap(40, 40);
    TCanvas& canvas = bitmap->Canvas();
    canvas.Brush().SetColor(clRed);
    // Right and bottom are exclusive: x runs from 5 to 14 and y from 5 to 11, so 10 by 7 pixels
    // are filled.
    canvas.FillRect(Rect(5, 5, 15, 12));
    QImage image = bitmap->Image();
    EXPECT_EQ(InkBounds(image), QRect(QPoint(5, 5), QPoint(14, 11)));
    EXPECT_EQ(CountColor(image, kRed), 10 * 7);

    canvas.Brush().SetColor(clBlue);
    // The shape covers x = 20 to 29 and y = 20 to 25, outline included. The outline takes two rows
    // of 10 and two columns of 4, 28 pixels, and leaves 8 by 4 for the brush.
    canvas.Rectangle(20, 20, 30, 26);
    image = bitmap->Image();
    EXPECT_EQ(CountColor(image, kBlack), 2 * 10 + 2 * 4);
    EXPECT_EQ(CountColor(image, kBlue), 8 * 4);
    EXPECT_EQ(image.pixel(29, 25), kBlack);
    EXPECT_EQ(image.pixel(30, 26), kWhite);

    // A clear style and the colour clNone both mean no fill. The image taken before these two
    // calls is the reference, so a single changed pixel fails the check.
    canvas.Brush().SetStyle(bsClear);
    canvas.FillRect(Rect(0, 0, 40, 40));
    canvas.Brush().SetStyle(bsSolid);
    canvas.Brush().SetColor(clNone);
    canvas.FillRect(Rect(0, 0, 40, 40));
    EXPECT_TRUE(SamePixels(bitmap->Image(), image));
}

TEST(CanvasAreas, ABrushBitmapRepeatsFromTheDeviceOrigin) {
    // Two red pixels on the diagonal; the other two keep the white of a new bitmap. Half of any
    // evenly sized area is therefore red.
    TBitmap pattern(2, 2);
    pattern.Canvas().SetPixels(0, 0, clRed);
    pattern.Canvas().SetPixels(1, 1, clRed);
    // The same calls are made directly on the bitmap and through a recording that is replayed onto
    // it, and both must give the same pixels.
    for (bool recorded : {false, true}) {
        SCOPED_TRACE(recorded ? "recorded and replayed" : "drawn");
        auto bitmap = WhiteBitmap(20, 20);
        TMetafileCanvas recording(20, 20);
        TCanvas& canvas = recorded ? static_cast<TCanvas&>(recording) : bitmap->Canvas();
        // Colour and style give way to the bitmap.
        canvas.Brush().SetColor(clBlue);
        canvas.Brush().SetStyle(bsClear);
        canvas.Brush().SetBitmap(&pattern);
        canvas.FillRect(Rect(3, 4, 9, 8));
        canvas.Pen().SetStyle(psClear);
        canvas.Rectangle(11, 11, 15, 15);
        // Without the bitmap the brush is back to its own colour and style. The style is clear, so
        // the next fill leaves nothing, and the check for zero blue pixels covers this too.
        canvas.Brush().SetBitmap(nullptr);
        canvas.FillRect(Rect(16, 16, 18, 18));
        if (recorded) {
            recording.Replay(bitmap->Canvas());
        }
        QImage image = bitmap->Image();
        // Half of the 6 by 4 fill and half of the 4 by 4 rectangle: 12 + 8 = 20. The rectangle
        // counts in full because its clear pen leaves no outline and the brush reaches the edges.
        EXPECT_EQ(CountColor(image, kRed), 6 * 4 / 2 + 4 * 4 / 2);
        // Red where x and y have the same parity, whatever the rectangle's own corner.
        EXPECT_EQ(image.pixel(3, 5), kRed);
        EXPECT_EQ(image.pixel(4, 4), kRed);
        EXPECT_EQ(image.pixel(3, 4), kWhite);
        EXPECT_EQ(image.pixel(11, 11), kRed);
        EXPECT_EQ(CountColor(image, kBlue), 0);
    }
}

TEST(CanvasText, TheCellStartsAtThePointGiven) {
    auto bitmap = WhiteBitmap(200, 60);
    TCanvas& canvas = bitmap->Canvas();
    UseFont(canvas, 20);
    canvas.Brush().SetStyle(bsClear);
    canvas.TextOut(30, 10, "H\xF3g"); // "Hуg": capitals' tops and descenders
    QRect ink = InkBounds(bitmap->Image());
    int height = canvas.TextHeight("H");
    // The bounds are loose because glyphs differ between fonts. The top of the capital may sit up
    // to a third of the cell below its edge, while the descender has to come within 4 pixels of
    // the bottom.
    EXPECT_GE(ink.top(), 10);
    EXPECT_LE(ink.top(), 10 + height / 3);
    EXPECT_LT(ink.bottom(), 10 + height);
    EXPECT_GE(ink.bottom(), 10 + height - 4);
    EXPECT_GE(ink.left(), 30);
    EXPECT_LE(ink.right(), 30 + canvas.TextWidth("H\xF3g"));
    // Drawing text moves the pen to the right by the text's width and keeps its y.
    EXPECT_EQ(canvas.PenPos(), Point(30 + canvas.TextWidth("H\xF3g"), 10));
}

TEST(CanvasText, OpaqueBackgroundFillsTheCell) {
    for (TBkMode mode : {bkOpaque, bkTransparent}) {
        SCOPED_TRACE(mode);
        auto bitmap = WhiteBitmap(120, 40);
        TCanvas& canvas = bitmap->Canvas();
        UseFont(canvas);
        canvas.Brush().SetColor(clRed);
        canvas.SetBkMode(mode);
        canvas.TextOut(10, 5, "Ab c");
        QImage image = bitmap->Image();
        QRect cell(10, 5, canvas.TextWidth("Ab c"), canvas.TextHeight("Ab c"));
        // With an opaque background the cell is filled to its edges, so the ink bounds equal it
        // exactly. The glyphs cover less than half of it, so most pixels stay red.
        if (mode == bkOpaque) {
            EXPECT_EQ(InkBounds(image), cell);
            EXPECT_GT(CountColor(image, kRed, cell), cell.width() * cell.height() / 2);
        } else {
            EXPECT_EQ(CountColor(image, kRed), 0);
            EXPECT_TRUE(cell.contains(InkBounds(image)));
        }
    }
}

TEST(CanvasText, BrushStyleSetsTheBackgroundModeUntilSetBkMode) {
    auto bitmap = WhiteBitmap(10, 10);
    TCanvas& canvas = bitmap->Canvas();
    EXPECT_EQ(canvas.BkMode(), bkOpaque);
    // Setting the brush style to clear also switches the background mode. A later SetBkMode
    // overrides that without changing the brush, so the order of the two calls matters.
    canvas.Brush().SetStyle(bsClear);
    EXPECT_EQ(canvas.BkMode(), bkTransparent);
    canvas.SetBkMode(bkOpaque);
    EXPECT_EQ(canvas.BkMode(), bkOpaque);
    canvas.Brush().SetStyle(bsSolid);
    canvas.SetBkMode(bkTransparent);
    EXPECT_EQ(canvas.BkMode(), bkTransparent);
}

TEST(CanvasText, TextRectClipsToItsRectangle) {
    auto bitmap = WhiteBitmap(200, 40);
    TCanvas& canvas = bitmap->Canvas();
    UseFont(canvas, 14);
    canvas.Brush().SetStyle(bsClear);
    // The text starts at (15, 5), to the left of and above the rectangle, and is wider than it.
    // Ink must therefore reach columns 20 and 59, the last one inside, but go no further.
    canvas.TextRect(Rect(20, 8, 60, 18), 15, 5, "WWWWWWWW");
    QRect ink = InkBounds(bitmap->Image());
    ASSERT_FALSE(ink.isNull());
    EXPECT_TRUE(QRect(QPoint(20, 8), QPoint(59, 17)).contains(ink));
    EXPECT_EQ(ink.left(), 20);
    EXPECT_EQ(ink.right(), 59);
}

TEST(CanvasText, DrawingFollowsTheMeasuredAdvances) {
    // Text drawn whole equals its characters drawn one by one at the measured widths,
    // so nothing (kerning, shaping) moves a character away from where lines are broken.
    const char* texts[] = {"AVAWAY To", "\xD2\xE5\xF1\xF2 \xC3\xC4", "ff fi, 1.0"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        auto whole = WhiteBitmap(240, 30);
        auto oneByOne = WhiteBitmap(240, 30);
        for (TBitmap* b : {whole.get(), oneByOne.get()}) {
            UseFont(b->Canvas(), 12);
            b->Canvas().Brush().SetStyle(bsClear);
            // The extra pixel has to be part of both ways of drawing, as the single characters are
            // placed by measured widths that include it.
            b->Canvas().SetTextCharacterExtra(1);
        }
        whole->Canvas().TextOut(5, 5, text);
        int x = 5;
        for (const char* c = text; *c; ++c) {
            // One byte is one character here, so the Cyrillic text can be walked byte by byte as
            // well.
            oneByOne->Canvas().TextOut(x, 5, std::string_view(c, 1));
            x += oneByOne->Canvas().TextWidth(std::string_view(c, 1));
        }
        EXPECT_TRUE(SamePixels(whole->Image(), oneByOne->Image()));
        EXPECT_EQ(x - 5, whole->Canvas().TextWidth(text));
    }
}

TEST(CanvasText, CharacterExtraAddsAfterEveryCharacter) {
    auto bitmap = WhiteBitmap(10, 10);
    TCanvas& canvas = bitmap->Canvas();
    UseFont(canvas);
    int plain = canvas.TextWidth("abc");
    canvas.SetTextCharacterExtra(3);
    // The extra follows the last character too: three characters at 3 pixels add 9, not 6. An
    // empty text gets none.
    EXPECT_EQ(canvas.TextWidth("abc"), plain + 9);
    EXPECT_EQ(canvas.TextWidth(""), 0);
}

TEST(CanvasText, JustificationFillsTheWidth) {
    // The no-break space counts as a blank for justification, so this line has two.
    const std::string line = "one two\xA0three";
    const int width = 220;
    auto justified = WhiteBitmap(300, 30);
    auto expected = WhiteBitmap(300, 30);
    TCanvas& canvas = justified->Canvas();
    UseFont(canvas);
    canvas.Brush().SetStyle(bsClear);
    // The missing width is measured before justification is set and is then shared among the two
    // blanks.
    int extra = width - canvas.TextWidth(line);
    canvas.SetTextJustification(extra, 2);
    canvas.TextOut(10, 5, line);
    canvas.SetTextJustification(0, 0);
    // The same words placed by hand: the extra split 1 pixel more to the first blank.
    TCanvas& words = expected->Canvas();
    UseFont(words);
    words.Brush().SetStyle(bsClear);
    int blank = words.TextWidth(" ");
    int x = 10;
    words.TextOut(x, 5, "one");
    // An odd remainder goes to the first blank: an extra of 101 would be split into 51 here and 50
    // at the second.
    x += words.TextWidth("one") + blank + (extra + 1) / 2;
    words.TextOut(x, 5, "two");
    x += words.TextWidth("two") + blank + extra / 2;
    words.TextOut(x, 5, "three");
    EXPECT_EQ(x + words.TextWidth("three"), 10 + width);
    EXPECT_TRUE(SamePixels(justified->Image(), expected->Image()));
    // Measuring leaves the justification out, and it ends with (0, 0).
    EXPECT_EQ(canvas.TextWidth(line), width - extra);
}

TEST(CanvasText, EscapementTurnsTheCellAroundItsTopLeftCorner) {
    auto bitmap = WhiteBitmap(100, 160);
    TCanvas& canvas = bitmap->Canvas();
    UseFont(canvas, 12);
    // Escapement is given in tenths of a degree, counterclockwise, so 900 is a quarter turn and
    // the text runs upwards.
    canvas.Font().SetEscapement(900);
    // The opaque red background fills the whole turned cell, so the ink bounds can be compared
    // with it exactly instead of with the glyphs.
    canvas.Brush().SetColor(clRed);
    canvas.TextOut(40, 140, "Rotated");
    // The text is measured upright again, so width is its length and height the line height. In
    // the turned cell the two change places.
    canvas.Font().SetEscapement(0);
    int width = canvas.TextWidth("Rotated");
    int height = canvas.TextHeight("Rotated");
    // Running upwards from (40, 140), the cell's top edge on the left.
    EXPECT_EQ(InkBounds(bitmap->Image()), QRect(40, 140 - width, height, width));
}

TEST(CanvasText, RightToLeftReadingReordersNeutralsAndMirrors) {
    // The second text is the first as it should look from left to right. Under right-to-left
    // reading a full stop at the end moves to the left and a bracket is also mirrored, while Latin
    // and Cyrillic words keep their letter order. Marks between two words of the same direction
    // stay, as in "x - y", but a leading number changes sides with the word after it.
    struct Case {
        const char* logical;
        const char* visual;
    } cases[] = {{"abc.", ".abc"},       {"(a", "a)"},
                 {"abc 123", "abc 123"}, {"\xC0\xC1\xC2!", "!\xC0\xC1\xC2"},
                 {"x - y", "x - y"},     {"12 ab,", ",ab 12"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logical);
        auto rtl = WhiteBitmap(120, 30);
        auto ltr = WhiteBitmap(120, 30);
        UseFont(rtl->Canvas());
        UseFont(ltr->Canvas());
        rtl->Canvas().SetRightToLeftReading(true);
        rtl->Canvas().TextOut(5, 5, c.logical);
        ltr->Canvas().TextOut(5, 5, c.visual);
        EXPECT_TRUE(SamePixels(rtl->Image(), ltr->Image()));
    }
}

TEST(CanvasText, MultiLineExtentTakesTheWidestLine) {
    auto bitmap = WhiteBitmap(10, 10);
    TCanvas& canvas = bitmap->Canvas();
    UseFont(canvas);
    int h = canvas.TextHeight("x");
    // A carriage return with a line feed is one break, and either alone is one as well, so
    // "a\nb\rc" has three lines. A break at the end opens an empty line that still counts towards
    // the height.
    struct Case {
        std::string text;
        int lines;
    } cases[] = {{"short", 1}, {"short\r\nmuch longer line", 2}, {"a\nb\rc", 3}, {"a\r\n", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TSize extent = canvas.MultiLineTextExtent(c.text);
        EXPECT_EQ(extent.cy, c.lines * h);
    }
    EXPECT_EQ(canvas.MultiLineTextExtent("short\r\nmuch longer line").cx,
              canvas.TextWidth("much longer line"));
}

TEST(CanvasClip, RegionsLimitDrawingAndRectVisible) {
    auto bitmap = WhiteBitmap(100, 100);
    TCanvas& canvas = bitmap->Canvas();
    EXPECT_EQ(canvas.ClipRect(), Rect(0, 0, 100, 100));
    // The right edge is exclusive, so a rectangle starting at x = 100 lies just outside a bitmap
    // 100 pixels wide.
    EXPECT_FALSE(canvas.RectVisible(Rect(100, 0, 120, 10)));
    canvas.IntersectClipRect(Rect(10, 10, 60, 60));
    // Saved before the hole is cut, so that restoring it later brings back the plain 50 by 50
    // area.
    std::optional<QRegion> saved = canvas.ClipRegion();
    canvas.ExcludeClipRect(Rect(20, 20, 40, 40));
    EXPECT_TRUE(canvas.RectVisible(Rect(50, 50, 70, 70)));
    EXPECT_FALSE(canvas.RectVisible(Rect(60, 60, 70, 70)));
    EXPECT_FALSE(canvas.RectVisible(Rect(25, 25, 35, 35)));
    // ClipRect gives the bounds of the region, which a hole in the middle does not change, whereas
    // RectVisible looks at the region itself.
    EXPECT_EQ(canvas.ClipRect(), Rect(10, 10, 60, 60));
    canvas.Brush().SetColor(clRed);
    canvas.FillRect(Rect(0, 0, 100, 100));
    QImage image = bitmap->Image();
    // The clip area less its hole: 2500 - 400 = 2100 pixels, although the fill covers the whole
    // bitmap.
    EXPECT_EQ(CountColor(image, kRed), 50 * 50 - 20 * 20);
    canvas.SetClipRegion(saved);
    EXPECT_TRUE(canvas.RectVisible(Rect(25, 25, 35, 35)));
    // No region means no clipping beyond the bitmap itself, so the same fill now reaches all 10000
    // pixels.
    canvas.SetClipRegion(std::nullopt);
    canvas.FillRect(Rect(0, 0, 100, 100));
    EXPECT_EQ(CountColor(bitmap->Image(), kRed), 100 * 100);
}

TEST(CanvasClip, APainterCanvasKeepsThePaintersClip) {
    QImage image(100, 100, QImage::Format_RGB32);
    image.fill(kWhite);
    {
        QPainter painter(&image);
        painter.setClipRect(0, 0, 50, 50);
        TPainterCanvas canvas(painter);
        EXPECT_FALSE(canvas.RectVisible(Rect(60, 0, 70, 10)));
        EXPECT_TRUE(canvas.RectVisible(Rect(40, 40, 70, 70)));
        EXPECT_EQ(canvas.ClipRect(), Rect(0, 0, 50, 50));
        // The canvas's clip is combined with the painter's: 10 to 100 within 0 to 50 leaves 10 to
        // 49, hence the 40 by 40 red square at the end.
        canvas.IntersectClipRect(Rect(10, 10, 100, 100));
        canvas.Brush().SetColor(clRed);
        canvas.FillRect(Rect(0, 0, 100, 100));
        // Once the fill is done the painter has its own clip back, not the narrower one of the
        // canvas, so code that goes on using the painter is not affected.
        EXPECT_TRUE(painter.hasClipping());
        EXPECT_EQ(painter.clipBoundingRect().toRect(), QRect(0, 0, 50, 50));
    }
    EXPECT_EQ(InkBounds(image), QRect(10, 10, 40, 40));
}

TEST(CanvasImages, StretchDrawScalesWithoutSmoothing) {
    TBitmap source;
    source.SetSize(2, 2);
    source.Canvas().SetPixels(0, 0, clRed);
    source.Canvas().SetPixels(1, 1, clBlue);
    auto bitmap = WhiteBitmap(20, 20);
    // Two pixels stretched to eight make each source pixel a 4 by 4 block. Exactly 16 pixels of
    // the pure colour in a block show that no edge was blended.
    bitmap->Canvas().StretchDraw(Rect(4, 4, 12, 12), source);
    bitmap->Canvas().Draw(14, 14, source);
    QImage image = bitmap->Image();
    EXPECT_EQ(CountColor(image, kRed, QRect(4, 4, 4, 4)), 16);
    EXPECT_EQ(CountColor(image, kBlue, QRect(8, 8, 4, 4)), 16);
    EXPECT_EQ(CountColor(image, kWhite, QRect(8, 4, 4, 4)), 16);
    EXPECT_EQ(InkBounds(image), QRect(QPoint(4, 4), QPoint(15, 15)));
    EXPECT_EQ(bitmap->Canvas().Pixels(14, 14), clRed);
    EXPECT_EQ(bitmap->Canvas().Pixels(15, 15), clBlue);
    // Column 20 is just past a bitmap 20 pixels wide, and reading outside gives -1 instead of a
    // colour.
    EXPECT_EQ(bitmap->Canvas().Pixels(20, 0), -1);
}

TEST(CanvasImages, CopyRectTakesPixelsOfAnotherCanvas) {
    auto source = WhiteBitmap(10, 10);
    source->Canvas().Brush().SetColor(clRed);
    source->Canvas().FillRect(Rect(2, 2, 4, 4));
    auto target = WhiteBitmap(10, 10);
    // The red 2 by 2 area is copied into a rectangle twice its size, so CopyRect stretches as
    // well: 16 red pixels.
    target->Canvas().CopyRect(Rect(0, 0, 4, 4), source->Canvas(), Rect(2, 2, 4, 4));
    EXPECT_EQ(InkBounds(target->Image()), QRect(0, 0, 4, 4));
    EXPECT_EQ(CountColor(target->Image(), kRed), 16);
    // Within one canvas, as cropping an exported page does.
    source->Canvas().CopyRect(Rect(0, 0, 2, 2), source->Canvas(), Rect(2, 2, 4, 4));
    // Two red 2 by 2 squares now touch at a corner, the copy at (0, 0) and the original at (2, 2).
    // Together they span 4 by 4 but hold 8 red pixels.
    EXPECT_EQ(InkBounds(source->Image()), QRect(0, 0, 4, 4));
    EXPECT_EQ(CountColor(source->Image(), kRed), 8);
}

TEST(CanvasImages, MetafilesDrawAPlaceholder) {
    // An enhanced metafile header of 2.54 x 1.27 cm (96 x 48 pixels).
    std::vector<std::uint8_t> emf(88, 0);
    // Writes a 32-bit value with its lowest byte first, whatever the byte order of the machine.
    auto put = [&emf](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            emf[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
        }
    };
    put(0, 1);
    put(4, 88);
    // The size is in hundredths of a millimetre: 2540 is 25.4 mm, one inch, which gives 96 pixels
    // at 96 per inch. Half of that gives 48.
    put(32, 2540);
    put(36, 1270);
    put(40, 0x464D4520);
    TMemoryStream stream;
    stream.WriteBuffer(emf.data(), static_cast<std::int64_t>(emf.size()));
    // Writing leaves the position at the end, so it is set back for the load to find the header.
    stream.SetPosition(0);
    TMetafile metafile;
    metafile.LoadFromStream(stream);
    EXPECT_EQ(metafile.Width(), 96);
    EXPECT_EQ(metafile.Height(), 48);
    auto bitmap = WhiteBitmap(40, 40);
    // The data is a header without drawing records, so the ink found can come only from the
    // placeholder. It fills the target up to its exclusive edges, x = 5 to 34 and y = 5 to 24,
    // with grey at its corner.
    bitmap->Canvas().StretchDraw(Rect(5, 5, 35, 25), metafile);
    QImage image = bitmap->Image();
    EXPECT_EQ(InkBounds(image), QRect(QPoint(5, 5), QPoint(34, 24)));
    EXPECT_EQ(image.pixel(5, 5), qRgb(128, 128, 128));
}

TEST(CanvasImages, MonochromeBitmapsHoldBlackAndWhite) {
    TBitmap bitmap;
    bitmap.SetSize(20, 10);
    bitmap.SetMonochrome(true);
    // Colours are reduced to the nearer of the two: dark maroon becomes black and bright yellow
    // white. Reading a pixel back gives the reduced colour, not the one drawn.
    bitmap.Canvas().Brush().SetColor(clMaroon);
    bitmap.Canvas().FillRect(Rect(0, 0, 10, 10));
    bitmap.Canvas().Brush().SetColor(clYellow);
    bitmap.Canvas().FillRect(Rect(10, 0, 20, 10));
    QImage image = bitmap.Image();
    EXPECT_EQ(image.pixel(5, 5), kBlack);
    EXPECT_EQ(image.pixel(15, 5), kWhite);
    EXPECT_EQ(bitmap.Canvas().Pixels(5, 5), clBlack);
}

TEST(CanvasImages, ResizingKeepsPixelsAndFillsWithTheBrush) {
    TBitmap bitmap;
    bitmap.SetSize(4, 4);
    bitmap.Canvas().SetPixels(3, 3, clRed);
    bitmap.Canvas().Brush().SetColor(clBlue);
    // The brush colour at the time of resizing fills the added area alone: 30 - 16 = 14 blue
    // pixels. The old 4 by 4 pixels stay in the top left corner, including the white ones that
    // were not drawn on.
    bitmap.SetSize(6, 5);
    QImage image = bitmap.Image();
    EXPECT_EQ(image.pixel(3, 3), kRed);
    EXPECT_EQ(image.pixel(0, 0), kWhite);
    EXPECT_EQ(image.pixel(5, 4), kBlue);
    EXPECT_EQ(CountColor(image, kBlue), 6 * 5 - 4 * 4);
}
