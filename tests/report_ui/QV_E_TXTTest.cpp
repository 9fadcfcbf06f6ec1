// The text export fed directly: placing texts on the grid, empty slots, frames in ASCII and
// box bytes, the DOS code page, page ends, slots out of range, scales, and the filter table.
#include "report_ui/QV_E_TXT.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/core/AnsiText.h"
#include "report_ui/QV_E_CSV.h"
#include "report_ui/QV_E_HTM.h"
#include "report_ui/QV_E_RTF.h"
#include "report_ui/qvRtfExp.h"
#include "tests/report_ui/ExportTestSupport.h"

namespace {

class TextExportTest : public ::testing::Test {
protected:
    // Form feed rows are switched off so that the expected strings hold nothing but text rows; the
    // test of page ends switches them on again.
    TextExportTest() { filter.PageBreaks = false; }

    TqvTextExport filter;
    // This view is left-aligned, so a text's column comes from the x passed to Line and not from
    // the bounds given here.
    std::unique_ptr<TqvMemoView> memo = MakeMemo({0, 0, 100, 14});
};

// Columns are 6.5 units wide at ScaleX 1: x = 33 is column 5, 52 column 8, 130 column 20.
TEST_F(TextExportTest, PlacesTextsOfASlotByTheirColumnsAndTheEndOfThePreviousText) {
    // The texts are fed out of order and come out sorted by x. The ten A's fill columns 5 to 14,
    // so BBB, due at column 8, starts at 15. The gap before C is counted from BBB's own column, 20
    // - (8 + 3) = 9 blanks, which puts C at column 27 and not 20. In the second row "row" is due
    // at column 2, inside "second", and gets no gap.
    FilterFeed feed(filter);
    feed.Page()
        .Line(*memo, 130, 0, "C")
        .Line(*memo, 33, 0, "AAAAAAAAAA")
        .Line(*memo, 52, 0, "BBB")
        .Line(*memo, 0, 14, "second")
        .Line(*memo, 13, 14, "row");
    // The overlapping text follows directly; the third is placed after column 8 + 3.
    EXPECT_EQ(feed.Finish(), "     AAAAAAAAAABBB         C\r\n"
                             "secondrow\r\n");
}

// Both texts are due at column 13 / 6.5 = 2. A new text goes in front of one already at its
// column, and the older one, whose column has then been passed, follows without a gap.
TEST_F(TextExportTest, OfEqualColumnsTheLaterTextComesFirst) {
    FilterFeed feed(filter);
    feed.Page().Line(*memo, 13, 0, "first").Line(*memo, 13, 0, "later");
    EXPECT_EQ(feed.Finish(), "  laterfirst\r\n");
}

// The right edge is column 130 / 6.5 = 20, so "Text" starts at 20 - 4 = 16 and "Te" at 20 - 2 =
// 18. The x of 60 given with the texts has no effect.
TEST_F(TextExportTest, ARightAlignedTextEndsAtTheRightEdgeOfItsObject) {
    auto right = MakeMemo({40, 0, 130, 14}, "Arial", 10, {}, clBlack, kAlignRight);
    // Right and vertically centred is right-aligned too.
    auto centred = MakeMemo({40, 14, 130, 28}, "Arial", 10, {}, clBlack, kAlignRight | 8);
    FilterFeed feed(filter);
    feed.Page().Line(*right, 60, 0, "Text").Line(*centred, 60, 14, "Te");
    EXPECT_EQ(feed.Finish(), std::string(16, ' ') + "Text\r\n" + std::string(18, ' ') + "Te\r\n");
}

// A slot is 14 units high, so y = 42 is slot 3 and y = 56 is slot 4. With KillEmptyLines the slots
// 1 and 2, which hold no text, are dropped, but slot 3 keeps its blank row because an empty text
// was placed there. Without it, slots 1 to 3 give three blank rows.
TEST_F(TextExportTest, EmptySlotsGiveRowsOnlyBeforeTheLastTextAndWithoutKillEmptyLines) {
    for (bool kill : {true, false}) {
        SCOPED_TRACE(kill ? "KillEmptyLines" : "empty lines kept");
        TqvTextExport text;
        text.PageBreaks = false;
        text.KillEmptyLines = kill;
        FilterFeed feed(text);
        // Slot 1 is empty, slot 3 holds an empty text, slot 4 the last text.
        feed.Page().Line(*memo, 0, 0, "top").Line(*memo, 0, 42, "").Line(*memo, 0, 56, "end");
        EXPECT_EQ(feed.Finish(), kill ? "top\r\n\r\nend\r\n" : "top\r\n\r\n\r\n\r\nend\r\n");
    }
}

// The second page has no text and still gives its form feed row. The third page's text stands in
// slot 1 with no blank row before it, because KillEmptyLines is on unless a test turns it off.
TEST_F(TextExportTest, EveryPageEndsWithAFormFeedRow) {
    filter.PageBreaks = true;
    FilterFeed feed(filter);
    feed.Page().Line(*memo, 0, 0, "one").Page().Page().Line(*memo, 0, 14, "three");
    EXPECT_EQ(feed.Finish(), "one\r\n\f\r\n\f\r\nthree\r\n\f\r\n");
}

// Four framed objects in two rows and two columns: A (13-52 x 14-28), C (52-91 x 14-28)
// beside it, B and D below them. Their edges are the columns 2, 8 and 14.
struct FrameGrid {
    // The edge columns are 13 / 6.5 = 2, 52 / 6.5 = 8 and 91 / 6.5 = 14. Neighbours have exactly
    // the same coordinate at x = 52 and y = 28, which makes their frame cells coincide.
    std::unique_ptr<TqvMemoView> a = MakeMemo({13, 14, 52, 28});
    std::unique_ptr<TqvMemoView> c = MakeMemo({52, 14, 91, 28});
    std::unique_ptr<TqvMemoView> b = MakeMemo({13, 28, 52, 42});
    std::unique_ptr<TqvMemoView> d = MakeMemo({52, 28, 91, 42});

