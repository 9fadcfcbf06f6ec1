// The grid RTF export fed directly: the objects of one top edge as one table row of cells
// at their places (empty cells between) with fill, frame, alignment and font, blank
// paragraphs of the height between rows, the lines each cell shows, other objects as
// pictures, the chosen pages with their own paper, and scales applied exactly up to the
// unit's real size.
#include "report_ui/qvRtfExp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <utility>

#include "platform/core/Exceptions.h"
#include "report/QV_Class_EMFPages.h"
#include "report/QV_Rich.h"
#include "tests/platform/core/TempFolder.h"
#include "tests/report/BuildTestSupport.h"
#include "tests/report_ui/ExportTestSupport.h"

namespace {

// The margins are zero, so a row's left edge counts from the edge of the paper.
const std::string kA4Head = "{\\rtf1\\ansi\\ansicpg1251\r\n\\paperw11907\\paperh16840"
                            "\\margl0\\margr0\\margt0\\margb0\r\n";
// Width and height are exchanged and the landscape word is added; the format wants both.
const std::string kA4LandscapeHead = "{\\rtf1\\ansi\\ansicpg1251\r\n\\paperw16840\\paperh11907"
                                     "\\landscape\\margl0\\margr0\\margt0\\margb0\r\n";
// Paper sizes are in tenths of a millimetre: 2100 x 2970 is 210 x 297 mm.
constexpr TqvExportPaper kA4{2100, 2970, kPortrait};
constexpr TqvExportPaper kA4Landscape{2970, 2100, kLandscape};
const std::string kBorder = "\\brdrw15\\brdrs";
// The end of every page written.
const std::string kPageEnd = "\\pard\\plain\\sl-1\\slmult0\\fs2\r\n";

// A blank paragraph of the height in twips.
std::string Space(int twips) {
    // A negative line height means exactly this height, and the one-point font (fs counts half
    // points) keeps the blank line from asking for more.
    return "\\pard\\plain\\sl-" + std::to_string(twips) + "\\slmult0\\fs2\\par\r\n";
}

// A row: its height, half the room between cells, its left edge (after that room), the
// cells' words and their paragraphs.
std::string Row(int height, int gap, int left, const std::string& cells,
                const std::string& paragraphs) {
    // The order of the words is part of what is tested, as most tests compare whole rows as
    // strings.
    return "\\trowd\\trrh" + std::to_string(height) + "\\trgaph" + std::to_string(gap) +
           "\\trleft" + std::to_string(left) + cells + paragraphs + "\\row\r\n";
}

// The paragraph of a text cell: alignment, font and text.
std::string Text(const std::string& alignment, const std::string& font, const std::string& text) {
    // The space after the font words ends the last control word and does not belong to the text.
    return "\\pard\\intbl" + alignment + "\\plain" + font + " " + text + "\\cell";
}

// An object whose drawing fails; it notes where it was asked to draw itself.
class UndrawableView : public TqvView {
public:
    void Draw(TCanvas* /*canvas*/) override {
        // Noted before the throw, since nothing after it runs.
        DrawnAt = {Left, Top};
        throw Exception("cannot draw");
    }
    // Stays at -1, -1 if drawing was never tried, which no test mistakes for a place.
    std::pair<int, int> DrawnAt{-1, -1};
};

class RtfAdvExportTest : public ::testing::Test {
protected:
    // One paper for each page of the longest feed below; tests with other papers replace the list.
    RtfAdvExportTest() { filter.PagePapers = {kA4, kA4, kA4}; }

    // A text object of lines at (left, top), width x height.
    std::unique_ptr<TqvMemoView> Memo(TRect bounds, const std::string& text) {
        auto memo = MakeMemo(bounds);
        memo->Memo.SetText(text);
        return memo;
    }

