// Reverting cached updates, in the data set and in the extended one: one row by its status,
// all rows at once (consecutive edited rows among them), counts that only pending changes
// lower, switching CachedUpdates off, and refreshing rows with and without pending changes.
#include <gtest/gtest.h>

#include <any>
#include <functional>

#include "DataSetTestSupport.h"
#include "dbclient/dvx.h"
#include "tests/dbclient/DatabaseTestSupport.h"

namespace {

// true: the extended data set.
class CachedUpdates : public ::testing::TestWithParam<bool> {
protected:
    static void SetUpTestSuite() {
        shared = new DataSetDatabase();
        shared->Execute("CREATE TABLE ITEMS (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20))");
    }
    static void TearDownTestSuite() {
        delete shared;
        shared = nullptr;
    }
    void SetUp() override {
        shared->Execute("DELETE FROM ITEMS");
        for (int key = 1; key <= 6; ++key) {
            shared->Execute("INSERT INTO ITEMS VALUES (" + std::to_string(key) + ", 'name" +
                            std::to_string(key) + "')");
        }
        const char* select = "select * from ITEMS order by ID";
        if (GetParam()) {
            TestPDataSet* extended = shared->NewPDataSet(select, "items");
            status = [extended] { return extended->CachedStatus(); };
            ds = extended;
        } else {
            TestDataSet* plain = shared->NewDataSet(select, "items");
            status = [plain] { return plain->CachedStatus(); };
            ds = plain;
        }
        ds->InsertSQL().SetText("insert into ITEMS values (:ID, :NAME)");
        ds->UpdateSQL().SetText("update ITEMS set NAME = :NAME where ID = :OLD_ID");
        ds->DeleteSQL().SetText("delete from ITEMS where ID = :OLD_ID");
        ds->RefreshSQL().SetText("select * from ITEMS where ID = :OLD_ID");
        ds->SetCachedUpdates(true);
        ds->Open();
    }
    void TearDown() override {
        delete ds;
        if (shared->tr->Active()) {
            shared->tr->Commit();
        }
    }

    int Id() { return ds->FieldByName("ID")->AsInteger(); }
    std::string Name() { return ds->FieldByName("NAME")->AsString(); }

    void GoTo(int key) { ASSERT_TRUE(GoToId(*ds, key)) << "no row " << key; }

    void Rename(int key, const std::string& name) {
        GoTo(key);
        ds->Edit();
        ds->FieldByName("NAME")->SetAsString(name);
        ds->Post();
    }

    void Append(int key) {
        ds->Append();
        ds->FieldByName("ID")->SetAsInteger(key);
        ds->FieldByName("NAME")->SetAsString("new");
        ds->Post();
    }

    std::vector<std::string> Names() {
        std::vector<std::string> names;
        for (ds->First(); !ds->Eof(); ds->Next()) {
            names.push_back(std::to_string(Id()) + ":" + Name());
        }
        return names;
    }

    static const std::vector<std::string>& Fetched() {
        static const std::vector<std::string> names{"1:name1", "2:name2", "3:name3",
                                                    "4:name4", "5:name5", "6:name6"};
        return names;
    }

