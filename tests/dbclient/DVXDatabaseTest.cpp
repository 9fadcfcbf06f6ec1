/*
 * Runs TDVXDatabase through its life against freshly made database files: opening, parameters,
 * login, idle timeout, pooled queries, refused detaches and destruction. Most tests share a
 * fixture holding a closed database owned by a named module, and an event log. Recorders,
 * listeners and handlers append to that one log, so comparing it with an expected list checks
 * order as well as content. Failures that a real server would not produce on demand come from
 * swapping a client entry point for the length of a scope. Tests that need a dialect 1 file or a
 * broken client library build their own objects instead.
 */
#include "dbclient/DVXDatabase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>

#include "dbclient/IB_Intf.h"
#include "dbclient/dvx.h"
#include "platform/core/Timer.h"
#include "tests/dbclient/ClientLibraryFixture.h"
#include "tests/dbclient/ClientRecorder.h"
#include "tests/dbclient/DatabaseTestSupport.h"
#include "tests/dbclient/StatementTestSupport.h"
#include "tests/support/ErrorChecks.h"
#include "tests/support/TempDatabase.h"

namespace {

// A data module "dm" owning the database "db" on a fresh copy of the LOG database.
class DatabaseTest : public ::testing::Test {
protected:
    // The database stays closed here, because its name, parameters and default transaction have to
    // be set before Open. Both names matter: messages are expected to begin with "dm.db".
    DatabaseTest() {
        module.SetName("dm");
        db = new TDVXDatabase(&module);
        db->SetName("db");
        UseTestParams(*db, file.Path());
    }

    // Members are destroyed in reverse order, so the module and the database it owns go before the
    // file they have open.
    TempDatabase file;
    TComponent module;
    // Owned by module and not deleted by the fixture. A test may delete it early, as the
    // destruction test does.
    TDVXDatabase* db;
    EventLog log;
};

// E cannot be deduced and must be named by the caller. An exception of another type passes through
// and fails the test, while a silent action gives "no error", which matches none of the expected
// texts.
template <class E> std::string MessageOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const E& e) {
        return e.Message();
    }
    return "no error";
}

} // namespace

TEST_F(DatabaseTest, OpenAndCloseNotifyInOrder) {
    TraceRecorder trace(log);
    // A local transaction ends before the fixture's database does, so the test closes the
    // connection before it returns.
    TDVXTransaction tr(&module);
    tr.SetName("tr");
    tr.SetTimeoutAction(TACommit);
    db->SetDefaultTransaction(&tr);
    RecordingClient c1(nullptr, "c1", log);
    RecordingClient c2(nullptr, "c2", log);
    c1.link.SetDatabase(db);
    c2.link.SetDatabase(db);
    // The links were given just a database, so this transaction came from the database's default.
    // The transaction notifications expected below depend on it, hence the assert.
    ASSERT_EQ(c1.link.Transaction(), &tr);
    RecordingListener listener("l", log);
    db->AddEvent(kConnectEvents, {&listener, &RecordingListener::Connect});
    db->AddEvent(kDisconnectEvents, {&listener, &RecordingListener::Disconnect});
    db->OnConnect = [&](TObject* sender) {
        EXPECT_EQ(sender, db);
        log.push_back("OnConnect");
    };
    db->BeforeDisconnect = [&](TObject*) { log.push_back("BeforeDisconnect"); };
    db->AfterDisconnect = [&](TObject*) { log.push_back("AfterDisconnect"); };

    db->Open();
    EXPECT_TRUE(db->Connected());
    // The connect ends with the server-time query: a pooled statement (no name) in the
    // internal transaction (no name), fetching its one row within the execution.
    EXPECT_EQ(log, (EventLog{"c1.DatabaseConnecting", "c2.DatabaseConnecting",
                             "c1.DatabaseConnected", "c2.DatabaseConnected", "OnConnect",
                             "l.Connect", "trace db Connect", "trace  StartTransaction",
                             "trace  Prepare", "trace  Fetch", "trace  Execute", "trace  Commit"}));

    // Clearing the log before each step keeps the expected lists separate, so a late event shows
    // up in the wrong step.
    log.clear();
    tr.StartTransaction();
    EXPECT_EQ(log, (EventLog{"c1.TransactionStarting:1", "c2.TransactionStarting:1",
                             "c1.TransactionStarted:1", "c2.TransactionStarted:1",
                             "trace tr StartTransaction"}));
    log.clear();
    // Closing with a transaction still active must finish it first. Transaction endings reach c2
    // before c1, the reverse of the starting order, while the database notifications keep the
    // order c1, c2. BeforeDisconnect precedes all of this and AfterDisconnect follows it.
    db->Close();
    EXPECT_FALSE(db->Connected());
    EXPECT_FALSE(tr.Active());
    // The transaction ends hard by its TimeoutAction before the detach.
    EXPECT_EQ(log,
              (EventLog{"BeforeDisconnect", "l.Disconnect", "c2.TransactionEnding:4",
                        "c1.TransactionEnding:4", "c2.TransactionEnded:4", "c1.TransactionEnded:4",
                        "trace tr Commit", "c1.DatabaseDisconnecting", "c2.DatabaseDisconnecting",
                        "trace db Disconnect", "c1.DatabaseDisconnected", "c2.DatabaseDisconnected",
                        "AfterDisconnect"}));

    // A connection may be opened again.
    db->SetConnected(true);
    EXPECT_TRUE(db->Connected());
    db->SetConnected(false);
    EXPECT_FALSE(db->Connected());
}

