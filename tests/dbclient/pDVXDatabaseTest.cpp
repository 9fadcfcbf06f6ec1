/*
 * Exercises the extended database and transaction objects on a temporary LOG database: alias
 * storage, transaction presets, events, the schema cache hooks and recovery from a lost server.
 * Real client calls are used except where ReplaceEntryPoint swaps an entry of ClientApi for a
 * function that records, counts or fails, until the replacing object goes out of scope. Event
 * handlers, hooks and the recording client append to one log, so a single comparison checks their
 * order across objects. The restore timer is driven by ManualTimerLoop::Advance, so the reconnect
 * tests need no real waiting.
 */
#include "dbclient/pDVXDatabase.h"

#include <gtest/gtest.h>

#include <fstream>

#include "dbclient/IB_Intf.h"
#include "dbclient/RegUtils.h"
#include "dbclient/dvx.h"
#include "dbclient/pDVXDataInfo.h"
#include "dbclient/pDVXQuery.h"
#include "platform/core/SettingsStore.h"
#include "platform/core/Timer.h"
#include "tests/dbclient/ClientRecorder.h"
#include "tests/dbclient/DatabaseTestSupport.h"
#include "tests/support/ErrorChecks.h"
#include "tests/support/TempDatabase.h"

namespace {

// A data module "dm" owning the database "db" and its default transaction "tr" on a
// fresh copy of the LOG database, with the settings store in a temporary folder.
class ExtendedDatabaseTest : public ::testing::Test {
protected:
    // The settings store is redirected before any object is made, so nothing a test saves can
    // reach the store used outside the tests.
    ExtendedDatabaseTest() {
        SetSettingsStoreFile(m_folder.File("registry.ini"));
        module.SetName("dm");
        db = new TpDVXDatabase(&module);
        db->SetName("db");
        UseTestParams(*db, file.Path());
        tr = new TpDVXTransaction(&module);
        tr->SetName("tr");
        db->SetDefaultTransaction(tr);
    }
    // The hooks are global and the tests assign lambdas that refer to their own locals, so one
    // left in place would refer to dead variables. This body runs before the members are
    // destroyed, so if db is still open when module goes, it meets the usual cache hooks again.
    ~ExtendedDatabaseTest() override {
        SetSettingsStoreFile("");
        DVXTerminateApplicationHook = nullptr;
        DVXShowMessageHook = nullptr;
        // Back to the cache file's own hooks, for the tests that follow.
        DVXLoadSchemaCacheHook = LoadSchemaCacheFile;
        DVXSaveSchemaCacheHook = SaveSchemaCacheFile;
    }

    // Members are destroyed in reverse order: module, and with it db and tr, goes before the
    // database file and the folder.
    TempFolder m_folder;
    TempDatabase file;
    TComponent module;
    TpDVXDatabase* db;
    TpDVXTransaction* tr;
    EventLog log;
};

// Gives the key without a leading backslash, as RegWriteValues is called with it; the KeyExists
// calls put one in front.
std::string AliasKey(const std::string& alias) {
    return std::string(kAliasesKey) + "\\" + alias;
}

} // namespace

TEST_F(ExtendedDatabaseTest, AliasRoundTripThroughTheSettingsStore) {
    // Added so that the check further down can prove that a password is not written to the store.
    db->DBParams().Add("password=secret");
    db->SetAliasName("LOG"); // not stored yet: nothing changes
    EXPECT_EQ(db->DBName(), file.Path());
    // Opening and closing under the alias is what puts the connection's settings into the store.
    db->Open();
    db->Close();

    TRegistry registry;
    ASSERT_TRUE(registry.OpenKeyReadOnly("\\Software\\RUVU_Software\\Aliases\\LOG"));
    EXPECT_EQ(registry.ReadString("Database Name"), file.Path());
    EXPECT_EQ(registry.ReadString("user_name"), "SYSDBA");
    EXPECT_EQ(registry.ReadString("lc_ctype"), "WIN1251");
    EXPECT_EQ(registry.ReadString("sql_role_name"), "");
    EXPECT_EQ(registry.ReadString("SQL_DIALECT"), "3");
    EXPECT_FALSE(registry.ValueExists("password"));

    TpDVXDatabase other;
    other.SetAliasName("LOG");
    // Nothing but the alias was set on this object, so the path, the parameters and the dialect
    // all come from the store. The empty role saved there does not become a parameter line.
    EXPECT_EQ(other.DBName(), file.Path());
    EXPECT_EQ(other.DBParams().Text(), "user_name=SYSDBA\r\nlc_ctype=WIN1251\r\n");
    EXPECT_EQ(other.SQLDialect(), 3);
    other.Open();
    EXPECT_TRUE(other.Connected());
    other.Close();

    // Connected, the alias cannot change.
    db->Open();
    // The call fails with client error 13 and the old alias stays in force.
    EXPECT_EQ(ClientCode([&] { db->SetAliasName("OTHER"); }), 13);
    EXPECT_EQ(db->AliasName(), "LOG");
}

