// Connections (TDVXDatabase), transactions over one or more connections
// (TDVXTransaction), and the link (TDVXBase) through which statements and data sets
// bind to both and hear of their connect, disconnect, start, end and destruction.
//
// Ownership: a database owns its connection handle, its DBParams (with their named view
// ConnectParams), its idle timer, its callback lists, its blob filters and an internal
// transaction; a transaction owns its handle, TRParams, idle timer and free-callback
// list. Databases and transactions refer to each other and to links without owning
// them; each clears the other's references when it is destroyed.
// No destructor throws, and ForceClose never throws.
//
// Seams to other units:
// - DVXLoginFunction: the login dialog (UseLoginPrompt); empty until the GUI installs it.
// - DVXTraceHook, DVXTraceLineHook: the SQL monitor's trace points and error lines; they
//   hold the monitor's (DVXSQLMonitor.h) unless replaced.
//
// QueryValue, NextGeneratorValue and the server-time query at connect run pooled
// statements (pDVXCacheQueries.h).
#pragma once

#include <ibase.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dbclient/IBBlobFilter.h"
#include "dbclient/pDVXEventLists.h"
#include "dbclient/pDVXProps.h"
#include "platform/core/Component.h"
#include "platform/core/Strings.h"
#include "platform/core/Variant.h"

class TDVXBase;
class TDVXDatabase;
class TDVXQuery;
class TDVXTransaction;
class TTimer;

enum TTransactionAction { TARollback, TARollbackRetaining, TACommit, TACommitRetaining };

// What clients see of a transaction: not active, active, or which end is under way
// (the state during OnTransactionEnding/OnTransactionEnded).
enum TTransactionState : unsigned char {
    tsActive = 0,
    tsInactive = 1,
    tsRollback = 2,
    tsRollbackRetaining = 3,
    tsCommit = 4,
    tsCommitRetaining = 5,
};

enum TDesignDBOption : unsigned {
    ddoIsDefaultDatabase = 1u << 0,
    ddoStoreConnected = 1u << 1,
    ddoNotSavePassword = 1u << 2,
};
using TDesignDBOptions = unsigned;

// Kinds of the callback lists of AddEvent/RemoveEvent.
constexpr int kConnectEvents = 0;
constexpr int kDisconnectEvents = 1;
constexpr int kFreeEvents = 2;

// The login dialog: shows the database name and lets the user change the user name,
// password and role. True to connect. Installed by the GUI; without it a database with
// UseLoginPrompt raises a plain Exception at Open.
using TDVXLoginFunction = std::function<bool(const std::string& databaseName, std::string& userName,
                                             std::string& password, std::string& roleName)>;
extern TDVXLoginFunction DVXLoginFunction;

// Trace points of the SQL monitor; `source` is the database, the transaction or the
// statement (Prepare before the statement reaches the server, Execute after each
// execution, also a failed one, Fetch after each fetch).
enum class TDVXTracePoint {
    Connect,
    Disconnect,
    StartTransaction,
    Commit,
    CommitRetaining,
    Rollback,
    RollbackRetaining,
    Prepare,
    Execute,
    Fetch,
};
using TDVXTraceHook = std::function<void(TDVXTracePoint point, TComponent* source)>;
extern TDVXTraceHook DVXTraceHook;
// The monitor's line writer: a statement that failed reports "<owner>.<name>: [Prepare] "
// or "[Execute] " followed by the error's message, kind 0 (prepare) or 1 (execute).
using TDVXTraceLineHook = std::function<void(const std::string& text, int kind)>;
extern TDVXTraceLineHook DVXTraceLineHook;

// The links (statements, data sets) bound to one database or transaction. The list has
// no holes: removing moves the last link into the freed place, and each link records
// its own index through `slot`. Walks take a snapshot and call a link only if it is
// still bound at its turn, so handlers may bind and unbind links meanwhile.
class TDVXClientList {
public:
    struct TEntry {
        TDVXBase* link;
        std::uint64_t serial;
    };

    explicit TDVXClientList(int TDVXBase::*slot) : m_slot(slot) {}

    int Add(TDVXBase* link);
    // The link at `index` leaves (its recorded index becomes -1); null when out of range.
    TDVXBase* Remove(int index);
    int Count() const { return static_cast<int>(m_links.size()); }
    TDVXBase* At(int index) const;

