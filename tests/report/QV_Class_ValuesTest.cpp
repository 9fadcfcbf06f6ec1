// The report's resolution of names and functions while it is built: the handler first,
// the system names, objects' properties and methods, the built-in functions, bracketed
// groups with their formats, and the calculation-error record.
#include <gtest/gtest.h>

#include "platform/core/AnsiText.h"
#include "platform/core/DateTime.h"
#include "report/QV_Class.h"
#include "report/QV_Class_Format.h"
#include "report/QV_Class_Interpreter.h"
#include "report/QV_Globals.h"
#include "report/QV_State.h"
#include "tests/report/ReportTestSupport.h"
#include "tests/support/ErrorChecks.h"
#include "tests/support/gui/GuiTestApplication.h"

namespace {

// A view with the properties Left, Memo and Memo.Count registered (Secret is handled
// but not registered), the view's methods, TWICE, and a record of the methods called.
class Gadget : public TqvView {
public:
    // The list is cleared first, so calling this again does not enter the properties twice. Secret
    // stays out on purpose of the tests that tell handled names from registered ones.
    void RegisterProperties() override {
        ClearPropList();
        AddProperty("Left", pkLength);
        AddProperty("Memo", pkEditor | pkOneObject);
        AddProperty("Memo.Count", 0);
    }
    // Names are compared in upper case because scripts may spell them in any way. What is not
    // handled here goes on to the inherited setter with its original spelling.
    void SetPropertyValue(const std::string& propName, const Variant& value) override {
        std::string name = AnsiUpperCase(propName);
        if (name == "LEFT") {
            Left = value.AsInteger();
        } else if (name == "SECRET") {
            secret = value.AsInteger();
        } else {
            TqvView::SetPropertyValue(propName, value);
        }
    }
    // The value starts as Null and stays so for a name that is not handled. Unlike the setter,
    // this does not ask the inherited method.
    void GetPropertyValue(const std::string& propName, Variant& value) override {
        std::string name = AnsiUpperCase(propName);
        value = Null();
        if (name == "LEFT") {
            value = Variant(Left);
        } else if (name == "SECRET") {
            value = Variant(secret);
        } else if (name == "MEMO.COUNT") {
            value = Variant(Memo.Count());
        }
    }
    // The inherited call comes first, so methods such as HIDE take effect before the call is
    // noted. par1 arrives as the text of the argument, not its value: TWICE evaluates "QTY + 1"
    // itself, and with QTY 2 returns 2 * 3 = 6.
    void CallMethod(const std::string& methodName, const Variant& par1, const Variant& par2,
                    const Variant& par3, Variant& result) override {
        TqvView::CallMethod(methodName, par1, par2, par3, result);
        methods.push_back(methodName + "|" + VarToStr(par1));
        if (methodName == "TWICE") {
            result = Variant(2 * EngineParser().Evaluate(VarToStr(par1)).AsInteger());
        }
    }
    // The fixture's width of 100 gives 140, which CALCWIDTH must show. The 40 sets it apart from
    // the plain width.
    int NeededWidth() override { return Width + 40; }

    int secret = 0;
    std::vector<std::string> methods;
};

// A report with two pages whose current view is the Gadget "Memo1" on the first one. The page owns
// the gadget and the report owns the pages; the pointers kept here only refer to them.
class ValuesTest : public ReportFixture {
protected:
    ValuesTest() {
        first = &report->Pages().Add();
        auto gadget = std::make_unique<Gadget>();
        gadget->Name = "Memo1";
        gadget->Width = 100;
        // The plain pointer is taken before the object moves into the page's list, after which
        // gadget is empty.
        memo = gadget.get();
        first->Objects.push_back(std::move(gadget));
        // The paper is 758 wide with an offset of 18, from which the tests of PAGEWIDTH work out
        // their values.
        first->PrnInfo = {0, 0, 758, 1071, 0, 0, 18, 18, 0, 0, 722, 1035};
        second = &report->Pages().Add();
        // Names without an object part, such as LEFT or HIDE, are looked up in this view.
        Engine.CurView = memo;
    }

    // Takes the inside of a group without its outer brackets, optionally with a format after " #".
    std::string Bracketed(const std::string& text) { return report->EvaluateBracketed(text); }

