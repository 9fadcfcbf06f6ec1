// TDVXCustomDataSet: the steps around the framework's events, suppressed events, the
// end-scroll timer, control enabling and field changes, and the notifications of the
// database and the read transaction.
#include "datasets/DVXDataSet.h"

#include "datasets/DBParsers.h"

#include "dbclient/DVXDatabase.h"
#include "dbclient/StdFuncs.h"
#include "dbclient/dvx.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Timer.h"

// --- event suppression -------------------------------------------------------------------------

void TDVXCustomDataSet::ReleaseScrollEvents() {
    // Clamped at 0 because the scroll steps test the counter for exactly 0. A surplus release that
    // took it to -1 would silence BeforeScroll and AfterScroll until something raised it again.
    m_scrollSuppression = std::max(0, m_scrollSuppression - 1);
}

// Drops one level of a nested suppression. The events come back when the outermost level is
// released, and an extra release leaves the counter at 0.
void TDVXCustomDataSet::ReleaseEvents() {
    m_eventSuppression = std::max(0, m_eventSuppression - 1);
}

// --- event steps -----------------------------------------------------------------------------

void TDVXCustomDataSet::DoBeforeOpen() {
    if (m_eventSuppression == 0) {
        TDataSet::DoBeforeOpen();
    }
}

void TDVXCustomDataSet::DoAfterOpen() {
    TDataSet::DoAfterOpen();
    // A filter parser left from before is rebuilt on opening, so that it works with the fields of
    // this opening.
    if (Filtered() && m_filterParser != nullptr) {
        RebuildFilterParser(Filter(), FilterOptions());
    }
    m_masterWaitTimer->SetEnabled(false);
    // Reapplies the local sort to the freshly opened rows. Names and directions are first copied
    // out, with positions counted from 1, so SortRows works from its own lists and not from the
    // sort description it may replace. First follows because sorting moves the rows under the
    // cursor.
    if (m_options.Contains(poPersistentSorting) && m_locallySorted && SortFieldCount() > 0) {
        std::vector<TSortFieldRef> fields;
        std::vector<bool> ascending;
        for (int position = 1; position <= SortFieldCount(); ++position) {
            const TSortFieldInfo info = SortFieldInfo(position);
            fields.emplace_back(info.FieldName);
            ascending.push_back(info.Ascending);
        }
        SortRows(fields, ascending);
        First();
    }
    m_selectTextChanged = false;
}

void TDVXCustomDataSet::DoBeforeClose() {
    // Default fields exist only while the data set is open, so the filter's cached references to
    // them must go before the close destroys them.
    if (DefaultFields()) {
        ClearFilterFieldCache();
    }
    if (m_eventSuppression == 0) {
        TDataSet::DoBeforeClose();
    }
}

void TDVXCustomDataSet::DoAfterClose() {
    if (m_eventSuppression == 0) {
        TDataSet::DoAfterClose();
    }
}

void TDVXCustomDataSet::DoBeforeCancel() {
    TDataSet::DoBeforeCancel();
    // The BeforeCancel handler may close the data set. The check stops the cancel there, before it
    // touches buffers that are gone.
    RaiseIfClosed("continue after BeforeCancel");
}

void TDVXCustomDataSet::DoAfterCancel() {
    m_insertPositioned = false;
    TDataSet::DoAfterCancel();
}

void TDVXCustomDataSet::DoBeforeDelete() {
    // A pending master change is settled first, so that the permission check and the row below
    // belong to the current master record.
    SettleMasterWait();
    if (!DeleteAllowed()) {
        Abort();
    }
    TRecordBuffer row = ActiveBuffer();
    // Only an unmodified row gets an old copy here. A row that was already changed has one from
    // its first change, and overwriting it would lose the values the database still holds.
    if (m_cachedUpdates && row != nullptr && UpdateStatusOf(row) == cusUnmodified) {
        KeepOldCopy(row);
    }
    TDataSet::DoBeforeDelete();
    RaiseIfClosed("continue after BeforeDelete");
}

void TDVXCustomDataSet::DoAfterDelete() {
    TDataSet::DoAfterDelete();
    if (m_detailConditions.Contains(dcForceMasterRefresh)) {
        RefreshMaster();
    }
}

// Prepares a row for editing: settles the master, checks permission, keeps the copies needed for
// going back, and only then runs the handler. The copies come first so that they hold the row as
// it was before BeforeEdit could change it.
void TDVXCustomDataSet::DoBeforeEdit() {
    SettleMasterWait();
    if (!EditAllowed()) {
        Abort();
    }
    TRecordBuffer row = ActiveBuffer();
    const TCachedUpdateStatus status = UpdateStatusOf(row);
    if (status == cusUnmodified || status == cusInserted) {
        KeepOldCopy(row);
    }
    m_editSave.assign(row, row + m_recordSize);
    TDataSet::DoBeforeEdit();
    RaiseIfClosed("continue after BeforeEdit");
    // Array fields are saved last, once the handler has run and the data set is known to be open
    // still.
    SaveArrayFields();
}