TEST_F(DatabaseTest, LoadedConnectsAndStartsWhatWasStreamedActive) {
    // Both creation orders are tried, because the owner's component order can decide which of the
    // two is loaded first.
    for (bool transactionFirst : {false, true}) {
        SCOPED_TRACE(transactionFirst);
        TComponent owner;
        TDVXTransaction* tr = transactionFirst ? new TDVXTransaction(&owner) : nullptr;
        auto* database = new TDVXDatabase(&owner);
        // In the first round the transaction is created here, after the database. In the second it
        // already exists and comes before it.
        if (tr == nullptr) {
            tr = new TDVXTransaction(&owner);
        }
        UseTestParams(*database, file.Path());
        database->SetDefaultTransaction(tr);
        // While the owner is loading, the two setters just note what is wanted. The checks before
        // EndLoading prove that nothing has been opened yet.
        owner.BeginLoading();
        database->SetConnected(true);
        tr->SetActive(true);
        EXPECT_FALSE(database->Connected());
        EXPECT_FALSE(tr->Active());
        // Whichever is loaded first, the transaction's start connects the database.
        owner.EndLoading();
        EXPECT_TRUE(database->Connected());
        EXPECT_TRUE(tr->Active());
    }
}

TEST_F(DatabaseTest, OpenRefusals) {
    db->Open();
    // Opening twice is an error of its own, not a silent success, and shares code 13 with changing
    // the name or parameters of an open database.
    EXPECT_EQ(ClientCode([&] { db->Open(); }), 13);
    EXPECT_EQ(ClientCode([&] { db->SetDBName("other.fdb"); }), 13);
    // The change goes through the list returned by DBParams, so the list itself has to refuse it.
    // The count staying at 2 shows the refusal came before the entry was added.
    EXPECT_EQ(ClientCode([&] { db->DBParams().Add("sql_role_name=R"); }), 13);
    EXPECT_EQ(db->DBParams().Count(), 2);
    TStringList other;
    // Assigning the empty list would have brought the count down to 0 had it been carried out
    // before the error.
    EXPECT_EQ(ClientCode([&] { db->SetDBParams(other); }), 13);
    EXPECT_EQ(db->DBParams().Count(), 2);
    db->Close();

    // Without a database name Open stops with client code 14.
    TDVXDatabase unnamed;
    EXPECT_EQ(ClientCode([&] { unnamed.Open(); }), 14);
}

TEST_F(DatabaseTest, ClosedDatabaseRefusesCloseButNotForceClose) {
    EXPECT_EQ(MessageOf<EDVXClientError>([&] { db->CheckActive(); }),
              "dm.db: Cannot perform operation -- DB is not open.");
    // InternalClose insists on an open connection and raises code 12, whereas Close and ForceClose
    // accept a closed database quietly and may be called twice.
    EXPECT_EQ(ClientCode([&] { db->InternalClose(false); }), 12);
    EXPECT_NO_THROW(db->Close());
    EXPECT_NO_THROW(db->ForceClose());
}

