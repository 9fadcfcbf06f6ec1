// Field definitions, default and persistent fields and their binding, finding fields by
// name, calculated and lookup fields, text events and display properties.
#include <gtest/gtest.h>

#include <bitset>
#include <functional>
#include <memory>

#include "platform/core/AnsiText.h"
#include "tests/support/ErrorChecks.h"
#include "tests/support/data/DataSetTestSupport.h"
#include "tests/support/data/MadeFieldClass.h"

namespace {

using Strings = std::vector<std::string>;
using Ids = std::vector<int>;

// Most tests here start from an in-memory data set holding three numbered rows and follow its
// fields from definition through opening and reading to closing. Fields come either from the data
// set itself when it opens or from the test, which creates them with form as owner and attaches
// them first. Attaching even one field beforehand stops the automatic ones, so a test that does so
// adds the columns it needs itself. The member order matters: ds is declared after form, so it is
// destroyed first and leaves its owner before form frees the components it still owns.
class Fields : public ::testing::Test {
protected:
    void SetUp() override { AddNumberedRows(ds, 3); }

    TComponent form;
    TMemDataSet ds{&form};
};

} // namespace

TEST_F(Fields, DefinitionsDescribeTheCursor) {
    // Update fills the definitions while the data set is still closed; nothing in this test opens
    // it.
    ds.FieldDefs().Update();
    ASSERT_EQ(ds.FieldDefs().Count(), 2);
    TFieldDef* name = ds.FieldDefs().Find("name");
    EXPECT_EQ(name->Name(), "NAME");
    EXPECT_EQ(name->DataType(), ftString);
    EXPECT_EQ(name->Size(), 10);
    // FieldNo counts from 1 and Index from 0, so the second column has 2 here and 1 below.
    EXPECT_EQ(name->FieldNo(), 2);
    EXPECT_EQ(name->Index(), 1);
    EXPECT_TRUE(ds.FieldDefs()[0]->Required());
    EXPECT_EQ(ds.FieldDefs().IndexOf("absent"), -1);
    EXPECT_EQ(ErrorText<Exception>([this] { ds.FieldDefs().Find("absent"); }),
              "Field 'absent' not found");
    TStringList names;
    ds.GetFieldNames(names);
    EXPECT_EQ(names.Text(), "ID\r\nNAME\r\n") << "the definitions' names while there are no fields";
}

TEST_F(Fields, DefaultFieldsLiveWhileOpen) {
    ds.Open();
    EXPECT_TRUE(ds.DefaultFields());
    ASSERT_EQ(ds.FieldCount(), 2);
    // The casts check the concrete class made for each column type; the assertion then stops the
    // test before a null pointer is used.
    auto* id = dynamic_cast<TIntegerField*>(ds.Fields()[0]);
    auto* name = dynamic_cast<TStringField*>(ds.Fields()[1]);
    ASSERT_TRUE(id && name);
    // The data set owns its default fields, so closing destroys them. After Close the pointers id
    // and name must not be used.
    EXPECT_EQ(id->Owner(), &ds);
    EXPECT_TRUE(id->Required());
    EXPECT_EQ(name->Size(), 10);
    EXPECT_EQ(name->FieldNo(), 2);
    EXPECT_EQ(name->Index(), 1);
    EXPECT_EQ(ds.FieldByName("name"), name);
    // Two fields give the valid indexes 0 and 1, so 2 is the first one out of range.
    EXPECT_EQ(ErrorText<Exception>([this] { ds.Fields()[2]; }), "Field index out of range");
    ds.Close();
    EXPECT_EQ(ds.FieldCount(), 0);
    EXPECT_FALSE(ds.DefaultFields());
}

TEST_F(Fields, PersistentFieldsAreBoundAtOpen) {
    auto* name = new TStringField(&form);
    name->SetFieldName("NAME");
    name->SetSize(10);
    name->SetDataSet(&ds);
    // FieldNo stays 0 until opening matches the field by name with the cursor's second column;
    // closing puts it back to 0.
    EXPECT_EQ(name->FieldNo(), 0);
    ds.Open();
    EXPECT_FALSE(ds.DefaultFields());
    EXPECT_EQ(ds.FieldCount(), 1) << "only the persistent fields";
    EXPECT_EQ(name->FieldNo(), 2);
    EXPECT_EQ(name->AsString(), "row1");
    // Name and size are what binding relied on, so both are locked while the data set is open.
    EXPECT_EQ(ErrorText<Exception>([name] { name->SetFieldName("OTHER"); }),
              "Cannot perform this operation on an open dataset");
    EXPECT_EQ(ErrorText<Exception>([name] { name->SetSize(5); }),
              "Cannot perform this operation on an open dataset");
    ds.Close();
    EXPECT_EQ(ds.FieldCount(), 1) << "persistent fields stay after close";
    EXPECT_EQ(name->FieldNo(), 0);
    // Deleting the field also takes it out of form's list of owned components, so form won't free
    // it a second time.
    delete name;
    EXPECT_EQ(ds.FieldCount(), 0) << "a destroyed field leaves its data set";
}