    // The document of one page holding the objects.
    std::string ExportOnePage(std::initializer_list<TqvView*> views) {
        // The objects stay the caller's and need to live only until the document is returned. An
        // empty list gives a page without objects.
        FilterFeed feed(filter);
        feed.Page();
        for (TqvView* view : views) {
            feed.Object(*view);
        }
        return feed.Finish();
    }

    TqvRtfAdvExport filter;
};

// At 100 % a unit is 15.05 twips; half the room between cells is GapX, 2 units (30 twips).
TEST_F(RtfAdvExportTest, ATextObjectIsACellAtItsPlaceWithItsFillFrameAlignmentAndFont) {
    // Bounds are left, top, right, bottom. At 15.05 twips the top 40 gives the space of 602, and
    // so does the height. The left 20 gives 301 + 30 = 331 and the right 120 gives 1806 + 30 =
    // 1836.
    auto memo = Memo({20, 40, 120, 80}, "one\r\ntwo");
    memo->FrameTyp = kFrameLeft | kFrameRight | kFrameTop | kFrameBottom;
    // The colour table lists the fill before the text's black, so the fill is colour 1 and the
    // text colour 2. Without a fill, as in the tests below, black is colour 1.
    memo->FillColor = clYellow;
    memo->Alignment = kAlignCenter | kAlignVCenter;
    EXPECT_EQ(ExportOnePage({memo.get()}),
              kA4Head + "{\\fonttbl{\\f0\\fcharset204 Arial}}\r\n" +
                  "{\\colortbl;\\red255\\green255\\blue0;\\red0\\green0\\blue0;}\r\n" + Space(602) +
                  Row(602, 30, 331,
                      "\\clcbpat1\\clbrdrl" + kBorder + "\\clbrdrr" + kBorder + "\\clbrdrt" +
                          kBorder + "\\clbrdrb" + kBorder + "\\clvertalc\\cellx1836",
                      Text("\\qc", "\\f0\\fs20\\cf2", "one\\line two")) +
                  kPageEnd + "\\par}");
}

TEST_F(RtfAdvExportTest, ObjectsOfOneTopAreOneRowWithEmptyCellsBetweenAndColumnsKeepTheirEdges) {
    // Between 100 and 300 no object stands, so the row needs an empty cell that ends at 4515 + 30
    // = 4545.
    auto a = Memo({0, 0, 100, 20}, "a");
    auto b = Memo({300, 0, 400, 20}, "b");
    // Wider than its object: the column widens on every row of the page.
    auto wide = Memo({0, 20, 100, 40}, "WWWWWWWWWWWWWWWW");
    auto d = Memo({300, 20, 400, 40}, "d");
    // The edge 50 is 752.5 twips and 150 is 2257.5. Rounded to even they are 752 and 2258, and
    // with the 30 twips of room they become 782 and 2288.
    auto alone = Memo({50, 40, 150, 60}, "alone");
    auto below = Memo({50, 100, 150, 120}, "below");
    const std::string document =
        ExportOnePage({below.get(), alone.get(), d.get(), wide.get(), b.get(), a.get()});
    // The head and the tables of fonts and colours are skipped; only the rows are compared.
    const std::size_t first = document.find("\\trowd");
    ASSERT_NE(first, std::string::npos);
    const std::string body = document.substr(first);
    const std::size_t edge = body.find("\\cellx") + 6;
    // Read from the document instead of being fixed, because the width of the W's depends on the
    // font in use. The number ends at the next backslash.
    const int columnEdge = std::stoi(body.substr(edge));
    EXPECT_GT(columnEdge, 1535) << "the text needs more than its object's 1505 twips";
    const std::string cells =
        "\\trgaph30\\trleft30\\cellx" + std::to_string(columnEdge) + "\\cellx4545\\cellx6050";
    const std::string empty = "\\pard\\intbl\\plain\\fs2\\cell";
    const std::string font = "\\f0\\fs20\\cf1";
    // The row of "a" already has the wide column although the text that needs it comes a row
    // later, so the widths of a table are settled before its first row is written. The objects are
    // also given from bottom to top, yet come out in page order.
    EXPECT_EQ(body, "\\trowd\\trrh301" + cells + Text("\\ql", font, "a") + empty +
                        Text("\\ql", font, "b") + "\\row\r\n" + "\\trowd\\trrh301" + cells +
                        Text("\\ql", font, "WWWWWWWWWWWWWWWW") + empty + Text("\\ql", font, "d") +
                        "\\row\r\n" +
                        // Other cells: a table of their own.
                        "\\pard\\plain\\sl-1\\slmult0\\fs2\\par\r\n" +
                        Row(301, 30, 782, "\\cellx2288", Text("\\ql", font, "alone")) +
                        // 100 units down, 2 for the paragraph between the tables.
                        Space(1505 - 905) +
                        Row(301, 30, 782, "\\cellx2288", Text("\\ql", font, "below")) + kPageEnd +
                        "\\par}");
}

TEST_F(RtfAdvExportTest, ACellShowsTheLinesThePageShowsOfItsObject) {
    // The export gives a text object's lines as the page breaks them; an object fed without
    // them shows its own.
    auto memo = Memo({0, 0, 100, 40}, "first part second part");
    FilterFeed feed(filter);
    // The two pieces are reported 14 units apart in height and therefore become two lines of the
    // cell.
    feed.Page().Object(*memo).Line(*memo, 2, 0, "first part").Line(*memo, 2, 14, "second part");
    EXPECT_NE(feed.Finish().find(" first part\\line second part\\cell"), std::string::npos);
    // The same object without reported lines gives its own single line, so nothing of the earlier
    // feed may linger in the filter.
    EXPECT_NE(ExportOnePage({memo.get()}).find(" first part second part\\cell"), std::string::npos);
}

TEST_F(RtfAdvExportTest, StyleWordsForEveryStyleOfTheFont) {
    struct Case {
        TFontStyles style;
        const char* words;
    } cases[] = {
        {{}, ""},
        {{fsBold}, "\\b"},
        {{fsItalic}, "\\i"},
        {{fsUnderline}, "\\ul"},
        {{fsBold, fsItalic}, "\\b\\i"},
        {{fsBold, fsItalic, fsUnderline}, "\\b\\i\\ul"},
        {{fsStrikeOut}, ""},
    };
    // The style words are searched between the size and the colour without a gap, so the cases
    // with no words also prove that none is written. Strike-out is such a case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words);
        auto memo = MakeMemo({0, 0, 100, 20}, "Arial", 10, c.style);
        memo->Memo.SetText("x");
        // The size word counts half points, so 10 points are fs20.
        EXPECT_NE(ExportOnePage({memo.get()})
                      .find(std::string("\\plain\\f0\\fs20") + c.words + "\\cf1 x\\cell"),
                  std::string::npos);
    }
}

