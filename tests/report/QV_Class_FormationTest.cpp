// Page formation and band printing: templates made in code over in-memory data sets,
// built on the virtual printer and replayed into a recording filter.
#include <gtest/gtest.h>

#include <functional>

#include "platform/core/AnsiText.h"
#include "platform/data/DataSource.h"
#include "report/QV_Class_EMFPages.h"
#include "report/QV_State.h"
#include "tests/report/BuildTestSupport.h"
#include "tests/support/gui/GuiTestApplication.h"

namespace {

// Numbers formatted with this print two decimals after a comma, as Memo6 of the protocols report
// shows with 0,50 and 50,00. The low 16 bits equal those of kTextFormat; the two formats differ in
// the upper half.
constexpr std::int32_t kNumberFormat = 0x0103022C;
constexpr std::int32_t kTextFormat = 0x0000022C;
constexpr std::uint16_t kAllFrames = kFrameLeft | kFrameTop | kFrameRight | kFrameBottom;

// Adds to the build fixture what the tests of this file share. The plain tests use it directly;
// SmallTemplates and MovedTotals derive from it to run their tables of templates through the same
// build and replay.
class FormationTest : public BuildFixture {
protected:
    // A text object as the application's templates have them: stretched, word wrap,
    // black Arial, frame width 1.
    TqvMemoView& Text(const std::string& name, int left, int top, int width, int height,
                      const std::string& utf8, int size, bool bold, int alignment, bool framed,
                      std::int32_t format) {
        // The literals here are UTF-8 while the report holds ANSI text, so the text is converted
        // on the way in. Expected Cyrillic lines must pass through Utf8ToAnsi as well, or the
        // comparison fails on equal words.
        TqvMemoView& memo = AddMemo(name, left, top, width, height, Utf8ToAnsi(utf8));
        // Assigned, not or-ed: whatever flags AddMemo had set are replaced, so the object has
        // exactly these two.
        memo.Flags = kFlagStretched | kFlagWordWrap;
        memo.Font.SetSize(size);
        memo.Font.SetStyle(bold ? TFontStyles{fsBold} : TFontStyles{});
        memo.Alignment = alignment;
        memo.FrameTyp = framed ? kAllFrames : 0;
        memo.FormatWord = format;
        return memo;
    }

    // Counts the objects of one name page by page. A page without the object contributes a 0, so
    // comparing the result with a literal list checks the number of pages too.
    static std::vector<int> CountsOf(const std::vector<TReplayedPage>& pages,
                                     const std::string& name) {
        std::vector<int> counts;
        for (const TReplayedPage& page : pages) {
            counts.push_back(static_cast<int>(std::count_if(
                page.begin(), page.end(), [&](const TReplayed& o) { return o.Name == name; })));
        }
        return counts;
    }
};

} // namespace