TEST_F(DatabaseTest, ServerErrorsAtOpen) {
    // Each case replaces both the path and the whole parameter text, so nothing carries over from
    // the case before.
    struct Case {
        const char* name;
        std::string path;
        const char* params;
        int sqlCode;
        ISC_STATUS serverCode;
    };
    const Case cases[] = {
        {"missing file", (file.Folder() / "none.fdb").string(), "user_name=SYSDBA", -902,
         isc_io_error},
        {"unknown character set", file.Path(), "user_name=SYSDBA\r\nlc_ctype=NO_SUCH_SET", -924,
         isc_bad_dpb_content},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        // A new recorder per case is unlinked at the end of the round, so the next round logs one
        // client and not two.
        RecordingClient client(nullptr, "c", log);
        client.link.SetDatabase(db);
        // Setting the name works in the second round just because the failed open left the
        // database closed. An open one would refuse with code 13.
        db->SetDBName(c.path);
        db->DBParams().SetText(c.params);
        try {
            db->Open();
            ADD_FAILURE() << "no error";
        } catch (const EDVXInterBaseError& e) {
            EXPECT_EQ(e.ErrorCode(), c.sqlCode);
            EXPECT_EQ(e.ServerErrorCode(), c.serverCode);
            EXPECT_EQ(e.SourceObject(), db);
            // Server errors put the object name on a line of its own, unlike client errors, where
            // the text follows "dm.db: " directly.
            EXPECT_TRUE(e.Message().starts_with("dm.db:\r\n")) << e.Message();
        }
        EXPECT_FALSE(db->Connected());
        EXPECT_EQ(db->Handle(), 0u);
        // A failed open announces the attempt but neither a connect nor a disconnect, so clients
        // must not count on a closing notification after DatabaseConnecting.
        EXPECT_EQ(log, (EventLog{"c.DatabaseConnecting"}));
    }
}

TEST_F(DatabaseTest, ParameterBlockIsStoredOnlyAfterACompleteBuild) {
    // The attachment's character set shows which block the server received.
    auto charsetId = [&] {
        // The reader is local to the call, so its transaction is gone before the caller closes the
        // database. The cast throws if the column arrives as anything but a 64-bit integer.
        TDVXTransaction reader;
        reader.SetDefaultDatabase(db);
        reader.StartTransaction();
        return std::any_cast<std::int64_t>(
            SelectValue(reader, "SELECT MON$CHARACTER_SET_ID FROM MON$ATTACHMENTS "
                                "WHERE MON$ATTACHMENT_ID = CURRENT_CONNECTION"));
    };
    // A number above 255 travels in four bytes, which the server accepts.
    db->DBParams().Add("num_buffers=300");
    db->Open();
    EXPECT_EQ(charsetId(), 52); // WIN1251
    db->Close();

    db->DBParams().Add("bogus=1");
    // The second attempt must fail just like the first. Had the broken build left a block behind,
    // the retry could have skipped building and connected with it.
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_EQ(ClientCode([&] { db->Open(); }), 9);
        EXPECT_FALSE(db->Connected());
    }
    // Removes "bogus=1", which was added last. The entries before it stay as they were.
    db->DBParams().Delete(db->DBParams().Count() - 1);
    // Changes the character set by its parameter code instead of its text name. Reading 4
    // afterwards, not 52, proves that the block was built anew and the one from the first open was
    // not reused.
    db->WriteDBParam(isc_dpb_lc_ctype, "UTF8");
    db->Open();
    EXPECT_EQ(charsetId(), 4); // UTF8
}

TEST_F(DatabaseTest, ReadsInformationItems) {
    db->Open();
    EXPECT_NO_THROW(db->Ping());
    EXPECT_EQ(db->ServerSQLDialect(), 3);
    bool found = true;
    db->ReadInfoItem(isc_info_db_sql_dialect, found);
    EXPECT_TRUE(found);
    db->Close();
    // On a closed database Ping raises the server error class, not the client error that
    // CheckActive gives.
    EXPECT_THROW(db->Ping(), EDVXInterBaseError);
}

