// The report component's work: preparing in one or two passes, errors of evaluation and
// others, showing, the page numbers of a print and which pages it prints (each on its own
// paper, in one job), exports (their file and every way they end), prepared-report files,
// the form property, changing the printer, and a script that never ends.
#include <QTimer>
#include <climits>
#include <filesystem>
#include <gtest/gtest.h>

#include "platform/core/AnsiText.h"
#include "platform/core/FileStream.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/Printers.h"
#include "report/QV_Class_EMFPages.h"
#include "report/QV_Class_PageNumbers.h"
#include "report/QV_Globals.h"
#include "report/QV_Pars.h"
#include "report/QV_Prntr.h"
#include "report/QV_State.h"
#include "tests/platform/core/TempFolder.h"
#include "tests/report/BuildTestSupport.h"
#include "tests/report/EngineBoxes.h"
#include "tests/report/RecordBytes.h"
#include "tests/support/gui/GuiTestApplication.h"
#include "tests/support/gui/PrintTestSupport.h"

namespace {

using Strings = std::vector<std::string>;

// A panel that holds the pages it is connected to, as the preview's does.
class TPanelStandIn : public TqvCustomPreview {
public:
    using TqvCustomPreview::TqvCustomPreview;
    // Connecting moves the pages out of the report, so the report has no prepared pages until
    // Disconnect hands them back. The tests rely on this when they expect its page count to be 0
    // while a panel is attached.
    void Connect(TqvReport* report) override {
        ++Connects;
        Report = report;
        Pages = report->TakeEMFPages();
    }
    // Moving the pages out leaves Pages null, which is also what makes ConnectedReport answer null
    // afterwards. Report must have been set by an earlier Connect.
    void Disconnect() override { Report->SetEMFPages(std::move(Pages)); }
    // Unlike Connect, this does not set Report, so it works only after a Connect to the same
    // report. The separate counter lets a test tell a first connection from pages handed back
    // after an export.
    void Reconnect(TqvReport* report) override {
        ++Reconnects;
        Pages = report->TakeEMFPages();
    }
    // Being connected is judged by holding pages, not by the Report pointer, which stays set after
    // Disconnect.
    TqvReport* ConnectedReport() const override { return Pages ? Report : nullptr; }

    TqvReport* Report = nullptr;
    std::unique_ptr<TqvEMFPages> Pages;
    int Connects = 0;
    int Reconnects = 0;
};

// Writes each text line to the export's file; can raise at a page, refuse in its dialog or
// write files of its own.
class TLinesFilter : public TqvExportFilter {
public:
    int ShowModal() override { return ModalAnswer; }
    // Page is raised before the comparison, so pages count from 1 and the default FailAtPage of 0
    // never matches. With FailAtPage = 2 the first page is already written when the exception
    // comes.
    void OnBeginPage() override {
        ++Page;
        if (Page == FailAtPage) {
            throw Exception("the filter failed");
        }
    }
    // The call is recorded even when there is no stream, so the same filter serves the exports
    // that write a document and those where the filter makes its own files.
    void OnText(const TRect& /*drawRect*/, int /*x*/, int /*y*/, const std::string& text,
                int /*frameTyp*/, TqvView* /*view*/) override {
        Calls.push_back("text");
        if (Stream != nullptr) {
            const std::string line = text + "\n";
            Stream->WriteBuffer(line.data(), static_cast<std::int64_t>(line.size()));
        }
    }
    // The papers are copied at this moment, before any page has begun, so a test can prove that
    // the list was complete at the start and not filled in page by page.
    void OnBeginDoc() override { PapersAtBegin = PagePapers; }
    void OnEndDoc() override { Calls.push_back("end"); }
    void OnAbortDoc() noexcept override { Calls.push_back("abort"); }
    bool WritesOwnFiles() const override { return OwnFiles; }
    void FinishExport(const std::string& fileName) override {
        Calls.push_back("finish " + fileName);
    }

    int ModalAnswer = 1;
    int Page = 0;
    int FailAtPage = 0;
    bool OwnFiles = false;
    Strings Calls;
    std::vector<TqvExportPaper> PapersAtBegin;
};

class ReportWork : public BuildFixture {
protected:
    // The preview window factory is shared by the whole program, and a test may install a lambda
    // that captures its own locals. Clearing it before and after each test keeps such a lambda
    // from being called once those locals are gone.
    ReportWork() { SetPreviewWindowFactory(nullptr); }
    ~ReportWork() override { SetPreviewWindowFactory(nullptr); }

    // Page header with the page number, rows of 20 over `rows` records, summary: 48 rows a
    // page on A4.
    void MakeReport(int rows) {
        AddSource("DataSource", AddNumbers("Data", rows));
        AddBand(btPageHeader, "PH", 0, 20);
        AddMemo("Head", 0, 0, 300, 20, "head [PAGE#]");
        AddBand(btMasterData, "MD", 50, 20, "DataSource");
        AddMemo("Row", 0, 50, 300, 20, "row [Data.\"N\"]");
        AddBand(btReportSummary, "Summary", 100, 20);
        AddMemo("Sum", 0, 100, 300, 20, "summary");
    }

