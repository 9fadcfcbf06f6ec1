// Views drawn into a bitmap as prepared-page drawing does, checked by pixel: frames,
// lines, pictures and the placement of text.
#include <gtest/gtest.h>

#include "platform/gui/Bitmaps.h"
#include "platform/gui/MetafileCanvas.h"
#include "report/QV_Class_Views.h"
#include "report/QV_State.h"
#include "tests/report/ReportTestSupport.h"

namespace {

class ViewDrawing : public ReportFixture {
protected:
    ViewDrawing() : bitmap(240, 240) {
        Engine.RunTime = true;
        Clear(clWhite);
    }

    void Clear(TColor color) {
        bitmap.Canvas().Brush().SetColor(color);
        bitmap.Canvas().FillRect(Rect(0, 0, 240, 240));
    }
    TColor At(int x, int y) { return bitmap.Canvas().Pixels(x, y); }
    // The frame of a view drawn alone.
    void DrawFrame(TqvView& view) {
        view.Canvas = &bitmap.Canvas();
        view.ScaleCoords();
        view.DrawBackground();
        view.DrawFrame();
        view.RestoreCoords();
    }
    // The first and last columns holding ink other than white, or -1.
    std::pair<int, int> InkColumns() {
        int first = -1;
        int last = -1;
        for (int x = 0; x < 240; ++x) {
            for (int y = 0; y < 240; ++y) {
                if (At(x, y) != clWhite) {
                    first = first < 0 ? x : first;
                    last = x;
                    break;
                }
            }
        }
        return {first, last};
    }
    int FirstInkRow() {
        for (int y = 0; y < 240; ++y) {
            for (int x = 0; x < 240; ++x) {
                if (At(x, y) != clWhite) {
                    return y;
                }
            }
        }
        return -1;
    }

    // A text object of these bounds, alignment and text drawn onto the bitmap.
    void DrawText(TqvMemoView& memo, const TRect& bounds, int alignment, const std::string& text) {
        memo.SetBounds(bounds.Left, bounds.Top, bounds.Width(), bounds.Height());
        memo.Alignment = alignment;
        memo.Memo.SetText(text);
        memo.Draw(&bitmap.Canvas());
    }

    TBitmap bitmap;
};

} // namespace

TEST_F(ViewDrawing, FrameBitsDrawTheirSidesOnly) {
    TqvView view;
    view.SetBounds(10, 20, 50, 30);
    view.FrameTyp = kFrameRight | kFrameBottom;
    DrawFrame(view);
    EXPECT_EQ(At(60, 20), clBlack); // right side from the top ...
    EXPECT_EQ(At(60, 49), clBlack);
    EXPECT_EQ(At(10, 50), clBlack); // ... bottom side from the left
    EXPECT_EQ(At(59, 50), clBlack);
    EXPECT_EQ(At(10, 30), clWhite); // no left side
    EXPECT_EQ(At(30, 20), clWhite); // no top side
    EXPECT_EQ(At(30, 35), clWhite); // no fill
}

TEST_F(ViewDrawing, WideDashedFramesAreOnePixelLinesSideBySide) {
    TqvView view;
    view.SetBounds(20, 50, 100, 40);
    view.FrameTyp = kFrameTop;
    view.FrameStyle = psDash;
    view.FrameWidth = 3;
    DrawFrame(view);
    for (int y : {49, 50, 51}) {
        SCOPED_TRACE(y);
        EXPECT_EQ(At(21, y), clBlack);
        EXPECT_EQ(At(40, y), clWhite); // the gap of the dash pattern
    }
    EXPECT_EQ(At(21, 48), clWhite);
    EXPECT_EQ(At(21, 52), clWhite);
}

TEST_F(ViewDrawing, DoubleFramesKeepTheFillBetweenTheirLines) {
    Clear(clSilver);
    TqvView view;
    view.SetBounds(20, 50, 100, 40);
    view.FrameTyp = kFrameTop;
    view.FrameStyle = kFrameStyleDouble;
    DrawFrame(view);
    EXPECT_EQ(At(60, 49), clBlack);
    EXPECT_EQ(At(60, 50), clSilver); // no fill: nothing between the lines
    EXPECT_EQ(At(60, 51), clBlack);
    EXPECT_EQ(At(60, 70), clSilver); // and no background

    view.FillColor = clLime;
    DrawFrame(view);
    EXPECT_EQ(At(60, 50), clLime);
    EXPECT_EQ(At(60, 70), clLime);
}

TEST_F(ViewDrawing, LinesFollowTheirShape) {
    struct Case {
        int width;
        int height;
        TPoint inked;
        TPoint blank;
        std::uint16_t frame;
    };
    const Case cases[] = {
        {100, 5, {109, 10}, {50, 11}, kFrameTop},  // horizontal along the top
        {5, 100, {10, 109}, {11, 50}, kFrameLeft}, // vertical along the left edge
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        Clear(clWhite);
        TqvLineView line;
        line.SetBounds(10, 10, c.width, c.height);
        line.Draw(&bitmap.Canvas());
        EXPECT_EQ(At(10, 10), clBlack);
        EXPECT_EQ(At(c.inked.X, c.inked.Y), clBlack);
        EXPECT_EQ(At(c.blank.X, c.blank.Y), clWhite);
        EXPECT_EQ(line.FrameTyp, c.frame);
    }
}