TEST_F(RtfAdvExportTest, AlignmentsAreTheParagraphsAndTheCellsVerticalOneBeforeItsEdge) {
    struct Case {
        int alignment;
        // The vertical word has to stand before cellx, which closes the definition of its cell.
        // The edge is 1505 + 30 = 1535.
        const char* cell;
        // The horizontal alignment belongs to the paragraph, and a word is written even for the
        // left one.
        const char* paragraph;
    } cases[] = {
        {0, "\\trleft30\\cellx1535", "\\ql"},
        {kAlignRight, "\\trleft30\\cellx1535", "\\qr"},
        {kAlignCenter, "\\trleft30\\cellx1535", "\\qc"},
        {kAlignJustify, "\\trleft30\\cellx1535", "\\qj"},
        {kAlignRight | kAlignVCenter, "\\trleft30\\clvertalc\\cellx1535", "\\qr"},
        {kAlignBottom, "\\trleft30\\clvertalb\\cellx1535", "\\ql"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alignment);
        auto memo = Memo({0, 0, 100, 20}, "x");
        memo->Alignment = c.alignment;
        const std::string document = ExportOnePage({memo.get()});
        EXPECT_NE(document.find(std::string(c.cell) + "\\pard\\intbl" + c.paragraph + "\\plain"),
                  std::string::npos)
            << document;
    }
}

