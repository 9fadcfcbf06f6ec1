// The spreadsheet export fed directly, as an export replays prepared pages into it
// (OnBeginDoc, per page OnBeginPage, OnData per object, OnEndPage, then OnEndDoc and
// FinishExport), with a program stand-in that writes down every call it receives.
#include "report_ui/qvOLEExl.h"

#include <QLabel>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

#include "platform/core/Exceptions.h"
#include "platform/core/Rounding.h"
#include "report/QV_Class_EMFPages.h"
#include "report/QV_Class_Views.h"
#include "report/QV_Globals.h"
#include "report/QV_Prntr.h"
#include "report/QV_State.h"
#include "report_ui/QV_progr.h"
#include "report_ui/qvOLEExl_Xlsx.h"
#include "tests/platform/core/TempFolder.h"
#include "tests/report/BuildTestSupport.h"
#include "tests/report_ui/ExcelRecorder.h"
#include "tests/report_ui/ExcelTestSupport.h"
#include "tests/report_ui/XlsxReader.h"
#include "tests/support/gui/GuiTestApplication.h"

namespace {

using Page = ExcelPage;

// The default frame of 15 has all four sides, which show up in the calls as Borders(7), (10), (8)
// and (9); 0 has none. Alignments 0 and 1 arrive as HorizontalAlignment -4131 and -4152.
std::unique_ptr<TqvMemoView> Memo(int x, int y, int width, int height, const std::string& text,
                                  int alignment = 0, int frame = 15) {
    return MakeMemo(x, y, width, height, text, alignment, frame);
}

// Views are move-only unique_ptrs, so they cannot go through an initializer list, which copies.
// The fold over the comma operator moves them in from left to right, and that keeps the objects in
// the order written in the test.
template <class... Views> Page Objects(Views... views) {
    Page page;
    (page.push_back(std::move(views)), ...);
    return page;
}

class ExcelExport : public ::testing::Test {
protected:
    // The recorder writes into `calls` itself, so a test may clear it or assign a new ExcelCalls
    // between exports and the next export's calls still land there.
    ExcelExport() {
        filter.ShowDialog = false;
        filter.Excel->SinkFactory = ExcelRecorder::Factory(calls);
    }
    ~ExcelExport() override { ResetEngineState(); }

    void Export(const std::vector<Page>& pages) { ReplayAndFinish(filter, pages, "out.xlsx"); }
    void Export(Page page) {
        std::vector<Page> pages;
        pages.push_back(std::move(page));
        Export(pages);
    }

    // Outlives the filter, whose destructor quits a running program.
    ExcelCalls calls;
    TqvOLEExcelExport filter;
};

} // namespace

TEST_F(ExcelExport, RegistersItselfAsAnXlsxFilterThatWritesItsOwnFile) {
    const auto& filters = ExportFilters();
    auto entry = std::find_if(filters.begin(), filters.end(),
                              [&](const TqvExportFilterEntry& e) { return e.Filter == &filter; });
    ASSERT_NE(entry, filters.end());
    EXPECT_EQ(entry->Description, "Excel file (*.xlsx)");
    EXPECT_EQ(entry->Mask, "*.xlsx");
    EXPECT_TRUE(filter.WritesOwnFiles());
    // The fixture has switched ShowDialog off, so the default needs a fresh filter. `entry` is not
    // used after this point, since constructing another filter registers it too and may invalidate
    // iterators into the list.
    EXPECT_TRUE(TqvOLEExcelExport().ShowDialog);
}

