// TDVXDatabase: one connection through the client library, its clients and transactions.
#include "dbclient/DVXDatabase.h"

#include <algorithm>
#include <climits>

#include "dbclient/DVXQuery.h"
#include "dbclient/DVXSQLMonitor.h"
#include "dbclient/IB_Intf.h"
#include "dbclient/StdFuncs.h"
#include "dbclient/StrUtil.h"
#include "dbclient/dvx.h"
#include "dbclient/pDVXCacheQueries.h"
#include "platform/core/AnsiText.h"
#include "platform/core/DateTime.h"
#include "platform/core/Format.h"

// Opens and closes one server connection and keeps its transactions, links and listeners in step
// with it. A nonzero m_handle is what counts as connected: Open fills it from the attach call, and
// InternalClose clears it after ending the transactions and telling the links. Results of the
// attach and information calls go through Call, which marks the connection busy for the idle timer
// and raises server errors. QueryValue and NextGeneratorValue share the internal transaction,
// starting it when needed and committing it when done. ForceClose, the timer and the destructor
// use the same closing path with errors swallowed.
TDVXLoginFunction DVXLoginFunction;
TDVXTraceHook DVXTraceHook = SQLMonitorTracePoint;
TDVXTraceLineHook DVXTraceLineHook = SQLMonitorTraceLine;

namespace {

// The process-wide list of live databases. Whatever is still connected when the
// program ends is closed.
struct DatabaseRegistry {
    std::vector<TDVXDatabase*> databases;
    ~DatabaseRegistry() {
        // Walks a copy, because a handler run by Close may change the registered list and would
        // invalidate the iteration.
        for (TDVXDatabase* database : std::vector<TDVXDatabase*>(databases)) {
            try {
                database->Close();
            } catch (...) {
                // The program is ending; nobody is left to tell.
            }
        }
    }
};

DatabaseRegistry& Registry() {
    // Built on first use, so a database constructed during static initialization of another unit
    // already finds the list.
    static DatabaseRegistry registry;
    return registry;
}

void Trace(TDVXTracePoint point, TComponent* source) {
    if (DVXTraceHook) {
        DVXTraceHook(point, source);
    }
}

// Gives a pooled statement back however the query ends.
class PooledQuery {
public:
    PooledQuery(TDVXTransaction& transaction, const std::string& sql)
        : m_query(AcquirePooledQuery(&transaction, sql)) {}
    // A copy would hand the same statement back to the pool twice.
    PooledQuery(const PooledQuery&) = delete;
    PooledQuery& operator=(const PooledQuery&) = delete;
    ~PooledQuery() { ReleasePooledQuery(m_query); }
    TDVXQuery* operator->() const { return m_query; }

private:
    TDVXQuery* m_query;
};

// The login writes each value back, an empty one as "name=".
void StoreLoginValue(TStrings& params, int code, const std::string& value) {
    int index = IndexOfDBParam(params, code);
    std::string line = DPBName(code) + "=" + value;
    // Replacing in place keeps one line per parameter; only a parameter not yet listed is
    // appended.
    if (index >= 0) {
        params.Put(index, line);
    } else {
        params.Add(line);
    }
}

} // namespace

std::vector<TDVXDatabase*> DVXDatabases() {
    return Registry().databases;
}

// Runs while the base class argument is evaluated, so a missing client library raises before any
// part of the database is built.
TComponent* TDVXDatabase::CheckedOwner(TComponent* owner) {
    CheckClientLibrary();
    return owner;
}