// The protocols report of the main window: a page header of 80 at 51 and a master data
// band of 20 at 178 on A4 with the printer's margins.
TEST_F(FormationTest, ProtocolsReportOfAHundredRows) {
    // The column names and the data set's name are the ones the bracketed expressions of the
    // template use; renaming one side alone breaks the lookup.
    TMemDataSet& data = *new TMemDataSet(&form);
    data.SetName("FDSReporsPROTO");
    data.AddColumn("CONNIPPROTO", ftString, 10);
    data.AddColumn("SUM_OF_ORIGSENT", ftFloat);
    data.AddColumn("SUM_OF_TERMSENT", ftFloat);
    for (int i = 1; i <= 100; ++i) {
        // Multiples of 1048576 and half of it, so that the division in the template comes out
        // even: row 1 gives 1 and 0.5, row 100 gives 100 and 50.
        data.AddRow({"P" + std::to_string(i), 1048576.0 * i, 524288.0 * i});
    }
    AddSource("qvDBDataSet1", data);
    // Answers the bracketed names of the title that are no data fields. For a name it does not
    // know it leaves the value as it came.
    report->OnGetValue = [](const std::string& name, Variant& value) {
        if (name == "repStartDate") {
            value = Variant(Utf8ToAnsi("за весь период"));
        } else if (name == "repEndDate") {
            value = Variant(std::string());
        }
    };
    // The distance between the two bands in the template, 51 + 80 = 131 against 178, does not
    // print: the first row follows directly below the header.
    AddBand(btPageHeader, "Band1", 51, 80);
    AddBand(btMasterData, "Band2", 178, 20, "qvDBDataSet1");
    Text("Memo7", 32, 56, 696, 36, "Отчет по протоколам [repStartDate] [repEndDate]", 20, true, 2,
         false, kTextFormat);
    Text("Memo1", 156, 111, 104, 20, "Протокол", 10, true, 0, true, kTextFormat);
    Text("Memo5", 260, 111, 128, 20, "Получено, мб", 10, true, 0, true, kTextFormat);
    Text("Memo3", 388, 111, 156, 20, "Отправлено, мб", 10, true, 0, true, kTextFormat);
    Text("Memo2", 156, 178, 104, 20, "[FDSReporsPROTO.\"CONNIPPROTO\"]", 10, false, 0, true,
         kTextFormat);
    Text("Memo6", 260, 178, 128, 20, "[FDSReporsPROTO.\"SUM_OF_TERMSENT\"/1048576]", 10, false, 1,
         true, kNumberFormat);
    Text("Memo4", 388, 178, 156, 20, "[FDSReporsPROTO.\"SUM_OF_ORIGSENT\"/1048576] ", 10, false, 1,
         true, kNumberFormat);

    ASSERT_TRUE(Build()) << errorText;
    std::vector<TReplayedPage> pages = Replay();
    ASSERT_EQ(pages.size(), 3U);
    // The header takes 18 to 98 on each page, which leaves 1053 - 98 = 955 for rows of 20. That is
    // 47 rows with 15 units over, and the 100 rows divide into 47 + 47 + 6.
    EXPECT_EQ(CountsOf(pages, "Memo2"), (std::vector<int>{47, 47, 6}));
    EXPECT_EQ(CountsOf(pages, "Memo7"), (std::vector<int>{1, 1, 1})) << "the header repeats";

    // Find yields pairs of a page index counted from 0 and the replayed object, in printing order.
    // The size is asserted first because the checks below index into the list.
    auto rows = Find(pages, "Memo2");
    ASSERT_EQ(rows.size(), 100U);
    EXPECT_EQ(rows[0].second.X, 156);
    EXPECT_EQ(rows[0].second.Y, 98);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(rows[i].second.Lines, (std::vector<std::string>{"P" + std::to_string(i + 1)}));
        // The position restarts on each page. Row 48 has i = 47, so it is row 0 of the second page
        // and stands at 98 again, directly below the repeated header.
        int row = static_cast<int>(i % 47);
        EXPECT_EQ(rows[i].second.Y, 98 + 20 * row);
    }
    auto title = Find(pages, "Memo7");
    EXPECT_EQ(title[0].second.X, 32);
    // The object lies 5 below the top of its band in the template (56 - 51), and the header prints
    // at 18, hence 23.
    EXPECT_EQ(title[0].second.Y, 23);
    EXPECT_EQ(title[0].second.Lines,
              (std::vector<std::string>{Utf8ToAnsi("Отчет по протоколам за весь период ")}));
    auto received = Find(pages, "Memo6");
    // TERMSENT of the first row is 524288, half of the divisor 1048576; the hundredth row has a
    // hundred times that.
    EXPECT_EQ(received[0].second.Lines, (std::vector<std::string>{"0,50"}));
    EXPECT_EQ(received[99].second.Lines, (std::vector<std::string>{"50,00"}));
}