// Formats go out as runs: a run is written once an object changes its value, and those still open
// are written at the end. Bold starts at A1 and stops at B1, so its range is A1 alone. Widths are
// report units divided by 8 (100 gives 12.5), heights units divided by 1.3 (20 gives 15.3846). The
// grid begins at the objects' smallest left and top edges, so the offsets 10 and 20 make no column
// or row.
TEST_F(ExcelExport, TwoTextObjectsMakeThisSequenceOfCalls) {
    auto name = Memo(10, 20, 100, 20, "Name");
    name->Font.SetStyle(TFontStyles{fsBold});
    Export(Objects(std::move(name), Memo(110, 20, 50, 20, "12,5", 1)));
    // clang-format off
    const std::vector<std::string> expected = {
        "Start",
        "PageSetup 1 0 0 0 0", "PageSetup.FitToPagesWide 1",
        "Rows(1).RowHeight 15.3846", "Rows(3).PageBreak",
        "Columns(1).ColumnWidth 12.5", "Columns(2).ColumnWidth 6.25",
        // The first object: its frame; its bold style and its font name start runs.
        "Range A1", "Borders(7)", "Borders(10)", "Borders(8)", "Borders(9)",
        // The second: its frame; it ends the bold and the left-aligned runs.
        "Range B1", "Borders(7)", "Borders(10)", "Borders(8)", "Borders(9)",
        "Range A1", "Font.Style B",
        "Range A1", "Select", "HorizontalAlignment -4131",
        // Every run up to the cell beyond the last object (column 3, row 2).
        "Range B1", "Font.Style -", "Range A2:B2", "Font.Style -",
        "Range A1:B1", "Font.Size 10", "Range A2:B2", "Font.Size 10",
        "Range A1:B1", "Font.Name Arial", "Range A2:B2", "Font.Name Arial",
        "Range B1", "Select", "HorizontalAlignment -4152",
        "Range A2:B2", "Select", "HorizontalAlignment -4152",
        "Range A1:B1", "Select", "VerticalAlignment -4160",
        "Range A2:B2", "Select", "VerticalAlignment -4160",
        "Range A1:B1", "Font.Color 0", "Range A2:B2", "Font.Color 0",
        "Range A1:B1", "Value 2x3",
        "Range A1", "Select",
        "SaveAs out.xlsx",
        "Quit"};
    // clang-format on
    EXPECT_EQ(calls.Lines, expected);
    // One string per row, its cells joined by a bar. The array is one row and one column larger
    // than the grid, hence 2x3 for one row of two objects and an empty last row.
    EXPECT_EQ(calls.Values, (std::vector<std::string>{"Name|12,5|", "||"}));
}

TEST_F(ExcelExport, EdgesOneUnitApartMakeANarrowColumnThatShortObjectsLeaveOut) {
    // Left edges 100 and 101; the lower object ends 5 units past the edge at 200.
    Export(Objects(Memo(100, 0, 100, 20, "a"), Memo(101, 20, 99, 20, "b"),
                   Memo(100, 40, 105, 20, "c"), Memo(200, 60, 5, 20, "d")));
    // The edges 100, 101, 200 and 205 give widths of 1, 99 and 5 units, divided by 8. Object c
    // ends at 205 but keeps to A3:B3, as an overhang of 5 units does not claim the next column; d
    // is just as narrow, yet starts there and so gets C4.
    EXPECT_EQ(
        calls.Starting("Columns"),
        (std::vector<std::string>{"Columns(1).ColumnWidth 0.125", "Columns(2).ColumnWidth 12.375",
                                  "Columns(3).ColumnWidth 0.625"}));
    EXPECT_EQ(calls.Applied("Borders(7)"),
              (std::vector<std::string>{"A1:B1 Borders(7)", "B2 Borders(7)", "A3:B3 Borders(7)",
                                        "C4 Borders(7)"}));
    EXPECT_EQ(calls.Values[2], "c|||");
    EXPECT_EQ(calls.Values[3], "||d|");
}

TEST_F(ExcelExport, ATallGapIsSplitIntoRowsOfAtMost409Points) {
    // 1300 report units are 1000 points.
    Export(Objects(Memo(0, 0, 100, 20, "top"), Memo(0, 1320, 100, 20, "bottom")));
    // 409 points are 531.7 report units, so a row takes at most 531 whole units, which are
    // 408.4615 points. The gap of 1300 becomes 531 + 531 + 238, and the bottom object moves to row
    // 5.
    EXPECT_EQ(calls.Starting("Rows("),
              (std::vector<std::string>{"Rows(1).RowHeight 15.3846", "Rows(2).RowHeight 408.4615",
                                        "Rows(3).RowHeight 408.4615", "Rows(4).RowHeight 183.0769",
                                        "Rows(5).RowHeight 15.3846", "Rows(7).PageBreak"}));
    EXPECT_EQ(calls.Values.front(), "top|");
    EXPECT_EQ(calls.Values[4], "bottom|");
}

TEST_F(ExcelExport, RowsFollowTheVerticalScaleAndColumnsTheHorizontalOne) {
    filter.ScaleX = 2;
    filter.ScaleY = 0.5;
    // At half height a row holds up to 1063 report units: a gap of 1000 needs no extra row.
    Export(Objects(Memo(0, 0, 80, 26, "a"), Memo(0, 1026, 80, 26, "b")));
    // 26 units are 20 points, halved to 10; the gap of 1000 is 769.23 points, halved to 384.6154.
    // Columns are 80 / 8 = 10, doubled to 20.
    EXPECT_EQ(calls.Starting("Rows(").front(), "Rows(1).RowHeight 10");
    EXPECT_EQ(calls.Starting("Rows(")[1], "Rows(2).RowHeight 384.6154");
    EXPECT_EQ(calls.Starting("Columns"), (std::vector<std::string>{"Columns(1).ColumnWidth 20"}));
}