    std::vector<TEntry> Snapshot() const;
    // The entry's link is still in the list (and is the same link, not a later one at
    // its address).
    bool Contains(const TEntry& entry) const;
    // Calls `event` of every link bound at the start and still bound at its turn;
    // `guarded` swallows the links' exceptions. `afterEach`, when given, is called with each
    // such link that is still bound after its event (or that has none).
    void Notify(TNotifyEvent TDVXBase::*event, bool lastFirst, bool guarded,
                const std::function<void(TDVXBase*)>& afterEach = {}) const;

private:
    int TDVXBase::*m_slot;
    std::vector<TDVXBase*> m_links;
};

// The idle timeout of a connection or a transaction: once a whole interval has passed
// without client calls (Touch) while the owner is in use, `expire` ends it (from the
// timer, on the main thread), so it ends one to two intervals after its last call. An
// interval of 0 switches it off.
class TIdleTimeout {
public:
    TIdleTimeout(std::function<bool()> inUse, std::function<void()> expire);
    TIdleTimeout(const TIdleTimeout&) = delete;
    TIdleTimeout& operator=(const TIdleTimeout&) = delete;
    ~TIdleTimeout();

    int Interval() const;
    // In milliseconds; a negative value raises client error 17.
    void SetInterval(int milliseconds);
    // A client call: the owner is busy.
    void Touch() { m_idle = false; }
    // No more ticks, for an owner being destroyed; the interval stays.
    void Stop();

private:
    void Tick();

    std::function<bool()> m_inUse;
    std::function<void()> m_expire;
    std::unique_ptr<TTimer> m_timer;
    bool m_idle = false;
};

// A retaining end's hard form (commit for commit retaining, rollback for rollback
// retaining), as a transaction ends when it is destroyed.
TTransactionAction HardForm(TTransactionAction action);

class TDVXDatabase : public TComponent {
public:
    // Binds the client library first: client error 62 when it is missing.
    explicit TDVXDatabase(TComponent* owner = nullptr);
    ~TDVXDatabase() override;

    // Connects: client error 13 when connected, 14 without DBName, 7 when the login is
    // cancelled, the server's error when the attach fails (the handle stays 0).
    virtual void Open();
    // Disconnects (see Close/ForceClose); client error 12 when not connected.
    virtual void InternalClose(bool force);
    // Disconnects when connected; errors of transactions, clients and events propagate.
    void Close();
    // Disconnects whatever fails on the way: every error is swallowed and the handle is
    // dropped even when the server refuses the detach. Nothing when not connected.
    void ForceClose() noexcept;

    bool Connected() const { return m_handle != 0; }
    void SetConnected(bool connected);
    const std::string& DBName() const { return m_dbName; }
    void SetDBName(const std::string& name);
    // name=value lines of the connection; changing them while connected raises client
    // error 13.
    TDBParams& DBParams() { return m_dbParams; }
    const TDBParams& DBParams() const { return m_dbParams; }
    void SetDBParams(const TStrings& lines);
    // A single DBParams item by its DPB code (see ReadDBParam/WriteDBParam in dvx.h).
    std::string ReadDBParam(int code) const;
    void WriteDBParam(int code, const std::string& value);
    // The user name, password, role and character set lines of DBParams by name.
    TConnectParams& ConnectParams() { return m_connectParams; }
    const TConnectParams& ConnectParams() const { return m_connectParams; }

    TDVXTransaction* DefaultTransaction() const { return m_defaultTransaction; }
    void SetDefaultTransaction(TDVXTransaction* transaction);
    int SQLDialect() const { return m_sqlDialect; }
    // Client error 61 for a value below 1 or, when connected, above the server's dialect.
    void SetSQLDialect(int dialect);
    // Idle timeout in milliseconds (0: none): the connection is force-closed after one to
    // two intervals without client calls. Negative values raise client error 17.
    int Timeout() const;
    void SetTimeout(int milliseconds);
    bool UseLoginPrompt() const { return m_useLoginPrompt; }
    void SetUseLoginPrompt(bool use) { m_useLoginPrompt = use; }
    bool UpperOldNames() const { return m_upperOldNames; }
    void SetUpperOldNames(bool upper) { m_upperOldNames = upper; }
    // True when identifiers are upper-cased instead of quoted (dialect below 3, or
    // UpperOldNames).
    bool UpperNamesMode() const { return m_sqlDialect < 3 || m_upperOldNames; }
    bool SynchronizeTime() const { return m_synchronizeTime; }
    void SetSynchronizeTime(bool synchronize) { m_synchronizeTime = synchronize; }
    TDesignDBOptions DesignDBOptions() const { return m_designDBOptions; }
    void SetDesignDBOptions(TDesignDBOptions options) { m_designDBOptions = options; }
    // Local time minus the server's time, in days, measured at connect (0 when not).
    double ServerTimeDifference() const { return m_serverTimeDifference; }