    // Each call sends one page through a new feed, so a test can change the filter's options and
    // export the same grid again.
    std::string Export(TqvTextExport& filter, bool lowerRow) {
        const int all = kFrameLeft | kFrameRight | kFrameTop | kFrameBottom;
        FilterFeed feed(filter);
        feed.Page().Line(*a, 20, 14, "abc", all).Line(*c, 59, 14, "xyz", all);
        if (lowerRow) {
            feed.Line(*b, 20, 28, "def", all).Line(*d, 59, 28, "uvw", all);
        }
        return feed.Finish();
    }
};

// A bar is drawn one character before its column, so the edges 2, 8 and 14 appear at characters 1,
// 7 and 13, counted from 0. The right edge of A and the left edge of C fall on one cell and give
// one bar. The rules take rows of their own, so one text row becomes three.
TEST_F(TextExportTest, FramesOfObjectsSideBySideShareTheirEdge) {
    filter.ExportFrames = true;
    FrameGrid grid;
    EXPECT_EQ(grid.Export(filter, false), " +-----+-----+ \r\n"
                                          " | abc | xyz | \r\n"
                                          " +-----+-----+ \r\n");
}

// Edges that meet in a cell are joined there. The centre cell gets edges from four objects and
// becomes a cross, \xC5 in box bytes, while ASCII shows each joint as a plus. The middle rule is
// the bottom of A and C and the top of B and D, yet it is written once.
TEST_F(TextExportTest, FramesMeetInTeesAndCrossesInAsciiAndInBoxBytes) {
    filter.ExportFrames = true;
    FrameGrid grid;
    EXPECT_EQ(grid.Export(filter, true), " +-----+-----+ \r\n"
                                         " | abc | xyz | \r\n"
                                         " +-----+-----+ \r\n"
                                         " | def | uvw | \r\n"
                                         " +-----+-----+ \r\n");
    filter.UsePseudographic = true;
    const std::string h(5, '\xC4');
    EXPECT_EQ(grid.Export(filter, true), " \xDA" + h + "\xC2" + h +
                                             "\xBF \r\n"
                                             " \xB3 abc \xB3 xyz \xB3 \r\n"
                                             " \xC3" +
                                             h + "\xC5" + h +
                                             "\xB4 \r\n"
                                             " \xB3 def \xB3 uvw \xB3 \r\n"
                                             " \xC0" +
                                             h + "\xC1" + h + "\xD9 \r\n");
    // Box bytes are DOS bytes already: the conversion leaves them, and converts the text.
    filter.ConvertToOEM = true;
    FilterFeed feed(filter);
    // In the ANSI text the letter Д is byte C4, the same value as the horizontal box line, so the
    // conversion must tell text bytes from frame bytes. No top or bottom edge is passed, hence the
    // single row.
    feed.Page().Line(*grid.a, 20, 14, Utf8ToAnsi("Да"), kFrameLeft | kFrameRight);
    EXPECT_EQ(feed.Finish(), " \xB3 \x84\xA0  \xB3 \r\n");
}

// The first line brings the top rule and the last line the bottom one. No rule comes between the
// texts, since neither line carries an edge there.
TEST_F(TextExportTest, FramesOfAMemoOfTwoLinesCloseAroundBothLines) {
    filter.ExportFrames = true;
    auto framed = MakeMemo({13, 14, 52, 42});
    FilterFeed feed(filter);
    // The text object leaves the bottom line out of its first line and the top out of its
    // last.
    feed.Page()
        .Line(*framed, 20, 14, "one", kFrameLeft | kFrameRight | kFrameTop)
        .Line(*framed, 20, 28, "two", kFrameLeft | kFrameRight | kFrameBottom);
    EXPECT_EQ(feed.Finish(), " +-----+ \r\n"
                             " | one | \r\n"
                             " | two | \r\n"
                             " +-----+ \r\n");
}

// The right edge, 26 / 6.5 = 4, is drawn at character 3, and the text keeps its column, Round(7 /
// 6.5) = 1. There is no bottom rule because that edge is not passed.
TEST_F(TextExportTest, FrameCellsLeftOfTheFirstColumnAreLeftOut) {
    filter.ExportFrames = true;
    auto atEdge = MakeMemo({0, 14, 26, 28});
    FilterFeed feed(filter);
    feed.Page().Line(*atEdge, 7, 14, "ab", kFrameLeft | kFrameRight | kFrameTop);
    // The left cell would be position 0: only the rest of the frame is drawn.
    EXPECT_EQ(feed.Finish(), "---+ \r\n"
                             " ab| \r\n");
}

TEST_F(TextExportTest, ControlBytesOfTheTextAreBlanksThatKeepTheColumnsAlsoWithFrames) {
    // A tab from a log line would move the texts after it in a reader; a frame code would
    // draw a frame. The text after them keeps its column (20).
    for (bool frames : {false, true}) {
        SCOPED_TRACE(frames ? "frames" : "no frames");
        TqvTextExport text;
        text.PageBreaks = false;
        text.ExportFrames = frames;
        FilterFeed feed(text);
        // The literal is split after \x05 because c is a hex digit and would be read as part of
        // the escape. Its nine bytes give nine characters, and eleven more blanks lead to column
        // 20.
        feed.Page()
            .Line(*memo, 0, 0,
                  "a\tb\x05"
                  "c\x0F\r\n\x0C")
            .Line(*memo, 130, 0, "next");
        EXPECT_EQ(feed.Finish(), "a b c               next\r\n");
    }
}

TEST_F(TextExportTest, ConvertsTheRowsToTheDosCodePage) {
    filter.ConvertToOEM = true;
    FilterFeed feed(filter);
    feed.Page().Line(*memo, 0, 0, Utf8ToAnsi("Привет, мир №1"));
    // The split before the 1 keeps that digit out of the \xFC escape. Each ANSI byte becomes one
    // DOS byte, so converting does not move columns.
    EXPECT_EQ(feed.Finish(), "\x8F\xE0\xA8\xA2\xA5\xE2, \xAC\xA8\xE0 \xFC"
                             "1\r\n");
}

// y = 3500 is slot 250, and y = -100 would be a negative slot, so it is taken as slot 0. There
// "above" and "top" are sorted by x: column 0, then column 65 / 6.5 = 10.
TEST_F(TextExportTest, SlotsBeyondThePageGridGrowItAndSlotsAboveItAreTheFirst) {
    FilterFeed feed(filter);
    feed.Page()
        .Line(*memo, 0, 14 * 250, "far below")
        .Line(*memo, 0, -100, "above")
        .Line(*memo, 65, 0, "top");
    EXPECT_EQ(feed.Finish(), "above     top\r\n"
                             "far below\r\n");
    // Slot 250 needs 251 entries. The records of the last page can still be read after Finish,
    // linked through Next in the order of their columns.
    EXPECT_EQ(filter.Lines.size(), 251u);
    EXPECT_EQ(filter.Lines[0]->Text, "above");
    EXPECT_EQ(filter.Lines[0]->Next->Text, "top");
}

// Taken as it is, 1e9 would put x = 130 at column 20,000,000,000, beyond an int, and NaN has no
// column at all. With the fallback to 1 the text stands at column 20.
TEST_F(TextExportTest, ScalesThatAreNoUsableNumbersCountAsOne) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    for (double scale : {0.0, -2.0, 0.001, 1e9, nan, infinity}) {
        SCOPED_TRACE(scale);
        TqvTextExport text;
        text.PageBreaks = false;
        text.ScaleX = scale;
        text.ScaleY = scale;
        FilterFeed feed(text);
        feed.Page().Line(*memo, 130, 14, "x");
        EXPECT_EQ(feed.Finish(), std::string(20, ' ') + "x\r\n");
    }
    // Scales within range: column Round(130 / (6.5 / 2)), slot Round(14 / (14 / 2)).
    filter.ScaleX = 2;
    filter.ScaleY = 2;
    // Empty rows are kept here so that the two rows before the text show its slot, 2.
    filter.KillEmptyLines = false;
    FilterFeed feed(filter);
    feed.Page().Line(*memo, 130, 14, "x");
    EXPECT_EQ(feed.Finish(), "\r\n\r\n" + std::string(40, ' ') + "x\r\n");
}

