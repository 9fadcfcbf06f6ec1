// TDataSet: editing, inserting, posting, cancelling, deleting and refreshing.
#include "platform/data/DataSet.h"

#include "platform/core/ScopeGuard.h"
#include "platform/data/DBConsts.h"

void TDataSet::CheckCanModify() {
    if (!CanModify()) {
        DatabaseError(SDataSetReadOnly, this);
    }
}

void TDataSet::CheckBrowseMode() {
    CheckActive();
    // Controls finish first and UpdateRecord then collects their values, so m_modified is read
    // after the last pending input. A changed record is posted, an untouched one cancelled.
    // Set-key state is not ended here.
    DataEvent(deCheckBrowseMode, 0);
    if (m_state == dsEdit || m_state == dsInsert) {
        UpdateRecord();
        if (m_modified) {
            Post();
        } else {
            Cancel();
        }
    }
}

void TDataSet::UpdateRecord() {
    if (!IsEditMode(m_state)) {
        DatabaseError(SNotEditing, this);
    }
    DataEvent(deUpdateRecord, 0);
}

void TDataSet::CheckOperation(TDataOperation operation, const TDataSetErrorEvent& errorEvent) {
    for (;;) {
        try {
            // Repeated for each attempt, since a failed operation may have left the cursor
            // elsewhere.
            UpdateCursorPos();
            (this->*operation)();
            return;
        } catch (EDatabaseError& error) {
            TDataAction action = daFail;
            if (errorEvent) {
                errorEvent(this, error, action);
            }
            if (action == daFail) {
                // Rethrows the caught exception itself, so its real class is kept. Without a
                // handler this is the outcome, because the action starts as daFail.
                throw;
            }
            if (action == daAbort) {
                Abort();
            }
        }
    }
}

void TDataSet::Edit() {
    if (m_state == dsEdit || m_state == dsInsert) {
        return;
    }
    // An empty window has no record to edit, so editing turns into inserting one.
    if (m_recordCount == 0) {
        Insert();
        return;
    }
    CheckBrowseMode();
    CheckCanModify();
    DoBeforeEdit();
    CheckOperation(&TDataSet::InternalEdit, OnEditError);
    GetCalcFields(ActiveBuffer());
    // The state changes only after InternalEdit succeeded; a failed attempt leaves the data set
    // browsing.
    SetState(dsEdit);
    DataEvent(deRecordChange, 0);
    DoAfterEdit();
}

void TDataSet::BeginInsertAppend() {
    // A pending edit is settled before the before-insert notifications run, so a failing post
    // stops the insert before any buffer has moved.
    CheckBrowseMode();
    CheckCanModify();
    DoBeforeInsert();
    DoBeforeScroll();
}

void TDataSet::EndInsertAppend() {
    SetState(dsInsert);
    try {
        DoOnNewRecord();
    } catch (...) {
        // If filling in the new record fails, the window is rebuilt from the data set, which drops
        // the half-made buffer before the error goes on.
        UpdateCursorPos();
        SetState(dsBrowse);
        Resync(0);
        throw;
    }
    // Defaults set while the record was being prepared do not count as changes, so CheckBrowseMode
    // cancels a new record nobody touched instead of posting it.
    m_modified = false;
    DataEvent(deDataSetChange, 0);
    DoAfterInsert();
    DoAfterScroll();
}

void TDataSet::InitRecord(TRecordBuffer buffer) {
    InternalInitRecord(buffer);
    ClearCalcFields(buffer);
    SetBookmarkFlag(buffer, bfInserted);
}

void TDataSet::Insert() {
    BeginInsertAppend();
    // Taken before the buffers move, because ActiveBuffer is the new record afterwards.
    TBookmark current = GetBookmark();
    // The new buffer takes the active record's place; the window's last record gives way
    // when it is full.
    MoveBuffer(m_recordCount, m_activeRecord);
    CursorPosChanged();
    TRecordBuffer buffer = ActiveBuffer();
    InitRecord(buffer);
    if (m_recordCount == 0) {
        SetBookmarkFlag(buffer, bfBOF);
    } else if (!current.empty()) {
        // The new buffer carries the bookmark of the record it stands before, which lets
        // SetCurrentRecord and GetNextRecord find the place again.
        SetBookmarkData(buffer, current.data());
    }
    if (m_recordCount < m_bufferCount) {
        // In a full window A B C with B active, the result is A, new, B, and C's buffer has become
        // the spare.
        ++m_recordCount;
    }
    InternalInsert();
    EndInsertAppend();
}

