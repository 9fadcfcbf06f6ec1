/*
 * Sets up and takes down the global engine around a report test, and gives tests short ways to run
 * a script, add a view and evaluate an expression. The fixture builds a form that owns a report
 * and an open two-row data set, then points the engine at that report and routes the parser's
 * lookups and function calls to it. AddView makes its new view the current one, so expressions
 * evaluated afterwards see that view.
 */
#include "tests/report/ReportTestSupport.h"

#include "platform/core/DateTime.h"
#include "report/QV_Class_Interpreter.h"
#include "report/QV_Globals.h"
#include "report/QV_State.h"

std::vector<std::string> Lines(const TStrings& list) {
    std::vector<std::string> lines;
    for (int i = 0; i < list.Count(); ++i) {
        lines.push_back(list[i]);
    }
    return lines;
}

void RunScript(const std::string& source) {
    TStringList script;
    script.Add(source);
    TStringList errors;
    // The same list is source and result, so DoScript runs what PrepareScript left in it. A failed
    // assertion leaves this function alone: the script is not run, but the calling test goes on.
    ASSERT_TRUE(EngineInterpreter().PrepareScript(script, script, errors)) << errors.Text();
    EngineInterpreter().DoScript(script);
}

ReportFixture::ReportFixture() {
    // The reset comes before anything is set, so nothing left by an earlier test remains.
    ResetEngineState();
    StartReportEngine();
    form.SetName("ReportForm");
    report = new TqvReport(&form);
    report->SetName("qvReport1");
    query = new TMemDataSet(&form);
    query->SetName("Query1");
    query->AddColumn("NAME", ftString, 20);
    query->AddColumn("QTY", ftInteger);
    query->AddColumn("PRICE", ftFloat);
    query->AddColumn("PAID", ftBoolean);
    query->AddColumn("DAY", ftDate);
    query->AddRow({"Ann", 2, 1234.5, true, VarFromDateTime(EncodeDate(2010, 12, 15))});
    query->AddRow({"Bob", 5, 0.0, false, Null()});
    source = new TqvDBDataSet(&form);
    source->SetName("Source1");
    source->SetDataSet(query);
    report->SetDataset(source);
    Engine.CurReport = report;
    Engine.MasterReport = report;
    EngineParser().OnGetValue = [this](const std::string& name, Variant& value) {
        report->GetValue(name, value);
    };
    EngineParser().OnFunction = [this](const std::string& name, const Variant& p1,
                                       const Variant& p2, const Variant& p3, Variant& val) {
        report->ParserFunction(name, p1, p2, p3, val);
    };
    query->Open();
}

ReportFixture::~ReportFixture() {
    // The form and its report are members and still exist here; they are destroyed after the
    // engine has let go of them.
    EndReportEngine();
    ResetEngineState();
}

TqvView& ReportFixture::AddView(const std::string& name) {
    if (report->Pages().Count() == 0) {
        report->Pages().Add();
    }
    TqvPage& page = *report->Pages().Pages(0);
    page.Objects.push_back(std::make_unique<TqvView>());
    TqvView& view = *page.Objects.back();
    view.Name = name;
    // The pointer stays good when more views are added, because the page's list holds each view by
    // a unique pointer and the view itself does not move.
    Engine.CurView = &view;
    return view;
}

Variant ReportFixture::Evaluate(const std::string& expression) {
    return EngineParser().Evaluate(expression);
}