    // Every text line of the prepared pages, "page: line".
    Strings Lines() {
        Strings lines;
        const std::vector<TReplayedPage> pages = Replay();
        for (std::size_t p = 0; p < pages.size(); ++p) {
            for (const TReplayed& object : pages[p]) {
                for (const std::string& line : object.Lines) {
                    lines.push_back(std::to_string(p + 1) + ": " + line);
                }
            }
        }
        return lines;
    }

    TempFolder folder;
};

} // namespace

TEST_F(ReportWork, PrepareReportBuildsAndPutsTheTemplateBack) {
    MakeReport(3);
    Page().FindObject("MD")->Script.Add("Head.Memo := 'changed by the script'");
    Strings events;
    // The first handler counts template pages and the second prepared ones, so the expected \"end
    // 1\" also shows that the finished page is already there when OnEndDoc runs.
    report->OnBeginDoc = [&] {
        events.push_back("begin " + std::to_string(report->Pages().Count()));
    };
    report->OnEndDoc = [&] {
        events.push_back("end " + std::to_string(report->EMFPages().Count()));
    };
    ASSERT_TRUE(report->PrepareReport());
    EXPECT_EQ(events, (Strings{"begin 1", "end 1"}));
    EXPECT_EQ(report->EMFPages().Count(), 1);
    EXPECT_TRUE(report->CanRebuild);
    EXPECT_FALSE(report->FinalPass);
    EXPECT_EQ(report->FindObject("head")->Memo.Text(), "head [PAGE#]\r\n")
        << "what the script changed is undone";
    // The template object is named Head. Finding the same object as HEAD shows that names are
    // compared without regard to case, and an unknown name gives null instead of an error.
    EXPECT_EQ(report->FindObject("HEAD"), report->FindObject("Head"));
    EXPECT_EQ(report->FindObject("Nothing"), nullptr);
    EXPECT_FALSE(Engine.WorkRunning);
}

TEST_F(ReportWork, TwoPassesKnowTheTotalPageCount) {
    // A hundred rows at 48 a page make three pages: 48, 48 and 4, with the summary fitting under
    // the last four.
    MakeReport(100);
    Page().FindObject("Head")->Memo.SetText("head [PAGE#] of [TOTALPAGES]");
    // With -1 the report is built twice, and the second pass can print the total that the first
    // one counted. With 0 there is one pass, the total is still 0 when the heads are printed, and
    // that single pass is already the final one.
    struct PassCase {
        std::int16_t doublePass;
        Strings heads;
        std::vector<bool> finalPass;
    } cases[] = {
        {-1, {"1: head 1 of 3", "2: head 2 of 3", "3: head 3 of 3"}, {false, true}},
        {0, {"1: head 1 of 0", "2: head 2 of 0", "3: head 3 of 0"}, {true}},
    };
    for (const PassCase& c : cases) {
        SCOPED_TRACE(c.doublePass);
        report->DoublePass = c.doublePass;
        std::vector<bool> finalPass;
        report->OnBeginPage = [&](int page) {
            // The handler gets page 0 once at the start of each pass, so the vector holds one
            // entry per pass: false then true for two passes, only true for one.
            if (page == 0) {
                finalPass.push_back(EngineParser().Evaluate("FINALPASS").AsBoolean());
            }
        };
        ASSERT_TRUE(report->PrepareReport());
        EXPECT_EQ(finalPass, c.finalPass);
        Strings heads;
        for (const std::string& line : Lines()) {
            if (line.find("head") != std::string::npos) {
                heads.push_back(line);
            }
        }
        EXPECT_EQ(heads, c.heads);
        EXPECT_EQ(report->DoublePass, c.doublePass) << "the template's setting stays";
    }
}

TEST_F(ReportWork, AFailingMemoShowsOneMessageAndLeavesNoPage) {
    // There are three records and the expression is evaluated for each row, so a single message
    // shows that the first failure ends the work and the later rows are not tried.
    MakeReport(3);
    Page().FindObject("Row")->Memo.SetText("[Data.\"N\" / Nothing]");
    TEngineBoxes boxes;
    report->PrepareReport();
    // This has to be an ASSERT, since the next line takes element 0 and would read past an empty
    // list if no box had been shown.
    ASSERT_EQ(boxes.Asked().size(), 1U);
    const TEngineBoxes::TAsked& shown = boxes.Asked()[0];
    EXPECT_FALSE(shown.Input);
    EXPECT_EQ(shown.Caption, "Error");
    EXPECT_EQ(shown.Flags, MB_OK | MB_ICONERROR);
    // Searching backwards from position 0 can match only at the very start, so this checks that
    // the text begins with the phrase whatever details follow it.
    EXPECT_EQ(shown.Text.rfind("An error occured during calculating", 0), 0U) << shown.Text;
    EXPECT_NE(shown.Text.find("Object: Row"), std::string::npos) << shown.Text;
    EXPECT_EQ(report->EMFPages().Count(), 0);
}