TEST_F(RtfAdvExportTest, AFramedEmptyTextIsAnEmptyCellAndAnEmptyTextWithoutFrameIsLeftOut) {
    // A side of 10 units is 150.5 twips, rounded to even 150: the row's height, and with the room
    // of 30 the cell edge 180.
    auto framed = Memo({0, 0, 10, 10}, "");
    framed->FrameTyp = kFrameBottom;
    auto bare = Memo({0, 20, 10, 30}, "");
    const std::string body = ExportOnePage({framed.get(), bare.get()});
    EXPECT_NE(body.find(Row(150, 30, 30, "\\clbrdrb" + kBorder + "\\cellx180",
                            Text("\\ql", "\\f0\\fs20\\cf1", ""))),
              std::string::npos);
    // The search goes on behind the first row; the unframed text at 20 would have made a second
    // one.
    EXPECT_EQ(body.find("\\trowd", body.find("\\trowd") + 1), std::string::npos) << "one row only";
}

TEST_F(RtfAdvExportTest, TheTextIsEscapedWithoutItsLineMarksAndControlCharacters) {
    // The control character vanishes, braces and backslash get a backslash before them, the line
    // end becomes a line word, the byte C0 a hex escape and the tab a space.
    auto memo = Memo({0, 0, 100, 40}, "a\x01{b}\\\r\n\xC0\tz");
    EXPECT_NE(ExportOnePage({memo.get()}).find("\\cf1 a\\{b\\}\\\\\\line \\'c0 z\\cell"),
              std::string::npos);
}

TEST_F(RtfAdvExportTest, FillsOfNoColourOrWhiteAreNoFillAndSystemColoursAreThePalettes) {
    struct Case {
        TColor fill;
        const char* words;
    } cases[] = {
        {clNone, "\\cellx1535"},
        {clWhite, "\\cellx1535"},
        {clBtnFace, "\\clcbpat1\\cellx1535"},
    };
    // The words are expected directly after the row's left edge, so for no colour and white the
    // match fails if any fill word is written.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words);
        auto memo = Memo({0, 0, 100, 20}, "x");
        memo->FillColor = c.fill;
        const std::string document = ExportOnePage({memo.get()});
        EXPECT_NE(document.find(std::string("\\trleft30") + c.words), std::string::npos);
        // A system colour has no red, green and blue of its own; the table must hold what the
        // palette gives for it.
        if (c.fill == clBtnFace) {
            EXPECT_NE(document.find("{\\colortbl;\\red212\\green208\\blue200;"), std::string::npos);
        }
    }
}

TEST_F(RtfAdvExportTest, ScalesInPercentAreAppliedExactlyUpToTheUnitsRealSize) {
    // A memo 10 units down, 100 wide and 40 high. Above 104 % a unit would be larger than
    // its real size, 15.716 twips: the page would not fit its paper.
    struct Case {
        // A factor, with 1.0 for 100 %. At 1.03 a unit is 15.5015 twips: 10 units give 155, 40
        // give 620, and 100 give 1550 + 31 = 1581.
        double scale;
        // Space above, row height, room and cell edge in one string. From 1.0443 on the unit stays
        // at 15.716 twips, so 2.0 and 100.0 expect the same: 157, 629, 31 and 1572 + 31 = 1603.
        const char* row;
    } cases[] = {
        {1.0, "\\pard\\plain\\sl-150\\slmult0\\fs2\\par\r\n\\trowd\\trrh602\\trgaph30\\trleft30"
              "\\cellx1535"},
        {1.03, "\\pard\\plain\\sl-155\\slmult0\\fs2\\par\r\n\\trowd\\trrh620\\trgaph31\\trleft31"
               "\\cellx1581"},
        {0.5, "\\pard\\plain\\sl-75\\slmult0\\fs2\\par\r\n\\trowd\\trrh301\\trgaph15\\trleft15"
              "\\cellx767"},
        {2.0, "\\pard\\plain\\sl-157\\slmult0\\fs2\\par\r\n\\trowd\\trrh629\\trgaph31\\trleft31"
              "\\cellx1603"},
        {100.0, "\\pard\\plain\\sl-157\\slmult0\\fs2\\par\r\n\\trowd\\trrh629\\trgaph31\\trleft31"
                "\\cellx1603"},
    };
    auto memo = Memo({0, 10, 100, 50}, "x");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        // Both scales are set in every round, since the filter keeps those of the round before.
        filter.ScaleX = c.scale;
        filter.ScaleY = c.scale;
        EXPECT_NE(ExportOnePage({memo.get()}).find(c.row), std::string::npos)
            << "ties to even: 10 at 100 % is 150.5 twips, 50 752.5, 100 at 50 % 752.5";
    }
}

