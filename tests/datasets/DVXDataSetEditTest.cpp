// Editing through given modify statements on a small table: insert, edit and delete reach
// the server, OLD_ and NEW_ parameters of a key edit, an insert in the middle and its
// cancel, refresh and its errors, "No Action", blank statements, the statuses kept under
// cached updates and the old version of an edited row.
#include <gtest/gtest.h>

#include <any>

#include "DataSetTestSupport.h"
#include "dbclient/dvx.h"
#include "platform/core/Exceptions.h"
#include "tests/dbclient/DatabaseTestSupport.h"

namespace {

// Each test starts with five fresh rows keyed 1 to 5 and a closed data set whose three modify
// statements are filled in. The table is made once for the suite, so tests may change rows freely
// but must leave the table itself alone.
class EditRows : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        shared = new DataSetDatabase();
        shared->Execute("CREATE TABLE PEOPLE (ID INTEGER NOT NULL PRIMARY KEY, "
                        "NAME VARCHAR(20), SALARY NUMERIC(9,2), BORN DATE, SEEN TIMESTAMP)");
    }
    static void TearDownTestSuite() {
        delete shared;
        shared = nullptr;
    }
    void SetUp() override {
        shared->Execute("DELETE FROM PEOPLE");
        // Row 2, for example, gets NAME 'name2', SALARY 200.25 and BORN 2000-01-02. The day is
        // built by putting a 0 before the key, so the loop must stay below 10.
        for (int id = 1; id <= 5; ++id) {
            shared->Execute("INSERT INTO PEOPLE VALUES (" + std::to_string(id) + ", 'name" +
                            std::to_string(id) + "', " + std::to_string(id * 100) +
                            ".25, '2000-01-0" + std::to_string(id) +
                            "', '2001-02-03 04:05:06.789')");
        }
        ds = shared->NewDataSet("select * from PEOPLE order by ID", "people");
        ds->InsertSQL().SetText("insert into PEOPLE (ID, NAME, SALARY, BORN, SEEN) "
                                "values (:ID, :NAME, :SALARY, :BORN, :SEEN)");
        // The new key comes from NEW_ID and the row is found by OLD_ID; with one parameter for
        // both, an edit of ID would look for a row that does not exist yet.
        ds->UpdateSQL().SetText("update PEOPLE set ID = :NEW_ID, NAME = :NAME, SALARY = "
                                ":SALARY, BORN = :BORN, SEEN = :SEEN where ID = :OLD_ID");
        ds->DeleteSQL().SetText("delete from PEOPLE where ID = :OLD_ID");
    }
    void TearDown() override {
        delete ds;
        // A test may leave the transaction already ended, so it is committed here on condition
        // that it still runs.
        if (shared->tr->Active()) {
            shared->tr->Commit();
        }
    }

    // Rows of PEOPLE meeting `condition`, as the data set's transaction sees them.
    static std::int64_t ServerCount(const std::string& condition) {
        if (!shared->tr->Active()) {
            shared->tr->StartTransaction();
        }
        // The cast must name the exact type held: std::any_cast throws for a plain int, so the
        // count has to arrive as a 64-bit integer.
        return std::any_cast<std::int64_t>(
            SelectValue(*shared->tr, "select count(*) from PEOPLE where " + condition));
    }

    // A failed ASSERT returns from GoTo alone, not from the calling test; later steps would then
    // act on whatever row is current, so read this failure first.
    void GoTo(int id) { ASSERT_TRUE(GoToId(*ds, id)) << "no row " << id; }

    static DataSetDatabase* shared;
    TestDataSet* ds = nullptr;
};

DataSetDatabase* EditRows::shared = nullptr;