TEST_F(ExtendedDatabaseTest, AliasValuesThatAreMissingOrBadCountAsAbsent) {
    // A null dbName means that the alias must leave the path as it was. The params text is
    // compared whole, so an unwanted or repeated line fails the case too.
    struct Case {
        const char* what;
        std::vector<std::string> names;
        std::vector<Variant> values;
        bool read;
        const char* dbName;
        const char* params;
        int dialect;
    };
    // The database name decides whether an alias counts at all: without one, or with an empty one,
    // the read reports false and even a valid user_name is ignored. With one, each other value
    // stands alone: "three" leaves the dialect at 3, the integer 1 is accepted, and an empty
    // lc_ctype keeps WIN1251 while user_name in the same key is still taken over.
    const Case cases[] = {
        {"only the database name",
         {"Database Name"},
         {Variant("/data/LOG.FDB")},
         true,
         "/data/LOG.FDB",
         "user_name=SYSDBA\r\nlc_ctype=WIN1251\r\n",
         3},
        {"dialect no number",
         {"Database Name", "SQL_DIALECT", "sql_role_name"},
         {Variant("/data/LOG.FDB"), Variant("three"), Variant("READER")},
         true,
         "/data/LOG.FDB",
         "user_name=SYSDBA\r\nlc_ctype=WIN1251\r\nsql_role_name=READER\r\n",
         3},
        {"dialect as an integer",
         {"Database Name", "SQL_DIALECT"},
         {Variant("/data/LOG.FDB"), Variant(1)},
         true,
         "/data/LOG.FDB",
         "user_name=SYSDBA\r\nlc_ctype=WIN1251\r\n",
         1},
        {"empty values",
         {"Database Name", "user_name", "lc_ctype"},
         {Variant("/data/LOG.FDB"), Variant("OTHER"), Variant("")},
         true,
         "/data/LOG.FDB",
         "user_name=OTHER\r\nlc_ctype=WIN1251\r\n",
         3},
        {"empty database name",
         {"Database Name", "user_name"},
         {Variant(""), Variant("OTHER")},
         false,
         nullptr,
         "user_name=SYSDBA\r\nlc_ctype=WIN1251\r\n",
         3},
        {"no database name",
         {"user_name"},
         {Variant("OTHER")},
         false,
         nullptr,
         "user_name=SYSDBA\r\nlc_ctype=WIN1251\r\n",
         3},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a key of its own, A1 to A6, so values written for one cannot show up in
        // the next.
        std::string alias = "A" + std::to_string(++n);
        RegWriteValues(AliasKey(alias), c.names, c.values);
        TpDVXDatabase database;
        UseTestParams(database, file.Path());
        database.SetAliasName(alias);
        // SetAliasName has already read the stored values, as the round trip test shows. Reading
        // them again gives the result to check and must not double any parameter line.
        EXPECT_EQ(database.ReadAliasFromRegistry(), c.read);
        EXPECT_EQ(database.DBName(), c.dbName != nullptr ? c.dbName : file.Path());
        EXPECT_EQ(database.DBParams().Text(), c.params);
        EXPECT_EQ(database.SQLDialect(), c.dialect);
    }
    TpDVXDatabase database;
    database.SetAliasName("NOWHERE");
    EXPECT_FALSE(database.ReadAliasFromRegistry());
    // Looking for an unknown alias must not create its key as a side effect.
    EXPECT_FALSE(TRegistry().KeyExists("\\" + AliasKey("NOWHERE")));
}