TDVXDatabase::TDVXDatabase(TComponent* owner)
    : TComponent(CheckedOwner(owner)), m_clients(&TDVXBase::m_databaseIndex),
      m_idleTimeout([this] { return Connected(); },
                    [this] {
                        // The connection is closed before OnTimeout runs, so the handler finds the
                        // database disconnected and may reopen it.
                        ForceClose();
                        if (OnTimeout) {
                            OnTimeout(this);
                        }
                    }) {
    // Raising before the change happens leaves the lines as they were, so they keep matching the
    // open connection.
    m_dbParams.OnChanging = [this](TObject*) {
        if (Connected()) {
            RaiseClientError(13);
        }
    };
    // Marks the cached parameter block as stale; Open rebuilds it only then.
    m_dbParams.OnChange = [this](TObject*) { m_dpbChanged = true; };
    m_connectEvents = std::make_unique<TNotifyEventList>();
    m_disconnectEvents = std::make_unique<TNotifyEventList>();
    m_freeEvents = std::make_unique<TNotifyEventList>();
    m_internalTransaction = std::make_unique<TDVXTransaction>();
    m_internalTransaction->TRParams().SetText("write\r\nnowait\r\nrec_version\r\nread_committed");
    // Also lists the internal transaction among this database's transactions, so InternalClose
    // ends it like the others.
    m_internalTransaction->SetDefaultDatabase(this);
    Registry().databases.push_back(this);
}

TDVXDatabase::~TDVXDatabase() {
    Destroying();
    // Leaves the registry before anything else is torn down, so neither DVXDatabases nor the walk
    // at program end meets a half-destroyed database.
    std::erase(Registry().databases, this);
    if (m_internalTransaction->Active()) {
        try {
            m_internalTransaction->Commit();
        } catch (...) {
            // The forced end of its destruction rolls it back instead.
        }
    }
    // Destroyed while the connection is still open, since ending the transaction needs the server.
    // After this, QueryValue and NextGeneratorValue can no longer be used.
    m_internalTransaction.reset();
    m_idleTimeout.Stop();
    ForceClose();
    try {
        m_freeEvents->CallAll(this, true);
    } catch (...) {
        // A destructor must not throw; a failing listener cannot stop the destruction.
    }
    // A link's handler may fail; the link is unbound regardless, as a destructor must not throw.
    m_clients.Notify(&TDVXBase::OnDatabaseFree, true, true, [](TDVXBase* link) {
        link->SetDatabase(nullptr);
        link->SetTransaction(nullptr);
    });
    // Catches links that are still bound after the walk, such as one bound by a handler meanwhile.
    // Taking the last one each time means no other link has to move.
    while (ClientCount() > 0) {
        RemoveClient(ClientCount() - 1);
    }
    for (int i = TransactionCount() - 1; i >= 0; --i) {
        RemoveTransaction(i);
    }
}

// The order matters: links hear of the connecting before the login, and the login may change the
// parameters, so the block is built after it. Anything raised before the attach leaves the
// database disconnected.
void TDVXDatabase::Open() {
    CheckInactive();
    CheckDatabaseName();
    NotifyClients(&TDVXBase::OnDatabaseConnecting, false);
    if (m_useLoginPrompt && !Login()) {
        RaiseClientError(7);
    }
    if (m_dpbChanged) {
        std::string dpb = BuildDPB(m_dbParams);
        // The client library takes the length as a short. Raising here leaves m_dpbChanged set, so
        // the next Open builds the block again.
        if (dpb.size() > SHRT_MAX) {
            throw EConvertError("The connection parameters are longer than 32767 bytes");
        }
        m_dpb = std::move(dpb);
        m_dpbChanged = false;
    }
    // Length 0 tells the client library to read the name up to its terminating zero, which covers
    // names too long for a short.
    auto nameLength = m_dbName.size() <= SHRT_MAX ? static_cast<short>(m_dbName.size()) : 0;
    ISC_STATUS result =
        ClientApi::isc_attach_database(StatusVector(), nameLength, m_dbName.c_str(), &m_handle,
                                       static_cast<short>(m_dpb.size()), m_dpb.data());
    // Cleared before Call raises, so Connected() is false by the time the caller sees the error.
    if (result > 0) {
        m_handle = 0;
    }
    Call(result);
    NotifyClients(&TDVXBase::OnDatabaseConnected, false);
    if (OnConnect) {
        OnConnect(this);
    }
    m_connectEvents->CallAll(this, false);
    Trace(TDVXTracePoint::Connect, this);
    m_serverTimeDifference = 0;
    int serverDialect = ServerSQLDialect();
    // The dialect is only ever lowered here: 3 against a server database of dialect 1 becomes 1,
    // while 1 against dialect 3 stays 1.
    if (serverDialect < m_sqlDialect) {
        m_sqlDialect = serverDialect;
    }
    // Comes after the dialect is settled, because the query text depends on it.
    if (m_synchronizeTime) {
        SynchronizeServerTime();
    }
}