    static DataSetDatabase* shared;
    TDVXDataSet* ds = nullptr;
    std::function<TCachedUpdateStatus()> status;
};

DataSetDatabase* CachedUpdates::shared = nullptr;

TEST_P(CachedUpdates, RevertingOneRowByItsStatus) {
    // An edited row takes back its fetched values.
    Rename(2, "two");
    EXPECT_EQ(ds->PendingUpdateCount(), 1);
    ds->RevertRecord();
    EXPECT_EQ(Name(), "name2");
    EXPECT_EQ(status(), cusUnmodified);
    EXPECT_EQ(ds->UpdateStatus(), usUnmodified);
    EXPECT_EQ(ds->PendingUpdateCount(), 0);
    EXPECT_FALSE(ds->UpdatesPending());

    // Reverting a row with nothing pending leaves the count of the others alone.
    Rename(4, "four");
    GoTo(1);
    ds->RevertRecord();
    EXPECT_EQ(ds->PendingUpdateCount(), 1);
    EXPECT_TRUE(ds->UpdatesPending());
    GoTo(4);
    ds->RevertRecord();
    EXPECT_EQ(ds->PendingUpdateCount(), 0);

    // An inserted row deleted again is un-inserted and hidden; reverting brings it back.
    Append(9);
    EXPECT_EQ(ds->PendingUpdateCount(), 1);
    ds->Delete();
    EXPECT_EQ(ds->PendingUpdateCount(), 0);
    EXPECT_EQ(Names(), Fetched());
    ds->SetUpdateRecordTypes({cusUninserted});
    ASSERT_EQ(Id(), 9);
    ds->RevertRecord();
    EXPECT_EQ(status(), cusInserted);
    EXPECT_EQ(ds->PendingUpdateCount(), 1);
    ds->SetUpdateRecordTypes({cusUnmodified, cusModified, cusInserted});
    EXPECT_EQ(Names().back(), "9:new");

    // Reverting the inserted row takes it out of the view.
    ds->Last();
    ds->RevertRecord();
    EXPECT_EQ(Names(), Fetched());
    EXPECT_EQ(ds->PendingUpdateCount(), 0);

    // A deleted row comes back with its values.
    GoTo(3);
    ds->Delete();
    ds->SetUpdateRecordTypes({cusDeleted});
    EXPECT_EQ(Names(), (std::vector<std::string>{"3:name3"}));
    ds->RevertRecord();
    EXPECT_TRUE(ds->IsEmpty());
    EXPECT_EQ(ds->PendingUpdateCount(), 0);
    ds->SetUpdateRecordTypes({cusUnmodified, cusModified, cusInserted});
    EXPECT_EQ(Names(), Fetched());
    EXPECT_EQ(ds->RecordCount(), 6);

    // An edit under way is cancelled first.
    Rename(5, "five");
    ds->Edit();
    ds->FieldByName("NAME")->SetAsString("fifth");
    ds->RevertRecord();
    EXPECT_EQ(ds->State(), dsBrowse);
    EXPECT_EQ(Name(), "name5");
    EXPECT_EQ(ds->PendingUpdateCount(), 0);

    ds->Close();
    EXPECT_EQ(ClientError([this] { ds->RevertRecord(); }), 29);
}

TEST_P(CachedUpdates, CancellingEveryPendingChange) {
    Rename(2, "two");
    Rename(5, "five");
    Append(9);
    GoTo(3);
    ds->Delete();
    GoTo(4);
    EXPECT_EQ(ds->PendingUpdateCount(), 4);
    ds->CancelCachedUpdates();
    EXPECT_EQ(ds->PendingUpdateCount(), 0);
    EXPECT_FALSE(ds->UpdatesPending());
    // The extended data set keeps a current row that is still visible.
    EXPECT_EQ(Id(), GetParam() ? 4 : 1);
    EXPECT_EQ(Names(), Fetched());
    ds->SetUpdateRecordTypes({cusUninserted});
    EXPECT_EQ(Names(), (std::vector<std::string>{"9:new"}));
    ds->SetUpdateRecordTypes({cusModified, cusInserted, cusDeleted});
    EXPECT_TRUE(ds->IsEmpty());
}

// Reverted rows leave a view of changed rows; walking that view with Next skipped every
// second one.
TEST_P(CachedUpdates, ConsecutiveEditedRowsAreAllCancelled) {
    for (int key = 1; key <= 5; ++key) {
        Rename(key, "changed");
    }
    ds->Edit();
    ds->FieldByName("NAME")->SetAsString("edited");
    ds->CancelCachedUpdates();
    EXPECT_EQ(ds->State(), dsBrowse);
    EXPECT_EQ(ds->PendingUpdateCount(), 0);
    EXPECT_EQ(Names(), Fetched());
    ds->SetUpdateRecordTypes({cusModified});
    EXPECT_TRUE(ds->IsEmpty());
}

TEST_P(CachedUpdates, SwitchingCachedUpdatesOffRevertsThePendingChanges) {
    Rename(1, "one");
    Append(9);
    ds->SetCachedUpdates(false);
    EXPECT_FALSE(ds->CachedUpdates());
    EXPECT_EQ(Names(), Fetched());
}

TEST_P(CachedUpdates, RefreshKeepsPendingChanges) {
    Rename(2, "two");
    shared->Execute("UPDATE ITEMS SET NAME = 'server' WHERE ID IN (2, 3)");
    shared->tr->CommitRetaining();
    EXPECT_EQ(ClientError([this] { ds->Refresh(); }), 48);
    EXPECT_EQ(Name(), "two");
    EXPECT_EQ(status(), cusModified);
    EXPECT_EQ(ds->PendingUpdateCount(), 1);
    ds->RevertRecord();
    EXPECT_EQ(Name(), "name2");

    GoTo(3);
    ds->Refresh();
    EXPECT_EQ(Name(), "server");
    EXPECT_EQ(status(), cusUnmodified);

    // A row the server no longer has is hidden; no change becomes pending.
    Rename(1, "one");
    ds->SetOptions(ds->Options() + TpDVXDsOptions{poRefreshDeletedRecord});
    shared->Execute("DELETE FROM ITEMS WHERE ID = 3");
    shared->tr->CommitRetaining();
    GoTo(3);
    ds->Refresh();
    EXPECT_EQ(ds->PendingUpdateCount(), 1);
    EXPECT_EQ(Names(),
              (std::vector<std::string>{"1:one", "2:name2", "4:name4", "5:name5", "6:name6"}));
}

INSTANTIATE_TEST_SUITE_P(Both, CachedUpdates, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Extended" : "Plain";
                         });

} // namespace