namespace {

// An in-memory table of integer columns (text columns when the name starts with "T").
TMemDataSet& AddTable(TForm& form, const std::string& name, const std::vector<std::string>& columns,
                      const std::vector<std::vector<Variant>>& rows) {
    auto* data = new TMemDataSet(&form);
    data->SetName(name);
    for (const std::string& column : columns) {
        // The first letter of the name decides the type: TNAME becomes text of width 20, while M
        // or N becomes an integer with width 0. A new integer column must therefore not begin with
        // a T.
        data->AddColumn(column, column[0] == 'T' ? ftString : ftInteger, column[0] == 'T' ? 20 : 0);
    }
    for (const std::vector<Variant>& row : rows) {
        // A row lists its values in the order of the columns, so {1, "a"} fits the columns M and
        // TNAME.
        data->AddRow(row);
    }
    return *data;
}

// One-column rows holding 1 to count, in the shape AddTable takes; a count of 0 gives a table
// without rows.
std::vector<std::vector<Variant>> Numbered(int count) {
    std::vector<std::vector<Variant>> rows;
    for (int i = 1; i <= count; ++i) {
        // The inner braces make a row of one value i. List initialization prefers the element list
        // over the constructor that takes a size, so this is not a row of i empty values.
        rows.push_back({i});
    }
    return rows;
}

// "page name x,y text" per text object in the order printed (lines joined by "|").
std::vector<std::string> Trace(const std::vector<TReplayedPage>& pages) {
    // Turns a replay into flat strings, so that a single comparison covers page, order, position
    // and text together. A superfluous, missing or shifted object shows up as a difference.
    std::vector<std::string> trace;
    for (std::size_t p = 0; p < pages.size(); ++p) {
        for (const TReplayed& object : pages[p]) {
            std::string text;
            for (const std::string& line : object.Lines) {
                // The bar goes between lines once some text has been gathered: "a" and "b" give
                // "a|b", while empty lines at the start add nothing.
                text += (text.empty() ? "" : "|") + line;
            }
            // Pages are counted from 1 here, although their index in the replay starts at 0.
            trace.push_back(std::to_string(p + 1) + " " + object.Name + " " +
                            std::to_string(object.X) + "," + std::to_string(object.Y) + " " + text);
        }
    }
    return trace;
}

// A band of 20 at `top` holding one text object of 100 x 20.
void BandWithText(BuildFixture& f, TqvBandType type, const std::string& band, int top,
                  const std::string& dataSource, const std::string& name, int left,
                  const std::string& text) {
    // The fifth argument depends on the kind of band: the name of a source for a data band, the
    // expression to group by for a group header, and nothing for a footer. Band and text are not
    // linked by name; they share the same top, so the text lies inside the band.
    f.AddBand(type, band, top, 20, dataSource);
    f.AddMemo(name, left, top, 100, 20, text);
}

// Masters 1 to 3 of which 2 has no detail row.
void MasterDetail(BuildFixture& f, TForm& form, bool printIfSubsetEmpty) {
    // The detail rows carry the master's key in M. Key 2 is absent on purpose: it is the case in
    // which the two callers of this function expect different output.
    TMemDataSet& master = AddTable(form, "Master", {"M"}, {{1}, {2}, {3}});
    TMemDataSet& detail = AddTable(form, "Detail", {"M", "TNAME"}, {{1, "a"}, {1, "b"}, {3, "c"}});
    auto* link = new TDataSource(&form);
    link->SetDataSet(&master);
    // Ties the detail to the current master row through the field M on both sides. Without the
    // link each master would face the same three detail rows instead of two, none and one.
    detail.SetMaster(link, "M", "M");
    f.AddSource("MasterSource", master);
    f.AddSource("DetailSource", detail);
    BandWithText(f, btMasterData, "MD", 100, "MasterSource", "M", 0, "M[Master.\"M\"]");
    if (printIfSubsetEmpty) {
        // Or-ed into the flags the band already has. With this flag M2 is printed at 78 and what
        // follows moves down by 20; without it M3 takes that place.
        f.Page().FindObject("MD")->Flags |= kBandPrintIfSubsetEmpty;
    }
    BandWithText(f, btDetailData, "DD", 200, "DetailSource", "D", 20, "[Detail.\"TNAME\"]");
}

// One template and its complete expected trace. The table is filled before a test object exists,
// so make receives the fixture and its form as arguments when the test runs.
struct TemplateCase {
    const char* name;
    std::function<void(BuildFixture&, TForm&)> make;
    std::vector<std::string> expected;
};

// GoogleTest finds this by the parameter's type and prints the case name in messages; otherwise it
// would dump the bytes of the struct.
void PrintTo(const TemplateCase& c, std::ostream* out) {
    *out << c.name;
}

class SmallTemplates : public FormationTest, public ::testing::WithParamInterface<TemplateCase> {};

// Bands of the small templates are 20 high; the virtual printer's A4 page prints from
// 18 to 1053, and objects are placed relative to the left margin of 18.
const TemplateCase kTemplates[] = {
    {"GroupAndMasterFooters",
     [](BuildFixture& f, TForm& form) {
         // Both footers sum the same expression over different spans. The group sum starts afresh
         // with each group, 1 + 2 = 3 and then 3 + 4 + 5 = 12, while the master footer keeps on to
         // 15.
         TMemDataSet& data =
             AddTable(form, "Data", {"G", "N"}, {{1, 1}, {1, 2}, {2, 3}, {2, 4}, {2, 5}});
         f.AddSource("DataSource", data);
         BandWithText(f, btGroupHeader, "GH", 100, "[Data.\"G\"]", "Head", 0, "G=[Data.\"G\"]");
         BandWithText(f, btMasterData, "MD", 200, "DataSource", "Row", 0, "[Data.\"N\"]");
         BandWithText(f, btGroupFooter, "GF", 300, {}, "Sum", 0, "S=[SUM([Data.\"N\"])]");
         BandWithText(f, btMasterFooter, "MF", 400, {}, "Total", 0, "T=[SUM([Data.\"N\"])]");
     },
     {"1 Head 0,18 G=1", "1 Row 0,38 1", "1 Row 0,58 2", "1 Sum 0,78 S=3", "1 Head 0,98 G=2",
      "1 Row 0,118 3", "1 Row 0,138 4", "1 Row 0,158 5", "1 Sum 0,178 S=12", "1 Total 0,198 T=15"}},
    {"NestedGroupsCloseInnerFirst",
     [](BuildFixture& f, TForm& form) {
         // Row 3 changes B alone, so just the inner group closes. Row 4 changes A while B stays 2:
         // the inner group must still close before the outer one and open again under the new A,
         // which is why B=2 appears twice.
         TMemDataSet& data =
             AddTable(form, "Data", {"A", "B", "N"}, {{1, 1, 1}, {1, 1, 2}, {1, 2, 3}, {2, 2, 4}});
         f.AddSource("DataSource", data);
         BandWithText(f, btGroupHeader, "GH1", 100, "[Data.\"A\"]", "A", 0, "A=[Data.\"A\"]");
         BandWithText(f, btGroupHeader, "GH2", 150, "[Data.\"B\"]", "B", 0, "B=[Data.\"B\"]");
         BandWithText(f, btMasterData, "MD", 200, "DataSource", "Row", 0, "[Data.\"N\"]");
         // The footers stand in the reverse order of the headers: the one nearest to the data band
         // closes the innermost group.
         BandWithText(f, btGroupFooter, "GF2", 250, {}, "SB", 0, "SB=[SUM([Data.\"N\"])]");
         BandWithText(f, btGroupFooter, "GF1", 300, {}, "SA", 0, "SA=[SUM([Data.\"N\"])]");
     },
     {"1 A 0,18 A=1", "1 B 0,38 B=1", "1 Row 0,58 1", "1 Row 0,78 2", "1 SB 0,98 SB=3",
      "1 B 0,118 B=2", "1 Row 0,138 3", "1 SB 0,158 SB=3", "1 SA 0,178 SA=6", "1 A 0,198 A=2",
      "1 B 0,218 B=2", "1 Row 0,238 4", "1 SB 0,258 SB=4", "1 SA 0,278 SA=4"}},
    {"ThreeBandColumns",
     [](BuildFixture& f, TForm& form) {
         // Band columns are filled across before going down. The step is width plus gap, 200 + 20,
         // so the text at 10 repeats at 230 and 450, and row 4 starts the next line.
         f.AddSource("DataSource", AddTable(form, "Data", {"N"}, Numbered(7)));
         TqvBandView& band = f.AddBand(btMasterData, "MD", 100, 20, "DataSource");
         band.Columns = 3;
         band.ColumnWidth = 200;
         band.ColumnGap = 20;
         f.AddMemo("Row", 10, 100, 100, 20, "[Data.\"N\"]");
         // Row 7 stands alone in the third line at 58. The footer must go below that unfinished
         // line, at 78, and not beside it.
         BandWithText(f, btMasterFooter, "MF", 200, {}, "End", 10, "end");
     },
     {"1 Row 10,18 1", "1 Row 230,18 2", "1 Row 450,18 3", "1 Row 10,38 4", "1 Row 230,38 5",
      "1 Row 450,38 6", "1 Row 10,58 7", "1 End 10,78 end"}},
    {"MasterWithoutDetailIsDropped",
     [](BuildFixture& f, TForm& form) { MasterDetail(f, form, false); },
     {"1 M 0,18 M1", "1 D 20,38 a", "1 D 20,58 b", "1 M 0,78 M3", "1 D 20,98 c"}},
    {"MasterWithoutDetailPrintedIfSubsetEmpty",
     [](BuildFixture& f, TForm& form) { MasterDetail(f, form, true); },
     {"1 M 0,18 M1", "1 D 20,38 a", "1 D 20,58 b", "1 M 0,78 M2", "1 M 0,98 M3", "1 D 20,118 c"}},
    {"SubreportRowsBesideEachMasterRow",
     [](BuildFixture& f, TForm& form) {
         // The subreport object stands at 300 inside the master band and prints page 1 there, so S
         // at 5 comes out at 305. Its two rows need 40 units where the master band has 20, and the
         // next master moves down to 58.
         f.AddSource("MasterSource", AddTable(form, "Master", {"M"}, Numbered(3)));
         f.AddSource("SubSource", AddTable(form, "Sub", {"S"}, Numbered(2)));
         BandWithText(f, btMasterData, "MD", 100, "MasterSource", "M", 0, "M[Master.\"M\"]");
         auto sub = std::make_unique<TqvSubReportView>();
         sub->Name = "SubReport1";
         sub->SetBounds(300, 100, 200, 20);
         sub->PageIndex = 1;
         f.Page(0).Objects.push_back(std::move(sub));
         f.AddBand(btMasterData, "SD", 50, 20, "SubSource", 1);
         // The expression reads the master's field from inside the subreport, which shows that the
         // outer row stays current while the inner rows run.
         f.AddMemo("S", 5, 50, 100, 20, "S[Master.\"M\"].[Sub.\"S\"]", 1);
     },
     {"1 M 0,18 M1", "1 S 305,18 S1.1", "1 S 305,38 S1.2", "1 M 0,58 M2", "1 S 305,58 S2.1",
      "1 S 305,78 S2.2", "1 M 0,98 M3", "1 S 305,98 S3.1", "1 S 305,118 S3.2"}},
    {"SecondPageContinuesOnThePrevious",
     [](BuildFixture& f, TForm& form) {
         // Three rows end at 18 + 60 = 78, and the second template page starts right there instead
         // of on a new sheet.
         f.AddSource("FirstSource", AddTable(form, "First", {"N"}, Numbered(3)));
         f.AddSource("SecondSource", AddTable(form, "Second", {"N"}, Numbered(2)));
         BandWithText(f, btMasterData, "MD1", 100, "FirstSource", "A", 0, "A[First.\"N\"]");
         f.AddBand(btMasterData, "MD2", 100, 20, "SecondSource", 1);
         f.AddMemo("B", 40, 100, 100, 20, "B[Second.\"N\"]", 1);
         f.Page(1).PrintToPrevPage = true;
     },
     {"1 A 0,18 A1", "1 A 0,38 A2", "1 A 0,58 A3", "1 B 40,78 B1", "1 B 40,98 B2"}},
    {"NewPageFromABandScript",
     [](BuildFixture& f, TForm& form) {
         f.AddSource("DataSource", AddTable(form, "Data", {"N"}, Numbered(5)));
         TqvBandView& band = f.AddBand(btMasterData, "MD", 100, 20, "DataSource");
         // The script takes effect before its own row is placed: row 3 itself opens page 2 at 18,
         // and rows 4 and 5 follow it.
         band.Script.SetText("IF [Data.\"N\"] = 3 THEN NEWPAGE");
         f.AddMemo("Row", 0, 100, 100, 20, "[Data.\"N\"]");
     },
     {"1 Row 0,18 1", "1 Row 0,38 2", "2 Row 0,18 3", "2 Row 0,38 4", "2 Row 0,58 5"}},
    {"CrossTabWiderThanThePage",
     [](BuildFixture& f, TForm& form) {
         // Three columns of 200 from 100 end at 700; a fourth would reach 900, past the right
         // limit of 740. Columns 4 and 5 go to a second page, which prints the same rows at the
         // same heights.
         f.AddSource("DataSource", AddTable(form, "Data", {"N"}, Numbered(2)));
         TqvBandView& header = f.AddBand(btCrossHeader, "CH", 0, 0);
         // Cross bands stand upright, so left and width matter. A height of 500 makes them run
         // across the master band at 100, and a text prints as a cell where the two kinds of band
         // overlap.
         header.SetBounds(20, 0, 80, 500);
         // Repeats the row headings beside the continued columns. On page 2 the header band starts
         // at 18 instead of 20, which moves its text from 25 to 23 and the first cell from 110 to
         // 108.
         header.Flags |= kBandRepeatHeader;
         // For this band the source is a plain count: five columns, numbered on from 4 on the
         // second page.
         TqvBandView& columns = f.AddBand(btCrossData, "CD", 0, 0, "5");
         columns.SetBounds(100, 0, 200, 500);
         f.AddBand(btMasterData, "MD", 100, 20, "DataSource");
         f.AddMemo("H", 25, 100, 60, 20, "R[Data.\"N\"]");
         f.AddMemo("C", 110, 100, 180, 20, "[Data.\"N\"]:[COLUMN#]");
     },
     {"1 H 25,18 R1", "1 C 110,18 1:1", "1 C 310,18 1:2", "1 C 510,18 1:3", "1 H 25,38 R2",
      "1 C 110,38 2:1", "1 C 310,38 2:2", "1 C 510,38 2:3", "2 H 23,18 R1", "2 C 108,18 1:4",
      "2 C 308,18 1:5", "2 H 23,38 R2", "2 C 108,38 2:4", "2 C 308,38 2:5"}},
};

} // namespace