TEST_F(RtfAdvExportTest, ACellIsAtLeastAsWideAsItsTextAtTheSmallestScale) {
    // Only the width is scaled down. The room between cells, 2 units, shrinks to 0.3 twips and is
    // written as 0.
    filter.ScaleX = 0.01;
    auto left = Memo({0, 0, 100, 20}, "10.1.0.12");
    auto right = Memo({100, 0, 200, 20}, "1 700,31");
    const std::string document = ExportOnePage({left.get(), right.get()});
    // 100 units at 1 % would be 15 twips; "10.1.0.12" at 10 points takes some 900.
    const std::size_t at = document.find("\\trleft0\\cellx");
    ASSERT_NE(at, std::string::npos) << document;
    // 14 is the length of the searched words, so the number read is the first cell's edge.
    const int firstEdge = std::stoi(document.substr(at + 14));
    const int secondEdge = std::stoi(document.substr(document.find("\\cellx", at + 14) + 6));
    // The limits are well below the expected widths because the exact ones depend on the font.
    EXPECT_GT(firstEdge, 800);
    EXPECT_GT(secondEdge - firstEdge, 700) << "side by side, each as wide as its text";
}

TEST_F(RtfAdvExportTest, ObjectsOfAPageAreWrittenByPlaceThenByTextLength) {
    // Given in reverse of the expected order. The last two share one place, so only the length of
    // their text decides between them.
    auto below = Memo({0, 50, 10, 60}, "below");
    auto right = Memo({50, 10, 60, 20}, "right");
    auto longer = Memo({10, 10, 20, 20}, "longer");
    auto shortText = Memo({10, 10, 20, 20}, "s");
    const std::string body =
        ExportOnePage({below.get(), right.get(), longer.get(), shortText.get()});
    std::size_t at = 0;
    for (const char* text : {" s\\cell", " longer\\cell", " right\\cell", " below\\cell"}) {
        SCOPED_TRACE(text);
        const std::size_t found = body.find(text);
        // Has to stop the test: the value for "not found" is the largest possible one and would
        // pass the comparison below.
        ASSERT_NE(found, std::string::npos);
        EXPECT_GT(found, at);
        at = found;
    }
}