void TDVXDatabase::SynchronizeServerTime() {
    // In dialect 1 the type DATE carries the time of day as well; from dialect 2 on that type is
    // TIMESTAMP.
    const char* sql = m_sqlDialect > 1 ? "SELECT CAST('NOW' AS TIMESTAMP) from RDB$DATABASE"
                                       : "SELECT CAST('NOW' AS DATE) from RDB$DATABASE";
    try {
        Variant result(false);
        QueryValue(sql, 0, result);
        // QueryValue reports failure as the Boolean False, so anything but a date leaves the
        // difference at 0. With local time 12:00 and server time 11:00 the result is 1/24 of a
        // day.
        if (result.VarType() == varDate) {
            m_serverTimeDifference = Now() - result.AsDateTime();
        }
    } catch (const std::exception&) {
        // Only a convenience: a connection that works must not fail over the clock.
    }
}

bool TDVXDatabase::Login() {
    if (!DVXLoginFunction) {
        throw Exception("Unable to find Database login dialog. Please, add DVXDBLoginDlg into "
                        "USES statement of your project.");
    }
    std::string userName = ReadDBParam(isc_dpb_user_name);
    std::string password = ReadDBParam(isc_dpb_password);
    std::string roleName = ReadDBParam(isc_dpb_sql_role_name);
    // The dialog works on local copies, so cancelling leaves the stored parameters untouched.
    if (!DVXLoginFunction(m_dbName, userName, password, roleName)) {
        return false;
    }
    StoreLoginValue(m_dbParams, isc_dpb_user_name, userName);
    StoreLoginValue(m_dbParams, isc_dpb_password, password);
    StoreLoginValue(m_dbParams, isc_dpb_sql_role_name, roleName);
    return true;
}

void TDVXDatabase::FireDisconnectEvent(TNotifyEvent& event, const char* name, bool force) {
    if (!event) {
        return;
    }
    try {
        event(this);
    } catch (const std::exception& e) {
        // A forced close must go on, so the handler's error is dropped; otherwise it is raised
        // again with the component and event named.
        if (force) {
            return;
        }
        const char* format = IsDestroying() ? "Error of %s.%s. Probably you are trying to get "
                                              "access to destroyed components. %s"
                                            : "Error of %s.%s. %s";
        throw Exception(Format(format, {FullComponentName(this), name, e.what()}));
    }
}

// Each step relies on the previous ones: transactions end and links are warned while the handle
// still works, then it is detached and cleared, and only then do links and AfterDisconnect hear
// that it is gone. Without force, the first error stops the close at that step.
void TDVXDatabase::InternalClose(bool force) {
    CheckActive();
    FireDisconnectEvent(BeforeDisconnect, "BeforeDisconnect", force);
    try {
        m_disconnectEvents->CallAll(this, false);
    } catch (...) {
        if (!force) {
            throw;
        }
    }
    // Ending a transaction may run handlers that add or remove transactions, so the loop uses a
    // copy and checks that each entry is still listed before touching it.
    std::vector<TDVXTransaction*> transactions = m_transactions;
    for (TDVXTransaction* transaction : transactions) {
        if (transaction == nullptr || FindTransaction(transaction) < 0 || !transaction->Active()) {
            continue;
        }
        TTransactionAction action = transaction->TimeoutAction();
        // A retaining end would keep the transaction active on a connection about to close, so its
        // hard form is used.
        if (action == TARollbackRetaining) {
            action = TARollback;
        } else if (action == TACommitRetaining) {
            action = TACommit;
        }
        try {
            transaction->EndTransaction(action, true);
        } catch (...) {
            if (!force) {
                throw;
            }
        }
    }
    NotifyClients(&TDVXBase::OnDatabaseDisconnecting, force);
    if (!m_handleIsShared) {
        ISC_STATUS result = ClientApi::isc_detach_database(StatusVector(), &m_handle);
        // When the server refuses the detach, Call raises before m_handle is cleared and the
        // database still counts as connected. A forced close ignores the result.
        if (!force) {
            Call(result);
        }
    }
    m_handle = 0;
    m_handleIsShared = false;
    Trace(TDVXTracePoint::Disconnect, this);
    NotifyClients(&TDVXBase::OnDatabaseDisconnected, force);
    FireDisconnectEvent(AfterDisconnect, "AfterDisconnect", force);
}

