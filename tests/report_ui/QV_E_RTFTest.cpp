// The RTF export fed directly: the document's frame, paragraphs with tab stops, table rows,
// formatting only where it changes, escaped text, the tables' line lengths, page breaks and
// embedded pictures.
#include "report_ui/QV_E_RTF.h"

#include <gtest/gtest.h>

#include "platform/core/AnsiText.h"
#include "tests/report_ui/ExportTestSupport.h"

namespace {

const std::string kHead =
    "{\\rtf1\\ansi\\ansicpg1251\r\n\\margl600\\margr600\\margt600\\margb600\r\n";
const std::string kArial = "{\\fonttbl{\\f0\\fcharset204 Arial}}\r\n";
const std::string kBlack = "{\\colortbl;\\red0\\green0\\blue0;}\r\n";

class RTFExportTest : public ::testing::Test {
protected:
    // The document of the body's lines, with Arial and black as the tables.
    static std::string Document(const std::string& body) {
        return kHead + kArial + kBlack + body + "\\par}";
    }

    TqvRTFExport filter;
    std::unique_ptr<TqvMemoView> memo = MakeMemo({100, 0, 180, 14});
};

TEST_F(RTFExportTest, ATextIsATabbedParagraphWithItsFontSizeAndColour) {
    FilterFeed feed(filter);
    feed.Page().Line(*memo, 100, 0, "text");
    EXPECT_EQ(feed.Finish(), Document("\\pard\\tx2000{\\tab\\f0\\fs20\\cf1 text\\par}\r\n"));
}

TEST_F(RTFExportTest, AnExportWithoutTextHasEmptyTables) {
    FilterFeed feed(filter);
    feed.Page();
    EXPECT_EQ(feed.Finish(), kHead + "{\\fonttbl}\r\n{\\colortbl;}\r\n\\par}");
}

TEST_F(RTFExportTest, OnlyChangesOfTheFormatAreWrittenAndStylesAreSwitchedOff) {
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
    EXPECT_EQ(feed.Finish(),
              kHead + kArial + "{\\colortbl;\\red0\\green0\\blue0;\\red255\\green0\\blue0;}\r\n" +
                  "\\pard\\tx2000\\tx4000{\\tab\\f0\\fs20\\b\\cf1 B\\tab\\b0 p\\par}\r\n"
                  "\\pard\\tx2000\\tx3000\\tx4000{\\tab\\f0\\fs20\\i\\ul\\cf1 iu"
                  "\\tab\\i0\\b\\ulnone b\\tab\\fs24\\b0\\cf2 L\\par}\r\n"
                  "\\par}");
}

TEST_F(RTFExportTest, TableRowsRepeatTheFormatOfEveryCell) {
    filter.ConvertToTable = true;
    auto second = MakeMemo({200, 0, 250, 14}, "Times New Roman", 12, {fsBold});
    FilterFeed feed(filter);
    feed.Page().Line(*memo, 100, 0, "a").Line(*second, 200, 0, "b").Line(*memo, 100, 14, "c");
    EXPECT_EQ(feed.Finish(),
              kHead +
                  "{\\fonttbl{\\f0\\fcharset204 Arial}{\\f1\\fcharset204 Times New Roman}}\r\n" +
                  kBlack +
                  "\\trowd \\trgaph108\\cellx4000\\cellx5000 \\trleft2000 \\pard \\intbl "
                  "{\\f0\\fs20\\cf1 a}\\cell {\\f1\\fs24\\b\\cf1 b}\\cell \\pard \\intbl \\row\r\n"
                  "\\trowd \\trgaph108\\cellx3600 \\trleft2000 \\pard \\intbl "
                  "{\\f0\\fs20\\cf1 c}\\cell \\pard \\intbl \\row\r\n"
                  "\\pard\r\n"
                  "\\par}");
}

TEST_F(RTFExportTest, ARightAlignedTextGetsARightTabAtTheRightEdgeOfItsObject) {
    auto right = MakeMemo({100, 0, 180, 14}, "Arial", 10, {}, clBlack, kAlignRight);
    FilterFeed feed(filter);
    feed.Page().Line(*right, 120, 0, "r");
    EXPECT_EQ(feed.Finish(), Document("\\pard\\tqr\\tx3600{\\tab\\f0\\fs20\\cf1 r\\par}\r\n"));
}

TEST_F(RTFExportTest, TextIsEscapedAndWhiteTextIsBlack) {
    auto white = MakeMemo({100, 0, 180, 14}, "Arial", 10, {}, clWhite);
    FilterFeed feed(filter);
    feed.Page().Line(*white, 100, 0, Utf8ToAnsi("{\\}\tПривет"));
    EXPECT_EQ(feed.Finish(), Document("\\pard\\tx2000{\\tab\\f0\\fs20\\cf1 "
                                      "\\{\\\\\\}\\tab \\'cf\\'f0\\'e8\\'e2\\'e5\\'f2\\par}\r\n"));
}

TEST_F(RTFExportTest, TableLinesStayBelow255Characters) {
    std::vector<std::unique_ptr<TqvMemoView>> memos;
    std::vector<std::string> entries;
    FilterFeed feed(filter);
    feed.Page();
    for (int i = 0; i < 12; ++i) {
        const std::string name = std::string(29, 'a' + i) + "!";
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
    EXPECT_EQ(document.substr(kHead.size(), fonts.size()), fonts);
    // 11 + 9 x 25 characters; the tenth colour would pass 255.
    std::vector<std::string> colors;
    for (int i = 0; i < 12; ++i) {
        const std::string level = std::to_string(100 + i);
        colors.push_back("\\red" + level + "\\green" + level + "\\blue" + level + ";");
    }
    std::string table = "{\\colortbl;";
    for (std::size_t i = 0; i < colors.size(); ++i) {
        table += (i == 9 ? "\r\n" : "") + colors[i];
    }
    EXPECT_NE(document.find(fonts + table + "}\r\n"), std::string::npos);
    std::size_t start = 0;
    for (std::size_t end = document.find("\r\n"); end != std::string::npos;
         start = end + 2, end = document.find("\r\n", start)) {
        EXPECT_LT(end - start, 255u);
    }
}

TEST_F(RTFExportTest, EmptySlotsAndPageBreaks) {
    filter.KillEmptyLines = false;
    FilterFeed feed(filter);
    feed.Page().Line(*memo, 100, 14, "one").Page().Line(*memo, 100, 0, "two");
    EXPECT_EQ(feed.Finish(), Document("{\\pard \\par}\r\n"
                                      "\\pard\\tx2000{\\tab\\f0\\fs20\\cf1 one\\par}\r\n"
                                      "\\page\r\n"
                                      "\\pard\\tx2000{\\tab\\f0\\fs20\\cf1 two\\par}\r\n"));
    filter.PageBreaks = false;
    filter.KillEmptyLines = true;
    FilterFeed again(filter);
    again.Page().Line(*memo, 100, 14, "one").Page().Line(*memo, 100, 0, "two");
    EXPECT_EQ(again.Finish(), Document("\\pard\\tx2000{\\tab\\f0\\fs20\\cf1 one\\par}\r\n"
                                       "\\pard\\tx2000{\\tab\\f0\\fs20\\cf1 two\\par}\r\n"));
}

TEST_F(RTFExportTest, PicturesStandBeforeTheTextOfTheirPageWhenEmbedded) {
    auto picture = MakePicture({13, 26, 23, 36}, PatternBitmap(10, 10));
    for (bool embed : {false, true}) {
        SCOPED_TRACE(embed ? "embedded" : "left out");
        filter.ExportBitmaps = embed;
        FilterFeed feed(filter);
        feed.Page().Line(*memo, 100, 0, "text").Object(*picture);
        const std::string document = feed.Finish();
        const std::string frame = "\\pard\\phmrg\\posx260\\posy400\\absh200\\absw200{\\pict"
                                  "\\wmetafile8\\picw265\\pich265 \\picbmp\\picbpp4\r\n";
        const std::size_t at = document.find(frame);
        EXPECT_EQ(at != std::string::npos, embed);
        if (embed) {
            const std::size_t end = document.find("030000000000}\\par\r\n");
            EXPECT_EQ(document.substr(end + 19),
                      "\\pard\\tx2000{\\tab\\f0\\fs20\\cf1 text\\par}\r\n\\par}");
        }
    }
}

} // namespace
