// TDVXCustomDataSet: editing, inserting, posting, cancelling, deleting and refreshing rows;
// the parameters of the row statements; the cached-updates marks made at post and delete.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_set>

#include "datasets/DVXDataSet.h"
#include "datasets/DVXDataSet_Fields.h"
#include "dbclient/DVXDatabase.h"
#include "dbclient/StdFuncs.h"
#include "dbclient/StrUtil.h"
#include "dbclient/dvx.h"
#include "platform/core/AnsiText.h"
#include "platform/core/ScopeGuard.h"
#include "platform/core/Streams.h"

namespace {

// Carries edits of the data set into the row cache and, unless cached updates hold them back, to
// the server. Post, delete and add mark the row's header, then either store it and count a pending
// change or run a row statement whose parameters BindRowParams fills from the row and its old
// version. RefreshRow brings server values back into the same buffer. Deleted rows stay in their
// slots, so m_rowCount, m_deletedCount and m_pendingUpdates have to be kept in step with the
// header marks.
template <class T> T Load(const void* p) {
    T value;
    // Copied bytewise because a slot's address in the row need not be aligned for T.
    std::memcpy(&value, p, sizeof value);
    return value;
}

// The prefix (OLD_, NEW_, MAS_) the name starts with, letter case ignored.
bool HasPrefix(const std::string& name, const char* prefix) {
    // `prefix` has to be four upper-case characters. "old_ID" matches OLD_, while a bare "OLD_"
    // does not, as no column name would be left.
    return name.size() > 4 && AnsiUpperCase(name.substr(0, 4)) == prefix;
}

} // namespace

// Compares the first line exactly, letter case included. A match keeps post and delete from
// running the statement.
bool TDVXCustomDataSet::IsNoAction(const TStrings& sql) {
    return sql.Count() > 0 && sql.Get(0) == "No Action";
}

// --- the insert position ---------------------------------------------------------------------

void TDVXCustomDataSet::AssignInsertPosition() {
    // A second call for the same insert would shift the rows again.
    if (m_insertPositioned || m_recordSize == 0) {
        return;
    }
    // The new row needs a slot past the present ones: with 100 rows and a capacity of 100, slot
    // 100 has to be reserved first.
    if (m_rows.Capacity() <= static_cast<std::size_t>(m_rowCount)) {
        ReserveRows(m_bufferChunks);
    }
    if (State() != dsInsert || Modified()) {
        return;
    }
    TRecordBuffer row = ActiveBuffer();
    const int recNo = RowNumberOf(row) + 1;
    if (recNo <= 0) {
        // The end is the end of all rows: rows fetched later would land on this one.
        if (!m_uniDirectional && !m_selectQuery->Eof()) {
            InternalLast();
        }
        // Nothing is shifted for a row at the end, so m_insertPositioned stays false and a cancel
        // has no gap to close.
        SetRowNumberOf(row, m_rowCount);
        m_cursor = m_rowCount;
        return;
    }
    const int at = recNo - 1;
    SetRowNumberOf(row, at);
    m_cursor = at;
    // With 5 rows and an insert at 2, rows 2 to 4 move to 3 to 5 and the new row takes slot 2.
    // m_rowCount stays 5 until the post succeeds.
    ShiftRows(at, m_rowCount - 1, 1);
    StoreRow(at, row);
    m_insertPositioned = true;
}

// --- posting ---------------------------------------------------------------------------------

void TDVXCustomDataSet::InternalPost() {
    TDataSet::InternalPost();
    ScreenCursorScope cursor(m_sqlScreenCursor);
    CheckEditState();
    AssignInsertPosition();
    TRecordBuffer row = ActiveBuffer();
    const bool inserting = State() == dsInsert;
    TDVXQuery* statement = m_updateQuery;
    bool alreadyChanged = false;
    if (inserting) {
        statement = m_insertQuery;
        row[kUpdateStatusOffset] = cusInserted;
        row[kRowKindOffset] = usInserted;
        StoreRow(RowNumberOf(row), row);
        m_cursor = RowNumberOf(row);
    } else {
        const TCachedUpdateStatus status = UpdateStatusOf(row);
        alreadyChanged = status == cusModified || status == cusInserted;
        // A row changed before keeps its status: a modified insert is still an insert to the
        // server.
        if (status == cusUnmodified) {
            row[kUpdateStatusOffset] = cusModified;
            row[kRowKindOffset] = usModified;
        } else if (status == cusUninserted) {
            // Deleting the cached insert had taken it out of both counts. Posting it again lowers
            // m_deletedCount here and, as alreadyChanged is false, raises m_pendingUpdates below.
            row[kUpdateStatusOffset] = cusInserted;
            --m_deletedCount;
        }
    }
    if (m_cachedUpdates) {
        StoreRow(RowNumberOf(row), row);
        // Pending updates count rows, not posts: editing the same row three times adds one.
        if (!alreadyChanged) {
            ++m_pendingUpdates;
            m_updatesPending = true;
        }
    } else {
        ExecuteRowPost(*statement, row);
    }
    // Counted after the statement ran, so an exception from it leaves m_rowCount without the new
    // row.
    if (inserting) {
        ++m_rowCount;
    }
    CachedRowsChanged();
}

