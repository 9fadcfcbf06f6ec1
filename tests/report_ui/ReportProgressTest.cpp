// A report's work under the program's progress window: its texts, painted before the build's
// first step, while building in one or two passes, exporting and printing; Cancel, also of a
// script that never ends; and a failure that closes the window on its way to the caller.
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include "platform/core/AnsiText.h"
#include "platform/gui/Printers.h"
#include "report/QV_Class_EMFPages.h"
#include "report/QV_Globals.h"
#include "report/QV_Pars.h"
#include "report/QV_State.h"
#include "report_ui/QV_progr.h"
#include "tests/platform/core/TempFolder.h"
#include "tests/report/BuildTestSupport.h"
#include "tests/report_ui/ReportUiTestSupport.h"
#include "tests/support/HangLimit.h"
#include "tests/support/gui/GuiTestApplication.h"

namespace {

using Strings = std::vector<std::string>;

class ReportProgress : public ProgramDialogs, public BuildFixture {
protected:
    // A page header and a row of 20 for each of `rows` records; 150 fill three pages. Answers
    // the records' data set.
    TMemDataSet& MakeReport(int rows) {
        TMemDataSet& data = AddNumbers("Data", rows);
        AddSource("DataSource", data);
        AddBand(btPageHeader, "PH", 0, 20);
        AddMemo("Head", 0, 0, 300, 20, "head [PAGE#]");
        AddBand(btMasterData, "MD", 50, 20, "DataSource");
        AddMemo("Row", 0, 50, 300, 20, "row [Data.\"N\"]");
        report->Title = "Rows";
        return data;
    }

    TqvProgressForm& Window() { return dynamic_cast<TqvProgressForm&>(*Globals().ProgressDialog); }

    // The window's first line at every page the build begins.
    void RecordLines() {
        report->OnBeginPage = [this](int) {
            lines.push_back(Window().Label1->text().toStdString());
            caption = Window().windowTitle().toStdString();
            shown = shown && Window().isVisible();
        };
    }

    Strings lines;
    std::string caption;
    bool shown = true;
};

// A record source of three records whose end fails, as a data set that cannot be closed.
class TFailingEnd : public TqvUserDataset {
public:
    explicit TFailingEnd(TComponent* owner) : TqvUserDataset(owner) {
        RangeEnd = reCount;
        RangeEndCount = 1;
    }
    void Done() override { throw Exception("the data set cannot be closed"); }
};

} // namespace

TEST_F(ReportProgress, OnePassShowsThePageBeingMade) {
    MakeReport(150);
    RecordLines();
    ASSERT_TRUE(report->PrepareReport());
    EXPECT_EQ(caption, "Preparing report - Rows");
    EXPECT_TRUE(shown);
    EXPECT_EQ(lines,
              (Strings{"Processing page:  1", "Processing page:  1", "Processing page:  2"}));
    EXPECT_FALSE(Window().isVisible());
    EXPECT_EQ(report->EMFPages().Count(), 3);
}

TEST_F(ReportProgress, TheWindowShowsItsTextsBeforeTheBuildAsksForItsData) {
    TMemDataSet& data = MakeReport(3);
    // Only a hang starts the build unseen, however slow the machine.
    Window().UnpaintedWait = kHangLimit;
    ProgressPaints paints(Window());
    // In the program the data's statement is the build's first and often longest step.
    Strings beforeData{"data never opened"};
    data.BeforeOpen = [&](TDataSet*) { beforeData = paints.Events; };
    ASSERT_TRUE(report->PrepareReport());
    EXPECT_EQ(beforeData, (Strings{"window: Preparing report - Rows", "Label1: Processing page:  1",
                                   "Button1: Cancel"}));
}

TEST_F(ReportProgress, TwoPassesShowTheFirstPassAndThenThePageCount) {
    MakeReport(150);
    report->DoublePass = -1;
    RecordLines();
    ASSERT_TRUE(report->PrepareReport());
    EXPECT_EQ(lines, (Strings{"Performing 1st pass:  1", "Performing 1st pass:  1",
                              "Performing 1st pass:  2", "Processing page:  1 from 3",
                              "Processing page:  1 from 3", "Processing page:  2 from 3"}));
    EXPECT_EQ(report->EMFPages().Count(), 3);
}