    TNotifyEvent OnConnect;
    TNotifyEvent OnTimeout;
    // An exception from these is re-raised as a plain Exception naming the event.
    TNotifyEvent BeforeDisconnect;
    TNotifyEvent AfterDisconnect;

    // Client error 12 (naming this database) when not connected; applies a pending
    // Connected from loading first.
    void CheckActive();
    void CheckInactive() const;
    void CheckDatabaseName() const;

    // Links bound to this database. The list has no holes: removing moves the last link
    // into the freed place.
    int AddClient(TDVXBase* link);
    void RemoveClient(int index);
    int ClientCount() const { return m_clients.Count(); }
    TDVXBase* Clients(int index) const { return m_clients.At(index); }

    // Transactions that span this database; a removed one leaves a null hole that the
    // next added one fills. Adding registers this database with the transaction too.
    int AddTransaction(TDVXTransaction* transaction);
    void RemoveTransaction(int index);
    int FindTransaction(const TDVXTransaction* transaction) const;
    int TransactionCount() const { return static_cast<int>(m_transactions.size()); }
    TDVXTransaction* Transactions(int index) const;

    // Handlers called with this database as sender: kConnectEvents after connecting,
    // kDisconnectEvents before disconnecting, kFreeEvents (last first) when destroyed.
    // Other kinds are ignored; adding a present handler again does nothing.
    void AddEvent(int kind, const TNotifyMethod& event);
    void RemoveEvent(int kind, const TNotifyMethod& event);

    // Asks the server for an information item; raises the server's error when it fails.
    void Ping();
    // One integer item of isc_database_info; `found` tells whether the reply has it.
    int ReadInfoItem(unsigned char item, bool& found);
    // The bytes of one item of isc_database_info as the server gives them; `found` tells
    // whether the reply has it.
    std::string ReadInfoBytes(unsigned char item, bool& found);
    // The database's dialect by the server, 1 when the server does not say.
    int ServerSQLDialect();

    // Runs `sql` once through a pooled statement in the internal transaction, binding
    // `values` to its input parameters in order (an Empty value leaves its parameter
    // alone), and stores column `column` of its first row in `result` (Null when no row
    // came back). When the statement fails, `result` is the Boolean False and the internal
    // transaction is rolled back; the error is swallowed.
    void QueryValue(const std::string& sql, int column, Variant& result,
                    const std::vector<Variant>& values = {});
    // The generator's next value after adding `step`, in the internal transaction. Raises
    // the server's error (an unknown generator, no connection) after rolling back.
    std::int64_t NextGeneratorValue(const std::string& generatorName, int step);
    // The transaction QueryValue and NextGeneratorValue run in (owned).
    TDVXTransaction& InternalTransaction() { return *m_internalTransaction; }

    // Checks the result of a client call made for this database: marks it busy, and when
    // `raiseOnError` and the call failed, raises the server's error.
    ISC_STATUS Call(ISC_STATUS result, bool raiseOnError = true);

    // The filters of user-defined blob subtypes; blob streams pass every buffer through
    // ApplyBlobFilter.
    TIBBlobFilters& BlobFilters() { return m_blobFilters; }
    void ApplyBlobFilter(std::string& buffer, bool reading, std::int32_t subtype) {
        m_blobFilters.Apply(buffer, reading, subtype);
    }

    isc_db_handle Handle() const { return m_handle; }
    isc_db_handle* HandleAddress() { return &m_handle; }
    // A shared handle belongs to someone else: closing drops it without detaching.
    bool HandleIsShared() const { return m_handleIsShared; }
    void SetHandleIsShared(bool shared) { m_handleIsShared = shared; }

protected:
    void Loaded() override;
    // Forgets the connection without a server call (the server is gone): not connected
    // afterwards, and nobody is told.
    void ForgetHandle() noexcept {
        m_handle = 0;
        m_handleIsShared = false;
    }
    // Calls `event` of every link present at the start and still present at its turn,
    // first to last; `guarded` swallows the links' exceptions.
    void NotifyClients(TNotifyEvent TDVXBase::*event, bool guarded);

private:
    friend class TDVXTransaction;