    Gadget* memo;
    TqvPage* first;
    TqvPage* second;
};

} // namespace

TEST_F(ValuesTest, TheHandlerComesFirstAndANullStopsTheResolution) {
    std::vector<std::string> asked;
    // The handler notes each name it is asked for, so the test checks the order of resolution as
    // well as the results. Leaving the value untouched lets the search go on.
    report->OnGetValue = [&](const std::string& name, Variant& value) {
        asked.push_back(name);
        if (name == "PERIOD") {
            value = Null();
        } else if (name == "SHIFT") {
            value = Variant(10);
        }
    };
    EXPECT_EQ(Bracketed("Period"), "") << "evaluated, then the name PERIOD is Null";
    EXPECT_EQ(Bracketed("PERIOD"), "");
    EXPECT_EQ(Bracketed("Shift * QTY"), "20");
    // "Period" is asked as written, then as PERIOD when the text is evaluated as an expression.
    // The group "PERIOD" is asked just once, because the Null ends its search at once. In "Shift *
    // QTY" the handler gives 10 for SHIFT and leaves QTY to the data, which makes 10 * 2 = 20.
    EXPECT_EQ(asked, (std::vector<std::string>{"Period", "PERIOD", "PERIOD", "Shift * QTY", "SHIFT",
                                               "QTY"}));
}

TEST_F(ValuesTest, SystemNames) {
    // Pages are counted from 0, so PAGE# shows 3 for this value.
    Engine.PageNo = 2;
    Engine.BuildDate = EncodeDate(2024, 3, 5);
    report->ReportName = "Traffic";
    report->ReportAutor = "Admin";
    report->ReportVersionBuild = "7";
    report->ReportCreateDate = EncodeDate(2010, 12, 15);
    // The table also covers a name in lower case, a version part that was never set and shows
    // nothing, and a date cut down to its year by the suffix.
    struct Case {
        const char* group;
        const char* shown;
    } cases[] = {
        {"PAGE#", "3"},           {"TOTALPAGES", "0"},
        {"DATE", "05.03.2024"},   {"REPORTNAME", "Traffic"},
        {"reportautor", "Admin"}, {"VBUILD", "7"},
        {"VMAJOR", ""},           {"REPORTDATE #Dyyyy", "2010"},
        {"CALCWIDTH", "140"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.group);
        EXPECT_EQ(Bracketed(c.group), c.shown);
    }
    // A group starts from the value 0; scripts read the last group's value.
    Engine.CurValue = Variant("current");
    EXPECT_EQ(VarToStr(Evaluate("VALUE")), "current");
    EXPECT_EQ(Bracketed("VALUE"), "0");
    // Without a current view there is no width to ask for, and the group keeps its start value 0.
    Engine.CurView = nullptr;
    EXPECT_EQ(Bracketed("CALCWIDTH"), "0");
}