namespace {

// A record source of three records that counts its ends and can fail at its end, as a data
// set that cannot be closed.
class TCountedSource : public TqvUserDataset {
public:
    explicit TCountedSource(TComponent* owner, bool failing)
        : TqvUserDataset(owner), m_failing(failing) {
        RangeEnd = reCount;
        RangeEndCount = 3;
    }
    // The end is counted before the exception is raised, so Ends is right for a failing source as
    // well.
    void Done() override {
        ++Ends;
        if (m_failing) {
            throw Exception("the data set cannot be closed");
        }
    }
    int Ends = 0;

private:
    bool m_failing;
};

} // namespace

TEST_F(ReportWork, AnErrorOutsideTheEvaluationLeavesNoPageAndReachesTheCaller) {
    MakeReport(3);
    auto* rows = new TCountedSource(&form, false);
    rows->SetName("Counted");
    dynamic_cast<TqvBandView*>(Page().FindObject("MD"))->FormatText = "Counted";
    // The outer source delivers its two records normally and raises only when it is ended. By then
    // the report has done its work, so the page count of 0 below means that pages already formed
    // were thrown away, not that none were begun.
    TCountedSource outer(&form, true);
    outer.RangeEndCount = 2;
    report->ReportType = rtMultiple;
    report->SetDataset(&outer);
    int ended = 0;
    report->OnEndDoc = [&] { ++ended; };
    TEngineBoxes boxes;
    EXPECT_THROW(report->PrepareReport(), Exception);
    EXPECT_EQ(outer.Ends, 1);
    EXPECT_EQ(rows->Ends, 1) << "the page finished its record source first";
    // OnEndDoc runs once even though the work ends with an exception, so a handler may release
    // there what it took in OnBeginDoc.
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(report->EMFPages().Count(), 0);
    EXPECT_TRUE(boxes.Asked().empty()) << "the caller shows it, once";
    EXPECT_EQ(report->FindObject("Row")->Memo.Text(), "row [Data.\"N\"]\r\n");
    EXPECT_FALSE(Engine.WorkRunning);
    // The report would otherwise keep a pointer to `outer`, a local that is destroyed at the end
    // of this test.
    report->SetDataset(nullptr);
}

TEST_F(ReportWork, ShowReportShowsPagesInAWindowOrThePanelAndNothingWithoutPages) {
    MakeReport(0);
    report->PrintIfEmpty = false;
    report->Title = "Rules";
    Strings windows;
    // The factory stands in for opening a window: it notes the report's name, the caption and the
    // page count. An entry in `windows` therefore means that one window would have been shown.
    SetPreviewWindowFactory([&](TqvReport& shown, const std::string& caption) {
        windows.push_back(shown.Name() + " " + caption + " " +
                          std::to_string(shown.EMFPages().Count()));
    });
    report->ShowReport();
    EXPECT_TRUE(windows.empty()) << "no page was formed";

    report->PrintIfEmpty = true;
    report->ShowReport();
    EXPECT_EQ(windows, Strings{"qvReport1 Preview - Rules 1"});

    TPanelStandIn panel(&form);
    report->SetPreview(&panel);
    report->ShowReport();
    // The count is still 1 from the call before, so with a panel set the pages went to the panel
    // and no second window was asked for.
    EXPECT_EQ(windows.size(), 1U);
    EXPECT_EQ(panel.Connects, 1);
    ASSERT_TRUE(panel.Pages);
    EXPECT_EQ(panel.Pages->Count(), 1);
    EXPECT_EQ(report->EMFPages().Count(), 0) << "the panel holds the pages";
}