TEST_F(ViewDrawing, KeptAspectPicturesFillTheWidthAtTheTopOrCentred) {
    auto image = std::make_unique<TBitmap>(100, 50);
    image->Canvas().Brush().SetColor(clRed);
    image->Canvas().FillRect(Rect(0, 0, 100, 50));
    TqvPictureView picture;
    picture.Picture.SetGraphic(std::move(image));
    picture.SetBounds(0, 0, 200, 200);
    struct Case {
        bool centred;
        int top;
    };
    for (const Case& c : {Case{false, 0}, Case{true, 50}}) {
        SCOPED_TRACE(c.centred);
        Clear(clWhite);
        picture.Flags = kFlagStretched | 4 | (c.centred ? 2 : 0);
        picture.Draw(&bitmap.Canvas());
        EXPECT_EQ(At(0, c.top), clRed);
        EXPECT_EQ(At(199, c.top + 99), clRed);
        EXPECT_EQ(At(100, c.top + 100), clWhite);
        if (c.top > 0) {
            EXPECT_EQ(At(100, c.top - 1), clWhite);
        }
    }
}

TEST_F(ViewDrawing, TextIsPlacedByItsAlignment) {
    TqvMemoView memo;
    memo.SetBounds(20, 20, 200, 100);
    memo.Memo.Add("Mm");
    auto inkFor = [&](int alignment) {
        Clear(clWhite);
        memo.Alignment = alignment;
        memo.Draw(&bitmap.Canvas());
        return InkColumns();
    };
    auto left = inkFor(0);
    int textWidth = bitmap.Canvas().TextWidth("Mm"); // in the font the text was drawn with
    auto right = inkFor(kAlignRight);
    auto centre = inkFor(kAlignCenter);
    ASSERT_GE(left.first, 20);
    int rectWidth = 201; // DrawRect reaches one past the right edge
    int gaps = 2 * memo.GapX;
    EXPECT_EQ(right.first - left.first, rectWidth - 1 - gaps - textWidth);
    EXPECT_EQ(centre.first - left.first, (rectWidth - gaps - textWidth) / 2);

    Clear(clWhite);
    memo.Alignment = 0;
    memo.Memo.SetText("a\r\nb\r\nc");
    memo.Draw(&bitmap.Canvas());
    int top = FirstInkRow();
    Clear(clWhite);
    memo.Alignment = kAlignVCenter;
    memo.Draw(&bitmap.Canvas());
    // Three lines of 15 and both gaps in 101 rows: moved by half the free height.
    EXPECT_EQ(FirstInkRow() - top, (101 - (3 * 15 + 2)) / 2);
}

// An object far taller than the canvas (its height read from a file): its underlines are
// drawn only where the canvas shows them, and there as drawing all of them would.
TEST_F(ViewDrawing, UnderlinesAreDrawnOnlyWhereTheCanvasShowsThem) {
    TqvMemoView memo;
    memo.Flags |= kFlagUnderlines;
    memo.FrameColor = clBlack;
    for (int top : {20, -50'000}) {
        SCOPED_TRACE(top);
        memo.SetBounds(20, top, 200, 100'000);
        TMetafileCanvas shown(240, 240);
        memo.Draw(&shown);
        EXPECT_LT(shown.Records().size(), 100U) << "lines for the 240 rows shown, not 6,666";
        Clear(clWhite);
        memo.Draw(&bitmap.Canvas());
        const QImage direct = bitmap.Image().copy();
        TMetafileCanvas everything;
        memo.Draw(&everything);
        EXPECT_GT(everything.Records().size(), 6'000U);
        Clear(clWhite);
        everything.Replay(bitmap.Canvas());
        EXPECT_TRUE(bitmap.Image() == direct);
        EXPECT_NE(FirstInkRow(), -1);
    }
}

TEST_F(ViewDrawing, JustifiedLinesFillTheWidthExceptAParagraphsLast) {
    TqvMemoView memo;
    DrawText(memo, Bounds(20, 20, 120, 100), kAlignJustify, "aa bb cc dd ee ff gg hh ii jj kk");
    auto inkRight = [&](int top, int bottom) {
        int last = -1;
        for (int y = top; y < bottom; ++y) {
            for (int x = 0; x < 240; ++x) {
                if (At(x, y) != clWhite) {
                    last = std::max(last, x);
                }
            }
        }
        return last;
    };
    int right = 20 + 121 - 1 - memo.GapX; // the last pixel the text may reach
    EXPECT_GE(inkRight(21, 21 + 15), right - 2);
    EXPECT_LT(inkRight(21 + 2 * 15, 21 + 3 * 15), right - 20);
}

TEST_F(ViewDrawing, RotatedTextRunsUpwards) {
    TqvMemoView memo;
    DrawText(memo, Bounds(20, 20, 100, 200), kAlignRotated, "Rotated text");
    auto [first, last] = InkColumns();
    int top = FirstInkRow();
    ASSERT_GE(first, 0);
    EXPECT_LT(last - first, 20);              // one line across ...
    EXPECT_GT(220 - top, 3 * (last - first)); // ... and the text along the height
}