// The case lays out its template in the fixture that then builds it. A failed build stops the test
// here, with the engine's message, before anything is replayed.
TEST_P(SmallTemplates, PrintAsLaidOut) {
    GetParam().make(*this, form);
    ASSERT_TRUE(Build()) << errorText;
    EXPECT_EQ(Trace(Replay()), GetParam().expected);
}

// Names the tests after their cases instead of their index. GoogleTest requires such names to be
// unique and made of letters and digits, so a case name cannot contain blanks.
INSTANTIATE_TEST_SUITE_P(Formation, SmallTemplates, ::testing::ValuesIn(kTemplates),
                         [](const auto& info) { return std::string(info.param.name); });

// The two flags decide just about the outer pages; the middle page has its footer in each of the
// four cases, even with no flag set.
TEST_F(FormationTest, PageFooterOnFirstAndLastPage) {
    struct Case {
        std::uint16_t flags;
        std::vector<std::string> footers;
    } cases[] = {
        {kBandOnFirstPage | kBandOnLastPage, {"1 F1", "2 F2", "3 F3"}},
        {kBandOnFirstPage, {"1 F1", "2 F2"}},
        {kBandOnLastPage, {"2 F2", "3 F3"}},
        {0, {"2 F2"}},
    };
    // 120 rows are enough for three pages, so that first, middle and last page are all different.
    AddSource("DataSource", AddTable(form, "Data", {"N"}, Numbered(120)));
    AddBand(btMasterData, "MD", 100, 20, "DataSource");
    AddMemo("Row", 0, 100, 100, 20, "[Data.\"N\"]");
    AddBand(btPageFooter, "PF", 500, 30);
    AddMemo("Foot", 0, 500, 100, 30, "F[PAGE#]");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        // A build reads the template back: the footer's view is found again each time.
        Page().FindObject("PF")->Flags = c.flags;
        ASSERT_TRUE(Build()) << errorText;
        std::vector<TReplayedPage> pages = Replay();
        ASSERT_EQ(pages.size(), 3U);
        // The footer of 30 leaves 1005 units, room for 50 rows. The counts are the same in all
        // four cases, so its room is kept free even on a page where it does not print; 51 rows
        // would fit there otherwise.
        EXPECT_EQ(CountsOf(pages, "Row"), (std::vector<int>{50, 50, 20}))
            << "rows stop above the footer's room";
        std::vector<std::string> footers;
        for (const auto& [page, object] : Find(pages, "Foot")) {
            // Find counts pages from 0 and PAGE# from 1, hence the + 1. Using at() makes an object
            // without lines fail the test instead of reading past the end.
            footers.push_back(std::to_string(page + 1) + " " + object.Lines.at(0));
            EXPECT_EQ(object.Y, 1023) << "at the bottom limit";
        }
        EXPECT_EQ(footers, c.footers);
    }
}

