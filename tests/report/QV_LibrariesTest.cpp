// The standard and database function libraries, the library registry, and aggregates.
#include "report/QV_Class_Libraries.h"

#include <gtest/gtest.h>

#include "platform/core/AnsiText.h"
#include "platform/core/DateTime.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/Forms.h"
#include "report/QV_Class.h"
#include "report/QV_Class_Aggregates.h"
#include "report/QV_Class_Interpreter.h"
#include "report/QV_Globals.h"
#include "report/QV_State.h"
#include "tests/report/EngineBoxes.h"
#include "tests/support/data/MemDataSet.h"
#include "tests/support/gui/GuiTestApplication.h"

namespace {

// The engine started, with the parser's calls offered to the registered libraries first,
// as the report's function resolution does.
class EngineFixture : public ::testing::Test {
protected:
    // State is cleared before the engine starts, so a test begins without anything an earlier one
    // left in the globals. The handler is assigned after the start and replaces whatever
    // OnFunction held.
    EngineFixture() {
        ResetEngineState();
        StartReportEngine();
        EngineParser().OnFunction = [](const std::string& name, const Variant& p1,
                                       const Variant& p2, const Variant& p3, Variant& val) {
            // Libraries are asked in list order and the first that returns true ends the search.
            // If none does, val stays as the parser passed it in.
            for (const auto& library : FunctionLibraries()) {
                if (library->OnFunction(name, p1, p2, p3, val)) {
                    return;
                }
            }
        };
    }
    // Teardown mirrors the constructor: the engine is ended first, then the global state is
    // cleared.
    ~EngineFixture() override {
        EndReportEngine();
        ResetEngineState();
    }

    Variant Evaluate(const std::string& text) { return EngineParser().Evaluate(text); }
};

using StdFunctions = EngineFixture;
using Aggregates = EngineFixture;
using LibraryRegistry = EngineFixture;

// A page with a master data band and a master footer, as aggregate preparation sees them.
struct BandsFixture {
    // Engine.CurPage points at this object's own page member, so a BandsFixture has to stay alive,
    // and must not be copied or moved, while expressions are evaluated.
    BandsFixture() {
        page.Bands[btMasterData] = std::make_unique<TqvBand>(&page, btMasterData, "MasterData1");
        page.Bands[btMasterFooter] =
            std::make_unique<TqvBand>(&page, btMasterFooter, "MasterFooter1");
        page.Bands[btDetailData] = std::make_unique<TqvBand>(&page, btDetailData, "DetailData1");
        Engine.CurPage = &page;
    }
    TqvBand& data() { return *page.Bands[btMasterData]; }
    TqvBand& footer() { return *page.Bands[btMasterFooter]; }
    TqvBand& detail() { return *page.Bands[btDetailData]; }

    TqvPage page;
};

// Keys come back in index order, so the comparisons below check the order of registration as well
// as the content.
std::vector<std::string> Keys(const TqvBand& band) {
    std::vector<std::string> keys;
    for (int i = 0; i < band.Values.Count(); ++i) {
        keys.push_back(band.Values.Name(i));
    }
    return keys;
}

// A library that checks, while it is freed, whether its descriptions are gone.
bool g_extraDescriptionLeft = false;

// A library with a single name, which is why DoFunction can ignore its index argument.
struct Extra : TqvFunctionLibrary {
    Extra() {
        FunctionList.Add("TWICE");
        AddFunctionDesc("TWICE", "Extra", "TWICE(<X>)/doubles");
    }
    // Runs while the library is being unregistered, so it sees the installed descriptions as they
    // are at that moment. They must already be removed here; checking after the call could not
    // tell which came first.
    ~Extra() override {
        for (const TqvFunctionDescription& d : Globals().InstalledFunctions->Items()) {
            g_extraDescriptionLeft = g_extraDescriptionLeft || d.Name == "TWICE";
        }
    }
    void DoFunction(int, const Variant& p1, const Variant&, const Variant&, Variant& val) override {
        // Arguments arrive as expression text, so the library evaluates them itself on the parser
        // that is still busy with the outer call. TWICE(21) receives "21", evaluates it to 21 and
        // gives 42.
        val = EngineParser().Evaluate(VarToStr(p1)) * Variant(2);
    }
};

} // namespace

