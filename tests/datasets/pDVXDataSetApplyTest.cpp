// Applying cached updates: the statements in cache order and the statuses afterwards, rows
// that send nothing, the decisions of OnUpdateRecord and OnUpdateError, refused kinds, an
// apply that stops half way and the next one, the automatic apply of AutoCommit, and the
// per-row texts of UpdateOnlyModifiedFields.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "OrdersTestSupport.h"
#include "tests/dbclient/DatabaseTestSupport.h"

namespace {

// Each test starts from three committed rows and an open data set in cached-updates mode with
// hand-written statements. Change, Add and Remove fill the cache, ApplyCachedUpdates sends it
// through "tr", and MarkRowsApplied then clears the statuses. Sent shows which statements went
// out, ServerRows what "tr" sees, and Committed what the other attachment sees.
class ApplyUpdates : public OrdersTest {
protected:
    void SetUp() override {
        // The rows are committed on "other" before the data set opens, so its select already finds
        // them.
        shared->ResetOrders({{1, "one", 1}, {2, "two", 2}, {3, "three", 3}});
        ds = shared->NewDataSet("select * from ORDERS order by ID");
        ds->InsertSQL().SetText("insert into ORDERS (ID, NAME, QTY) values (:ID, :NAME, :QTY)");
        ds->UpdateSQL().SetText("update ORDERS set NAME = :NAME, QTY = :QTY where ID = :OLD_ID");
        ds->DeleteSQL().SetText("delete from ORDERS where ID = :OLD_ID");
        ds->RefreshSQL().SetText("select * from ORDERS where ID = :OLD_ID");
        ds->SetCachedUpdates(true);
        ds->Open();
        // The transaction is shared by the whole suite, so its list still holds statements of
        // earlier tests.
        shared->tr->executed.clear();
    }