TEST_F(FormationTest, ThreePageColumns) {
    // Page columns, unlike the band columns above, are filled downwards: rows 1 to 50 go into the
    // first column before the second begins.
    Page().ColCount = 3;
    Page().ColGap = 20;
    AddSource("DataSource", AddTable(form, "Data", {"N"}, Numbered(160)));
    AddBand(btColumnHeader, "CH", 50, 20);
    AddMemo("Head", 5, 50, 100, 20, "column");
    AddBand(btMasterData, "MD", 100, 20, "DataSource");
    AddMemo("Row", 5, 100, 100, 20, "[Data.\"N\"]");
    ASSERT_TRUE(Build()) << errorText;
    std::vector<TReplayedPage> pages = Replay();
    ASSERT_EQ(pages.size(), 2U);
    // Columns of (740 - 18 - 2 x 20) / 3 = 227 with gaps of 20: 50 rows each below the
    // column header, which repeats at the top of every column.
    EXPECT_EQ(CountsOf(pages, "Head"), (std::vector<int>{3, 1}));
    auto rows = Find(pages, "Row");
    ASSERT_EQ(rows.size(), 160U);
    for (int k = 0; k < 160; ++k) {
        SCOPED_TRACE(k + 1);
        // 150 rows make a page and 50 a column. Row 75 has k = 74: page 0, column 1, place 24, so
        // it stands at X = 252 and Y = 518.
        int column = k % 150 / 50;
        EXPECT_EQ(rows[k].first, k / 150);
        EXPECT_EQ(rows[k].second.X, 5 + 247 * column);
        EXPECT_EQ(rows[k].second.Y, 38 + 20 * (k % 50));
    }
}

