// Data slots and field classes over a table of column kinds: text with and without
// trimming, scaled small and 64-bit integers with and without psSQLINT64ToBCD, dates and
// times at the reference values, booleans of both kinds, DB_KEY, exact sums, time fields.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "DataSetTestSupport.h"
#include "datasets/DVXDataSet_Fields.h"
#include "dbclient/dvx.h"
#include "platform/core/DateTime.h"
#include "tests/support/data/MadeFieldClass.h"

namespace {

// Checks one fetched row at three levels: the raw bytes of the record buffer, the kind and class
// of field made for a column, and the values the field accessors return. The suite builds the
// tables once and the tests read them, each through its own data set kept in ds, which TearDown
// deletes. SlotValue and SlotBytes read the active record at the descriptor's offset, so the data
// set must be open and on a row. Options and hand-made fields have to be in place before the data
// set is opened.
template <class T> T SlotValue(TestDataSet& dataSet, int column) {
    T value;
    // The bytes are copied rather than read through a typed pointer because slots are packed
    // without alignment: AFTER_B, for one, starts a single byte after B.
    std::memcpy(&value, dataSet.ActiveBuffer() + dataSet.FieldDescrs().Items(column).Offset,
                sizeof value);
    return value;
}

// Takes the whole slot by its declared size, so zero bytes and blank padding stay in the result. A
// string built from the pointer alone would end at the first zero.
std::string SlotBytes(TestDataSet& dataSet, int column) {
    const TDVXFieldDescr& descr = dataSet.FieldDescrs().Items(column);
    const auto* slot = reinterpret_cast<const char*>(dataSet.ActiveBuffer() + descr.Offset);
    return std::string(slot, static_cast<std::size_t>(descr.Size));
}

class FieldCases : public ::testing::Test {
protected:
    // Runs once for the suite. The domain must exist before the table that uses it, and it is what
    // sets FLAG apart from SM, since both are SMALLINT underneath.
    static void SetUpTestSuite() {
        shared = new DataSetDatabase();
        shared->Execute("CREATE DOMAIN D_BOOLEAN AS SMALLINT");
        shared->Execute("CREATE TABLE CASES (ID INTEGER NOT NULL, VC VARCHAR(10), CH CHAR(5), "
                        "SM2 NUMERIC(4,2), SM SMALLINT, I0 BIGINT, I2 NUMERIC(18,2), "
                        "I6 NUMERIC(18,6), D DATE, T TIME, TS TIMESTAMP, B BOOLEAN, "
                        "AFTER_B INTEGER, FLAG D_BOOLEAN, SECS INTEGER, ARR INTEGER[3])");
        // 1858-11-17 lies 15018 days before 1899-12-30, the zero day of TDateTime, so this row
        // covers a date well before zero and a time stamp on the zero day itself.
        shared->Execute("INSERT INTO CASES (ID, VC, CH, SM2, SM, I0, I2, I6, D, T, TS, B, "
                        "AFTER_B, FLAG, SECS) VALUES (1, 'ab', 'ab', 12.34, -5, 1234567890123, "
                        "123.45, 1.234567, '1858-11-17', '12:00:00', '1899-12-30 12:00:00', "
                        "FALSE, 7, 2, 3900)");
        // Columns left out here, such as VC and I0, are Null in row 2. The time stamp falls on the
        // day before the zero day with a time part, where the sign of the fraction matters.
        shared->Execute("INSERT INTO CASES (ID, D, TS, B, AFTER_B, FLAG, SECS, I2) VALUES (2, "
                        "'1899-12-30', '1899-12-29 06:00:00', TRUE, 0, 0, -3900, -0.05)");
        shared->Execute("CREATE TABLE BIGS (V INTEGER, W BIGINT)");
        // Three times 2000000000 is 6000000000, past the 32-bit limit of 2147483647. Twice 2^52
        // plus 1 is 2^53 + 1, the first whole number a double cannot hold, so any detour through
        // floating point would show in the sum.
        shared->Execute("INSERT INTO BIGS VALUES (2000000000, 4503599627370496)");
        shared->Execute("INSERT INTO BIGS VALUES (2000000000, 4503599627370496)");
        shared->Execute("INSERT INTO BIGS VALUES (2000000000, 1)");
    }
    static void TearDownTestSuite() {
        delete shared;
        shared = nullptr;
    }
    // The data set goes before the transaction it read in is ended. The commit is conditional
    // because a test may finish with no transaction active.
    void TearDown() override {
        delete ds;
        if (shared->tr->Active()) {
            shared->tr->Commit();
        }
    }

