// The metadata caches on an embedded database: columns, defaults of each kind, computed
// and WHERE marks, domains and the primary key of a table, a view and a procedure; the
// repository's settings and statement texts; an old repository upgraded; what is cached
// per connection.
#include <gtest/gtest.h>

#include <any>

#include "dbclient/DVXDatabase.h"
#include "dbclient/dvx.h"
#include "dbclient/pDVXDataInfo.h"
#include "tests/dbclient/DatabaseTestSupport.h"
#include "tests/support/TempDatabase.h"

namespace {

// Both triggers draw from the same generator, so an insert and an update alike get a number above
// those given before. A later stamp on a table's rows is therefore how a change to its settings
// shows.
const char* const kRepositoryTriggers[] = {
    "CREATE TRIGGER DVX$FIELDS_INFO_BI FOR DVX$FIELDS_INFO ACTIVE BEFORE INSERT POSITION 0 AS "
    "BEGIN NEW.DVX$VERSION = GEN_ID(DVX$FIELD_INFO_VERSION, 1); END",
    "CREATE TRIGGER DVX$FIELDS_INFO_BU FOR DVX$FIELDS_INFO ACTIVE BEFORE UPDATE POSITION 0 AS "
    "BEGIN NEW.DVX$VERSION = GEN_ID(DVX$FIELD_INFO_VERSION, 1); END",
};

// googletest builds a new fixture for each test, so each starts from its own database file and its
// own connection. The metadata collections are global, however, which is why the tests tell
// entries apart by database name.
class MetadataTest : public ::testing::Test {
protected:
    // The statements build on one another: D_FLAG has to exist before META uses it, and META
    // before META_VIEW selects from it. Execute commits each one, so the next runs against
    // finished metadata.
    MetadataTest() {
        UseTestParams(db, file.Path());
        db.SetSynchronizeTime(false);
        db.Open();
        Execute("CREATE DOMAIN D_FLAG AS SMALLINT DEFAULT 1");
        // Each column stands for one case of the checks below. The key is declared as (K2, K1),
        // against the column order, so a reader that returned the columns in table order would be
        // noticed. FLAG has no default of its own and gets 1 from its domain.
        Execute("CREATE TABLE META (K1 INTEGER NOT NULL, K2 VARCHAR(10) NOT NULL, "
                "NAME VARCHAR(20) DEFAULT 'it''s', EMPTY_TEXT VARCHAR(20) DEFAULT '', "
                "QTY INTEGER DEFAULT 5, MADE TIMESTAMP DEFAULT CURRENT_TIMESTAMP, "
                "NOTE VARCHAR(5) DEFAULT NULL, FLAG D_FLAG, TOTAL COMPUTED BY (QTY * 2), "
                "MEMO BLOB SUB_TYPE TEXT, ARR INTEGER[3], "
                "CONSTRAINT PK_META PRIMARY KEY (K2, K1))");
        Execute("CREATE VIEW META_VIEW (K1, NAME) AS SELECT K1, NAME FROM META");
        // X is an input and A and B are outputs; the procedure's info is expected to list just the
        // outputs.
        Execute("CREATE PROCEDURE META_PROC (X INTEGER) RETURNS (A INTEGER, B VARCHAR(10)) AS "
                "BEGIN A = X; B = 'x'; SUSPEND; END");
        // The apostrophe in the name would end a string literal early if a metadata query pasted
        // the name in without doubling it.
        Execute("CREATE TABLE \"O'NEIL\" (X INTEGER)");
    }

    // Runs one statement in a transaction of its own and commits, so that the metadata readers,
    // which work in other transactions, can see the result.
    void Execute(const std::string& sql) {
        TDVXTransaction writer;
        writer.SetDefaultDatabase(&db);
        writer.StartTransaction();
        ExecuteImmediate(writer, sql);
        writer.Commit();
    }

    // The value has to arrive as std::int64_t; with another type any_cast throws std::bad_any_cast
    // and the test fails. It is read before the commit, while the transaction is still active.
    std::int64_t Count(const std::string& sql) {
        TDVXTransaction reader;
        reader.SetDefaultDatabase(&db);
        reader.StartTransaction();
        auto value = std::any_cast<std::int64_t>(SelectValue(reader, sql));
        reader.Commit();
        return value;
    }