TEST_F(ExcelExport, TextsExcelWouldTakeForNumbersGetTheTextFormat) {
    Export(Objects(Memo(0, 0, 50, 20, "1.5"), Memo(50, 0, 50, 20, "15"),
                   Memo(100, 0, 50, 20, "1,5"), Memo(150, 0, 50, 20, "2.5\r\n")));
    // A number with a decimal point is marked as text, while 15 and 1,5 go without a format. The
    // line break after 2.5 does not prevent the mark and is gone from the value.
    EXPECT_EQ(calls.Applied("NumberFormat"),
              (std::vector<std::string>{"A1 NumberFormat @", "D1 NumberFormat @"}));
    EXPECT_EQ(calls.Values.front(), "1.5|15|1,5|2.5|");
}

TEST_F(ExcelExport, OptionsSwitchTheirOperationsOff) {
    struct Case {
        const char* what;
        bool TqvOLEExcelExport::*option;
        const char* operation;
    } cases[] = {
        {"borders", &TqvOLEExcelExport::CellsBorders, "Borders("},
        {"fill", &TqvOLEExcelExport::CellsFillColor, "Interior.Color"},
        {"merge", &TqvOLEExcelExport::CellsMerged, "Merge"},
        {"breaks", &TqvOLEExcelExport::PageBreaks, "Rows(4).PageBreak"},
        // The name's run keeps its empty start value, which names no font.
        {"font name", &TqvOLEExcelExport::CellsFontName, "Font.Name"},
    };
    // Each option is tried on and off, so a case also fails if the operation never occurs at all.
    // The lines are cleared before each export because the recorder appends, and the option is set
    // back to true so that the next case differs from the defaults in its own option only. The
    // break is on row 4, two below the last of the two object rows.
    for (const Case& c : cases) {
        for (bool on : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (on ? " on" : " off"));
            calls.Lines.clear();
            filter.*c.option = on;
            auto memo = Memo(0, 0, 200, 20, "wide");
            memo->FillColor = clYellow;
            Export(Objects(std::move(memo), Memo(0, 20, 100, 20, "left"),
                           Memo(100, 20, 100, 20, "right")));
            EXPECT_EQ(calls.Starting(c.operation).empty(), !on);
            filter.*c.option = true;
        }
    }
}

// The edge at 20 between the two right objects splits the first one into two rows, so its fill,
// rotation and frame all cover A1:A2. The others keep their default fill, which writes no
// Interior.Color, and the last one, without a frame, gets no border.
TEST_F(ExcelExport, FillAndRotationGoOnTheObjectsCells) {
    auto memo = Memo(0, 0, 100, 40, "up", 4 | 8);
    memo->FillColor = clYellow;
    Export(Objects(std::move(memo), Memo(100, 0, 100, 20, "plain"),
                   Memo(100, 20, 100, 20, "none", 0, 0)));
    EXPECT_EQ(calls.Applied("Interior.Color"),
              (std::vector<std::string>{"A1:A2 Interior.Color 65535"}));
    EXPECT_EQ(calls.Applied("Orientation"), (std::vector<std::string>{"A1:A2 Orientation 90"}));
    EXPECT_EQ(calls.Applied("Merge"), (std::vector<std::string>{"A1:A2 Merge"}));
    EXPECT_EQ(calls.Applied("Borders(9)"),
              (std::vector<std::string>{"A1:A2 Borders(9)", "B1 Borders(9)"}));
}

// With the option off, the size of 14 is never taken up, so the run of 10 is not interrupted at A1
// and covers all of the first row. With it on, the run of 14 ends at B1, where 10 begins.
TEST_F(ExcelExport, WithoutTheFontSizeOptionTheWholeTableEndsUpInTenPointType) {
    for (bool fontSize : {true, false}) {
        SCOPED_TRACE(fontSize);
        calls.Lines.clear();
        filter.CellsFontSize = fontSize;
        auto big = Memo(0, 0, 100, 20, "big");
        big->Font.SetSize(14);
        Export(
            Objects(std::move(big), Memo(100, 0, 100, 20, "small"), Memo(0, 20, 200, 20, "below")));
        if (fontSize) {
            EXPECT_EQ(calls.Applied("Font.Size"),
                      (std::vector<std::string>{"A1 Font.Size 14", "B1 Font.Size 10",
                                                "A2:B2 Font.Size 10", "A3:B3 Font.Size 10"}));
        } else {
            EXPECT_EQ(calls.Applied("Font.Size"),
                      (std::vector<std::string>{"A1:B1 Font.Size 10", "A2:B2 Font.Size 10",
                                                "A3:B3 Font.Size 10"}));
        }
    }
}