    static TComponent* CheckedOwner(TComponent* owner);
    bool Login();
    void SynchronizeServerTime();
    void DropHandle() noexcept;
    void FireDisconnectEvent(TNotifyEvent& event, const char* name, bool force);
    TNotifyEventList* EventList(int kind) const;
    // Ends the internal transaction by a forced rollback, swallowing every error.
    void RollbackInternal() noexcept;

    TDVXClientList m_clients;
    std::vector<TDVXTransaction*> m_transactions;
    std::string m_dbName;
    TDBParams m_dbParams{this};
    TConnectParams m_connectParams{&m_dbParams};
    bool m_dpbChanged = true;
    std::string m_dpb;
    isc_db_handle m_handle = 0;
    bool m_handleIsShared = false;
    bool m_useLoginPrompt = false;
    TDVXTransaction* m_defaultTransaction = nullptr;
    bool m_streamedConnected = false;
    TIdleTimeout m_idleTimeout;
    int m_sqlDialect = 1;
    bool m_upperOldNames = false;
    TDesignDBOptions m_designDBOptions = ddoStoreConnected;
    double m_serverTimeDifference = 0;
    bool m_synchronizeTime = true;
    std::unique_ptr<TDVXTransaction> m_internalTransaction;
    std::unique_ptr<TNotifyEventList> m_connectEvents;
    std::unique_ptr<TNotifyEventList> m_disconnectEvents;
    std::unique_ptr<TNotifyEventList> m_freeEvents;
    TIBBlobFilters m_blobFilters;
};

// Every TDVXDatabase alive now, in order of construction.
std::vector<TDVXDatabase*> DVXDatabases();

class TDVXTransaction : public TComponent {
public:
    explicit TDVXTransaction(TComponent* owner = nullptr);
    ~TDVXTransaction() override;

    // Ends the transaction (client error 15 when not active). Retaining forms keep it
    // active; a failure raises whatever `force` is. A hard end with `force` always ends
    // it, after one fallback rollback when the server refuses; without `force` a failure
    // raises and the transaction stays active (its state back to tsActive).
    virtual void EndTransaction(TTransactionAction action, bool force);
    // Called by statements before (kind 0) and after (kind 1) they execute.
    virtual void DoOnSQLExec(TDVXQuery* query, int kind);
    virtual void Commit();
    virtual void CommitRetaining();
    virtual void Rollback();
    virtual void RollbackRetaining();
    // Starts one transaction over every listed database with one TPB: client error 16
    // when active, 18 without databases, 12 when one is not connected.
    virtual void StartTransaction();

    bool Active() const { return m_handle != 0; }
    // True starts, false rolls back (whatever TimeoutAction says).
    void SetActive(bool active);
    TDVXDatabase* DefaultDatabase() const { return m_defaultDatabase; }
    // Client error 16 when active. Replaces the old default database in the list.
    void SetDefaultDatabase(TDVXDatabase* database);
    // Names of TPB items; changing them while active raises client error 16.
    TStringList& TRParams() { return m_trParams; }
    const TStringList& TRParams() const { return m_trParams; }
    void SetTRParams(const TStrings& lines);
    // Idle timeout in milliseconds (0: none): after one to two intervals without client
    // calls the transaction ends by TimeoutAction (forced). Negative: client error 17.
    int Timeout() const;
    void SetTimeout(int milliseconds);
    TTransactionAction TimeoutAction() const { return m_timeoutAction; }
    void SetTimeoutAction(TTransactionAction action) { m_timeoutAction = action; }
    TTransactionState State() const { return m_state; }

    TNotifyEvent OnTimeout;

    // Client error 15 when not active; applies a pending Active from loading first.
    void CheckActive();
    void CheckInactive() const;

    // The databases the transaction spans (no duplicates). Adding registers the
    // transaction with the database too; removing unregisters it and clears the default
    // links between the two.
    int AddDatabase(TDVXDatabase* database);
    int FindDatabase(const TDVXDatabase* database) const;
    void RemoveDatabase(int index);
    int DatabaseCount() const { return static_cast<int>(m_databases.size()); }
    TDVXDatabase* Databases(int index) const;

    // Links bound to this transaction; no holes, as for the database.
    int AddClient(TDVXBase* link);
    void RemoveClient(int index);
    int ClientCount() const { return m_clients.Count(); }
    TDVXBase* Clients(int index) const { return m_clients.At(index); }

