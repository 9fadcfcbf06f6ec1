// TDVXTransaction: one server transaction over the databases it lists.
#include <algorithm>
#include <climits>

#include "dbclient/DVXDatabase.h"
#include "dbclient/IB_Intf.h"
#include "dbclient/dvx.h"

namespace {

// One entry of isc_start_multiple's array: a connection and the TPB for it, laid out as
// the client library reads it (the handle address, the TPB length, the TPB address).
struct TransactionEntry {
    isc_db_handle* database;
    ISC_LONG tpbLength;
    const char* tpb;
};

} // namespace

TTransactionAction HardForm(TTransactionAction action) {
    // For callers that must be rid of the transaction: the retaining actions would leave it open,
    // so they map to the action that ends it. The others pass through.
    switch (action) {
    case TARollbackRetaining:
        return TARollback;
    case TACommitRetaining:
        return TACommit;
    default:
        return action;
    }
}

TDVXTransaction::TDVXTransaction(TComponent* owner)
    : TComponent(owner), m_clients(&TDVXBase::m_transactionIndex),
      m_idleTimeout([this] { return Active(); },
                    [this] {
                        // OnTimeout runs after the end and is skipped if the end raises. With a
                        // retaining m_timeoutAction the transaction is still open when the handler
                        // is called.
                        EndTransaction(m_timeoutAction, true);
                        if (OnTimeout) {
                            OnTimeout(this);
                        }
                    }) {
    // The parameters are locked while the transaction is active, because they only take effect at
    // a start.
    m_trParams.OnChanging = [this](TObject*) {
        if (Active()) {
            RaiseClientError(16);
        }
    };
    m_trParams.OnChange = [this](TObject*) { m_tpbChanged = true; };
    m_freeEvents = std::make_unique<TNotifyEventList>();
}

TDVXTransaction::~TDVXTransaction() {
    Destroying();
    // Stopped first, so that the timer cannot end the transaction again in the middle of the
    // destruction.
    m_idleTimeout.Stop();
    if (Active()) {
        try {
            EndTransaction(HardForm(m_timeoutAction), true);
        } catch (...) {
            // A listener objected; the transaction ends below regardless.
        }
        // Reached with a handle only if EndTransaction raised before clearing it. A shared handle
        // is dropped without a rollback, as EndHard does.
        if (m_handle != 0 && !m_handleIsShared) {
            ClientApi::isc_rollback_transaction(StatusVector(), &m_handle);
        }
        m_handle = 0;
    }
    try {
        m_freeEvents->CallAll(this, true);
    } catch (...) {
        // A destructor must not throw; a failing listener cannot stop the destruction.
    }
    // A failing handler cannot stop the destruction: the links are unbound below regardless.
    m_clients.Notify(&TDVXBase::OnTransactionFree, true, true);
    // Taking the last link each time means no other link has to move, and RemoveClient clears the
    // link's pointer to this transaction.
    while (ClientCount() > 0) {
        RemoveClient(ClientCount() - 1);
    }
    // RemoveDatabase also clears this transaction from the database's own list and from its
    // default, so neither keeps a dangling pointer.
    while (!m_databases.empty()) {
        RemoveDatabase(DatabaseCount() - 1);
    }
}

void TDVXTransaction::StartTransaction() {
    CheckInactive();
    if (m_databases.empty()) {
        RaiseClientError(18);
    }
    // The encoded parameters are kept between starts and rebuilt only after a change. The flag
    // falls last, so a build that raises leaves the old m_tpb and is tried again at the next
    // start.
    if (m_tpbChanged) {
        std::string tpb = BuildTPB(m_trParams);
        if (tpb.size() > SHRT_MAX) {
            throw EConvertError("The transaction parameters are longer than 32767 bytes");
        }
        m_tpb = std::move(tpb);
        m_tpbChanged = false;
    }
    std::vector<TransactionEntry> entries;
    for (TDVXDatabase* database : m_databases) {
        // Databases are checked before any listener is told of the start. The entries point into
        // m_tpb, which must therefore stay unchanged until isc_start_multiple returns; all
        // databases get the same parameters, and an empty set goes as length 0 with a null
        // address.
        database->CheckActive();
        entries.push_back({database->HandleAddress(), static_cast<ISC_LONG>(m_tpb.size()),
                           m_tpb.empty() ? nullptr : m_tpb.data()});
    }
    NotifyClients(&TDVXBase::OnTransactionStarting, false, false);
    ISC_STATUS result = ClientApi::isc_start_multiple(
        StatusVector(), &m_handle, static_cast<short>(entries.size()), entries.data());
    // Cleared before Call raises, so that a failed start leaves no handle value behind.
    if (result > 0) {
        m_handle = 0;
    }
    Call(result);
    NotifyClients(&TDVXBase::OnTransactionStarted, false, false);
    if (DVXTraceHook) {
        DVXTraceHook(TDVXTracePoint::StartTransaction, this);
    }
    m_state = tsActive;
}