TEST_F(StdFunctions, GiveTheirResultsAndTypes) {
    // Number literals evaluate to doubles, so MAXNUM(2, 10) compares as numbers and gives 10.0; as
    // text "2" would be the larger. MINNUM('a', 'b') shows that strings are compared too. The date
    // and number cases rely on a decimal comma and on dots between day, month and year, which is
    // why the slashes in 'dd/mm/yyyy' come out as dots.
    struct Case {
        const char* text;
        Variant value;
        TVarType type;
    } cases[] = {
        {"NAMECASE('hELLO wORLD')", "Hello world", varString},
        {"NAMECASE('')", "", varString},
        {"POS('b', 'abc')", 2, varInteger},
        {"POS('z', 'abc')", 0, varInteger},
        {"LENGTH('')", 0, varInteger},
        {"LENGTH('abc' + 'de')", 5, varInteger},
        {"MAXNUM(2, 10)", 10.0, varDouble},
        {"MAXNUM(10, 2)", 10.0, varDouble},
        {"MINNUM('a', 'b')", "a", varString},
        {"DAYOF(STRTODATE('15.12.2010'))", 15, varInteger},
        {"MONTHOF(STRTODATE('15.12.2010'))", 12, varInteger},
        {"YEAROF(STRTODATE('15.12.2010'))", 2010, varInteger},
        {"FORMATTEXT('99-99', '1234')", "12-34", varString},
        {"FORMATFLOAT('0.00', 2.5)", "2,50", varString},
        {"FORMATDATETIME('dd/mm/yyyy', STRTODATE('5.2.2011'))", "05.02.2011", varString},
        {"LOWERCASE('ABC')", "abc", varString},
        {"UPPERCASE('abc')", "ABC", varString},
        {"TRIM('  a b  ')", "a b", varString},
        {"trim(' x ')", "x", varString},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Variant v = Evaluate(c.text);
        // The type is checked apart from the value, so that a 2 returned as a double would not
        // pass for an integer 2.
        EXPECT_EQ(v.VarType(), c.type);
        EXPECT_TRUE(VarSameValue(v, c.value)) << VarToStr(v);
    }
    // The literals in this source are UTF-8 while the engine works on ANSI text, so both the
    // expression and the expected result are converted before they are compared.
    EXPECT_EQ(VarToStr(Evaluate(Utf8ToAnsi("UPPERCASE('привет')"))), Utf8ToAnsi("ПРИВЕТ"));
    // DAYOF gets a string here, not a date, and the failed conversion surfaces as a variant error.
    // STRTODATE on the same text raises EConvertError instead.
    EXPECT_THROW(Evaluate("DAYOF('no date')"), EVariantError);
}

TEST_F(StdFunctions, DialogFunctionsAskTheUser) {
    TEngineBoxes boxes;
    // Answers are queued before the evaluation, because the boxes are answered while Evaluate is
    // still running.
    boxes.AnswerText("typed");
    boxes.AnswerButton(IDYES);
    EXPECT_EQ(VarToStr(Evaluate("INPUT('Name?', 'x')")), "typed");
    // The third argument is an expression like any other: 4 + 32 is evaluated to 36, which equals
    // MB_YESNO | MB_ICONQUESTION as checked below.
    Variant answer = Evaluate("MESSAGEBOX('Go on?', 'Report', 4 + 32)");
    EXPECT_EQ(answer.AsInteger(), IDYES);
    // An assertion, because the lines below index both entries.
    ASSERT_EQ(boxes.Asked().size(), 2u);
    EXPECT_TRUE(boxes.Asked()[0].Input);
    EXPECT_EQ(boxes.Asked()[0].Caption, "");
    EXPECT_EQ(boxes.Asked()[0].Text, "Name?");
    EXPECT_EQ(boxes.Asked()[0].Value, "x");
    EXPECT_FALSE(boxes.Asked()[1].Input);
    EXPECT_EQ(boxes.Asked()[1].Caption, "Report");
    EXPECT_EQ(boxes.Asked()[1].Text, "Go on?");
    EXPECT_EQ(boxes.Asked()[1].Flags, MB_YESNO | MB_ICONQUESTION);
}