// Runs the insert or update statement for one row, then marks the row as unchanged in the cache.
// It also serves data sets with cached updates, which skip the saved old version and the automatic
// commit here.
void TDVXCustomDataSet::ExecuteRowPost(TDVXQuery& statement, TRecordBuffer row) {
    if (IsNoAction(statement.SQL())) {
        return;
    }
    if (IsEmptyStrings(statement.SQL())) {
        // Nothing would reach the server: the row must not look saved.
        RaiseClientError(&statement == m_insertQuery ? 44 : 46, {FullComponentName(this)});
    }
    StartUpdateTransaction();
    // Blobs are finished before the parameters are bound, because BindRowParam reads their ids
    // from the row.
    FinalizeRowBlobs(row);
    RaiseIfClosed(" continue post ");
    BindRowParams(statement, row);
    if (statement.Open()) {
        statement.Close();
    }
    statement.ExecQuery();
    // Such a statement returns values of the row. It has just been executed, so RefreshRow is told
    // not to run it again.
    if (statement.SQLType() == SQLSelect || statement.SQLType() == SQLExecProcedure) {
        RefreshRow(statement, row, false);
    }
    row[kRowKindOffset] = usUnmodified;
    row[kUpdateStatusOffset] = cusUnmodified;
    SetModified(false);
    StoreRow(RowNumberOf(row), row);
    if (!m_cachedUpdates) {
        // The row as the server has it now is the old version of its next change.
        m_editSave.assign(row, row + m_recordSize);
        AutoCommitUpdates();
    }
    // This reads the row once more through the refresh statement, which picks up what the server
    // itself set, such as values from triggers.
    if (!IsEmptyStrings(RefreshSQL()) && m_options.Contains(poRefreshAfterPost)) {
        RefreshRow(*m_refreshQuery, row);
    }
}

// Without poStartTransaction an inactive transaction is left as it is.
void TDVXCustomDataSet::StartUpdateTransaction() {
    TDVXTransaction* transaction = UpdateTransaction();
    if (transaction != nullptr && !transaction->Active() &&
        m_options.Contains(poStartTransaction)) {
        transaction->StartTransaction();
    }
}

void TDVXCustomDataSet::AutoCommitUpdates() {
    TDVXTransaction* transaction = UpdateTransaction();
    if (!m_autoCommit || transaction == nullptr) {
        return;
    }
    // A plain commit would end the transaction and close the cursors open in it, the select's
    // among them when both share one. A retaining commit saves the work and keeps the context.
    if (transaction == Transaction() || transaction->TimeoutAction() != TACommit) {
        transaction->CommitRetaining();
    } else {
        transaction->Commit();
    }
}

// --- cancelling --------------------------------------------------------------------------------

void TDVXCustomDataSet::InternalCancel() {
    TDataSet::InternalCancel();
    TRecordBuffer row = ActiveBuffer();
    if (row == nullptr) {
        return;
    }
    // The saved row is copied over the edited one before its blobs are reverted, and the result
    // goes back to the cache.
    if (State() == dsEdit && !m_editSave.empty()) {
        std::memcpy(row, m_editSave.data(), static_cast<std::size_t>(m_recordSize));
        RevertRowBlobs(row);
        StoreRow(RowNumberOf(row), row);
        CachedRowsChanged();
    } else if (State() == dsInsert && m_insertPositioned) {
        // The rows after the new one close the gap; the cursor stays on the place.
        const int recNo = RowNumberOf(row) + 1;
        // Undoes the shift of AssignInsertPosition. With 5 rows and the new one at 2, rows 3 to 5
        // move back to 2 to 4; m_rowCount was not raised yet, so it is the index of the last
        // shifted row.
        ShiftRows(recNo, m_rowCount, -1);
    }
}