TEST_F(ExtendedDatabaseTest, SaveDBParamsFalseLeavesTheStoreAlone) {
    // Has to be set before Open, since the round trip shows that opening and closing with an alias
    // would otherwise write the key.
    db->SetSaveDBParams(false);
    db->SetAliasName("LOG");
    db->Open();
    EXPECT_FALSE(TRegistry().KeyExists("\\" + AliasKey("LOG")));
}

namespace {

// Kept at namespace level because the entry point is a plain function pointer, so its replacement
// cannot capture anything.
std::vector<std::string> startedTPBs;
decltype(ClientApi::isc_start_multiple) realStart = nullptr;

// Notes the parameter block and passes the call on, so the transaction really starts. The local
// struct repeats the layout of the entries that isc_start_multiple takes. Just the first entry is
// read, which is enough for a transaction on one database. The block is copied by its length, as
// it is binary and not a zero-terminated text.
ISC_STATUS RecordingStart(ISC_STATUS* status, isc_tr_handle* handle, short count, void* entries) {
    struct Entry {
        isc_db_handle* database;
        ISC_LONG tpbLength;
        const char* tpb;
    };
    const auto* first = static_cast<const Entry*>(entries);
    startedTPBs.emplace_back(first->tpb != nullptr ? std::string(first->tpb, first->tpbLength)
                                                   : std::string());
    return realStart(status, handle, count, entries);
}

} // namespace

TEST_F(ExtendedDatabaseTest, TPBModePresets) {
    struct Case {
        TTPBMode mode;
        std::string tpb;
        const char* params;
    };
    const Case cases[] = {
        {tpbReadCommitted, "\3\11\7\21\17", "write\r\nnowait\r\nrec_version\r\nread_committed\r\n"},
        {tpbRepeatableRead, "\3\11\7\2", "write\r\nnowait\r\nconcurrency\r\n"},
        {tpbDefault, "\3\10\7", "read\r\nnowait\r\n"},
    };
    db->Open();
    // The original has to be saved before the replacement goes in; otherwise RecordingStart would
    // forward to itself.
    realStart = ClientApi::isc_start_multiple;
    ReplaceEntryPoint start(ClientApi::isc_start_multiple, &RecordingStart);
    EXPECT_EQ(tr->TPBMode(), tpbReadCommitted);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.params);
        startedTPBs.clear();
        // Each round starts from the same hand-written parameters. The first two modes must
        // overwrite them, while tpbDefault must leave them as they are, which is why its expected
        // text is this one again.
        tr->TRParams().SetText("read\r\nnowait");
        tr->SetTPBMode(c.mode);
        tr->StartTransaction();
        // Guards the index below. The commit at the end of the round matters for it too: starting
        // an active transaction does nothing, so the next round would record no block.
        ASSERT_EQ(startedTPBs.size(), 1u);
        EXPECT_EQ(startedTPBs[0], c.tpb);
        EXPECT_EQ(tr->TRParams().Text(), c.params);
        tr->Commit();
    }
}