TEST(DatabaseDialect, Dialect1ServerLowersTheRequestedDialect) {
    TempFolder folder;
    std::string path = folder.File("dialect1.fdb");
    CreateDialect1Database(path);
    TDVXDatabase db;
    UseTestParams(db, path);
    EXPECT_EQ(db.SQLDialect(), 3);
    // Zero is no valid dialect and is refused with code 61 even while closed, leaving the
    // requested value at 3.
    EXPECT_EQ(ClientCode([&] { db.SetSQLDialect(0); }), 61);
    db.Open();
    EXPECT_EQ(db.ServerSQLDialect(), 1);
    // The property itself changes on connecting: 3 was requested, the server file has 1, so 1 is
    // what remains. From then on 3 is refused, and setting 1 again is harmless.
    EXPECT_EQ(db.SQLDialect(), 1);
    EXPECT_TRUE(db.UpperNamesMode());
    EXPECT_EQ(ClientCode([&] { db.SetSQLDialect(3); }), 61);
    EXPECT_NO_THROW(db.SetSQLDialect(1));
}

TEST_F(DatabaseTest, LoginHook) {
    // The login hook is global and one of the hooks below captures a local vector. The guard
    // clears it even when an exception leaves the test, so a later test cannot call into a dead
    // frame.
    struct Guard {
        ~Guard() { DVXLoginFunction = nullptr; }
    } guard;
    db->SetUseLoginPrompt(true);
    // With the prompt switched on and no hook installed, Open gives up before connecting.
    EXPECT_EQ(MessageOf<Exception>([&] { db->Open(); }),
              "Unable to find Database login dialog. Please, add DVXDBLoginDlg into USES "
              "statement of your project.");

    std::vector<std::string> seen;
    DVXLoginFunction = [&](const std::string& name, std::string& user, std::string& password,
                           std::string& role) {
        // The hook receives what the parameters already hold. There is no password or role entry
        // yet, so both arrive as empty strings.
        seen = {name, user, password, role};
        // Returning false cancels the login, which Open reports as client code 7.
        return false;
    };
    EXPECT_EQ(ClientCode([&] { db->Open(); }), 7);
    EXPECT_EQ(seen, (std::vector<std::string>{file.Path(), "SYSDBA", "", ""}));
    EXPECT_FALSE(db->Connected());

    // Returning true writes the strings back into the parameters. The existing user_name is
    // replaced in its place, while the password and the role are appended, the role even though it
    // is empty.
    DVXLoginFunction = [](const std::string&, std::string& user, std::string& password,
                          std::string& role) {
        user = "sysdba";
        password = "secret";
        role.clear();
        return true;
    };
    db->Open();
    EXPECT_TRUE(db->Connected());
    EXPECT_EQ(db->DBParams().Text(),
              "user_name=sysdba\r\nlc_ctype=WIN1251\r\npassword=secret\r\nsql_role_name=\r\n");
}

TEST_F(DatabaseTest, IdleTimeoutClosesAfterOneToTwoQuietIntervals) {
    EXPECT_EQ(ClientCode([&] { db->SetTimeout(-1); }), 17);
    int timeouts = 0;
    // The event fires after the connection is gone, so a handler cannot use the database for a
    // last query.
    db->OnTimeout = [&](TObject*) {
        EXPECT_FALSE(db->Connected());
        ++timeouts;
    };
    db->SetTimeout(1000);
    EXPECT_EQ(db->Timeout(), 1000);
    db->Open();
    // Busy: a client call in every interval keeps the connection.
    for (int i = 0; i < 5; ++i) {
        // Time moves just when the test says so, which makes the intervals exact. The Ping after
        // each step clears the idle mark that the step has set.
        ManualTimerLoop::Advance(1000);
        db->Ping();
    }
    EXPECT_TRUE(db->Connected());
    ManualTimerLoop::Advance(1000); // quiet for one interval: marked idle
    EXPECT_TRUE(db->Connected());
    ManualTimerLoop::Advance(1000); // quiet for two: closed
    EXPECT_FALSE(db->Connected());
    EXPECT_EQ(timeouts, 1);
    ManualTimerLoop::Advance(3000); // a closed database has nothing to time out
    EXPECT_EQ(timeouts, 1);

    // Zero switches the timeout off. Five seconds would be five of the earlier intervals, yet the
    // connection stays.
    db->SetTimeout(0);
    EXPECT_EQ(db->Timeout(), 0);
    db->Open();
    ManualTimerLoop::Advance(5000);
    EXPECT_TRUE(db->Connected());
}

