// The field classes: conversions between the As* accessors, texts with display and edit
// formats, ranges, and the errors of values a field cannot take. Every case writes into
// one record of an in-memory data set and reads back through the data set.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/core/AnsiText.h"
#include "tests/support/ErrorChecks.h"
#include "tests/support/data/MemDataSet.h"

namespace {

// The test framework builds a new fixture object for each test, so formats, limits and values set
// in one test do not reach another.
class FieldConversion : public ::testing::Test {
protected:
    void SetUp() override {
        // The size of 5 is what cuts "abcdefg" down to "abcde" in the accessor table.
        ds.AddColumn("S", ftString, 5);
        ds.AddColumn("SI", ftSmallint);
        ds.AddColumn("I", ftInteger);
        ds.AddColumn("W", ftWord);
        ds.AddColumn("L", ftLargeint);
        ds.AddColumn("F", ftFloat);
        ds.AddColumn("C", ftCurrency);
        // The two BCD columns differ in decimals, and this changes the kind of Value(): B with
        // four decimals returns kind 6, B0 with none returns kind 5, a double.
        ds.AddColumn("B", ftBCD, 4);
        ds.AddColumn("B0", ftBCD, 0);
        ds.AddColumn("BOOL", ftBoolean);
        ds.AddColumn("D", ftDate);
        ds.AddColumn("T", ftTime);
        ds.AddColumn("DT", ftDateTime);
        ds.AddColumn("M", ftMemo);
        ds.AddColumn("BL", ftBlob);
        // A row without values leaves every column null, which NullValues depends on.
        ds.AddRow({});
        ds.Open();
        // Setters need edit mode. After a Post they throw, as BlobTextsAndStreams checks, so a
        // test that posts must call Edit again before it writes.
        ds.Edit();
    }

    TField* F(const char* name) { return ds.FieldByName(name); }

    TMemDataSet ds;
};

// Kind and text of a value, so one string says exactly what came back.
std::string Describe(const Variant& v) {
    // The number before the colon separates values with equal texts: an integer 17 gives "3:17",
    // while a string 17 would give "256:17".
    return std::to_string(v.VarType()) + ":" + VarToStr(v);
}

// The no-break space as a single code page byte, expected between groups of thousands. It must
// stay a separate string, since a hex escape swallows the hex digits after it: "\xA0234" would be
// read as one escape.
const std::string kNbsp = "\xA0";

} // namespace