TEST_F(ReportProgress, CancelStopsTheBuild) {
    MakeReport(500);
    struct CancelCase {
        std::int16_t doublePass;
        bool pagesLeft;
    } cases[] = {{0, true}, {-1, false}};
    for (const CancelCase& c : cases) {
        SCOPED_TRACE(c.doublePass);
        report->DoublePass = c.doublePass;
        int pages = 0;
        report->OnBeginPage = [&](int) {
            if (++pages == 2) {
                Window().Button1->click();
            }
        };
        EXPECT_FALSE(report->PrepareReport());
        EXPECT_EQ(pages, 2) << "no page after Cancel";
        EXPECT_FALSE(Window().isVisible());
        EXPECT_EQ(report->EMFPages().Count() > 0, c.pagesLeft)
            << "a cancelled first of two passes leaves no page";
    }
}

TEST_F(ReportProgress, CancelStopsAScriptThatNeverEnds) {
    MakeReport(3);
    // Cancelled once the loop runs, which it marks.
    ScriptVariables().Delete(ScriptVariables().IndexOf("LOOPING"));
    Page().FindObject("MD")->Script.Add("WHILE 1 = 1 DO LOOPING := 1");
    QTimer cancel;
    cancel.callOnTimeout([this, &cancel] {
        if (ScriptVariables().Find("LOOPING") != nullptr && Window().isVisible()) {
            cancel.stop();
            Window().Button1->click();
        }
    });
    cancel.start(10);
    EXPECT_FALSE(report->PrepareReport());
    EXPECT_TRUE(report->Terminated);
    EXPECT_FALSE(Window().isVisible());
}

TEST_F(ReportProgress, AFailureClosesTheWindowAndReachesTheCaller) {
    MakeReport(3);
    TFailingEnd outer(&form);
    report->ReportType = rtMultiple;
    report->SetDataset(&outer);
    EXPECT_THROW(report->PrepareReport(), Exception);
    EXPECT_FALSE(Window().isVisible());
    EXPECT_EQ(report->EMFPages().Count(), 0);
    EXPECT_FALSE(Engine.WorkRunning);
    report->SetDataset(nullptr);

    // The window serves the next work.
    report->ReportType = rtSimple;
    EXPECT_TRUE(report->PrepareReport());
    EXPECT_EQ(report->EMFPages().Count(), 1);
}

TEST_F(ReportProgress, ExportAndPrintCountThePagesOfTheWhole) {
    MakeReport(150);
    ASSERT_TRUE(report->PrepareReport());
    Strings exportLines;
    struct : TRecordingFilter {
        void OnEndPage() override {
            Lines->push_back(dynamic_cast<TqvProgressForm&>(*Globals().ProgressDialog)
                                 .Label1->text()
                                 .toStdString());
        }
        Strings* Lines = nullptr;
    } recording;
    recording.Lines = &exportLines;
    TempFolder folder;
    report->ExportTo(recording, folder.File("rows.txt"));
    EXPECT_EQ(exportLines, (Strings{"Processing page:  1 from 3", "Processing page:  2 from 3",
                                    "Processing page:  3 from 3"}));

    Strings printLines;
    Printer().SetPrinterDescriptions({});
    Printer().SetOutputFileName(folder.File("rows.pdf"));
    QTimer probe;
    probe.callOnTimeout([&] {
        if (Window().isVisible()) {
            printLines.push_back(Window().windowTitle().toStdString() + ": " +
                                 Window().Label1->text().toStdString());
        }
    });
    probe.start(0);
    report->PrintPreparedReport("", 1, true, ppAll);
    probe.stop();
    ASSERT_FALSE(printLines.empty());
    EXPECT_EQ(printLines.front().rfind("Preparing report - Rows: Printing page:", 0), 0U)
        << printLines.front();
    Printer().SetOutputFileName("");
    Printer().UseSystemPrinters();
}