TEST(PageNumbers, ReadAsThePrintDialogTakesThem) {
    // The document has seven pages. A range that runs past the end stops at 7, so \"5-12\" gives
    // 5, 6 and 7; an open range runs to the last page; an empty text means every page. A backward
    // range or a number beyond the end chooses nothing and is no error. The answer is per page, so
    // the order in the text does not matter: \"7-7,1\" yields 1 and 7.
    struct NumbersCase {
        const char* text;
        std::vector<int> chosen;
    } cases[] = {
        {"1,3,5-12", {1, 3, 5, 6, 7}},
        {"5-", {5, 6, 7}},
        {"", {1, 2, 3, 4, 5, 6, 7}},
        {" 2 , 4 ", {2, 4}},
        {"5-3", {}},
        {"9", {}},
        {"1-2000000000", {1, 2, 3, 4, 5, 6, 7}},
        {"7-7,1", {1, 7}},
    };
    for (const NumbersCase& c : cases) {
        SCOPED_TRACE(c.text);
        const TqvPageNumbers numbers(c.text, 7);
        std::vector<int> chosen;
        for (int page = 1; page <= 7; ++page) {
            if (numbers.Contains(page)) {
                chosen.push_back(page);
            }
        }
        EXPECT_EQ(chosen, c.chosen);
    }
    // A single number is kept as written and not cut to the page count, so whoever asks must stay
    // within the document's pages.
    EXPECT_TRUE(TqvPageNumbers("2000000000", 7).Contains(2000000000));
    // An empty item between commas is an error although a wholly empty text is not, and a dash
    // needs a number before it.
    for (const char* bad : {"a", "1,,2", "1-b", "-"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(TqvPageNumbers(bad, 7), EConvertError);
    }
}

TEST_F(ReportWork, PrintSendsTheChosenPagesInOrderToTheFile) {
    // 336 rows would fill seven pages exactly. Ten fewer leave 38 on the seventh, which makes room
    // for the summary without starting an eighth page.
    MakeReport(48 * 7 - 10);
    ASSERT_TRUE(report->PrepareReport());
    ASSERT_EQ(report->EMFPages().Count(), 7);
    Printer().SetPrinterDescriptions({});
    const std::string pdf = folder.File("report.pdf");
    Printer().SetOutputFileName(pdf);
    // Collated copies repeat the whole sequence in the job, 6, 7, 6, 7, and leave the printer's
    // own copy count at 1. Uncollated copies send each page once and let the printer make 2 of it.
    // A copy count of 0 prints once. The odd or even choice is applied on top of the page numbers,
    // so \"1-4\" with ppEven leaves 2 and 4.
    struct PrintCase {
        const char* pages;
        int copies;
        bool collate;
        TqvPrintPages which;
        std::vector<int> printed;
        int copyCount;
    } cases[] = {
        {"1,3,5-12", 1, true, ppAll, {1, 3, 5, 6, 7}, 1},
        {"5-", 1, true, ppAll, {5, 6, 7}, 1},
        {"", 0, true, ppAll, {1, 2, 3, 4, 5, 6, 7}, 1},
        {"1-4", 1, true, ppOdd, {1, 3}, 1},
        {"1-4", 1, true, ppEven, {2, 4}, 1},
        {"1-2000000000", 1, true, ppEven, {2, 4, 6}, 1},
        {"6-7", 2, true, ppAll, {6, 7, 6, 7}, 1},
        {"6-7", 2, false, ppAll, {6, 7}, 2},
    };
    for (const PrintCase& c : cases) {
        SCOPED_TRACE(std::string(c.pages) + " " + std::to_string(c.which));
        // Without removing the file of the case before, the check that it exists would pass even
        // if this case had printed nothing.
        std::filesystem::remove(pdf);
        std::vector<int> printed;
        int copyCount = 0;
        std::string title;
        report->OnPrintReport = [&] { title = Printer().Title(); };
        // The copy count is read while the job is running, as the value that matters is the one in
        // force when pages are sent.
        report->OnProgress = [&](int page) {
            printed.push_back(page);
            copyCount = Printer().Copies();
        };
        report->PrintPreparedReport(c.pages, c.copies, c.collate, c.which);
        EXPECT_EQ(printed, c.printed);
        EXPECT_EQ(copyCount, c.copyCount);
        EXPECT_EQ(title, "Untitled");
        EXPECT_TRUE(std::filesystem::exists(pdf));
    }
    // This handler holds a reference to `title`, a local of the loop that no longer exists, so it
    // must be gone before the next print. OnProgress has the same problem and is replaced below
    // before it can be called.
    report->OnPrintReport = nullptr;
    EXPECT_EQ(report->EMFPages().Count(), 7) << "the pages stay";

    // Stopped after a page: the job is aborted and leaves no file.
    std::filesystem::remove(pdf);
    report->OnProgress = [&](int page) {
        if (page == 2) {
            report->Terminated = true;
        }
    };
    report->PrintPreparedReport("", 1, true, ppAll);
    EXPECT_FALSE(std::filesystem::exists(pdf));
    EXPECT_FALSE(Printer().Printing());
    // An iterator equal to the end iterator means an empty folder, so a partly written file under
    // another name would be noticed too.
    EXPECT_EQ(std::filesystem::directory_iterator(folder.Path()),
              std::filesystem::directory_iterator());
    Printer().SetOutputFileName("");
    Printer().UseSystemPrinters();
}

TEST_F(ReportWork, PagesOfTwoPapersPrintInOneJobEachOnItsPaper) {
    MakeReport(3);
    // The paper is given in tenths of a millimetre and upright, 148 by 210 mm, with the
    // orientation passed separately. The printed page is then 210 mm wide and 148 mm high.
    Page(1).ChangePaper(11, 1480, 2100, kLandscape, kDefaultBin);
    AddBand(btReportTitle, "Title2", 0, 20, "", 1);
    AddMemo("Landscape", 0, 0, 300, 20, "A5 landscape", 1);
    ASSERT_TRUE(report->PrepareReport());
    ASSERT_EQ(report->EMFPages().Count(), 2);
    Printer().SetPrinterDescriptions({});
    const std::string pdf = folder.File("papers.pdf");
    Printer().SetOutputFileName(pdf);
    report->PrintPreparedReport("", 2, true, ppAll);
    Printer().SetOutputFileName("");
    Printer().UseSystemPrinters();
    // PDF sizes are in points, 72 to the inch. 210 mm / 25.4 * 72 is about 595, 297 mm gives 842
    // and 148 mm gives 420. Two collated copies of two pages make the four sizes in the order a4,
    // a5, a4, a5.
    const std::pair<int, int> a4{595, 842};
    const std::pair<int, int> a5Landscape{595, 420};
    EXPECT_EQ(PdfPageSizes(pdf), (std::vector{a4, a5Landscape, a4, a5Landscape}));
    // The dash makes pdftotext write to its standard output. Each phrase stands on just one of the
    // two pages, so finding it twice means that both copies carry their content, not only the
    // right page size.
    const QString text = RunTool("pdftotext", {QString::fromStdString(pdf), "-"});
    EXPECT_EQ(text.count("A5 landscape"), 2) << text.toStdString();
    EXPECT_EQ(text.count("summary"), 2);
}

TEST_F(ReportWork, AnExportWritesItsFileOnlyWhenComplete) {
    MakeReport(60);
    ASSERT_TRUE(report->PrepareReport());
    const std::string name = folder.File("rows.txt");
    TempFolder::Write(name, "the old export\n");
    TLinesFilter filter;
    Strings after;
    // CurrentFilter must still be set while this handler runs and be null once ExportTo has
    // returned, so a handler can ask which filter made the file.
    filter.OnAfterExport = [&](const std::string& fileName) {
        after.push_back(fileName);
        EXPECT_EQ(report->CurrentFilter, &filter);
    };
    report->ExportTo(filter, name);
    EXPECT_EQ(after, Strings{name});
    const std::string written = TempFolder::Read(name);
    EXPECT_EQ(written.rfind("head 1\nrow 1\nrow 2\n", 0), 0U) << written;
    EXPECT_NE(written.find("head 2\n"), std::string::npos);
    // The last call is \"end\", so FinishExport was not called: it belongs to filters that write
    // their own files.
    EXPECT_EQ(filter.Calls.back(), "end");
    ASSERT_EQ(filter.PapersAtBegin.size(), 2U) << "each page's paper is known from the start";
    for (const TqvExportPaper& paper : filter.PapersAtBegin) {
        EXPECT_EQ(paper.Width, 2100);
        EXPECT_EQ(paper.Height, 2970);
        EXPECT_EQ(paper.Orientation, kPortrait);
    }
    EXPECT_EQ(report->CurrentFilter, nullptr);
    EXPECT_EQ(filter.Stream, nullptr);
    // One entry in the folder means that the old file was replaced and that nothing used on the
    // way there was left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()),
                            std::filesystem::directory_iterator()),
              1);
}

