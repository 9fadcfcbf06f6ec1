// One build pass: the events it fires, pages without records, a manual data loop,
// dialog pages, a report repeated over its data set, and stopping.
#include <gtest/gtest.h>

#include "report/QV_Class_EMFPages.h"
#include "report/QV_Globals.h"
#include "report/QV_Pars.h"
#include "report/QV_State.h"
#include "tests/report/BuildTestSupport.h"
#include "tests/support/gui/GuiTestApplication.h"

namespace {

class BuildPass : public BuildFixture {
protected:
    // Title, page header, master data over `rows` rows of 20 each, summary, page footer.
    void MakeReport(int rows) {
        // The source is added first because the master data band refers to it by name.
        AddSource("DataSource", AddNumbers("Data", rows));
        AddBand(btReportTitle, "Title", 0, 20);
        // Each memo lies at the top of its band in template coordinates, for instance Row at 100
        // in the band MD that covers 100 to 120.
        AddMemo("TitleText", 0, 0, 100, 20, "title");
        AddBand(btPageHeader, "PH", 50, 20);
        AddMemo("HeadText", 0, 50, 100, 20, "head [PAGE#]");
        AddBand(btMasterData, "MD", 100, 20, "DataSource");
        AddMemo("Row", 0, 100, 100, 20, "[Data.\"N\"]");
        AddBand(btReportSummary, "Summary", 150, 20);
        AddMemo("SumText", 0, 150, 100, 20, "summary");
        AddBand(btPageFooter, "PF", 200, 20);
        AddMemo("FootText", 0, 200, 100, 20, "foot [PAGE#]");
    }
    static std::vector<std::string> Names(const std::vector<TReplayedPage>& pages) {
        std::vector<std::string> names;
        for (std::size_t p = 0; p < pages.size(); ++p) {
            for (const TReplayed& object : pages[p]) {
                // An entry is the page number counted from 1 and the object's name, so "2 Row" is
                // a row on the second page. The entries keep the order of the replay.
                names.push_back(std::to_string(p + 1) + " " + object.Name);
            }
        }
        return names;
    }
};

} // namespace

TEST_F(BuildPass, PagesAndBandsAreAnnouncedInOrder) {
    // Sixty rows of height 20 do not fit on one page; the expected events and steps below rest on
    // the break this causes.
    MakeReport(60);
    std::vector<std::string> events;
    report->OnBeginPage = [&](int page) { events.push_back("begin " + std::to_string(page)); };
    report->OnEndPage = [&](int page) { events.push_back("end " + std::to_string(page)); };
    int bands = 0;
    // The handlers see the other bands as well, so just the master data band is counted, once per
    // record.
    report->OnBeginBand = [&](TqvBand* band) { bands += band->Name == "MD" ? 1 : 0; };
    int ended = 0;
    report->OnEndBand = [&](TqvBand* band) { ended += band->Name == "MD" ? 1 : 0; };
    std::vector<int> progress;
    report->OnProgress = [&](int n) { progress.push_back(n); };
    ASSERT_TRUE(Build()) << errorText;
    EXPECT_EQ(report->EMFPages().Count(), 2);
    // The page footer of a page is preceded by its end; the template page ends once more.
    EXPECT_EQ(events, (std::vector<std::string>{"begin 0", "end 0", "begin 1", "end 1", "end 2"}));
    EXPECT_EQ(bands, 60);
    EXPECT_EQ(ended, 60);
    // The step before the page break names the page being left.
    EXPECT_EQ(progress, (std::vector<int>{1, 1, 2, 2}));
    EXPECT_TRUE(report->CanRebuild);
}

TEST_F(BuildPass, PagesWithoutRecords) {
    MakeReport(0);
    ASSERT_TRUE(Build()) << errorText;
    EXPECT_EQ(Names(Replay()),
              (std::vector<std::string>{"1 TitleText", "1 HeadText", "1 SumText", "1 FootText"}))
        << "printed even when empty";

    // The build still succeeds with this off; it just leaves no page.
    report->PrintIfEmpty = false;
    ASSERT_TRUE(Build()) << errorText;
    EXPECT_EQ(report->EMFPages().Count(), 0);
}