TEST_F(ExtendedDatabaseTest, StartAndEndEventsAroundTheTransaction) {
    db->Open();
    // The returned handler copies the name it was given and appends it to the shared log. The
    // recordEnd variant adds the action's number and whether the end was forced, giving texts such
    // as "BeforeEnd 3".
    auto record = [&](const char* what) { return [this, what](TObject*) { log.push_back(what); }; };
    auto recordEnd = [&](const char* what) {
        return [this, what](TDVXTransaction* ending, TTransactionAction action, bool force) {
            EXPECT_EQ(ending, tr);
            log.push_back(std::string(what) + " " + std::to_string(action) +
                          (force ? " forced" : ""));
        };
    };
    db->BeforeStartTransaction = record("db.BeforeStart");
    db->AfterStartTransaction = record("db.AfterStart");
    db->BeforeEndTransaction = recordEnd("db.BeforeEnd");
    db->AfterEndTransaction = recordEnd("db.AfterEnd");
    tr->BeforeStart = record("BeforeStart");
    // Logs the expected text just when the transaction is already active, so an event that came
    // too early would show up as "?".
    tr->AfterStart = [this](TObject*) { log.push_back(tr->Active() ? "AfterStart active" : "?"); };
    tr->BeforeEnd = recordEnd("BeforeEnd");
    tr->AfterEnd = recordEnd("AfterEnd");

    tr->StartTransaction();
    isc_tr_handle handle = tr->Handle();
    tr->StartTransaction(); // harmless while active
    EXPECT_EQ(tr->Handle(), handle);
    // CommitRetaining raises the full set of end events with action 3 but keeps the transaction
    // active, so the Commit below still has something to end. The database's events enclose the
    // transaction's: its Before comes first and its After last. The second StartTransaction left
    // no entry.
    tr->CommitRetaining();
    EXPECT_EQ(log, (EventLog{"db.BeforeStart", "BeforeStart", "AfterStart active", "db.AfterStart",
                             "db.BeforeEnd 3", "BeforeEnd 3", "AfterEnd 3", "db.AfterEnd 3"}));

    // An end the server refuses raises before the After events.
    log.clear();
    {
        // The plus sign turns the lambda into a plain function pointer, from which the template
        // type is deduced. The block limits the refusal to this one commit; the close below needs
        // the real call.
        ReplaceEntryPoint commit(
            ClientApi::isc_commit_transaction, +[](ISC_STATUS* status, isc_tr_handle*) {
                return FailStatus(status, isc_lock_conflict);
            });
        EXPECT_THROW(tr->Commit(), EDVXInterBaseError);
    }
    EXPECT_EQ(log, (EventLog{"db.BeforeEnd 2", "BeforeEnd 2"}));
    // A refused commit leaves the transaction active, so the caller can still retry it or roll it
    // back.
    EXPECT_TRUE(tr->Active());

    // Closing the database ends the transaction through the same events, forced.
    log.clear();
    db->Close();
    EXPECT_EQ(log, (EventLog{"db.BeforeEnd 0 forced", "BeforeEnd 0 forced", "AfterEnd 0 forced",
                             "db.AfterEnd 0 forced"}));
}

TEST_F(ExtendedDatabaseTest, LoginEventMayChangeTheParametersOrCancelSilently) {
    // The handler gets the database's own parameter list, not a copy, so what it adds is used for
    // the connection. Setting doConnect to false makes Open return without an exception and
    // without a connection.
    db->OnLogin = [this](TpDVXDatabase* database, TStrings& params, bool& doConnect) {
        EXPECT_EQ(database, db);
        EXPECT_EQ(&params, &db->DBParams());
        doConnect = false;
    };
    db->Open();
    EXPECT_FALSE(db->Connected());

    db->OnLogin = [](TpDVXDatabase*, TStrings& params, bool&) { params.Add("password=typed"); };
    db->Open();
    EXPECT_TRUE(db->Connected());
    // The password added by the handler has reached the parameters of this very connection.
    EXPECT_EQ(db->ConnectParams().Password(), "typed");
    db->Open(); // connected: nothing, no client error 13
    EXPECT_TRUE(db->Connected());
}