// y = 21 gives 21 / 14 = 1.5, rounded to slot 2. The 40-character font name is cut to 32, and the
// font's style set becomes a bit mask.
TEST_F(TextExportTest, KeepsTheFontAndPlaceOfEachLine) {
    auto styled =
        MakeMemo({10, 20, 110, 40}, std::string(40, 'F'), 14, {fsBold, fsUnderline}, clRed);
    styled->FillColor = clYellow;
    filter.OnBeginPage();
    filter.OnText({10, 20, 110, 40}, 12, 21, "text", kFrameTop, styled.get());
    // A text may come without a view, so OnText must not read the font or colours through the null
    // pointer.
    filter.OnText({0, 0, 1, 1}, 0, 0, "no view", 0, nullptr);
    ASSERT_NE(filter.Lines[2], nullptr);
    const TqvTextRec& item = *filter.Lines[2];
    EXPECT_EQ(item.X, 12);
    EXPECT_EQ(item.Text, "text");
    EXPECT_EQ(item.FontName, std::string(32, 'F'));
    EXPECT_EQ(item.FontSize, 14);
    EXPECT_EQ(item.FontStyle, 2 | 4);
    EXPECT_EQ(item.FontColor, clRed);
    EXPECT_EQ(item.FontCharset, 1);
    EXPECT_EQ(item.FillColor, clYellow);
    EXPECT_EQ(item.DrawRect.Right, 110);
    EXPECT_EQ(item.FrameTyp, kFrameTop);
}