void TDVXDatabase::Close() {
    if (Connected()) {
        InternalClose(false);
    }
}

void TDVXDatabase::ForceClose() noexcept {
    if (!Connected()) {
        return;
    }
    try {
        InternalClose(true);
    } catch (...) {
        // Forced: whatever an override or a listener raised, the connection goes.
    }
    // Does nothing after a complete InternalClose; it matters when that one left early by an
    // exception with the handle still set.
    DropHandle();
}

void TDVXDatabase::DropHandle() noexcept {
    if (m_handle != 0 && !m_handleIsShared) {
        ClientApi::isc_detach_database(StatusVector(), &m_handle);
    }
    m_handle = 0;
    m_handleIsShared = false;
}

void TDVXDatabase::SetConnected(bool connected) {
    if (IsLoading()) {
        // While the component is loading, other properties may not be set yet, so the wish is only
        // stored and Loaded acts on it.
        m_streamedConnected = connected;
    } else if (connected) {
        Open();
    } else {
        Close();
    }
}

void TDVXDatabase::Loaded() {
    TComponent::Loaded();
    bool pending = m_streamedConnected;
    // Cleared before Open, so a failed connect is not tried again by every later CheckActive.
    m_streamedConnected = false;
    if (!pending) {
        return;
    }
    if (!Connected()) {
        // The connection was opened earlier, so only a default transaction that was itself stored
        // as active remains to be started.
        Open();
    } else if (m_defaultTransaction != nullptr && m_defaultTransaction->m_streamedActive &&
               !m_defaultTransaction->Active()) {
        m_defaultTransaction->StartTransaction();
    }
}

void TDVXDatabase::SetDBName(const std::string& name) {
    // Setting the same name again is allowed even while connected.
    if (name != m_dbName) {
        CheckInactive();
        m_dbName = name;
    }
}

void TDVXDatabase::SetDBParams(const TStrings& lines) {
    m_dbParams.Assign(lines);
}

std::string TDVXDatabase::ReadDBParam(int code) const {
    // The leading :: selects the free function, which the member of the same name hides.
    return ::ReadDBParam(m_dbParams, code);
}

void TDVXDatabase::WriteDBParam(int code, const std::string& value) {
    ::WriteDBParam(m_dbParams, code, value);
}

// Passing null only clears the default; the previous default transaction stays listed. A
// transaction that already has another default database keeps it.
void TDVXDatabase::SetDefaultTransaction(TDVXTransaction* transaction) {
    if (transaction != m_defaultTransaction && transaction != nullptr) {
        transaction->AddDatabase(this);
        if (transaction->m_defaultDatabase == nullptr) {
            transaction->m_defaultDatabase = this;
        }
    }
    m_defaultTransaction = transaction;
}

void TDVXDatabase::SetSQLDialect(int dialect) {
    // The server is asked only when connected. Connected to a database of dialect 1, setting 3
    // raises the error and leaves the old value.
    if (dialect < 1 || (Connected() && dialect > ServerSQLDialect())) {
        RaiseClientError(61);
    }
    m_sqlDialect = dialect;
}

int TDVXDatabase::Timeout() const {
    return m_idleTimeout.Interval();
}

void TDVXDatabase::SetTimeout(int milliseconds) {
    m_idleTimeout.SetInterval(milliseconds);
}

void TDVXDatabase::CheckActive() {
    // Loaded clears the pending flag, so this connects at most once; if it does not connect, the
    // check below raises.
    if (m_streamedConnected && !Connected()) {
        Loaded();
    }
    if (!Connected()) {
        RaiseClientError(12, {FullComponentName(this)});
    }
}

