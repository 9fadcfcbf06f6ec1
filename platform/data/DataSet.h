// TDataSet: the data-set framework that concrete data sets extend. It keeps the state
// machine (inactive, browse, edit, insert and the temporary states), a window of
// record buffers over the data set's cursor, navigation, editing with its Before/After
// events, bookmarks, fields and field definitions, calculated and lookup fields, and the
// data events that reach data sources and their links.
//
// A concrete data set owns the cursor and the record layout; it overrides the protected
// hooks below (InternalOpen, GetRecord, GetFieldData, ...) and the framework calls them.
//
// The window: BufferCount record buffers (the largest BufferCount of the links of the
// data sources on this data set, at least 1) plus one spare. Buffers 0 ..
// BufferedRecordCount - 1 hold consecutive records; ActiveRecord is the current one;
// CurrentRecord is the buffer the cursor stands on (-1: unknown, UpdateCursorPos puts the
// cursor on the active record again).
//
// Errors are EDatabaseError with the platform's texts (DBConsts.h), prefixed with the data
// set's name when it has one.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Streams.h"
#include "platform/core/Variant.h"
#include "platform/data/DataSetTypes.h"
#include "platform/data/DatabaseError.h"
#include "platform/data/Field.h"
#include "platform/data/FieldClasses.h"
#include "platform/data/FieldDefs.h"

class TParams;
class TStrings;

// The names of a ";"-separated list, trimmed, empty ones left out.
std::vector<std::string> SplitFieldNames(std::string_view names);

class TDataSet : public TComponent {
public:
    explicit TDataSet(TComponent* owner = nullptr);
    // A subclass whose hooks hold resources closes in its own destructor
    // (CloseBeforeDestroy), since the hooks cannot run once it is gone. Here data sources
    // are detached, persistent fields of other owners are released and default fields
    // destroyed.
    ~TDataSet() override;

    // --- opening and closing --------------------------------------------------------
    bool Active() const { return m_state != dsInactive; }
    // Open: BeforeOpen, InternalOpen, the window filled from the first record, browse
    // state, AfterOpen, AfterScroll (unless empty). A failed open leaves the data set
    // closed (InternalClose runs) and raises. Close: BeforeClose, inactive state, buffers
    // freed, InternalClose, AfterClose. While the component is loading, only remembered.
    void SetActive(bool active);
    void Open() { SetActive(true); }
    void Close() { SetActive(false); }
    TDataSetState State() const { return m_state; }
    // "Cannot perform this operation on a closed dataset".
    void CheckActive() const;
    // "Cannot perform this operation on an open dataset".
    virtual void CheckInactive();

    // --- navigation ------------------------------------------------------------------
    // Each leaves edit or insert state first (CheckBrowseMode: posts a modified record,
    // cancels an unmodified one) and fires BeforeScroll and AfterScroll.
    void First();
    void Last();
    void Next() { MoveBy(1); }
    void Prior() { MoveBy(-1); }
    // Moves up to `distance` records (negative: backwards) and returns how many it moved;
    // stops at either end with Bof or Eof set. AfterScroll fires only when a move was
    // possible (not at Eof going forwards, not at Bof going backwards).
    int MoveBy(int distance);
    bool Bof() const { return m_bof; }
    bool Eof() const { return m_eof; }
    // No records in the window (and not inserting); True when closed.
    bool IsEmpty() const;
    // Through the GetRecNo/GetRecordCount hooks; the framework's answer is -1.
    int RecNo() { return GetRecNo(); }
    virtual void SetRecNo(int value);
    int RecordCount() { return GetRecordCount(); }

    // --- editing ---------------------------------------------------------------------
    // Edit on an empty data set inserts. Refused with "Cannot modify a read-only
    // dataset" when CanModify is false.
    void Edit();
    void Insert();
    void Append();
    // "Dataset not in edit or insert mode" outside edit and insert state. Runs
    // InternalPost under OnPostError (fail, abort or retry).
    void Post();
    // Nothing outside edit and insert state.
    void Cancel();
    // Cancels an insert; "Cannot perform this operation on an empty dataset" without a
    // record. Runs InternalDelete under OnDeleteError.
    void Delete();
    // Insert or append one record with the values for the first fields in order (Null
    // clears, Empty leaves a field as initialised) through InternalAddRecord.
    void InsertRecord(const std::vector<Variant>& values);
    void AppendRecord(const std::vector<Variant>& values);
    // Re-reads the current record (InternalRefresh) and rebuilds the window.
    void Refresh();
    // Leaves edit or insert state: posts when modified, cancels otherwise.
    void CheckBrowseMode();
    // Has the controls put their pending values into the fields (deUpdateRecord).
    void UpdateRecord();
    bool Modified() const { return m_modified; }
    bool CanModify() { return GetCanModify(); }
    virtual TUpdateStatus UpdateStatus() const { return usUnmodified; }

