// A DVX$DATASETS_INFO record applied to a data set: which texts go in, the generator
// settings, and a select whose conditions are applied to the record's own text.
#include <gtest/gtest.h>

#include <map>

#include "dbclient/pDVXDataInfo.h"
#include "tests/dbclient/DatabaseTestSupport.h"
#include "tests/support/TempDatabase.h"

namespace {

// What ApplyDataSetInfo reaches of a data set: a select statement with its conditions,
// four more texts, the modification settings and the description. Counts the setter calls.
class FakeDataSet : public TSQLsOwner {
public:
    // The select text is that of the query, because the conditions work on the query's SQL. The
    // other kinds get an empty list when first asked for.
    TStrings& SQLText(TSQLKind kind) override {
        return kind == TSQLKind::Select ? select.SQL() : m_texts[kind];
    }
    void SetSQLText(TSQLKind kind, const TStrings& lines) override {
        // Only calls made through this setter are counted. A test that prepares texts through
        // SQLText or the query leaves the counts alone.
        ++sets[kind];
        SQLText(kind).Assign(lines);
    }
    // The description is handed over as a callback that captures this object, so a target must not
    // outlive its data set.
    TDataSetInfoTarget Target() {
        return {*this, select.Conditions(), options,
                [this](const std::string& text) { description = text; }};
    }

    TDVXQuery select;
    TAutoUpdateOptions options;
    std::string description;
    // A kind that was not set has no entry, so an empty map means that no setter was called.
    std::map<TSQLKind, int> sets;

private:
    std::map<TSQLKind, TStringList> m_texts;
};

// Each test gets its own database with two records: 5 has select, update, key and generator, and 6
// has nothing but a key.
class DataSetRecordTest : public ::testing::Test {
protected:
    DataSetRecordTest() {
        UseTestParams(db, file.Path());
        db.SetSynchronizeTime(false);
        db.Open();
        Execute("CREATE TABLE DVX$DATASETS_INFO (DS_ID INTEGER, SELECT_SQL BLOB SUB_TYPE TEXT, "
                "UPDATE_SQL BLOB SUB_TYPE TEXT, INSERT_SQL BLOB SUB_TYPE TEXT, "
                "DELETE_SQL BLOB SUB_TYPE TEXT, REFRESH_SQL BLOB SUB_TYPE TEXT, "
                "KEY_FIELD VARCHAR(31), NAME_GENERATOR VARCHAR(31), DESCRIPTION VARCHAR(100))");
        // The NULL texts for insert, delete and refresh stand for "not given" and must leave the
        // data set's own texts in place.
        Execute("INSERT INTO DVX$DATASETS_INFO VALUES (5, 'select * from LOG', "
                "'update LOG set RULE = :RULE where ID = :OLD_ID', NULL, NULL, NULL, 'ID', "
                "'LOG_ID', 'Log rows')");
        Execute("INSERT INTO DVX$DATASETS_INFO VALUES (6, NULL, NULL, NULL, NULL, NULL, 'ID', "
                "NULL, NULL)");
    }

    void Execute(const std::string& sql) {
        TDVXTransaction writer;
        writer.SetDefaultDatabase(&db);
        writer.StartTransaction();
        ExecuteImmediate(writer, sql);
        writer.Commit();
    }