// A run that spans rows is written in up to three kinds of range: the rest of its first row
// (A1:C1), the full rows between (A2:C2) and the part of the last row before the cell that ends it
// (A3). The next run starts at B3 and ends before the cell beyond the last object, hence A4:B4.
TEST_F(ExcelExport, RunsGoOnOverTheRestOfARowAndTheRowsBetween) {
    Export(Objects(Memo(0, 0, 100, 20, "r1", 1), Memo(200, 0, 100, 20, "r2", 1),
                   Memo(100, 60, 100, 20, "l")));
    EXPECT_EQ(calls.Applied("HorizontalAlignment"),
              (std::vector<std::string>{
                  "A1:C1 HorizontalAlignment -4152", "A2:C2 HorizontalAlignment -4152",
                  "A3 HorizontalAlignment -4152", "B3:C3 HorizontalAlignment -4131",
                  "A4:B4 HorizontalAlignment -4131"}));
}

TEST_F(ExcelExport, AMergeStopsAboveALaterObjectInItsCells) {
    // The title covers two rows and two columns; an object starts in its lower right cell.
    Export(Objects(Memo(0, 0, 200, 40, "title"), Memo(100, 20, 100, 20, "inner")));
    // The frame is drawn on the full span A1:B2, and only the merge is cut back, to the rows above
    // the inner object. Merging all four cells would swallow B2, where the inner text goes.
    EXPECT_EQ(calls.Between("Range A1:B2", "Range B2"),
              (std::vector<std::string>{"Range A1:B2", "Borders(7)", "Borders(10)", "Borders(8)",
                                        "Borders(9)", "Range A1:B1", "Merge"}));
    EXPECT_EQ(calls.Values, (std::vector<std::string>{"title||", "|inner|", "||"}));
}

TEST_F(ExcelExport, AMergeNeverOverlapsAnEarlierOne) {
    // The right object is merged over two rows first; the wide one below its top would
    // cross it and is left unmerged.
    Export(Objects(Memo(200, 0, 100, 40, "right"), Memo(0, 20, 400, 20, "wide")));
    // The edges 0, 200, 300 and 400 make the wide object A2:C2, which would share B2 with the
    // merge B1:B2. Its text still arrives in its first cell, A2.
    EXPECT_EQ(calls.Applied("Merge"), (std::vector<std::string>{"B1:B2 Merge"}));
    EXPECT_EQ(calls.Values, (std::vector<std::string>{"|right||", "wide|||", "|||"}));
}

// A line is no text object, and a text object with neither text nor frame counts as a picture as
// well. The copied image is one unit larger each way, 151x31 for 150x30, but the picture is sized
// from the bounds: 150 * 2/3 = 100 and 30 * 2/3 = 20.
TEST_F(ExcelExport, OtherObjectsArePastedAsPicturesAtTwoThirdsOfTheirSize) {
    auto line = std::make_unique<TqvLineView>();
    line->SetBounds(0, 0, 150, 30);
    Export(
        Objects(std::move(line), Memo(150, 30, 60, 20, "", 0, 0), Memo(150, 0, 60, 20, "", 0, 15)));
    // The line's last 10 units of height do not reach into a row of their own.
    EXPECT_EQ(calls.Applied("PasteSpecial"),
              (std::vector<std::string>{"A1 PasteSpecial 151x31", "B3 PasteSpecial 61x21"}));
    EXPECT_EQ(calls.Starting("Pictures"),
              (std::vector<std::string>{"Pictures(1) 100x20", "Pictures(2) 40x13.3333"}));
    EXPECT_EQ(filter.PictureCount, 2);
    // A framed text object without text still has its cell and frame.
    EXPECT_EQ(calls.Applied("Borders(8)"), (std::vector<std::string>{"B1 Borders(8)"}));
}

