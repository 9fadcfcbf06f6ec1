// The grid RTF export fed directly: one positioned table row per text object with its
// place, fill, frame, alignment and font, other objects as pictures, the chosen pages with
// their own paper, and scales applied exactly.
#include "report_ui/qvRtfExp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "platform/core/Exceptions.h"
#include "report/QV_Class_EMFPages.h"
#include "report/QV_Rich.h"
#include "tests/platform/core/TempFolder.h"
#include "tests/report/BuildTestSupport.h"
#include "tests/report_ui/ExportTestSupport.h"

namespace {

const std::string kA4Head = "{\\rtf1\\ansi\\ansicpg1251\r\n\\paperw11907\\paperh16840"
                            "\\margl0\\margr0\\margt600\\margb600\r\n";
constexpr TqvExportPaper kA4{2100, 2970, kPortrait};
constexpr TqvExportPaper kA4Landscape{2970, 2100, kLandscape};

std::string Row(const std::string& head, const std::string& cell, const std::string& text) {
    return "\\trowd" + head + cell + "{" + text + "}\\cell\\pard\\intbl\\intbl\\row\\pard";
}

class RtfAdvExportTest : public ::testing::Test {
protected:
    RtfAdvExportTest() { filter.PagePapers = {kA4, kA4, kA4}; }

    // A text object of lines at (left, top), width x height.
    std::unique_ptr<TqvMemoView> Memo(TRect bounds, const std::string& text) {
        auto memo = MakeMemo(bounds);
        memo->Memo.SetText(text);
        return memo;
    }

    // The body of a document of one page holding the objects.
    std::string ExportOnePage(std::initializer_list<TqvView*> views) {
        FilterFeed feed(filter);
        feed.Page();
        for (TqvView* view : views) {
            feed.Object(*view);
        }
        return feed.Finish();
    }

    TqvRtfAdvExport filter;
};

TEST_F(RtfAdvExportTest, ATextObjectIsAPositionedCellWithItsFillFrameAlignmentAndFont) {
    auto memo = Memo({20, 40, 120, 60}, "one\r\ntwo");
    memo->FrameTyp = kFrameLeft | kFrameRight | kFrameTop | kFrameBottom;
    memo->FillColor = clYellow;
    memo->Alignment = kAlignCenter | kAlignVCenter;
    const std::string border = "\\brdrw15\\brdrs";
    EXPECT_EQ(ExportOnePage({memo.get()}),
              kA4Head + "{\\fonttbl{\\f0\\fcharset204 Arial}}\r\n" +
                  "{\\colortbl;\\red255\\green255\\blue0;\\red0\\green0\\blue0;}\r\n" +
                  "\\margtsxn0 \r\n\\par " +
                  Row("\\posx301\\posy602\\absw1505\\absh301\\trgaph5\\trrh301",
                      "\\clcbpat1\\clbrdrl" + border + "\\clbrdrr" + border + "\\clbrdrt" + border +
                          "\\clbrdrb" + border + "\\cellx1505\\qc\\clvertalc",
                      "\\f0\\fs20\\cf2 one\\line two") +
                  "\\pard\r\n\\par}");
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
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words);
        auto memo = MakeMemo({0, 0, 10, 10}, "Arial", 10, c.style);
        memo->Memo.SetText("x");
        EXPECT_NE(ExportOnePage({memo.get()})
                      .find(std::string("{\\f0\\fs20") + c.words + "\\cf1 x}\\cell"),
                  std::string::npos);
    }
}

TEST_F(RtfAdvExportTest, AFramedEmptyTextIsAnEmptyCellAndAnEmptyTextWithoutFrameIsLeftOut) {
    auto framed = Memo({0, 0, 10, 10}, "");
    framed->FrameTyp = kFrameBottom;
    auto bare = Memo({0, 20, 10, 30}, "");
    const std::string body = ExportOnePage({framed.get(), bare.get()});
    EXPECT_NE(body.find(Row("\\posx0\\posy0\\absw150\\absh150\\trgaph5\\trrh150",
                            "\\clbrdrb\\brdrw15\\brdrs\\cellx150\\ql", "\\f0\\fs20\\cf1 ")),
              std::string::npos);
    EXPECT_EQ(body.find("\\trowd", body.find("\\trowd") + 1), std::string::npos) << "one row only";
}

TEST_F(RtfAdvExportTest, TheTextIsEscapedWithoutItsLineMarks) {
    auto memo = Memo({0, 0, 10, 10}, "a\x01{b}\\\r\n\xC0\tz");
    EXPECT_NE(ExportOnePage({memo.get()}).find("\\cf1 a\\{b\\}\\\\\\line \\'c0\\tab z}"),
              std::string::npos);
}