namespace {
// A plain function pointer cannot capture, so the replacement below reaches the real function
// through this variable.
decltype(ClientApi::isc_detach_database) realDetach = nullptr;
}

TEST_F(DatabaseTest, RefusedDetach) {
    db->Open();
    {
        // Close reports the refusal and keeps the connection.
        ReplaceEntryPoint detach(
            ClientApi::isc_detach_database, +[](ISC_STATUS* status, isc_db_handle*) {
                return FailStatus(status, isc_network_error);
            });
        EXPECT_THROW(db->Close(), EDVXInterBaseError);
        EXPECT_TRUE(db->Connected());
    }
    {
        // ForceClose drops the handle whatever the server says, and raises nothing.
        realDetach = ClientApi::isc_detach_database;
        ReplaceEntryPoint detach(
            ClientApi::isc_detach_database, +[](ISC_STATUS* status, isc_db_handle* handle) {
                // The real detach runs first so that the server side is released, and the failure
                // is reported on top of it.
                realDetach(status, handle);
                return FailStatus(status, isc_network_error);
            });
        // Adds a second source of errors: ForceClose has to swallow the handler's exception as
        // well as the server's refusal.
        db->BeforeDisconnect = [](TObject*) { throw Exception("listener failed"); };
        db->ForceClose();
        EXPECT_FALSE(db->Connected());
    }
}

TEST_F(DatabaseTest, DisconnectEventErrorsAreRewrapped) {
    db->Open();
    db->BeforeDisconnect = [](TObject*) { throw Exception("boom"); };
    // An exception from BeforeDisconnect stops the close while the connection is still whole, so
    // it can be tried again.
    EXPECT_EQ(MessageOf<Exception>([&] { db->Close(); }), "Error of dm.db.BeforeDisconnect. boom");
    EXPECT_TRUE(db->Connected());
    // Without this reset the next Close would stop at "boom" once more and not reach
    // AfterDisconnect.
    db->BeforeDisconnect = nullptr;
    db->AfterDisconnect = [](TObject*) { throw Exception("late"); };
    // At this point the detach is done, so the error is still reported but the database is closed.
    EXPECT_EQ(MessageOf<Exception>([&] { db->Close(); }), "Error of dm.db.AfterDisconnect. late");
    EXPECT_FALSE(db->Connected());
}

TEST_F(DatabaseTest, DestructionEndsTransactionsAndReleasesEveryone) {
    // Owned by the module and not by the database, so it outlives the delete and can be examined
    // afterwards.
    auto* tr = new TDVXTransaction(&module);
    tr->SetName("tr");
    tr->SetTimeoutAction(TACommitRetaining);
    db->SetDefaultTransaction(tr);
    RecordingClient c1(nullptr, "c1", log);
    RecordingClient c2(nullptr, "c2", log);
    c1.link.SetDatabase(db);
    c2.link.SetDatabase(db);
    // A throwing client must not cut the release short: c1 comes after c2 in the free
    // notifications and still has to be told.
    c2.link.OnDatabaseFree = [&](TObject*) {
        log.push_back("c2.DatabaseFree");
        throw Exception("listener failed");
    };
    RecordingListener first("first", log);
    RecordingListener second("second", log);
    db->AddEvent(kFreeEvents, {&first, &RecordingListener::Free});
    db->AddEvent(kFreeEvents, {&second, &RecordingListener::Free});
    db->Open();
    tr->StartTransaction();
    // Leaves an uncommitted row, whose presence later tells a commit from a rollback.
    ExecuteImmediate(*tr, "INSERT INTO LOG (ID) VALUES (1)");
    log.clear();

    // The newest database stands at the end of the global list. After the delete the pointer is
    // just compared, not followed.
    EXPECT_EQ(DVXDatabases().back(), db);
    delete db;
    std::vector<TDVXDatabase*> alive = DVXDatabases();
    EXPECT_EQ(std::find(alive.begin(), alive.end(), db), alive.end());
    EXPECT_FALSE(tr->Active());
    EXPECT_EQ(tr->DefaultDatabase(), nullptr);
    EXPECT_EQ(tr->DatabaseCount(), 0);
    EXPECT_EQ(c1.link.Database(), nullptr);
    EXPECT_EQ(c1.link.Transaction(), nullptr);
    EXPECT_EQ(c2.link.Database(), nullptr);
    // Free events and free notifications both run from the last registered to the first, while the
    // disconnect notifications run forwards.
    EXPECT_EQ(log, (EventLog{"c2.TransactionEnding:4", "c1.TransactionEnding:4",
                             "c2.TransactionEnded:4", "c1.TransactionEnded:4",
                             "c1.DatabaseDisconnecting", "c2.DatabaseDisconnecting",
                             "c1.DatabaseDisconnected", "c2.DatabaseDisconnected", "second.Free",
                             "first.Free", "c2.DatabaseFree", "c1.DatabaseFree"}));

    // The retaining TimeoutAction was carried out as a hard commit.
    TDVXDatabase check;
    UseTestParams(check, file.Path());
    check.Open();
    // A separate connection sees the row just because it was committed.
    EXPECT_EQ(CountLogRows(check), 1);
}

