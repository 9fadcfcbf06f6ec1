// Field preparation after open: formats by scale, read-only fields of other tables and
// computed columns, required columns, default expressions, the repository's display
// settings and the precedence of its ALIAS rows, and the error of a calculated field that
// has settings but no column.
#include <gtest/gtest.h>

#include <string>

#include "DataSetTestSupport.h"
#include "datasets/DVXDataSet_Fields.h"
#include "dbclient/dvx.h"
#include "platform/core/AnsiText.h"

namespace {

// The suite shares one database that holds a repository of field settings, table PREP with one
// column per case, and a small table OTHER. A test calls Make with the prepare options, may add
// fields with Persistent, then opens the data set and checks the properties of its fields. The
// repository is filled once and the tests only read it.
class FieldPreparation : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        shared = new DataSetDatabase();
        shared->Execute("CREATE GENERATOR DVX$FIELD_INFO_VERSION");
        shared->Execute("CREATE TABLE DVX$FIELDS_INFO (TABLE_NAME VARCHAR(31), FIELD_NAME "
                        "VARCHAR(31), DISPLAY_LABEL VARCHAR(50), DISPLAY_WIDTH INTEGER DEFAULT 0, "
                        "DISPLAY_FORMAT VARCHAR(30), EDIT_FORMAT VARCHAR(30), TRIGGERED SMALLINT, "
                        "VISIBLE SMALLINT, DVX$VERSION INTEGER)");
        // Values follow the column list of the INSERT below: table, field, label, width, display
        // format, edit format, triggered, visible. QTY has both a PREP and an ALIAS row with
        // different labels, which shows which of them wins.
        const std::string rows[] = {
            "'PREP', 'TRIG', 'Trig', 0, '', '', 1, 1",
            "'PREP', 'NAME', '" + Utf8ToAnsi("Имя") + "', 30, '', '', 0, 0",
            "'PREP', 'PRICE', '', 0, '0.0000', '0.0', 0, 1",
            "'PREP', 'QTY', 'Table qty', 0, '', '', 0, 1",
            "'ALIAS', 'QTY', 'Alias qty', 0, '', '', 0, 1",
            "'ALIAS', 'CODE', 'Code everywhere', 12, '', '', 1, 1",
            "'ALIAS', 'CALC', 'Calculated', 0, '', '', 0, 1",
        };
        for (const std::string& row : rows) {
            shared->Execute("INSERT INTO DVX$FIELDS_INFO (TABLE_NAME, FIELD_NAME, DISPLAY_LABEL, "
                            "DISPLAY_WIDTH, DISPLAY_FORMAT, EDIT_FORMAT, TRIGGERED, VISIBLE) "
                            "VALUES (" +
                            row + ")");
        }
        // TRIG has no trigger on the server; only its repository row says so, which is why the
        // INSERT below gives it a value.
        shared->Execute("CREATE TABLE PREP (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20) "
                        "DEFAULT 'abc', EMPTY_TEXT VARCHAR(10) DEFAULT '', QTY NUMERIC(9,3) "
                        "DEFAULT 1.5, PRICE NUMERIC(9,2), BIG NUMERIC(18,2), MADE DATE DEFAULT "
                        "'2005-01-31', SEEN DATE DEFAULT 'NOW', AT_TIME TIME, STAMP TIMESTAMP, "
                        "TOTAL COMPUTED BY (QTY * 2), REQ VARCHAR(5) NOT NULL, REQ_DEF INTEGER "
                        "DEFAULT 0 NOT NULL, TRIG INTEGER NOT NULL)");
        shared->Execute("CREATE TABLE OTHER (ID INTEGER NOT NULL, CODE VARCHAR(5) NOT NULL)");
        shared->Execute("INSERT INTO PREP (ID, REQ, TRIG) VALUES (1, 'r', 1)");
        shared->Execute("INSERT INTO OTHER VALUES (1, 'c')");
    }
    static void TearDownTestSuite() {
        delete shared;
        shared = nullptr;
    }
    void TearDown() override {
        // The data set goes before the commit, so it is no longer open on "tr" when the
        // transaction ends.
        delete ds;
        if (shared->tr->Active()) {
            shared->tr->Commit();
        }
    }

    TestPDataSet* Make(const std::string& sql, TpPrepareOptions options) {
        // Make overwrites `ds` without freeing it, so a test that calls it twice deletes the first
        // data set itself.
        ds = shared->NewPDataSet(sql, "prep");
        ds->SetPrepareOptions(options);
        return ds;
    }
    // Call this after Make and before Open, so that Open finds the field instead of creating one.
    // The name and kind are set before the field joins the data set.
    template <class F> F* Persistent(const std::string& name, TFieldKind kind = fkData) {
        auto* field = new F(ds);
        field->SetFieldName(name);
        field->SetFieldKind(kind);
        field->SetDataSet(ds);
        return field;
    }
    // Takes numeric and date-time fields only, because the second cast is used without a check.
    static std::string DisplayFormatOf(TField* field) {
        if (auto* numeric = dynamic_cast<TNumericField*>(field)) {
            return numeric->DisplayFormat();
        }
        return dynamic_cast<TDateTimeField*>(field)->DisplayFormat();
    }
    static std::string EditFormatOf(TField* field) {
        auto* numeric = dynamic_cast<TNumericField*>(field);
        // Fields that are not numeric give an empty text, which is what the date and time cases
        // expect.
        return numeric != nullptr ? numeric->EditFormat() : "";
    }

    static DataSetDatabase* shared;
    TestPDataSet* ds = nullptr;
};