    // --- bookmarks -------------------------------------------------------------------
    // An empty bookmark when none is available (closed, empty, inserting).
    TBookmark GetBookmark();
    // Nothing for an empty bookmark; else BeforeScroll, InternalGotoBookmark, the window
    // rebuilt around the record, AfterScroll.
    void GotoBookmark(const TBookmark& bookmark);
    void FreeBookmark(TBookmark& bookmark) { bookmark.clear(); }
    // The framework knows no bookmark to be valid.
    virtual bool BookmarkValid(const TBookmark& bookmark);
    // Two empty bookmarks are equal; an empty one sorts after a given one. The framework
    // compares given bookmarks by their bytes.
    virtual int CompareBookmarks(const TBookmark& a, const TBookmark& b);
    TBookmark Bookmark() { return GetBookmark(); }
    void SetBookmark(const TBookmark& bookmark) { GotoBookmark(bookmark); }
    bool BookmarkAvailable();
    int BookmarkSize() const { return m_bookmarkSize; }

    // --- controls --------------------------------------------------------------------
    // While disabled no data event reaches the data sources; EnableControls sends the
    // state change and one data-set change (a layout change when one was missed).
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return m_disableCount != 0; }

    // --- fields ----------------------------------------------------------------------
    TFields& Fields() { return m_fields; }
    const TFields& Fields() const { return m_fields; }
    int FieldCount() const { return m_fields.Count(); }
    TField* FindField(std::string_view name) const { return m_fields.FindField(name); }
    // "Field 'X' not found".
    TField* FieldByName(std::string_view name) const { return m_fields.FieldByName(name); }
    TFieldDefs& FieldDefs() { return *m_fieldDefs; }
    // The fields of a ";"-separated list of names, in order ("Field 'X' not found").
    std::vector<TField*> GetFieldList(std::string_view names) const;
    // One field's value, or a variant array of the values of several.
    Variant FieldValues(std::string_view names) const;
    // Field names, or the definitions' names when there are no fields.
    void GetFieldNames(TStrings& list);
    // True when the fields were made from the definitions at open (and go at close).
    bool DefaultFields() const { return m_defaultFields; }
    // Recomputes calculated fields after each field change (default True).
    bool AutoCalcFields() const { return m_autoCalcFields; }
    void SetAutoCalcFields(bool value) { m_autoCalcFields = value; }
    // The class of a field of the given type (nullptr: none); subclasses give their own.
    virtual TFieldClass GetFieldClass(TFieldType type) const;
    // The framework's field classes: TStringField for ftString and ftFixedChar, the blob
    // types from ftFmtMemo to ftTypedBinary as TBlobField, ftLargeint as TLargeintField,
    // and no class for ftUnknown, ftCursor and ftWideString.
    static const TFieldClassTable& FrameworkFieldClasses();

    // --- filtering -------------------------------------------------------------------
    // The framework only keeps these; a data set that filters reads them (and calls
    // OnFilterRecord in dsFilter state) when it fetches records.
    const std::string& Filter() const { return m_filterText; }
    void SetFilter(const std::string& text) { SetFilterText(text); }
    bool Filtered() const { return m_filtered; }
    virtual void SetFiltered(bool filtered);
    TFilterOptions FilterOptions() const { return m_filterOptions; }
    virtual void SetFilterOptions(TFilterOptions options);

    // --- searching -------------------------------------------------------------------
    // The framework finds nothing (False / Null); data sets that can search override.
    virtual bool Locate(std::string_view keyFields, const Variant& keyValues,
                        TLocateOptions options);
    virtual Variant Lookup(std::string_view keyFields, const Variant& keyValues,
                           std::string_view resultFields);

    // --- links and the rest ----------------------------------------------------------
    // The master's data source of a detail data set (nullptr here).
    TDataSource* DataSource() const { return GetDataSource(); }
    // True when `source` leads (through data sets and their data sources) back here.
    bool IsLinkedTo(TDataSource* source) const;
    virtual bool IsSequenced() { return true; }
    // A stream over the field's blob in the current record; nullptr here.
    virtual std::unique_ptr<TStream> CreateBlobStream(TField* field, TBlobStreamMode mode);
    // Copies the current record into `buffer`; False here.
    virtual bool GetCurrentRecord(TRecordBuffer buffer);
    // Rebuilds the window around the cursor's record: rmExact requires that record
    // ("Record not found"), rmCenter centres it, otherwise it keeps its window row.
    virtual void Resync(TResyncMode mode);
    // Forgets which buffer the cursor stands on.
    void CursorPosChanged() { m_currentRecord = -1; }
    // Puts the cursor on the active record.
    void UpdateCursorPos();

    // --- provider support -------------------------------------------------------------
    // What a data provider asks of a data set: its metadata, statements to run, its
    // transaction, and rows of a delta to write back. A delta is any data set whose fields
    // give OldValue and NewValue (NewValue Empty: the field was not changed). The
    // framework's answers are neutral: empty texts, false, 0, no parameters, nothing done.
    virtual std::string PSGetQuoteChar();
    virtual std::string PSGetTableName();
    virtual std::string PSGetKeyFields();
    virtual void PSSetCommandText(const std::string& text);
    // An EUpdateError carrying a copy of `error` with its message, the previous error's
    // code (0 without one) and code 0.
    virtual std::unique_ptr<EUpdateError> PSGetUpdateException(const Exception& error,
                                                               const EUpdateError* previous);
    virtual bool PSInTransaction();
    virtual bool PSIsSQLBased();
    virtual bool PSIsSQLSupported();
    virtual void PSStartTransaction();
    virtual void PSEndTransaction(bool commit);
    virtual void PSExecute();
    virtual void PSReset();
    // The data set's parameters as provider parameters (owned by the data set); null here.
    virtual TParams* PSGetParams();
    virtual void PSSetParams(const TParams& params);
    // Runs `sql` with `params` (by position); with `resultSet` the data set that holds the
    // rows is handed out there. Answers the rows read or affected.
    virtual int PSExecuteStatement(const std::string& sql, const TParams& params,
                                   std::unique_ptr<TDataSet>* resultSet = nullptr);
    // Writes one row of `delta` of the given kind; false when the data set left it alone.
    virtual bool PSUpdateRecord(TUpdateKind updateKind, TDataSet& delta);

    TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
    TDataSetNotifyEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
    TDataSetNotifyEvent BeforePost, AfterPost, BeforeCancel, AfterCancel;
    TDataSetNotifyEvent BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;
    TDataSetNotifyEvent BeforeRefresh, AfterRefresh;
    TDataSetNotifyEvent OnNewRecord, OnCalcFields;
    TDataSetErrorEvent OnPostError, OnDeleteError, OnEditError;
    TFilterRecordEvent OnFilterRecord;