TEST_F(StdFunctions, FieldIsNullOfTheDatabaseLibrary) {
    // The form is handed to the report and the data set as their owner, and the test deletes
    // neither of them itself.
    TForm form(nullptr);
    auto* report = new TqvReport(&form);
    auto* query = new TMemDataSet(&form);
    query->SetName("Query");
    query->AddColumn("NAME", ftString, 10);
    // The first row holds Null and the second a text, so moving the cursor alone changes the
    // answer for the same field.
    query->AddRow({Null()});
    query->AddRow({"x"});
    query->Open();
    Engine.CurReport = report;
    // A data set that cannot be found counts as a null field and gives True instead of raising an
    // error.
    Variant v = Evaluate("FIELDISNULL('Unknown.NAME')");
    EXPECT_EQ(v.VarType(), varBoolean);
    EXPECT_TRUE(v.AsBoolean());
    EXPECT_TRUE(Evaluate("FIELDISNULL('Query.NAME')").AsBoolean());
    query->Next();
    // The argument is evaluated before the field is looked up, so a name put together from two
    // strings works like a literal one.
    EXPECT_FALSE(Evaluate("FIELDISNULL('Query.' + 'NAME')").AsBoolean());

    TDatabaseFunctionLibrary library;
    Variant other;
    // Calls DoFunction directly with index 1, past the name check in OnFunction. The result is set
    // to integer 0 and does not stay unassigned.
    library.DoFunction(1, "", "", "", other);
    EXPECT_EQ(other.VarType(), varInteger);
    EXPECT_EQ(other.AsInteger(), 0);
}

TEST_F(StdFunctions, ALibraryAnswersOnlyForItsNames) {
    TqvStdFunctionLibrary library;
    // A refusal must leave val alone, because the caller passes the same variable on to the next
    // library. The marker text would reveal a write.
    Variant val = "untouched";
    EXPECT_FALSE(library.OnFunction("NOSUCH", "", "", "", val));
    EXPECT_EQ(VarToStr(val), "untouched");
    // Names match whatever their case. The inner quotes matter: the argument is expression text,
    // so 'ab' is a string of length 2, while a bare ab would be read as a name.
    EXPECT_TRUE(library.OnFunction("length", "'ab'", "", "", val));
    EXPECT_EQ(val.AsInteger(), 2);
    EXPECT_EQ(library.FunctionList.Count(), 21);
    // Pins a position as well as the total, so a name inserted ahead of SUM or a reordered list
    // shows up here.
    EXPECT_EQ(library.FunctionList[17], "SUM");
}

TEST_F(LibraryRegistry, KeepsOneLibraryPerClass) {
    // This class is already registered by the engine start, so the call adds nothing and the count
    // stays at 2.
    RegisterFunctionLibrary<TqvStdFunctionLibrary>();
    EXPECT_EQ(FunctionLibraries().size(), 2u);

    RegisterFunctionLibrary<Extra>();
    RegisterFunctionLibrary<Extra>();
    ASSERT_EQ(FunctionLibraries().size(), 3u);
    // The fixture's handler walks the registry at each call, so a library registered after the
    // handler was installed is still found.
    EXPECT_EQ(Evaluate("TWICE(21)").AsInteger(), 42);
    EXPECT_EQ(Globals().InstalledFunctions->Items().back().Name, "TWICE");
    UnregisterFunctionLibrary<Extra>();
    EXPECT_FALSE(g_extraDescriptionLeft);
    EXPECT_EQ(FunctionLibraries().size(), 2u);
    // Unregistering takes out just the description Extra had appended, and the last one from the
    // engine's own libraries is at the end again.
    EXPECT_EQ(Globals().InstalledFunctions->Items().back().Name, "FIELDISNULL");
    UnregisterFunctionLibrary<Extra>(); // not registered: nothing happens
}