// --- deleting ----------------------------------------------------------------------------------

void TDVXCustomDataSet::InternalDelete() {
    ScreenCursorScope cursor(m_sqlScreenCursor);
    if (!DeleteAllowed()) {
        RaiseClientError(47, {FullComponentName(this)});
    }
    TRecordBuffer row = ActiveBuffer();
    if (m_cachedUpdates) {
        // The server has not seen a cached insert, so deleting it cancels out: one pending update
        // at the post, one less here.
        if (UpdateStatusOf(row) == cusInserted) {
            row[kUpdateStatusOffset] = cusUninserted;
            --m_pendingUpdates;
        } else {
            row[kRowKindOffset] = usDeleted;
            row[kUpdateStatusOffset] = cusDeleted;
            ++m_pendingUpdates;
        }
        StoreRow(RowNumberOf(row), row);
    } else {
        ExecuteRowDelete(*m_deleteQuery, row);
    }
    // The slot stays in the cache and m_rowCount is unchanged; this count tells how many of the
    // rows are gone.
    ++m_deletedCount;
    m_updatesPending = m_pendingUpdates > 0;
    CachedRowsChanged();
}

// Runs the delete statement unless it is "No Action", and marks the row deleted in either case.
void TDVXCustomDataSet::ExecuteRowDelete(TDVXQuery& statement, TRecordBuffer row) {
    if (!IsNoAction(statement.SQL())) {
        if (IsEmptyStrings(statement.SQL())) {
            RaiseClientError(47, {FullComponentName(this)});
        }
        StartUpdateTransaction();
        BindRowParams(statement, row);
        statement.ExecQuery();
    }
    row[kRowKindOffset] = usDeleted;
    // No change is left to send, so usDeleted alone marks the row as gone.
    row[kUpdateStatusOffset] = cusUnmodified;
    StoreRow(RowNumberOf(row), row);
    if (!m_editSave.empty() && RowNumberOf(m_editSave.data()) == RowNumberOf(row)) {
        // The number -1 matches no row, so the saved copy is no longer tied to the deleted one.
        SetRowNumberOf(m_editSave.data(), -1);
    }
    if (!m_cachedUpdates) {
        AutoCommitUpdates();
    }
}

// --- adding a filled record ---------------------------------------------------------------------

void TDVXCustomDataSet::InternalAddRecord(TRecordBuffer buffer, bool append) {
    // Adds a record already filled by the caller, without going through InternalPost, so marks and
    // counts are set here.
    if (!InsertAllowed()) {
        RaiseClientError(44, {FullComponentName(this)});
    }
    if (append && !m_uniDirectional) {
        InternalLast();
    }
    AssignInsertPosition();
    m_cursor = RowNumberOf(buffer);
    buffer[kRowKindOffset] = usInserted;
    buffer[kUpdateStatusOffset] = cusInserted;
    if (m_cachedUpdates) {
        StoreRow(RowNumberOf(buffer), buffer);
        m_updatesPending = true;
        ++m_pendingUpdates;
    } else {
        ExecuteRowPost(*m_insertQuery, buffer);
    }
    ++m_rowCount;
    m_cursor = RowNumberOf(buffer);
    // Cleared so that the next insert finds a position of its own.
    m_insertPositioned = false;
    CachedRowsChanged();
}

// --- the parameters of a row statement -----------------------------------------------------------