protected:
    // --- hooks of the concrete data set ----------------------------------------------
    // Opens the cursor; makes the field definitions, the default fields (CreateFields
    // when DefaultFields) and binds them (BindFields(true)).
    virtual void InternalOpen() = 0;
    // Closes the cursor; unbinds the fields and destroys default ones (DestroyFields).
    // Also called after a failed InternalOpen.
    virtual void InternalClose() = 0;
    virtual bool IsCursorOpen() const = 0;
    // Fills FieldDefs from the cursor's description.
    virtual void InternalInitFieldDefs() = 0;
    // Reads the record at, after or before the cursor into `buffer` and moves the
    // cursor there; with `doCheck` errors are raised, else reported as grError.
    virtual TGetResult GetRecord(TRecordBuffer buffer, TGetMode getMode, bool doCheck) = 0;
    virtual TRecordBuffer AllocRecordBuffer() = 0;
    // Frees the buffer and sets the reference to nullptr.
    virtual void FreeRecordBuffer(TRecordBuffer& buffer) = 0;
    virtual int GetRecordSize() const = 0;
    // An empty record (every field null).
    virtual void InternalInitRecord(TRecordBuffer buffer) = 0;
    // Cursor before the first record / after the last.
    virtual void InternalFirst() = 0;
    virtual void InternalLast() = 0;
    // Cursor on the record of a buffer / of a bookmark's bytes.
    virtual void InternalSetToRecord(TRecordBuffer buffer) = 0;
    virtual void InternalGotoBookmark(const void* bookmark) = 0;
    // BookmarkSize bytes.
    virtual void GetBookmarkData(TRecordBuffer buffer, void* data) = 0;
    virtual void SetBookmarkData(TRecordBuffer buffer, const void* data) = 0;
    virtual TBookmarkFlag GetBookmarkFlag(TRecordBuffer buffer) = 0;
    virtual void SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) = 0;
    // The native value of a field in the current record (see Field.h): copies it into
    // `buffer` when given and says whether there is one. The buffer to read depends on
    // the state: ActiveBuffer, CalcBuffer in dsCalcFields, the data set's own choices
    // for dsFilter and the value states.
    virtual bool GetFieldData(TField* field, void* buffer) = 0;
    // Stores a native value (nullptr: null), calling field->Validate first for data
    // fields and sending deFieldChange (DataEvent) unless in dsCalcFields, dsFilter or
    // dsNewValue. Refusing writes outside edit and insert state is the data set's job.
    virtual void SetFieldData(TField* field, const void* buffer) = 0;
    // Removes the cursor's record.
    virtual void InternalDelete() = 0;
    // Stores the active buffer as a new record (appended or inserted at the cursor).
    virtual void InternalAddRecord(TRecordBuffer buffer, bool append) = 0;
    // Stores the edited or inserted record; the framework checks Required fields first
    // ("Field 'X' must have a value"), so overrides call it.
    virtual void InternalPost();
    // Empty in the framework.
    virtual void InternalEdit() {}
    virtual void InternalInsert() {}
    virtual void InternalCancel() {}
    virtual void InternalRefresh() {}
    // At design time, errors of opening a loaded data set are handed here.
    virtual void InternalHandleException() {}
    virtual int GetRecNo() { return -1; }
    virtual int GetRecordCount() { return -1; }
    virtual bool GetCanModify() { return true; }
    virtual TDataSource* GetDataSource() const { return nullptr; }
    virtual void SetFilterText(const std::string& text);
    // Clears the calculated-field area of a buffer; empty in the framework.
    virtual void ClearCalcFields(TRecordBuffer buffer);
    // Empties a buffer for a new record: InternalInitRecord, ClearCalcFields, flag
    // bfInserted.
    virtual void InitRecord(TRecordBuffer buffer);
    // In dsCalcFields with CalcBuffer set: lookup values, then OnCalcFields.
    virtual void CalculateFields(TRecordBuffer buffer);
    // A field's value in a temporary state (dsOldValue, dsNewValue, dsCurValue).
    virtual Variant GetStateFieldValue(TDataSetState state, TField* field);
    virtual void SetStateFieldValue(TDataSetState state, TField* field, const Variant& value);

    // --- event steps -------------------------------------------------------------------
    virtual void DoBeforeOpen();
    virtual void DoAfterOpen();
    virtual void DoBeforeClose();
    virtual void DoAfterClose();
    virtual void DoBeforeInsert();
    virtual void DoAfterInsert();
    virtual void DoBeforeEdit();
    virtual void DoAfterEdit();
    virtual void DoBeforePost();
    virtual void DoAfterPost();
    virtual void DoBeforeCancel();
    virtual void DoAfterCancel();
    virtual void DoBeforeDelete();
    virtual void DoAfterDelete();
    virtual void DoBeforeScroll();
    virtual void DoAfterScroll();
    virtual void DoBeforeRefresh();
    virtual void DoAfterRefresh();
    virtual void DoOnNewRecord();
    virtual void DoOnCalcFields();

    // Handles an event (field change: Modified, the field's OnChange, calculated fields)
    // and passes it to the data sources unless controls are disabled. `info` as
    // described at TDataEvent.
    virtual void DataEvent(TDataEvent event, std::intptr_t info);

    void Loaded() override;

    // --- helpers for the concrete data set ---------------------------------------------
    void SetState(TDataSetState value);
    // Switches to a temporary state (no data events meanwhile); RestoreState undoes it.
    TDataSetState SetTempState(TDataSetState value);
    void RestoreState(TDataSetState value);
    void SetModified(bool value) { m_modified = value; }
    void SetBookmarkSize(int size) { m_bookmarkSize = size; }

    TRecordBuffer ActiveBuffer() const;
    // The buffer being calculated in dsCalcFields.
    TRecordBuffer CalcBuffer() const { return m_calcBuffer; }
    // The spare buffer after the window.
    TRecordBuffer TempBuffer() const;
    TRecordBuffer Buffers(int index) const { return m_buffers.at(static_cast<std::size_t>(index)); }
    int BufferCount() const { return m_bufferCount; }
    int BufferedRecordCount() const { return m_recordCount; }
    int ActiveRecord() const { return m_activeRecord; }
    int CurrentRecord() const { return m_currentRecord; }
    // Puts the cursor on the record of buffer `index` (InternalSetToRecord, or
    // InternalFirst/InternalLast for buffers flagged before the first or after the last).
    void SetCurrentRecord(int index);
    // Reads the record after the window's last / before its first into the window. In a
    // window that is not full the active record stays the same; in a full one the record
    // at the other end gives way and the caller places ActiveRecord (as MoveBy does).
    bool GetNextRecord();
    bool GetPriorRecord();
    // Fill the window forwards / backwards; return the records read.
    int GetNextRecords();
    int GetPriorRecords();
    void ClearBuffers();
    void ActivateBuffers();
    // Recomputes the buffer count from the links (at least 1) when the cursor is open.
    void UpdateBufferCount();
    void SetBufferCount(int value);

    // Calculated fields of a buffer: with dsCalcFields as temporary state, CalcBuffer =
    // buffer, CalculateFields. Only when there are calculated or lookup fields.
    void GetCalcFields(TRecordBuffer buffer);
    int CalcFieldsSize() const { return m_calcFieldsSize; }
    int BlobFieldCount() const { return m_blobFieldCount; }

    // Fields from FieldDefs (owned by this data set).
    void CreateFields();
    // Binding: data fields take FieldNo from their definitions ("Field 'X' not found",
    // "Type mismatch for field ..."), blob fields their index (Offset), calculated and
    // lookup fields their place in the calculated area ("Lookup information for field
    // 'X' is incomplete"). Unbinding resets FieldNo to 0.
    void BindFields(bool binding);
    void DestroyFields();
    // Has InternalInitFieldDefs run (TFieldDefs::Update).
    virtual void InitFieldDefs();
    void CheckCanModify();
    // Closes without the close events; for subclass destructors. Never throws.
    void CloseBeforeDestroy() noexcept;