    TempDatabase file;
    TDVXDatabase db;
    FakeDataSet dataSet;
};

TEST_F(DataSetRecordTest, TheRecordsTextsAndSettingsGoIn) {
    dataSet.select.SQL().SetText("select 1 from RDB$DATABASE");
    dataSet.SQLText(TSQLKind::Insert).SetText("insert into LOG (ID) values (:ID)");
    // Starts at a value that the record has to change, so the check below cannot pass by default.
    dataSet.options.SetWhenGetGenID(wgNever);
    DataSetInfoCollect().ApplyDataSetInfo(&db, 5, dataSet.Target());
    // Text ends each line with CR LF, so a one-line statement comes back longer than it was
    // stored.
    EXPECT_EQ(dataSet.select.SQL().Text(), "select * from LOG\r\n");
    EXPECT_EQ(dataSet.SQLText(TSQLKind::Update).Text(),
              "update LOG set RULE = :RULE where ID = :OLD_ID\r\n");
    // The record has no insert text: the data set's stays.
    EXPECT_EQ(dataSet.SQLText(TSQLKind::Insert).Text(), "insert into LOG (ID) values (:ID)\r\n");
    // The record names both a key and a generator, which turns the generator on.
    EXPECT_EQ(dataSet.options.WhenGetGenID(), wgBeforePost);
    EXPECT_EQ(dataSet.options.KeyFields(), "ID");
    EXPECT_EQ(dataSet.options.GeneratorName(), "LOG_ID");
    EXPECT_EQ(dataSet.description, "Log rows");

    // Equal texts are not set again.
    DataSetInfoCollect().ApplyDataSetInfo(&db, 5, dataSet.Target());
    // Still one call for each kind after two rounds, and none for insert, which the record does
    // not have.
    EXPECT_EQ(dataSet.sets,
              (std::map<TSQLKind, int>{{TSQLKind::Select, 1}, {TSQLKind::Update, 1}}));
}

TEST_F(DataSetRecordTest, ConditionsAppliedToTheRecordsSelectStay) {
    // The same text as the select of record 5, so the conditions are applied to the record's own
    // text.
    dataSet.select.SQL().SetText("select * from LOG");
    dataSet.select.Conditions().Add("BIG=ID > 100");
    dataSet.select.Conditions().Condition(0)->SetEnabled(true);
    dataSet.select.Conditions().Apply();
    const std::string applied = dataSet.select.SQL().Text();
    // Without this the comparison below would prove nothing: had the condition not gone in, the
    // text would simply equal the record's.
    ASSERT_NE(applied.find("ID > 100"), std::string::npos);
    // The current SQL differs from the record's by the condition. It stays because the text that
    // the conditions were applied to is compared, not the result.
    DataSetInfoCollect().ApplyDataSetInfo(&db, 5, dataSet.Target());
    EXPECT_EQ(dataSet.select.SQL().Text(), applied);

    // Applied to another text, they give way to the record's select.
    dataSet.select.SQL().SetText("select ID from LOG");
    // The text under the conditions is now "select ID from LOG". It differs from the record's, so
    // the whole select is replaced and the condition is no longer in it.
    dataSet.select.Conditions().Apply();
    DataSetInfoCollect().ApplyDataSetInfo(&db, 5, dataSet.Target());
    EXPECT_EQ(dataSet.select.SQL().Text(), "select * from LOG\r\n");
}

TEST_F(DataSetRecordTest, AKeyWithoutGeneratorGetsNoGeneratorValue) {
    dataSet.select.SQL().SetText("select 1 from RDB$DATABASE");
    // Generator settings and description are filled first, to tell values that the record clears
    // from values it leaves alone.
    dataSet.options.SetWhenGetGenID(wgOnNewRecord);
    dataSet.options.SetGeneratorName("OLD_GEN");
    dataSet.description = "old";
    DataSetInfoCollect().ApplyDataSetInfo(&db, 6, dataSet.Target());
    // A key alone is not enough: without a generator name no value can be fetched, so the earlier
    // wgOnNewRecord is switched off.
    EXPECT_EQ(dataSet.options.WhenGetGenID(), wgNever);
    EXPECT_EQ(dataSet.options.KeyFields(), "ID");
    // An empty generator name or description in the record clears the old one, whereas an empty
    // SQL text keeps the data set's, as the select below shows.
    EXPECT_EQ(dataSet.options.GeneratorName(), "");
    EXPECT_EQ(dataSet.description, "");
    EXPECT_EQ(dataSet.select.SQL().Text(), "select 1 from RDB$DATABASE\r\n");
    EXPECT_TRUE(dataSet.sets.empty());

    // Without a record id nothing changes.
    dataSet.options.SetKeyFields("OTHER");
    // Record 6 would have put "ID" back, so "OTHER" staying shows that an id of 0 applies no
    // record.
    DataSetInfoCollect().ApplyDataSetInfo(&db, 0, dataSet.Target());
    EXPECT_EQ(dataSet.options.KeyFields(), "OTHER");
}

} // namespace