void TDVXCustomDataSet::BindRowParams(TDVXQuery& statement, TRecordBuffer row) {
    if (row == nullptr) {
        RaiseClientError(49);
    }
    // The parameters are known after preparing, so this comes before Params() is used.
    if (!statement.Prepared()) {
        statement.Prepare();
    }
    const auto size = static_cast<std::size_t>(m_recordSize);
    // Starts as a copy of the row itself, so OLD_ parameters still have values when the row has no
    // slot in the cache.
    std::vector<std::uint8_t> old(row, row + size);
    const int rowNumber = RowNumberOf(row);
    // Checked against the capacity and not m_rowCount, because a row being inserted sits at or
    // below m_rowCount before it is counted. An insert loads the cached row, the other statements
    // its old copy.
    if (rowNumber >= 0 && RowSlot(rowNumber) < m_rows.Capacity()) {
        LoadRow(rowNumber, old.data(), &statement != m_insertQuery);
    }
    TDVXXSQLDA& params = statement.Params();
    // A name used twice, as in "A = :ID or B = :ID", is bound at its first occurrence.
    std::unordered_set<std::string> done;
    for (int i = 0; i < params.Count(); ++i) {
        TDVXXSQLVAR& param = params.Vars(i);
        if (!param.IsMacro() && done.insert(param.Name()).second) {
            BindRowParam(statement, param, param.Name(), row, old.data());
        }
    }
    // Kept names are looked up as well and passed on as they stand, since the prefix decides the
    // source. A parameter bound in the first loop is left alone.
    const TStringList& kept = statement.KeptParamNames();
    for (int i = 0; i < kept.Count(); ++i) {
        const std::string name = kept.Get(i);
        TDVXXSQLVAR* param = params.FindByName(name);
        if (param != nullptr && done.insert(param->Name()).second) {
            BindRowParam(statement, *param, name, row, old.data());
        }
    }
}

// Finds the value by name: OLD_ID takes column ID from the old version, NEW_ID and plain ID from
// the row, MAS_ID from the master data set. Without a master, MAS_ID is looked up as a column of
// that full name. A parameter for which no source is found keeps the value it has.
void TDVXCustomDataSet::BindRowParam(TDVXQuery& statement, TDVXXSQLVAR& param,
                                     const std::string& name, TRecordBuffer row,
                                     TRecordBuffer oldRow) {
    std::string column = name;
    const std::uint8_t* source = row;
    if (HasPrefix(name, "OLD_")) {
        column = name.substr(4);
        source = oldRow;
    } else if (HasPrefix(name, "NEW_")) {
        column = name.substr(4);
    } else if (HasPrefix(name, "MAS_") && MasterDataSet() != nullptr) {
        if (TField* field = MasterDataSet()->FindField(name.substr(4))) {
            param.SetAsVariant(field->AsVariant());
        }
        return;
    }
    const int index = m_selectQuery->FieldIndex(column);
    // In a detail data set a parameter that the select also has takes the select's value, so the
    // refresh looks under the same master key even when the row's own column was edited.
    if (index >= 0 && &statement == m_refreshQuery && GetDataSource() != nullptr) {
        if (TDVXXSQLVAR* selectParam = m_selectQuery->Params().FindByName(name)) {
            param.Assign(*selectParam);
            return;
        }
    }
    if (index < 0 || index >= m_descrs.Count()) {
        // A name that is no column may be a parameter of the select. The select itself is left
        // out, as it would be assigned its own value.
        if (&statement != m_selectQuery) {
            if (TDVXXSQLVAR* selectParam = m_selectQuery->Params().FindByName(column)) {
                param.Assign(*selectParam);
            }
        }
        return;
    }
    if (source[kHeaderSize + index] != 0) {
        param.SetIsNull(true);
        return;
    }
    const TDVXFieldDescr& descr = m_descrs.Items(index);
    const std::uint8_t* slot = source + descr.Offset;
    switch (descr.SQLType) {
    case SQL_VARYING:
    case SQL_TEXT:
        // A DB key goes out as raw bytes of its full size, because a zero byte does not end it.
        // The low bit of sqltype says whether null is allowed and is kept: 449 (SQL_VARYING,
        // nullable) becomes 453 (SQL_TEXT, nullable). The record points into the row and at a
        // local indicator, so it is valid just for this call.
        if (descr.IsDBKey) {
            XSQLVAR record = *param.Data();
            ISC_SHORT indicator = 0;
            record.sqltype = static_cast<ISC_SHORT>(SQL_TEXT | (record.sqltype & 1));
            record.sqllen = static_cast<ISC_SHORT>(descr.Size);
            record.sqldata = reinterpret_cast<ISC_SCHAR*>(const_cast<std::uint8_t*>(slot));
            record.sqlind = &indicator;
            param.AssignXSQLVAR(record);
        } else {
            const char* text = reinterpret_cast<const char*>(slot);
            // Text that fills its slot has no ending zero, so the search stops at Size.
            param.SetAsString(
                std::string_view(text, strnlen(text, static_cast<std::size_t>(descr.Size))));
        }
        break;
    case SQL_DOUBLE:
    case SQL_FLOAT:
    case SQL_D_FLOAT:
        param.SetAsDouble(Load<double>(slot));
        break;
    case SQL_LONG:
        param.SetAsInteger(Load<std::int32_t>(slot));
        break;
    case SQL_SHORT:
        // The row holds a short in 32 bits; it is narrowed again after loading.
        param.SetAsInteger(static_cast<std::int16_t>(Load<std::int32_t>(slot)));
        break;
    case SQL_TIMESTAMP:
        // The slot holds milliseconds as a double. Rounding keeps 999.9999 from becoming 999.
        param.SetAsTimeStamp(MSecsToTimeStamp(std::llround(Load<double>(slot))));
        break;
    case SQL_TYPE_TIME: {
        TTimeStamp stamp;
        stamp.Time = Load<std::int32_t>(slot);
        param.SetAsTimeStamp(stamp);
        break;
    }
    case SQL_TYPE_DATE: {
        TTimeStamp stamp;
        stamp.Date = Load<std::int32_t>(slot);
        param.SetAsTimeStamp(stamp);
        break;
    }
    case SQL_INT64:
        // Up to four decimals the slot holds the scaled integer, which goes out exactly: 12.34 is
        // 1234 with scale -2. With more decimals it holds a double, unless psSQLINT64ToBCD keeps
        // the integer form. Reading the wrong form would give a meaningless number.
        if (descr.Scale >= -4 || m_prepareOptions.Contains(psSQLINT64ToBCD)) {
            param.SetAsInt64(Load<std::int64_t>(slot));
            param.SetScale(descr.Scale);
        } else {
            param.SetAsDouble(Load<double>(slot));
        }
        break;
    case SQL_BOOLEAN:
    case SQL_IB_BOOLEAN:
        // A boolean slot can be wider than one byte, and a nonzero byte anywhere in it means true.
        param.SetAsBoolean(
            std::any_of(slot, slot + descr.Size, [](std::uint8_t b) { return b != 0; }));
        break;
    case SQL_BLOB:
    case SQL_ARRAY:
    case SQL_QUAD: {
        const ISC_QUAD id = Load<ISC_QUAD>(slot);
        if (statement.Transaction() == Transaction() || descr.SQLType != SQL_BLOB) {
            param.SetAsQuad(id);
        } else {
            // Another transaction may not see the row's blob: its contents travel.
            TDVXXSQLVAR& selectColumn = m_selectQuery->Current().Vars(index);
            // The select's column is pointed at this blob and reads it within the select's
            // transaction; the parameter then stores the contents as a blob of its own.
            selectColumn.SetAsQuad(id);
            TMemoryStream content;
            selectColumn.SaveToStream(content);
            param.LoadFromStream(content);
        }
        break;
    }
    default:
        break;
    }
}