TEST_F(ReportWork, AnExportThatStopsOrFailsKeepsTheOldFileAndThePages) {
    MakeReport(60);
    ASSERT_TRUE(report->PrepareReport());
    // The pages are in the panel when each export begins, so the export has to fetch them from
    // there and return them, also when it is refused, cancelled or fails.
    TPanelStandIn panel(&form);
    report->SetPreview(&panel);
    report->ShowPreparedReport();
    ASSERT_EQ(panel.Pages->Count(), 2);
    const std::string name = folder.File("rows.txt");
    // The first two cases stop before the filter has begun, so it gets no abort call. The last two
    // stop afterwards and must get exactly one. Only the filter's own exception reaches the
    // caller; a cancel simply ends the export.
    struct StopCase {
        const char* name;
        std::function<void(TLinesFilter&)> setUp;
        bool raises;
        // Begun, so the filter is told to discard what it wrote beside the document.
        bool aborted;
    } cases[] = {
        {"OnBeforeExport says no",
         [](TLinesFilter& f) { f.OnBeforeExport = [](std::string&, bool& go) { go = false; }; },
         false, false},
        {"the options dialog is cancelled", [](TLinesFilter& f) { f.ModalAnswer = 2; }, false,
         false},
        {"the filter raises on page 2", [](TLinesFilter& f) { f.FailAtPage = 2; }, true, true},
        {"Cancel between pages",
         [this](TLinesFilter& f) {
             // The work is stopped from the progress handler, at the first page reported, so the
             // filter has begun but the document is not complete.
             report->OnProgress = [this](int) { report->Terminated = true; };
             (void)f;
         },
         false, true},
    };
    for (const StopCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The old content is written afresh for each case, so a case that damaged the file cannot
        // affect the next one.
        TempFolder::Write(name, "the old export\n");
        TLinesFilter filter;
        int after = 0;
        filter.OnAfterExport = [&](const std::string&) { ++after; };
        c.setUp(filter);
        if (c.raises) {
            EXPECT_THROW(report->ExportTo(filter, name), Exception);
        } else {
            report->ExportTo(filter, name);
        }
        report->OnProgress = nullptr;
        EXPECT_EQ(TempFolder::Read(name), "the old export\n");
        EXPECT_EQ(after, 0);
        EXPECT_EQ(std::count(filter.Calls.begin(), filter.Calls.end(), "abort"), c.aborted ? 1 : 0);
        EXPECT_EQ(report->CurrentFilter, nullptr);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()),
                                std::filesystem::directory_iterator()),
                  1)
            << "no file is left beside it";
        ASSERT_TRUE(panel.Pages) << "the panel has its pages back";
        EXPECT_EQ(panel.Pages->Count(), 2);
        EXPECT_EQ(report->EMFPages().Count(), 0);
    }
    EXPECT_EQ(panel.Reconnects, 4) << "each export took the pages and gave them back";
    // The panel is a local of this test, so the report must let go of it before it is destroyed.
    report->SetPreview(nullptr);
}