    // The repository as described for it, with one column of its own (EXTRA).
    void CreateRepository() {
        // The generator comes first because the trigger bodies name it and the server resolves
        // that name when it creates them.
        Execute("CREATE GENERATOR DVX$FIELD_INFO_VERSION");
        Execute("CREATE TABLE DVX$FIELDS_INFO (TABLE_NAME VARCHAR(31), FIELD_NAME VARCHAR(31), "
                "DISPLAY_LABEL VARCHAR(50), DISPLAY_WIDTH INTEGER DEFAULT 0, "
                "DISPLAY_FORMAT VARCHAR(30), EDIT_FORMAT VARCHAR(30), TRIGGERED SMALLINT, "
                "VISIBLE SMALLINT, DVX$VERSION INTEGER, EXTRA VARCHAR(10))");
        for (const char* trigger : kRepositoryTriggers) {
            Execute(trigger);
        }
    }

    // The texts are pasted into the statement as they are, so a caller doubles any apostrophe, as
    // in O''NEIL. The last argument supplies width, display format, edit format, TRIGGERED and
    // VISIBLE in that order; its default means width 0, empty formats, not triggered, visible.
    void AddRepositoryRow(const std::string& table, const std::string& field,
                          const std::string& label, const std::string& rest = "0, '', '', 0, 1") {
        Execute("INSERT INTO DVX$FIELDS_INFO (TABLE_NAME, FIELD_NAME, DISPLAY_LABEL, "
                "DISPLAY_WIDTH, DISPLAY_FORMAT, EDIT_FORMAT, TRIGGERED, VISIBLE) VALUES ('" +
                table + "', '" + field + "', '" + label + "', " + rest + ")");
    }

    // The reference is to the collection's own entry, not a copy, which lets tests compare
    // addresses to prove that two spellings share one entry.
    TpDVXTableInfo& Info(const std::string& table) {
        return TableInfoCollect().GetTableInfo(&db, table);
    }

    std::vector<std::string> Names(TpDVXTableInfo& info) {
        std::vector<std::string> names;
        for (int i = 0; i < info.FieldCount(); ++i) {
            names.push_back(info.FieldNames(i));
        }
        return names;
    }