TEST(AggregateKeys, ValuePartReadsBetweenSeparators) {
    // Each part is followed by the separator \x01, including the last. The function is stored as
    // one byte, \x0B for SUM, and the last part keeps its leading blank.
    std::string key = AggregateKey("MasterFooter1", kAggregateSum, "[x]", " 1");
    EXPECT_EQ(key, "MasterFooter1\x01\x0B\x01[x]\x01 1\x01");
    EXPECT_EQ(ValuePart(key, 1), "MasterFooter1");
    EXPECT_EQ(ValuePart(key, 2), "\x0B");
    EXPECT_EQ(ValuePart(key, 3), "[x]");
    EXPECT_EQ(ValuePart(key, 4), " 1");
    // Parts are numbered from 1, and a number past the last one reads as empty text.
    EXPECT_EQ(ValuePart(key, 5), "");
    // The second part has no closing separator and therefore reads as empty, not as "b". The
    // literal is split because "\x01b" would be taken as a single hex escape.
    EXPECT_EQ(ValuePart("a\x01"
                        "b",
                        2),
              "");
}

TEST_F(Aggregates, AreRegisteredInTheDataBandTheyNameOrImply) {
    BandsFixture bands;
    // While aggregates are collected, a call registers its key and does not compute. AggregateBand
    // is the data band being scanned, and CurBand is the band that holds the call.
    Engine.CollectingAggregates = true;
    Engine.AggregateBand = &bands.data();
    Engine.CurBand = &bands.footer();
    Variant v = Evaluate("SUM([x], MasterData1, 1)");
    EXPECT_EQ(VarToStr(v), "0");
    // The key names the band holding the call, not the data band, whose own Values list it is
    // stored in. The third argument is kept as written, so its leading blank becomes part of the
    // key.
    EXPECT_EQ(Keys(bands.data()),
              (std::vector<std::string>{"MasterFooter1\x01\x0B\x01[x]\x01 1\x01"}));
    Variant start = bands.data().Values.Value(0);
    EXPECT_EQ(start.VarType(), varInteger);
    EXPECT_EQ(start.AsInteger(), 0);
    // Registration also links the footer to its data band, and that link is what later reads
    // follow.
    EXPECT_EQ(bands.footer().AggregateSource, &bands.data());

    Evaluate("MIN([y])");              // no band named: the footer implies master data
    Evaluate("COUNT(MasterData1)");    // COUNT's band text is also its expression part
    Evaluate("MAX([z], DetailData1)"); // another band: not this scan's
    Evaluate("AVG([w], NoSuchBand)");  // a band the scan never visits
    Engine.CurBand = &bands.detail();
    Evaluate("SUM([d])"); // a data band implies nothing
    // Of the five calls since the first check only MIN and COUNT added a key. An argument that is
    // missing leaves an empty part, hence the two separators at the end.
    EXPECT_EQ(Keys(bands.data()),
              (std::vector<std::string>{"MasterFooter1\x01\x0B\x01[x]\x01 1\x01",
                                        "MasterFooter1\x01\x0C\x01[y]\x01\x01",
                                        "MasterFooter1\x01\x0F\x01MasterData1\x01\x01"}));
    EXPECT_TRUE(bands.data().Values.Value(1).IsNull()); // MIN takes its first value

    // With the detail data band scanned, the master footer's implied band is not it.
    Engine.AggregateBand = &bands.detail();
    Engine.CurBand = &bands.footer();
    Evaluate("SUM([e])");
    EXPECT_EQ(bands.detail().Values.Count(), 0);
}

TEST_F(Aggregates, OwnersOfBandsWithCrossCellsAreMarked) {
    BandsFixture bands;
    bands.page.Bands[btCrossData] = std::make_unique<TqvBand>(&bands.page, btCrossData, "Cross1");
    TqvView cell;
    // The same cell object is listed in the footer and in the cross band, and this sharing is what
    // makes it a cross cell.
    bands.footer().Objects.push_back(&cell);
    bands.page.Bands[btCrossData]->Objects.push_back(&cell);
    Engine.CollectingAggregates = true;
    Engine.AggregateBand = &bands.data();
    Engine.CurBand = &bands.footer();
    Evaluate("SUM([x])");
    // The key gains a leading part, here 0. A cross data cell later reads a copy whose first part
    // is its column number instead.
    EXPECT_EQ(Keys(bands.data()),
              (std::vector<std::string>{"0\x01MasterFooter1\x01\x0B\x01[x]\x01\x01"}));
}