TEST_F(ReportWork, AFilterWritingItsOwnFilesGetsNoneAndFinishesBeforeAfterExport) {
    MakeReport(3);
    ASSERT_TRUE(report->PrepareReport());
    const std::string name = folder.File("book.xlsx");
    TLinesFilter filter;
    filter.OwnFiles = true;
    // The file name is passed by reference and may be changed here. The new name, not the one
    // given to ExportTo, has to reach both FinishExport and OnAfterExport.
    filter.OnBeforeExport = [&](std::string& fileName, bool&) { fileName = name + ".renamed"; };
    filter.OnAfterExport = [&](const std::string& fileName) {
        filter.Calls.push_back("after " + fileName);
    };
    report->ExportTo(filter, name);
    // The next line steps back three entries from the end, which is valid only if there are at
    // least three.
    ASSERT_GE(filter.Calls.size(), 3U);
    EXPECT_EQ(Strings(filter.Calls.end() - 3, filter.Calls.end()),
              (Strings{"end", "finish " + name + ".renamed", "after " + name + ".renamed"}));
    // This filter only records the call to finish and writes nothing itself, so an empty folder
    // shows that the export created no file on its behalf.
    EXPECT_EQ(std::filesystem::directory_iterator(folder.Path()),
              std::filesystem::directory_iterator());
}

TEST_F(ReportWork, APreparedReportFileReadsBackAndADamagedOneLeavesThePages) {
    MakeReport(60);
    ASSERT_TRUE(report->PrepareReport());
    const Strings lines = Lines();
    const std::string name = folder.File("report.qvp");
    report->SavePreparedReport(name);

    auto* copy = new TqvReport(&form);
    copy->LoadPreparedReport(name);
    EXPECT_FALSE(copy->CanRebuild);
    ASSERT_EQ(copy->EMFPages().Count(), 2);
    for (int i = 0; i < 2; ++i) {
        const TqvPageInfo& a = report->EMFPages().Pages(i);
        const TqvPageInfo& b = copy->EMFPages().Pages(i);
        EXPECT_EQ(b.PaperSize, a.PaperSize);
        EXPECT_EQ(b.Width, a.Width);
        EXPECT_EQ(b.Height, a.Height);
        EXPECT_EQ(b.Orientation, a.Orientation);
        EXPECT_EQ(b.Margins, a.Margins);
        EXPECT_EQ(b.UseMargins, a.UseMargins);
    }
    // Lines works on the fixture's `report`, so the two pointers change places for the comparison
    // and are put back right after it.
    std::swap(report, copy);
    EXPECT_EQ(Lines(), lines);
    std::swap(report, copy);

    const std::string file = TempFolder::Read(name);
    const std::string damaged = folder.File("damaged.qvp");
    struct DamageCase {
        std::string name;
        std::string bytes;
    };
    std::vector<DamageCase> cases;
    // The cuts leave an empty file, one byte, a piece of the beginning, half of the file, and
    // everything but the last byte, so reading must notice the end wherever it comes.
    for (std::size_t length :
         {std::size_t{0}, std::size_t{1}, std::size_t{10}, file.size() / 2, file.size() - 1}) {
        cases.push_back({"cut at " + std::to_string(length), file.substr(0, length)});
    }
    // The compression flag, the page count, the first page's next-entry offset, and the
    // first object's type.
    const std::size_t printerLength = static_cast<unsigned char>(file[2]) |
                                      static_cast<std::size_t>(static_cast<unsigned char>(file[3]))
                                          << 8;
    // The count lies behind two leading bytes, the printer name's two length bytes, its characters
    // and one more byte. The numbers are stored low byte first, so `count + 3` is the count's
    // highest byte. Flipping bit 6 there adds 2^30 and turns 2 pages into 1,073,741,826.
    const std::size_t count = 2 + 2 + printerLength + 1;
    for (std::size_t offset : {std::size_t{1}, count + 3, count + 4 + 3, count + 4 + 36 + 1}) {
        std::string flipped = file;
        flipped[offset] = static_cast<char>(flipped[offset] ^ 0x40);
        cases.push_back({"bit 6 flipped at " + std::to_string(offset), flipped});
    }
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder::Write(damaged, c.bytes);
        // A successful load sets this to false, so setting it to true first makes visible that a
        // failed load leaves the flag alone, as it does the pages.
        copy->CanRebuild = true;
        EXPECT_THROW(copy->LoadPreparedReport(damaged), Exception);
        EXPECT_EQ(copy->EMFPages().Count(), 2);
        EXPECT_TRUE(copy->CanRebuild);
    }
    std::swap(report, copy);
    EXPECT_EQ(Lines(), lines) << "the pages read before are whole";
    std::swap(report, copy);
    EXPECT_THROW(copy->LoadPreparedReport(folder.File("missing.qvp")), EFOpenError);
}