    // Declared before db, so it is destroyed after it: the connection object goes while the file
    // object still exists.
    TempDatabase file;
    TDVXDatabase db;
};

TEST_F(MetadataTest, ColumnsOfATable) {
    TpDVXTableInfo& info = Info("META");
    EXPECT_EQ(info.TableName(), "META");
    EXPECT_EQ(info.DBName(), db.DBName());
    EXPECT_EQ(Names(info),
              (std::vector<std::string>{"K1", "K2", "NAME", "EMPTY_TEXT", "QTY", "MADE", "NOTE",
                                        "FLAG", "TOTAL", "MEMO", "ARR"}));
    // A column without a default and one with DEFAULT '' both give an empty DefaultValue; the
    // emptyString mark is what tells them apart, as K1 and EMPTY_TEXT show.
    struct Case {
        const char* column;
        const char* defaultValue;
        bool emptyString;
        bool computed;
        bool usableInWhere;
    };
    // Text defaults lose their outer quotes and have doubled ones halved: 'it''s' becomes it's.
    // Other defaults stay as source text, so NOTE gives the word NULL and MADE the name
    // CURRENT_TIMESTAMP, not a time. The blob and the array are the two columns that cannot be
    // compared in a WHERE clause.
    const Case cases[] = {
        {"K1", "", false, false, true},
        {"NAME", "it's", false, false, true},
        {"EMPTY_TEXT", "", true, false, true},
        {"QTY", "5", false, false, true},
        {"MADE", "CURRENT_TIMESTAMP", false, false, true},
        {"NOTE", "NULL", false, false, true},
        {"FLAG", "1", false, false, true},
        {"TOTAL", "", false, true, true},
        {"MEMO", "", false, false, false},
        {"ARR", "", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        TpDVXFieldInfo* field = info.FieldInfoByName(c.column);
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->DefaultValue(), c.defaultValue);
        EXPECT_EQ(field->DefaultIsEmptyString(), c.emptyString);
        EXPECT_EQ(field->Computed(), c.computed);
        EXPECT_EQ(field->UsableInWhere(), c.usableInWhere);
        EXPECT_FALSE(field->InRepository());
    }
    EXPECT_EQ(info.FieldInfoByName("FLAG")->DomainName(), "D_FLAG");
    // Lookup drops surrounding blanks and quotes and ignores case, so both spellings reach the
    // same object.
    EXPECT_EQ(info.FieldInfoByName(" \"qty\" "), info.FieldInfoByName("QTY"));
    EXPECT_EQ(info.FieldInfoByName("MISSING"), nullptr);
    EXPECT_GT(info.FormatVersion(), 0);
    EXPECT_EQ(info.RepositoryVersion(), 0);
}

TEST_F(MetadataTest, ThePrimaryKeyIsReadWhenFirstAsked) {
    TpDVXTableInfo& info = Info("META");
    // This check has to come before GetPrimaryKeyFields, which replaces the deferred marker with
    // the real key. The key then follows the constraint, K2 before K1.
    EXPECT_EQ(info.PrimaryKeyText(), kPrimaryKeyDeferred);
    EXPECT_EQ(info.GetPrimaryKeyFields(), "K2;K1");
    EXPECT_EQ(info.PrimaryKeyText(), "K2;K1");
    // A view has no primary key: once asked, the answer is an empty text, which differs from the
    // marker for a key not yet read.
    EXPECT_EQ(Info("META_VIEW").GetPrimaryKeyFields(), "");
    // With null as the second argument the key is not read and the marker comes back.
    EXPECT_EQ(LoadPrimaryKey("META", nullptr), kPrimaryKeyDeferred);
}

TEST_F(MetadataTest, OneEntryPerTableNameAndDatabase) {
    TpDVXTableInfo& info = Info("META");
    // Even a quoted mixed-case name lands on META, so quoting does not make a separate entry.
    EXPECT_EQ(&Info("\"Meta\""), &info);
    EXPECT_EQ(&Info(" meta "), &info);
    // Counts this database's entries alone, since the global collection can hold those of other
    // connections too.
    auto entries = [this] {
        int count = 0;
        for (int i = 0; i < TableInfoCollect().Count(); ++i) {
            count += TableInfoCollect().Items(i).DBName() == db.DBName() ? 1 : 0;
        }
        return count;
    };
    EXPECT_EQ(entries(), 1);

    // Another database with a table of that name keeps its own entry.
    TempDatabase otherFile;
    {
        TDVXDatabase other;
        UseTestParams(other, otherFile.Path());
        other.SetSynchronizeTime(false);
        other.Open();
        TpDVXTableInfo& log = TableInfoCollect().GetTableInfo(&other, "LOG");
        // Asking for LOG here as well adds a second entry for this database, next to META.
        TpDVXTableInfo& ours = Info("LOG");
        EXPECT_NE(&log, &ours);
        EXPECT_EQ(log.DBName(), other.DBName());
        EXPECT_EQ(log.FieldCount(), 13);
    }
    // Its infos went with it.
    for (int i = 0; i < TableInfoCollect().Count(); ++i) {
        EXPECT_NE(TableInfoCollect().Items(i).DBName(), otherFile.Path());
    }
    // META and LOG of this database remain: destroying the other one removed its own LOG entry and
    // no more.
    EXPECT_EQ(entries(), 2);
}

TEST_F(MetadataTest, ViewsAndProcedures) {
    TpDVXTableInfo& view = Info("META_VIEW");
    EXPECT_EQ(Names(view), (std::vector<std::string>{"K1", "NAME"}));
    // For a view the format version is its relation id, so the expected value is read from the
    // system table.
    EXPECT_EQ(view.FormatVersion(),
              Count("SELECT RDB$RELATION_ID FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = "
                    "'META_VIEW'"));

    TpDVXTableInfo& procedure = Info("META_PROC");
    EXPECT_EQ(Names(procedure), (std::vector<std::string>{"A", "B"}));
    // Output parameters count as computed, since there is no stored column behind them to write
    // to.
    EXPECT_TRUE(procedure.FieldInfos(0).Computed());
    EXPECT_TRUE(procedure.FieldInfos(1).Computed());
    EXPECT_EQ(procedure.FieldInfos(1).DefaultValue(), "");

    // An unknown name gives an entry without fields, not an exception or a null.
    EXPECT_EQ(Info("NO_SUCH_TABLE").FieldCount(), 0);
    EXPECT_EQ(Names(Info("\"O'NEIL\"")), (std::vector<std::string>{"X"}));
}

TEST_F(MetadataTest, WithoutARepository) {
    // Kind 1 asks for DVX$FIELDS_INFO and kind 2 for DVX$DATASETS_INFO; the two are found
    // independently of each other.
    EXPECT_FALSE(RepositoryExists(&db, 1));
    EXPECT_FALSE(RepositoryExists(&db, 2));
    // ALIAS is no table of this database. It gains a field once the repository has a row for it,
    // as the next test shows.
    EXPECT_EQ(Info("ALIAS").FieldCount(), 0);
    try {
        DataSetInfoCollect().GetDataSetInfo(&db, 5);
        FAIL() << "a data set record without DVX$DATASETS_INFO";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Table DVX$DATASETS_INFO does not exist.");
    }
    // Record number 0 or a null database gives null without an exception, although the table is
    // missing here too.
    EXPECT_EQ(DataSetInfoCollect().GetDataSetInfo(&db, 0), nullptr);
    EXPECT_EQ(DataSetInfoCollect().GetDataSetInfo(nullptr, 5), nullptr);
}

TEST_F(MetadataTest, TheRepositoryAddsDisplaySettings) {
    // The repository has to be there before its presence is first asked, because that answer is
    // kept for the life of the connection.
    CreateRepository();
    AddRepositoryRow("META", "NAME", "Name label", "25, '#,##0', '0', 0, 1");
    // The update serves two purposes: it fills the additional column and makes the second trigger
    // stamp the NAME row again.
    Execute("UPDATE DVX$FIELDS_INFO SET EXTRA = 'x' WHERE FIELD_NAME = 'NAME'");
    AddRepositoryRow("META", "QTY", "Quantity", "0, '', '', 1, 0");
    AddRepositoryRow("ALIAS", "NAME", "Alias label");
    AddRepositoryRow("O''NEIL", "X", "Quoted label");
    ASSERT_TRUE(RepositoryExists(&db, 1));

    TpDVXTableInfo& info = Info("META");
    TpDVXFieldInfo& name = *info.FieldInfoByName("NAME");
    EXPECT_TRUE(name.InRepository());
    EXPECT_EQ(name.DisplayLabel(), "Name label");
    EXPECT_EQ(name.DisplayWidth(), 25);
    EXPECT_EQ(name.DisplayFormat(), "#,##0");
    EXPECT_EQ(name.EditFormat(), "0");
    EXPECT_TRUE(name.Visible());
    EXPECT_FALSE(name.Triggered());
    // A column that is not one of the known settings is passed on as a name=value line.
    EXPECT_EQ(name.OtherInfo().Text(), "EXTRA=x\r\n");
    EXPECT_EQ(name.DefaultValue(), "it's");
    TpDVXFieldInfo& qty = *info.FieldInfoByName("QTY");
    EXPECT_TRUE(qty.Triggered());
    EXPECT_FALSE(qty.Visible());
    EXPECT_FALSE(info.FieldInfoByName("K1")->InRepository());
    // The triggers stamped rows 1 (insert), 2 (the update) and 3.
    EXPECT_EQ(info.RepositoryVersion(), 3);

    TpDVXTableInfo& alias = Info("ALIAS");
    // Must hold before FieldInfos(0) is used below. The one field comes from the repository row
    // alone.
    ASSERT_EQ(alias.FieldCount(), 1);
    EXPECT_EQ(alias.FieldInfos(0).DisplayLabel(), "Alias label");
    EXPECT_EQ(Info("\"O'NEIL\"").FieldInfoByName("X")->DisplayLabel(), "Quoted label");
}

TEST_F(MetadataTest, DataSetRecordsOfTheRepository) {
    Execute("CREATE TABLE DVX$DATASETS_INFO (DS_ID INTEGER, SELECT_SQL BLOB SUB_TYPE TEXT, "
            "UPDATE_SQL BLOB SUB_TYPE TEXT, INSERT_SQL BLOB SUB_TYPE TEXT, "
            "DELETE_SQL BLOB SUB_TYPE TEXT, REFRESH_SQL BLOB SUB_TYPE TEXT, "
            "KEY_FIELD VARCHAR(31), NAME_GENERATOR VARCHAR(31), DESCRIPTION VARCHAR(100))");
    // The statement text is broken by a lone line feed, yet is expected back as two lines that
    // each end in CR LF. The NULL columns must come back as texts without lines.
    Execute("INSERT INTO DVX$DATASETS_INFO VALUES (5, 'select * from LOG' || ASCII_CHAR(10) || "
            "'where ID > 0', 'update LOG set RULE = :RULE where ID = :OLD_ID', NULL, NULL, NULL, "
            "'ID', 'LOG_ID', 'Log rows')");
    EXPECT_TRUE(RepositoryExists(&db, 2));
    EXPECT_FALSE(RepositoryExists(&db, 1));
    TpDataSetInfo* info = DataSetInfoCollect().GetDataSetInfo(&db, 5);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->SelectSQL().Text(), "select * from LOG\r\nwhere ID > 0\r\n");
    EXPECT_EQ(info->UpdateSQL().Text(), "update LOG set RULE = :RULE where ID = :OLD_ID\r\n");
    EXPECT_EQ(info->InsertSQL().Count(), 0);
    EXPECT_EQ(info->KeyField(), "ID");
    EXPECT_EQ(info->NameGenerator(), "LOG_ID");
    EXPECT_EQ(info->Description(), "Log rows");
    EXPECT_EQ(DataSetInfoCollect().GetDataSetInfo(&db, 5), info);
    // With the table present, an unknown number gives an empty record. Null is kept for number 0
    // or no database.
    TpDataSetInfo* missing = DataSetInfoCollect().GetDataSetInfo(&db, 6);
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->SelectSQL().Count(), 0);
}