TEST_F(RtfAdvExportTest, ARichTextObjectIsACellOfItsEscapedLinesWithItsFrameOnly) {
    TqvRichView rich;
    // Unlike the bounds of the memos, these are left, top, width and height, so the right edge is
    // 120 and the cell edge again 1836.
    rich.SetBounds(20, 40, 100, 20);
    rich.FrameTyp = kFrameLeft | kFrameBottom;
    // Set to show that it is left out: the expected row has no fill word.
    rich.FillColor = clYellow;
    // The content has a font, a colour, bold, escaped characters, a tab and both kinds of line
    // end. In the cell paragraphs and lines alike become line words, the tab a space, and the last
    // paragraph end is dropped.
    rich.RichEditor->LoadFromBytes("{\\rtf1\\ansi\\ansicpg1251{\\fonttbl{\\f0 Arial;}}"
                                   "{\\colortbl;\\red255\\green0\\blue0;}\\f0\\fs28\\cf1\\b "
                                   "Bold \\{\\\\\\}\\tab \\'cf\\par second\\line third\\par}");
    // Given after the rich text but placed higher, so its row must come first.
    auto above = Memo({0, 0, 10, 10}, "above");
    const std::string body = ExportOnePage({&rich, above.get()});
    const std::string richRow =
        Row(301, 30, 331, "\\clbrdrl" + kBorder + "\\clbrdrb" + kBorder + "\\cellx1836",
            "\\pard\\intbl\\plain Bold \\{\\\\\\} \\'cf\\line second\\line third\\cell");
    const std::size_t at = body.find(richRow);
    ASSERT_NE(at, std::string::npos) << body;
    EXPECT_LT(body.find(" above\\cell"), at) << "rows by place";
    // Font 1 would be a second entry beside the memo's font 0.
    EXPECT_EQ(body.find("\\f1"), std::string::npos) << "the rich text's fonts are not its cell's";
    EXPECT_EQ(body.find("\\red255\\green0"), std::string::npos) << "nor its colours";
    EXPECT_EQ(rich.Left, 20);
    EXPECT_TRUE(rich.RichEditor->HasLines()) << "the object keeps its text";

    // Empty and without frame: an empty cell all the same, since the object is there.
    TqvRichView empty;
    // A memo like this would be left out, but a rich text object without text or frame still makes
    // a row.
    empty.SetBounds(0, 0, 10, 10);
    EXPECT_NE(
        ExportOnePage({&empty}).find(Row(150, 30, 30, "\\cellx180", "\\pard\\intbl\\plain \\cell")),
        std::string::npos);
}

TEST_F(RtfAdvExportTest, OtherObjectsAreDrawnIntoEmbeddedPictures) {
    TqvLineView line;
    // A line of height zero. Its place 10 is 150 twips and its width 50 is 752, both rounded to
    // even; 752 twips are 1326 hundredths of a millimetre, the unit of the picture's own size.
    line.SetBounds(10, 10, 50, 0);
    const std::string body = ExportOnePage({&line});
    EXPECT_EQ(body.find("\\trowd"), std::string::npos) << "no table row";
    // 51 x 1 pixels: SETWINDOWEXT of height 1 and width 51.
    EXPECT_NE(body.find("\\pard\\phmrg\\posx150\\posy150\\absh0\\absw752{\\pict\\wmetafile8"
                        "\\picw1326\\pich0 \\picbmp\\picbpp4\r\n"),
              std::string::npos);
    // The words are stored low byte first: 0100 is the height 1 and 3300 is hexadecimal 33, the
    // width 51.
    EXPECT_NE(body.find("0c0201003300"), std::string::npos);
    // Drawing moves the object to the picture's corner for a while, so its place has to be put
    // back.
    EXPECT_EQ(line.Left, 10);
    EXPECT_EQ(line.Top, 10) << "the object's place is restored";

    // With pictures switched off the line leaves no picture group in the document.
    filter.ExportPictures = false;
    EXPECT_EQ(ExportOnePage({&line}).find("\\pict"), std::string::npos);
}

TEST_F(RtfAdvExportTest, AnObjectThatCannotBeDrawnGetsItsPlaceBack) {
    UndrawableView view;
    view.SetBounds(10, 20, 30, 40);
    FilterFeed feed(filter);
    feed.Page();
    try {
        // The object is drawn as soon as it is handed over, so the error comes out here and not at
        // the end of the document.
        feed.Object(view);
        // Records the failure without leaving the test, so the checks of the place still run.
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "cannot draw");
    }
    EXPECT_EQ(view.DrawnAt, std::make_pair(0, 0)) << "drawn at the picture's corner";
    // The place must come back on the way out of an exception too, not only after a successful
    // drawing.
    EXPECT_EQ(std::make_pair(view.Left, view.Top), std::make_pair(10, 20));
    EXPECT_EQ(std::make_pair(view.Width, view.Height), std::make_pair(30, 40));
}