    // Stores the data set in ds before opening it, so TearDown frees it even when Open raises.
    // Call it once per test: a second call would overwrite the pointer TearDown relies on. The
    // extra options are added to the existing ones and must be set before opening.
    TestDataSet* Open(const std::string& sql, TpPrepareOptions extra = {}) {
        ds = shared->NewDataSet(sql, "cases");
        ds->SetPrepareOptions(ds->PrepareOptions() + extra);
        ds->Open();
        return ds;
    }

    TField& Field(const char* name) { return *ds->FieldByName(name); }

    static DataSetDatabase* shared;
    TestDataSet* ds = nullptr;
};

DataSetDatabase* FieldCases::shared = nullptr;

TEST_F(FieldCases, SlotsAndFieldClassesByColumnKind) {
    Open("select * from CASES order by ID");
    struct Case {
        const char* column;
        short descrType;
        int slotSize;
        TFieldType fieldType;
        int fieldSize;
    };
    // The 64-bit columns split by scale: 0 and 2 give ftBCD with the scale as field size, while 6
    // gives ftFloat. SMALLINT values take a four-byte slot, and NUMERIC(4,2) arrives as a double.
    const Case cases[] = {
        {"VC", SQL_VARYING, 10, ftString, 10}, {"CH", SQL_TEXT, 5, ftString, 5},
        {"SM2", SQL_DOUBLE, 8, ftFloat, 0},    {"SM", SQL_SHORT, 4, ftSmallint, 0},
        {"I0", SQL_INT64, 8, ftBCD, 0},        {"I2", SQL_INT64, 8, ftBCD, 2},
        {"I6", SQL_INT64, 8, ftFloat, 0},      {"D", SQL_TYPE_DATE, 4, ftDate, 0},
        {"T", SQL_TYPE_TIME, 4, ftTime, 0},    {"TS", SQL_TIMESTAMP, 8, ftDateTime, 0},
        {"B", SQL_BOOLEAN, 1, ftBoolean, 0},   {"AFTER_B", SQL_LONG, 4, ftInteger, 0},
        {"FLAG", SQL_SHORT, 4, ftBoolean, 0},  {"ARR", SQL_ARRAY, 8, ftBytes, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        TField& field = Field(c.column);
        // Field numbers count from 1 and descriptors from 0.
        const TDVXFieldDescr& descr = ds->FieldDescrs().Items(field.FieldNo() - 1);
        EXPECT_EQ(descr.SQLType, c.descrType);
        EXPECT_EQ(descr.Size, c.slotSize);
        EXPECT_EQ(field.DataType(), c.fieldType);
        // Size carries a length, a scale or a byte count for these three kinds. The 0 given for
        // the other kinds in the table is not compared.
        if (c.fieldType == ftString || c.fieldType == ftBCD || c.fieldType == ftBytes) {
            EXPECT_EQ(field.Size(), c.fieldSize);
        }
    }
    // DataType does not tell a library class from the framework class of the same kind, so the
    // object's class is checked by itself.
    EXPECT_NE(dynamic_cast<TDVXStringField*>(&Field("VC")), nullptr);
    EXPECT_NE(dynamic_cast<TDVXSmallIntField*>(&Field("SM")), nullptr);
    EXPECT_NE(dynamic_cast<TDVXBCDField*>(&Field("I2")), nullptr);
    EXPECT_NE(dynamic_cast<TDVXBooleanField*>(&Field("FLAG")), nullptr);
    EXPECT_NE(dynamic_cast<TDVXArrayField*>(&Field("ARR")), nullptr);
    EXPECT_NE(dynamic_cast<TDVXDateTimeField*>(&Field("TS")), nullptr);

    // Slots hold the converted values.
    EXPECT_EQ(SlotBytes(*ds, 1), std::string("ab\0\0\0\0\0\0\0\0", 10));
    // The slot keeps the blanks although the field reads "ab" under the same options in the next
    // test, so trimming happens on reading and not on fetching.
    EXPECT_EQ(SlotBytes(*ds, 2), "ab   ");
    EXPECT_DOUBLE_EQ(SlotValue<double>(*ds, 3), 12.34);
    EXPECT_EQ(SlotValue<std::int32_t>(*ds, 4), -5);
    EXPECT_EQ(SlotValue<std::int64_t>(*ds, 5), 1234567890123);
    // The scaled integer is stored as it is: 123.45 with scale 2 is 12345.
    EXPECT_EQ(SlotValue<std::int64_t>(*ds, 6), 12345);
    EXPECT_DOUBLE_EQ(SlotValue<double>(*ds, 7), 1.234567);
    // Dates are stored as a day count in which 1899-12-30 is 693594, so 1858-11-17 is 693594 -
    // 15018 = 678576.
    EXPECT_EQ(SlotValue<std::int32_t>(*ds, 8), 678576);
    // Times are stored in milliseconds since midnight: 12 * 3600 * 1000 = 43200000. The time stamp
    // below joins both units, days times 86400000 plus the milliseconds of the day, in one double.
    EXPECT_EQ(SlotValue<std::int32_t>(*ds, 9), 43200000);
    EXPECT_DOUBLE_EQ(SlotValue<double>(*ds, 10), 693594.0 * 86400000 + 43200000);
}

TEST_F(FieldCases, ValuesReadThroughTheFields) {
    Open("select * from CASES order by ID");
    EXPECT_EQ(Field("VC").AsString(), "ab");
    EXPECT_EQ(Field("CH").AsString(), "ab");
    EXPECT_DOUBLE_EQ(Field("SM2").AsFloat(), 12.34);
    EXPECT_EQ(Field("SM").AsInteger(), -5);
    EXPECT_EQ(Field("I0").AsString(), "1234567890123");
    EXPECT_EQ(Field("I0").AsLargeInt(), 1234567890123);
    // Field text uses a decimal comma, whereas the SQL literals use a point.
    EXPECT_EQ(Field("I2").AsString(), "123,45");
    // Currency holds four implied decimals, so 12345 at scale 2 is raised by two more places to
    // 1234500.
    EXPECT_EQ(Field("I2").AsCurrency(), Currency::FromRaw(1234500));
    EXPECT_EQ(Field("I2").AsVariant().AsCurrency(), Currency::FromRaw(1234500));
    EXPECT_EQ(Field("I2").AsInteger(), 123);
    EXPECT_DOUBLE_EQ(Field("I6").AsFloat(), 1.234567);
    EXPECT_DOUBLE_EQ(Field("D").AsDateTime(), -15018.0);
    EXPECT_DOUBLE_EQ(Field("T").AsDateTime(), 0.5);
    EXPECT_DOUBLE_EQ(Field("TS").AsDateTime(), 0.5);
    EXPECT_FALSE(Field("B").AsBoolean());
    EXPECT_EQ(Field("B").AsString(), "false");
    EXPECT_EQ(Field("AFTER_B").AsInteger(), 7);
    EXPECT_TRUE(Field("FLAG").AsBoolean());
    // The stored value is 2, but the boolean field reports its truth value as 1 and not the number
    // in the column.
    EXPECT_EQ(Field("FLAG").AsInteger(), 1);
    EXPECT_EQ(Field("ARR").DisplayText(), "(Array)");
    // The row was inserted without a value for ARR, yet the field still shows its placeholder
    // text, and reading it as a variant raises instead of giving Null.
    EXPECT_THROW(Field("ARR").AsVariant(), EDVXClientError);

    auto& total = static_cast<TNumericField&>(Field("I2"));
    // The comma and point in the format are placeholders for the grouping and decimal separators,
    // so the output still has a decimal comma.
    total.SetDisplayFormat("#,##0.00");
    EXPECT_EQ(total.DisplayText(), "123,45");
    EXPECT_EQ(total.Text(), "123,45");

    ds->Next();
    EXPECT_TRUE(Field("VC").IsNull());
    // The sign must survive a zero whole part: the slot holds -5 at scale 2.
    EXPECT_EQ(Field("I2").AsString(), "-0,05");
    EXPECT_DOUBLE_EQ(Field("D").AsDateTime(), 0.0);
    // In a TDateTime the whole part carries the sign and the fraction is the time of day
    // regardless of it. 06:00 on the day before zero is therefore -1.25 and not -0.75.
    EXPECT_DOUBLE_EQ(Field("TS").AsDateTime(), -1.25);
    EXPECT_TRUE(Field("B").AsBoolean());
    EXPECT_EQ(Field("B").AsVariant().AsBoolean(), true);
    EXPECT_FALSE(Field("FLAG").AsBoolean());
    // Null stays Null as a variant but becomes an empty text as a string.
    EXPECT_TRUE(Field("I0").AsVariant().IsNull());
    EXPECT_EQ(Field("I0").AsString(), "");
}

TEST_F(FieldCases, CharKeepsItsBlanksWithoutTrimming) {
    ds = shared->NewDataSet("select VC, CH from CASES where ID = 1");
    TpDVXDsOptions options = ds->Options();
    // Trimming is an option of the data set, which Open above does not offer, so the data set is
    // built by hand and the option removed before opening.
    options.Exclude(poTrimCharFields);
    ds->SetOptions(options);
    ds->Open();
    EXPECT_EQ(Field("CH").AsString(), "ab   ");
    EXPECT_EQ(Field("VC").AsString(), "ab");
}

TEST_F(FieldCases, Int64ColumnsBelowFourDecimalsAsBcdOnRequest) {
    // The option moves this column from ftFloat to ftBCD. The slot then holds the scaled integer
    // 1234567 in place of the double 1.234567, and the scale travels in Size.
    Open("select I6 from CASES where ID = 1", {psSQLINT64ToBCD});
    TField& field = Field("I6");
    EXPECT_EQ(field.DataType(), ftBCD);
    EXPECT_EQ(field.Size(), 6);
    EXPECT_EQ(SlotValue<std::int64_t>(*ds, 0), 1234567);
    EXPECT_EQ(field.AsString(), "1,234567");
    EXPECT_EQ(field.AsBCD().Value, 1234567);
    EXPECT_EQ(field.AsBCD().Scale, 6);
}

TEST_F(FieldCases, BooleansReadTheirOwnSlot) {
    // A framework boolean field reads two bytes; over a one-byte slot it must not see the
    // next column.
    ds = shared->NewDataSet("select B, AFTER_B from CASES where ID = 1");
    // The fields are made before opening so that the data set binds these objects to the columns.
    // They take ds as owner, and the test does not delete them.
    auto* plain = new TBooleanField(ds);
    plain->SetFieldName("B");
    plain->SetDataSet(ds);
    auto* after = new TDVXIntegerField(ds);
    after->SetFieldName("AFTER_B");
    after->SetDataSet(ds);
    ds->Open();
    EXPECT_EQ(ds->FieldDescrs().Items(1).Offset, ds->FieldDescrs().Items(0).Offset + 1);
    // Row 1 has FALSE followed by 7. A two-byte read would take the bytes 00 07, which are not
    // zero, and report true.
    EXPECT_FALSE(plain->AsBoolean());
    EXPECT_EQ(after->AsInteger(), 7);
}

TEST_F(FieldCases, DBKeyReadsAsHexadecimalGroups) {
    // The server names this column DB_KEY in the result, and that is the name the field is found
    // by.
    Open("select RDB$DB_KEY, ID, VC from CASES order by ID");
    auto* key = dynamic_cast<TDVXStringField*>(&Field("DB_KEY"));
    ASSERT_NE(key, nullptr);
    EXPECT_TRUE(key->IsDBKey());
    EXPECT_EQ(key->Size(), 8);
    const std::string raw = SlotBytes(*ds, 0);
    std::string expected;
    // The expected text is built as the field builds it: eight raw bytes taken as two 32-bit
    // integers in the machine's byte order, eight hex digits apiece. On a little-endian machine
    // the bytes 80 00 00 00 give 00000080. Size therefore stays 8 while the text has 16
    // characters.
    for (int group = 0; group < 2; ++group) {
        std::uint32_t value = 0;
        std::memcpy(&value, raw.data() + 4 * group, 4);
        char digits[9];
        std::snprintf(digits, sizeof digits, "%08x", value);
        expected += digits;
    }
    EXPECT_EQ(key->AsString(), expected);
    EXPECT_EQ(key->AsString().size(), 16u);
    const std::string first = key->AsString();
    ds->Next();
    EXPECT_NE(key->AsString(), first);
    EXPECT_FALSE(dynamic_cast<TDVXStringField&>(Field("VC")).IsDBKey());
}

TEST_F(FieldCases, SumsBeyondThirtyTwoBitsReadExactly) {
    Open("select SUM(V) S, SUM(W) BIG from BIGS");
    TField& sum = Field("S");
    EXPECT_EQ(sum.DataType(), ftBCD);
    EXPECT_EQ(sum.AsString(), "6000000000");
    EXPECT_EQ(sum.AsLargeInt(), 6000000000);
    EXPECT_EQ(sum.DisplayText(), "6000000000");
    EXPECT_EQ(sum.AsCurrency(), Currency::FromRaw(60000000000000));
    // A value outside the 32-bit range raises instead of wrapping round.
    EXPECT_THROW(sum.AsInteger(), EDatabaseError);

    TField& big = Field("BIG");
    // Through a double this would end in 992. The string, variant, BCD and formatted display paths
    // are all checked because any of them could lose the last digit on its own.
    EXPECT_EQ(big.AsString(), "9007199254740993");
    EXPECT_EQ(big.AsVariant().AsInt64(), 9007199254740993);
    EXPECT_EQ(big.AsBCD().Value, 9007199254740993);
    static_cast<TNumericField&>(big).SetDisplayFormat("#,##0");
    // The thousands separator is the single byte A0, a non-breaking space. The literal is split
    // after each one because a hex escape would otherwise swallow the digits that follow.
    EXPECT_EQ(big.DisplayText(), "9\xA0"
                                 "007\xA0"
                                 "199\xA0"
                                 "254\xA0"
                                 "740\xA0"
                                 "993");
}

TEST_F(FieldCases, TimeFieldsShowHoursAndMinutes) {
    // With hand-made fields the data set does not add others, so a field is made for everything
    // the test needs. ENTERED is calculated and has no column behind it.
    ds = shared->NewDataSet("select ID, SECS from CASES order by ID");
    auto* id = new TDVXIntegerField(ds);
    id->SetFieldName("ID");
    id->SetDataSet(ds);
    auto* secs = new TDVXIntegerField(ds);
    secs->SetFieldName("SECS");
    secs->SetIsTimeField(true);
    secs->SetDataSet(ds);
    auto* entered = new TDVXIntegerField(ds);
    entered->SetFieldName("ENTERED");
    entered->SetFieldKind(fkCalculated);
    entered->SetIsTimeField(true);
    entered->SetDataSet(ds);
    // Values set by hand stay until the next read of the row.
    ds->SetAutoCalcFields(false);
    ds->Open();
    // The column holds seconds: 3900 is one hour and five minutes. The flag changes the text and
    // not the number, as AsInteger shows.
    EXPECT_EQ(secs->DisplayText(), "01:05");
    EXPECT_EQ(secs->AsInteger(), 3900);
    EXPECT_TRUE(secs->IsValidChar(':'));
    ds->Next();
    EXPECT_EQ(secs->DisplayText(), "-01:05");

    struct Entry {
        const char* text;
        std::int32_t seconds;
        const char* shown;
    };
    // The parts are hours, minutes and seconds, and a lone number means hours: 25 * 3600 = 90000.
    // Hours are not wrapped at 24, an empty part counts as zero, a leading minus applies to the
    // whole value, and the display drops seconds, so 5415 shows as 01:30.
    const Entry entries[] = {{"1:30:15", 5415, "01:30"}, {"25", 90000, "25:00"},
                             {":5", 300, "00:05"},       {"-1:05", -3900, "-01:05"},
                             {"0:0:0:3", 30, "00:00"},   {"100:00", 360000, "100:00"}};
    for (const Entry& entry : entries) {
        SCOPED_TRACE(entry.text);
        entered->SetEditText(entry.text);
        EXPECT_EQ(entered->AsInteger(), entry.seconds);
        EXPECT_EQ(entered->DisplayText(), entry.shown);
    }
    // 600000 hours are 2160000000 seconds, more than a 32-bit integer holds, which is a database
    // error. A part that is not a number is a conversion error instead.
    EXPECT_THROW(entered->SetEditText("600000:00"), EDatabaseError);
    EXPECT_THROW(entered->SetEditText("1:xx"), EConvertError);
}

TEST_F(FieldCases, BooleanTextsInBothDirections) {
    ds = shared->NewDataSet("select ID from CASES where ID = 1");
    auto* id = new TDVXIntegerField(ds);
    id->SetFieldName("ID");
    id->SetDataSet(ds);
    auto* flag = new TDVXBooleanField(ds);
    flag->SetFieldName("OK");
    flag->SetFieldKind(fkCalculated);
    flag->SetDataSet(ds);
    ds->SetAutoCalcFields(false);
    ds->Open();
    // With no column behind it the field uses the framework's two-byte boolean, unlike the
    // one-byte slot of a BOOLEAN column.
    EXPECT_EQ(flag->DataSize(), 2);
    EXPECT_TRUE(flag->AsVariant().IsNull());
    EXPECT_EQ(flag->AsString(), "");
    struct Entry {
        const char* text;
        bool value;
    };
    // The texts match without regard to case, and a leading part of the word such as T is enough.
    const Entry entries[] = {
        {"1", true}, {"0", false}, {"TRUE", true}, {"False", false}, {"T", true}};
    for (const Entry& entry : entries) {
        SCOPED_TRACE(entry.text);
        flag->SetAsString(entry.text);
        EXPECT_EQ(flag->AsBoolean(), entry.value);
        EXPECT_EQ(flag->AsInteger(), entry.value ? 1 : 0);
        EXPECT_EQ(flag->AsString(), entry.value ? "true" : "false");
    }
    // The same word is refused here and accepted once it is the field's true text. It then matches
    // in any case and reads back in the spelling that was set.
    EXPECT_THROW(flag->SetAsString("yes"), EDatabaseError);
    flag->SetStringTrue("yes");
    flag->SetAsString("YES");
    EXPECT_TRUE(flag->AsBoolean());
    EXPECT_EQ(flag->AsString(), "yes");
}

TEST_F(FieldCases, AStringFieldShorterThanItsColumnIsRefused) {
    ds = shared->NewDataSet("select VC from CASES where ID = 1", "cases");
    ds->Open();
    ds->Close();
    auto* text = new TDVXStringField(ds);
    text->SetFieldName("VC");
    text->SetSize(5);
    text->SetDataSet(ds);
    // Opening succeeds in spite of the mismatch. The size is compared when the value is read,
    // which is why the call stands outside the try block.
    ds->Open();
    try {
        text->AsString();
        FAIL() << "a 5-character field read a 10-character column";
    } catch (const EDVXClientError& e) {
        EXPECT_EQ(e.ErrorCode(), 74);
        // The prefix in the message is the name given to NewDataSet, so the error points at the
        // data set as well as the field.
        EXPECT_EQ(e.Message(), "Field Size too small. Field cases.VC");
    }
}

TEST_F(FieldCases, FieldsRefuseWritesOutsideEditing) {
    Open("select * from CASES order by ID");
    EXPECT_FALSE(ds->CanModify());
    try {
        Field("VC").SetAsString("x");
        FAIL() << "a field was written in browse state";
    } catch (const EDVXClientError& e) {
        // The refusal must come before the value is touched, so the old text is read again
        // afterwards.
        EXPECT_EQ(e.ErrorCode(), 42);
    }
    EXPECT_EQ(Field("VC").AsString(), "ab");
}

TEST_F(FieldCases, FieldOriginsNameTableAndColumn) {
    // Both the column and the table are aliased, yet the origin must give the names in the
    // database. A null field yields an empty text and no error.
    Open("select c.VC as TEXT_ALIAS, c.ID from CASES c");
    EXPECT_EQ(ds->FieldOriginTable(&Field("TEXT_ALIAS")), "CASES");
    EXPECT_EQ(ds->FieldOriginColumn(&Field("TEXT_ALIAS")), "VC");
    EXPECT_EQ(ds->FieldOriginTable(nullptr), "");
}

TEST(FieldClasses, TheLibrarysOwnWhereItHasThemAndNoneAfterTypedBinary) {
    struct Case {
        TFieldType type;
        std::string fieldClass; // empty: none
    };
    // Classes are compared by their typeid names, with the empty text for kinds that get no field.
    // Memo and graphic columns use framework classes, while the other blob kinds share the
    // library's blob field.
    const Case cases[] = {
        {ftUnknown, ""},
        {ftString, typeid(TDVXStringField).name()},
        {ftSmallint, typeid(TDVXSmallIntField).name()},
        {ftInteger, typeid(TDVXIntegerField).name()},
        {ftWord, typeid(TWordField).name()},
        {ftBoolean, typeid(TDVXBooleanField).name()},
        {ftFloat, typeid(TDVXFloatField).name()},
        {ftCurrency, typeid(TCurrencyField).name()},
        {ftBCD, typeid(TDVXBCDField).name()},
        {ftDate, typeid(TDVXDateField).name()},
        {ftTime, typeid(TDVXTimeField).name()},
        {ftDateTime, typeid(TDVXDateTimeField).name()},
        {ftBytes, typeid(TDVXArrayField).name()},
        {ftVarBytes, typeid(TVarBytesField).name()},
        {ftAutoInc, typeid(TAutoIncField).name()},
        {ftBlob, typeid(TDVXBlobField).name()},
        {ftMemo, typeid(TMemoField).name()},
        {ftGraphic, typeid(TGraphicField).name()},
        {ftFmtMemo, typeid(TDVXBlobField).name()},
        {ftParadoxOle, typeid(TDVXBlobField).name()},
        {ftDBaseOle, typeid(TDVXBlobField).name()},
        {ftTypedBinary, typeid(TDVXBlobField).name()},
        {ftCursor, ""},
        {ftFixedChar, ""},
        {ftWideString, ""},
        {ftLargeint, ""},
    };
    TDVXDataSet dataSet(nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(FieldTypeName(c.type));
        EXPECT_EQ(MadeFieldClass(dataSet, c.type), c.fieldClass);
    }
}

} // namespace