TEST_F(ValuesTest, NamesOfThePageAndBandBeingFormed) {
    // These names need a page or band in progress, and none is set yet. The last entry shows that
    // the error also comes out of a name used inside a larger expression.
    std::string names[] = {"LINE#",     "LINETHROUGH#", "COLUMN#",   "CURRENT#",   "CURY",
                           "FREESPACE", "PAGEHEIGHT",   "PAGEWIDTH", "[LINE#] + 1"};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        EXPECT_THROW(Bracketed(name), EReportStateError);
    }

    Engine.CurPage = first;
    // FREESPACE is the distance between the two positions, 1000 - 100 = 900, and PAGEHEIGHT is the
    // bottom position itself.
    first->CurY = 100;
    first->CurBottomY = 1000;
    first->ColPos = 3;
    first->CurPos = 12;
    TqvBand data(first, btMasterData, "MasterData1");
    // Only this band gets a record source. That is what makes it the one whose lines are counted
    // for its children.
    GetRecordSource(data, "5");
    data.LineNo = 4;
    data.LineThroughNo = 9;
    TqvBand child(first, btChild, "Child1");
    child.Parent = &data;
    child.LineNo = 1;
    TqvBand grandChild(first, btChild, "Child2");
    grandChild.Parent = &child;
    // From Child2 the search climbs through Child1 to the master band, so LINE# is 4 and
    // LINETHROUGH# is 9. Child1's own line number 1 must not be taken on the way.
    Engine.CurBand = &grandChild;
    struct Case {
        const char* group;
        const char* shown;
    } cases[] = {{"LINE#", "4"},         {"LINETHROUGH#", "9"}, {"COLUMN#", "3"},
                 {"CURRENT#", "12"},     {"CURY", "100"},       {"FREESPACE", "900"},
                 {"PAGEHEIGHT", "1000"}, {"PAGEWIDTH", "740"},  {"FINALPASS", "False"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.group);
        EXPECT_EQ(Bracketed(c.group), c.shown);
    }
    // A band without source and parent counts itself.
    TqvBand lonely(first, btPageHeader, "PageHeader1");
    lonely.LineNo = 6;
    Engine.CurBand = &lonely;
    EXPECT_EQ(Bracketed("LINE#"), "6");
    // Child links that lead round end the walk.
    TqvBand one(first, btChild, "Child3");
    // Each of the two is the other's parent and neither has a source, so a walk without a guard
    // would never end. Starting at Child3 it stops at Child4, whose line number 8 is the result.
    TqvBand other(first, btChild, "Child4");
    one.Parent = &other;
    other.Parent = &one;
    other.LineNo = 8;
    Engine.CurBand = &one;
    EXPECT_EQ(Bracketed("LINE#"), "8");

    // While the page's right margin is 0 the printer's offset applies: 758 - 18 = 740. A margin of
    // 30 replaces it, 758 - 30 = 728, and without margins the full 758 remains.
    first->Margins.Right = 30;
    EXPECT_EQ(Bracketed("PAGEWIDTH"), "728");
    first->UseMargins = false;
    EXPECT_EQ(Bracketed("PAGEWIDTH"), "758");
    report->FinalPass = true;
    EXPECT_EQ(Bracketed("FINALPASS"), "True");
}

TEST_F(ValuesTest, UndefinedNamesRaiseUnlessAggregatesAreCollected) {
    // The message shows the name in upper case however it was written, since the error comes from
    // evaluating the text as an expression.
    EXPECT_EQ(ErrorText<Exception>([&] { Bracketed("TOTAL"); }), "Undefined symbol \"TOTAL\"");
    EXPECT_EQ(ErrorText<Exception>([&] { Bracketed("Total"); }), "Undefined symbol \"TOTAL\"");
    EXPECT_EQ(ErrorText<Exception>([&] { Bracketed("QTY + Nothing"); }),
              "Undefined symbol \"NOTHING\"");
    // The name being evaluated has to be cleared even when the evaluation ends in an exception, or
    // it would linger into the next group.
    EXPECT_EQ(Engine.EvaluatingName, "");
    EXPECT_EQ(Bracketed("QTY * 2"), "4") << "the whole group is evaluated when no name fits";

    // In this mode an undefined name is no error, and every group gives empty text. The value is
    // still calculated, as 2 * 2 = 4 in CurValue shows.
    Engine.CollectingAggregates = true;
    EXPECT_EQ(Bracketed("TOTAL"), "");
    EXPECT_EQ(Bracketed("QTY * 2"), "") << "nothing is formatted while collecting";
    EXPECT_EQ(VarToStr(Engine.CurValue), "4");
    Engine.CollectingAggregates = false;
}