// Values of a file that no engine writes: each refused while the file is read, before it
// sizes a loop or a sum, and the pages read before stay.
TEST_F(ReportWork, AFileWithValuesOutOfBoundsIsRefusedAtOnce) {
    MakeReport(3);
    TqvMemoView& lined = AddMemo("Lined", 0, 0, 200, 40, "lined");
    lined.Flags |= kFlagUnderlines | kFlagAutoWidth;
    ASSERT_TRUE(report->PrepareReport());
    const std::string name = folder.File("report.qvp");
    report->SavePreparedReport(name);
    const std::string file = TempFolder::Read(name);

    // The text object's record: its name, two version bytes, then left, top, width, height,
    // flags, frame type, frame width; its font's name comes after the common fields.
    const std::size_t record = FindStreamString(file, "Lined");
    ASSERT_NE(record, std::string::npos);
    // The name takes two length bytes, five letters and one more byte, and two version bytes
    // follow: 2 + 5 + 1 + 2 = 10. The font's size is found the same way, 8 bytes after the start
    // of \"Arial\". Another object name or font would need other offsets.
    const std::size_t left = record + 10;
    const std::size_t font = FindStreamString(file, "Arial", record);
    ASSERT_NE(font, std::string::npos);
    const std::size_t size = font + 8;
    const std::size_t gapX = font - 9;
    // The first page entry after the version, compression byte, printer and page count:
    // next, paper size, width, height, orientation, bin, UseMargins, margins.
    const std::size_t entry = AfterStreamString(file, 2) + 4;
    // Offsets count from the fields' widths. The four coordinates take 16 bytes and flags and
    // frame type 2 each, so the frame width is at `left + 20`. In the page entry the width follows
    // 4 + 2 bytes, and the top margin stands 4 behind the margins' start at 20. Some values are
    // merely too large, others would overflow when added to.
    struct DamageCase {
        const char* name;
        std::size_t at;
        std::int32_t value;
    } cases[] = {
        {"height", left + 12, 20'000'000},
        {"height", left + 12, INT32_MAX},
        {"width", left + 8, INT32_MIN},
        {"left", left, INT32_MAX},
        {"top", left + 4, -20'000'000},
        {"frame width", left + 20, INT32_MAX},
        {"frame width below zero", left + 20, -3},
        {"gap", gapX, INT32_MIN},
        {"font size", size, INT32_MIN},
        {"font size", size, 1'000'000},
        {"line spacing", size + 16, INT32_MIN},
        {"character spacing", size + 20, INT32_MAX},
        {"paper width", entry + 6, INT32_MAX},
        {"paper height", entry + 10, -2970},
        {"top margin", entry + 24, INT32_MIN},
    };
    const std::string damaged = folder.File("damaged.qvp");
    auto* copy = new TqvReport(&form);
    // The intact file is read first, so that there is one page which each refused file must leave
    // in place.
    copy->LoadPreparedReport(name);
    auto expectRefused = [&](const std::string& bytes, std::int32_t value) {
        TempFolder::Write(damaged, bytes);
        // Refused by the value's bounds as it is read, not by whatever it would have driven.
        try {
            copy->LoadPreparedReport(damaged);
            ADD_FAILURE() << "read without an error";
        } catch (const EReadError& e) {
            // The message has to name the very value that was planted. An error about some other
            // number would mean that reading had gone past the bad field, and any other kind of
            // exception fails the test.
            EXPECT_NE(std::string(e.what()).find(" is " + std::to_string(value) + ", outside "),
                      std::string::npos)
                << e.what();
        }
        EXPECT_EQ(copy->EMFPages().Count(), 1) << "the pages read before stay";
    };
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.value));
        std::string bytes = file;
        // Four bytes replace four, so everything behind the changed field keeps its place and the
        // planted value is the only difference.
        bytes.replace(c.at, 4, RecordBytes().I32(c.value).Bytes());
        expectRefused(bytes, c.value);
    }
    // 58 bytes inserted at the text object's height, as a damaged copy may have them: a
    // height of 2^31 - 1 and the record's next 54 bytes once more.
    SCOPED_TRACE("58 bytes inserted");
    const std::size_t height = left + 12;
    expectRefused(file.substr(0, height) + RecordBytes().I32(INT32_MAX).Bytes() +
                      file.substr(height + 4, 54) + file.substr(height),
                  INT32_MAX);
}