// --- refreshing ----------------------------------------------------------------------------------

bool TDVXCustomDataSet::RefreshRow(TDVXQuery& statement, TRecordBuffer row, bool execute) {
    // Fills `row` from the statement's first result row and tells whether there was one. With
    // `execute` false the statement has already run and its waiting result is used.
    ScreenCursorScope cursor(m_sqlScreenCursor);
    if (row == nullptr) {
        return false;
    }
    if (IsEmptyStrings(statement.SQL()) || !Active()) {
        // Without a statement to run this is an error when there are rows to refresh; an empty
        // data set just reports nothing found.
        if (RecordCount() > 0) {
            RaiseClientError(48, {FullComponentName(this)});
        }
        return false;
    }
    if (execute) {
        if (statement.Open()) {
            statement.Close();
        }
        BindRowParams(statement, row);
        statement.ExecQuery();
    }
    bool found = false;
    // Closes the statement on each way out from here, an exception while fetching included.
    TOnExit close([&statement] { statement.Close(); });
    bool hasRow = false;
    // A procedure's single output row is there right after execution, while a select has to be
    // fetched from.
    if (statement.SQLType() == SQLExecProcedure) {
        hasRow = statement.OutputReady() && statement.Current().Count() > 0;
    } else if (statement.Open()) {
        hasRow = statement.FetchNext() != nullptr;
    }
    if (hasRow) {
        // Remembered before the fetch fills the buffer anew, then put back so the row stays linked
        // to its old copy. -1 means it has none.
        const int oldCopy = OldCopyOffsetOf(row);
        FetchRowIntoBuffer(statement, RowNumberOf(row), true, row);
        if (oldCopy != -1) {
            SetOldCopyOffsetOf(row, oldCopy);
            StoreRow(RowNumberOf(row), row);
            KeepOldCopy(row);
        }
        // The refreshed row is its own old version from now on.
        if (!m_editSave.empty() && RowNumberOf(m_editSave.data()) == RowNumberOf(row)) {
            SetRowNumberOf(m_editSave.data(), -1);
        }
        found = true;
    } else if (m_options.Contains(poRefreshDeletedRecord)) {
        // The server no longer has the row. Without this option it stays in the cache as it was,
        // and the result is false.
        DeleteFromCache();
        DoAfterRefresh();
    }
    CachedRowsChanged();
    return found;
}

