// The engine's interpreter: where names, calls and assignments of scripts go.
#include "report/QV_Class_Interpreter.h"

#include <gtest/gtest.h>

#include "platform/gui/Forms.h"
#include "report/QV_Class.h"
#include "report/QV_Globals.h"
#include "tests/report/ReportTestSupport.h"
#include "tests/support/gui/GuiTestApplication.h"

namespace {

class EngineInterpreterTest : public ::testing::Test {
protected:
    EngineInterpreterTest() {
        // The engine's state is shared by the whole process, so it is reset before the start and
        // again after the end.
        ResetEngineState();
        StartReportEngine();
    }
    ~EngineInterpreterTest() override {
        EndReportEngine();
        ResetEngineState();
    }
};

} // namespace

TEST_F(EngineInterpreterTest, NamesAndCallsGoToTheSharedParsersHandlers) {
    // Names reach the handler in upper case: the script writes Price.
    EngineParser().OnGetValue = [](const std::string& name, Variant& value) {
        if (name == "PRICE") {
            value = 4;
        }
    };
    std::vector<std::string> calls;
    EngineParser().OnFunction = [&](const std::string& name, const Variant& p1, const Variant& p2,
                                    const Variant& p3, Variant& val) {
        calls.push_back(name + "|" + VarToStr(p1) + "|" + VarToStr(p2) + "|" + VarToStr(p3));
        val = 1;
    };
    RunScript("BEGIN Total := Price * 2; arr[1] := Total; NEWPAGE END");
    EXPECT_EQ(ScriptVariables().Variable("TOTAL").AsInteger(), 8);
    // Storing into an array arrives as a call of SETARRAY whose index and right side are still
    // texts, blanks included. NEWPAGE has no arguments and gets 0 and two empty values.
    EXPECT_EQ(calls, (std::vector<std::string>{"SETARRAY|arr| 1|  Total", "NEWPAGE|0||"}));
}

TEST_F(EngineInterpreterTest, AssignmentsTryScriptVariablesThenTheDictionary) {
    TqvReport report;
    report.Dictionary().Variables.SetVariable("Period", "'2024'");
    Engine.CurReport = &report;
    ScriptVariables().SetVariable("Count", 1);
    // One script takes the three ways: count is a script variable, period is found only in the
    // dictionary, and Fresh is in neither and becomes a new script variable.
    RunScript("BEGIN count := 2; period := 'May'; Fresh := 3 END");
    EXPECT_EQ(ScriptVariables().Variable("Count").AsInteger(), 2);
    // The dictionary's entry now holds the plain text May, without the quotes its earlier
    // expression had.
    EXPECT_EQ(VarToStr(report.Dictionary().Variables.Variable("Period")), "May");
    EXPECT_EQ(ScriptVariables().IndexOf("Period"), -1);
    EXPECT_EQ(ScriptVariables().Variable("Fresh").AsInteger(), 3);
    // Lookup ignores case, but the stored name keeps the spelling of the assignment.
    EXPECT_EQ(ScriptVariables().Name(ScriptVariables().IndexOf("fresh")), "Fresh");
}

TEST_F(EngineInterpreterTest, ModalResultSetsTheDialogPagesForm) {
    TqvPage page;
    page.PageType = ptDialog;
    page.Form = std::make_unique<TForm>(nullptr);
    Engine.CurPage = &page;
    // A name nothing knows is Null, which is no integer.
    EXPECT_THROW(RunScript("ModalResult := mrOkValue"), EVariantError);
    // The failed evaluation left the form's result as it was.
    EXPECT_EQ(page.Form->ModalResult(), 0);
    EngineParser().OnGetValue = [](const std::string& name, Variant& value) {
        if (name == "MROK") {
            value = 1;
        }
    };
    RunScript("MODALRESULT := mrOk");
    EXPECT_EQ(page.Form->ModalResult(), 1);
    EXPECT_EQ(ScriptVariables().IndexOf("MODALRESULT"), -1);

    // On a report page the assignment has no effect: the form keeps 1, and no script variable is
    // made in its place.
    page.PageType = ptReport;
    RunScript("ModalResult := 2");
    EXPECT_EQ(page.Form->ModalResult(), 1);
    EXPECT_EQ(ScriptVariables().IndexOf("MODALRESULT"), -1);

    page.PageType = ptDialog;
    // A dialog page without a form is an error, and so is having no current page at all.
    page.Form.reset();
    EXPECT_THROW(RunScript("ModalResult := 2"), EReportStateError);
    Engine.CurPage = nullptr;
    EXPECT_THROW(RunScript("ModalResult := 2"), EReportStateError);
}

TEST_F(EngineInterpreterTest, CurYMovesThePageAndMarksABandWithAPendingBreak) {
    TqvPage page;
    TqvBand band(&page, btMasterData, "MasterData1");
    Engine.CurPage = &page;
    Engine.CurBand = &band;
    RunScript("CurY := 120");
    EXPECT_EQ(page.CurY, 120);
    EXPECT_FALSE(band.BreakHandled);
    // One pending page request is enough for the next assignment to mark the band.
    band.NewPageRequests = 1;
    RunScript("cury := 80.6");
    // The fraction is rounded, not cut: 80.6 gives 81.
    EXPECT_EQ(page.CurY, 81);
    EXPECT_TRUE(band.BreakHandled);
    band.BreakHandled = false;
    band.NewPageRequests = 0;
    // Pending column requests mark the band just as page requests do.
    band.NewColumnRequests = 2;
    RunScript("CURY := 10");
    EXPECT_TRUE(band.BreakHandled);
    // Without a current band the page still moves; without a current page the assignment raises.
    Engine.CurBand = nullptr;
    RunScript("CURY := 5");
    EXPECT_EQ(page.CurY, 5);
    Engine.CurPage = nullptr;
    EXPECT_THROW(RunScript("CURY := 5"), EReportStateError);
    EXPECT_EQ(ScriptVariables().IndexOf("CURY"), -1);
}
