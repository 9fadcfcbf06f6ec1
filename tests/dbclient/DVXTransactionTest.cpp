/*
 * Runs transactions against temporary databases and checks how they start, end, time out and are
 * destroyed, and how transactions and databases keep their lists of each other in step. The
 * fixture binds a recording client to one transaction, so a test can compare the order of
 * notifications in `log` as plain strings. What reached the database is judged by counting LOG
 * rows in a separate transaction. Some tests swap ClientApi entries for functions that record,
 * count or fail. A forwarding replacement needs the real pointer saved before the swap, or it
 * would call itself.
 */
#include <gtest/gtest.h>

#include "dbclient/DVXDatabase.h"
#include "dbclient/IB_Intf.h"
#include "dbclient/dvx.h"
#include "platform/core/Timer.h"
#include "tests/dbclient/ClientRecorder.h"
#include "tests/dbclient/DatabaseTestSupport.h"
#include "tests/support/ErrorChecks.h"
#include "tests/support/TempDatabase.h"

namespace {

// "dm" owns the connected database "db" and the transaction "tr" on it; the client "c"
// is bound to both.
class TransactionTest : public ::testing::Test {
protected:
    // The fixture never deletes `db` and `tr` itself; both are created with `module` as their
    // owner. The client gets only the transaction here and finds the database through it.
    TransactionTest() {
        module.SetName("dm");
        db = new TDVXDatabase(&module);
        db->SetName("db");
        UseTestParams(*db, file.Path());
        db->Open();
        tr = new TDVXTransaction(&module);
        tr->SetName("tr");
        tr->SetDefaultDatabase(db);
        client.link.SetTransaction(tr);
    }

    // A null `database` means the transaction's default one, which ExecuteImmediate fills in.
    void Insert(int id, TDVXDatabase* database = nullptr) {
        ExecuteImmediate(*tr, "INSERT INTO LOG (ID) VALUES (" + std::to_string(id) + ")", database);
    }

    TempDatabase file;
    TComponent module;
    TDVXDatabase* db;
    TDVXTransaction* tr;
    EventLog log;
    // Declared last because it holds a reference to `log`. Members die in reverse order, so the
    // client also goes before `module`.
    RecordingClient client{nullptr, "c", log};
};

} // namespace

// Runs each of the four actions in a fresh transaction with one new row. Retaining forms must
// leave the transaction active, and committing forms must leave the row behind.
TEST_F(TransactionTest, EndFormsAndTheStatesClientsSee) {
    struct Case {
        TTransactionAction action;
        const char* state; // as clients see it while the end is under way
        bool activeAfter;
        int rowsAdded;
    };
    const Case cases[] = {
        {TARollback, "2", false, 0},
        {TARollbackRetaining, "3", true, 0},
        {TACommit, "4", false, 1},
        {TACommitRetaining, "5", true, 1},
    };
    int id = 0;
    int rows = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        tr->StartTransaction();
        EXPECT_EQ(tr->State(), tsActive);
        Insert(++id);
        log.clear();
        tr->EndTransaction(c.action, false);
        EXPECT_EQ(log, (EventLog{std::string("c.TransactionEnding:") + c.state,
                                 std::string("c.TransactionEnded:") + c.state}));
        EXPECT_EQ(tr->Active(), c.activeAfter);
        EXPECT_EQ(tr->State(), c.activeAfter ? tsActive : tsInactive);
        // The expected total runs 0, 0, 1, 2 over the four cases. The count comes from another
        // transaction, so a row shows only once it is committed, even while `tr` stays active
        // after TACommitRetaining.
        rows += c.rowsAdded;
        EXPECT_EQ(CountLogRows(*db), rows);
        // A retaining end leaves the transaction active, and the next round's StartTransaction
        // would be refused.
        if (tr->Active()) {
            tr->Rollback();
        }
    }
}