// A text of 300 lines in a stretched band, taller than a page: it continues page after
// page, every line once and in order, and a plain object below it moves down by what
// the first cut costs.
TEST_F(FormationTest, TallTextSplitsOverPages) {
    AddBand(btReportTitle, "Title", 100, 50).Flags |= kBandStretched;
    std::string text;
    for (int i = 1; i <= 300; ++i) {
        text += "Line " + std::to_string(i) + (i < 300 ? "\r\n" : "");
    }
    TqvMemoView& big = AddMemo("Big", 0, 100, 300, 20, text);
    big.Flags = kFlagStretched | kFlagWordWrap;
    // Starts 25 below the top of the band, clear of the undivided text's 20 in the template. It is
    // not stretched itself, so its position shows just what the cut added.
    TqvMemoView& below = AddMemo("Below", 0, 125, 300, 20, "below");
    below.Flags = kFlagWordWrap;
    AddBand(btReportSummary, "Summary", 300, 20);
    AddMemo("End", 0, 300, 100, 20, "end");
    ASSERT_TRUE(Build()) << errorText;
    std::vector<TReplayedPage> pages = Replay();
    ASSERT_GE(pages.size(), 5U) << "300 lines of 15 are 4500 units, 1035 a page";
    std::vector<std::string> lines;
    // Below the first page index, so that a part on page 0 passes the comparison.
    int lastPage = -1;
    for (const auto& [page, part] : Find(pages, "Big")) {
        EXPECT_GT(page, lastPage) << "one part per page";
        lastPage = page;
        EXPECT_EQ(part.Y, 18);
        // Parts are joined in page order; a line lost, doubled or cut in two at a page break then
        // shows in the size or in the numbering below.
        lines.insert(lines.end(), part.Lines.begin(), part.Lines.end());
    }
    ASSERT_EQ(lines.size(), 300U);
    for (int i = 0; i < 300; ++i) {
        EXPECT_EQ(lines[static_cast<std::size_t>(i)], "Line " + std::to_string(i + 1));
    }
    auto moved = Find(pages, "Below");
    ASSERT_EQ(moved.size(), 1U);
    // The first part is 1034 high (the room below 18 on the page, + 1): the gaps and the
    // frame take 4, lines of 15 leave 1030 % 15 = 10, so the cut costs 2 + 10 + 2.
    EXPECT_EQ(moved[0].second.Y, 18 + 25 + 14) << "moved down by the cut";
    auto end = Find(pages, "End");
    ASSERT_EQ(end.size(), 1U);
    EXPECT_EQ(end[0].first, lastPage) << "the summary follows on the last part's page";
}