// The type can be compared only with a cursor at hand, so a mismatch shows up in Open. A duplicate
// or missing name is refused earlier, when the field is attached.
TEST_F(Fields, BindingRefusesFieldsTheCursorCannotFeed) {
    ds.SetName("People");
    auto* wrong = new TIntegerField(&form);
    wrong->SetFieldName("NAME");
    wrong->SetDataSet(&ds);
    EXPECT_EQ(ErrorText<Exception>([this] { ds.Open(); }),
              "People: Type mismatch for field 'NAME', expecting: Integer actual: String");
    EXPECT_FALSE(ds.Active());
    // This field must go before the next one is attached, because it holds the name NAME and would
    // make that one a duplicate.
    delete wrong;
    TStringField first(&form);
    first.SetFieldName("NAME");
    first.SetDataSet(&ds);
    TStringField second(&form);
    // The duplicate check ignores case, and its message quotes the name as the refused field
    // spells it.
    second.SetFieldName("name");
    EXPECT_EQ(ErrorText<Exception>([&] { second.SetDataSet(&ds); }),
              "People: Duplicate field name 'name'");
    TStringField unnamed(&form);
    EXPECT_EQ(ErrorText<Exception>([&] { unnamed.SetDataSet(&ds); }), "People: Field name missing");
    // The two refused fields were not left half attached; only first counts.
    EXPECT_EQ(ds.FieldCount(), 1);
}

TEST_F(Fields, NamesMatchWithoutRegardToCaseInBothAlphabets) {
    TMemDataSet russian;
    // The literals are UTF-8 in the source, while names and strings in the data set are ANSI, so
    // each Cyrillic text is converted on its way in and for comparison.
    russian.AddColumn(Utf8ToAnsi("ИМЯ"), ftString, 10);
    russian.AddRow({Utf8ToAnsi("Ёлка")});
    russian.Open();
    EXPECT_EQ(russian.FieldByName(Utf8ToAnsi("имя"))->AsString(), Utf8ToAnsi("Ёлка"));
    // Latin letters that merely sound alike do not match. FindField answers a miss with null,
    // FieldByName with an error carrying the data set's name.
    EXPECT_EQ(russian.FindField("IMYA"), nullptr);
    russian.SetName("Names");
    EXPECT_EQ(ErrorText<Exception>([&] { russian.FieldByName("IMYA"); }),
              "Names: Field 'IMYA' not found");
}

TEST_F(Fields, FieldListsAndValues) {
    ds.Open();
    // Names are separated by semicolons, a blank after one is ignored, and the result follows the
    // order asked for, not the column order.
    std::vector<TField*> list = ds.GetFieldList("name; ID");
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->FieldName(), "NAME");
    EXPECT_EQ(list[1]->FieldName(), "ID");
    EXPECT_EQ(ds.FieldValues("ID").AsInteger(), 1);
    // One name gives a plain value, several give a variant array counted from 0, so element 1 is
    // NAME.
    Variant both = ds.FieldValues("ID;NAME");
    ASSERT_TRUE(both.IsArray());
    EXPECT_EQ(VarArrayGet(both, {1}).AsString(), "row1");
    EXPECT_EQ(ErrorText<Exception>([this] { ds.GetFieldList("ID;NOPE"); }),
              "Field 'NOPE' not found");
}