TEST_F(ExtendedDatabaseTest, MetadataCacheFileAtConnectAndClose) {
    std::string cacheFile = m_folder.File("schema.cache");
    // Both hooks check that the connection is up: loading comes after the connect, and saving has
    // to come before the detach.
    DVXLoadSchemaCacheHook = [&](TpDVXDatabase& database, const std::string& name) {
        EXPECT_TRUE(database.Connected());
        log.push_back("load " + name);
    };
    DVXSaveSchemaCacheHook = [&](TpDVXDatabase& database, const std::string& name) {
        EXPECT_TRUE(database.Connected());
        log.push_back("save " + name);
    };
    db->CacheSchemaOptions().SetLocalCacheFile(cacheFile);
    // A file name alone does nothing; loading and saving each need their own option.
    db->Open(); // neither option set
    db->Close();
    db->CacheSchemaOptions().SetAutoLoadFromFile(true);
    db->CacheSchemaOptions().SetAutoSaveToFile(true);
    db->Open(); // the file does not exist yet: nothing to load
    db->Close();
    // The save hook above just records and writes no file, so the file has to be made here before
    // the next open finds something to load.
    std::ofstream(cacheFile) << "cache";
    db->Open();
    db->Close();
    // A file the file system refuses even to look at (a name too long) counts as none.
    const std::string refused = m_folder.File(std::string(300, 'n') + "/schema.cache");
    db->CacheSchemaOptions().SetLocalCacheFile(refused);
    EXPECT_NO_THROW(db->Open());
    EXPECT_TRUE(db->Connected());
    db->Close();
    // The first round logs nothing. The second saves, as there is no file to load yet; the third
    // loads and saves. The last saves alone: loading depends on the file being found, calling the
    // save hook does not.
    EXPECT_EQ(log, (EventLog{"save " + cacheFile, "load " + cacheFile, "save " + cacheFile,
                             "save " + refused}));
}

namespace {

int serverCalls = 0;

// Fails the information call by which the client finds out whether the server still answers. It is
// not counted, because that question is allowed; the tests count what is sent after it.
ISC_STATUS LostInfo(ISC_STATUS* status, isc_db_handle*, short, const ISC_SCHAR*, short,
                    ISC_SCHAR*) {
    return FailStatus(status, isc_network_error);
}
ISC_STATUS CountedDetach(ISC_STATUS* status, isc_db_handle*) {
    ++serverCalls;
    return FailStatus(status, isc_network_error);
}
// Commit and rollback have the same signature, so one function replaces both.
ISC_STATUS CountedEnd(ISC_STATUS* status, isc_tr_handle*) {
    ++serverCalls;
    return FailStatus(status, isc_network_error);
}
ISC_STATUS CountedFree(ISC_STATUS* status, isc_stmt_handle*, unsigned short) {
    ++serverCalls;
    return FailStatus(status, isc_network_error);
}
// Counts attempts to connect, which makes each tick of the restore timer visible in serverCalls.
ISC_STATUS FailedAttach(ISC_STATUS* status, short, const ISC_SCHAR*, isc_db_handle*, short,
                        const ISC_SCHAR*) {
    ++serverCalls;
    return FailStatus(status, isc_network_error);
}

// A connection whose server stops answering: database information calls fail with a
// network error, and any detach, commit or rollback is counted (none should come). The
// handles that were live when the server went are released at the end.
class LostConnectionTest : public ExtendedDatabaseTest {
protected:
    // The transaction is started before the recording client is linked, and the link is expected
    // to pick up tr as the database's default transaction. The raw handles are copied here because
    // db and tr drop theirs once the connection counts as lost. The counter is global and is reset
    // for each test.
    LostConnectionTest() {
        db->Open();
        tr->StartTransaction();
        client.link.SetDatabase(db);
        EXPECT_EQ(client.link.Transaction(), tr);
        m_database = db->Handle();
        m_transaction = tr->Handle();
        serverCalls = 0;
    }
    // Runs before the base destructor, once the test's Silence is gone, so these calls reach the
    // real server. The transaction is ended first, since a database with an active transaction
    // refuses to detach.
    ~LostConnectionTest() override {
        if (m_transaction != 0) {
            ClientApi::isc_rollback_transaction(StatusVector(), &m_transaction);
        }
        if (m_database != 0) {
            ClientApi::isc_detach_database(StatusVector(), &m_database);
        }
    }

    // Makes the server silent until the returned object goes.
    struct Silence {
        ReplaceEntryPoint<decltype(ClientApi::isc_database_info)> info{ClientApi::isc_database_info,
                                                                       &LostInfo};
        ReplaceEntryPoint<decltype(ClientApi::isc_detach_database)> detach{
            ClientApi::isc_detach_database, &CountedDetach};
        ReplaceEntryPoint<decltype(ClientApi::isc_commit_transaction)> commit{
            ClientApi::isc_commit_transaction, &CountedEnd};
        ReplaceEntryPoint<decltype(ClientApi::isc_rollback_transaction)> rollback{
            ClientApi::isc_rollback_transaction, &CountedEnd};
    };