TEST_F(EditRows, InsertEditAndDeleteReachTheServer) {
    ds->Open();
    GoTo(2);
    ds->Edit();
    ds->FieldByName("NAME")->SetAsString("changed");
    ds->FieldByName("SALARY")->SetAsFloat(12.5);
    ds->Post();
    EXPECT_EQ(ds->State(), dsBrowse);
    EXPECT_EQ(ds->UpdateStatus(), usUnmodified);
    // BORN and SEEN were not edited, yet the update statement writes them too. Checking them shows
    // that untouched fields are bound with their fetched values, down to the milliseconds.
    EXPECT_EQ(ServerCount("ID = 2 and NAME = 'changed' and SALARY = 12.5 and BORN = "
                          "'2000-01-02' and SEEN = '2001-02-03 04:05:06.789'"),
              1);

    ds->Append();
    ds->FieldByName("ID")->SetAsInteger(6);
    ds->FieldByName("NAME")->SetAsString("new");
    ds->Post();
    // SALARY was not assigned in the new row, so its parameter has to be bound as null.
    EXPECT_EQ(ServerCount("ID = 6 and NAME = 'new' and SALARY is null"), 1);
    EXPECT_EQ(ds->RecordCount(), 6);
    EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 6);

    GoTo(4);
    ds->Delete();
    EXPECT_EQ(ServerCount("ID = 4"), 0);
    EXPECT_EQ(ds->RecordCount(), 5);
    // Deleting row 4 makes the following row current, which is 5, not the one before it.
    EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 5);
    EXPECT_EQ(IntegerColumn(*ds, "ID"), (std::vector<int>{1, 2, 3, 5, 6}));
    EXPECT_EQ(ServerCount("1 = 1"), 5);
}

TEST_F(EditRows, AKeyEditBindsTheOldKeyAndLaterStatementsTheNewOne) {
    // The refresh binds OLD_ID on purpose: whether it finds the row after the key edit shows which
    // version of the row supplies the parameter.
    ds->RefreshSQL().SetText("select NAME from PEOPLE where ID = :OLD_ID");
    ds->Open();
    GoTo(2);
    ds->Edit();
    ds->FieldByName("ID")->SetAsInteger(20);
    ds->Post();
    // The where clause was bound with 2 and the set clause with 20, so the same row moved to the
    // new key and kept its name.
    EXPECT_EQ(ServerCount("ID = 2"), 0);
    EXPECT_EQ(ServerCount("ID = 20 and NAME = 'name2'"), 1);

    // The old version after the post is the posted row: a refresh and a delete use key 20.
    ExecuteImmediate(*shared->tr, "update PEOPLE set NAME = 'outside' where ID = 20");
    ds->Refresh();
    EXPECT_EQ(ds->FieldByName("NAME")->AsString(), "outside");
    ds->Delete();
    EXPECT_EQ(ServerCount("ID = 20"), 0);
    // Five rows at the start less the one deleted under key 20.
    EXPECT_EQ(ServerCount("1 = 1"), 4);
}

TEST_F(EditRows, AnInsertInTheMiddleShiftsRowsAndCancelPutsThemBack) {
    ds->Open();
    GoTo(3);
    ds->Insert();
    ds->FieldByName("ID")->SetAsInteger(100);
    // Insert opened a place before row 3. Cancel has to close it again, so that row 3 is current
    // at position 3 and no trace of key 100 is left.
    ds->Cancel();
    EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 3);
    EXPECT_EQ(ds->RecNo(), 3);
    EXPECT_EQ(IntegerColumn(*ds, "ID"), (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(ds->RecordCount(), 5);

    GoTo(3);
    ds->Insert();
    ds->FieldByName("ID")->SetAsInteger(100);
    ds->FieldByName("NAME")->SetAsString("middle");
    ds->Post();
    EXPECT_EQ(ds->RecNo(), 3);
    EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 100);
    // The new row takes position 3 and rows 3, 4 and 5 move down by one. The local order is not
    // sorted again by the select's "order by ID", so 100 stays between 2 and 3.
    EXPECT_EQ(IntegerColumn(*ds, "ID"), (std::vector<int>{1, 2, 100, 3, 4, 5}));

    // Rows after the new one are bound by their own keys.
    GoTo(4);
    // Row 4 now stands at position 5. The update must take its parameters from the shifted row,
    // not from the one that held this position before.
    ds->Edit();
    ds->FieldByName("NAME")->SetAsString("four");
    ds->Post();
    EXPECT_EQ(ServerCount("ID = 4 and NAME = 'four'"), 1);
    EXPECT_EQ(ServerCount("ID = 100 and NAME = 'middle'"), 1);
}