namespace {

// Rows numbered N = 1, 2, ... in groups G = 1, 2, ... of the given sizes.
TMemDataSet& GroupedRows(TForm& form, const std::vector<int>& sizes) {
    std::vector<std::vector<Variant>> rows;
    for (std::size_t g = 0; g < sizes.size(); ++g) {
        for (int i = 0; i < sizes[g]; ++i) {
            // N runs on through the groups, as it is taken from the rows so far: sizes {2, 1} give
            // (1,1), (1,2) and (2,3). A footer's total therefore tells exactly which rows went
            // into it.
            rows.push_back({static_cast<int>(g + 1), static_cast<int>(rows.size() + 1)});
        }
    }
    return AddTable(form, "Data", {"G", "N"}, rows);
}

// The bands of the rules report: a page header of 74, and, when `grouped`, a group per G
// with a footer of 20 totalling N; a master footer of 18 totalling N.
void RulesLayout(BuildFixture& f, TForm& form, const std::vector<int>& sizes, bool grouped) {
    // The sizes are chosen by the callers so that the rows fill the first page and the footer
    // after them no longer fits.
    f.AddSource("DataSource", GroupedRows(form, sizes));
    f.AddBand(btPageHeader, "PH", 33, 74);
    f.AddMemo("Head", 0, 33, 100, 20, "head");
    if (grouped) {
        BandWithText(f, btGroupHeader, "GH", 136, "[Data.\"G\"]", "Group", 0, "G[Data.\"G\"]");
    }
    BandWithText(f, btMasterData, "MD", 195, "DataSource", "Row", 0, "[Data.\"N\"]");
    if (grouped) {
        BandWithText(f, btGroupFooter, "GF", 248, {}, "Sum", 0, "S=[SUM([Data.\"N\"])]");
    }
    // After 48 rows without groups the page is full to 92 + 960 = 1052; even these 18 units do not
    // fit and the footer moves on.
    f.AddBand(btMasterFooter, "MF", 306, 18);
    f.AddMemo("Total", 0, 306, 100, 18, "T=[SUM([Data.\"N\"])]");
}

// A case lists totals with their pages but without positions. The same layout can be run with one
// pass or two, and must give the same totals.
struct MovedTotalsCase {
    const char* name;
    bool twoPasses;
    std::function<void(BuildFixture&, TForm&)> make;
    // "page name text" of every object that is not a row, a header or a note.
    std::vector<std::string> totals;
};

void PrintTo(const MovedTotalsCase& c, std::ostream* out) {
    *out << c.name;
}

class MovedTotals : public FormationTest, public ::testing::WithParamInterface<MovedTotalsCase> {};

// The virtual printer's A4 page prints from 18 to 1053: below a page header of 74, a group
// header of 20 and 47 rows of 20 the page is full to 1052.
const MovedTotalsCase kMovedTotals[] = {
    {"GroupFooter",
     false,
     [](BuildFixture& f, TForm& form) {
         // Rows 1 to 47 add up to 1128. The footer moves to page 2 and must still show that sum,
         // without row 48, which belongs to the next group.
         RulesLayout(f, form, {47, 1}, true);
     },
     {"2 Sum S=1128", "2 Sum S=48", "2 Total T=1176"}},
    {"GroupFooterTwoPasses",
     true,
     [](BuildFixture& f, TForm& form) {
         RulesLayout(f, form, {47, 1}, true);
     },
     {"2 Sum S=1128", "2 Sum S=48", "2 Total T=1176"}},
    {"MasterFooter",
     false,
     [](BuildFixture& f, TForm& form) { RulesLayout(f, form, {48}, false); },
     {"2 Total T=1176"}},
    {"MasterFooterTwoPasses",
     true,
     [](BuildFixture& f, TForm& form) { RulesLayout(f, form, {48}, false); },
     {"2 Total T=1176"}},
    // A page footer of 20 takes its room: 46 rows fill the first page.
    {"PageFooter",
     false,
     [](BuildFixture& f, TForm& form) {
         // With the page footer the rows must end by 1033: 112 + 46 x 20 = 1032. The page total
         // and the first group's sum cover the same rows, 1081, though they print on different
         // pages; page 2 then counts row 47 alone.
         RulesLayout(f, form, {46, 1}, true);
         f.AddBand(btPageFooter, "PF", 500, 20).Flags = kBandOnFirstPage | kBandOnLastPage;
         f.AddMemo("PageSum", 0, 500, 100, 20, "P=[SUM([Data.\"N\"])]");
     },
     {"1 PageSum P=1081", "2 Sum S=1081", "2 Sum S=47", "2 Total T=1128", "2 PageSum P=47"}},
    // A page footer left off the last page is not reset there: the first pass ends with
    // the last page's rows in its total, which the kept pages must not start from.
    {"PageFooterNotOnTheLastPageTwoPasses",
     true,
     [](BuildFixture& f, TForm& form) {
         // If the 47 left over from the first pass were carried along, the first page would show
         // 1128 instead of 1081. TOTALPAGES is printed on page 1 before page 2 is made, so it
         // needs the count of the first pass.
         RulesLayout(f, form, {46, 1}, true);
         f.AddBand(btPageFooter, "PF", 500, 20).Flags = kBandOnFirstPage;
         f.AddMemo("PageSum", 0, 500, 100, 20, "P=[SUM([Data.\"N\"])]/[TOTALPAGES]");
     },
     {"1 PageSum P=1081/2", "2 Sum S=1081", "2 Sum S=47", "2 Total T=1128"}},
    // Three band columns: 139 rows fill 47 lines, the last holding one row.
    {"BandColumns",
     false,
     [](BuildFixture& f, TForm& form) {
         // 46 full lines of three and one row more take the same height as 47 plain rows. The sum
         // of 1 to 139 is 9730, and row 140 forms the second group.
         RulesLayout(f, form, {139, 1}, true);
         // FindObject gives the general view type, and the column settings belong to the band
         // view. The cast relies on RulesLayout having just added MD as a band.
         TqvBandView& data = *dynamic_cast<TqvBandView*>(f.Page().FindObject("MD"));
         data.Columns = 3;
         data.ColumnWidth = 200;
         data.ColumnGap = 20;
     },
     {"2 Sum S=9730", "2 Sum S=140", "2 Total T=9870"}},
    // A group footer taller than a page: its notes continue on the next page, and the sum
    // at its bottom goes along.
    {"SplitFooter",
     false,
     [](BuildFixture& f, TForm& form) {
         // Eighty notes at 15 a line need 1200 units, more than the 961 below the page header. The
         // first footer thus begins on page 2 and ends on page 3, the second ends on page 5.
         RulesLayout(f, form, {3, 1}, true);
         TqvView& footer = *f.Page().FindObject("GF");
         footer.Flags |= kBandStretched;
         // Makes the footer end at 298, still above the master footer at 306, so the two bands do
         // not overlap in the template.
         footer.Height = 50;
         std::string notes;
         for (int i = 1; i <= 80; ++i) {
             notes += "note\r\n";
         }
         f.AddMemo("Notes", 0, 248, 100, 20, notes).Flags = kFlagStretched | kFlagWordWrap;
         TqvView& sum = *f.Page().FindObject("Sum");
         sum.Left = 100;
         sum.Flags = kFlagWordWrap;
         // Keeps the sum at the bottom of the stretched band, so it prints with the last part of
         // the notes. At left 100 it stands beside the notes, which end there.
         sum.BandAlign = baBottom;
     },
     {"3 Sum S=6", "5 Sum S=4", "5 Total T=10"}},
};

} // namespace