TEST_F(BuildPass, AManualBuildReplacesTheDataLoop) {
    MakeReport(5);
    std::vector<std::string> pages;
    // The handler gets the template page and shows bands itself. The data set has five records,
    // yet two calls give exactly two rows, and of the other bands only the page header is printed.
    report->OnManualBuild = [&](TqvPage* page) {
        pages.push_back(page->Name);
        page->ShowBandByName("MD");
        page->ShowBandByName("MD");
    };
    ASSERT_TRUE(Build()) << errorText;
    EXPECT_EQ(pages, (std::vector<std::string>{"Page1"}));
    EXPECT_EQ(Names(Replay()), (std::vector<std::string>{"1 HeadText", "1 Row", "1 Row"}))
        << "no title, summary or footer either";
}

TEST_F(BuildPass, DialogPagesRunTheirScriptFirst) {
    MakeReport(2);
    TqvPage& dialog = Page(1);
    dialog.PageType = ptDialog;
    // The dialog is the second page, but its script has to run before the first page is formed,
    // since the title below reads Chosen. Its cancelling result must not stop the build.
    dialog.Script.Add("BEGIN Chosen := 42; MODALRESULT := mrCancel END");
    // The last argument puts the memo on the dialog page.
    AddMemo("Ignored", 0, 0, 100, 20, "not printed", 1);
    Page(0).FindObject("TitleText")->Memo.SetText("[Chosen]");
    ASSERT_TRUE(Build()) << errorText;
    std::vector<TReplayedPage> pages = Replay();
    ASSERT_EQ(pages.size(), 1U);
    // The title is the first object printed on the page.
    EXPECT_EQ(pages[0][0].Lines, (std::vector<std::string>{"42"}));
    EXPECT_FALSE(Engine.DialogCancelled) << "without controls nothing is shown to cancel";
    EXPECT_EQ(report->Pages().Pages(1)->Objects.size(), 1U) << "the template is read back";
}

TEST_F(BuildPass, AMultipleReportRepeatsOverItsDataSet) {
    AddSource("DataSource", AddNumbers("Data", 2));
    TqvDBDataSet& outer = AddSource("OuterSource", AddNumbers("Outer", 3));
    // A repeated report needs both the data set and the type rtMultiple: the whole report is
    // formed once per record of Outer.
    report->SetDataset(&outer);
    report->ReportType = rtMultiple;
    AddBand(btReportTitle, "Title", 0, 20);
    AddMemo("Who", 0, 0, 100, 20, "outer [Outer.\"N\"]");
    AddBand(btMasterData, "MD", 100, 20, "DataSource");
    AddMemo("Row", 0, 100, 100, 20, "[Data.\"N\"]");
    ASSERT_TRUE(Build()) << errorText;
    std::vector<TReplayedPage> pages = Replay();
    ASSERT_EQ(pages.size(), 3U);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // The title and the two rows of Data. The inner data set starts afresh for every outer
        // record; otherwise later pages would have no rows.
        ASSERT_EQ(pages[i].size(), 3U);
        EXPECT_EQ(pages[i][0].Lines, (std::vector<std::string>{"outer " + std::to_string(i + 1)}));
    }
}

TEST_F(BuildPass, StopReportEndsTheBuild) {
    MakeReport(500);
    // The band's script looks at the record about to be shown and stops the build at the 70th of
    // 500.
    Page().FindObject("MD")->Script.Add("IF [Data.\"N\"] = 70 THEN STOPREPORT");
    // Stopping from a script is no error: the build succeeds, and Terminated alone tells that it
    // was cut short.
    ASSERT_TRUE(Build()) << errorText;
    EXPECT_TRUE(report->Terminated);
    auto rows = Find(Replay(), "Row");
    ASSERT_FALSE(rows.empty());
    // An upper bound, so the test leaves open whether row 70 itself is still printed.
    EXPECT_LE(rows.size(), 70U);
    EXPECT_EQ(report->EMFPages().Count(), 2);
}

TEST_F(BuildPass, AnErrorOfCalculationStopsTheBuildWithItsObject) {
    MakeReport(5);
    // The division needs a name that nothing defines. The message gives the name in upper case and
    // says which memo was being evaluated.
    Page().FindObject("Row")->Memo.SetText("[Data.\"N\" / Nothing]");
    EXPECT_FALSE(Build());
    EXPECT_NE(errorText.find("Object: Row"), std::string::npos) << errorText;
    EXPECT_NE(errorText.find("Undefined symbol \"NOTHING\""), std::string::npos) << errorText;
}

