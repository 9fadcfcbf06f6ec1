// TDVXCustomDataSet: reverting pending cached updates, one row or all of them; comparing a
// field between two versions of a row; re-reading the window from the cache.
#include <algorithm>
#include <cstring>

#include "datasets/DVXDataSet.h"
#include "dbclient/DVXMiscellaneous.h"
#include "dbclient/dvx.h"
#include "platform/core/ScopeGuard.h"

// Takes back changes that cached updates hold in the row cache, and compares or re-reads row
// versions there. RevertCachedRow handles one row: by the status in its header it puts back the
// old copy or flips the status, then stores the row. RevertCachedRows and RevertRecord build on it
// and settle m_pendingUpdates afterwards. A row keeps its slot throughout; whether it counts as
// gone is a matter of its status and m_deletedCount.
bool TDVXCustomDataSet::RevertCachedRow(int row, bool undoUninsert) {
    if (row < 0 || row >= m_rowCount) {
        return false;
    }
    std::vector<std::uint8_t> current(m_template);
    std::vector<std::uint8_t> old(m_template);
    LoadRow(row, current.data(), false);
    LoadRow(row, old.data(), true);
    switch (UpdateStatusOf(current.data())) {
    case cusInserted:
        // A reverted insert keeps its slot and m_rowCount stays as it is, so the row is counted as
        // deleted instead.
        current[kUpdateStatusOffset] = cusUninserted;
        ++m_deletedCount;
        break;
    case cusDeleted:
        --m_deletedCount;
        current = old;
        break;
    case cusModified:
        // The row as it was when its old copy was taken, header included.
        current = old;
        break;
    case cusUninserted:
        if (!undoUninsert) {
            return false;
        }
        current[kUpdateStatusOffset] = cusInserted;
        --m_deletedCount;
        // Two, because RevertRecord takes one off afterwards: with 3 pending, 3 + 2 - 1 gives 4,
        // the insert counting again.
        m_pendingUpdates += 2;
        break;
    case cusUnmodified:
        return false;
    }
    // The old copy brings a header of its own, so the number is set again to the place being
    // written.
    SetRowNumberOf(current.data(), row);
    StoreRow(row, current.data());
    CachedRowsChanged();
    return true;
}

// Row by row through the cache: a walk through the view would skip the row after each one
// that leaves it.
void TDVXCustomDataSet::RevertCachedRows() {
    for (int row = 0; row < m_rowCount; ++row) {
        const TCachedUpdateStatus status = UpdateStatusOf(m_rows.At(RowSlot(row)));
        if (status == cusModified || status == cusInserted || status == cusDeleted) {
            RevertCachedRow(row, false);
        }
    }
    // Reverting a row does not lower the pending count, so it is cleared once the walk is done.
    m_pendingUpdates = 0;
    m_updatesPending = false;
    // The window's copy of the current row is the one a re-position looks at.
    if (TRecordBuffer active = ActiveRowBuffer()) {
        const int row = RowNumberOf(active);
        if (row >= 0 && row < m_rowCount) {
            LoadRow(row, active, false);
        }
    }
}

void TDVXCustomDataSet::CancelCachedUpdates() {
    if (!m_cachedUpdates || !m_updatesPending) {
        return;
    }
    // An edit in progress is posted or cancelled first, so the walk below meets its final state in
    // the cache.
    CheckBrowseMode();
    DisableControls();
    TOnExit enable([this] { EnableControls(); });
    RevertCachedRows();
    First();
}

void TDVXCustomDataSet::RevertRecord() {
    RaiseIfClosed(" revert record ");
    if (!m_cachedUpdates) {
        return;
    }
    if (State() == dsEdit || State() == dsInsert) {
        Cancel();
    }
    TRecordBuffer row = ActiveRowBuffer();
    if (row == nullptr || !RevertCachedRow(RowNumberOf(row), true)) {
        return;
    }
    LoadRow(RowNumberOf(row), row, false);
    GetCalcFields(row);
    // A row still in view is repainted in place. One that left it, such as a reverted insert,
    // needs the window rebuilt around the cursor.
    if (IsRowVisible(row)) {
        DataEvent(deRecordChange, 0);
    } else {
        UpdateCursorPos();
        Resync(0);
    }
    m_pendingUpdates = std::max(m_pendingUpdates - 1, 0);
    m_updatesPending = m_pendingUpdates > 0;
}

// --- field values of two row versions ------------------------------------------------------

bool TDVXCustomDataSet::FieldIsNullIn(const TField* field, const std::uint8_t* row) const {
    // Null flags are one byte per column after the header, and FieldNo counts from 1: field 3 has
    // its flag at kHeaderSize + 2. A field without a column counts as null.
    const TDVXFieldDescr* descr = ColumnDescr(field);
    return descr == nullptr || row[kHeaderSize + field->FieldNo() - 1] != 0;
}

bool TDVXCustomDataSet::FieldValueChanged(TField* field, const std::uint8_t* row,
                                          const std::uint8_t* oldRow) {
    const TDVXFieldDescr* descr = ColumnDescr(field);
    if (descr == nullptr) {
        return false;
    }
    // An edited blob is recognized by its stream or field, since the slot holds an id and not the
    // contents. An unmodified one still has its slot compared below.
    if (descr->SQLType == SQL_BLOB) {
        const TDVXBlobStream* stream = RowBlobStream(row, field);
        if (m_cachedUpdates ? stream != nullptr && stream->Modified() : field->Modified()) {
            return true;
        }
    }
    const bool isNull = FieldIsNullIn(field, row);
    if (isNull != FieldIsNullIn(field, oldRow)) {
        return true;
    }
    if (isNull) {
        return false;
    }
    const std::uint8_t* slot = row + descr->Offset;
    const std::uint8_t* oldSlot = oldRow + descr->Offset;
    auto size = static_cast<std::size_t>(descr->Size);
    // A DB key is binary and may contain zero bytes, so it is compared over its full size.
    if ((descr->SQLType == SQL_VARYING || descr->SQLType == SQL_TEXT) && !descr->IsDBKey) {
        // Bytes after the text's end are not part of the value.
        const std::size_t length = strnlen(reinterpret_cast<const char*>(slot), size);
        if (length != strnlen(reinterpret_cast<const char*>(oldSlot), size)) {
            return true;
        }
        size = length;
    }
    return std::memcmp(slot, oldSlot, size) != 0;
}

void TDVXCustomDataSet::ReloadRecordBuffers() {
    if (!m_cursorOpen) {
        return;
    }
    const bool editing = State() == dsEdit || State() == dsInsert;
    for (int i = 0; i < BufferedRecordCount(); ++i) {
        TRecordBuffer buffer = Buffers(i);
        // The row being edited holds input not yet in the cache, and a buffer not flagged
        // bfCurrent stands for no stored row to reload.
        if ((editing && i == ActiveRecord()) || GetBookmarkFlag(buffer) != bfCurrent) {
            continue;
        }
        const int row = RowNumberOf(buffer);
        if (row >= 0 && row < m_rowCount) {
            LoadRow(row, buffer, false);
            GetCalcFields(buffer);
        }
    }
}
