// TpDVXDataSet: applying cached updates row by row, the handlers that may take a row over or
// decide after an error, and the reset of the row statuses afterwards.
#include <cstdint>
#include <vector>

#include "datasets/pDVXDataSet.h"
#include "dbclient/DVXDatabase.h"
#include "dbclient/StdFuncs.h"
#include "dbclient/dvx.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Format.h"

namespace {

// Savepoint names are unique in the process: an apply started from a handler of another
// apply in the same transaction takes its own.
int savepointNumber = 0;

// The client error of a kind of row that could not be applied.
int RefusalCode(TUpdateKind kind) {
    return kind == ukModify ? 46 : kind == ukInsert ? 44 : 47;
}

} // namespace

void TpDVXDataSet::Savepoint(const std::string& verb, const std::string& name) {
    TDVXQuery& statement = *m_savepointQuery;
    if (statement.Database() != Database()) {
        statement.SetDatabase(Database());
    }
    if (statement.Transaction() != UpdateTransaction()) {
        statement.SetTransaction(UpdateTransaction());
    }
    statement.SQL().SetText(verb + " " + name);
    statement.ExecQuery();
}

void TpDVXDataSet::ApplyCachedUpdates() {
    if (State() == dsEdit || State() == dsInsert) {
        Post();
    }
    BindDefaults();
    // The select's cursor would deliver the rows this apply inserts or changes once more.
    if (!AllRowsFetched()) {
        FetchAll();
    }
    // What this apply sends is taken back on the server when it stops: the rows keep their
    // statuses and the next apply sends them again.
    TDVXTransaction* transaction = nullptr;
    std::int64_t transactionId = 0;
    std::string savepoint;
    const auto size = static_cast<std::size_t>(RecordSize());
    std::vector<std::uint8_t> buffer(size);
    std::vector<std::uint8_t> oldCopy(size);
    try {
        for (int row = 0; row < CachedRowCount(); ++row) {
            LoadRow(row, buffer.data(), false);
            const TCachedUpdateStatus status = UpdateStatusOf(buffer.data());
            if (status == cusUnmodified || status == cusUninserted) {
                continue;
            }
            if (transaction == nullptr) {
                StartUpdateTransaction();
                transaction = UpdateTransaction();
                if (transaction != nullptr && transaction->Active()) {
                    transactionId = transaction->TransactionID();
                    savepoint = "DVX_APPLY_" + std::to_string(++savepointNumber);
                    Savepoint("SAVEPOINT", savepoint);
                }
            }
            ApplyCachedRow(row, buffer.data(), oldCopy.data());
        }
    } catch (...) {
        SetAddressedRow(-1, false);
        // A transaction that ended meanwhile took the savepoint with it.
        if (!savepoint.empty() && transaction->Active() &&
            transaction->TransactionID() == transactionId) {
            try {
                Savepoint("ROLLBACK TO SAVEPOINT", savepoint);
                Savepoint("RELEASE SAVEPOINT", savepoint + " ONLY");
            } catch (const std::exception&) {
                // The apply's own error is the one to report.
            }
        }
        throw;
    }
    SetAddressedRow(-1, false);
    if (!savepoint.empty() && transaction->Active() &&
        transaction->TransactionID() == transactionId) {
        Savepoint("RELEASE SAVEPOINT", savepoint + " ONLY");
    }
}