    void Change(int id, const char* name) {
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_TRUE(GoToId(*ds, id));
        ds->Edit();
        ds->FieldByName("NAME")->SetAsString(name);
        ds->Post();
    }
    void Add(int id, const char* name) {
        ds->Append();
        ds->FieldByName("ID")->SetAsInteger(id);
        ds->FieldByName("NAME")->SetAsString(name);
        ds->Post();
    }
    void Remove(int id) {
        ASSERT_TRUE(GoToId(*ds, id));
        ds->Delete();
    }
    // The row statements the data set sent, by their first word.
    std::vector<std::string> Sent() {
        std::vector<std::string> words;
        for (const std::string& text : shared->tr->executed) {
            // The comparison is by letter case: the hand-written texts start in lower case and the
            // generated ones with a capital. Selects and an upper-case "DELETE" run by a handler
            // are left out.
            const std::string word = text.substr(0, text.find(' '));
            if (word == "insert" || word == "update" || word == "delete" || word == "Update" ||
                word == "Insert") {
                words.push_back(word);
            }
        }
        return words;
    }
    // (ID, NAME) of the rows as the update transaction sees them.
    std::vector<std::pair<int, std::string>> ServerRows() {
        std::vector<std::pair<int, std::string>> rows;
        TDVXQuery query;
        query.SetDatabase(shared->db);
        // Reading in "tr" shows rows that were applied but not yet committed.
        query.SetTransaction(shared->tr);
        // Executing does not fetch, so the first FetchNext in the loop delivers the first row
        // instead of skipping it.
        query.SetGoToFirstRecordOnExecute(false);
        query.SQL().SetText("select ID, NAME from ORDERS order by ID");
        query.ExecQuery();
        while (query.FetchNext() != nullptr) {
            rows.emplace_back(query.Fields(0).AsInteger(), query.Fields(1).AsString());
        }
        query.Close();
        return rows;
    }
    // (ID, update status) of the visible rows.
    std::vector<std::pair<int, TUpdateStatus>> VisibleRows() {
        std::vector<std::pair<int, TUpdateStatus>> rows;
        // The walk leaves the data set at Eof, so a test that needs a certain row afterwards has
        // to go to it again.
        for (ds->First(); !ds->Eof(); ds->Next()) {
            rows.emplace_back(ds->FieldByName("ID")->AsInteger(), ds->UpdateStatus());
        }
        return rows;
    }
};

using Rows = std::vector<std::pair<int, std::string>>;
using Statuses = std::vector<std::pair<int, TUpdateStatus>>;

TEST_F(ApplyUpdates, RowsGoInCacheOrderAndAreMarkedAppliedAfterwards) {
    // Inserting at the first row puts 4 ahead of 1, so the cache order is 4, 1, 2, 3 and the
    // insert is sent first.
    ds->First();
    ds->Insert();
    ds->FieldByName("ID")->SetAsInteger(4);
    ds->FieldByName("NAME")->SetAsString("four");
    ds->Post();
    Change(2, "deux");
    // With cusDeleted in the set, row 3 stays visible after its deletion and its usDeleted status
    // can be checked.
    ds->SetUpdateRecordTypes({cusUnmodified, cusModified, cusInserted, cusDeleted});
    Remove(3);
    EXPECT_EQ(ds->PendingUpdateCount(), 3);

    ds->ApplyCachedUpdates();
    EXPECT_EQ(Sent(), (std::vector<std::string>{"insert", "update", "delete"}));
    EXPECT_EQ(ServerRows(), (Rows{{1, "one"}, {2, "deux"}, {4, "four"}}));
    EXPECT_EQ(VisibleRows(),
              (Statuses{{4, usInserted}, {1, usUnmodified}, {2, usModified}, {3, usDeleted}}))
        << "the statuses stay until the rows are marked";

    // Applying sends the statements but keeps the statuses. Marking turns 4 and 2 into unmodified
    // rows and drops the deleted row 3, so the second apply below has nothing to send.
    ds->MarkRowsApplied();
    EXPECT_EQ(VisibleRows(), (Statuses{{4, usUnmodified}, {1, usUnmodified}, {2, usUnmodified}}));
    EXPECT_EQ(ds->PendingUpdateCount(), 0);
    EXPECT_FALSE(ds->UpdatesPending());
    shared->tr->executed.clear();
    ds->ApplyCachedUpdates();
    EXPECT_TRUE(Sent().empty());
}

TEST_F(ApplyUpdates, AnInsertDeletedAgainSendsNothing) {
    Add(5, "five");
    // Add leaves the new row active, so this deletes row 5, which the server has not received. The
    // insert and the delete cancel out.
    ds->Delete();
    ds->ApplyCachedUpdates();
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(ServerRows(), (Rows{{1, "one"}, {2, "two"}, {3, "three"}}));
}

TEST_F(ApplyUpdates, UpdateRecordHandlersSeeTheRowAndMayTakeItOver) {
    Add(4, "four");
    Change(2, "deux");
    Remove(3);
    std::vector<std::pair<TUpdateKind, int>> seen;
    ds->OnUpdateRecord = [&](TDataSet* dataSet, TUpdateKind kind, TDVXUpdateAction& action) {
        seen.emplace_back(kind, dataSet->FieldByName("ID")->AsInteger());
        // The action arrives as uaFail, so a handler must choose another one for the row to
        // succeed.
        EXPECT_EQ(action, uaFail);
        action = kind == ukModify ? uaSkip : uaApply;
    };
    ds->ApplyCachedUpdates();
    // The changes were made in the order 4, 2, 3, but the handler sees them in cache order, where
    // the appended row 4 is last.
    EXPECT_EQ(seen, (std::vector<std::pair<TUpdateKind, int>>{
                        {ukModify, 2}, {ukDelete, 3}, {ukInsert, 4}}));
    EXPECT_EQ(Sent(), (std::vector<std::string>{"delete", "insert"}));
    ds->MarkRowsApplied();
    ASSERT_TRUE(GoToId(*ds, 2));
    EXPECT_EQ(ds->UpdateStatus(), usUnmodified) << "skipped, and marked applied all the same";

    // A row the handler fails keeps its change, and the apply stops.
    Change(1, "uno");
    // An empty handler leaves uaFail in place, which raises client error 46.
    ds->OnUpdateRecord = [](TDataSet*, TUpdateKind, TDVXUpdateAction&) {};
    EXPECT_EQ(ClientError([this] { ds->ApplyCachedUpdates(); }), 46);
    ASSERT_TRUE(GoToId(*ds, 1));
    EXPECT_EQ(ds->UpdateStatus(), usModified);
    EXPECT_EQ(ds->PendingUpdateCount(), 1);
}

TEST_F(ApplyUpdates, AnUpdateRecordHandlerAllowsChangesWithoutStatements) {
    // The data set from SetUp has statement texts; this test needs one without them.
    delete ds;
    ds = shared->NewDataSet("select * from ORDERS order by ID");
    ds->SetCachedUpdates(true);
    ds->Open();
    // Without statements the data set is read-only until a handler is assigned. With uaApplied the
    // handler reports each of the three rows as done, so nothing is sent.
    EXPECT_FALSE(ds->CanModify());
    int handled = 0;
    ds->OnUpdateRecord = [&](TDataSet*, TUpdateKind, TDVXUpdateAction& action) {
        ++handled;
        action = uaApplied;
    };
    EXPECT_TRUE(ds->CanModify());
    Change(1, "uno");
    Add(9, "nine");
    Remove(2);
    ds->ApplyCachedUpdates();
    EXPECT_EQ(handled, 3);
    EXPECT_TRUE(Sent().empty());
}

TEST_F(ApplyUpdates, ErrorHandlersRetryAfterAFixOrAbort) {
    Change(2, "deux");
    Add(1, "again");
    int errors = 0;
    ds->OnUpdateError = [&](TDataSet* dataSet, EDVXError& error, TUpdateKind kind,
                            TDVXUpdateAction& action) {
        ++errors;
        EXPECT_EQ(kind, ukInsert);
        EXPECT_EQ(dataSet->FieldByName("NAME")->AsString(), "again");
        EXPECT_EQ(error.ErrorCode(), -803) << "a duplicate key";
        // The delete runs in the transaction that applies the updates, so the retried insert finds
        // key 1 free. That gives one update and two inserts, the first of which failed.
        ExecuteImmediate(*shared->tr, "DELETE FROM ORDERS WHERE ID = 1");
        action = uaRetry;
    };
    ds->ApplyCachedUpdates();
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(Sent(), (std::vector<std::string>{"update", "insert", "insert"}));
    EXPECT_EQ(ServerRows(), (Rows{{1, "again"}, {2, "deux"}, {3, "three"}}));
    ds->MarkRowsApplied();

    // Key 2 exists already, so this insert fails on each apply. The row stays pending after the
    // abort and after the server's error.
    Add(2, "twice");
    ds->OnUpdateError = [](TDataSet*, EDVXError&, TUpdateKind, TDVXUpdateAction& action) {
        action = uaAbort;
    };
    try {
        ds->ApplyCachedUpdates();
        ADD_FAILURE() << "applied";
    } catch (const EAbort& error) {
        // The message carries the names of the module and the data set, so renaming either one in
        // the fixture changes it.
        EXPECT_STREQ(error.what(), "User abort apply updates for dm. ds");
    }
    ds->OnUpdateError = nullptr;
    EXPECT_THROW(ds->ApplyCachedUpdates(), EDVXError) << "no handler: the server's error";
    EXPECT_EQ(ds->PendingUpdateCount(), 1);
}

TEST_F(ApplyUpdates, AKindNoLongerAllowedIsRefused) {
    Remove(3);
    // The deletion is already cached when its kind is taken away. The apply checks the kind before
    // sending, so error 47 comes with no statement and the change stays pending.
    ds->SetAllowedUpdateKinds({ukModify, ukInsert});
    EXPECT_EQ(ClientError([this] { ds->ApplyCachedUpdates(); }), 47);
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(ds->PendingUpdateCount(), 1);
    EXPECT_EQ(ServerRows().size(), 3u);
}

TEST_F(ApplyUpdates, AnApplyThatStopsTakesBackWhatItSent) {
    Change(1, "uno");
    Change(2, "dos");
    Change(3, "tres");
    Add(4, "cuatro");
    Add(5, "cinco");
    // The other user holds the third row: its UPDATE fails at once (nowait).
    shared->otherTr->StartTransaction();
    ExecuteImmediate(*shared->otherTr, "UPDATE ORDERS SET QTY = 30 WHERE ID = 3");
    EXPECT_THROW(ds->ApplyCachedUpdates(), EDVXError);
    // Rows 1 and 2 were updated and row 3 failed, so the inserts of 4 and 5 were not reached. The
    // two successful updates are undone as well, and all five changes stay pending.
    EXPECT_EQ(Sent(), (std::vector<std::string>{"update", "update", "update"}));
    EXPECT_EQ(ServerRows(), (Rows{{1, "one"}, {2, "two"}, {3, "three"}}));
    EXPECT_EQ(ds->PendingUpdateCount(), 5);

    // Releases the lock on row 3, so the same cache can be applied again from its start.
    shared->otherTr->Rollback();
    shared->tr->executed.clear();
    ds->ApplyCachedUpdates();
    EXPECT_EQ(Sent(), (std::vector<std::string>{"update", "update", "update", "insert", "insert"}));
    ds->MarkRowsApplied();
    // The second attachment sees the five names only after this commit.
    shared->tr->Commit();
    EXPECT_EQ(shared->Committed("select count(*) from ORDERS where NAME in ('uno', 'dos', "
                                "'tres', 'cuatro', 'cinco')"),
              5);
}

TEST_F(ApplyUpdates, AutoCommitAppliesAndCommitsEachPostAndDelete) {
    ds->SetAutoCommit(true);
    Change(1, "uno");
    // The test calls neither ApplyCachedUpdates nor MarkRowsApplied nor Commit: the Post did all
    // three. Since each change goes out on its own, Sent follows the order of the calls and not
    // the cache order.
    EXPECT_EQ(shared->Committed("select count(*) from ORDERS where ID = 1 and NAME = 'uno'"), 1);
    EXPECT_EQ(ds->UpdateStatus(), usUnmodified);
    EXPECT_EQ(ds->PendingUpdateCount(), 0);
    Remove(2);
    EXPECT_EQ(shared->Committed("select count(*) from ORDERS"), 2);
    Add(6, "six");
    EXPECT_EQ(shared->Committed("select count(*) from ORDERS where ID = 6"), 1);
    EXPECT_EQ(Sent(), (std::vector<std::string>{"update", "delete", "insert"}));
}

TEST_F(ApplyUpdates, GeneratedTextsNameEachRowsChangedColumns) {
    delete ds;
    ds = shared->NewDataSet("select * from ORDERS order by ID");
    // The options are set before Open, and no statement text is assigned by hand.
    GenerateStatementsPerRow(*ds);
    ds->SetCachedUpdates(true);
    ds->Open();
    Change(1, "uno");
    ASSERT_TRUE(GoToId(*ds, 2));
    ds->Edit();
    ds->FieldByName("QTY")->SetAsInteger(20);
    ds->Post();
    shared->tr->executed.clear();
    ds->ApplyCachedUpdates();
    // Row 1 changed only NAME and row 2 only QTY, so the two texts differ. New values use the
    // prefix NEW_, and the key is compared with its OLD_ value.
    EXPECT_EQ(shared->tr->Executed("Update"),
              (std::vector<std::string>{
                  "Update ORDERS Set\r\n     NAME=?NEW_NAME\r\nwhere ORDERS.ID=?OLD_ID",
                  "Update ORDERS Set\r\n     QTY=?NEW_QTY\r\nwhere ORDERS.ID=?OLD_ID"}));
    EXPECT_EQ(ServerRows(), (Rows{{1, "uno"}, {2, "two"}, {3, "three"}}));
}

} // namespace