private:
    friend class TField;
    friend class TFieldDefs;
    friend class TDataSource;
    friend class TDataLink;

    using TDataOperation = void (TDataSet::*)();

    void OpenCursor();
    void CloseCursor();
    void SetBufListSize(int size);
    void MoveBuffer(int from, int to);
    void FinishScroll(int oldRecordCount, int scrollCount);
    void CheckOperation(TDataOperation operation, const TDataSetErrorEvent& errorEvent);
    void BeginInsertAppend();
    void EndInsertAppend();
    void InsertOrAppendRecord(const std::vector<Variant>& values, bool append);
    void UpdateCalcFields();
    void CalcLookupValue(TField* field);
    void SetActiveRecord(int index) { m_activeRecord = index; }
    void AdjustLinks(int delta);
    void AddDataSource(TDataSource* source);
    void RemoveDataSource(TDataSource* source);

    TDataSetState m_state = dsInactive;
    TFields m_fields{this};
    std::unique_ptr<TFieldDefs> m_fieldDefs;
    std::vector<TDataSource*> m_dataSources;
    std::vector<TRecordBuffer> m_buffers;
    int m_bufferCount = 0;
    int m_recordCount = 0;
    int m_activeRecord = 0;
    int m_currentRecord = -1;
    bool m_bof = true;
    bool m_eof = true;
    bool m_modified = false;
    bool m_defaultFields = false;
    bool m_autoCalcFields = true;
    bool m_streamedActive = false;
    int m_bookmarkSize = 0;
    int m_calcFieldsSize = 0;
    int m_blobFieldCount = 0;
    bool m_hasLookupFields = false;
    TRecordBuffer m_calcBuffer = nullptr;
    int m_disableCount = 0;
    TDataSetState m_disableState = dsInactive;
    TDataEvent m_enableEvent = deDataSetChange;
    std::string m_filterText;
    bool m_filtered = false;
    TFilterOptions m_filterOptions = 0;
};