// With TACommit as the timeout action a row would survive if SetActive(false) used that action;
// the count of 0 shows that it rolls back instead.
TEST_F(TransactionTest, ActiveFalseRollsBackWhateverTheTimeoutAction) {
    tr->SetTimeoutAction(TACommit);
    tr->SetActive(true);
    EXPECT_TRUE(tr->Active());
    Insert(1);
    tr->SetActive(false);
    EXPECT_FALSE(tr->Active());
    EXPECT_EQ(CountLogRows(*db), 0);
}

namespace {

// Mirrors the array element that isc_start_multiple reads through its untyped pointer, so the
// order and types of the fields must match that layout.
struct Entry {
    isc_db_handle* database;
    ISC_LONG tpbLength;
    const char* tpb;
};
std::vector<std::vector<Entry>> startCalls;
decltype(ClientApi::isc_start_multiple) realStart = nullptr;

// Copies the entries during the call, since the array belongs to the caller. Only the `tpb`
// pointers are copied, not the bytes they point to.
ISC_STATUS RecordingStart(ISC_STATUS* status, isc_tr_handle* handle, short count, void* entries) {
    auto* first = static_cast<Entry*>(entries);
    startCalls.emplace_back(first, first + count);
    return realStart(status, handle, count, entries);
}

} // namespace

TEST_F(TransactionTest, OneStartOverTwoDatabasesWithOneParameterBlock) {
    TempDatabase file2;
    TDVXDatabase db2(&module);
    UseTestParams(db2, file2.Path());
    db2.Open();
    EXPECT_EQ(tr->AddDatabase(&db2), 1);
    // Adding a database twice returns its existing index and makes no second entry: the default
    // database holds 0 and `db2` stays at 1.
    EXPECT_EQ(tr->AddDatabase(&db2), 1);
    EXPECT_EQ(db2.FindTransaction(tr), 1); // after db2's internal transaction
    tr->TRParams().SetText("write\r\nnowait\r\nrec_version\r\nread_committed");

    startCalls.clear();
    realStart = ClientApi::isc_start_multiple;
    ReplaceEntryPoint start(ClientApi::isc_start_multiple, &RecordingStart);
    tr->StartTransaction();
    ASSERT_EQ(startCalls.size(), 1u);
    ASSERT_EQ(startCalls[0].size(), 2u);
    const Entry& a = startCalls[0][0];
    const Entry& b = startCalls[0][1];
    EXPECT_EQ(a.database, db->HandleAddress());
    EXPECT_EQ(b.database, db2.HandleAddress());
    // Equal pointers, not just equal contents: both entries share one block.
    EXPECT_EQ(a.tpb, b.tpb);
    ASSERT_EQ(a.tpbLength, 5);
    EXPECT_EQ(b.tpbLength, 5);
    // Four parameter lines give five bytes: a leading version byte, then one byte per line in the
    // order of the text. The escapes are octal, so \11 is 9 and \21 is 17.
    EXPECT_EQ(std::string(a.tpb, 5), std::string("\3\11\7\21\17"));

    Insert(1);
    Insert(1, &db2);
    // A single end covers both databases: here neither keeps its row, and after the commit below
    // each has one.
    tr->Rollback();
    EXPECT_EQ(CountLogRows(*db), 0);
    EXPECT_EQ(CountLogRows(db2), 0);
    tr->StartTransaction();
    Insert(1);
    Insert(1, &db2);
    tr->Commit();
    EXPECT_EQ(CountLogRows(*db), 1);
    EXPECT_EQ(CountLogRows(db2), 1);

    // Closing either database ends the transaction that spans it.
    tr->SetTimeoutAction(TACommitRetaining);
    tr->StartTransaction();
    Insert(2, &db2);
    // The timeout action is a retaining commit, yet the transaction cannot stay active without
    // `db2`. It ends, and its row is kept: `db2` had one row and counts two once reopened.
    db2.Close();
    EXPECT_FALSE(tr->Active());
    EXPECT_TRUE(db->Connected());
    // Reopening is also needed for the next start, which spans both databases and is refused while
    // one is closed.
    db2.Open();
    EXPECT_EQ(CountLogRows(db2), 2);

    // An empty list gives each entry an empty block.
    tr->TRParams().Clear();
    startCalls.clear();
    tr->StartTransaction();
    ASSERT_EQ(startCalls.size(), 1u);
    EXPECT_EQ(startCalls[0][0].tpbLength, 0);
    EXPECT_EQ(startCalls[0][1].tpbLength, 0);
    tr->Rollback();
}

