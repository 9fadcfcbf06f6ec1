// Statements written from AutoUpdateOptions: the four kinds for ORDERS over several selects
// (keys last first, a computed first column, a joined key, dialect 3 names, GROUP BY), the
// error when no key is left, the keys taken at open, and what the per-row texts of
// UpdateOnlyModifiedFields send to the server.
#include <gtest/gtest.h>

#include <string>

#include "OrdersTestSupport.h"
#include "dbclient/StrUtil.h"

namespace {

// TOTAL is absent because it is computed and cannot be written. The text has no line break at its
// end; read back from a statement property it gains "\r\n", which the tests then add.
const std::string kUpdateAll = "Update ORDERS Set\r\n     ID=?NEW_ID,\r\n     NAME=?NEW_NAME,\r\n"
                               "     QTY=?NEW_QTY\r\nwhere ORDERS.ID=?OLD_ID";
const std::string kInsertAll = "Insert into ORDERS(\r\n     ID,\r\n     NAME,\r\n     QTY\r\n)\r\n"
                               "values (\r\n     ?NEW_ID,\r\n     ?NEW_NAME,\r\n     ?NEW_QTY\r\n)";

class GeneratedStatements : public OrdersTest {
protected:
    void SetUp() override { shared->ResetOrders({{1, "one", 1}, {2, "two", 2}, {3, "three", 3}}); }
    void TearDown() override {
        // The setting belongs to the database shared by the suite, so it is put back here, where a
        // failed test passes too.
        shared->db->SetUpperOldNames(false);
        OrdersTest::TearDown();
    }