TEST_F(Fields, CalculatedFieldsFollowTheRecord) {
    // ID and NAME need fields of their own here: attaching LABEL alone would suppress the default
    // ones the handler reads.
    auto* id = new TIntegerField(&form);
    id->SetFieldName("ID");
    id->SetDataSet(&ds);
    auto* name = new TStringField(&form);
    name->SetFieldName("NAME");
    name->SetSize(10);
    name->SetDataSet(&ds);
    auto* label = new TStringField(&form);
    label->SetFieldName("LABEL");
    label->SetSize(16);
    label->SetCalculated(true);
    label->SetDataSet(&ds);
    int calculations = 0;
    ds.OnCalcFields = [&](TDataSet* dataSet) {
        ++calculations;
        // In this state the handler may write the calculated field although the record is not
        // being edited.
        EXPECT_EQ(dataSet->State(), dsCalcFields);
        label->SetAsString(name->AsString() + "#" + id->AsString());
    };
    TDataSource source;
    source.SetDataSet(&ds);
    RecordingLink grid;
    grid.SetDataSource(&source);
    grid.SetBufferCount(3);
    ds.Open();
    // A calculated field has no column in the cursor, which -1 marks; an unbound field has 0.
    EXPECT_EQ(label->FieldNo(), -1);
    EXPECT_EQ(label->AsString(), "row1#1");
    // Three rows in a window of three buffers make three calls, all during Open.
    EXPECT_EQ(calculations, 3) << "each buffered record is calculated once";
    // This points field reads at the third buffer. It is set back to 0 before Edit so that the
    // first record is the one changed.
    grid.SetActiveRecord(2);
    EXPECT_EQ(label->AsString(), "row3#3") << "every buffer keeps its own values";
    grid.SetActiveRecord(0);
    ds.Edit();
    name->SetAsString("edited");
    EXPECT_EQ(label->AsString(), "edited#1") << "recalculated after a field change";
    // With automatic calculation off, changing NAME to "later" leaves the label at its last
    // result. Cancel then restores the record and its label together.
    ds.SetAutoCalcFields(false);
    name->SetAsString("later");
    EXPECT_EQ(label->AsString(), "edited#1");
    ds.Cancel();
    EXPECT_EQ(label->AsString(), "row1#1");
    EXPECT_EQ(ds.Row(0).size(), 2u) << "calculated values are not stored";
}

// ID is looked up in CODE and the TITLE found there becomes the value: 1 gives "one", 2 has no row
// and gives null, 3 gives "three".
TEST_F(Fields, LookupFieldsTakeTheirValueFromAnotherDataSet) {
    TMemDataSet titles;
    titles.AddColumn("CODE", ftInteger);
    titles.AddColumn("TITLE", ftString, 12);
    titles.AddRow({1, "one"});
    titles.AddRow({3, "three"});
    titles.Open();
    auto* id = new TIntegerField(&form);
    id->SetFieldName("ID");
    id->SetDataSet(&ds);
    auto* title = new TStringField(&form);
    title->SetFieldName("TITLE");
    title->SetSize(12);
    title->SetFieldKind(fkLookup);
    title->SetDataSet(&ds);
    // The field is attached without its lookup settings, and only Open notices. Once all four are
    // set, the same field opens normally.
    EXPECT_EQ(ErrorText<Exception>([this] { ds.Open(); }),
              "Lookup information for field 'TITLE' is incomplete");
    title->SetLookupDataSet(&titles);
    title->SetKeyFields("ID");
    title->SetLookupKeyFields("CODE");
    title->SetLookupResultField("TITLE");
    ds.Open();
    std::vector<std::string> seen;
    while (!ds.Eof()) {
        seen.push_back(title->IsNull() ? "<null>" : title->AsString());
        ds.Next();
    }
    EXPECT_EQ(seen, (Strings{"one", "<null>", "three"}));
    // Closing here ends the use of titles before that local data set goes out of scope.
    ds.Close();
}

TEST_F(Fields, TextEventsAndDisplayProperties) {
    ds.Open();
    TField* name = ds.FieldByName("NAME");
    TField* id = ds.FieldByName("ID");
    EXPECT_EQ(name->DisplayLabel(), "NAME");
    EXPECT_EQ(name->DisplayWidth(), 10);
    EXPECT_EQ(id->DisplayWidth(), 11);
    EXPECT_EQ(name->Alignment(), taLeftJustify);
    EXPECT_EQ(id->Alignment(), taRightJustify);
    EXPECT_TRUE(name->Visible());
    name->SetDisplayLabel(Utf8ToAnsi("Имя"));
    EXPECT_EQ(name->DisplayName(), Utf8ToAnsi("Имя"));
    name->SetDisplayWidth(25);
    EXPECT_EQ(name->DisplayWidth(), 25);
    // The flag tells the two callers apart: DisplayText passes true and gets "<row1>", Text passes
    // false and gets "[row1]". The handler reads AsString, which gives the raw value without
    // coming back through this event.
    name->OnGetText = [](TField* field, std::string& text, bool displayText) {
        text = (displayText ? "<" : "[") + field->AsString() + (displayText ? ">" : "]");
    };
    EXPECT_EQ(name->DisplayText(), "<row1>");
    EXPECT_EQ(name->Text(), "[row1]");
    // The handler takes over storing the edited text, so "typed" arrives as "TYPED" only because
    // it writes the field itself.
    name->OnSetText = [](TField* field, const std::string& text) {
        field->SetAsString(UpperCase(text));
    };
    ds.Edit();
    name->SetEditText("typed");
    EXPECT_EQ(name->AsString(), "TYPED");
    name->OnSetText = nullptr;
    // Without a handler the field converts the text to its own type.
    id->SetEditText("42");
    EXPECT_EQ(id->AsInteger(), 42);
    EXPECT_TRUE(id->IsValidChar('7'));
    // One bit stands for each character code; a character whose bit is clear is refused, as 'x' is
    // below.
    std::bitset<256> digits;
    for (char c = '0'; c <= '9'; ++c) {
        digits.set(static_cast<unsigned char>(c));
    }
    id->SetValidChars(digits);
    EXPECT_FALSE(id->IsValidChar('x'));
}