TEST_F(EditRows, RefreshRereadsTheRowOrHidesAVanishedOne) {
    ds->Open();
    GoTo(2);
    // No RefreshSQL has been set yet, and refreshing without one is an error with code 48.
    EXPECT_EQ(ClientError([&] { ds->Refresh(); }), 48);

    // This text leaves out BORN, so a refresh may replace NAME and SALARY but must keep the
    // fetched date, shown below as 02.01.2000 for 2000-01-02.
    ds->RefreshSQL().SetText("select NAME, SALARY from PEOPLE where ID = :ID");
    ExecuteImmediate(*shared->tr, "update PEOPLE set NAME = 'fresh', SALARY = 1 where ID = 2");
    ds->Refresh();
    EXPECT_EQ(ds->FieldByName("NAME")->AsString(), "fresh");
    EXPECT_EQ(ds->FieldByName("SALARY")->AsFloat(), 1.0);
    EXPECT_EQ(ds->FieldByName("BORN")->AsString(), "02.01.2000");

    ExecuteImmediate(*shared->tr, "delete from PEOPLE where ID = 2");
    ds->Refresh();
    // By default a row that the refresh no longer finds stays in view with its old values; the
    // option set next is what hides it.
    EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 2) << "without poRefreshDeletedRecord";
    ds->SetOptions(ds->Options() + TpDVXDsOptions{poRefreshDeletedRecord});
    ds->Refresh();
    // With row 2 hidden the next visible row becomes current, and the record count drops from 5 to
    // 4.
    EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 3);
    EXPECT_EQ(IntegerColumn(*ds, "ID"), (std::vector<int>{1, 3, 4, 5}));
    EXPECT_EQ(ds->RecordCount(), 4);
}

TEST_F(EditRows, NoActionPostsNothing) {
    // The second line is a working update, so a row named 'local' on the server would mean that
    // the first line had been ignored.
    ds->UpdateSQL().SetText("No Action\r\nupdate PEOPLE set NAME = :NAME where ID = :OLD_ID");
    ds->Open();
    GoTo(2);
    ds->Edit();
    ds->FieldByName("NAME")->SetAsString("local");
    ds->Post();
    // Post ends normally and the edited value stays in the local row, although the server keeps
    // 'name2'.
    EXPECT_EQ(ds->State(), dsBrowse);
    EXPECT_EQ(ds->FieldByName("NAME")->AsString(), "local");
    EXPECT_EQ(ServerCount("NAME = 'local'"), 0);
    EXPECT_EQ(ServerCount("ID = 2 and NAME = 'name2'"), 1);
}

TEST_F(EditRows, AnEmptyModifyingTextRefusesSilentlyBeforeAnyChange) {
    ds->UpdateSQL().Clear();
    ds->Open();
    GoTo(2);
    // Edit is refused with EAbort before the state changes, so the write to the field that follows
    // meets a data set still in browse state and is refused with code 42.
    EXPECT_THROW(ds->Edit(), EAbort);
    EXPECT_EQ(ds->State(), dsBrowse);
    EXPECT_EQ(ClientError([&] { ds->FieldByName("NAME")->SetAsString("x"); }), 42);
    ds->DeleteSQL().Clear();
    EXPECT_THROW(ds->Delete(), EAbort);
    EXPECT_EQ(IntegerColumn(*ds, "ID"), (std::vector<int>{1, 2, 3, 4, 5}));
}

// A data set that claims it may modify whatever its texts say, as a descendant that
// generates its statements does.
class PermissiveDataSet : public TestDataSet {
public:
    using TestDataSet::TestDataSet;

protected:
    // Lets Edit pass the check that stops it in the test above, so that a missing statement is
    // first noticed when the row is posted.
    bool EditAllowed() override { return true; }
    bool InsertAllowed() override { return true; }
};