TEST_F(MetadataTest, AnOldRepositoryIsUpgraded) {
    Execute("CREATE TABLE DVX$FIELDS_INFO (TABLE_NAME VARCHAR(31), FIELD_NAME VARCHAR(31), "
            "DISPLAY_LABEL VARCHAR(50))");
    Execute("INSERT INTO DVX$FIELDS_INFO VALUES ('META', 'QTY', 'Old label')");
    // Reading this info is what triggers the upgrade, so the system table counts have to come
    // after it. The old row was written before there were triggers and has no stamp, hence version
    // 0.
    TpDVXTableInfo& info = Info("META");
    EXPECT_EQ(info.RepositoryVersion(), 0);
    EXPECT_EQ(info.FieldInfoByName("QTY")->DisplayLabel(), "Old label");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = "
                    "'DVX$FIELDS_INFO' AND RDB$FIELD_NAME IN ('DVX$VERSION', 'DISPLAY_WIDTH')"),
              2);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME STARTING WITH "
                    "'DVX$FIELDS_INFO_B'"),
              2);
    Execute("INSERT INTO DVX$FIELDS_INFO (TABLE_NAME, FIELD_NAME) VALUES ('META_VIEW', 'K1')");
    // The new insert trigger fired for this row and drew the first number, 1, from the generator
    // made by the upgrade.
    EXPECT_EQ(Info("META_VIEW").RepositoryVersion(), 1);
}