TEST(ExportFilterTable, EachFilterClassHasItsOwnEntry) {
    // Finds the entry by its description. A null result means either that there is no such entry
    // or that its mask differs.
    auto entry = [](const std::string& mask, const std::string& description) {
        for (const TqvExportFilterEntry& e : ExportFilters()) {
            if (e.Description == description) {
                return e.Mask == mask ? e.Filter : nullptr;
            }
        }
        // The cast gives both return statements the same pointer type, which the lambda's deduced
        // return type requires.
        return static_cast<TqvExportFilter*>(nullptr);
    };
    // Filters may already be registered when this test starts, so the counts are compared with
    // this number and not with zero.
    const std::size_t before = ExportFilters().size();
    {
        // These four are made before the text filter, so a text entry found at this point could
        // only come from one of them.
        TqvCSVExport csv;
        TqvHTMExport htm;
        TqvRTFExport rtf;
        TqvRtfAdvExport grid;
        EXPECT_EQ(entry("*.txt", "ASCII Text file (*.txt)"), nullptr)
            << "the exports built on the text grid are no text filters";
        TqvTextExport text;
        EXPECT_EQ(entry("*.txt", "ASCII Text file (*.txt)"), &text);
        EXPECT_EQ(entry("*.csv", "CSV File (*.csv)"), &csv);
        EXPECT_EQ(entry("*.htm", "HTML file (*.htm)"), &htm);
        EXPECT_EQ(entry("*.rtf", "Rich Text file (*.rtf)"), &rtf);
        EXPECT_EQ(entry("*.rtf", "Rich text file advanced (*.rtf)"), &grid);
        EXPECT_EQ(ExportFilters().size(), before + 5);
        { TqvCSVExport second; }
        EXPECT_EQ(entry("*.csv", "CSV File (*.csv)"), nullptr)
            << "destroying a filter of the class removes the class's entry";
        EXPECT_EQ(entry("*.txt", "ASCII Text file (*.txt)"), &text)
            << "a descendant of the text export leaves the text entry";
    }
    // The first CSV filter is destroyed here after its entry has already gone. The count must
    // return to its start and not fall one below it.
    EXPECT_EQ(ExportFilters().size(), before);
}

} // namespace