    // kFreeEvents only: handlers called (last first) when the transaction is destroyed.
    void AddEvent(int kind, const TNotifyMethod& event);
    void RemoveEvent(int kind, const TNotifyMethod& event);

    // The server's id of the active transaction (asked once per transaction); 0 when
    // not active.
    std::int64_t TransactionID();
    bool IsReadCommitted() const;

    // As TDVXDatabase::Call, marking this transaction and its databases busy.
    ISC_STATUS Call(ISC_STATUS result, bool raiseOnError = true);

    isc_tr_handle Handle() const { return m_handle; }
    isc_tr_handle* HandleAddress() { return &m_handle; }
    // A shared handle belongs to someone else: a hard end only drops it.
    bool HandleIsShared() const { return m_handleIsShared; }
    void SetHandleIsShared(bool shared) { m_handleIsShared = shared; }

protected:
    void Loaded() override;

private:
    friend class TDVXDatabase;

    void NotifyClients(TNotifyEvent TDVXBase::*event, bool lastFirst, bool guarded) {
        m_clients.Notify(event, lastFirst, guarded);
    }
    void EndRetaining(TTransactionAction action);
    void EndHard(TTransactionAction action, bool force);
    void Trace(TTransactionAction action);

    std::vector<TDVXDatabase*> m_databases;
    TDVXClientList m_clients;
    TDVXDatabase* m_defaultDatabase = nullptr;
    isc_tr_handle m_handle = 0;
    bool m_handleIsShared = false;
    bool m_streamedActive = false;
    std::string m_tpb;
    TIdleTimeout m_idleTimeout;
    TTransactionAction m_timeoutAction = TARollback;
    TStringList m_trParams;
    bool m_tpbChanged = true;
    TTransactionState m_state = tsInactive;
    std::int64_t m_transactionId = 0;
    std::unique_ptr<TNotifyEventList> m_freeEvents;
};

// The link of a statement or data set (its Owner) to a database and a transaction. It
// keeps itself registered in their client lists and receives their notifications
// through the events below (Sender: the link). Not owned by either.
class TDVXBase : public TObject {
public:
    explicit TDVXBase(TObject* owner);
    TDVXBase(const TDVXBase&) = delete;
    TDVXBase& operator=(const TDVXBase&) = delete;
    ~TDVXBase() override;

    // Client error 21 (naming the owner) without a database, 12 when it is not connected.
    virtual void CheckDatabase();
    // Client error 22 (naming the owner) without a transaction, 15 when it is not active.
    virtual void CheckTransaction();

    // After the checks above, the address of the connection's / transaction's handle.
    isc_db_handle* DBHandle();
    isc_tr_handle* TRHandle();

    TDVXDatabase* Database() const { return m_database; }
    // Binding a database also binds its DefaultTransaction when the link has none.
    void SetDatabase(TDVXDatabase* database);
    TDVXTransaction* Transaction() const { return m_transaction; }
    // Binding a transaction that does not list the link's database also binds the
    // transaction's default (or first) database.
    void SetTransaction(TDVXTransaction* transaction);
    TObject* Owner() const { return m_owner; }

    TNotifyEvent OnDatabaseConnecting;
    TNotifyEvent OnDatabaseConnected;
    TNotifyEvent OnDatabaseDisconnecting;
    TNotifyEvent OnDatabaseDisconnected;
    TNotifyEvent OnDatabaseFree;
    TNotifyEvent OnTransactionEnding;
    TNotifyEvent OnTransactionEnded;
    TNotifyEvent OnTransactionStarting;
    TNotifyEvent OnTransactionStarted;
    TNotifyEvent OnTransactionFree;
    // The database lost its connection: the server is gone, so a statement drops its
    // server handle without a call, closes and counts as unprepared. Exceptions from it
    // are swallowed.
    TNotifyEvent OnConnectionLost;

private:
    friend class TDVXDatabase;
    friend class TDVXTransaction;
    friend class TDVXClientList;

    std::string OwnerName() const;

    TDVXDatabase* m_database = nullptr;
    int m_databaseIndex = -1;
    TDVXTransaction* m_transaction = nullptr;
    int m_transactionIndex = -1;
    TObject* m_owner;
    // Tells a link apart from a later one at the same address during notification walks.
    std::uint64_t m_serial;
};
