// Events of the data sets on LOG: hard and retaining ends of the read transaction (the
// application's write transaction closing its search set), the cache kept under cached
// updates, the end-scroll event on a fake clock, handlers that close the data set, control
// enabling and field changes.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "DataSetTestSupport.h"
#include "dbclient/dvx.h"
#include "platform/core/Timer.h"
#include "tests/dbclient/DatabaseTestSupport.h"

namespace {

// The table is filled once with 20 rows, and later tests count on that number, so no test may
// commit an insert or a delete. Although named update, the transaction is the one the data set
// reads in, which is why ending it affects the open set.
class DataSetEvents : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        shared = new DataSetDatabase();
        shared->FillLog(20);
    }
    static void TearDownTestSuite() {
        delete shared;
        shared = nullptr;
    }
    void SetUp() override {
        // As the application's write transaction, in which its search set runs.
        update = new TDVXTransaction(&shared->module);
        update->SetName("wUpdate");
        update->TRParams().SetText("write\r\nread_committed\r\nrec_version\r\nnowait");
        update->SetTimeoutAction(TARollback);
        update->SetDefaultDatabase(shared->db);
        ds = shared->NewPDataSet("SELECT * FROM LOG ORDER BY ID", "fdsSearch");
        ds->SetTransaction(update);
    }
    void TearDown() override {
        // The data set refers to the transaction, so it is deleted first.
        delete ds;
        delete update;
        if (shared->tr->Active()) {
            shared->tr->Commit();
        }
    }

    static DataSetDatabase* shared;
    TDVXTransaction* update = nullptr;
    TestPDataSet* ds = nullptr;
};

DataSetDatabase* DataSetEvents::shared = nullptr;

TEST_F(DataSetEvents, AHardEndOfTheReadTransactionClosesARetainingOneDoesNot) {
    struct Case {
        const char* end;
        std::function<void(TDVXTransaction&)> action;
        bool staysOpen;
    };
    const Case cases[] = {
        {"commit retaining", [](TDVXTransaction& t) { t.CommitRetaining(); }, true},
        {"rollback retaining", [](TDVXTransaction& t) { t.RollbackRetaining(); }, true},
        {"commit", [](TDVXTransaction& t) { t.Commit(); }, false},
        {"rollback", [](TDVXTransaction& t) { t.Rollback(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.end);
        ds->Open();
        ASSERT_TRUE(update->Active()) << "poStartTransaction starts it";
        // Moves one row on and leaves most of the table unread, so that the later Last has
        // something to fetch from the server.
        ds->Next();
        c.action(*update);
        EXPECT_EQ(ds->Active(), c.staysOpen);
        if (c.staysOpen) {
            // Reaching row 20 needs the cursor itself to have survived the retaining end, not just
            // the rows read so far.
            ds->Last();
            EXPECT_EQ(ds->RecordCount(), 20) << "the cursor still fetches";
            // A retaining end leaves both the set and the transaction open. They are ended here so
            // that the next case starts from the same closed state as after a hard end.
            ds->Close();
            update->Commit();
        }
    }
}

TEST_F(DataSetEvents, UnderCachedUpdatesAHardEndKeepsTheCache) {
    ds->UpdateSQL().SetText("update LOG set RULE = :RULE where ID = :OLD_ID");
    ds->SetCachedUpdates(true);
    ds->Open();
    ds->Next();
    ds->Edit();
    ds->FieldByName("RULE")->SetAsString("kept");
    ds->Post();
    update->Commit();
    ASSERT_TRUE(ds->Active());
    // The hard commit has closed the cursor. Just two rows had been visited by then, so the 20
    // cached rows checked next show that the rest was fetched before the cursor went.
    EXPECT_FALSE(ds->SelectQuery().Open());
    EXPECT_EQ(ds->CachedRowCount(), 20);
    EXPECT_EQ(ds->FieldByName("RULE")->AsString(), "kept");
    EXPECT_EQ(ds->PendingUpdateCount(), 1);
    ds->Last();
    // Moving to the last row now works from the cache alone.
    EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 20);

    // A disconnect keeps it too; the statements must be prepared again.
    shared->db->Close();
    EXPECT_TRUE(ds->Active());
    EXPECT_FALSE(ds->Prepared());
    ds->First();
    EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 1);
    ds->Close();
    // The connection belongs to the whole suite, so it is opened again for the tests that follow.
    shared->db->Open();
}