TEST_F(ValuesTest, GroupsFormatWithTheViewOrTheirSuffix) {
    // The view's word gives grouped thousands and a decimal comma. A suffix in the group takes its
    // place for that group only.
    memo->FormatWord = 0x0103022C;
    const std::string nbsp = "\xA0";
    EXPECT_EQ(Bracketed("PRICE"), "1" + nbsp + "234,50");
    EXPECT_EQ(Bracketed("PRICE #N##0.00"), "1234.50");
    EXPECT_EQ(Bracketed("PRICE #9,1"), "1234,5");
    // The text before the semicolon stands for false, the one after it for true.
    EXPECT_EQ(Bracketed("PAID #BNo;Yes"), "Yes");
    EXPECT_EQ(Bracketed("DAY #Ddd.mm.yyyy"), "15.12.2010");
    // A text passes unchanged through the view's number format.
    EXPECT_EQ(Bracketed("NAME"), "Ann");
    memo->FormatWord = MakeFormatWord(kFormatDate, 3, 0, 0);
    EXPECT_EQ(Bracketed("DAY"), Utf8ToAnsi("15 декабря 2010 г."));
    // The second record has no day. An empty date counts as 0, which is day zero of the date type,
    // 30 December 1899.
    query->Next();
    EXPECT_EQ(Bracketed("PAID #BNo;Yes"), "No");
    EXPECT_EQ(Bracketed("DAY"), Utf8ToAnsi("30 декабря 1899 г.")) << "no value reads 0";

    // Hidden zeros: a number 0 is empty, a text "0" is shown.
    memo->FormatWord = DefaultFormatWord();
    // The flag looks at the value's type and not at its look: QTY is 5 in this record, so QTY - 5
    // is a number 0 and vanishes, while the quoted '0' is a text and stays.
    memo->Flags |= kFlagHideZeros;
    EXPECT_EQ(Bracketed("PRICE"), "");
    EXPECT_EQ(Bracketed("QTY - 5"), "");
    EXPECT_EQ(Bracketed("'0'"), "0");
    EXPECT_EQ(Bracketed("QTY"), "5");
    EXPECT_EQ(Bracketed("'x'"), "x");

    // The flag for hiding zeros belongs to the view, so without one the result 0 is shown again.
    Engine.CurView = nullptr;
    EXPECT_EQ(Bracketed("PRICE / 4"), "0") << "without a view the default format";
}

TEST_F(ValuesTest, ArraysOfScriptsAndOfObjects) {
    // An element is an ordinary script variable named from the array and the index, here Arr_A_1.
    Evaluate("SETARRAY(A, 1, 5)");
    EXPECT_EQ(Evaluate("GETARRAY(A, 1)").AsInteger(), 5);
    EXPECT_EQ(ScriptVariables().Variable("Arr_A_1").AsInteger(), 5);
    // The blank before the array's name is dropped, the index may be a text, and the value is an
    // expression: 2 * 3 = 6.
    Evaluate("SETARRAY( A, 'k', QTY * 3)");
    EXPECT_EQ(ScriptVariables().Variable("Arr_A_k").AsInteger(), 6);
    // In binary floating point 1.4 - 0.4 falls just short of 1. The index must nevertheless lead
    // to the element stored under 1.
    EXPECT_EQ(Evaluate("GETARRAY(A, 1.4 - 0.4)").AsInteger(), 5);
    EXPECT_TRUE(Evaluate("GETARRAY(A, 2)").IsNull());

    // The bracket form writes and reads an element inside a script, and x is then found under its
    // upper-case name.
    RunScript("BEGIN arr[2] := 'two'; x := arr[2] END");
    EXPECT_EQ(VarToStr(ScriptVariables().Variable("X")), "two");

    // An object's indexed list: line 1 of Memo1's memo.
    memo->Memo.SetText("a\r\nb\r\nc");
    // Lines are counted from 0, so index 1 replaces "b" and index 2 still reads "c". An index past
    // the end raises an error and adds no line.
    RunScript("Memo1.Memo[1] := 'x' + 'y'");
    EXPECT_EQ(memo->Memo[1], "xy");
    EXPECT_EQ(VarToStr(Evaluate("Memo1.Memo[2]")), "c");
    EXPECT_THROW(RunScript("Memo1.Memo[7] := 1"), EStringListError);
    EXPECT_EQ(VarToStr(Evaluate("Nothing.Memo[1]")), "0") << "no object: the call's start value";
}