// Ends in three steps: the helper tells the listeners and asks the server, Settle arranges the
// final state, and the listeners then hear that it is over. If the helper raises, nothing after it
// runs and the transaction counts as still active.
void TDVXTransaction::EndTransaction(TTransactionAction action, bool force) {
    CheckActive();
    if (action == TARollbackRetaining || action == TACommitRetaining) {
        EndRetaining(action);
    } else {
        EndHard(action, force);
    }
    // The end has happened: the state follows even when a listener raises below, and
    // clients still see the end under way while they are told it is over.
    struct Settle {
        TDVXTransaction& transaction;
        ~Settle() {
            // A retaining end keeps the handle, so the state returns to tsActive; a hard end has
            // cleared it, which gives tsInactive. The cached number is dropped in both cases, so
            // TransactionID asks the server again.
            transaction.m_state = transaction.Active() ? tsActive : tsInactive;
            transaction.m_transactionId = 0;
        }
    } settle{*this};
    NotifyClients(&TDVXBase::OnTransactionEnded, true, force);
    Trace(action);
}

// Up to the server's answer; a failure raises with the state back at tsActive.
void TDVXTransaction::EndRetaining(TTransactionAction action) {
    bool commit = action == TACommitRetaining;
    m_state = commit ? tsCommitRetaining : tsRollbackRetaining;
    try {
        // Listeners hear of the end before the server does, so an exception from one of them
        // cancels it: the state is restored and no request is sent.
        NotifyClients(&TDVXBase::OnTransactionEnding, true, false);
        ISC_STATUS result = commit ? ClientApi::isc_commit_retaining(StatusVector(), &m_handle)
                                   : ClientApi::isc_rollback_retaining(StatusVector(), &m_handle);
        Call(result);
    } catch (...) {
        m_state = tsActive;
        throw;
    }
}

// Up to the server's answer. Forced, it always ends (after one fallback rollback);
// otherwise a failure raises with the transaction still active and its state tsActive.
void TDVXTransaction::EndHard(TTransactionAction action, bool force) {
    bool commit = action == TACommit;
    // Without force, a shared handle can only be given up with the configured timeout action.
    // Example: with m_timeoutAction at TARollback, Rollback passes and Commit raises error 58.
    if (m_handleIsShared && !force && action != m_timeoutAction) {
        RaiseClientError(58);
    }
    m_state = commit ? tsCommit : tsRollback;
    try {
        NotifyClients(&TDVXBase::OnTransactionEnding, true, force);
    } catch (...) {
        m_state = tsActive;
        throw;
    }
    // The server is not asked to end a shared handle; this object only lets go of it. Clearing the
    // flag makes the handle of the next start its own.
    if (m_handleIsShared) {
        m_handle = 0;
        m_handleIsShared = false;
        return;
    }
    ISC_STATUS result = commit ? ClientApi::isc_commit_transaction(StatusVector(), &m_handle)
                               : ClientApi::isc_rollback_transaction(StatusVector(), &m_handle);
    // A failed commit is followed by a rollback, and the handle is then cleared whatever the
    // answer. Call gets false, so it only restarts the idle timeouts and a server error does not
    // reach the caller.
    if (force) {
        if (result > 0) {
            result = ClientApi::isc_rollback_transaction(StatusVector(), &m_handle);
        }
        m_handle = 0;
        Call(result, false);
        return;
    }
    // The state must be restored before Call, which raises and does not return. The handle is
    // kept, so the caller can try again or roll back.
    if (result > 0) {
        m_state = tsActive;
    }
    Call(result);
}

