// Font-style codes, numbers, lists, and dotted names resolved to data sets and fields.
#include "report/QV_Utils.h"

#include <gtest/gtest.h>

#include "platform/core/Exceptions.h"
#include "platform/data/DatabaseError.h"
#include "platform/data/Field.h"
#include "platform/data/FieldClasses.h"
#include "platform/gui/Forms.h"
#include "report/QV_Class.h"
#include "report/QV_DBSet.h"
#include "report/QV_State.h"
#include "tests/report/ReportTestSupport.h"
#include "tests/support/data/MemDataSet.h"
#include "tests/support/gui/GuiTestApplication.h"

namespace {

// A form "ReportsForm" holding the report and the data set "Query" (NAME, "A.B", AMOUNT,
// FLAG, BIG), and a container "Holder" with the data set "Inner" (NAME).
class NamesFixture : public ::testing::Test {
protected:
    // The first row is mostly nulls and the second mostly values, so a test can see both by
    // calling Next once. "A.B" has a dot in its name and can be reached in a dotted path only when
    // quoted. The data sets stay closed; a test opens what it reads.
    NamesFixture() {
        form.SetName("ReportsForm");
        report->SetName("qvReport1");
        query->SetName("Query");
        query->AddColumn("NAME", ftString, 20);
        query->AddColumn("A.B", ftString, 20);
        query->AddColumn("AMOUNT", ftInteger);
        query->AddColumn("FLAG", ftBoolean);
        query->AddColumn("BIG", ftLargeint);
        query->AddRow({Null(), "x.y", Null(), Null(), 12345678901LL});
        query->AddRow({"Ann", Null(), 5, true, Null()});
        holder->SetName("Holder");
        inner->SetName("Inner");
        inner->AddColumn("NAME", ftString, 20);
        inner->AddRow({"in"});
        // The reset sets the current report to null, so it has to come before the assignment.
        ResetEngineState();
        Engine.CurReport = report;
    }
    // Runs before the members are destroyed, so the engine drops its pointer to the report while
    // the report still exists.
    ~NamesFixture() override { ResetEngineState(); }

    // Declared first because the members below take it as their owner when they are initialised.
    // The data set "Inner" belongs to the holder and not to the form, which gives the paths their
    // extra level.
    TForm form{nullptr};
    TqvReport* report = new TqvReport(&form);
    TMemDataSet* query = new TMemDataSet(&form);
    TComponent* holder = new TComponent(&form);
    TMemDataSet* inner = new TMemDataSet(holder);
};

using Names = NamesFixture;

} // namespace