void TDVXCustomDataSet::DoBeforeInsert() {
    SettleMasterWait();
    if (!InsertAllowed()) {
        Abort();
    }
    // A new record has no place yet, whatever an earlier insert left.
    m_insertPositioned = false;
    // The edit save may still hold an earlier row with its number. Marking it -1 keeps the new
    // record from being taken for that row. Before the first edit the buffer is empty and has no
    // row number to set.
    if (!m_editSave.empty()) {
        SetRowNumberOf(m_editSave.data(), -1);
    }
    TDataSet::DoBeforeInsert();
}

void TDVXCustomDataSet::DoAfterInsert() {
    TDataSet::DoAfterInsert();
    SaveArrayFields();
}

void TDVXCustomDataSet::DoBeforePost() {
    if (State() == dsEdit || State() == dsInsert) {
        TDataSet::DoBeforePost();
    }
    RaiseIfClosed("continue after BeforePost");
}

void TDVXCustomDataSet::DoAfterPost() {
    // Cleared first: an AfterPost handler may start the next insert.
    m_insertPositioned = false;
    // Under CachedUpdates a written blob waits for the apply (a blob written to the server
    // now would be lost when the read transaction ends before it).
    if (!m_cachedUpdates && BlobFieldCount() > 0) {
        // The finalized buffer is stored back under its own row number, so that the cached row
        // matches it. Without an active row there is nothing to finalize.
        if (TRecordBuffer row = ActiveRowBuffer()) {
            FinalizeRowBlobs(row);
            StoreRow(RowNumberOf(row), row);
        }
    }
    // Before the handler, which may move on: the posted row is the current one here.
    KeepPostedRowSorted();
    TDataSet::DoAfterPost();
}

void TDVXCustomDataSet::DoBeforeScroll() {
    if (m_scrollSuppression == 0) {
        TDataSet::DoBeforeScroll();
    }
}

void TDVXCustomDataSet::DoAfterScroll() {
    if (m_scrollSuppression == 0) {
        TDataSet::DoAfterScroll();
        // Switching the timer off and on restarts its interval, so during quick scrolling each
        // step puts the end-scroll moment off again.
        m_endScrollTimer->SetEnabled(false);
        m_endScrollTimer->SetEnabled(true);
    }
}

void TDVXCustomDataSet::DataEvent(TDataEvent event, std::intptr_t info) {
    if (event == deFieldChange && OnFieldChange) {
        OnFieldChange(EventField(info));
    }
    TDataSet::DataEvent(event, info);
    // m_controlsEnabled remembers the state last reported, so nested disabling gives one
    // notification on the way in and one on the way out. The flag changes before the handler runs,
    // since the handler may cause another data event and come back here.
    if (ControlsDisabled() && m_controlsEnabled) {
        m_controlsEnabled = false;
        if (OnDisableControls) {
            OnDisableControls(this);
        }
    } else if (!ControlsDisabled() && !m_controlsEnabled) {
        m_controlsEnabled = true;
        if (OnEnableControls) {
            OnEnableControls(this);
        }
    }
}

// --- notifications of database and transaction ---------------------------------------------

namespace {
void Relay(const TNotifyEvent& event, TObject* sender) {
    if (event) {
        event(sender);
    }
}
} // namespace

void TDVXCustomDataSet::DoDatabaseDisconnecting() {
    if (Active()) {
        // Rows still on the server must be fetched while the connection exists. Without cached
        // updates the data set closes instead.
        if (m_cachedUpdates) {
            // The cache outlives the connection.
            FetchAll();
        } else {
            Close();
        }
    }
    m_prepared = false;
    Relay(DatabaseDisconnecting, m_base.get());
}

void TDVXCustomDataSet::DoDatabaseDisconnected() {
    Relay(DatabaseDisconnected, m_base.get());
}

void TDVXCustomDataSet::DoDatabaseFree() {
    Relay(DatabaseFree, m_base.get());
}

void TDVXCustomDataSet::DoTransactionEnding() {
    // The handler runs first, so the transaction and the active state are read after it, in case
    // it changed either.
    Relay(TransactionEnding, m_base.get());
    TDVXTransaction* transaction = Transaction();
    if (transaction == nullptr || !Active()) {
        return;
    }
    const TTransactionState state = transaction->State();
    // Only a real commit or rollback ends the cursor here. In the other states the data set stays
    // as it is.
    if (state != tsCommit && state != tsRollback) {
        return;
    }
    if (!m_cachedUpdates || IsDestroying()) {
        Close();
        return;
    }
    // The order matters: the remaining rows come through the select query, so it may close only
    // after the fetch. The data set itself stays active on its cache.
    FetchAll();
    if (m_selectQuery->Open()) {
        m_selectQuery->Close();
    }
}

void TDVXCustomDataSet::DoTransactionEnded() {
    Relay(TransactionEnded, m_base.get());
}

void TDVXCustomDataSet::DoTransactionFree() {
    Relay(TransactionFree, m_base.get());
}
