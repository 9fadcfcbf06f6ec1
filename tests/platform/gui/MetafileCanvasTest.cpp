// The recording canvas: a replay gives the pixels of drawing directly, and the texts
// are listed with their positions.
#include "platform/gui/MetafileCanvas.h"

#include <gtest/gtest.h>

#include "platform/gui/Bitmaps.h"
#include "tests/platform/gui/CanvasTestSupport.h"

namespace {

// A page of everything the report engine draws: frames, dashes, fills, fonts,
// rotated, justified, clipped and right-to-left text, an image.
void DrawScene(TCanvas& canvas) {
    canvas.SetBkMode(bkOpaque);
    canvas.Brush().SetColor(clYellow);
    canvas.FillRect(Rect(10, 10, 190, 60));
    canvas.Pen().SetWidth(3);
    canvas.Pen().SetColor(clNavy);
    canvas.MoveTo(10, 10);
    canvas.LineTo(190, 10);
    canvas.Pen().SetWidth(1);
    canvas.Pen().SetStyle(psDashDot);
    canvas.Brush().SetColor(clSilver);
    // Starts at (190, 10), where the previous LineTo ended, so a recording has to carry the pen
    // position across the changes of pen and brush.
    canvas.LineTo(190, 60);
    canvas.Pen().SetStyle(psSolid);
    canvas.SetBkMode(bkTransparent);
    canvas.Font().SetName("Arial");
    canvas.Font().SetSize(10);
    canvas.Font().SetColor(clMaroon);
    canvas.Font().SetStyle({fsBold, fsUnderline});
    canvas.TextOut(15, 15, "\xC8\xF2\xEE\xE3\xEE: 1 234,50");
    canvas.Font().SetStyle({});
    canvas.SetTextCharacterExtra(1);
    canvas.SetTextJustification(20, 2);
    canvas.TextRect(Rect(15, 35, 120, 50), 15, 35, "one two three four");
    // Justification and extra spacing stay on the canvas until reset, and would otherwise alter
    // the texts that follow.
    canvas.SetTextJustification(0, 0);
    canvas.SetTextCharacterExtra(0);
    canvas.SetRightToLeftReading(true);
    canvas.TextOut(120, 35, "(abc)");
    canvas.SetRightToLeftReading(false);
    // Escapement is in tenths of a degree, so 900 turns the text by 90 degrees and it runs
    // upwards.
    canvas.Font().SetEscapement(900);
    canvas.TextOut(160, 120, "Up");
    canvas.Font().SetEscapement(0);
    // The clip ends at x = 100 and so cuts the rectangle below, which spans 60 to 140.
    canvas.IntersectClipRect(Rect(0, 70, 100, 130));
    canvas.Brush().SetColor(clTeal);
    canvas.Rectangle(60, 80, 140, 125);
    // Lifts the clip; the pixel set at (5, 5) at the end lies above the clip's top of 70 and would
    // be lost.
    canvas.SetClipRegion(std::nullopt);
    TBitmap image;
    image.SetSize(3, 2);
    image.Canvas().SetPixels(1, 1, clRed);
    canvas.StretchDraw(Rect(20, 90, 50, 110), image);
    canvas.SetPixels(5, 5, clGreen);
}

} // namespace

TEST(MetafileCanvas, ReplayGivesThePixelsOfDrawingDirectly) {
    auto direct = WhiteBitmap(200, 140);
    DrawScene(direct->Canvas());
    TMetafileCanvas recording(200, 140);
    DrawScene(recording);
    auto replayed = WhiteBitmap(200, 140);
    recording.Replay(replayed->Canvas());
    EXPECT_TRUE(SamePixels(direct->Image(), replayed->Image()));
    // Two blank bitmaps would also be equal, so this makes sure that something was drawn.
    EXPECT_FALSE(InkBounds(replayed->Image()).isNull());
    // The target's own settings stay as they were.
    EXPECT_EQ(replayed->Canvas().Font().Height(), -11);
    EXPECT_EQ(replayed->Canvas().Pen().Width(), 1);
}