    RecordingClient client{nullptr, "q", log};

private:
    isc_db_handle m_database = 0;
    isc_tr_handle m_transaction = 0;
};

} // namespace

TEST_F(LostConnectionTest, CloseFindsTheServerGoneAndRollsEverythingBack) {
    std::vector<std::string> ends;
    tr->AfterEnd = [&](TDVXTransaction*, TTransactionAction action, bool force) {
        ends.push_back(std::to_string(action) + (force ? " forced" : ""));
    };
    int lostCalls = 0;
    db->OnLostConnect = [&](TpDVXDatabase* database, const EDVXError& e,
                            TOnLostConnectActions& actions) {
        ++lostCalls;
        EXPECT_EQ(database, db);
        EXPECT_EQ(e.ServerErrorCode(), isc_network_error);
        // The action arrives preset to laCloseConnect, so a handler that leaves it alone gets a
        // plain close.
        EXPECT_EQ(actions, laCloseConnect);
    };
    {
        Silence silence;
        db->Close();
        // Checked while the replacements are still in place: the close was carried out on the
        // client side, with no detach, commit or rollback sent to the silent server.
        EXPECT_EQ(serverCalls, 0);
    }
    EXPECT_EQ(lostCalls, 1);
    EXPECT_FALSE(db->Connected());
    EXPECT_FALSE(tr->Active());
    EXPECT_FALSE(db->RestoreTimerEnabled());
    // The statement dropped its handle; the transaction's clients heard of a rollback.
    EXPECT_EQ(log, (EventLog{"q.ConnectionLost", "q.TransactionEnding:2", "q.TransactionEnded:2"}));
    // The transaction's own AfterEnd is raised as well, as a forced end with action 0, just as in
    // an ordinary close of the database.
    EXPECT_EQ(ends, (std::vector<std::string>{"0 forced"}));
    EXPECT_FALSE(db->CheckConnection());
}

TEST_F(LostConnectionTest, ActionsChosenByTheHandler) {
    int terminated = 0;
    DVXTerminateApplicationHook = [&] { ++terminated; };
    TOnLostConnectActions chosen = laIgnore;
    // The handler reads chosen through a reference, so assigning the variable later changes the
    // answer without installing a new handler.
    db->OnLostConnect = [&](TpDVXDatabase*, const EDVXError&, TOnLostConnectActions& actions) {
        actions = chosen;
    };
    Silence silence;

    // Ignored: the close does not happen, and a forced one still ends closed.
    db->Close();
    EXPECT_TRUE(db->Connected());
    EXPECT_TRUE(tr->Active());
    // ForceClose goes through although the handler still answers laIgnore, and it too sends
    // nothing to the server.
    db->ForceClose();
    EXPECT_FALSE(db->Connected());
    EXPECT_FALSE(tr->Active());
    EXPECT_EQ(terminated, 0);
    EXPECT_EQ(serverCalls, 0);

    // Terminating the program: marked closed, and the main loop is asked to end.
    TpDVXDatabase other;
    UseTestParams(other, file.Path());
    {
        // Silence is still in force, so the information call gets its original back while this
        // database opens. At the end of the block the failing one returns, and the new connection
        // is as lost as the first.
        ReplaceEntryPoint<decltype(ClientApi::isc_database_info)> answering(
            ClientApi::isc_database_info, silence.info.Original());
        other.Open();
    }
    // Copied now, because other forgets its handle when the loss is found; the last line of the
    // test uses the copy to detach.
    isc_db_handle otherHandle = other.Handle();
    other.OnLostConnect = db->OnLostConnect;
    chosen = laTerminateApp;
    // The argument proposes a plain close, but the handler's laTerminateApp wins: the database is
    // closed and the hook is called once.
    EXPECT_FALSE(other.CheckConnection(laCloseConnect));
    EXPECT_FALSE(other.Connected());
    EXPECT_EQ(terminated, 1);
    // Goes through the saved original, since the detach entry is still replaced and would just
    // count the call.
    silence.detach.Original()(StatusVector(), &otherHandle);
}