void TDataSet::Append() {
    BeginInsertAppend();
    ClearBuffers();
    TRecordBuffer buffer = m_buffers[0];
    InitRecord(buffer);
    // The end flag makes SetCurrentRecord go to the end of the data, so GetPriorRecords fills the
    // window with the last records in front of the new one.
    SetBookmarkFlag(buffer, bfEOF);
    m_recordCount = 1;
    m_bof = false;
    GetPriorRecords();
    InternalInsert();
    EndInsertAppend();
}

void TDataSet::Post() {
    UpdateRecord();
    // Set-key state passes UpdateRecord but has no record to post. States outside IsEditMode have
    // already raised an error there.
    if (m_state != dsEdit && m_state != dsInsert) {
        return;
    }
    DataEvent(deCheckBrowseMode, 0);
    DoBeforePost();
    CheckOperation(&TDataSet::InternalPost, OnPostError);
    SetState(dsBrowse);
    // The posted record may have moved or dropped out of view, so a neighbouring record is
    // accepted in its place.
    Resync(0);
    DoAfterPost();
}

void TDataSet::InternalPost() {
    for (TField* field : m_fields) {
        if (field->Required() && !field->ReadOnly() && field->FieldKind() == fkData &&
            field->IsNull()) {
            // The focus moves before the error is raised, and the check stops at the first missing
            // value. Calculated, lookup and read-only fields are passed over.
            field->FocusControl();
            DatabaseErrorFmt(SFieldRequired, {field->DisplayName()});
        }
    }
}

void TDataSet::Cancel() {
    if (m_state != dsEdit && m_state != dsInsert) {
        return;
    }
    DataEvent(deCheckBrowseMode, 0);
    DoBeforeCancel();
    UpdateCursorPos();
    InternalCancel();
    SetState(dsBrowse);
    Resync(0);
    DoAfterCancel();
}

void TDataSet::Delete() {
    CheckActive();
    // A record still being inserted is not stored yet, so deleting it means cancelling.
    if (m_state == dsInsert || m_state == dsSetKey) {
        Cancel();
        return;
    }
    if (m_recordCount == 0) {
        DatabaseError(SDataSetEmpty, this);
    }
    DataEvent(deCheckBrowseMode, 0);
    DoBeforeDelete();
    DoBeforeScroll();
    CheckOperation(&TDataSet::InternalDelete, OnDeleteError);
    SetState(dsBrowse);
    // The deleted record's place goes to whichever neighbour can be read, or the window becomes
    // empty.
    Resync(0);
    DoAfterDelete();
    DoAfterScroll();
}

void TDataSet::InsertRecord(const std::vector<Variant>& values) {
    InsertOrAppendRecord(values, false);
}

void TDataSet::AppendRecord(const std::vector<Variant>& values) {
    InsertOrAppendRecord(values, true);
}

void TDataSet::InsertOrAppendRecord(const std::vector<Variant>& values, bool append) {
    BeginInsertAppend();
    if (!append) {
        UpdateCursorPos();
    }
    DisableControls();
    {
        TOnExit enable([this] { EnableControls(); });
        // Borrows the spare buffer as the active one without counting it, so the catch block can
        // undo this with the opposite move.
        MoveBuffer(m_recordCount, m_activeRecord);
        try {
            TRecordBuffer buffer = ActiveBuffer();
            InitRecord(buffer);
            // Inserting without the insert state's events: fields accept the values and
            // the record goes straight to the data set.
            m_state = dsInsert;
            // Leaves insert state at the end of the try block, on success or failure, before the
            // window is put back or rebuilt.
            TOnExit browse([this] { m_state = dsBrowse; });
            for (std::size_t i = 0; i < values.size() && i < static_cast<std::size_t>(FieldCount());
                 ++i) {
                // An empty value leaves its field as InitRecord set it. Missing values do the same
                // for the remaining fields, and surplus values are ignored.
                if (!values[i].IsEmpty()) {
                    m_fields[static_cast<int>(i)]->SetValue(values[i]);
                }
            }
            InternalAddRecord(buffer, append);
        } catch (...) {
            MoveBuffer(m_activeRecord, m_recordCount);
            CursorPosChanged();
            throw;
        }
        CursorPosChanged();
        Resync(0);
        DoAfterInsert();
    }
    DoAfterScroll();
}

void TDataSet::Refresh() {
    DoBeforeRefresh();
    CheckBrowseMode();
    UpdateCursorPos();
    {
        // The window is rebuilt even if InternalRefresh throws, as the old buffers may no longer
        // match the data.
        TOnExit resync([this] { Resync(0); });
        InternalRefresh();
    }
    DoAfterRefresh();
}