DataSetDatabase* FieldPreparation::shared = nullptr;

TEST_F(FieldPreparation, FormatsFollowTheColumnsScale) {
    Make("select ID, QTY, PRICE, BIG, MADE, AT_TIME, STAMP from PREP", {});
    ds->Open();
    // The reference belongs to this data set and must not be used after the `delete ds` below.
    const TFormatFields& formats = ds->DefaultFormats();
    struct Case {
        const char* field;
        std::string display;
        std::string edit;
    };
    // The number of zeros is the column's scale: QTY NUMERIC(9,3) gets three, PRICE and BIG get
    // two whatever their precision, and ID with scale 0 gets no format.
    const Case cases[] = {
        {"ID", "", ""},
        {"QTY", "#,##0.000", "0.000"},
        {"PRICE", "#,##0.00", "0.00"},
        {"BIG", "#,##0.00", "0.00"},
        {"MADE", formats.DisplayFormatDate(), ""},
        {"AT_TIME", formats.DisplayFormatTime(), ""},
        {"STAMP", formats.DateTimeDisplayFormat(), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        EXPECT_EQ(DisplayFormatOf(ds->FieldByName(c.field)), c.display);
        EXPECT_EQ(EditFormatOf(ds->FieldByName(c.field)), c.edit);
    }
    delete ds;

    // Everything after the first point is replaced; formats set before stay.
    Make("select ID, QTY, PRICE from PREP", {});
    ds->DefaultFormats().SetNumericDisplayFormat("#,##0.00");
    Persistent<TDVXIntegerField>("ID");
    Persistent<TDVXFloatField>("QTY");
    Persistent<TDVXFloatField>("PRICE")->SetDisplayFormat("0.0");
    ds->Open();
    // The base "#,##0.00" keeps "#,##0" and gets three decimals for QTY. PRICE keeps its own
    // display format "0.0", while its empty edit format is still filled in as "0.00".
    EXPECT_EQ(DisplayFormatOf(ds->FieldByName("QTY")), "#,##0.000");
    EXPECT_EQ(DisplayFormatOf(ds->FieldByName("PRICE")), "0.0");
    EXPECT_EQ(EditFormatOf(ds->FieldByName("PRICE")), "0.00");
}

TEST_F(FieldPreparation, FieldsOfOtherTablesAndComputedColumnsBecomeReadOnly) {
    Make("select p.ID, p.NAME, p.TOTAL, o.CODE from PREP p join OTHER o on o.ID = p.ID",
         {pfSetReadOnlyFields});
    // The update writes PREP. CODE comes from OTHER and turns read-only, and so does TOTAL, which
    // is in PREP but computed. ID stays writable although the text does not set it.
    ds->UpdateSQL().SetText("update PREP set NAME = :NAME where ID = :OLD_ID");
    Persistent<TDVXIntegerField>("ID");
    Persistent<TDVXStringField>("NAME")->SetSize(20);
    // For a BCD field the size is the number of decimals: QTY has three, and QTY * 2 keeps them.
    Persistent<TDVXBCDField>("TOTAL")->SetSize(3);
    Persistent<TDVXStringField>("CODE")->SetSize(5);
    Persistent<TStringField>("CALC", fkCalculated)->SetSize(10);
    ds->Open();
    struct Case {
        const char* field;
        bool readOnly;
    };
    const Case cases[] = {
        {"ID", false}, {"NAME", false}, {"TOTAL", true}, {"CODE", true}, {"CALC", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        EXPECT_EQ(ds->FieldByName(c.field)->ReadOnly(), c.readOnly);
    }
}

TEST_F(FieldPreparation, NotNullColumnsWithoutDefaultOrTriggerAreRequired) {
    Make("select ID, NAME, REQ, REQ_DEF, TRIG from PREP", {pfSetRequiredFields});
    ds->Open();
    struct Case {
        const char* field;
        bool required;
    };
    // ID and REQ are NOT NULL with nothing to fill them. NAME may be null, REQ_DEF has the default
    // 0, and TRIG is marked as triggered in the repository, so none of these three is required.
    const Case cases[] = {
        {"ID", true}, {"NAME", false}, {"REQ", true}, {"REQ_DEF", false}, {"TRIG", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        EXPECT_EQ(ds->FieldByName(c.field)->Required(), c.required);
    }
    delete ds;
    // The ALIAS row marks CODE as filled by a trigger in every data set.
    Make("select CODE from OTHER", {pfSetRequiredFields});
    ds->Open();
    // CODE is NOT NULL without a default and would be required but for that row.
    EXPECT_FALSE(ds->FieldByName("CODE")->Required());
}

TEST_F(FieldPreparation, ServerDefaultsBecomeDefaultExpressions) {
    Make("select ID, NAME, EMPTY_TEXT, QTY, MADE, SEEN from PREP", {pfImportDefaultValues});
    ds->Open();
    struct Case {
        const char* field;
        const char* expression;
    };
    // Quotes are removed and values are rewritten for display: 1.5 becomes "1,5" and '2005-01-31'
    // becomes "31.01.2005". 'NOW' stays a word and is not turned into a date here.
    const Case cases[] = {{"ID", ""},     {"NAME", "abc"},        {"EMPTY_TEXT", ""},
                          {"QTY", "1,5"}, {"MADE", "31.01.2005"}, {"SEEN", "NOW"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        EXPECT_EQ(ds->FieldByName(c.field)->DefaultExpression(), c.expression);
    }
    auto* emptyText = dynamic_cast<TDVXStringField*>(ds->FieldByName("EMPTY_TEXT"));
    ASSERT_NE(emptyText, nullptr);
    // ID without a default and EMPTY_TEXT with the default '' both give an empty expression; this
    // flag tells them apart.
    EXPECT_TRUE(emptyText->DefaultIsEmptyString());
    EXPECT_FALSE(dynamic_cast<TDVXStringField*>(ds->FieldByName("NAME"))->DefaultIsEmptyString());
}

TEST_F(FieldPreparation, TheRepositorysDisplaySettingsAliasRowsFirst) {
    Make("select ID, NAME, QTY, PRICE from PREP", {pfImportDefaultValues});
    ds->Open();
    EXPECT_EQ(ds->FieldByName("NAME")->DisplayLabel(), "NAME");
    // Adding the option to an open data set applies the settings at once, without reopening it.
    ds->SetPrepareOptions(ds->PrepareOptions() + TpPrepareOptions{psApplyRepositary});
    TField* name = ds->FieldByName("NAME");
    EXPECT_EQ(name->DisplayLabel(), Utf8ToAnsi("Имя"));
    EXPECT_EQ(name->DisplayWidth(), 30);
    EXPECT_FALSE(name->Visible());
    TField* price = ds->FieldByName("PRICE");
    EXPECT_EQ(DisplayFormatOf(price), "0.0000");
    EXPECT_EQ(EditFormatOf(price), "0.0");
    EXPECT_TRUE(price->Visible());
    TField* qty = ds->FieldByName("QTY");
    // The PREP row would give "Table qty"; the ALIAS row takes precedence.
    EXPECT_EQ(qty->DisplayLabel(), "Alias qty");
    EXPECT_EQ(qty->DefaultExpression(), "1,5") << "the default is the column's own";
    delete ds;

    // The repository has no rows for OTHER, so CODE gets its settings from the ALIAS row, and ID,
    // which has no row at all, keeps its column name as label.
    Make("select o.CODE, o.ID from OTHER o", {psApplyRepositary});
    ds->Open();
    EXPECT_EQ(ds->FieldByName("CODE")->DisplayLabel(), "Code everywhere");
    EXPECT_EQ(ds->FieldByName("CODE")->DisplayWidth(), 12);
    EXPECT_EQ(ds->FieldByName("ID")->DisplayLabel(), "ID");
}

TEST_F(FieldPreparation, ACalculatedFieldWithSettingsButNoColumnStopsThePreparation) {
    Make("select ID, NAME from PREP", {pfSetRequiredFields, pfImportDefaultValues});
    Persistent<TDVXIntegerField>("ID");
    // CALC has an ALIAS row but no column in the select. It is created between ID and NAME because
    // fields are prepared in that order: ID is finished, CALC raises error 41, and NAME is not
    // reached.
    Persistent<TStringField>("CALC", fkCalculated)->SetSize(10);
    Persistent<TDVXStringField>("NAME")->SetSize(20);
    try {
        ds->Open();
        ADD_FAILURE() << "no error";
    } catch (const EDVXClientError& error) {
        EXPECT_EQ(error.ErrorCode(), 41);
        EXPECT_NE(std::string(error.what()).find("CALC"), std::string::npos);
    }
    EXPECT_TRUE(ds->FieldByName("ID")->Required()) << "prepared before the error";
    EXPECT_EQ(ds->FieldByName("NAME")->DefaultExpression(), "") << "not prepared after it";
}

} // namespace