void TDVXDatabase::CheckInactive() const {
    if (Connected()) {
        RaiseClientError(13);
    }
}

void TDVXDatabase::CheckDatabaseName() const {
    if (m_dbName.empty()) {
        RaiseClientError(14);
    }
}

int TDVXDatabase::AddClient(TDVXBase* link) {
    return m_clients.Add(link);
}

void TDVXDatabase::RemoveClient(int index) {
    if (TDVXBase* link = m_clients.Remove(index)) {
        // Only the database side is undone; the link keeps its transaction.
        link->m_database = nullptr;
    }
}

void TDVXDatabase::NotifyClients(TNotifyEvent TDVXBase::*event, bool guarded) {
    m_clients.Notify(event, false, guarded);
}

int TDVXDatabase::AddTransaction(TDVXTransaction* transaction) {
    if (transaction == nullptr) {
        return -1;
    }
    // The transaction does the registering on both sides, so the two lists agree.
    transaction->AddDatabase(this);
    return FindTransaction(transaction);
}

void TDVXDatabase::RemoveTransaction(int index) {
    if (index < 0 || index >= TransactionCount()) {
        return;
    }
    TDVXTransaction* transaction = m_transactions[static_cast<std::size_t>(index)];
    if (transaction == nullptr) {
        return;
    }
    int listed = transaction->FindDatabase(this);
    // When the transaction lists this database, it undoes both sides itself. Otherwise only this
    // slot is emptied, not erased, so the indexes of the others stay valid.
    if (listed >= 0) {
        transaction->RemoveDatabase(listed);
    } else {
        m_transactions[static_cast<std::size_t>(index)] = nullptr;
    }
}

int TDVXDatabase::FindTransaction(const TDVXTransaction* transaction) const {
    auto it = std::find(m_transactions.begin(), m_transactions.end(), transaction);
    // The null check is needed because removed transactions leave null slots: in A, null, B the
    // result for B is 2, but for null it is -1.
    return transaction != nullptr && it != m_transactions.end()
               ? static_cast<int>(it - m_transactions.begin())
               : -1;
}

TDVXTransaction* TDVXDatabase::Transactions(int index) const {
    return index >= 0 && index < TransactionCount()
               ? m_transactions[static_cast<std::size_t>(index)]
               : nullptr;
}

TNotifyEventList* TDVXDatabase::EventList(int kind) const {
    switch (kind) {
    case kConnectEvents:
        return m_connectEvents.get();
    case kDisconnectEvents:
        return m_disconnectEvents.get();
    case kFreeEvents:
        return m_freeEvents.get();
    default:
        return nullptr;
    }
}

void TDVXDatabase::AddEvent(int kind, const TNotifyMethod& event) {
    if (TNotifyEventList* list = EventList(kind)) {
        list->Add(event);
    }
}

void TDVXDatabase::RemoveEvent(int kind, const TNotifyMethod& event) {
    if (TNotifyEventList* list = EventList(kind)) {
        list->Remove(event);
    }
}

void TDVXDatabase::Ping() {
    const char items[] = {isc_info_base_level};
    char reply[512];
    // Going through Call also counts as activity, so a regular Ping holds off the idle timeout.
    Call(ClientApi::isc_database_info(StatusVector(), &m_handle, sizeof items, items, sizeof reply,
                                      reply));
}

int TDVXDatabase::ReadInfoItem(unsigned char item, bool& found) {
    const std::string bytes = ReadInfoBytes(item, found);
    // More than 4 bytes do not fit the result, so 0 is returned although found stays true; such
    // items need ReadInfoBytes.
    if (!found || bytes.size() > 4) {
        return 0;
    }
    return static_cast<int>(
        ClientApi::isc_vax_integer(bytes.data(), static_cast<short>(bytes.size())));
}