TEST_F(ReportWork, TheFormPropertyHoldsTheTemplateUntilLoaded) {
    MakeReport(3);
    TMemoryStream without;
    report->WriteReportForm(without);
    // Without StoreInDFM only four bytes are written and no template. With it, eight bytes stand
    // before the template's own stream.
    EXPECT_EQ(without.Size(), 4);
    report->StoreInDFM = true;
    TMemoryStream form;
    report->WriteReportForm(form);
    TMemoryStream templateStream;
    report->SaveToStream(templateStream);
    EXPECT_EQ(form.Size(), 8 + templateStream.Size());

    // The stream named `form` hides the fixture's form in this test, hence `this->form`.
    auto* reader = new TqvReport(&this->form);
    reader->StoreInDFM = true;
    // Between BeginLoading and EndLoading the property is only taken in. The template is built in
    // EndLoading, which is why the page count is 0 before that call and 1 after it.
    reader->BeginLoading();
    form.SetPosition(0);
    reader->ReadReportForm(form);
    EXPECT_EQ(reader->Pages().Count(), 0) << "read when the form is loaded";
    reader->EndLoading();
    ASSERT_EQ(reader->Pages().Count(), 1);
    EXPECT_NE(reader->FindObject("Row"), nullptr);

    // A size the property cannot hold.
    TMemoryStream cut;
    // One byte is missing at the end, so the size stored in front promises more than the stream
    // holds. The error must come from ReadReportForm itself, as this reader is not in the loading
    // state.
    cut.WriteBuffer(form.Memory(), form.Size() - 1);
    cut.SetPosition(0);
    auto* damaged = new TqvReport(&this->form);
    damaged->StoreInDFM = true;
    EXPECT_THROW(damaged->ReadReportForm(cut), EReadError);
}

TEST_F(ReportWork, AnotherPrinterReappliesThePapersAndAnInvalidOneIsRefused) {
    MakeReport(3);
    // This printer knows only Letter, so the list holds it and the virtual printer. The template's
    // A4, paper number 9, must survive the change to the virtual printer.
    TPrinterDescription letter;
    letter.Name = "Letter printer";
    letter.Papers = {{1, "Letter", 2159, 2794}};
    letter.Defaults.Fields = dmPaperSize;
    letter.Defaults.PaperSize = 1;
    Printer().SetPrinterDescriptions({letter});
    TqvPrinter& printer = EnginePrinter();
    printer.BindPrinter(&Printer());
    const int virtualIndex = printer.VirtualPrinterIndex;
    ASSERT_TRUE(report->ChangePrinter(printer.PrinterIndex, virtualIndex));
    EXPECT_EQ(report->PrnName, "Virtual printer");
    EXPECT_EQ(Page().PaperSize, 9);

    TEngineBoxes boxes;
    // Index 7 names no printer in this short list. A refusal shows one message, returns false, and
    // leaves both the bound printer and the report's printer name as they were.
    EXPECT_FALSE(report->ChangePrinter(virtualIndex, 7));
    ASSERT_EQ(boxes.Asked().size(), 1U);
    EXPECT_EQ(boxes.Asked()[0].Text, "Printer selected is not valid");
    EXPECT_EQ(boxes.Asked()[0].Caption, "Error");
    EXPECT_EQ(boxes.Asked()[0].Flags, MB_OK | MB_ICONERROR);
    EXPECT_EQ(printer.PrinterIndex, virtualIndex);
    EXPECT_EQ(report->PrnName, "Virtual printer");
    Printer().UseSystemPrinters();
    // The engine's printer was bound while the Letter printer was listed, so it is bound again
    // after the system's printers are back and later tests do not see the old list.
    printer.BindPrinter(&Printer());
}

TEST_F(ReportWork, AScriptThatNeverEndsStopsWhenTheWorkIsStopped) {
    MakeReport(3);
    // Stopped once the loop runs, which it marks.
    ScriptVariables().Delete(ScriptVariables().IndexOf("LOOPING"));
    Page().FindObject("MD")->Script.Add("WHILE 1 = 1 DO LOOPING := 1");
    QTimer stop;
    // A timer's callback runs only when events are processed, so this test ends only if the
    // running script lets them through and then looks at Terminated.
    stop.callOnTimeout([this] {
        if (ScriptVariables().Find("LOOPING") != nullptr) {
            report->Terminated = true;
        }
    });
    stop.start(10);
    report->PrepareReport();
    EXPECT_TRUE(report->Terminated);
    EXPECT_LE(report->EMFPages().Count(), 1);
}

TEST_F(ReportWork, OneWorkAtATime) {
    MakeReport(3);
    bool refused = false;
    report->OnBeginDoc = [&] {
        // The exception is caught inside the handler, so the refused print does not disturb the
        // preparation that is under way, which must still end with true.
        try {
            report->PrintPreparedReport("", 1, true, ppAll);
        } catch (const EReportBusy&) {
            refused = true;
        }
    };
    ASSERT_TRUE(report->PrepareReport());
    EXPECT_TRUE(refused);
}