TEST_F(ExcelExport, PagesAreStackedAndOnlySelectedOnesCollected) {
    std::vector<Page> pages;
    for (const char* text : {"one", "two", "three"}) {
        pages.push_back(Objects(Memo(0, 30, 100, 20, text)));
    }
    filter.PageList.SetText("2-3");
    Export(pages);
    // The page number counts the skipped page too, which the selection by number depends on. Page
    // 2 ends at 50, so page 3's object moves from 30 to 80 and ends at 100; the 30 units between
    // them become row 2, 30 / 1.3 = 23.0769 points high.
    EXPECT_EQ(filter.ExportPageNo, 3);
    // Page 1 adds nothing, not even height; page 3 follows below page 2's lowest bottom.
    EXPECT_EQ(calls.Starting("Rows("),
              (std::vector<std::string>{"Rows(1).RowHeight 15.3846", "Rows(3).PageBreak",
                                        "Rows(2).RowHeight 23.0769", "Rows(3).RowHeight 15.3846",
                                        "Rows(5).PageBreak"}));
    EXPECT_EQ(calls.Values, (std::vector<std::string>{"two|", "|", "three|", "|"}));
    EXPECT_EQ(filter.PageEnds, (std::vector<int>{50, 100}));
}

TEST_F(ExcelExport, RowsGoToTheProgramInBandsOnceEnoughAreComplete) {
    filter.RowsPerBand = 2;
    std::vector<Page> pages;
    for (const char* text : {"one", "two", "three"}) {
        pages.push_back(Objects(Memo(0, 0, 100, 20, text)));
    }
    Export(pages);
    // After the second page the rows above the lowest object's end are complete: with
    // their runs written to their end, their values go, then they are complete. The last
    // row goes at the end, as ever.
    EXPECT_EQ(calls.Starting("Rows(1:"), std::vector<std::string>{"Rows(1:2).Complete"});
    EXPECT_EQ(calls.Between("Range A1:A2", "Range A3"),
              (std::vector<std::string>{"Range A1:A2", "Value 2x2", "Rows(1:2).Complete"}));
    EXPECT_EQ(calls.Applied("Font.Size"),
              (std::vector<std::string>{"A1 Font.Size 10", "A2 Font.Size 10", "A3 Font.Size 10",
                                        "A4 Font.Size 10"}));
    // Two Value calls supply these rows, the band first and the rest at the end, yet together they
    // read as a single write would: nothing is lost or repeated at the seam.
    EXPECT_EQ(calls.Values, (std::vector<std::string>{"one|", "two|", "three|", "|"}));
    EXPECT_EQ(calls.Lines[calls.Lines.size() - 2], "SaveAs out.xlsx");
}

TEST_F(ExcelExport, APageWithoutObjectsKeepsNoLaterBreakAway) {
    std::vector<Page> pages;
    pages.push_back(Objects(Memo(0, 20, 100, 20, "first")));
    pages.emplace_back();
    pages.push_back(Objects(Memo(0, 20, 100, 20, "third")));
    Export(pages);
    // The empty page repeats the end before it, 40, and the third page's object moves to 60 to 80.
    // Two equal ends must give one break on row 3 and still let the search go on to the break for
    // 80.
    EXPECT_EQ(filter.PageEnds, (std::vector<int>{40, 40, 80}));
    EXPECT_EQ(calls.Starting("Rows(3).PageBreak").size(), 1U);
    EXPECT_EQ(calls.Starting("Rows(5).PageBreak").size(), 1U);
}

TEST_F(ExcelExport, TheLastPagesOrientationMarginsInPointsAndPaperSetUpThePageFitToItsWidth) {
    // 91.6256 report units to the inch, 72 points: 40 units are 31.43 points. Paper 8: A3.
    filter.LastPageSetup = [] { return TqvSheetPageSetup{true, TRect{40, 20, 80, 100}, 8}; };
    Export(Objects(Memo(0, 0, 10, 10, "x")));
    // The rectangle holds left, top, right, bottom, but the call lists left, right, top, bottom:
    // 40 units come first as 31.4323 points, then 80 as 62.8645, and the top's 20 only third.
    EXPECT_EQ(calls.Starting("PageSetup"),
              (std::vector<std::string>{"PageSetup 2 31.4323 62.8645 15.7161 78.5806",
                                        "PageSetup.PaperSize 8", "PageSetup.FitToPagesWide 1"}));
}