TEST_F(Aggregates, AreReadFromTheBandsAggregateSourceWhileBuilding) {
    BandsFixture bands;
    Engine.CurBand = &bands.footer();
    EXPECT_EQ(VarToStr(Evaluate("SUM([x])")), "0"); // nothing registered: the text "0"

    bands.footer().AggregateSource = &bands.data();
    // The values are seeded by hand, so the key has to match what evaluating the call in the
    // footer produces: same band name, expression text as written, and an empty last part.
    bands.data().Values.SetVariable(AggregateKey("MasterFooter1", kAggregateSum, "[x]", ""), 12.5);
    std::string avg = AggregateKey("MasterFooter1", kAggregateAvg, "[x]", "");
    bands.data().Values.SetVariable(avg, 12);
    // An average is kept as a total and a separate count under the same key, and divided when
    // read: 12 / 4 = 3.
    bands.data().ValueCounts[avg] = 4;
    EXPECT_DOUBLE_EQ(Evaluate("SUM([x]) * 2").AsDouble(), 25.0);
    EXPECT_DOUBLE_EQ(Evaluate("AVG([x])").AsDouble(), 3.0);
    // With a count of zero the average reads as 0 and no division error is raised.
    bands.data().ValueCounts[avg] = 0;
    EXPECT_EQ(Evaluate("AVG([x])").AsInteger(), 0);

    // A cross data cell reads the column's copy in its row band's source.
    auto& cross = bands.page.Bands[btCrossData];
    cross = std::make_unique<TqvBand>(&bands.page, btCrossData, "Cross1");
    // The lookup takes two steps: the cross band's source is the footer, and the footer's source
    // is the data band that holds the values. With ColPos 2 the key read there starts with "2\x01"
    // and names the footer, not Cross1.
    cross->AggregateSource = &bands.footer();
    bands.page.ColPos = 2;
    bands.data().Values.SetVariable("2\x01MasterFooter1\x01\x0B\x01[x]\x01\x01", 7);
    Engine.CurBand = cross.get();
    EXPECT_EQ(Evaluate("SUM([x])").AsInteger(), 7);

    // Without a current band there is no source to read from, and the call raises an error where
    // an unregistered aggregate would give "0".
    Engine.CurBand = nullptr;
    EXPECT_THROW(Evaluate("SUM([x])"), EReportStateError);
}

TEST_F(Aggregates, TheSplitterFindsCallsInMemosAndScripts) {
    TqvReport report;
    report.Dictionary().Variables.SetVariable("Total", "SUM([t])");
    Engine.CurReport = &report;
    TStringList found;
    TAggregateFunctionsSplitter splitter(&found);
    TStringList memo;
    // Only bracketed groups are searched, so the plain word "Sum:" is passed over. [Total] is
    // expanded through the dictionary and yields SUM([t]), and the group that never closes adds
    // nothing.
    memo.Add("Sum: [SUM([x]) / 2] and [Total], [MAX([m])] [unclosed");
    memo.Add("text without groups");
    memo.Add("[COUNT(MasterData1)]");
    splitter.SplitMemo(memo);
    EXPECT_EQ(found.Count(), 4);
    EXPECT_EQ(found[0], "SUM([x])");
    EXPECT_EQ(found[1], "SUM([t])");
    EXPECT_EQ(found[2], "MAX([m])");
    EXPECT_EQ(found[3], "COUNT(MasterData1)");

    // The splitter appends to the list it was given, so the memo results must be cleared before
    // the script is checked.
    found.Clear();
    TStringList script;
    script.Add("BEGIN X := AVG([a]) + Total; NEWPAGE END");
    TStringList errors;
    // The same list is both source and destination, so SplitScript below works on the prepared
    // form of the script. The assertion stops the test if preparation fails.
    ASSERT_TRUE(EngineInterpreter().PrepareScript(script, script, errors));
    splitter.SplitScript(script);
    EXPECT_EQ(found.Count(), 2);
    EXPECT_EQ(found[0], "AVG([a])");
    EXPECT_EQ(found[1], "SUM([t])");
    TStringList empty;
    // An empty script is accepted and leaves the earlier results in place.
    splitter.SplitScript(empty);
    EXPECT_EQ(found.Count(), 2);
}