TEST_F(BuildPass, AReportPagesScriptThatFailsStopsTheBuildAsACalculationError) {
    struct Case {
        const char* script;
        const char* message;
    } cases[] = {
        {"X := Nothing + 1", "Undefined symbol \"NOTHING\""},
        {"BEGIN X := 1", "The script of page Page1 does not compile"},
    };
    // One report serves both cases: a failed build has to leave it fit for the next one.
    MakeReport(60);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        // SetText replaces the script of the case before. The first script fails while running,
        // the second lacks its END and fails to compile.
        Page().Script.SetText(c.script);
        EXPECT_FALSE(Build());
        EXPECT_NE(errorText.find(c.message), std::string::npos) << errorText;
        EXPECT_EQ(errorText.find("Object:"), std::string::npos) << "no object is to blame";
        EXPECT_TRUE(report->Terminated);
        EXPECT_TRUE(Find(Replay(), "Row").empty()) << "no row is formed";
    }
}

TEST_F(BuildPass, CrossCellsTotalPerColumn) {
    AddSource("DataSource", AddNumbers("Data", 2));
    // The "3" in place of a source's name gives three columns without a data set behind them. The
    // bounds set next make a column 100 wide, so the copies of a cell stand at 110, 210 and 310.
    TqvBandView& columns = AddBand(btCrossData, "CD", 0, 0, "3");
    columns.SetBounds(100, 0, 100, 500);
    AddBand(btMasterData, "MD", 100, 20, "DataSource");
    // The cell lies inside both the cross band and the row band, so it is printed once per column
    // for every record.
    AddMemo("Cell", 110, 100, 80, 20, "[Data.\"N\" * COLUMN#]");
    AddBand(btMasterFooter, "MF", 200, 20);
    AddMemo("Total", 110, 200, 80, 20, "[SUM([Data.\"N\" * COLUMN#])]");
    ASSERT_TRUE(Build()) << errorText;
    std::vector<std::string> cells;
    for (const auto& [page, object] : Find(Replay(), "Cell")) {
        cells.push_back(std::to_string(object.X) + ":" + object.Lines.at(0));
    }
    // Printing goes across first: N = 1 gives 1, 2, 3 and then N = 2 gives 2, 4, 6.
    EXPECT_EQ(cells,
              (std::vector<std::string>{"110:1", "210:2", "310:3", "110:2", "210:4", "310:6"}));
    std::vector<std::string> totals;
    for (const auto& [page, object] : Find(Replay(), "Total")) {
        totals.push_back(std::to_string(object.X) + ":" + object.Lines.at(0));
    }
    // Each column has its own sum over the two records: 1 + 2 = 3, 2 + 4 = 6 and 3 + 6 = 9.
    EXPECT_EQ(totals, (std::vector<std::string>{"110:3", "210:6", "310:9"}));
}

TEST_F(BuildPass, PagePropertiesForScripts) {
    TqvPage& page = Page();
    struct Case {
        const char* name;
        Variant value;
        const char* readBack;
    } cases[] = {
        {"Columns", Variant(3), "3"},
        {"ColumnGap", Variant(12), "12"},
        {"StretchToPrintable", Variant(true), "True"},
        {"PrintToPrevPage", Variant(true), "True"},
        {"Width", Variant(360), "360"},
        {"LeftMargin", Variant(25), "25"},
        {"Orientation", Variant(1), "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases write to the same page, so the checks after the loop see their combined
        // effect.
        page.SetPropertyValue(c.name, c.value);
        Variant value;
        page.GetPropertyValue(c.name, value);
        EXPECT_EQ(VarToStr(value), c.readBack);
    }
    EXPECT_EQ(page.ColCount, 3);
    EXPECT_FALSE(page.UseMargins);
    // The stored width is in tenths of a millimetre: 360 units at 3.6 per millimetre make 100 mm,
    // stored as 1000.
    EXPECT_EQ(page.PaperWidth, 1000) << "360 units of paper are 100 mm";
    Variant margin;
    // The next read depends on both this flag and UseMargins.
    Engine.RunTime = true;
    page.UseMargins = true;
    page.GetPropertyValue("RightMargin", margin);
    EXPECT_EQ(margin.AsInteger(), page.RightBound()) << "while a report runs, the bound";
    // The property list has to be built before FindPropRec can find anything in it.
    EnsurePropList(page);
    EXPECT_NE(FindPropRec(&page, "ColumnWidth"), nullptr);
    EXPECT_EQ(FindPropRec(&page, "Caption"), nullptr) << "a report page lists no form settings";
}