namespace {

// A server whose clock runs 1.5 days behind: every TIMESTAMP fetched is moved back.
decltype(ClientApi::isc_dsql_fetch) realFetch = nullptr;

ISC_STATUS FetchWithSlowClock(ISC_STATUS* status, isc_stmt_handle* statement,
                              unsigned short dialect, const XSQLDA* output) {
    ISC_STATUS result = realFetch(status, statement, dialect, output);
    // A result of 0 means that a row was delivered. The lowest bit of sqltype marks a nullable
    // column, so it is masked off before the comparison. The first column alone is looked at.
    if (result == 0 && output != nullptr && output->sqld > 0 &&
        (output->sqlvar[0].sqltype & ~1) == SQL_TIMESTAMP) {
        auto* stamp = reinterpret_cast<ISC_TIMESTAMP*>(output->sqlvar[0].sqldata);
        // ISC_TIME counts ten-thousandths of a second: 12 x 3600 x 10000 = 432000000.
        constexpr ISC_TIME halfDay = 432000000;
        stamp->timestamp_date -= 1;
        // The time is unsigned, so taking half a day from a morning time would wrap around.
        // Instead a further day is borrowed: 18:00 becomes 06:00 one day earlier, and 06:00
        // becomes 18:00 two days earlier.
        if (stamp->timestamp_time >= halfDay) {
            stamp->timestamp_time -= halfDay;
        } else {
            stamp->timestamp_date -= 1;
            stamp->timestamp_time += halfDay;
        }
    }
    return result;
}

} // namespace