    // An open data set over `select` that generates its statements for ORDERS (UPDATE and
    // INSERT at each post).
    void OpenPerRow(const std::string& select) {
        // The generation has to be set up before Open, which already writes the DELETE text.
        ds = shared->NewDataSet(select);
        GenerateStatementsPerRow(*ds);
        ds->Open();
    }
    std::string Committed(const std::string& sql) { return std::to_string(shared->Committed(sql)); }
};

TEST_F(GeneratedStatements, TextsOfTheFourKinds) {
    // `keys` is the list as a caller would pass it, with unknown names, blanks or fields of
    // another table; `expected` is compared character for character, line breaks included.
    struct Case {
        const char* what;
        const char* select;
        const char* keys;
        bool upperOldNames;
        TModifySQLKind kind;
        std::string expected;
    };
    const char* all = "select * from ORDERS";
    // CITY comes from CUSTOMERS, so for ORDERS it must drop out of both the Set list and the key
    // condition.
    const char* join = "select o.ID, o.NAME, c.CITY from ORDERS o join CUSTOMERS c on c.ID = o.ID";
    // The column is QTY but the field is named Qty. The text therefore sets QTY from a parameter
    // named after the field, quoted as a whole to keep its case; with UpperOldNames it becomes
    // plain NEW_QTY.
    const char* mixed = "select ID, QTY as \"Qty\" from ORDERS";
    // Keys are worked through from the end, so "ID;NAME" puts NAME first in the condition. For the
    // grouped select the refresh condition has to go in before the group by, not at the end of the
    // text.
    const Case cases[] = {
        {"update", all, "ID", false, mkUpdate, kUpdateAll},
        {"insert", all, "ID", false, mkInsert, kInsertAll},
        {"delete", all, "ID", false, mkDelete, "Delete from ORDERS\r\nwhere ORDERS.ID=?OLD_ID"},
        {"refresh", all, "ID", false, mkRefresh,
         "select * from ORDERS\r\n WHERE \r\n    ORDERS.ID=?OLD_ID"},
        {"two keys, the last first", all, "ID;NAME", false, mkDelete,
         "Delete from ORDERS\r\nwhere ORDERS.NAME=?OLD_NAME and ORDERS.ID=?OLD_ID"},
        {"unknown key names are passed over", all, "NOPE; ID ", false, mkDelete,
         "Delete from ORDERS\r\nwhere ORDERS.ID=?OLD_ID"},
        {"a computed first field (update)", "select TOTAL, ID, NAME, QTY from ORDERS", "ID", false,
         mkUpdate, kUpdateAll},
        {"a computed first field (insert)", "select TOTAL, ID, NAME, QTY from ORDERS", "ID", false,
         mkInsert, kInsertAll},
        {"a key of the joined table", join, "CITY;ID", false, mkUpdate,
         "Update ORDERS Set\r\n     ID=?NEW_ID,\r\n     NAME=?NEW_NAME\r\nwhere ORDERS.ID=?OLD_ID"},
        {"a mixed-case field in dialect 3", mixed, "ID", false, mkUpdate,
         "Update ORDERS Set\r\n     ID=?NEW_ID,\r\n     QTY=?\"NEW_Qty\"\r\nwhere "
         "ORDERS.ID=?OLD_ID"},
        {"a mixed-case field with UpperOldNames", mixed, "ID", true, mkUpdate,
         "Update ORDERS Set\r\n     ID=?NEW_ID,\r\n     QTY=?NEW_QTY\r\nwhere ORDERS.ID=?OLD_ID"},
        {"refresh of a grouped select", "select ID, NAME, QTY from ORDERS group by ID, NAME, QTY",
         "ID", false, mkRefresh,
         "select ID, NAME, QTY from ORDERS  WHERE \r\n    ORDERS.ID=?OLD_ID\r\n    group by ID, "
         "NAME, QTY\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set before the data set is made and opened, and given in every case, so that no case
        // inherits it from the one before.
        shared->db->SetUpperOldNames(c.upperOldNames);
        ds = shared->NewDataSet(c.select);
        ds->Open();
        std::string text;
        ds->GenerateModifySQL("ORDERS", c.keys, text, c.kind);
        EXPECT_EQ(text, c.expected);
        delete ds;
        // Cleared after the delete, so that TearDown does not meet a deleted data set if a later
        // case ends early.
        ds = nullptr;
    }
}

TEST_F(GeneratedStatements, GeneratedTextsRunOnTheServer) {
    // A grouped select re-reads its row through the generated refresh text.
    ds = shared->NewDataSet("select ID, NAME, QTY from ORDERS group by ID, NAME, QTY");
    ds->Open();
    std::string refresh;
    ds->GenerateModifySQL("ORDERS", "ID", refresh, mkRefresh);
    ds->RefreshSQL().SetText(refresh);
    ASSERT_TRUE(GoToId(*ds, 2));
    // Changes the row behind the data set's back: "changed" can then reach the field only through
    // the generated refresh text.
    shared->Execute("UPDATE ORDERS SET NAME = 'changed' WHERE ID = 2");
    ds->Refresh();
    EXPECT_EQ(ds->FieldByName("NAME")->AsString(), "changed");
    delete ds;

    // The four texts written at open edit, insert and delete rows.
    ds = shared->NewDataSet("select * from ORDERS order by ID");
    // Table and rewriting are set before Open, which finds the key fields itself and writes the
    // statements.
    ds->AutoUpdateOptions().SetUpdateTableName("ORDERS");
    ds->AutoUpdateOptions().SetAutoReWriteSqls(true);
    ds->Open();
    EXPECT_EQ(ds->AutoUpdateOptions().KeyFields(), "ID") << "the primary key";
    EXPECT_EQ(ds->UpdateSQL().Text(), kUpdateAll + "\r\n");
    ASSERT_TRUE(GoToId(*ds, 2));
    ds->Edit();
    ds->FieldByName("NAME")->SetAsString("deux");
    ds->Post();
    ds->Append();
    // NAME is left empty and still goes out with the insert, since the text written at open lists
    // the same columns for all rows.
    ds->FieldByName("ID")->SetAsInteger(4);
    ds->FieldByName("QTY")->SetAsInteger(40);
    ds->Post();
    ASSERT_TRUE(GoToId(*ds, 1));
    ds->Delete();
    shared->tr->Commit();
    EXPECT_EQ(Committed("select count(*) from ORDERS where ID = 2 and NAME = 'deux'"), "1");
    EXPECT_EQ(Committed("select count(*) from ORDERS where ID = 4 and QTY = 40"), "1");
    // Three rows at the start, one added and one deleted.
    EXPECT_EQ(Committed("select count(*) from ORDERS"), "3");
}

TEST_F(GeneratedStatements, NoUsableKeyRaisesAndNoKnownKeyLeavesTheText) {
    ds = shared->NewDataSet(
        "select o.ID, o.NAME, c.CITY from ORDERS o join CUSTOMERS c on c.ID = o.ID");
    ds->Open();
    std::string text = "kept";
    // No field is called NOPE, so no key is known at all: the call returns quietly and leaves the
    // text alone.
    ds->GenerateModifySQL("ORDERS", "NOPE", text, mkDelete);
    EXPECT_EQ(text, "kept");
    try {
        // CITY is a field of the data set but not of ORDERS. Here a key was found and none is
        // usable, which raises; the caller's text stays as it was in this case too.
        ds->GenerateModifySQL("ORDERS", "CITY", text, mkDelete);
        ADD_FAILURE() << "generated " << text;
    } catch (const Exception& error) {
        EXPECT_STREQ(error.what(), "dm.ds: unable to generate DeleteSQL because fields for "
                                   "\"ORDERS\" do not exist in dataset.");
    }
    EXPECT_EQ(text, "kept");
}

TEST_F(GeneratedStatements, KeysFallBackToEveryFieldWhenThePrimaryKeyHasNoField) {
    shared->db->SetUpperOldNames(true);
    ds = shared->NewDataSet("select * from ORDERS");
    ds->Open();
    EXPECT_EQ(ds->PrimaryKeyFieldNames("ORDERS"), "ID");
    // The name is compared with its case, so "orders" matches no field's origin and yields no key.
    // The second data set below uses this to force the fallback.
    EXPECT_EQ(ds->PrimaryKeyFieldNames("orders"), "") << "no field comes from orders.ID";
    delete ds;

    ds = shared->NewDataSet("select * from ORDERS");
    TAutoUpdateOptions& options = ds->AutoUpdateOptions();
    options.SetUpdateTableName("orders");
    options.SetAutoReWriteSqls(true);
    // Set before Open to show that rewriting fills the empty statements and leaves this one.
    ds->InsertSQL().SetText("insert into ORDERS (ID) values (:ID)");
    ds->Open();
    // Without a primary key the whole row identifies itself, the computed TOTAL included: it
    // cannot be written but can be compared. The condition lists the four from last to first.
    EXPECT_EQ(options.KeyFields(), "ID;NAME;QTY;TOTAL");
    EXPECT_EQ(ds->DeleteSQL().Text(), "Delete from ORDERS\r\nwhere ORDERS.TOTAL=?OLD_TOTAL and "
                                      "ORDERS.QTY=?OLD_QTY and ORDERS.NAME=?OLD_NAME and "
                                      "ORDERS.ID=?OLD_ID\r\n");
    EXPECT_EQ(ds->InsertSQL().Text(), "insert into ORDERS (ID) values (:ID)\r\n")
        << "a text is kept without CanChangeSQLs";
}

TEST_F(GeneratedStatements, PerRowTextsNameTheChangedColumnsOnly) {
    OpenPerRow("select * from ORDERS order by ID");
    // The DELETE depends on the key alone and can be written at open; the UPDATE depends on which
    // columns a row changed.
    EXPECT_EQ(ds->DeleteSQL().Text(), "Delete from ORDERS\r\nwhere ORDERS.ID=?OLD_ID\r\n");
    EXPECT_TRUE(IsEmptyStrings(ds->UpdateSQL())) << "written at each post";
    const std::int64_t updates = shared->UpdateCount();

    ds->Edit();
    // Assigns the value that is already there: the comparison is by value, so this does not count
    // as a change.
    ds->FieldByName("NAME")->SetAsString("one");
    ds->Post();
    EXPECT_EQ(ds->UpdateSQL().Text(), "No Action\r\n");
    EXPECT_EQ(shared->UpdateCount(), updates) << "an unchanged row reaches no server";

    struct Case {
        const char* field;
        int id;
        std::string expected;
    };
    // The second case changes another column in another row, so a column left over from the first
    // text would show.
    const Case cases[] = {
        {"QTY", 1, "Update ORDERS Set\r\n     QTY=?NEW_QTY\r\nwhere ORDERS.ID=?OLD_ID\r\n"},
        {"NAME", 2, "Update ORDERS Set\r\n     NAME=?NEW_NAME\r\nwhere ORDERS.ID=?OLD_ID\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        ASSERT_TRUE(GoToId(*ds, c.id));
        ds->Edit();
        // "50" suits both cases, as a number for QTY and as text for NAME.
        ds->FieldByName(c.field)->SetAsString("50");
        ds->Post();
        EXPECT_EQ(ds->UpdateSQL().Text(), c.expected);
    }
    // One statement for each of the two cases; the unchanged row before them added none.
    EXPECT_EQ(shared->UpdateCount(), updates + 2);
    shared->tr->Commit();
    // The column that was not named must keep its value: NAME 'one' in row 1, QTY 2 in row 2.
    EXPECT_EQ(Committed("select count(*) from ORDERS where ID = 1 and QTY = 50 and NAME = 'one'"),
              "1");
    EXPECT_EQ(Committed("select count(*) from ORDERS where ID = 2 and QTY = 2 and NAME = '50'"),
              "1");
}

TEST_F(GeneratedStatements, PerRowInsertsLeaveNullColumnsToTheServerDefaults) {
    ds = shared->NewDataSet("select * from ORDERS order by ID");
    // The client would otherwise fill the defaults itself.
    ds->SetPrepareOptions(ds->PrepareOptions() - TpPrepareOptions{pfImportDefaultValues});
    GenerateStatementsPerRow(*ds);
    ds->Open();

    // Nothing is set, so no column is left to name and the text falls back to DEFAULT VALUES. The
    // key comes from the server as well.
    ds->Append();
    ds->Post();
    EXPECT_EQ(ds->InsertSQL().Text(), "Insert into ORDERS DEFAULT VALUES\r\n");
    ds->Append();
    ds->FieldByName("NAME")->SetAsString("named");
    ds->Post();
    EXPECT_EQ(ds->InsertSQL().Text(),
              "Insert into ORDERS(\r\n     NAME\r\n)\r\nvalues (\r\n     ?NEW_NAME\r\n)\r\n");
    shared->tr->Commit();
    // 'none' and 7 are the server's defaults. A column named with a NULL value would have been
    // stored as NULL, which is why empty columns are left out of the text.
    EXPECT_EQ(Committed("select count(*) from ORDERS where ID > 3 and NAME = 'none' and QTY = 7"),
              "1");
    EXPECT_EQ(Committed("select count(*) from ORDERS where ID > 3 and NAME = 'named' and QTY = 7"),
              "1");
}

} // namespace
