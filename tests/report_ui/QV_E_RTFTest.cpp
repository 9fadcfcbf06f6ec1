// The RTF export fed directly: the document's frame and paper, paragraphs with tab stops at
// positions that stay on the paper, table rows, formatting only where it changes, escaped
// text, the tables' line lengths, page breaks, embedded pictures and a document longer than
// the body kept in memory.
#include "report_ui/QV_E_RTF.h"

#include <filesystem>
#include <gtest/gtest.h>

#include "platform/core/AnsiText.h"
#include "tests/platform/core/TempFolder.h"
#include "tests/report_ui/ExportTestSupport.h"

namespace {

// A4 (the engine printer's paper) without side margins.
const std::string kHead = "{\\rtf1\\ansi\\ansicpg1251\r\n\\paperw11907\\paperh16840"
                          "\\margl0\\margr0\\margt600\\margb600\r\n";
const std::string kArial = "{\\fonttbl{\\f0\\fcharset204 Arial}}\r\n";
const std::string kBlack = "{\\colortbl;\\red0\\green0\\blue0;}\r\n";

// The files in `folder` this process holds open (an unnamed one shows as "#...(deleted)").
int OpenFilesIn(const std::string& folder) {
    // Each entry of /proc/self/fd is a link to what that descriptor has open, so this works on
    // Linux only.
    int count = 0;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        // The error_code overload gives an empty path when a descriptor can't be read, instead of
        // ending the test with an exception.
        const std::string target = std::filesystem::read_symlink(fd.path(), error).string();
        // The slash keeps out a neighbour folder whose name merely begins with this one's:
        // "/tmp/a" must not count files in "/tmp/ab".
        if (!error && target.starts_with(folder + "/")) {
            ++count;
        }
    }
    return count;
}

class RTFExportTest : public ::testing::Test {
protected:
    // The document of the body's lines, with Arial and black as the tables.
    static std::string Document(const std::string& body) {
        // The closing "\par}" belongs to the frame, so `body` holds just the paragraphs. Tests
        // whose texts use another font or colour have to spell out their tables themselves.
        return kHead + kArial + kBlack + body + "\\par}";
    }

    // GoogleTest builds a new fixture for each test, so settings changed in one test don't reach
    // the next. Within a test they stay in force for each further feed.
    TqvRTFExport filter;
    // Left 100 and right 180, which become 1572 and 2829 twips in the expectations below. The font
    // size of 10 points is written in half points, as \fs20.
    std::unique_ptr<TqvMemoView> memo = MakeMemo({100, 0, 180, 14});
};

TEST_F(RTFExportTest, ATextIsATabbedParagraphWithItsFontSizeAndColour) {
    FilterFeed feed(filter);
    feed.Page().Line(*memo, 100, 0, "text");
    // At ScaleX 1.3, 100 units are 2000 twips but for the unit's real size, 15.716 twips.
    EXPECT_EQ(feed.Finish(), Document("\\pard\\tx1572{\\tab\\f0\\fs20\\cf1 text\\par}\r\n"));
}