TEST_F(Fields, FieldClassesByType) {
    struct Case {
        TFieldType type;
        std::string fieldClass; // empty: none
    };
    // Class names are compared exactly, so a descendant does not pass for its base: ftMemo must
    // give TMemoField, while ftFmtMemo must give plain TBlobField. An empty name marks the types
    // no field can be made for.
    const Case cases[] = {
        {ftUnknown, ""},
        {ftString, typeid(TStringField).name()},
        {ftSmallint, typeid(TSmallintField).name()},
        {ftInteger, typeid(TIntegerField).name()},
        {ftWord, typeid(TWordField).name()},
        {ftBoolean, typeid(TBooleanField).name()},
        {ftFloat, typeid(TFloatField).name()},
        {ftCurrency, typeid(TCurrencyField).name()},
        {ftBCD, typeid(TBCDField).name()},
        {ftDate, typeid(TDateField).name()},
        {ftTime, typeid(TTimeField).name()},
        {ftDateTime, typeid(TDateTimeField).name()},
        {ftBytes, typeid(TBytesField).name()},
        {ftVarBytes, typeid(TVarBytesField).name()},
        {ftAutoInc, typeid(TAutoIncField).name()},
        {ftBlob, typeid(TBlobField).name()},
        {ftMemo, typeid(TMemoField).name()},
        {ftGraphic, typeid(TGraphicField).name()},
        {ftFmtMemo, typeid(TBlobField).name()},
        {ftParadoxOle, typeid(TBlobField).name()},
        {ftDBaseOle, typeid(TBlobField).name()},
        {ftTypedBinary, typeid(TBlobField).name()},
        {ftCursor, ""},
        {ftFixedChar, typeid(TStringField).name()},
        {ftWideString, ""},
        {ftLargeint, typeid(TLargeintField).name()},
    };
    for (const Case& c : cases) {
        // The trace names the type, since a failure inside the loop would otherwise not show which
        // row it came from.
        SCOPED_TRACE(FieldTypeName(c.type));
        EXPECT_EQ(MadeFieldClass(ds, c.type), c.fieldClass);
    }
    ds.FieldDefs().Add("ODD", ftCursor);
    EXPECT_EQ(ErrorText<Exception>([this] { ds.FieldDefs()[0]->CreateField(&ds); }),
              "Field 'ODD' is of an unknown type");
    TFieldDef& memo = ds.FieldDefs().Add("NOTES", ftFmtMemo, 8);
    // With no owner passed, the unique_ptr is the one to free the field. It still joins ds, the
    // data set its definition belongs to.
    std::unique_ptr<TField> notes(memo.CreateField(nullptr));
    EXPECT_EQ(notes->DataType(), ftFmtMemo) << "a blob field takes the definition's type";
    EXPECT_EQ(notes->DataSet(), &ds);
}

// The data set lives in an inner block so that it dies first, while form keeps the field alive.
// The field must then drop its pointer and answer a read with an error instead of reaching into
// the destroyed data set.
TEST(FieldOwnership, FieldsOutliveTheirDataSetWithoutIt) {
    TComponent form;
    auto* field = new TStringField(&form);
    {
        TMemDataSet dataSet;
        AddNumberedRows(dataSet, 1);
        field->SetFieldName("NAME");
        field->SetSize(10);
        field->SetDataSet(&dataSet);
        dataSet.Open();
        EXPECT_EQ(field->AsString(), "row1");
    }
    EXPECT_EQ(field->DataSet(), nullptr);
    EXPECT_EQ(ErrorText<Exception>([field] { field->AsString(); }), "Field 'NAME' has no dataset");
}