TEST_F(DatabaseTest, QueriesRunPooledStatements) {
    std::vector<std::string> prepared;
    // Has to exist before Open to catch the server-time query that connecting runs.
    TraceTexts recorder(prepared);
    db->Open();
    EXPECT_EQ(prepared, std::vector<std::string>{
                            " SELECT CAST ( 'NOW' AS TIMESTAMP ) FROM RDB$DATABASE\r\n"});
    // The difference is in days, so the allowance of one minute is written 60/86400.
    EXPECT_LT(std::abs(db->ServerTimeDifference()), 60.0 / 86400);
    EXPECT_FALSE(db->InternalTransaction().Active());

    EXPECT_EQ(db->NextGeneratorValue("LOG_ID", 1), 1);
    // The generator stands at 1 after the first call, and a step of 10 takes it to 11. The step is
    // part of the statement text, so each step size gets its own pooled statement.
    EXPECT_EQ(db->NextGeneratorValue("LOG_ID", 10), 11);
    EXPECT_EQ(prepared.back(), " SELECT GEN_ID ( LOG_ID , 10 ) FROM RDB$DATABASE\r\n");
    EXPECT_FALSE(db->InternalTransaction().Active());
    // The pooled statement of a text is prepared once.
    std::size_t preparedSoFar = prepared.size();
    // The same generator and step give the same text, so the value moves on to 21 without another
    // prepare.
    EXPECT_EQ(db->NextGeneratorValue("LOG_ID", 10), 21);
    EXPECT_EQ(prepared.size(), preparedSoFar);

    // A generator that does not exist raises the server's error and leaves the internal
    // transaction rolled back.
    try {
        db->NextGeneratorValue("NO_SUCH_GENERATOR", 1);
        ADD_FAILURE() << "no error";
    } catch (const EDVXInterBaseError& e) {
        EXPECT_NE(e.Message().find("NO_SUCH_GENERATOR"), std::string::npos) << e.Message();
    }
    EXPECT_FALSE(db->InternalTransaction().Active());

    Variant result;
    db->QueryValue("SELECT COUNT(*) FROM LOG", 0, result);
    EXPECT_EQ(result.VarType(), varInt64); // COUNT is a BIGINT in dialect 3
    EXPECT_EQ(result.AsInt64(), 0);
    // QueryValue does not raise a server error: it puts a Boolean false into the result. A caller
    // must therefore check the type before using the value, as the assert does here.
    db->QueryValue("SELECT NO_SUCH_COLUMN FROM LOG", 0, result);
    ASSERT_EQ(result.VarType(), varBoolean);
    EXPECT_FALSE(result.AsBoolean());
    EXPECT_FALSE(db->InternalTransaction().Active());
    // Values bind to the parameters in order; Empty leaves a parameter alone (null).
    db->QueryValue("SELECT CAST(:A AS VARCHAR(5)) || '-' || COALESCE(CAST(:B AS VARCHAR(5)), "
                   "'none') FROM RDB$DATABASE",
                   0, result, {Variant("x"), Variant()});
    EXPECT_EQ(result.AsString(), "x-none");
    db->QueryValue("SELECT CAST(:A AS INTEGER) * 2 FROM RDB$DATABASE", 0, result, {Variant(21)});
    EXPECT_EQ(result.AsInteger(), 42);
    // The table is empty, so there is no row and the result is null, as distinct from the 0 that
    // COUNT gave.
    db->QueryValue("SELECT ID FROM LOG", 0, result);
    EXPECT_TRUE(result.IsNull()); // no row

    db->Close();
    EXPECT_THROW(db->NextGeneratorValue("LOG_ID", 1), EDVXClientError);
}

TEST_F(DatabaseTest, ServerTimeDifferenceInDays) {
    // Saved before the swap, since the replacement calls through it.
    realFetch = ClientApi::isc_dsql_fetch;
    ReplaceEntryPoint<decltype(ClientApi::isc_dsql_fetch)> slowClock(ClientApi::isc_dsql_fetch,
                                                                     &FetchWithSlowClock);
    db->Open();
    // A server that is behind gives a positive difference, so it is client time minus server time.
    EXPECT_NEAR(db->ServerTimeDifference(), 1.5, 60.0 / 86400);
    db->Close();
    // The slow clock is still in place, so a zero shows that the second open neither measured
    // again nor kept the 1.5 from before.
    db->SetSynchronizeTime(false);
    db->Open();
    EXPECT_EQ(db->ServerTimeDifference(), 0);
}

TEST(DatabaseDialect, Dialect1ServerTimeQueryAsksForADate) {
    TempFolder folder;
    std::string path = folder.File("dialect1.fdb");
    CreateDialect1Database(path);
    std::vector<std::string> prepared;
    TraceTexts recorder(prepared);
    TDVXDatabase db;
    UseTestParams(db, path);
    db.Open();
    EXPECT_EQ(db.SQLDialect(), 1);
    // In dialect 1 the type DATE carries the time of day too, which is why the difference can
    // still be held to one minute.
    EXPECT_EQ(prepared,
              std::vector<std::string>{" SELECT CAST ( 'NOW' AS DATE ) FROM RDB$DATABASE\r\n"});
    EXPECT_LT(std::abs(db.ServerTimeDifference()), 60.0 / 86400);
}

TEST_F(ClientLibraryFixture, EveryDatabaseConstructionRetriesABrokenLibrary) {
    Use(STUB_WITHOUT_REQUIRED);
    // Two constructions in a row must both fail, so the first failure may not leave the library
    // counted as loaded.
    EXPECT_THROW(TDVXDatabase first, EOSError);
    EXPECT_THROW(TDVXDatabase second, EOSError);
    // A library file that cannot be found is reported as client code 62, not as the operating
    // system error seen for the incomplete one.
    Use(m_folder.File("libnothere.so"));
    EXPECT_EQ(ClientCode([] { TDVXDatabase third; }), 62);
}