TEST_F(RtfAdvExportTest, PicturesAreScaledAsTheTextObjects) {
    filter.ScaleX = 2;
    filter.ScaleY = 2;
    // The factor 2 is held at 15.716 twips a unit, as for text: left 10 gives 157, top 20 gives
    // 314 and the side of 10 gives 157, or 277 hundredths of a millimetre.
    auto picture = MakePicture({10, 20, 20, 30}, PatternBitmap(10, 10));
    EXPECT_NE(ExportOnePage({picture.get()})
                  .find("\\pard\\phmrg\\posx157\\posy314\\absh157\\absw157{\\pict\\wmetafile8"
                        "\\picw277\\pich277 \\picbmp\\picbpp4\r\n"),
              std::string::npos);
}

TEST_F(RtfAdvExportTest, OnlyTheChosenPagesAreWrittenEachPageOrPaperBeginningAPageOfItsOwn) {
    // Only the middle page differs, so the cases can meet a change of paper in both directions or
    // skip it.
    filter.PagePapers = {kA4, kA4Landscape, kA4};
    auto memo = Memo({0, 0, 10, 10}, "x");
    // Separates two written pages of the same paper; a change of paper starts a new section
    // instead.
    const std::string pageBreak = "\\pard\\plain\\pagebb\\sl-1\\slmult0\\fs2\\par\r\n";
    // A section repeats the zero margins along with its paper.
    const auto section = [](const char* paper) {
        return std::string("\\sect\\sectd") + paper +
               "\\marglsxn0\\margrsxn0\\margtsxn0\\margbsxn0\r\n";
    };
    const std::string landscape = section("\\pgwsxn16840\\pghsxn11907\\lndscpsxn");
    const std::string portrait = section("\\pgwsxn11907\\pghsxn16840");
    struct Case {
        // For "1,3" the skipped landscape page leaves no mark: page 3 is compared with page 1, the
        // last one written, and gets a plain page break. An empty range takes all pages, and the
        // backward range "5-3" takes none.
        const char* range;
        // The paper of the first written page, which for "2" is the landscape one. With no page
        // written it is the portrait paper of page 1.
        std::string head;
        std::string body;
    } cases[] = {
        {"2", kA4LandscapeHead, kPageEnd},
        {"1,3", kA4Head, kPageEnd + pageBreak + kPageEnd},
        {"", kA4Head, kPageEnd + landscape + kPageEnd + portrait + kPageEnd},
        {"5-3", kA4Head, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.range);
        filter.PageList.SetText(c.range);
        FilterFeed feed(filter);
        feed.Page().Object(*memo).Page().Object(*memo).Page().Object(*memo);
        std::string document = feed.Finish();
        // Each written page's row is left out to compare the pages' starts and ends.
        for (std::size_t at; (at = document.find("\\trowd")) != std::string::npos;) {
            // Erases from the row's start through its end word and line break, 6 characters.
            document.erase(at, document.find("\\row\r\n", at) + 6 - at);
        }
        EXPECT_TRUE(document.starts_with(c.head)) << "the first page's paper";
        // Compared from the colour table on; with no page written the table has no colours.
        EXPECT_EQ(
            document.substr(document.find("{\\colortbl;")),
            (c.body.empty() ? "{\\colortbl;}\r\n" : "{\\colortbl;\\red0\\green0\\blue0;}\r\n") +
                c.body + "\\par}");
    }
}

TEST_F(RtfAdvExportTest, TheHeadHasTheFirstPagesPaper) {
    filter.PagePapers = {kA4Landscape};
    // The page has no objects, yet the head still needs its paper.
    EXPECT_TRUE(ExportOnePage({}).starts_with(kA4LandscapeHead));
}

} // namespace

