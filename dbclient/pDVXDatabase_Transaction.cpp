// TpDVXTransaction: parameter presets and events around start, end and execution.
#include "dbclient/pDVXDatabase.h"

namespace {

// Runs one event; a forced end goes on whatever the event raises.
template <class Event, class... Args> void Fire(const Event& event, bool guarded, Args... args) {
    if (!event) {
        return;
    }
    try {
        event(args...);
    } catch (...) {
        if (!guarded) {
            throw;
        }
    }
}

} // namespace

TpDVXTransaction::TpDVXTransaction(TComponent* owner) : TDVXTransaction(owner) {}

TpDVXTransaction::~TpDVXTransaction() {
    Destroying();
    // Ended here so that the events of this class run; the base class ends it the same
    // way otherwise.
    if (Active()) {
        try {
            EndTransaction(HardForm(TimeoutAction()), true);
        } catch (...) {
            // The base class's destructor drops what is left.
        }
    }
}

TpDVXDatabase* TpDVXTransaction::Database() const {
    return dynamic_cast<TpDVXDatabase*>(DefaultDatabase());
}

void TpDVXTransaction::StartTransaction() {
    if (Active()) {
        return;
    }
    const char* preset = nullptr;
    switch (m_tpbMode) {
    case tpbReadCommitted:
        preset = "write\r\nnowait\r\nrec_version\r\nread_committed\r\n";
        break;
    case tpbRepeatableRead:
        // Snapshot isolation: the server refuses rec_version outside read_committed.
        preset = "write\r\nnowait\r\nconcurrency\r\n";
        break;
    case tpbDefault:
        break;
    }
    // Only a real change makes the next start rebuild the parameter block.
    if (preset != nullptr && TRParams().Text() != preset) {
        TRParams().SetText(preset);
    }
    TpDVXDatabase* database = Database();
    if (database != nullptr && database->BeforeStartTransaction) {
        database->BeforeStartTransaction(this);
    }
    if (BeforeStart) {
        BeforeStart(this);
    }
    TDVXTransaction::StartTransaction();
    if (AfterStart) {
        AfterStart(this);
    }
    if (database != nullptr && database->AfterStartTransaction) {
        database->AfterStartTransaction(this);
    }
}

void TpDVXTransaction::EndTransaction(TTransactionAction action, bool force) {
    TpDVXDatabase* database = Database();
    if (database != nullptr) {
        Fire(database->BeforeEndTransaction, force, this, action, force);
    }
    Fire(BeforeEnd, force, this, action, force);
    TDVXTransaction::EndTransaction(action, force);
    Fire(AfterEnd, force, this, action, force);
    if (database != nullptr) {
        Fire(database->AfterEndTransaction, force, this, action, force);
    }
}

void TpDVXTransaction::DoOnSQLExec(TDVXQuery* query, int kind) {
    if (kind == 0 && BeforeSQLExecute) {
        BeforeSQLExecute(query, query->SQLType());
    } else if (kind == 1 && AfterSQLExecute) {
        AfterSQLExecute(query, query->SQLType());
    }
}