TEST_F(DataSetEvents, TheEndOfScrollingIsReportedOnce) {
    int afterScroll = 0;
    int endScroll = 0;
    ds->AfterScroll = [&](TDataSet*) { ++afterScroll; };
    ds->SetOnEndScroll([&](TDataSet* dataSet) {
        EXPECT_EQ(dataSet, ds);
        ++endScroll;
    });
    ds->Open();
    // Lets the scroll event caused by opening run out first, so that the counters start from zero
    // with no timer pending.
    ManualTimerLoop::Advance(1000);
    afterScroll = 0;
    endScroll = 0;

    for (int i = 0; i < 10; ++i) {
        ds->Next();
        // Each move starts the wait again. Ten moves 50 ms apart take half a second in all, yet no
        // single pause is long enough for the event.
        ManualTimerLoop::Advance(50);
    }
    EXPECT_EQ(afterScroll, 10);
    EXPECT_EQ(endScroll, 0);
    // The wait is 300 ms from the last move: 50 passed inside the loop, these 249 make 299, and
    // the next one completes it.
    ManualTimerLoop::Advance(249);
    EXPECT_EQ(endScroll, 0);
    ManualTimerLoop::Advance(1);
    EXPECT_EQ(endScroll, 1);
    // The timer fires once for each pause and does not repeat while the data set stands still.
    ManualTimerLoop::Advance(1000);
    EXPECT_EQ(endScroll, 1);

    // Internal moves fire no scroll events.
    ds->FetchAll();
    ds->SuppressScrollEvents();
    ds->Next();
    ds->ReleaseScrollEvents();
    // One release more than there were suppressions. The extra one must do no harm, which the last
    // Next shows by raising the count from 10 to 11.
    ds->ReleaseScrollEvents();
    ManualTimerLoop::Advance(1000);
    EXPECT_EQ(afterScroll, 10);
    EXPECT_EQ(endScroll, 1);
    ds->Next();
    EXPECT_EQ(afterScroll, 11);
}

TEST_F(DataSetEvents, AHandlerThatClosesTheDataSetStopsTheOperation) {
    ds->UpdateSQL().SetText("update LOG set RULE = :RULE where ID = :OLD_ID");
    ds->DeleteSQL().SetText("delete from LOG where ID = :OLD_ID");
    auto closer = [](TDataSet* dataSet) { dataSet->Close(); };
    // The case holds a pointer to the event, so the loop can install the closing handler and
    // remove it again. The action text is also the part expected in the error message.
    struct Case {
        const char* action;
        TDataSetNotifyEvent* event;
        std::function<void()> run;
    };
    const Case cases[] = {
        {"continue after BeforeDelete", &ds->BeforeDelete, [&] { ds->Delete(); }},
        {"continue after BeforeEdit", &ds->BeforeEdit, [&] { ds->Edit(); }},
        {"continue after BeforeCancel", &ds->BeforeCancel,
         [&] {
             ds->Edit();
             ds->Cancel();
         }},
        {"continue after BeforePost", &ds->BeforePost,
         [&] {
             ds->Edit();
             ds->Post();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        // The handler of the previous case closed the set, so each case has to open it anew.
        ds->Open();
        *c.event = closer;
        try {
            c.run();
            ADD_FAILURE() << "no error";
        } catch (const EDVXClientError& error) {
            // Code 29 is the error for working on a closed data set. The operation checks after
            // the handler returns and stops there instead of going on with rows that are gone.
            EXPECT_EQ(error.ErrorCode(), 29);
            EXPECT_NE(std::string(error.what()).find(c.action), std::string::npos) << error.what();
            EXPECT_NE(std::string(error.what()).find("dm.fdsSearch"), std::string::npos);
        }
        EXPECT_FALSE(ds->Active());
        *c.event = nullptr;
    }
    // The delete was stopped before its statement ran, so the server still has every row.
    EXPECT_EQ(CountLogRows(*shared->db), 20);
}

TEST_F(DataSetEvents, ControlsAndFieldChangesAreRelayed) {
    ds->UpdateSQL().SetText("update LOG set RULE = :RULE where ID = :OLD_ID");
    std::string log;
    ds->OnDisableControls = [&](TDataSet*) { log += "disable;"; };
    ds->OnEnableControls = [&](TDataSet*) { log += "enable;"; };
    ds->OnFieldChange = [&](TField* field) { log += "change " + field->FieldName() + ";"; };
    ds->Open();
    ds->FieldByName("RULE")->OnChange = [&](TField*) { log += "field;"; };
    ds->DisableControls();
    ds->Next();
    ds->Next();
    // Both moves happened while controls were disabled, and neither adds anything to the log.
    EXPECT_EQ(log, "disable;");
    ds->EnableControls();
    ds->Next();
    EXPECT_EQ(log, "disable;enable;");
    ds->Edit();
    ds->FieldByName("RULE")->SetAsString("x");
    // One assignment gives one call to each handler, the data set's before the field's own.
    EXPECT_EQ(log, "disable;enable;change RULE;field;");
    ds->Cancel();
}

} // namespace