void TpDVXDataSet::ApplyCachedRow(int row, TRecordBuffer buffer, TRecordBuffer oldCopy) {
    const TCachedUpdateStatus status = UpdateStatusOf(buffer);
    const std::uint8_t rowKind = buffer[kRowKindOffset];
    SetUpdatesPending(true);
    const TUpdateKind kind = status == cusModified   ? ukModify
                             : status == cusInserted ? ukInsert
                                                     : ukDelete;
    TDVXUpdateAction action = uaApply;
    if (OnUpdateRecord) {
        action = uaFail;
        SetAddressedRow(row, true);
        try {
            OnUpdateRecord(this, kind, action);
        } catch (EDVXError& error) {
            action = ApplyErrorAction(error, kind);
            if (action == uaFail) {
                throw;
            }
        }
        SetAddressedRow(row, false);
        // A row the handler failed must not count as applied: its change would be lost.
        if (action == uaFail) {
            RaiseClientError(RefusalCode(kind), {FullComponentName(this)});
        }
        if (action == uaAbort) {
            AbortApply();
        }
    }
    while (action == uaRetry || action == uaApply) {
        SetAddressedRow(row, true);
        try {
            switch (kind) {
            case ukModify:
                if (!EditAllowed()) {
                    RaiseClientError(46, {FullComponentName(this)});
                }
                RegenerateModifySQL(dsEdit);
                LoadRow(row, oldCopy, true);
                ExecuteRowPost(UpdateQuery(), buffer);
                // A refresh after the post overwrote it; a later apply binds the key from it.
                StoreOldCopy(oldCopy);
                break;
            case ukInsert:
                if (!InsertAllowed()) {
                    RaiseClientError(44, {FullComponentName(this)});
                }
                RegenerateModifySQL(dsInsert);
                ExecuteRowPost(InsertQuery(), buffer);
                break;
            case ukDelete:
                if (!DeleteAllowed()) {
                    RaiseClientError(47, {FullComponentName(this)});
                }
                ExecuteRowDelete(DeleteQuery(), buffer);
                break;
            }
            // The row shows as changed until MarkRowsApplied.
            buffer[kRowKindOffset] = rowKind;
            buffer[kUpdateStatusOffset] = status;
            StoreRow(row, buffer);
            action = uaApplied;
        } catch (EDVXError& error) {
            action = ApplyErrorAction(error, kind);
            if (action == uaFail) {
                throw;
            }
        }
    }
    SetAddressedRow(row, false);
}

TDVXUpdateAction TpDVXDataSet::ApplyErrorAction(EDVXError& error, TUpdateKind kind) {
    TDVXUpdateAction action = uaFail;
    if (OnUpdateError) {
        OnUpdateError(this, error, kind, action);
    }
    if (action == uaAbort) {
        AbortApply();
    }
    return action;
}

void TpDVXDataSet::AbortApply() {
    const std::string owner = Owner() != nullptr ? Owner()->Name() + "." : "";
    throw EAbort(Format("User abort apply updates for %s %s", {owner, Name()}));
}

void TpDVXDataSet::MarkRowsApplied() {
    ReloadRecordBuffers();
    ResetRowStatuses(rsApplied);
    // Deleted rows shown until now are hidden.
    if (State() == dsBrowse) {
        UpdateCursorPos();
        Resync(0);
    }
}

void TpDVXDataSet::ResetRowStatuses(TRowStatusReset mode) {
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(RecordSize()));
    for (int row = 0; row < CachedRowCount(); ++row) {
        LoadRow(row, buffer.data(), false);
        const TCachedUpdateStatus status = UpdateStatusOf(buffer.data());
        const std::uint8_t rowKind = buffer[kRowKindOffset];
        if (mode == rsApplied) {
            if (status == cusUnmodified || status == cusUninserted) {
                continue;
            }
            if (status != cusDeleted) {
                buffer[kRowKindOffset] = usUnmodified;
            }
        } else {
            if (rowKind == usUnmodified || rowKind == usDeleted) {
                continue;
            }
            buffer[kRowKindOffset] = usUnmodified;
        }
        buffer[kUpdateStatusOffset] = cusUnmodified;
        KeepOldCopy(buffer.data());
    }
    SetUpdatesPending(false);
    SetPendingUpdateCount(0);
    ReloadRecordBuffers();
    CachedRowsChanged();
}

void TpDVXDataSet::ClearLockMarks() {
    if (Active()) {
        ResetRowStatuses(rsLockMarks);
    }
}