TEST(MetafileCanvas, ReplayKeepsTheTargetsClip) {
    TMetafileCanvas recording;
    recording.Brush().SetColor(clRed);
    recording.FillRect(Rect(0, 0, 40, 40));
    recording.IntersectClipRect(Rect(0, 0, 30, 30));
    recording.FillRect(Rect(0, 0, 40, 40));
    auto target = WhiteBitmap(40, 40);
    target->Canvas().IntersectClipRect(Rect(10, 10, 40, 40));
    recording.Replay(target->Canvas());
    // QRect takes a width and height, so the ink spans 10 to 40. The first fill reaches 40 because
    // it was recorded before the clip to 30; the target's clip cuts it at 10.
    EXPECT_EQ(InkBounds(target->Image()), QRect(10, 10, 30, 30));
    // The clip recorded in the metafile must not stay on the target after the replay.
    EXPECT_EQ(target->Canvas().ClipRect(), Rect(10, 10, 40, 40));
}

TEST(MetafileCanvas, ListsItsTextsWithPositionsAndBounds) {
    TMetafileCanvas recording(300, 200);
    recording.Font().SetSize(10);
    recording.FillRect(Rect(0, 0, 10, 10));
    recording.TextOut(20, 30, "First");
    recording.MoveTo(0, 0);
    recording.LineTo(10, 10);
    recording.TextRect(Rect(50, 60, 70, 80), 45, 60, "Clipped text");
    recording.Font().SetEscapement(900);
    recording.TextOut(100, 150, "Up");
    std::vector<TMetafileText> texts = recording.Texts();
    ASSERT_EQ(texts.size(), 3u);
    int height = recording.TextHeight("x");
    // The escapement goes back to 0 after the texts and height are taken, so the widths below are
    // measured with an unrotated font.
    recording.Font().SetEscapement(0);

    EXPECT_EQ(texts[0].Index, 1);
    EXPECT_EQ(texts[0].Text, "First");
    EXPECT_EQ(texts[0].Position, Point(20, 30));
    EXPECT_EQ(texts[0].Bounds, Bounds(20, 30, recording.TextWidth("First"), height));
    EXPECT_EQ(texts[1].Index, 3);
    // The text starts at 45, but its bounds are cut to the rectangle's left and right edges, 50
    // and 70. The bottom is that of the text, not the rectangle's 80.
    EXPECT_EQ(texts[1].Bounds, Rect(50, 60, 70, 60 + height));
    EXPECT_EQ(texts[2].Index, 4);
    int up = recording.TextWidth("Up");
    // Turned by 90 degrees, the text's width extends upwards from y = 150 and its height to the
    // right from x = 100.
    EXPECT_EQ(texts[2].Bounds, Rect(100, 150 - up, 100 + height, 150));
    EXPECT_EQ(recording.Records().size(), 5u);
    recording.Clear();
    EXPECT_TRUE(recording.Texts().empty());
}

TEST(MetafileCanvas, MeasuresLikeABitmapAndSeesItsBounds) {
    TMetafileCanvas recording(100, 50);
    TBitmap bitmap;
    bitmap.SetSize(8, 8);
    // The cast gives both list elements the type TCanvas*, without which the loop's list has no
    // single type to deduce.
    for (TCanvas* canvas : {static_cast<TCanvas*>(&recording), &bitmap.Canvas()}) {
        canvas->Font().SetName("Arial");
        canvas->Font().SetSize(12);
    }
    EXPECT_EQ(recording.TextWidth("Measured alike"), bitmap.Canvas().TextWidth("Measured alike"));
    EXPECT_TRUE(recording.IsMetafileCanvas());
    EXPECT_FALSE(bitmap.Canvas().IsMetafileCanvas());
    // Overlapping the 100 x 50 area in part is enough. A rectangle that starts at x = 100 is
    // outside, as the right edge is exclusive.
    EXPECT_TRUE(recording.RectVisible(Rect(90, 40, 120, 60)));
    EXPECT_FALSE(recording.RectVisible(Rect(100, 0, 120, 10)));
    // Constructed without a size, the canvas has no bounds, so even a far-off rectangle counts as
    // visible.
    TMetafileCanvas unbounded;
    EXPECT_TRUE(unbounded.RectVisible(Rect(100000, 100000, 100010, 100010)));
    // Reading pixels has nothing to read, copying from it raises.
    EXPECT_EQ(recording.Pixels(1, 1), -1);
    EXPECT_THROW(bitmap.Canvas().CopyRect(Rect(0, 0, 2, 2), recording, Rect(0, 0, 2, 2)),
                 ECanvasError);
}