namespace {
int infoCalls = 0;
decltype(ClientApi::isc_transaction_info) realInfo = nullptr;
} // namespace

TEST_F(TransactionTest, TransactionIdIsAskedOncePerTransaction) {
    // The counter is shared by the whole program, so it is reset before use.
    infoCalls = 0;
    realInfo = ClientApi::isc_transaction_info;
    // The unary plus turns the lambda into a plain function pointer. That works only without
    // captures, which is why the counter and the real entry point are globals.
    ReplaceEntryPoint info(
        ClientApi::isc_transaction_info,
        +[](ISC_STATUS* status, isc_tr_handle* handle, short itemsLength, const ISC_SCHAR* items,
            short replyLength, ISC_SCHAR* reply) {
            ++infoCalls;
            return realInfo(status, handle, itemsLength, items, replyLength, reply);
        });
    // Without an active transaction the id is 0 and no request is made: the count is still 1 after
    // the two reads that follow the start.
    EXPECT_EQ(tr->TransactionID(), 0);
    tr->StartTransaction();
    std::int64_t id = tr->TransactionID();
    EXPECT_GT(id, 0);
    EXPECT_EQ(tr->TransactionID(), id);
    EXPECT_EQ(infoCalls, 1);
    tr->CommitRetaining(); // every end forgets the id: it is asked again
    EXPECT_GT(tr->TransactionID(), 0);
    EXPECT_EQ(infoCalls, 2);
    tr->Commit();
    EXPECT_EQ(tr->TransactionID(), 0);
    EXPECT_EQ(infoCalls, 2);
}

// Expects a distinct client error code for each kind of misuse: 18 for no database, 15 for ending
// an inactive transaction, 17 for a negative timeout, 16 for a start or a change while active, and
// 12 for a closed database.
TEST_F(TransactionTest, Refusals) {
    TDVXTransaction lonely;
    EXPECT_EQ(ClientCode([&] { lonely.StartTransaction(); }), 18);
    EXPECT_EQ(ClientCode([&] { tr->Commit(); }), 15);
    EXPECT_EQ(ClientCode([&] { tr->RollbackRetaining(); }), 15);
    EXPECT_EQ(ClientCode([&] { tr->SetTimeout(-1); }), 17);
    tr->StartTransaction();
    EXPECT_EQ(ClientCode([&] { tr->StartTransaction(); }), 16);
    EXPECT_EQ(ClientCode([&] { tr->TRParams().Add("read"); }), 16);
    // The refused line must not remain in the list.
    EXPECT_EQ(tr->TRParams().Count(), 0);
    EXPECT_EQ(ClientCode([&] { tr->SetDefaultDatabase(nullptr); }), 16);
    tr->Rollback();
    db->Close();
    EXPECT_EQ(ClientCode([&] { tr->StartTransaction(); }), 12);
    EXPECT_FALSE(tr->Active());
}

namespace {
int rollbackCalls = 0;
decltype(ClientApi::isc_rollback_transaction) realRollback = nullptr;
// Fails without calling the server or touching the handle, so the real transaction lives on and
// can still be rolled back.
ISC_STATUS FailingCommit(ISC_STATUS* status, isc_tr_handle*) {
    return FailStatus(status, isc_deadlock);
}
ISC_STATUS CountingRollback(ISC_STATUS* status, isc_tr_handle* handle) {
    ++rollbackCalls;
    return realRollback(status, handle);
}
} // namespace