TEST_F(RtfAdvExportTest, FillsOfNoColourOrWhiteAreNoFillAndSystemColoursAreThePalettes) {
    struct Case {
        TColor fill;
        const char* words;
    } cases[] = {
        {clNone, "\\cellx150"},
        {clWhite, "\\cellx150"},
        {clBtnFace, "\\clcbpat1\\cellx150"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words);
        auto memo = Memo({0, 0, 10, 10}, "x");
        memo->FillColor = c.fill;
        const std::string document = ExportOnePage({memo.get()});
        EXPECT_NE(document.find(std::string("\\trrh150") + c.words), std::string::npos);
        if (c.fill == clBtnFace) {
            EXPECT_NE(document.find("{\\colortbl;\\red212\\green208\\blue200;"), std::string::npos);
        }
    }
}

TEST_F(RtfAdvExportTest, ScalesInPercentAreAppliedExactlyWithTiesToEven) {
    filter.ScaleX = 1.1;
    auto memo = Memo({0, 10, 100, 20}, "x");
    EXPECT_NE(ExportOnePage({memo.get()}).find("\\trowd\\posx0\\posy150\\absw1656\\absh150"),
              std::string::npos)
        << "10 at 100 % is 150.5 twips, 100 at 110 % 1655.5";
}

TEST_F(RtfAdvExportTest, ObjectsOfAPageAreWrittenByPlaceThenByTextLength) {
    auto below = Memo({0, 50, 10, 60}, "below");
    auto right = Memo({50, 10, 60, 20}, "right");
    auto longer = Memo({10, 10, 20, 20}, "longer");
    auto shortText = Memo({10, 10, 20, 20}, "s");
    const std::string body =
        ExportOnePage({below.get(), right.get(), longer.get(), shortText.get()});
    std::size_t at = 0;
    for (const char* text : {" s}", " longer}", " right}", " below}"}) {
        SCOPED_TRACE(text);
        const std::size_t found = body.find(text);
        ASSERT_NE(found, std::string::npos);
        EXPECT_GT(found, at);
        at = found;
    }
}

TEST_F(RtfAdvExportTest, ARichTextObjectIsARowOfItsEscapedLinesWithItsFrameOnly) {
    TqvRichView rich;
    rich.SetBounds(20, 40, 100, 20);
    rich.FrameTyp = kFrameLeft | kFrameBottom;
    rich.FillColor = clYellow;
    rich.RichEditor->LoadFromBytes("{\\rtf1\\ansi\\ansicpg1251{\\fonttbl{\\f0 Arial;}}"
                                   "{\\colortbl;\\red255\\green0\\blue0;}\\f0\\fs28\\cf1\\b "
                                   "Bold \\{\\\\\\}\\tab \\'cf\\par second\\line third\\par}");
    auto above = Memo({0, 0, 10, 10}, "above");
    const std::string body = ExportOnePage({&rich, above.get()});
    const std::string richRow = Row("\\posx301\\posy602\\absw1505\\absh301\\trgaph5\\trrh301",
                                    "\\clbrdrl\\brdrw15\\brdrs\\clbrdrb\\brdrw15\\brdrs\\cellx1505",
                                    "Bold \\{\\\\\\}\\tab \\'cf\\line second\\line third");
    const std::size_t at = body.find(richRow);
    ASSERT_NE(at, std::string::npos) << body;
    EXPECT_LT(body.find(" above}"), at) << "rows by place";
    EXPECT_EQ(body.find("\\f1"), std::string::npos) << "the rich text's fonts are not its row's";
    EXPECT_EQ(body.find("\\red255\\green0"), std::string::npos) << "nor its colours";
    EXPECT_EQ(rich.Left, 20);
    EXPECT_TRUE(rich.RichEditor->HasLines()) << "the object keeps its text";

    // Empty and without frame: an empty cell all the same, since the object is there.
    TqvRichView empty;
    empty.SetBounds(0, 0, 10, 10);
    EXPECT_NE(ExportOnePage({&empty}).find(
                  Row("\\posx0\\posy0\\absw150\\absh150\\trgaph5\\trrh150", "\\cellx150", "")),
              std::string::npos);
}

TEST_F(RtfAdvExportTest, OtherObjectsAreDrawnIntoEmbeddedPictures) {
    TqvLineView line;
    line.SetBounds(10, 10, 50, 0);
    const std::string body = ExportOnePage({&line});
    EXPECT_EQ(body.find("\\trowd"), std::string::npos) << "no table row";
    // 51 x 1 pixels: SETWINDOWEXT of height 1 and width 51.
    EXPECT_NE(body.find("\\pard\\phmrg\\posx150\\posy150\\absh0\\absw752{\\pict\\wmetafile8"
                        "\\picw1323\\pich0 \\picbmp\\picbpp4\r\n"),
              std::string::npos);
    EXPECT_NE(body.find("0c0201003300"), std::string::npos);
    EXPECT_EQ(line.Left, 10);
    EXPECT_EQ(line.Top, 10) << "the object's place is restored";

    filter.ExportPictures = false;
    EXPECT_EQ(ExportOnePage({&line}).find("\\pict"), std::string::npos);
}