void TDVXTransaction::Trace(TTransactionAction action) {
    if (!DVXTraceHook) {
        return;
    }
    switch (action) {
    case TARollback:
        DVXTraceHook(TDVXTracePoint::Rollback, this);
        break;
    case TARollbackRetaining:
        DVXTraceHook(TDVXTracePoint::RollbackRetaining, this);
        break;
    case TACommit:
        DVXTraceHook(TDVXTracePoint::Commit, this);
        break;
    case TACommitRetaining:
        DVXTraceHook(TDVXTracePoint::CommitRetaining, this);
        break;
    }
}

void TDVXTransaction::DoOnSQLExec(TDVXQuery*, int) {}

void TDVXTransaction::Commit() {
    EndTransaction(TACommit, false);
}
void TDVXTransaction::CommitRetaining() {
    EndTransaction(TACommitRetaining, false);
}
void TDVXTransaction::Rollback() {
    EndTransaction(TARollback, false);
}
void TDVXTransaction::RollbackRetaining() {
    EndTransaction(TARollbackRetaining, false);
}

void TDVXTransaction::SetActive(bool active) {
    // While the component is loading, its databases may not be set yet, so the wish is only noted
    // and Loaded acts on it. Later, setting false rolls back: uncommitted work is lost unless
    // Commit was called before.
    if (IsLoading()) {
        m_streamedActive = active;
    } else if (active && !Active()) {
        StartTransaction();
    } else if (!active && Active()) {
        Rollback();
    }
}

void TDVXTransaction::Loaded() {
    TComponent::Loaded();
    bool pending = m_streamedActive;
    // Cleared before the start, because CheckActive calls Loaded as long as the flag is set; a
    // start that fails is thus not repeated by each later check.
    m_streamedActive = false;
    if (pending && !Active()) {
        StartTransaction();
    }
}

void TDVXTransaction::SetDefaultDatabase(TDVXDatabase* database) {
    CheckInactive();
    if (database != m_defaultDatabase) {
        // The old default leaves the list altogether. Example: with A and B listed and A the
        // default, choosing C leaves B, C; choosing null leaves only B.
        if (m_defaultDatabase != nullptr) {
            RemoveDatabase(FindDatabase(m_defaultDatabase));
        }
        AddDatabase(database);
    }
    // Assigned last because RemoveDatabase resets m_defaultDatabase when it removes the default.
    m_defaultDatabase = database;
}

void TDVXTransaction::SetTRParams(const TStrings& lines) {
    m_trParams.Assign(lines);
}

int TDVXTransaction::Timeout() const {
    return m_idleTimeout.Interval();
}

void TDVXTransaction::SetTimeout(int milliseconds) {
    m_idleTimeout.SetInterval(milliseconds);
}

void TDVXTransaction::CheckActive() {
    // More than a check: a start still pending from loading is carried out here, so the first use
    // may open the transaction.
    if (m_streamedActive && !Active()) {
        Loaded();
    }
    if (!Active()) {
        RaiseClientError(15);
    }
}

void TDVXTransaction::CheckInactive() const {
    if (Active()) {
        RaiseClientError(16);
    }
}

// Keeps both sides in step: the database is listed here and this transaction in the database. Null
// gives -1, and a database already listed keeps its index.
int TDVXTransaction::AddDatabase(TDVXDatabase* database) {
    if (database == nullptr) {
        return -1;
    }
    int index = FindDatabase(database);
    if (index >= 0) {
        return index;
    }
    m_databases.push_back(database);
    if (database->FindTransaction(this) < 0) {
        auto& list = database->m_transactions;
        // A database's list may hold null entries left by RemoveDatabase. One of them is reused
        // before the list grows.
        auto hole = std::find(list.begin(), list.end(), nullptr);
        if (hole != list.end()) {
            *hole = this;
        } else {
            list.push_back(this);
        }
    }
    return DatabaseCount() - 1;
}

int TDVXTransaction::FindDatabase(const TDVXDatabase* database) const {
    auto it = std::find(m_databases.begin(), m_databases.end(), database);
    // Null is never found, even if the search would match it.
    return database != nullptr && it != m_databases.end()
               ? static_cast<int>(it - m_databases.begin())
               : -1;
}