TEST_F(LostConnectionTest, RestoreTimerReconnectsAtItsInterval) {
    db->SetWaitForRestoreConnect(1000);
    db->OnLostConnect = [](TpDVXDatabase*, const EDVXError&, TOnLostConnectActions& actions) {
        actions = laWaitRestore;
    };
    std::vector<TOnLostConnectActions> errors;
    // The action comes in as laIgnore. Left unchanged, it keeps the timer running, so the next
    // interval brings another attempt.
    db->OnErrorRestoreConnect = [&](TpDVXDatabase*, const EDVXError& e,
                                    TOnLostConnectActions& actions) {
        EXPECT_EQ(e.ServerErrorCode(), isc_network_error);
        errors.push_back(actions);
    };
    int restored = 0;
    db->AfterRestoreConnect = [&] { ++restored; };
    {
        Silence silence;
        EXPECT_FALSE(db->CheckConnection());
        EXPECT_FALSE(db->Connected());
        EXPECT_TRUE(db->RestoreTimerEnabled());

        // The server is still away: each tick tries once and fails.
        ReplaceEntryPoint attach(ClientApi::isc_attach_database, &FailedAttach);
        // The interval is in milliseconds: after 999 nothing has been tried, the next one
        // completes the 1000 and brings the first attempt, and a further 1000 the second. That
        // makes two calls and two errors.
        ManualTimerLoop::Advance(999);
        EXPECT_EQ(serverCalls, 0);
        ManualTimerLoop::Advance(1);
        ManualTimerLoop::Advance(1000);
        EXPECT_EQ(serverCalls, 2);
        EXPECT_EQ(errors, (std::vector<TOnLostConnectActions>{laIgnore, laIgnore}));
        EXPECT_FALSE(db->Connected());
    }
    // Silence and the failing attach ended with the block, so the next tick finds a working
    // server. The timer stops after this one success.
    ManualTimerLoop::Advance(1000);
    EXPECT_TRUE(db->Connected());
    EXPECT_EQ(restored, 1);
    EXPECT_FALSE(db->RestoreTimerEnabled());

    // Restored connections work, and a deliberate close stays closed.
    tr->StartTransaction();
    EXPECT_EQ(CountLogRows(*db), 0);
    tr->Commit();
    // A close without a loss must not arm the timer, so five further intervals bring no
    // connection.
    db->Close();
    ManualTimerLoop::Advance(5000);
    EXPECT_FALSE(db->Connected());
}

TEST_F(LostConnectionTest, FailedRestoreMayEndTheProgram) {
    db->SetWaitForRestoreConnect(1000);
    db->OnLostConnect = [](TpDVXDatabase*, const EDVXError&, TOnLostConnectActions& actions) {
        actions = laWaitRestore;
    };
    db->OnErrorRestoreConnect = [](TpDVXDatabase*, const EDVXError&,
                                   TOnLostConnectActions& actions) { actions = laTerminateApp; };
    std::vector<std::string> shown;
    DVXShowMessageHook = [&](const std::string& text) { shown.push_back(text); };
    int terminated = 0;
    DVXTerminateApplicationHook = [&] { ++terminated; };

    Silence silence;
    EXPECT_FALSE(db->CheckConnection());
    ReplaceEntryPoint attach(ClientApi::isc_attach_database, &FailedAttach);
    // Time for three ticks passes, but one attempt is made: the handler's laTerminateApp stops the
    // timer after the first failure. The error text is shown and the program is asked to end, once
    // each.
    ManualTimerLoop::Advance(3000);
    EXPECT_EQ(serverCalls, 1);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find("network"), std::string::npos) << shown[0];
    EXPECT_EQ(terminated, 1);
    EXPECT_FALSE(db->RestoreTimerEnabled());
}