TEST(FontStyleCode, ExchangesBoldAndItalicAndKeepsTheOtherBits) {
    // In the code, 1 is italic and 2 is bold; 4 is underline and 8 strike-out, so 12 is the last
    // two together. Each row is checked in both directions.
    struct Case {
        int code;
        TFontStyles styles;
    } cases[] = {
        {0, {}},
        {1, {fsItalic}},
        {2, {fsBold}},
        {3, {fsBold, fsItalic}},
        {4, {fsUnderline}},
        {12, {fsUnderline, fsStrikeOut}},
        {15, {fsBold, fsItalic, fsUnderline, fsStrikeOut}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(CodeToFontStyle(c.code), c.styles);
        EXPECT_EQ(FontStyleToCode(c.styles), c.code);
    }
}

TEST(SmallRoutines, NumbersListsAndQuotedNames) {
    // Either a point or a comma serves as the decimal separator, and blanks around the number are
    // accepted. With both in one text, as in "1,000.5", the comma is not taken for a thousands
    // separator and the text is refused.
    EXPECT_EQ(StrToFloatAnySep("1.5"), 1.5L);
    EXPECT_EQ(StrToFloatAnySep(" 2,25 "), 2.25L);
    EXPECT_THROW(StrToFloatAnySep("1,000.5"), EConvertError);
    EXPECT_THROW(StrToFloatAnySep("abc"), EConvertError);

    // A semicolon ends a piece and does not begin another, so "a;b;" has two pieces, ";" has one
    // empty piece and the empty text has none.
    struct Split {
        const char* text;
        std::vector<std::string> pieces;
    } splits[] = {
        {"a;b;", {"a", "b"}}, {"a;;b", {"a", "", "b"}}, {"", {}}, {";", {""}}, {"abc", {"abc"}}};
    for (const Split& s : splits) {
        SCOPED_TRACE(s.text);
        TStringList list;
        list.Add("old");
        SplitSemicolonList(s.text, list);
        EXPECT_EQ(Lines(list), s.pieces);
    }

    // Quotes come off only as a pair with something between them: two quotes alone stay as they
    // are, and so does a single opening quote.
    struct Quote {
        const char* text;
        const char* name;
    } quotes[] = {{"\"ab\"", "ab"}, {"\"a\"", "a"}, {"\"\"", "\"\""}, {"\"a", "\"a"}, {"a", "a"}};
    for (const Quote& q : quotes) {
        SCOPED_TRACE(q.text);
        EXPECT_EQ(UnquoteName(q.text), q.name);
    }
}

// With an owner, the path is a name looked up among its components, without regard to case.
// Without one, the first part names a form and the rest leads down through its components. A path
// of two or more parts that does not resolve gives null.
TEST_F(Names, FindComponentByPathLooksInTheOwnerOrAmongTheForms) {
    EXPECT_EQ(FindComponentByPath(&form, "query"), query);
    EXPECT_EQ(FindComponentByPath(&form, "Nothing"), nullptr);
    EXPECT_EQ(FindComponentByPath(nullptr, "ReportsForm.Query"), query);
    EXPECT_EQ(FindComponentByPath(nullptr, "ReportsForm.Holder.Inner"), inner);
    EXPECT_EQ(FindComponentByPath(nullptr, "NoForm.Query"), nullptr);
    EXPECT_EQ(FindComponentByPath(nullptr, "ReportsForm.Nope.Inner"), nullptr);
    EXPECT_EQ(FindComponentByPath(nullptr, "a.b.c.d"), nullptr);
    // A single part without an owner names no form to search, and this raises an error where the
    // longer paths return null.
    try {
        FindComponentByPath(nullptr, "Query");
        ADD_FAILURE() << "no error";
    } catch (const EClassNotFound& e) {
        EXPECT_EQ(e.Message(), "Missing Query");
    }
}

TEST_F(Names, FindDataSetAndFieldResolvesEveryForm) {
    // The `given` data set is what the caller passes in. A bare field name is looked up in it,
    // while a two-part name replaces it, with null when that data set is not found. An unknown
    // form in a three-part name leaves it as it was, but an unknown container in a four-part name
    // clears it. The field comes back spelled as in the text, and empty when it is not found.
    struct Case {
        const char* text;
        TDataSet* given;
        TDataSet* dataSet;
        const char* field;
    } cases[] = {
        {"Query.NAME", nullptr, query, "NAME"},
        {"Query.\"A.B\"", nullptr, query, "A.B"},
        {"query.\"name\"", nullptr, query, "name"},
        {"Query.MISSING", nullptr, query, ""},
        {"Nothing.NAME", query, nullptr, ""},
        {"NAME", query, query, "NAME"},
        {"NAME", nullptr, nullptr, ""},
        {"ReportsForm.Query.AMOUNT", nullptr, query, "AMOUNT"},
        {"NoForm.Query.AMOUNT", inner, inner, ""},
        {"ReportsForm.Holder.Inner.NAME", nullptr, inner, "NAME"},
        {"ReportsForm.Nope.Inner.NAME", query, nullptr, ""},
        {"ReportsForm.Holder", nullptr, nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TDataSet* dataSet = c.given;
        // A value that no case expects, so a field left unwritten on a failed lookup shows up as a
        // mismatch.
        std::string field = "stale";
        FindDataSetAndField(c.text, dataSet, field);
        EXPECT_EQ(dataSet, c.dataSet);
        EXPECT_EQ(field, c.field);
    }
}

TEST_F(Names, FieldIsNullReadsTheFieldOrAnswersTrueWithoutADataSet) {
    query->Open();
    // The first row has a null NAME and a filled "A.B"; after Next, NAME is "Ann".
    EXPECT_TRUE(FieldIsNull("Query.NAME"));
    EXPECT_FALSE(FieldIsNull("Query.\"A.B\""));
    query->Next();
    EXPECT_FALSE(FieldIsNull("Query.NAME"));
    // An unknown data set counts as null, but an unknown field in a known data set is an error.
    EXPECT_TRUE(FieldIsNull("Nothing.NAME"));
    EXPECT_TRUE(FieldIsNull("NAME"));
    EXPECT_THROW(FieldIsNull("Query.MISSING"), EDatabaseError);

    // Names without data set reach the report's data set when the report asks.
    auto* source = new TqvDBDataSet(&form);
    source->SetDataSet(inner);
    report->SetDataset(source);
    inner->Open();
    // The report already has a data set whose NAME is "in", yet the bare name still answers null
    // until the report is told to use it as the default.
    EXPECT_TRUE(FieldIsNull("NAME"));
    report->SetUseDefaultDataSetName(true);
    EXPECT_FALSE(FieldIsNull("NAME"));
}

TEST_F(Names, GetFieldValueOpensTheDataSetAndReplacesNulls) {
    TMemDataSet closed;
    closed.AddColumn("NAME", ftString, 20);
    closed.AddRow({Null()});
    // The field is created by hand and attached, so it exists while the data set is still closed
    // and GetFieldValue has to open the data set itself.
    auto* name = new TStringField(&form);
    name->SetFieldName("NAME");
    name->SetSize(20);
    name->SetDataSet(&closed);
    Variant value;
    GetFieldValue(name, value);
    EXPECT_TRUE(closed.Active());
    EXPECT_EQ(value.VarType(), varString);
    EXPECT_EQ(VarToStr(value), "");
    // The field belongs to the form and outlives this local data set, so it is detached before the
    // data set goes out of scope.
    closed.Close();
    name->SetDataSet(nullptr);

    // The first row's nulls come back as an empty value of the field's own type: "", 0 and false.
    // BIG arrives as a string; its 12345678901 does not fit in 32 bits.
    query->Open();
    GetFieldValue(query->FieldByName("NAME"), value);
    EXPECT_EQ(value.VarType(), varString);
    EXPECT_EQ(VarToStr(value), "");
    GetFieldValue(query->FieldByName("AMOUNT"), value);
    EXPECT_EQ(value.VarType(), varInteger);
    EXPECT_EQ(value.AsInteger(), 0);
    GetFieldValue(query->FieldByName("FLAG"), value);
    EXPECT_EQ(value.VarType(), varBoolean);
    EXPECT_FALSE(value.AsBoolean());
    GetFieldValue(query->FieldByName("BIG"), value);
    EXPECT_EQ(value.VarType(), varString);
    EXPECT_EQ(VarToStr(value), "12345678901");
    query->Next();
    GetFieldValue(query->FieldByName("AMOUNT"), value);
    EXPECT_EQ(value.AsInteger(), 5);
    // The value of a string field is its display text, so the handler's "shown" takes the place of
    // the stored "Ann".
    query->FieldByName("NAME")->OnGetText = [](TField*, std::string& text, bool) {
        text = "shown";
    };
    GetFieldValue(query->FieldByName("NAME"), value);
    EXPECT_EQ(VarToStr(value), "shown");
}

TEST_F(Names, CheckFieldNameAsksTheDataSet) {
    // The name comes back as the caller spelled it, not as the column is declared; an unknown name
    // or a missing data set gives the empty string.
    EXPECT_EQ(CheckFieldName(query, "amount"), "amount");
    EXPECT_EQ(CheckFieldName(query, "none"), "");
    EXPECT_EQ(CheckFieldName(nullptr, "NAME"), "");
}