void TDVXTransaction::RemoveDatabase(int index) {
    if (index < 0 || index >= DatabaseCount()) {
        return;
    }
    TDVXDatabase* database = m_databases[static_cast<std::size_t>(index)];
    // The two lists shrink differently: here later databases move down one index, while the
    // database's list keeps its length and gets a null, so the other transactions in it keep their
    // positions.
    m_databases.erase(m_databases.begin() + index);
    int listed = database->FindTransaction(this);
    if (listed >= 0) {
        database->m_transactions[static_cast<std::size_t>(listed)] = nullptr;
    }
    // A default must be listed, so removal clears it on whichever side it was set.
    if (m_defaultDatabase == database) {
        m_defaultDatabase = nullptr;
    }
    if (database->m_defaultTransaction == this) {
        database->m_defaultTransaction = nullptr;
    }
}

TDVXDatabase* TDVXTransaction::Databases(int index) const {
    return index >= 0 && index < DatabaseCount() ? m_databases[static_cast<std::size_t>(index)]
                                                 : nullptr;
}

int TDVXTransaction::AddClient(TDVXBase* link) {
    return m_clients.Add(link);
}

void TDVXTransaction::RemoveClient(int index) {
    // Remove has already set the link's index to -1 and returns null for an index out of range, in
    // which case nothing changes.
    if (TDVXBase* link = m_clients.Remove(index)) {
        link->m_transaction = nullptr;
    }
}

void TDVXTransaction::AddEvent(int kind, const TNotifyMethod& event) {
    // Only free events are kept here; other kinds are ignored without an error.
    if (kind == kFreeEvents) {
        m_freeEvents->Add(event);
    }
}

void TDVXTransaction::RemoveEvent(int kind, const TNotifyMethod& event) {
    if (kind == kFreeEvents) {
        m_freeEvents->Remove(event);
    }
}

std::int64_t TDVXTransaction::TransactionID() {
    // The number is asked for once per transaction and then served from the cache, which
    // EndTransaction empties. Without an active transaction the result is 0.
    if (m_transactionId > 0) {
        return m_transactionId;
    }
    if (!Active()) {
        return 0;
    }
    const char items[] = {isc_info_tra_id};
    // Unsigned, so that a byte of 0x80 or more is not sign-extended when it is shifted into the
    // number.
    unsigned char reply[32] = {};
    Call(ClientApi::isc_transaction_info(StatusVector(), &m_handle, sizeof items, items,
                                         sizeof reply, reinterpret_cast<char*>(reply)));
    if (reply[0] != isc_info_tra_id) {
        return 0;
    }
    // A little-endian number of the length the reply gives (4 bytes, 8 on newer servers).
    std::size_t length = std::min<std::size_t>(reply[1] | (reply[2] << 8), 8);
    std::uint64_t id = 0;
    // Byte 0 is the item and bytes 1 and 2 its length, so the value starts at 3. Example: length
    // bytes 4, 0 and value bytes 0x39, 0x05, 0, 0 give 57 + 5 * 256 = 1337. The second condition
    // keeps the read inside the reply.
    for (std::size_t i = 0; i < length && 3 + i < sizeof reply; ++i) {
        id |= static_cast<std::uint64_t>(reply[3 + i]) << (8 * i);
    }
    m_transactionId = static_cast<std::int64_t>(id);
    return m_transactionId;
}

bool TDVXTransaction::IsReadCommitted() const {
    return m_trParams.IndexOf("read_committed") >= 0 ||
           m_trParams.IndexOf("isc_tpb_read_committed") >= 0;
}

// Results of client library calls pass through here, so that server traffic restarts the idle
// timeouts of this transaction and its databases, even when the call failed. RaiseStatusError is
// not given the result, so no other library call may come between the failing one and this.
ISC_STATUS TDVXTransaction::Call(ISC_STATUS result, bool raiseOnError) {
    for (TDVXDatabase* database : m_databases) {
        database->m_idleTimeout.Touch();
    }
    m_idleTimeout.Touch();
    if (raiseOnError && result > 0) {
        RaiseStatusError(this);
    }
    return result;
}