TEST_P(MovedTotals, AFooterShowsItsOwnTotalsOnTheNextPage) {
    const MovedTotalsCase& c = GetParam();
    c.make(*this, form);
    // With two passes the report is prepared directly, and the page count known to the engine is
    // compared with the pages kept; a mismatch would make TOTALPAGES print a wrong number.
    if (c.twoPasses) {
        report->DoublePass = -1;
        report->OnProgress = [](int) {};
        ASSERT_TRUE(report->PrepareReport());
        ASSERT_EQ(Engine.TotalPages, report->EMFPages().Count()) << "the first pass counted";
    } else {
        ASSERT_TRUE(Build()) << errorText;
    }
    // Cuts the position out of each trace line: "2 Sum 0,38 S=48" becomes "2 Sum S=48". The text
    // is taken from the last blank on, so a total's expression must not print blanks itself.
    std::vector<std::string> totals;
    for (const std::string& line : Trace(Replay())) {
        std::string name = line.substr(line.find(' ') + 1);
        name = name.substr(0, name.find(' '));
        // Whatever is not named here counts as a total, so a new object in a layout has to be
        // added either to this list or to the expected totals.
        if (name != "Row" && name != "Head" && name != "Group" && name != "Notes") {
            totals.push_back(line.substr(0, line.find(' ') + 1) + name +
                             line.substr(line.rfind(' ')));
        }
    }
    EXPECT_EQ(totals, c.totals);
}

INSTANTIATE_TEST_SUITE_P(Formation, MovedTotals, ::testing::ValuesIn(kMovedTotals),
                         [](const auto& info) { return std::string(info.param.name); });