TEST_F(MetadataTest, OnlyAnUnknownColumnUpgradesTheRepository) {
    // A repository whose table names are numbers: the version query fails converting the
    // name, which is no reason to change the repository.
    Execute("CREATE TABLE DVX$FIELDS_INFO (TABLE_NAME INTEGER, FIELD_NAME VARCHAR(31), "
            "DISPLAY_LABEL VARCHAR(50), DVX$VERSION INTEGER)");
    Execute("INSERT INTO DVX$FIELDS_INFO (TABLE_NAME, FIELD_NAME, DISPLAY_LABEL) VALUES "
            "(1, 'QTY', 'Unused label')");
    TpDVXTableInfo& info = Info("META");
    // The failed version query costs the repository settings but not the table: the version is 0,
    // no field is marked, and all 11 columns are still read.
    EXPECT_EQ(info.RepositoryVersion(), 0);
    EXPECT_FALSE(info.FieldInfoByName("QTY")->InRepository());
    EXPECT_EQ(info.FieldCount(), 11);
    // An upgrade would have created this generator and added DISPLAY_WIDTH, so two counts of zero
    // show that none was run.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM RDB$GENERATORS WHERE RDB$GENERATOR_NAME = "
                    "'DVX$FIELD_INFO_VERSION'"),
              0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = "
                    "'DVX$FIELDS_INFO' AND RDB$FIELD_NAME = 'DISPLAY_WIDTH'"),
              0);
}

TEST_F(MetadataTest, ThePresenceOfTheRepositoryIsAskedPerConnection) {
    EXPECT_FALSE(RepositoryExists(&db, 1));
    CreateRepository();
    // The repository exists by now, but the first answer still stands; closing and opening the
    // connection is what discards it.
    EXPECT_FALSE(RepositoryExists(&db, 1));
    db.Close();
    db.Open();
    EXPECT_TRUE(RepositoryExists(&db, 1));
}

} // namespace