TEST_F(ExcelExport, CancelStopsTheSheetAndSavesNothing) {
    TqvReport report;
    Engine.CurReport = &report;
    report.Terminated = true; // left from an earlier work: cleared when the sheet starts
    calls.OnCall = [&](const std::string& line) {
        if (line == "Borders(9)") {
            report.Terminated = true;
        }
    };
    // The flag is raised during the last border of the first object, and the export gives up
    // before the second one draws its own. The single Borders(9) also proves that the old flag was
    // cleared, as otherwise no object would have been placed. Values are sent after the objects,
    // so none appear.
    EXPECT_THROW(Export(Objects(Memo(0, 0, 100, 20, "placed"), Memo(100, 0, 100, 20, "left out"),
                                Memo(0, 20, 100, 20, "also left out"))),
                 EAbort);
    EXPECT_EQ(calls.Starting("Borders(9)").size(), 1U);
    EXPECT_TRUE(calls.Starting("Value").empty());
    EXPECT_TRUE(calls.Starting("SaveAs").empty());
    EXPECT_EQ(calls.Lines.back(), "Quit");
}

TEST_F(ExcelExport, OpenAfterExportShowsTheProgramAndLeavesItRunning) {
    filter.OpenExcelAfterExport = true;
    Export(Objects(Memo(0, 0, 100, 20, "x")));
    EXPECT_EQ(std::vector<std::string>(calls.Lines.end() - 2, calls.Lines.end()),
              (std::vector<std::string>{"Visible 1", "SaveAs out.xlsx"}));
    EXPECT_TRUE(filter.Excel->Visible);
}

TEST_F(ExcelExport, AProgramThatCannotBeStartedFailsAtTheFirstCall) {
    filter.Excel->SinkFactory = []() -> std::unique_ptr<TqvExcelSink> {
        throw Exception("no program");
    };
    // OnBeginDoc does not throw although the factory fails, and the page is still collected. The
    // failure comes out of FinishExport as an EVariantError, not as the factory's own exception.
    filter.OnBeginDoc();
    EXPECT_FALSE(filter.Excel->Created());
    filter.OnBeginPage();
    auto memo = Memo(0, 0, 100, 20, "x");
    filter.OnData(0, 0, memo.get());
    filter.OnEndPage();
    EXPECT_THROW(filter.FinishExport("out.xlsx"), EVariantError);
}

TEST_F(ExcelExport, AScaleOfZeroOrBelowIsRefusedBeforeAnything) {
    for (double scale : {0.0, -1.0}) {
        SCOPED_TRACE(scale);
        filter.ScaleY = scale;
        EXPECT_THROW(filter.OnBeginDoc(), Exception);
        EXPECT_THROW(filter.ShowModal(), Exception);
        // ScaleY goes back to 1 first, so that ScaleX alone causes the next refusal.
        filter.ScaleY = 1;
        filter.ScaleX = scale;
        EXPECT_THROW(filter.OnBeginDoc(), Exception);
        filter.ScaleX = 1;
    }
    EXPECT_TRUE(calls.Lines.empty());
}

TEST_F(ExcelExport, AGridTallerThanASheetIsRefusedBeforeTheSheetIsTouched) {
    // 560 million report units are 1.05 million rows of 409 points.
    try {
        // 1048576 rows of 531 units hold about 557 million units, just short of this gap. FAIL
        // returns from the test instead of throwing, so the handler below cannot take it for the
        // expected error.
        Export(Objects(Memo(0, 0, 100, 20, "top"), Memo(0, 560000000, 100, 20, "far")));
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_NE(e.Message().find("at most 1048576 rows"), std::string::npos) << e.Message();
    }
    EXPECT_EQ(calls.Lines, (std::vector<std::string>{"Start"}));
}

TEST_F(ExcelExport, NoSelectedPageGivesAnEmptySheet) {
    // A range whose start lies above its end selects no page. The export still runs through and
    // saves, with an empty value array and no row, column or break.
    filter.PageList.SetText("5-3");
    Export(Objects(Memo(0, 0, 100, 20, "not chosen")));
    EXPECT_TRUE(filter.PageObjects.Empty());
    EXPECT_EQ(calls.Lines, (std::vector<std::string>{
                               "Start", "PageSetup 1 0 0 0 0", "PageSetup.FitToPagesWide 1",
                               "Value 0x0", "Range A1", "Select", "SaveAs out.xlsx", "Quit"}));
}

TEST_F(ExcelExport, AnEarlierExportsObjectsAreForgotten) {
    Export(Objects(Memo(0, 0, 100, 20, "first")));
    calls = ExcelCalls{};
    Export(Objects(Memo(0, 0, 50, 20, "second")));
    EXPECT_EQ(calls.Values, (std::vector<std::string>{"second|", "|"}));
    EXPECT_EQ(filter.PageObjects.Count(), 1U);
    // 20, not 40: the second export starts stacking at zero again instead of below the first one's
    // page.
    EXPECT_EQ(filter.PageEnds, (std::vector<int>{20}));
}