TEST_F(ValuesTest, ObjectsPropertiesAndMethods) {
    // A name without a dot belongs to the current view. MEMO.COUNT does too, as it is registered
    // there as a whole. Otherwise the name splits at the first dot, so "page2.x.y" leaves "x.y",
    // and the property is returned even when no object is found.
    struct Case {
        const char* name;
        TqvObject* object;
        const char* property;
    } cases[] = {
        {"Memo1.Left", nullptr, "Left"},       {"LEFT", nullptr, "LEFT"},
        {"MEMO.COUNT", nullptr, "MEMO.COUNT"}, {"PAGE1.Visible", nullptr, "Visible"},
        {"page2.x.y", nullptr, "x.y"},         {"Pages.x", nullptr, "x"},
        {"Nothing.x", nullptr, "x"},
    };
    cases[0].object = memo;
    cases[1].object = memo;
    cases[2].object = memo;
    cases[3].object = first;
    cases[4].object = second;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string property;
        EXPECT_EQ(report->FindObjectAndProperty(c.name, property), c.object);
        EXPECT_EQ(property, c.property);
    }
    EXPECT_EQ(memo->Properties().size(), 3u) << "the list is built on the way";
    std::string property;
    // Page names count from 1 and the list from 0, so PAGE0 becomes index -1. With two pages,
    // PAGE3 becomes index 2, one past the last.
    EXPECT_EQ(ErrorText<Exception>([&] { report->FindObjectAndProperty("PAGE0.x", property); }),
              "List index out of bounds (-1)");
    EXPECT_EQ(ErrorText<Exception>([&] { report->FindObjectAndProperty("PAGE3.x", property); }),
              "List index out of bounds (2)");

    // Reading: registered properties and script constants.
    memo->Left = 17;
    EXPECT_EQ(Evaluate("Memo1.Left + 1").AsInteger(), 18);
    EXPECT_EQ(Evaluate("[LEFT]").AsInteger(), 17);
    EXPECT_EQ(Evaluate("PAGE1.Visible").AsBoolean(), true);
    EXPECT_EQ(Evaluate("clRed").AsInteger(), 0xFF);
    // GetPropertyValue would answer for Secret, but an unregistered property is never asked for,
    // and the name ends as undefined.
    EXPECT_EQ(ErrorText<Exception>([&] { Evaluate("Memo1.Secret"); }),
              "Undefined symbol \"MEMO1.SECRET\"");

    // Writing from scripts: registered properties only.
    RunScript("BEGIN Memo1.Left := 5; Memo1.Secret := 3; PAGE1.Visible := 0 END");
    EXPECT_EQ(memo->Left, 5);
    EXPECT_EQ(memo->secret, 0);
    EXPECT_EQ(ScriptVariables().Variable("Memo1.Secret").AsInteger(), 3);
    EXPECT_FALSE(first->Visible);

    // Methods: of a named object, of the current view, unknown ones give Null.
    EXPECT_EQ(Evaluate("Memo1.Twice(QTY + 1)").AsInteger(), 6);
    EXPECT_TRUE(Evaluate("Memo1.Whatever(1)").IsNull());
    Evaluate("HIDE(0)");
    EXPECT_EQ(memo->Visible, 0);
    // The method's name may itself contain a dot: Memo1 is the object and MEMO.ADD the method,
    // which adds the evaluated 2 * 10 as a line.
    RunScript("Memo1.Memo.Add(QTY * 10)");
    EXPECT_EQ(memo->Memo.Text(), "20\r\n");
    // Method names arrive in upper case and the arguments as unevaluated text.
    EXPECT_EQ(memo->methods, (std::vector<std::string>{"TWICE|QTY + 1", "WHATEVER|1", "HIDE|0",
                                                       "MEMO.ADD|QTY * 10"}));
    EXPECT_EQ(Evaluate("Memo1.Memo.Count").AsInteger(), 1);
    Engine.CurView = nullptr;
    EXPECT_EQ(VarToStr(Evaluate("Hide(0)")), "0") << "no object: the call's start value";
}