void TDVXCustomDataSet::InternalRefresh() {
    TDataSet::InternalRefresh();
    TRecordBuffer row = ActiveRowBuffer();
    if (m_cachedUpdates && row != nullptr && UpdateStatusOf(row) != cusUnmodified) {
        // The server's row would replace the pending change and its old copy.
        RaiseClientError(48, {FullComponentName(this)});
    }
    RefreshRow(*m_refreshQuery, row);
    if (m_detailConditions.Contains(dcForceMasterRefresh)) {
        RefreshMaster();
    }
}

// Hides the active row without running a statement. It is marked deleted in its slot, so the
// numbers of the other rows hold. The cursor is set to the row before Resync, which then rebuilds
// the window from that place.
void TDVXCustomDataSet::DeleteFromCache() {
    RaiseIfClosed(" do delete from cache ");
    DisableControls();
    TOnExit enable([this] { EnableControls(); });
    TRecordBuffer row = ActiveBuffer();
    row[kUpdateStatusOffset] = cusUnmodified;
    row[kRowKindOffset] = usDeleted;
    ++m_deletedCount;
    StoreRow(RowNumberOf(row), row);
    CachedRowsChanged();
    UpdateCursorPos();
    Resync(0);
}

// --- errors and array fields ------------------------------------------------------------------

void TDVXCustomDataSet::HandlePostError(TDataSet* /*dataSet*/, EDatabaseError& /*error*/,
                                        TDataAction& /*action*/) {
    // Gives array fields back the contents kept by SaveArrayFields. The error and the action are
    // left untouched, so the failure goes on to the caller.
    for (TField* field : Fields()) {
        if (auto* array = dynamic_cast<TDVXArrayField*>(field)) {
            array->RestoreArrayData();
        }
    }
}

void TDVXCustomDataSet::SaveArrayFields() {
    for (TField* field : Fields()) {
        if (auto* array = dynamic_cast<TDVXArrayField*>(field)) {
            array->SaveArrayData();
        }
    }
}

// --- visibility
// ------------------------------------------------------------------------------------

void TDVXCustomDataSet::RepositionAfterVisibilityChange() {
    if (!Active() || IsDestroying()) {
        return;
    }
    // Ends a running edit before the active row is looked at, since posting can change the row and
    // its visibility.
    CheckBrowseMode();
    TRecordBuffer row = ActiveRowBuffer();
    const bool emptyAtEnd = m_selectQuery->Eof() && m_rowCount == 0;
    const bool stays = row != nullptr && IsRowVisible(row) && !emptyAtEnd;
    const int activeRecord = ActiveRecord();
    // The physical number: the visible numbering is what just changed.
    const int recNo = TDVXCustomDataSet::GetRecNo();
    ResetFilterPassCount();
    // Scroll events tell of a change of the current row. When the row stays, the moves below are
    // internal and raise none.
    if (!stays) {
        DoBeforeScroll();
    }
    DisableControls();
    // A failing AfterScroll handler must not leave the grid frozen either.
    TOnExit enable([this] { EnableControls(); });
    SuppressScrollEvents();
    {
        TOnExit release([this] { ReleaseScrollEvents(); });
        First();
        if (stays) {
            TDVXCustomDataSet::SetRecNo(recNo);
            MoveBy(-activeRecord);
            MoveBy(activeRecord);
        }
    }
    // Comes after the scroll events are released, while the controls are still disabled.
    if (!stays) {
        DoAfterScroll();
    }
}