namespace {

// The engine's progress window as the export sees it: the lines it is given, and the
// work run at once inside RunModal.
class RecordingProgress : public TqvProgressDialog {
public:
    void SetCaption(const std::string&) override {}
    void SetFirstCaption(const std::string& text) override { Lines.push_back(text); }
    void SetSecondCaption(const std::string&) override {}
    // Does the work inside the call, without an event loop, so an exception thrown by it passes
    // straight to the caller. OnShown has to be set by then, and the returned Result is what the
    // work handed to SetModalResult.
    int RunModal(TqvReport* report) override {
        RunFor = report;
        ++Runs;
        OnShown();
        return Result;
    }
    void SetModalResult(int modalResult) override { Result = modalResult; }
    bool Visible() const override { return false; }
    void SetVisible(bool /*visible*/) override {}

    std::vector<std::string> Lines;
    TqvReport* RunFor = nullptr;
    int Runs = 0;
    int Result = 0;
};

class ExcelExportWithProgress : public ExcelExport {
protected:
    // The raw pointer is taken before the move, since Globals() owns the window afterwards. It
    // holds only as long as that window stays installed: a test that installs another one must not
    // use `progress` any more.
    ExcelExportWithProgress() {
        StartReportEngine();
        auto window = std::make_unique<RecordingProgress>();
        progress = window.get();
        Globals().ProgressDialog = std::move(window);
    }
    ~ExcelExportWithProgress() override { EndReportEngine(); }

    RecordingProgress* progress;
};

} // namespace

TEST_F(ExcelExportWithProgress, TheSheetIsBuiltUnderTheProgressWindowWithItsTexts) {
    TqvReport report;
    Engine.CurReport = &report;
    Export(Objects(Memo(0, 0, 100, 20, "a")));
    EXPECT_EQ(progress->Runs, 1);
    EXPECT_EQ(progress->RunFor, &report);
    // Result starts at 0, so the 1 was set by the work itself when it finished. OnShown must be
    // empty again afterwards, or a later showing of the window would repeat the work.
    EXPECT_EQ(progress->Result, 1);
    EXPECT_FALSE(progress->OnShown);
    // Each step shows its first turn; the time left is not guessed before one object.
    EXPECT_EQ(progress->Lines,
              (std::vector<std::string>{"Please wait ...", "Prepare Y pos: 1", "Prepare X pos: 1",
                                        "Objects: 0 - Remained time: 0:00:00"}));
    EXPECT_EQ(calls.Lines[calls.Lines.size() - 2], "SaveAs out.xlsx");
}

TEST_F(ExcelExportWithProgress, TheProgramsOwnProgressWindowRunsTheWorkAndCloses) {
    auto window = std::make_unique<TqvProgressForm>(nullptr);
    TqvProgressForm& form = *window;
    Globals().ProgressDialog = std::move(window);
    Export(Objects(Memo(0, 0, 100, 20, "a"), Memo(100, 20, 100, 20, "b")));
    EXPECT_FALSE(form.isVisible());
    // The text dates from the first object: the second did not renew the line, so the label keeps
    // the count of 0 after the work is done.
    EXPECT_EQ(form.Label1->text(), "Objects: 0 - Remained time: 0:00:00");
    EXPECT_EQ(calls.Values.front(), "a||");
    EXPECT_EQ(calls.Lines[calls.Lines.size() - 2], "SaveAs out.xlsx");
}

TEST_F(ExcelExportWithProgress, AnErrorOfTheWorkReachesTheCallerAndNothingIsSaved) {
    // The program refuses a column width, before any object is read, or a merge on the way.
    for (const std::string refused : {"Columns(", "Merge"}) {
        SCOPED_TRACE(refused);
        calls = ExcelCalls();
        calls.OnCall = [&](const std::string& line) {
            if (line.starts_with(refused)) {
                throw Exception("refused");
            }
        };
        try {
            Export(Objects(Memo(0, 0, 200, 40, "wide"), Memo(0, 40, 100, 20, "left")));
            // ADD_FAILURE lets the test go on, so the checks below and the second round still run.
            ADD_FAILURE() << "no error";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), "refused");
        }
        EXPECT_FALSE(progress->OnShown);
        std::vector<TqvSheetObject> unread;
        int pageEnd = 0;
        EXPECT_FALSE(filter.PageObjects.NextPage(unread, pageEnd)) << "the spool is freed";
        EXPECT_TRUE(calls.Starting("SaveAs").empty());
    }
}