TEST_F(RtfAdvExportTest, PicturesAreScaledAsTheTextObjects) {
    filter.ScaleX = 2;
    filter.ScaleY = 2;
    auto picture = MakePicture({10, 20, 20, 30}, PatternBitmap(10, 10));
    EXPECT_NE(ExportOnePage({picture.get()})
                  .find("\\pard\\phmrg\\posx301\\posy602\\absh301\\absw301{\\pict\\wmetafile8"
                        "\\picw529\\pich529 \\picbmp\\picbpp4\r\n"),
              std::string::npos);
}

TEST_F(RtfAdvExportTest, OnlyTheChosenPagesAreWrittenEachWithItsOrientation) {
    filter.PagePapers = {kA4, kA4Landscape, kA4};
    auto memo = Memo({0, 0, 10, 10}, "x");
    struct Case {
        const char* range;
        std::string body;
    } cases[] = {
        {"2", "\\lndscpsxn \r\n\\margtsxn0 \r\n\\par "},
        {"1,3", "\\margtsxn0 \r\n\\par \\page\r\n\\margtsxn0 \r\n\\par "},
        {"", "\\margtsxn0 \r\n\\par \\page\r\n\\lndscpsxn \r\n\\margtsxn0 \r\n\\par \\page\r\n"
             "\\margtsxn0 \r\n\\par "},
        {"5-3", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.range);
        filter.PageList.SetText(c.range);
        FilterFeed feed(filter);
        feed.Page().Object(*memo).Page().Object(*memo).Page().Object(*memo);
        std::string document = feed.Finish();
        // Each written page's row and its end are left out to compare the page heads.
        for (std::size_t at; (at = document.find("\\trowd")) != std::string::npos;) {
            document.erase(at, document.find("\\pard\r\n", at) + 7 - at);
        }
        EXPECT_TRUE(document.starts_with(kA4Head)) << "the first page's paper";
        EXPECT_EQ(
            document.substr(document.find("{\\colortbl;")),
            (c.body.empty() ? "{\\colortbl;}\r\n" : "{\\colortbl;\\red0\\green0\\blue0;}\r\n") +
                c.body + "\\par}");
    }
}

TEST_F(RtfAdvExportTest, TheHeadHasTheFirstPagesPaper) {
    filter.PagePapers = {kA4Landscape};
    EXPECT_TRUE(ExportOnePage({}).starts_with(
        "{\\rtf1\\ansi\\ansicpg1251\r\n\\paperw16840\\paperh11907\\margl0\\margr0\\margt600"
        "\\margb600\r\n"));
}

} // namespace

namespace {

class RtfAdvExportOfAReport : public BuildFixture {
protected:
    RtfAdvExportOfAReport() {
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
        paragraphs.push_back("Line " + std::to_string(i) + " {\\}");
        rtf += "Line " + std::to_string(i) + " \\{\\\\\\}\\par ";
    }
    rtf += "}";
    AddSource("DataSource", AddNumbers("Data", 1));
    TqvBandView& band = AddBand(btMasterData, "Band1", 10, 40, "DataSource");
    band.Flags |= kBandStretched;
    auto view = std::make_unique<TqvRichView>();
    view->Name = "Rich1";
    view->SetBounds(20, 10, 400, 40);
    view->FrameTyp = kFrameLeft;
    view->RichEditor->LoadFromBytes(rtf);
    Page().Objects.push_back(std::move(view));
    ASSERT_TRUE(Build()) << errorText;
    const int pages = report->EMFPages().Count();
    ASSERT_GE(pages, 3);

    report->ExportTo(filter, folder.File("rich.rtf"));
    const std::string document = TempFolder::Read(folder.File("rich.rtf"));
    // Each page's row: its head and frame, then the part's lines.
    const std::string cell = "\\clbrdrl\\brdrw15\\brdrs\\cellx6020{";
    std::vector<std::string> lines;
    int rows = 0;
    for (std::size_t at = document.find(cell); at != std::string::npos;
         at = document.find(cell, at)) {
        ++rows;
        at += cell.size();
        const std::size_t end = document.find("}\\cell\\pard\\intbl\\intbl\\row\\pard", at);
        ASSERT_NE(end, std::string::npos);
        const std::string text = document.substr(at, end - at);
        for (std::size_t from = 0;;) {
            const std::size_t next = text.find("\\line ", from);
            // The escaped characters read back.
            std::string line;
            for (std::size_t i = from; i < std::min(next, text.size()); ++i) {
                i += text[i] == '\\' ? 1 : 0;
                line += text[i];
            }
            lines.push_back(line);
            if (next == std::string::npos) {
                break;
            }
            from = next + 6;
        }
    }
    EXPECT_EQ(rows, pages) << "a row on every page";
    EXPECT_EQ(document.find("\\pict"), std::string::npos) << "no picture of the object";
    EXPECT_EQ(lines, paragraphs) << "every line once, in order";
}