TEST_F(EditRows, ABlankStatementIsAnErrorAndTheRowKeepsItsState) {
    auto* blank = new PermissiveDataSet(&shared->module);
    blank->SetDatabase(shared->db);
    blank->SelectSQL().SetText("select * from PEOPLE order by ID");
    blank->DeleteSQL().SetText("delete from PEOPLE where ID = :OLD_ID");
    blank->Open();
    blank->Next();
    blank->Edit();
    blank->FieldByName("NAME")->SetAsString("lost?");
    // UpdateSQL was left unset, so Post fails with 46. The data set stays in edit state with the
    // row marked modified, and the user can still cancel without losing the fetched values.
    EXPECT_EQ(ClientError([&] { blank->Post(); }), 46);
    EXPECT_EQ(blank->State(), dsEdit);
    EXPECT_EQ(blank->UpdateStatus(), usModified);
    blank->Cancel();
    EXPECT_EQ(blank->FieldByName("NAME")->AsString(), "name2");

    blank->Append();
    blank->FieldByName("ID")->SetAsInteger(7);
    // The missing insert statement has its own code, 44, and likewise leaves the insert open.
    EXPECT_EQ(ClientError([&] { blank->Post(); }), 44);
    EXPECT_EQ(blank->State(), dsInsert);
    blank->Cancel();
    EXPECT_EQ(IntegerColumn(*blank, "ID"), (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(ServerCount("ID = 7 or NAME = 'lost?'"), 0);
    // TearDown deletes ds alone, so this second data set is removed by the test.
    delete blank;
}

TEST_F(EditRows, AServerErrorLeavesTheInsertOpenAndCancelClosesTheGap) {
    ds->Open();
    GoTo(3);
    ds->Insert();
    ds->FieldByName("ID")->SetAsInteger(1); // the key exists
    // The duplicate key is found by the server, so the error is an EDVXInterBaseError and not the
    // client error of the other refusals.
    EXPECT_THROW(ds->Post(), EDVXInterBaseError);
    EXPECT_EQ(ds->State(), dsInsert);
    ds->Cancel();
    // The row inserted before 3 was already part of the local order; Cancel takes it out and the
    // rows after it close up.
    EXPECT_EQ(IntegerColumn(*ds, "ID"), (std::vector<int>{1, 2, 3, 4, 5}));
}

TEST_F(EditRows, CachedUpdatesMarkRowsAndSendNothing) {
    ds->SetCachedUpdates(true);
    ds->Open();
    // Setting the value it already has is accepted even on an open data set, with -1 as the result
    // when no client error is raised. A real change while open gives 28, as the end of this test
    // shows.
    EXPECT_EQ(ClientError([&] { ds->SetCachedUpdates(true); }), -1) << "same value";
    GoTo(2);

    // The steps build on each other: each acts on the row that the one before left current, so
    // their order matters. The pending number counts changed rows, not edits: the second edit of
    // row 2 keeps it at 1, and editing the inserted row keeps it at 2.
    struct Step {
        const char* what;
        std::function<void()> action;
        TCachedUpdateStatus status;
        TUpdateStatus kind;
        int pending;
    };
    const Step steps[] = {
        {"first edit",
         [&] {
             ds->Edit();
             ds->FieldByName("NAME")->SetAsString("one");
             ds->Post();
         },
         cusModified, usModified, 1},
        {"second edit",
         [&] {
             ds->Edit();
             ds->FieldByName("NAME")->SetAsString("two");
             ds->Post();
         },
         cusModified, usModified, 1},
        {"insert",
         [&] {
             ds->Append();
             ds->FieldByName("ID")->SetAsInteger(9);
             ds->Post();
         },
         cusInserted, usInserted, 2},
        {"edit of the inserted row",
         [&] {
             ds->Edit();
             ds->FieldByName("NAME")->SetAsString("nine");
             ds->Post();
         },
         cusInserted, usInserted, 2},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.action();
        EXPECT_EQ(ds->CachedStatus(), step.status);
        EXPECT_EQ(ds->UpdateStatus(), step.kind);
        EXPECT_EQ(ds->PendingUpdateCount(), step.pending);
        EXPECT_TRUE(ds->UpdatesPending());
    }

    ds->Delete(); // the inserted row: uninserted, one pending change less
    EXPECT_EQ(ds->PendingUpdateCount(), 1);
    GoTo(4);
    ds->Delete();
    EXPECT_EQ(ds->PendingUpdateCount(), 2);
    EXPECT_EQ(IntegerColumn(*ds, "ID"), (std::vector<int>{1, 2, 3, 5}));

    // The filter shows rows by status, which makes the otherwise hidden ones reachable: 4 was
    // fetched and then deleted, 9 was inserted and then deleted.
    ds->SetUpdateRecordTypes({cusDeleted, cusUninserted});
    EXPECT_EQ(IntegerColumn(*ds, "ID"), (std::vector<int>{4, 9}));

    // Posting an edit of the uninserted row makes it inserted again.
    ds->SetUpdateRecordTypes({cusUninserted});
    ASSERT_EQ(ds->FieldByName("ID")->AsInteger(), 9);
    ds->Edit();
    ds->FieldByName("NAME")->SetAsString("back");
    ds->Post();
    EXPECT_EQ(ds->CachedStatus(), cusInserted);
    // Three rows are pending now: 2 is modified, 4 is deleted and 9 is inserted again.
    EXPECT_EQ(ds->PendingUpdateCount(), 3);
    ds->SetUpdateRecordTypes({cusUnmodified, cusModified, cusInserted});
    EXPECT_EQ(IntegerColumn(*ds, "ID"), (std::vector<int>{1, 2, 3, 5, 9}));
    EXPECT_EQ(ds->RecordCount(), 5) << "one deleted row of six";
    // Last lands on row 9, the inserted one, so this delete turns it back to uninserted.
    ds->Last();
    ds->Delete();
    ds->SetUpdateRecordTypes({cusDeleted, cusUninserted});
    EXPECT_EQ(IntegerColumn(*ds, "ID"), (std::vector<int>{4, 9}));
    ds->SetUpdateRecordTypes({cusModified});
    EXPECT_EQ(IntegerColumn(*ds, "ID"), (std::vector<int>{2}));
    EXPECT_EQ(ds->FieldByName("NAME")->AsString(), "two");
    // The old value is the one fetched, not 'one' from the first edit: a second edit under cached
    // updates must not replace the version kept for reverting.
    EXPECT_EQ(ds->FieldByName("NAME")->OldValue().AsString(), "name2");

    // None of the steps reached the server, which still has all five rows, the locally deleted 4
    // among them.
    EXPECT_EQ(ServerCount("NAME in ('one', 'two') or ID = 9"), 0);
    EXPECT_EQ(ServerCount("1 = 1"), 5);
    ds->CancelCachedUpdates();
    EXPECT_FALSE(ds->UpdatesPending());
    EXPECT_EQ(ds->PendingUpdateCount(), 0);
    ds->SetUpdateRecordTypes({cusUnmodified, cusModified, cusInserted});
    // Row 4 is back and row 2 has its fetched name, while the inserted row 9 is out of this view.
    EXPECT_EQ(IntegerColumn(*ds, "ID"), (std::vector<int>{1, 2, 3, 4, 5}));
    GoTo(2);
    EXPECT_EQ(ds->FieldByName("NAME")->AsString(), "name2");
    EXPECT_EQ(ds->CachedStatus(), cusUnmodified);
    ds->Close();
    EXPECT_EQ(ClientError([&] { ds->SetCachedUpdates(false); }), -1);
    ds->Open();
    EXPECT_EQ(ClientError([&] { ds->SetCachedUpdates(true); }), 28);
}

TEST_F(EditRows, AutoCommitCommitsASeparateUpdateTransaction) {
    TDVXTransaction writer;
    writer.SetDefaultDatabase(shared->db);
    writer.SetTimeoutAction(TACommit);
    ds->SetUpdateTransaction(&writer);
    ds->SetAutoCommit(true);
    ds->Open();
    GoTo(1);
    ds->Edit();
    ds->FieldByName("NAME")->SetAsString("committed");
    ds->Post();
    // The cursor runs in the other transaction, so ending this one completely does not close the
    // data set.
    EXPECT_FALSE(writer.Active()) << "a hard commit";
    EXPECT_TRUE(ds->Active());

    // The data set is deleted in TearDown, after the local writer is gone, so it must be pointed
    // back at the shared transaction before the test ends.
    ds->SetUpdateTransaction(shared->tr);
    ds->Edit();
    ds->FieldByName("NAME")->SetAsString("retained");
    ds->Post();
    // Reading and writing now share one transaction. A hard commit would close the data set, so
    // the automatic commit keeps the transaction and its cursor alive.
    EXPECT_TRUE(shared->tr->Active()) << "the read transaction commits retaining";
    EXPECT_TRUE(ds->Active());
    ds->Close();
    ds->SetUpdateTransaction(shared->tr);
}

} // namespace