TEST_F(TransactionTest, RefusedEndLeavesTheTransactionActive) {
    rollbackCalls = 0;
    realRollback = ClientApi::isc_rollback_transaction;
    ReplaceEntryPoint rollback(ClientApi::isc_rollback_transaction, &CountingRollback);
    tr->StartTransaction();
    Insert(1);
    {
        ReplaceEntryPoint commit(ClientApi::isc_commit_transaction, &FailingCommit);
        // Hard and retaining commits go through different entry points, so both are replaced.
        ReplaceEntryPoint retaining(ClientApi::isc_commit_retaining, &FailingCommit);
        for (TTransactionAction action : {TACommit, TACommitRetaining}) {
            SCOPED_TRACE(action);
            log.clear();
            try {
                tr->EndTransaction(action, false);
                ADD_FAILURE() << "no error";
            } catch (const EDVXInterBaseError& e) {
                EXPECT_EQ(e.ServerErrorCode(), isc_deadlock);
                EXPECT_EQ(e.SourceObject(), tr);
            }
            EXPECT_TRUE(tr->Active());
            EXPECT_EQ(tr->State(), tsActive);
            ASSERT_EQ(log.size(), 1u); // told of the end, never of its completion
            EXPECT_TRUE(log[0].starts_with("c.TransactionEnding:"));
        }
        // Forced, the end happens: one fallback rollback, then the handle is gone.
        log.clear();
        // The commit still fails here. Clients are nevertheless told of state 4, the commit asked
        // for, although the work is rolled back.
        tr->EndTransaction(TACommit, true);
        EXPECT_FALSE(tr->Active());
        EXPECT_EQ(rollbackCalls, 1);
        EXPECT_EQ(log, (EventLog{"c.TransactionEnding:4", "c.TransactionEnded:4"}));
    }
    // Counted outside the block because CountLogRows commits its own transaction, which the
    // failing entry points would refuse.
    EXPECT_EQ(CountLogRows(*db), 0);
}

TEST_F(TransactionTest, SharedHandleIsOnlyDroppedByItsTimeoutAction) {
    rollbackCalls = 0;
    realRollback = ClientApi::isc_rollback_transaction;
    tr->StartTransaction();
    // A copy of the handle is kept because `tr` will drop its own, and the server's transaction
    // must still be ended at the bottom of the test.
    isc_tr_handle saved = tr->Handle();
    tr->SetHandleIsShared(true);
    // A commit differs from the timeout action, so it is refused and the transaction stays as it
    // was.
    EXPECT_EQ(ClientCode([&] { tr->Commit(); }), 58);
    EXPECT_TRUE(tr->Active());
    EXPECT_EQ(tr->State(), tsActive);
    {
        ReplaceEntryPoint rollback(ClientApi::isc_rollback_transaction, &CountingRollback);
        tr->Rollback(); // equal to TimeoutAction: the handle is dropped without a server call
        EXPECT_EQ(rollbackCalls, 0);
    }
    EXPECT_FALSE(tr->Active());
    EXPECT_FALSE(tr->HandleIsShared());
    // Success here proves that the server's transaction outlived the dropped handle.
    EXPECT_EQ(ClientApi::isc_rollback_transaction(StatusVector(), &saved), 0);
}

TEST_F(TransactionTest, IdleTimeoutEndsByTimeoutAction) {
    int timeouts = 0;
    tr->OnTimeout = [&](TObject* sender) {
        EXPECT_EQ(sender, tr);
        // The handler runs after the end, not before it.
        EXPECT_FALSE(tr->Active());
        ++timeouts;
    };
    tr->SetTimeoutAction(TACommit);
    tr->SetTimeout(1000);
    db->SetTimeout(1000);
    tr->StartTransaction();
    // Work in the transaction keeps both it and its database from timing out.
    for (int id = 1; id <= 4; ++id) {
        ManualTimerLoop::Advance(1000);
        Insert(id);
    }
    EXPECT_TRUE(tr->Active());
    EXPECT_TRUE(db->Connected());
    // Turned off so that the database cannot close first and end the transaction in place of its
    // own timeout.
    db->SetTimeout(0);
    // The first quiet interval follows the last Insert and leaves the transaction active; the
    // second one ends it. The four rows counted afterwards show that it was committed.
    ManualTimerLoop::Advance(1000);
    EXPECT_TRUE(tr->Active());
    ManualTimerLoop::Advance(1000);
    EXPECT_FALSE(tr->Active());
    EXPECT_EQ(timeouts, 1);
    EXPECT_EQ(CountLogRows(*db), 4);
}