TEST_F(ValuesTest, BuiltInFunctionsAndTheUserFunction) {
    std::vector<std::string> calls;
    // The handler notes the value it is given before changing it, which shows what earlier steps
    // of the search had left there.
    report->OnUserFunction = [&](const std::string& name, const Variant& p1, const Variant&,
                                 const Variant&, Variant& val) {
        calls.push_back(name + "=" + VarToStr(val));
        if (name == "MYFUNC") {
            val = Variant(VarToStr(p1) + "!");
        }
    };
    EXPECT_EQ(VarToStr(Evaluate("UpperCase('abc')")), "ABC") << "libraries come first";
    // The argument is handed over as text, so the answer is "1+2!" and not "3!".
    EXPECT_EQ(VarToStr(Evaluate("MyFunc(1+2)")), "1+2!");
    EXPECT_FALSE(report->Terminated);
    // The handler sees this call too but does not answer it, and the built-in function still stops
    // the report.
    Evaluate("STOPREPORT(0)");
    EXPECT_TRUE(report->Terminated);
    // The current view's method of that name answered Null before the user function.
    EXPECT_EQ(calls, (std::vector<std::string>{"MYFUNC=", "STOPREPORT=0"}));

    // Without a page and band in progress there is nothing that could take the request.
    EXPECT_THROW(Evaluate("NEWPAGE(0)"), EReportStateError);
    Engine.CurPage = first;
    TqvBand band(first, btMasterData, "MasterData1");
    Engine.CurBand = &band;
    // The functions only count requests on the current band, so two calls for a column add up to
    // 2.
    Evaluate("NEWPAGE(0)");
    Evaluate("NEWCOLUMN(0)");
    Evaluate("NEWCOLUMN(0)");
    EXPECT_EQ(band.NewPageRequests, 1);
    EXPECT_EQ(band.NewColumnRequests, 2);

    // N is a script variable and Count one of the dictionary; INC and DEC find either and write
    // the result back to where it was found. A name in neither place raises an error instead of
    // being created.
    ScriptVariables().SetVariable("N", Variant(1));
    report->Dictionary().Variables.SetVariable("Count", Variant(5));
    RunScript("BEGIN INC(N); INC(N); DEC(Count) END");
    EXPECT_EQ(ScriptVariables().Variable("N").AsInteger(), 3);
    EXPECT_EQ(report->Dictionary().Variables.Variable("Count").AsInteger(), 4);
    EXPECT_EQ(ErrorText<Exception>([&] { Evaluate("INC(Unknown)"); }),
              "Undefined symbol \"UNKNOWN\"");
}

TEST_F(ValuesTest, ShowBandPrintsABandButNotInsideItsOwnPrint) {
    Engine.CurPage = first;
    // Bands of one type form a chain through Next. Band2 is the second link, so finding it takes
    // more than looking at the head of each type.
    first->Bands[btMasterData] = std::make_unique<TqvBand>(first, btMasterData, "Band1");
    first->Bands[btMasterData]->Next = std::make_unique<TqvBand>(first, btMasterData, "Band2");
    first->Bands[btPageFooter] = std::make_unique<TqvBand>(first, btPageFooter, "Footer");
    std::vector<std::string> printed;
    std::string nested;
    // The handler runs while the band is being printed. For Band2 it asks for the same band again,
    // and ErrorText catches the refusal, so the outer print goes on to its end.
    report->OnBeginBand = [&](TqvBand* band) {
        printed.push_back(band->Name);
        if (band->Name == "Band2") {
            nested = ErrorText<Exception>([&] { Evaluate("SHOWBAND(band2)"); });
        }
    };
    Evaluate("SHOWBAND(Footer)");
    Evaluate("SHOWBAND( band2 )");
    // An unknown band name does nothing and raises no error.
    Evaluate("SHOWBAND(Missing)");
    EXPECT_EQ(printed, (std::vector<std::string>{"Footer", "Band2"}));
    EXPECT_EQ(nested, "Band Band2 is being printed already");
    // The mark that refuses the nested call must be gone after the print, or Band2 could not be
    // shown a second time.
    EXPECT_FALSE(first->Bands[btMasterData]->Next->Showing);
}

TEST_F(ValuesTest, CalculationErrorsAreRecordedWithTheObjectAndReport) {
    // The memo's text becomes part of the error record, with its line ends turned into single \r
    // characters. It is only quoted: its [1/0] is not calculated here.
    memo->Memo.SetText("[1/0]\r\nsecond line");
    try {
        Bracketed("QTY + Nothing");
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        // Despite its name the call returns normally. It stores the text and stops the report, and
        // the checks below run after it.
        report->RaiseCalcError(e);
    }
    EXPECT_TRUE(Engine.ErrorFlag);
    EXPECT_TRUE(report->Terminated);
    EXPECT_EQ(Engine.ErrorText, "An error occured during calculating\r[1/0]\rsecond line\r\r"
                                "Report: qvReport1\rObject: Memo1\r\r"
                                "Undefined symbol \"NOTHING\"");

    // With no current view both the memo's text and the "Object:" line are left out, while the
    // report's name stays. The second call replaces the first text.
    Engine.CurView = nullptr;
    report->RaiseCalcError(EConvertError("bad"));
    EXPECT_EQ(Engine.ErrorText, "An error occured during calculating\r\rReport: qvReport1\r\rbad");
}