TEST_F(LostConnectionTest, ZeroIntervalLeavesTheRestoreTimerInert) {
    db->SetWaitForRestoreConnect(0);
    db->OnLostConnect = [](TpDVXDatabase*, const EDVXError&, TOnLostConnectActions& actions) {
        actions = laWaitRestore;
    };
    Silence silence;
    ReplaceEntryPoint attach(ClientApi::isc_attach_database, &FailedAttach);
    // Other parts may have timers armed already, so the count is compared with its value before
    // the close and not with zero.
    int armed = ManualTimerLoop::ArmedCount();
    db->Close();
    EXPECT_EQ(ManualTimerLoop::ArmedCount(), armed);
    // An interval of 0 means no attempts at all, not attempts without a pause. The database stays
    // closed until someone opens it.
    ManualTimerLoop::Advance(60000);
    EXPECT_EQ(serverCalls, 0);
    EXPECT_FALSE(db->Connected());
}

TEST_F(LostConnectionTest, StatementsForgetTheirServerStatement) {
    // The two statements cover different states: the select has been run and has an open cursor,
    // while the insert is merely prepared.
    TpDVXQuery select(&module);
    select.SetName("sel");
    select.SetDatabase(db);
    select.SQL().SetText("select RULE from LOG");
    select.ExecQuery();
    TpDVXQuery insert(&module);
    insert.SetDatabase(db);
    insert.SQL().SetText("insert into LOG (RULE) values (:rule)");
    insert.Prepare();
    ASSERT_TRUE(select.Open());
    // The server statements stay alive in the old connection; dropped at the end.
    std::vector<isc_stmt_handle> orphans{select.Handle(), insert.Handle()};
    {
        Silence silence;
        // Silence does not cover the freeing of statements, so it is replaced separately; a count
        // of zero then shows that the queries let go of their handles without a call.
        ReplaceEntryPoint<decltype(ClientApi::isc_dsql_free_statement)> free{
            ClientApi::isc_dsql_free_statement, &CountedFree};
        db->Close();
        EXPECT_EQ(serverCalls, 0);
    }
    for (TpDVXQuery* query : {&select, &insert}) {
        EXPECT_FALSE(query->Open());
        EXPECT_FALSE(query->Prepared());
        EXPECT_EQ(query->Handle(), 0u);
    }
    // Connected again, the statement prepares afresh on the new connection.
    db->Open();
    tr->StartTransaction();
    insert.ParamByName("rule").SetAsString("back");
    // The query was marked unprepared by the loss, so running it prepares the same text again
    // without an explicit Prepare.
    insert.ExecQuery();
    EXPECT_EQ(insert.RowsAffected(), 1);
    tr->Rollback();
    // This has to happen before the fixture's destructor ends the old transaction and detaches.
    // DSQL_drop releases the whole statement and not just its cursor. The loop takes a reference
    // because the call writes to the handle.
    for (isc_stmt_handle& orphan : orphans) {
        ClientApi::isc_dsql_free_statement(StatusVector(), &orphan, DSQL_drop);
    }
}

TEST_F(ExtendedDatabaseTest, ExecutionEventsTellTheStatementKind) {
    // Each entry joins the moment, the query's name and the number of the statement kind: 2 for
    // the insert, 1 for the select.
    std::vector<std::string> events;
    tr->BeforeSQLExecute = [&](TDVXQuery* query, TDVXSQLTypes type) {
        events.push_back("before " + query->Name() + " " + std::to_string(type));
    };
    tr->AfterSQLExecute = [&](TDVXQuery* query, TDVXSQLTypes type) {
        events.push_back("after " + query->Name() + " " + std::to_string(type));
    };
    db->Open();
    tr->StartTransaction();
    TpDVXQuery query(&module);
    query.SetName("q");
    query.SetDatabase(db);
    query.SQL().SetText("insert into LOG (RULE) values ('r')");
    query.ExecQuery();
    // The same query object gets a new text, so the kind reported has to come from the statement
    // about to run and not from the previous one.
    query.SQL().SetText("select count(*) from LOG");
    query.ExecQuery();
    EXPECT_EQ(events,
              (std::vector<std::string>{"before q 2", "after q 2", "before q 1", "after q 1"}));
    tr->Rollback();
}