namespace {

class RtfAdvExportOfAReport : public BuildFixture {
protected:
    RtfAdvExportOfAReport() {
        // Prepares rich text support before a test builds a report with such an object.
        InitRichUnit();
        filter.ShowDialog = false;
    }

    TqvRtfAdvExport filter;
    TempFolder folder;
};

} // namespace

TEST_F(RtfAdvExportOfAReport, ASplitRichTextObjectIsARowOnEachPageWithItsPart) {
    std::string rtf = "{\\rtf1\\ansi\\ansicpg1251 ";
    std::vector<std::string> paragraphs;
    for (int i = 0; i < 150; ++i) {
        // The plain form is what a reader should see; the line below adds the same text with its
        // braces and backslash escaped.
        paragraphs.push_back("Line " + std::to_string(i) + " {\\}");
        rtf += "Line " + std::to_string(i) + " \\{\\\\\\}\\par ";
    }
    rtf += "}";
    AddSource("DataSource", AddNumbers("Data", 1));
    TqvBandView& band = AddBand(btMasterData, "Band1", 10, 40, "DataSource");
    // The band may grow with its text, which makes the object long enough to be split over pages.
    band.Flags |= kBandStretched;
    auto view = std::make_unique<TqvRichView>();
    view->Name = "Rich1";
    // The right edge is 20 + 400 = 420 units, or 6321 twips; with the room of 30 this is the cell
    // edge 6351 searched for below.
    view->SetBounds(20, 10, 400, 40);
    view->FrameTyp = kFrameLeft;
    view->RichEditor->LoadFromBytes(rtf);
    Page().Objects.push_back(std::move(view));
    ASSERT_TRUE(Build()) << errorText;
    const int pages = report->EMFPages().Count();
    // With three pages or more at least one part both begins and ends in the middle of the text.
    ASSERT_GE(pages, 3);

    // Goes through the report's own export instead of the direct feed, so the lines come from
    // pages the engine really built.
    report->ExportTo(filter, folder.File("rich.rtf"));
    const std::string document = TempFolder::Read(folder.File("rich.rtf"));
    // Each page's row: its head and frame, then the part's lines.
    const std::string cell = "\\clbrdrl\\brdrw15\\brdrs\\cellx6351\\pard\\intbl\\plain ";
    std::vector<std::string> lines;
    int rows = 0;
    // Every hit is one page's part of the object, and the search goes on behind the text just
    // read.
    for (std::size_t at = document.find(cell); at != std::string::npos;
         at = document.find(cell, at)) {
        ++rows;
        at += cell.size();
        const std::size_t end = document.find("\\cell\\row", at);
        ASSERT_NE(end, std::string::npos);
        const std::string text = document.substr(at, end - at);
        // Splits the part at its line words; the last line has none after it and ends the loop.
        for (std::size_t from = 0;;) {
            const std::size_t next = text.find("\\line ", from);
            // The escaped characters read back.
            std::string line;
            // For the last line the next mark is "not found", so the end of the text is the limit.
            for (std::size_t i = from; i < std::min(next, text.size()); ++i) {
                // Steps over the escaping backslash and takes the character behind it as it is, so
                // the three escaped pairs read back as a brace, a backslash and a brace.
                i += text[i] == '\\' ? 1 : 0;
                line += text[i];
            }
            lines.push_back(line);
            if (next == std::string::npos) {
                break;
            }
            // Skips the line word together with the space that ends it, 6 characters.
            from = next + 6;
        }
    }
    EXPECT_EQ(rows, pages) << "a row on every page";
    EXPECT_EQ(document.find("\\pict"), std::string::npos) << "no picture of the object";
    // A line lost, doubled or cut where a page ends would make the lists differ.
    EXPECT_EQ(lines, paragraphs) << "every line once, in order";
}