namespace {

// A report of two template pages, each printing one title, exported as the preview's Save
// exports it.
class ExcelExportOfAReport : public BuildFixture {
protected:
    // Each template page has its own title band with one text, so a build gives two prepared
    // pages, and a test can set up the first and the last one differently.
    ExcelExportOfAReport() {
        filter.ShowDialog = false;
        filter.Excel->SinkFactory = ExcelRecorder::Factory(calls);
        for (int page = 0; page < 2; ++page) {
            AddBand(btReportTitle, "Title" + std::to_string(page), 0, 40, {}, page);
            AddMemo("Text" + std::to_string(page), 10, 10, 100, 20, "page", page);
        }
    }

    ExcelCalls calls;
    TqvOLEExcelExport filter;
};

} // namespace

TEST_F(ExcelExportOfAReport, TheSheetTakesTheLastPreparedPagesOrientationAndMargins) {
    struct Case {
        const char* name;
        std::uint8_t first;
        std::uint8_t last;
        TRect lastMargins;
        const char* setup;
    } cases[] = {
        {"landscape last", kPortrait, kLandscape, TRect{40, 20, 80, 100},
         "PageSetup 2 31.4323 62.8645 15.7161 78.5806"},
        {"portrait last", kLandscape, kPortrait, TRect{8, 4, 0, 12},
         "PageSetup 1 6.2865 0 3.1432 9.4297"},
    };
    // The first page has the other orientation and margins of 60, about 47.15 points, so taking
    // the setup from the wrong page shows up in each figure. The pages are changed before Build
    // because the export reads the prepared pages, not the templates.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        calls = {};
        Page(0).ChangePaper(9, 2100, 2970, c.first, kDefaultBin);
        Page(0).Margins = TRect{60, 60, 60, 60};
        Page(1).ChangePaper(9, 2100, 2970, c.last, kDefaultBin);
        Page(1).Margins = c.lastMargins;
        ASSERT_TRUE(Build()) << errorText;
        ASSERT_EQ(report->EMFPages().Count(), 2);
        report->ExportTo(filter, "out.xlsx");
        EXPECT_EQ(calls.Starting("PageSetup"),
                  (std::vector<std::string>{c.setup, "PageSetup.PaperSize 9",
                                            "PageSetup.FitToPagesWide 1"}));
        EXPECT_EQ(calls.Starting("SaveAs"), std::vector<std::string>{"SaveAs out.xlsx"});
    }
    // Fed without a report's pages the sheet is portrait without margins, on the program's
    // paper.
    calls = {};
    // With no current report there is nothing to take a setup from, so the defaults apply and the
    // PaperSize call is left out altogether.
    Engine.CurReport = nullptr;
    ReplayAndFinish(filter, {}, "none.xlsx");
    EXPECT_EQ(calls.Starting("PageSetup"),
              (std::vector<std::string>{"PageSetup 1 0 0 0 0", "PageSetup.FitToPagesWide 1"}));
}

TEST_F(ExcelExportOfAReport, TheWorkbooksMarginsAreTheLastPagesMargins) {
    TempFolder folder;
    // The real workbook writer takes the recorder's place here, so the margins are read back from
    // a saved file and `calls` stays unused.
    filter.Excel->SinkFactory = [] { return std::make_unique<TqvXlsxWorkbook>(); };
    // Margins of 25, 10, 15 and 20 mm as the page keeps them: in report units.
    auto units = [](int millimetres) {
        // Tenths of a millimetre over 254 are inches. For 25 mm that is 250 * 91.6256 / 254 =
        // 90.18, rounded to 90 units.
        return static_cast<int>(Round(millimetres * 10 * kReportUnitsPerInch / 254));
    };
    Page(1).Margins = TRect{units(25), units(10), units(15), units(20)};
    ASSERT_TRUE(Build()) << errorText;
    report->ExportTo(filter, folder.File("out.xlsx"));
    const XlsxBook book(folder.File("out.xlsx"));
    // In inches, within the half unit the page rounds them to.
    const double unit = 0.5 / kReportUnitsPerInch;
    EXPECT_NEAR(book.Margin("left"), 25 / 25.4, unit);
    EXPECT_NEAR(book.Margin("top"), 10 / 25.4, unit);
    EXPECT_NEAR(book.Margin("right"), 15 / 25.4, unit);
    EXPECT_NEAR(book.Margin("bottom"), 20 / 25.4, unit);
}