std::string TDVXDatabase::ReadInfoBytes(unsigned char item, bool& found) {
    const char items[] = {static_cast<char>(item)};
    // The longest item asked for is the database's file name and site names.
    char reply[2048] = {};
    Call(ClientApi::isc_database_info(StatusVector(), &m_handle, sizeof items, items, sizeof reply,
                                      reply));
    // Both sides are compared as unsigned, since a plain char may be negative for codes above 127.
    found = static_cast<unsigned char>(reply[0]) == item;
    if (!found) {
        return {};
    }
    // The reply holds the item code, a two-byte length with the low byte first, then the data. A
    // code followed by 1, 0, 3 gives length 1 and one byte of value 3.
    auto length = static_cast<short>(ClientApi::isc_vax_integer(reply + 1, 2));
    // At most 2045 of the 2048 bytes can be data; any other length counts as not found, so the
    // copy below stays inside the buffer.
    if (length < 0 || length > static_cast<short>(sizeof reply - 3)) {
        found = false;
        return {};
    }
    return std::string(reply + 3, static_cast<std::size_t>(length));
}

int TDVXDatabase::ServerSQLDialect() {
    bool found = false;
    int dialect = ReadInfoItem(isc_info_db_sql_dialect, found);
    return found ? dialect : 1;
}

void TDVXDatabase::RollbackInternal() noexcept {
    try {
        if (m_internalTransaction->Active()) {
            m_internalTransaction->EndTransaction(TARollback, true);
        }
    } catch (...) {
        // A forced rollback ends the transaction even when a listener objects.
    }
}

void TDVXDatabase::QueryValue(const std::string& sql, int column, Variant& result,
                              const std::vector<Variant>& values) {
    // Stays False when the statement fails, has no output columns or column is negative.
    result = false;
    TDVXTransaction& transaction = *m_internalTransaction;
    PooledQuery query(transaction, sql);
    try {
        if (!transaction.Active()) {
            transaction.StartTransaction();
        }
        TDVXXSQLDA& params = query->Params();
        // Surplus values are ignored and surplus parameters stay as they are: with three
        // parameters and two values, only the first two are bound.
        std::size_t count = std::min(static_cast<std::size_t>(params.Count()), values.size());
        for (std::size_t i = 0; i < count; ++i) {
            if (!values[i].IsEmpty()) {
                params.Vars(static_cast<int>(i)).SetAsVariant(values[i]);
            }
        }
        query->ExecQuery();
        if (query->Current().Count() > 0 && column >= 0) {
            // A select without rows leaves stale data in its NOT NULL columns.
            bool noRow = query->SQLType() == SQLSelect && query->RecordCount() == 0;
            result = noRow ? Null() : query->Fields(column).AsVariant();
        }
    } catch (const std::exception&) {
        result = false;
        RollbackInternal();
    }
    // After a failure the rollback has normally ended the transaction already, so this commits
    // only the successful run. The statement returns to the pool afterwards, when query goes out
    // of scope.
    if (transaction.Active()) {
        transaction.Commit();
    }
}

std::int64_t TDVXDatabase::NextGeneratorValue(const std::string& generatorName, int step) {
    std::string sql = "select gen_id(" +
                      FormatIdentifier(m_sqlDialect, generatorName, UpperNamesMode()) + ", " +
                      std::to_string(step) + ") from RDB$DATABASE";
    TDVXTransaction& transaction = *m_internalTransaction;
    PooledQuery query(transaction, sql);
    std::int64_t value = 0;
    try {
        if (!transaction.Active()) {
            transaction.StartTransaction();
        }
        query->ExecQuery();
        // With the generator at 10, a step of 5 yields 15, and a step of 0 reads 10 without
        // changing it. Generators work outside transaction control, so a rollback does not take
        // the step back.
        value = query->Fields(0).AsInt64();
    } catch (...) {
        RollbackInternal();
        throw;
    }
    transaction.Commit();
    return value;
}

ISC_STATUS TDVXDatabase::Call(ISC_STATUS result, bool raiseOnError) {
    // Touched before the result is checked, so a failed call also counts as activity.
    m_idleTimeout.Touch();
    if (raiseOnError && result > 0) {
        RaiseStatusError(this);
    }
    return result;
}