TEST_F(TransactionTest, DestructionEndsByTheHardTimeoutActionAndReleasesClients) {
    db->SetDefaultTransaction(tr);
    RecordingListener listener("l", log);
    tr->AddEvent(kFreeEvents, {&listener, &RecordingListener::Free});
    tr->AddEvent(kConnectEvents, {&listener, &RecordingListener::Connect}); // ignored kind
    tr->SetTimeoutAction(TACommitRetaining);
    tr->StartTransaction();
    Insert(1);
    log.clear();
    delete tr;
    // The retaining commit is replaced by a hard one, state 4, as nothing may stay active after
    // destruction. The end is reported in full before anyone hears of the release.
    EXPECT_EQ(log, (EventLog{"c.TransactionEnding:4", "c.TransactionEnded:4", "l.Free",
                             "c.TransactionFree"}));
    EXPECT_EQ(client.link.Transaction(), nullptr);
    // The client loses only its transaction; its link to the database stays.
    EXPECT_EQ(client.link.Database(), db);
    EXPECT_EQ(db->DefaultTransaction(), nullptr);
    EXPECT_EQ(db->FindTransaction(tr), -1);
    EXPECT_EQ(CountLogRows(*db), 1);
}

TEST_F(TransactionTest, DatabaseAndTransactionListsStayInStep) {
    TempDatabase file2;
    TDVXDatabase db2;
    UseTestParams(db2, file2.Path());
    // The internal transaction takes index 0, so the first one added from outside gets 1.
    int internal = db->FindTransaction(&db->InternalTransaction());
    EXPECT_EQ(internal, 0);
    EXPECT_EQ(db->FindTransaction(tr), 1);

    // A new default database replaces the old one in the list, leaving a hole there.
    tr->SetDefaultDatabase(&db2);
    EXPECT_EQ(tr->DatabaseCount(), 1);
    EXPECT_EQ(tr->Databases(0), &db2);
    // The slot is emptied rather than erased, so the indexes of later entries do not shift.
    EXPECT_EQ(db->Transactions(1), nullptr);
    EXPECT_EQ(db2.FindTransaction(tr), 1);

    // The next transaction fills the hole; a database made default sets itself as the
    // transaction's default database when it has none.
    TDVXTransaction other;
    db->SetDefaultTransaction(&other);
    EXPECT_EQ(db->FindTransaction(&other), 1);
    EXPECT_EQ(other.DefaultDatabase(), db);
    EXPECT_EQ(other.FindDatabase(db), 0);

    // Removing the entry unlinks both sides and both default links.
    db->RemoveTransaction(1);
    EXPECT_EQ(db->DefaultTransaction(), nullptr);
    EXPECT_EQ(other.DefaultDatabase(), nullptr);
    EXPECT_EQ(other.DatabaseCount(), 0);
}

// The transaction is never started, so the answer comes from the parameter text alone. A name
// counts with or without the ISC_TPB_ prefix, and an empty list is not read committed.
TEST_F(TransactionTest, ReadCommittedByItsParameters) {
    EXPECT_FALSE(tr->IsReadCommitted());
    tr->TRParams().SetText("write\r\nISC_TPB_READ_COMMITTED");
    EXPECT_TRUE(tr->IsReadCommitted());
    tr->TRParams().SetText("read_committed");
    EXPECT_TRUE(tr->IsReadCommitted());
}