TEST_F(RTFExportTest, PositionsFollowScaleXUpToTheUnitsRealSizeAndStayOnThePaper) {
    // A unit is 1000 / 65 = 15.38 twips times ScaleX, but at most 15.716. ScaleX 1.0 thus gives
    // 1538 for 100 units, and 0.01 gives 15. With 1.3 the limit applies: 757 x 15.716 = 11897,
    // still on the paper, while 900 units would be 14144 and are cut to the paper's width of
    // 11907. A position left of the paper becomes 0.
    struct Case {
        double scaleX;
        int x;
        const char* tab;
    } cases[] = {
        {1.0, 100, "\\tx1538"},  {0.65, 100, "\\tx1000"}, {0.01, 100, "\\tx15"},
        {1.3, 100, "\\tx1572"},  {100, 100, "\\tx1572"},  {1.3, 757, "\\tx11897"},
        {100, 900, "\\tx11907"}, {1.3, -20, "\\tx0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.scaleX) + " " + std::to_string(c.x));
        filter.ScaleX = c.scaleX;
        // The object starts where its text does, so the expected tab is the same whichever of the
        // two the position is taken from.
        auto at = MakeMemo({c.x, 0, c.x + 10, 14});
        FilterFeed feed(filter);
        feed.Page().Line(*at, c.x, 0, "t");
        EXPECT_EQ(feed.Finish(),
                  Document(std::string("\\pard") + c.tab + "{\\tab\\f0\\fs20\\cf1 t\\par}\r\n"));
    }
}

TEST_F(RTFExportTest, TheDocumentHasTheFirstPagesPaper) {
    // Sizes are in tenths of a millimetre with the width first, so a landscape page already has
    // the larger width and nothing is swapped: 2970 becomes \paperw16840. The portrait paper of
    // the second entry must leave no trace in the head.
    filter.PagePapers = {{2970, 2100, kLandscape}, {2100, 2970, kPortrait}};
    FilterFeed feed(filter);
    feed.Page();
    EXPECT_TRUE(feed.Finish().starts_with("{\\rtf1\\ansi\\ansicpg1251\r\n\\paperw16840\\paperh11907"
                                          "\\landscape\\margl0\\margr0\\margt600\\margb600\r\n"));
}

TEST_F(RTFExportTest, AnExportWithoutTextHasEmptyTables) {
    FilterFeed feed(filter);
    feed.Page();
    // The colour table keeps its leading semicolon even when empty. That is RTF's entry 0, the
    // automatic colour, which is why the first colour used by a text is \cf1, whereas fonts count
    // from \f0.
    EXPECT_EQ(feed.Finish(), kHead + "{\\fonttbl}\r\n{\\colortbl;}\r\n\\par}");
}

TEST_F(RTFExportTest, OnlyChangesOfTheFormatAreWrittenAndStylesAreSwitchedOff) {
    // The four formats differ in style, size and colour but share one font, so each switch below
    // shows up alone or in a known combination.
    auto bold = MakeMemo({100, 0, 180, 14}, "Arial", 10, {fsBold});
    auto italicUnderline = MakeMemo({100, 14, 180, 28}, "Arial", 10, {fsItalic, fsUnderline});
    auto large = MakeMemo({200, 0, 280, 14}, "Arial", 12, {}, clRed);
    FilterFeed feed(filter);
    feed.Page()
        .Line(*bold, 100, 0, "B")
        .Line(*memo, 200, 0, "p")
        .Line(*italicUnderline, 100, 14, "iu")
        .Line(*bold, 150, 14, "b")
        .Line(*large, 200, 14, "L");
    // The braces end the formatting with each paragraph, so the second one states font, size and
    // colour again although they are unchanged. Inside a paragraph just the differences appear:
    // from "iu" to "b" italic and underline go off and bold comes on, then "L" changes size, bold
    // and colour but repeats no \f0. Red is met second and so becomes \cf2.
    EXPECT_EQ(feed.Finish(),
              kHead + kArial + "{\\colortbl;\\red0\\green0\\blue0;\\red255\\green0\\blue0;}\r\n" +
                  "\\pard\\tx1572\\tx3143{\\tab\\f0\\fs20\\b\\cf1 B\\tab\\b0 p\\par}\r\n"
                  "\\pard\\tx1572\\tx2357\\tx3143{\\tab\\f0\\fs20\\i\\ul\\cf1 iu"
                  "\\tab\\i0\\b\\ulnone b\\tab\\fs24\\b0\\cf2 L\\par}\r\n"
                  "\\par}");
}

TEST_F(RTFExportTest, TableRowsHaveACellOverEachTextsObjectAndRowsOfOtherCellsAreTablesApart) {
    // Cells over the objects (100-180, empty, 200-250 at 15.716 twips a unit) with the
    // texts' alignments, every cell repeating its formatting; a text wider than its object
    // widens its cell. A page begins with a paragraph that begins a page.
    filter.ConvertToTable = true;
    // The text is fed at 240, but its cell must span the object from 200 to 250, that is 3143 to
    // 3929 twips. The right alignment goes into the cell as \qr.
    auto second =
        MakeMemo({200, 0, 250, 14}, "Times New Roman", 12, {fsBold}, clBlack, kAlignRight);
    // Just 2 units wide, so the object alone would end its cell at 102 x 15.716 = 1603 twips.
    auto narrow = MakeMemo({100, 0, 102, 14});
    FilterFeed feed(filter);
    feed.Page()
        .Line(*memo, 100, 0, "a")
        .Line(*second, 240, 0, "b")
        .Line(*memo, 100, 14, "c")
        .Page()
        .Line(*narrow, 100, 0, "wide text");
    const std::string document = feed.Finish();
    // The comparison stops where the second page begins, because the cell edge there depends on
    // the measured width of the text. The first row has three cells, the middle one filling the
    // gap from 180 to 200. The second row has one cell, so a paragraph of minimal height separates
    // the two tables.
    EXPECT_EQ(document.substr(0, document.find("\\pard\\plain\\pagebb")),
              kHead +
                  "{\\fonttbl{\\f0\\fcharset204 Arial}{\\f1\\fcharset204 Times New Roman}}\r\n" +
                  kBlack +
                  "\\trowd \\trgaph0\\trleft1572\\cellx2829\\cellx3143\\cellx3929"
                  "\\pard\\intbl\\ql{\\f0\\fs20\\cf1 a}\\cell \\pard\\intbl\\cell "
                  "\\pard\\intbl\\qr{\\f1\\fs24\\b\\cf1 b}\\cell \\row\r\n"
                  "\\pard\\plain\\sl-1\\slmult0\\fs2\\par\r\n"
                  "\\trowd \\trgaph0\\trleft1572\\cellx2829"
                  "\\pard\\intbl\\ql{\\f0\\fs20\\cf1 c}\\cell \\row\r\n"
                  "\\pard\r\n");
    const std::size_t next = document.find("\\pard\\plain\\pagebb\\sl-1\\slmult0\\fs2\\par\r\n"
                                           "\\trowd \\trgaph0\\trleft1572\\cellx");
    ASSERT_NE(next, std::string::npos);
    // The 6 skips "\cellx" itself, and stoi stops at the first character that is no digit. Only a
    // lower bound is checked, since the exact width depends on the font.
    const int edge = std::stoi(document.substr(document.find("\\cellx", next) + 6));
    EXPECT_GT(edge, 1572 + 600) << "\"wide text\" takes more than its object's 31 twips";
}

TEST_F(RTFExportTest, ARightAlignedTextGetsARightTabAtTheRightEdgeOfItsObject) {
    // The tab stop is at the object's right edge, 180 x 15.716 = 2829 twips. The text's own start
    // at 120 plays no part.
    auto right = MakeMemo({100, 0, 180, 14}, "Arial", 10, {}, clBlack, kAlignRight);
    FilterFeed feed(filter);
    feed.Page().Line(*right, 120, 0, "r");
    EXPECT_EQ(feed.Finish(), Document("\\pard\\tqr\\tx2829{\\tab\\f0\\fs20\\cf1 r\\par}\r\n"));
}

TEST_F(RTFExportTest, TextIsEscapedItsControlCharactersAreBlanksAndWhiteTextIsBlack) {
    // A tab inside a text would move the texts after it to the next tab stop.
    auto white = MakeMemo({100, 0, 180, 14}, "Arial", 10, {}, clWhite);
    FilterFeed feed(filter);
    // The conversion gives the Windows-1251 bytes that \ansicpg1251 announces, so each Cyrillic
    // letter is one \'xx. The tab becomes one blank, and carriage return and line feed become one
    // each, hence two blanks inside the word. "next" needs no new \cf because the white text was
    // already written in black.
    feed.Page().Line(*white, 100, 0, Utf8ToAnsi("{\\}\tПри\r\nвет")).Line(*memo, 200, 0, "next");
    EXPECT_EQ(feed.Finish(),
              Document("\\pard\\tx1572\\tx3143{\\tab\\f0\\fs20\\cf1 "
                       "\\{\\\\\\} \\'cf\\'f0\\'e8  \\'e2\\'e5\\'f2\\tab next\\par}\r\n"));
}

TEST_F(RTFExportTest, TableLinesStayBelow255Characters) {
    // Owns the objects until the export has finished, since the feed gets them by reference.
    std::vector<std::unique_ptr<TqvMemoView>> memos;
    std::vector<std::string> entries;
    FilterFeed feed(filter);
    feed.Page();
    for (int i = 0; i < 12; ++i) {
        // The first letter runs from 'a' to 'l', so all twelve names differ and each needs an
        // entry of its own. The equal lengths make the places of the line breaks predictable.
        const std::string name = std::string(29, 'a' + i) + "!";
        // Grey levels 100 to 111 have the same value in red, green and blue, and three digits
        // each, so the colour entries are equally long too.
        memos.push_back(MakeMemo({0, 14 * i, 80, 14 * i + 14}, name, 10, {}, 0x010101 * (100 + i)));
        feed.Line(*memos.back(), 0, 14 * i, "x");
        entries.push_back("{\\f" + std::to_string(i) + "\\fcharset204 " + name + "}");
    }
    const std::string document = feed.Finish();
    auto join = [&](int from, int to) {
        std::string line;
        for (int i = from; i < to; ++i) {
            line += entries[static_cast<std::size_t>(i)];
        }
        return line;
    };
    // 9 + 5 x 47 characters, then 5 x 47; an entry of two digits is 48 characters long.
    const std::string fonts =
        "{\\fonttbl" + join(0, 5) + "\r\n" + join(5, 10) + "\r\n" + join(10, 12) + "}\r\n";
    // Breaks stand between entries, never inside one, because a line break within a font name
    // could change it.
    EXPECT_EQ(document.substr(kHead.size(), fonts.size()), fonts);
    // 11 + 9 x 25 characters; the tenth colour would pass 255.
    std::vector<std::string> colors;
    for (int i = 0; i < 12; ++i) {
        const std::string level = std::to_string(100 + i);
        colors.push_back("\\red" + level + "\\green" + level + "\\blue" + level + ";");
    }
    std::string table = "{\\colortbl;";
    for (std::size_t i = 0; i < colors.size(); ++i) {
        // The first line is 11 + 9 x 25 = 236 characters. A tenth entry would make it 261, so the
        // break comes before index 9, and the remaining three entries fit on the second line.
        table += (i == 9 ? "\r\n" : "") + colors[i];
    }
    EXPECT_NE(document.find(fonts + table + "}\r\n"), std::string::npos);
    // Walks over each line that ends in a line break, the head and the paragraphs included, and
    // measures it without the break's two characters.
    std::size_t start = 0;
    for (std::size_t end = document.find("\r\n"); end != std::string::npos;
         start = end + 2, end = document.find("\r\n", start)) {
        EXPECT_LT(end - start, 255u);
    }
}

TEST_F(RTFExportTest, EmptySlotsAndPageBreaks) {
    filter.KillEmptyLines = false;
    FilterFeed feed(filter);
    // Slots are 14 units high, so a text at 14 leaves the first slot of the page empty. With
    // KillEmptyLines off that slot becomes an empty paragraph.
    feed.Page().Line(*memo, 100, 14, "one").Page().Line(*memo, 100, 0, "two");
    EXPECT_EQ(feed.Finish(), Document("{\\pard \\par}\r\n"
                                      "\\pard\\tx1572{\\tab\\f0\\fs20\\cf1 one\\par}\r\n"
                                      "\\page\r\n"
                                      "\\pard\\tx1572{\\tab\\f0\\fs20\\cf1 two\\par}\r\n"));
    filter.PageBreaks = false;
    filter.KillEmptyLines = true;
    // The second export runs on the same filter, so it also shows that no text, font or colour of
    // the first one is carried over.
    FilterFeed again(filter);
    again.Page().Line(*memo, 100, 14, "one").Page().Line(*memo, 100, 0, "two");
    EXPECT_EQ(again.Finish(), Document("\\pard\\tx1572{\\tab\\f0\\fs20\\cf1 one\\par}\r\n"
                                       "\\pard\\tx1572{\\tab\\f0\\fs20\\cf1 two\\par}\r\n"));
}

TEST_F(RTFExportTest, PicturesStandBeforeTheTextOfTheirPageWhenEmbedded) {
    // The left edge is limited like a tab stop, 13 x 15.716 = 204 twips, but the size is not: 10
    // units at ScaleX 1.3 are 200 twips.
    auto picture = MakePicture({13, 26, 23, 36}, PatternBitmap(10, 10));
    for (bool embed : {false, true}) {
        SCOPED_TRACE(embed ? "embedded" : "left out");
        filter.ExportBitmaps = embed;
        FilterFeed feed(filter);
        // The picture is fed after the text, yet has to come out before it, so the order in the
        // document is not the order of the calls.
        feed.Page().Line(*memo, 100, 0, "text").Object(*picture);
        const std::string document = feed.Finish();
        const std::string frame = "\\pard\\phmrg\\posx204\\posy400\\absh200\\absw200{\\pict"
                                  "\\wmetafile8\\picw265\\pich265 \\picbmp\\picbpp4\r\n";
        const std::size_t at = document.find(frame);
        EXPECT_EQ(at != std::string::npos, embed);
        if (embed) {
            const std::size_t end = document.find("030000000000}\\par\r\n");
            // 19 is the length of the searched ending: 12 digits, the brace, "\par" and the line
            // break. What follows must be the text's paragraph and the end of the document, with
            // nothing in between.
            EXPECT_EQ(document.substr(end + 19),
                      "\\pard\\tx1572{\\tab\\f0\\fs20\\cf1 text\\par}\r\n\\par}");
        }
    }
}

TEST_F(RTFExportTest, ALongBodyWaitsInAnUnnamedFileBesideTheDocumentAndComesOutWhole) {
    // Declared before the feed and therefore destroyed after it, so the folder outlives the export
    // that keeps a file in it.
    TempFolder folder;
    filter.FileName = folder.File("long.rtf");
    FilterFeed feed(filter);
    std::string body;
    for (int page = 0; page < 150; ++page) {
        feed.Page();
        // The break is written before each page but the first, so no break follows the last page.
        body += page > 0 ? "\\page\r\n" : "";
        for (int slot = 0; slot < 150; ++slot) {
            const std::string text =
                "page " + std::to_string(page) + " row " + std::to_string(slot);
            feed.Line(*memo, 100, 14 * slot, text);
            body += "\\pard\\tx1572{\\tab\\f0\\fs20\\cf1 " + text + "\\par}\r\n";
        }
    }
    // The last page ends, and an empty one begins.
    feed.Page();
    body += "\\page\r\n";
    // 4 << 18 is 1 MiB. The 22500 paragraphs of about 50 bytes each exceed it. With a shorter body
    // the checks of the open file would prove nothing.
    ASSERT_GT(body.size(), 4U << 18) << "several times the part kept in memory";
    // Has to be checked before Finish, while the body is still waiting. One open descriptor
    // together with an empty listing means that the file exists without a name.
    EXPECT_EQ(OpenFilesIn(folder.Path()), 1) << "the body's file";
    EXPECT_EQ(folder.Listing(), "") << "has no name";
    const std::string document = feed.Finish();
    // Compared whole, shown by its size: a mistake would print megabytes.
    EXPECT_TRUE(document == Document(body)) << document.size() << " bytes";
    EXPECT_EQ(OpenFilesIn(folder.Path()), 0) << "and is gone with the export";
}

} // namespace