TEST_F(FieldConversion, ValuesReadBackThroughEveryAccessor) {
    struct Case {
        const char* field;
        // A callable lets each row pick its own setter, so a field is also written through types
        // other than its own.
        std::function<void(TField*)> set;
        // Halves round to the even neighbour: 2.5 gives 2 and 3.5 gives 4, and with four decimals
        // both 0,00015 and 0,00025 give 0,0002. A raw Currency counts ten-thousandths, so -25000
        // is -2.5 and becomes -2 in an integer field.
        std::string asString;
        // This can be less exact than the text. B0 keeps 9007199254740993 as a string, but its
        // Value is a double shown with 15 digits. A time alone shows the date 30.12.1899, the zero
        // day of the date type.
        std::string value; // Describe(Value)
    } cases[] = {
        {"S", [](TField* f) { f->SetAsString("abcdefg"); }, "abcde", "256:abcde"},
        {"S", [](TField* f) { f->SetAsInteger(-42); }, "-42", "256:-42"},
        {"S", [](TField* f) { f->SetAsBoolean(true); }, "T", "256:T"},
        {"SI", [](TField* f) { f->SetAsString("-123"); }, "-123", "3:-123"},
        {"SI", [](TField* f) { f->SetAsInteger(-32768); }, "-32768", "3:-32768"},
        {"W", [](TField* f) { f->SetAsInteger(65535); }, "65535", "3:65535"},
        {"I", [](TField* f) { f->SetAsFloat(2.5); }, "2", "3:2"},
        {"I", [](TField* f) { f->SetAsFloat(3.5); }, "4", "3:4"},
        {"I", [](TField* f) { f->SetValue(Variant("17")); }, "17", "3:17"},
        {"I", [](TField* f) { f->SetAsCurrency(Currency::FromRaw(-25000)); }, "-2", "3:-2"},
        {"L", [](TField* f) { f->SetAsString("9223372036854775807"); }, "9223372036854775807",
         "20:9223372036854775807"},
        {"L", [](TField* f) { f->SetAsInteger(-7); }, "-7", "20:-7"},
        {"F", [](TField* f) { f->SetAsFloat(1.5); }, "1,5", "5:1,5"},
        {"F", [](TField* f) { f->SetAsString("-2,25E2"); }, "-225", "5:-225"},
        {"C", [](TField* f) { f->SetAsCurrency(Currency::FromRaw(12345)); }, "1,2345", "5:1,2345"},
        {"B", [](TField* f) { f->SetAsString("12345678901234,5678"); }, "12345678901234,5678",
         "6:12345678901234,5678"},
        {"B", [](TField* f) { f->SetAsString("1,23456"); }, "1,2346", "6:1,2346"},
        {"B", [](TField* f) { f->SetAsString("0,00015"); }, "0,0002", "6:0,0002"},
        {"B", [](TField* f) { f->SetAsString("0,00025"); }, "0,0002", "6:0,0002"},
        {"B", [](TField* f) { f->SetAsFloat(0.1); }, "0,1", "6:0,1"},
        {"B", [](TField* f) { f->SetValue(Variant(Currency::FromRaw(-5))); }, "-0,0005",
         "6:-0,0005"},
        {"B0", [](TField* f) { f->SetAsLargeInt(9007199254740993); }, "9007199254740993",
         "5:9,00719925474099E15"},
        {"BOOL", [](TField* f) { f->SetAsString("t"); }, "True", "11:True"},
        {"BOOL", [](TField* f) { f->SetAsString("FALSE"); }, "False", "11:False"},
        {"BOOL", [](TField* f) { f->SetValue(Variant(1)); }, "True", "11:True"},
        {"D", [](TField* f) { f->SetAsString("31.12.2005"); }, "31.12.2005", "7:31.12.2005"},
        {"T", [](TField* f) { f->SetAsDateTime(EncodeTime(13, 5, 7, 0)); }, "13:05:07",
         "7:30.12.1899 13:05:07"},
        {"DT", [](TField* f) { f->SetAsDateTime(EncodeDateTime(2005, 12, 31, 23, 59, 58, 0)); },
         "31.12.2005 23:59:58", "7:31.12.2005 23:59:58"},
        {"DT", [](TField* f) { f->SetAsString("01.02.2003 04:05"); }, "01.02.2003 4:05:00",
         "7:01.02.2003 4:05:00"},
        {"M", [](TField* f) { f->SetAsString("memo text"); }, "memo text", "256:memo text"},
        {"BL", [](TField* f) { f->SetAsString(std::string("\0\x01\xFF", 3)); },
         std::string("\0\x01\xFF", 3), "256:" + std::string("\0\x01\xFF", 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " -> " + c.asString);
        TField* field = F(c.field);
        // Rows share one record, so a later row for the same field simply overwrites the earlier
        // value.
        c.set(field);
        EXPECT_FALSE(field->IsNull());
        EXPECT_EQ(field->AsString(), c.asString);
        EXPECT_EQ(Describe(field->Value()), c.value);
        // The value survives a post and a fresh read of the stored row.
        ds.Post();
        EXPECT_EQ(field->AsString(), c.asString);
        // Post has ended edit mode, and the setter of the next row would throw without this call.
        ds.Edit();
    }
}

TEST_F(FieldConversion, ExactDecimalsStayExact) {
    TField* bcd = F("B");
    // Eighteen significant digits are more than a double can hold, so any detour through floating
    // point would change the checks below.
    bcd->SetAsString("-98765432109876,5432");
    TBcd value = bcd->AsBCD();
    // TBcd stores an integer and a count of decimals: -987654321098765432 with scale 4 stands for
    // -98765432109876,5432. Currency also has four decimals, so it carries the same raw number.
    EXPECT_EQ(value.Value, -987654321098765432);
    EXPECT_EQ(value.Scale, 4);
    EXPECT_EQ(bcd->AsCurrency(), Currency::FromRaw(-987654321098765432));
    EXPECT_EQ(bcd->AsLargeInt(), -98765432109877) << "whole part rounded";
    TField* sum = F("B0");
    // This is 2^62 + 1. A double would drop the final 1, so the checks prove an integer path for
    // both the value and its display text.
    sum->SetAsBCD(TBcd{4611686018427387905, 0});
    EXPECT_EQ(sum->AsLargeInt(), 4611686018427387905);
    EXPECT_EQ(sum->DisplayText(), "4611686018427387905");
    // The value does not fit in 32 bits, and the accessor throws instead of returning a truncated
    // number.
    EXPECT_THROW(sum->AsInteger(), EDatabaseError);
}

TEST_F(FieldConversion, DisplayAndEditFormats) {
    auto* integer = dynamic_cast<TIntegerField*>(F("I"));
    auto* floating = dynamic_cast<TFloatField*>(F("F"));
    auto* bcd = dynamic_cast<TBCDField*>(F("B"));
    auto* large = dynamic_cast<TLargeintField*>(F("L"));
    auto* date = dynamic_cast<TDateTimeField*>(F("DT"));
    // The format setters belong to the derived classes, hence the casts. ASSERT leaves the test at
    // once if one fails, before a null pointer is used.
    ASSERT_TRUE(integer && floating && bcd && large && date);
    integer->SetAsInteger(1234567);
    floating->SetAsFloat(-1234.565);
    bcd->SetAsString("12345678901234,5678");
    // The magnitude is 2^53 + 1, which a double cannot represent, so the grouped text ending in
    // 993 shows that formatting keeps the integer exact.
    large->SetAsLargeInt(-9007199254740993);
    date->SetAsDateTime(EncodeDateTime(2005, 7, 3, 8, 4, 5, 0));

    struct Case {
        TField* field;
        // An empty format gives the plain default text. With "#,##0.00" the BCD value is grouped
        // and rounded from ,5678 to ,57, for display only.
        std::string displayFormat;
        // When this is empty, a numeric field uses its display format for Text() as well, so the
        // edited text contains group separators. With "0" the integer edits as 1234567. In
        // "0.0###" the decimals after the first are optional, so -1234,565 gets no padding.
        std::string editFormat;
        std::string displayText;
        // A date-time field has no edit format in this table, and its Text() keeps the default
        // form even when a display format is set.
        std::string text;
    } cases[] = {
        {integer, "", "", "1234567", "1234567"},
        {integer, "#,##0", "", "1" + kNbsp + "234" + kNbsp + "567",
         "1" + kNbsp + "234" + kNbsp + "567"},
        {integer, "#,##0", "0", "1" + kNbsp + "234" + kNbsp + "567", "1234567"},
        {floating, "", "", "-1234,565", "-1234,565"},
        {floating, "0.00", "0.0###", "-1234,57", "-1234,565"},
        {bcd, "", "", "12345678901234,5678", "12345678901234,5678"},
        {bcd, "#,##0.00", "0.0000",
         "12" + kNbsp + "345" + kNbsp + "678" + kNbsp + "901" + kNbsp + "234,57",
         "12345678901234,5678"},
        {large, "#,##0", "",
         "-9" + kNbsp + "007" + kNbsp + "199" + kNbsp + "254" + kNbsp + "740" + kNbsp + "993",
         "-9" + kNbsp + "007" + kNbsp + "199" + kNbsp + "254" + kNbsp + "740" + kNbsp + "993"},
        {date, "", "", "03.07.2005 8:04:05", "03.07.2005 8:04:05"},
        {date, "yyyy-mm-dd hh:nn", "", "2005-07-03 08:04", "03.07.2005 8:04:05"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field->FieldName() + " '" + c.displayFormat + "' '" + c.editFormat + "'");
        // Both formats are set on every numeric row, empty ones included, so nothing carries over
        // from the row before. The else branch uses its cast unchecked, so a new row must hold a
        // numeric or a date-time field.
        if (auto* numeric = dynamic_cast<TNumericField*>(c.field)) {
            numeric->SetDisplayFormat(c.displayFormat);
            numeric->SetEditFormat(c.editFormat);
        } else {
            dynamic_cast<TDateTimeField*>(c.field)->SetDisplayFormat(c.displayFormat);
        }
        EXPECT_EQ(c.field->DisplayText(), c.displayText);
        EXPECT_EQ(c.field->Text(), c.text);
    }
}

TEST_F(FieldConversion, CurrencyFieldsShowTheCurrencyFormat) {
    TField* money = F("C");
    money->SetAsFloat(1234.5);
    // A currency column shows grouping, two decimals and the currency sign with no format set. The
    // sign is converted because field texts are in the code page, not UTF-8.
    EXPECT_EQ(money->DisplayText(), "1" + kNbsp + "234,50 " + Utf8ToAnsi("р."));
    EXPECT_EQ(money->Text(), "1234,50") << "edited in fixed notation";
    auto* bcd = dynamic_cast<TBCDField*>(F("B"));
    // A BCD field shows the currency form only after this switch. The value -0,5 is then padded to
    // -0,50, with the minus sign in front.
    bcd->SetCurrency(true);
    bcd->SetAsString("-0,5");
    EXPECT_EQ(bcd->DisplayText(), "-0,50 " + Utf8ToAnsi("р."));
}

TEST_F(FieldConversion, BooleanTextsFollowDisplayValues) {
    auto* flag = dynamic_cast<TBooleanField*>(F("BOOL"));
    // The text before the semicolon stands for true, the one after it for false.
    flag->SetDisplayValues(Utf8ToAnsi("Да;Нет"));
    // One lower-case letter is enough to select "Да", and "НЕТ" below matches in another case.
    // Reading back gives the configured spelling, not the one typed.
    flag->SetAsString(Utf8ToAnsi("д"));
    EXPECT_TRUE(flag->AsBoolean());
    EXPECT_EQ(flag->DisplayText(), Utf8ToAnsi("Да"));
    flag->SetAsString(Utf8ToAnsi("НЕТ"));
    EXPECT_FALSE(flag->AsBoolean());
    EXPECT_EQ(flag->AsString(), Utf8ToAnsi("Нет"));
    // The width is that of the longer text, "Нет", counted in code page bytes. In UTF-8 it would
    // be 6.
    EXPECT_EQ(flag->DisplayWidth(), 3);
}

TEST_F(FieldConversion, NullValues) {
    for (TField* field : ds.Fields()) {
        SCOPED_TRACE(field->FieldName());
        EXPECT_TRUE(field->IsNull());
        EXPECT_TRUE(field->Value().IsNull());
        // Blob fields are left out because a null one shows a placeholder such as "(Memo)" instead
        // of an empty text.
        if (!field->IsBlob()) {
            EXPECT_EQ(field->DisplayText(), "");
        }
        EXPECT_EQ(field->AsString(), "");
    }
    // The 5 is written first so that the null afterwards must come from the empty text and not
    // from the fresh row.
    F("I")->SetAsInteger(5);
    F("I")->SetAsString("");
    EXPECT_TRUE(F("I")->IsNull()) << "an empty text clears a number";
    F("S")->SetAsString("x");
    F("S")->SetValue(Null());
    EXPECT_TRUE(F("S")->IsNull());
    // Reading a null through a typed accessor does not throw but gives the zero of that type: 0,
    // 0.0 or false. Callers must ask IsNull() to tell null from a real zero.
    EXPECT_EQ(F("I")->AsInteger(), 0);
    EXPECT_EQ(F("DT")->AsDateTime(), 0.0);
    EXPECT_FALSE(F("BOOL")->AsBoolean());
}

TEST_F(FieldConversion, BlobTextsAndStreams) {
    TField* memo = F("M");
    EXPECT_EQ(memo->DisplayText(), "(Memo)");
    EXPECT_EQ(F("BL")->DisplayText(), "(Blob)");
    memo->SetAsString("line one");
    // Only the letter case tells a filled memo, "(MEMO)", from the null one, "(Memo)", checked
    // above.
    EXPECT_EQ(memo->DisplayText(), "(MEMO)");
    auto* blob = dynamic_cast<TBlobField*>(memo);
    EXPECT_EQ(blob->BlobSize(), 8);
    TMemoryStream source;
    source.WriteBuffer("loaded", 6);
    // Writing left the source positioned at its end, yet all six bytes arrive, so loading does not
    // start from the current position. The old eight bytes are replaced.
    blob->LoadFromStream(source);
    TMemoryStream target;
    blob->SaveToStream(target);
    // The stream memory has no terminating zero, so the length is passed explicitly.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(target.Memory()), 6), "loaded");
    blob->Clear();
    EXPECT_TRUE(blob->IsNull());
    // This comes last because it ends edit mode, which the refused write after it depends on.
    ds.Post();
    EXPECT_THROW(memo->SetAsString("not editing"), EDatabaseError);
}

TEST_F(FieldConversion, RefusedValuesNameTheField) {
    struct Case {
        const char* field;
        // An action may read as well as write, since some refusals come from an accessor, such as
        // AsBoolean on an integer field.
        std::function<void(TField*)> action;
        // The widest BCD range is a 64-bit integer with four decimals: 9223372036854775807 becomes
        // 922337203685477,5807. The text "1.5" is refused because the decimal separator here is a
        // comma.
        std::string message;
    } cases[] = {
        {"SI", [](TField* f) { f->SetAsInteger(40000); },
         "40000 is not a valid value for field 'SI'. The allowed range is -32768 to 32767"},
        {"W", [](TField* f) { f->SetAsInteger(-1); },
         "-1 is not a valid value for field 'W'. The allowed range is 0 to 65535"},
        {"I", [](TField* f) { f->SetAsLargeInt(2147483648); },
         "2147483648 is not a valid value for field 'I'. The allowed range is -2147483648 to "
         "2147483647"},
        {"I", [](TField* f) { f->SetAsString("12x"); },
         "'12x' is not a valid integer value for field 'I'"},
        {"F", [](TField* f) { f->SetAsString("abc"); },
         "'abc' is not a valid floating point value for field 'F'"},
        {"B", [](TField* f) { f->SetAsString("1.5"); },
         "'1.5' is not a valid floating point value for field 'B'"},
        {"B", [](TField* f) { f->SetAsString("1000000000000000"); },
         "1000000000000000 is not a valid value for field 'B'. The allowed range is "
         "-922337203685477,5807 to 922337203685477,5807"},
        {"B",
         [](TField* f) {
             // Precision 18 less four decimals leaves 14 whole digits, so this 15-digit number is
             // too large. The setting stays on the field, and any row for B placed after this one
             // would meet the narrower range.
             dynamic_cast<TBCDField*>(f)->SetPrecision(18);
             f->SetAsString("123456789012345");
         },
         "123456789012345 is not a valid value for field 'B'. The allowed range is "
         "-99999999999999,9999 to 99999999999999,9999"},
        {"BOOL", [](TField* f) { f->SetAsString("yes"); },
         "'yes' is not a valid boolean value for field 'BOOL'"},
        {"BOOL", [](TField* f) { f->AsDateTime(); }, "Cannot access field 'BOOL' as type DateTime"},
        {"I", [](TField* f) { f->AsBoolean(); }, "Cannot access field 'I' as type Boolean"},
        {"D", [](TField* f) { f->SetAsString("31.02.2005"); }, "'31.02.2005' is not a valid date"},
        {"L",
         [](TField* f) {
             // 2^40 fits the field, so the write succeeds and only AsInteger refuses. The message
             // therefore gives the 32-bit range of the requested type, not that of the field.
             // Without the cast the shift would overflow an int.
             f->SetAsLargeInt(std::int64_t{1} << 40);
             f->AsInteger();
         },
         "1099511627776 is not a valid value for field 'L'. The allowed range is -2147483648 to "
         "2147483647"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // All rows run within the single edit started in SetUp, so a refused value must not end
        // edit mode.
        EXPECT_EQ(ErrorText<Exception>([&] { c.action(F(c.field)); }), c.message);
    }
}

TEST_F(FieldConversion, MinAndMaxValuesNarrowTheRange) {
    auto* integer = dynamic_cast<TIntegerField*>(F("I"));
    integer->SetMinValue(1);
    integer->SetMaxValue(10);
    // Both limits are inclusive: 10 equals the maximum and is taken, while 11 is refused.
    integer->SetAsInteger(10);
    EXPECT_EQ(ErrorText<Exception>([&] { integer->SetAsInteger(11); }),
              "11 is not a valid value for field 'I'. The allowed range is 1 to 10");
    EXPECT_EQ(integer->AsInteger(), 10) << "a refused value leaves the field unchanged";
    auto* bcd = dynamic_cast<TBCDField*>(F("B"));
    // FromInt64 takes whole units, unlike FromRaw, so the limits are 0 and 100. The value 100,0001
    // is above the maximum by the smallest step a four-decimal field can hold.
    bcd->SetMinValue(Currency::FromInt64(0));
    bcd->SetMaxValue(Currency::FromInt64(100));
    EXPECT_EQ(ErrorText<Exception>([&] { bcd->SetAsString("100,0001"); }),
              "100,0001 is not a valid value for field 'B'. The allowed range is 0 to 100");
}

TEST_F(FieldConversion, FieldsWithoutADataSet) {
    TStringField loose;
    // The name is set by hand because no data set supplies one, and the error text quotes it.
    loose.SetFieldName("LOOSE");
    EXPECT_EQ(ErrorText<Exception>([&] { loose.AsString(); }), "Field 'LOOSE' has no dataset");
    EXPECT_EQ(ErrorText<Exception>([&] { loose.SetSize(-1); }), "Invalid field size");
    TIntegerField number;
    // An integer field refuses a positive size too, whereas a string field takes one, as column S
    // does with 5.
    EXPECT_EQ(ErrorText<Exception>([&] { number.SetSize(4); }), "Invalid field size");
}
