// TDVXCustomDataSet: a buffered, bidirectional data set over one select statement, and
// TDVXDataSet, the class that programs place. Every row fetched from the server is copied
// into a row cache in one fixed record format; the framework's record buffers, fields and
// bookmarks work on buffers of the same format. Rows are fetched on demand, as the window
// of record buffers moves past the rows already cached, or all at once (Last, RecNo past
// the end, FetchAll).
//
// Record format (offsets in bytes; n = column count of the select statement):
//   0  bookmark flag (TBookmarkFlag)       1  row number (int32): the row's place in the
//   5  update status (TCachedUpdateStatus)    cache, which is the bookmark
//   6  row kind (TUpdateStatus)            7  old-copy offset (int32, -1 when none)
//   11 one null flag per column (1 = null), then the columns' data slots, packed
//   then the calculated-field area (a has-value byte and the value per calculated field)
//   then 4 bytes per blob field: the index + 1 of the row's blob stream (0 = none).
// Data slots hold the column's value converted once, at fetch (see FetchRowIntoBuffer).
//
// Editing: Edit, Insert and Post work in the record buffers and the row cache; posted and
// deleted rows go to the server through InsertQuery, UpdateQuery and DeleteQuery, whose
// parameters are filled from the row by name (OLD_ + column: the row as it was before the
// edit, NEW_ + column or the bare column: as it is now, MAS_ + field: the master's field).
// RefreshQuery re-reads a row. With CachedUpdates nothing is sent at post or delete: each
// row keeps its update status and an old copy, for an apply that a descendant provides.
//
// A detail data set (DataSource set) takes its select parameters from the master's current
// row and re-opens when the master moves to a row with other values (DetailConditions).
//
// Local work on the cache: SortRows orders the cached rows in memory, Locate, Lookup and
// SearchRows search them (binary over a known order), CancelCachedUpdates and RevertRecord
// undo pending cached changes, and a Filter text is compiled into a TExpressionParser that
// the descendant evaluates per row. Blob fields are read and written through streams that
// each row keeps per field (TDVXDSBlobStream, DVXDataSet_Blob.h).
//
// Ownership: the data set owns its five statements (SelectQuery, InsertQuery,
// UpdateQuery, DeleteQuery, RefreshQuery), its link to database and transaction, its
// master link and timers, the row cache, the column descriptors, the rows' blob streams and
// the filter expression; it refers to its database, transactions and master without owning
// them. Errors of the library are EDVXError (client errors by number); server errors come
// from the statements. Editing refused because the modifying text is empty ends silently
// (EAbort).
//
// Long operations show SQLScreenCursor (when not 0) through DVXScreenCursorHook and put
// the previous cursor back afterwards, also after an error.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "datasets/DVXDataSet_CacheBlock.h"
#include "dbclient/DVXMiscellaneous.h"
#include "dbclient/DVXQuery.h"
#include "dbclient/pDVXProps.h"
#include "platform/core/Set.h"
#include "platform/data/DataSet.h"
#include "platform/data/DataSource.h"

class TDVXBase;
class TDVXCustomDataSet;
class TDVXDSBlobStream;
class TDVXDatabase;
class EDVXError;
class TDVXTransaction;
class TExpressionParser;
class TTimer;

// Where a cached row stands in the cached-updates bookkeeping.
enum TCachedUpdateStatus : std::uint8_t {
    cusUnmodified,
    cusModified,
    cusInserted,
    cusDeleted,
    cusUninserted,
};
using TDVXUpdateRecordTypes = TSet<TCachedUpdateStatus, std::uint8_t>;

// Before and after each row a statement fetches for the data set; setting stopFetching
// ends the fetch with the silent EAbort. recordNumber: rows fetched so far (before) or the
// row number of the row just fetched (after).
using TOnFetchRecord =
    std::function<void(TDVXQuery* fromQuery, int recordNumber, bool& stopFetching)>;

// Sets the screen cursor and answers the one shown before. Installed by the program's GUI;
// without it data sets leave the cursor alone.
using TDVXScreenCursorHook = std::function<int(int cursor)>;
extern TDVXScreenCursorHook DVXScreenCursorHook;

// Shows a data set's SQL cursor (when not 0) for a scope and puts the previous one back,
// also when the scope ends by an exception.
class ScreenCursorScope {
public:
    explicit ScreenCursorScope(int cursor);
    ScreenCursorScope(const ScreenCursorScope&) = delete;
    ScreenCursorScope& operator=(const ScreenCursorScope&) = delete;
    ~ScreenCursorScope();

private:
    int m_previous = 0;
    bool m_shown = false;
};

// Bits of the options of SearchRows and LocateWithOptions.
enum TSearchRowsOption : int {
    // Text keys and values compare upper-cased.
    srCaseInsensitive = 1,
    // A text value matches when it starts with the key.
    srPartialKey = 2,
    // The key is a LIKE mask ("%" for any run of characters).
    srPattern = 4,
    // A binary search over rows ordered as the sort description says.
    srBinarySearch = 8,
    // Not found: the cursor stays on the place where the key would be inserted.
    srInsertionPoint = 16,
    // At most RecordCount - 1 steps forward.
    srBoundedScan = 32,
};

// One element of SortRows' field list: a field index, a field name (a text or one
// character), a field of the data set, or a Variant holding an index or a name.
class TSortFieldRef {
public:
    TSortFieldRef(int index) : m_kind(TKind::Index), m_index(index) {}
    TSortFieldRef(char name) : m_kind(TKind::Name), m_name(1, name) {}
    TSortFieldRef(const char* name) : m_kind(TKind::Name), m_name(name != nullptr ? name : "") {}
    TSortFieldRef(std::string name) : m_kind(TKind::Name), m_name(std::move(name)) {}
    TSortFieldRef(TField* field) : m_kind(TKind::Field), m_field(field) {}
    TSortFieldRef(Variant value) : m_kind(TKind::Value), m_value(std::move(value)) {}

    // The field it names in `dataSet`; null when it names none.
    TField* Resolve(const TDataSet& dataSet) const;

private:
    enum class TKind : std::uint8_t { Index, Name, Field, Value };
    TKind m_kind;
    int m_index = -1;
    std::string m_name;
    TField* m_field = nullptr;
    Variant m_value;
};

// What the sort description says of one sort field.
struct TSortFieldInfo {
    std::string FieldName;
    // The field's Index in Fields (-1 when there is no such field).
    int FieldIndex = -1;
    // The 1-based place in the sort description (-1 outside it).
    int Position = -1;
    bool Ascending = true;
};

// The place of one result column in the record.
struct TDVXFieldDescr {
    // SQL type without the nullable bit; LONG and SHORT with a negative scale are recorded
    // as DOUBLE (480), the form their slot holds.
    short SQLType = 0;
    short Scale = 0;
    bool Nullable = false;
    // Bytes of the data slot and its offset in the record.
    int Size = 0;
    int Offset = 0;
    // The column is named exactly DB_KEY or RDB$DB_KEY.
    bool IsDBKey = false;
    // The blob subtype (kept for the blob streams of a cache that outlives its statement).
    short SubType = 0;
};

// The column descriptors of an open data set, by 0-based column index.
class TDVXFieldDescrList : public TObject {
public:
    // The offset is given by the layout afterwards.
    void Add(short sqlType, short scale, bool isDBKey, bool nullable, int size);
    int Count() const { return static_cast<int>(m_items.size()); }
    // index must lie in 0..Count()-1 (std::out_of_range otherwise).
    TDVXFieldDescr& Items(int index) { return m_items.at(static_cast<std::size_t>(index)); }
    const TDVXFieldDescr& Items(int index) const {
        return m_items.at(static_cast<std::size_t>(index));
    }
    void SetCapacity(int capacity) { m_items.reserve(static_cast<std::size_t>(capacity)); }
    void Clear() { m_items.clear(); }

private:
    std::vector<TDVXFieldDescr> m_items;
};

// The link of a detail data set to its master's data source. The master's open, close and
// moves reach the detail through it; the detail re-opens only when the master's values of
// its parameters changed (DetailConditions decide whether and when).
class TDVXDataLink : public TDetailDataLink {
public:
    explicit TDVXDataLink(TDVXCustomDataSet* detail) : m_detail(detail) {}

    TDataSet* GetDetailDataSet() override;

protected:
    // Master opened: the master record changed. Master closed: the detail closes.
    void ActiveChanged() override;
    // Nothing: a detail does not post its master.
    void CheckBrowseMode() override {}
    void RecordChanged(TField* field) override;

private:
    TDVXCustomDataSet* m_detail;
};

class TDVXCustomDataSet : public TDataSet, public TSQLsOwner {
public:
    // An owner that is a database becomes Database, one that is a transaction Transaction.
    explicit TDVXCustomDataSet(TComponent* owner = nullptr);
    ~TDVXCustomDataSet() override;

    // --- links ------------------------------------------------------------------------
    TDVXDatabase* Database() const;
    // Client error 28 (" change database ") while open; binds all five statements.
    void SetDatabase(TDVXDatabase* database);
    // The read transaction. Client error 28 (" change transaction ") while open; binds
    // SelectQuery and RefreshQuery, and the modifying statements that shared it.
    TDVXTransaction* Transaction() const;
    void SetTransaction(TDVXTransaction* transaction);
    // The transaction of the modifying statements (UpdateQuery's).
    TDVXTransaction* UpdateTransaction() const;
    virtual void SetUpdateTransaction(TDVXTransaction* transaction);
    // The data set's link; its notifications reach the handlers below.
    TDVXBase& Base() { return *m_base; }
    // The master's data source (a detail data set); client error 50 when the source leads
    // back to this data set.
    void SetDataSource(TDataSource* source);
    // The data set of DataSource; null when none.
    TDataSet* MasterDataSet() const;

    // --- statements ---------------------------------------------------------------------
    TDVXQuery& SelectQuery() { return *m_selectQuery; }
    TDVXQuery& InsertQuery() { return *m_insertQuery; }
    TDVXQuery& UpdateQuery() { return *m_updateQuery; }
    TDVXQuery& DeleteQuery() { return *m_deleteQuery; }
    TDVXQuery& RefreshQuery() { return *m_refreshQuery; }
    // SelectSQL: client error 28 (" change SelectSQL ") when assigned while open. The
    // other texts are assigned at any time. A modifying text whose first line is exactly
    // "No Action" sends nothing to the server.
    TStringList& SelectSQL() { return m_selectQuery->SQL(); }
    void SetSelectSQL(const TStrings& lines);
    TStringList& InsertSQL() { return m_insertQuery->SQL(); }
    void SetInsertSQL(const TStrings& lines) { m_insertQuery->SQL().Assign(lines); }
    TStringList& UpdateSQL() { return m_updateQuery->SQL(); }
    void SetUpdateSQL(const TStrings& lines) { m_updateQuery->SQL().Assign(lines); }
    TStringList& DeleteSQL() { return m_deleteQuery->SQL(); }
    void SetDeleteSQL(const TStrings& lines) { m_deleteQuery->SQL().Assign(lines); }
    TStringList& RefreshSQL() { return m_refreshQuery->SQL(); }
    void SetRefreshSQL(const TStrings& lines) { m_refreshQuery->SQL().Assign(lines); }
    // The five texts as one group.
    TSQLs& SQLs() { return m_sqls; }
    TStrings& SQLText(TSQLKind kind) override;
    void SetSQLText(TSQLKind kind, const TStrings& lines) override;

    // --- options ------------------------------------------------------------------------
    // Default poTrimCharFields, poRefreshAfterPost, poStartTransaction, poAutoFormatFields.
    // poStartTransaction and poNoForceIsNull go on to the select and modifying statements.
    TpDVXDsOptions Options() const { return m_options; }
    void SetOptions(TpDVXDsOptions options);
    // Default pfImportDefaultValues, psUseBooleanField, psGetOrderInfo. Changing
    // psUseBooleanField or psSQLINT64ToBCD while open raises client error 28; on a
    // prepared data set the field definitions are made again.
    TpPrepareOptions PrepareOptions() const { return m_prepareOptions; }
    virtual void SetPrepareOptions(TpPrepareOptions options);
    // dcWaitEndMasterScroll is reported as set exactly while the master-wait timer has its
    // 300 ms interval (setting it gives the timer that interval, clearing it 0).
    TDetailConditions DetailConditions() const;
    void SetDetailConditions(TDetailConditions conditions);
    // Rows the cache grows by (default 32); 0 or less gives 32.
    int BufferChunks() const { return m_bufferChunks; }
    void SetBufferChunks(int rows) { m_bufferChunks = rows <= 0 ? 32 : rows; }
    // Two row slots only, RecordCount always 2. Client error 28 while open.
    bool UniDirectional() const { return m_uniDirectional; }
    void SetUniDirectional(bool value);
    // The statuses of the rows shown (default unmodified, modified, inserted); setting it
    // on an open data set goes to the first row.
    TDVXUpdateRecordTypes UpdateRecordTypes() const { return m_updateRecordTypes; }
    void SetUpdateRecordTypes(TDVXUpdateRecordTypes types);
    // After each row statement without cached updates: commit the update transaction
    // (retaining when it is the read transaction or its TimeoutAction is not TACommit).
    bool AutoCommit() const { return m_autoCommit; }
    void SetAutoCommit(bool value) { m_autoCommit = value; }
    // The cursor shown during long operations (0: the screen cursor is left alone).
    int SQLScreenCursor() const { return m_sqlScreenCursor; }
    void SetSQLScreenCursor(int cursor) { m_sqlScreenCursor = cursor; }

    // Options that older versions stored as Booleans of their own: reading one sets or
    // clears its bit ("ObjectView" is read and ignored); false for an unknown name.
    bool ReadLegacyOption(std::string_view name, bool value);
    // The legacy Booleans to store, each with the value its option gives it.
    std::vector<std::pair<std::string, bool>> LegacyOptions() const;

    // --- cached updates -------------------------------------------------------------------
    // Posts and deletes only mark the cached rows (status, old copy). Switching it on while
    // open raises client error 28; switching it off while open cancels the pending
    // updates first. While set, the data set survives a hard end of its read transaction
    // and a disconnect on its cache (all rows are fetched first).
    bool CachedUpdates() const { return m_cachedUpdates; }
    void SetCachedUpdates(bool value);
    // Changes not yet applied, and whether any are.
    int PendingUpdateCount() const { return m_pendingUpdates; }
    bool UpdatesPending() const { return m_updatesPending; }
    // Reverts every pending row (modified, inserted and deleted ones; an inserted row
    // leaves the view), leaves no update pending and goes to the first row. A pending edit
    // is posted or cancelled first (CheckBrowseMode). Nothing without CachedUpdates or
    // pending updates.
    virtual void CancelCachedUpdates();
    // Reverts the active row's pending change: a modified or deleted row takes back its
    // old copy, an inserted one becomes un-inserted (and leaves the view), an un-inserted
    // one is inserted again. An edit of the row is cancelled first. Client error 29 when
    // closed; nothing without CachedUpdates. Only a row that had a change pending changes
    // the pending count.
    void RevertRecord();
    // Hides the active row without a server statement (client error 29 when closed).
    void DeleteFromCache();

    // --- local sort, locate and lookup ------------------------------------------------------
    // Orders every cached row (all rows are fetched first) by the fields, each ascending
    // unless its flag (missing flags count as ascending) says otherwise; Null comes first
    // in ascending order. Leaves edit and insert state first; the current row stays
    // current. Fewer than two rows: nothing, no sort description. Client error 29 (" do
    // local sorting ") when closed; Exception "Can't sort. Invalid parameter: Fields[i]"
    // for an element that names no field of this data set (nothing is changed then).
    virtual void SortRows(const std::vector<TSortFieldRef>& fields,
                          const std::vector<bool>& ascending = {});
    // Moves cached row `from` (1-based) to place `to`; the rows between move one place
    // towards `from`'s old place. `to` below 1 becomes 1, past the cache fetches every row
    // and becomes the last. The current row stays current.
    void MoveRow(int from, int to);
    // The sort description: Null, or a variant array [0..n-1, 0..1] of (field name,
    // ascending). Set by SortRows and ReadOrderInfo, cleared by a change of the select
    // text and by a post without poKeepSorting.
    const Variant& SortDescription() const { return m_sortDescription; }
    int SortFieldCount() const;
    // The sort field at 1-based `position`; "Unknown", -1, -1, True outside 1..count.
    TSortFieldInfo SortFieldInfo(int position) const;
    // The sort description's names joined with ";".
    std::string SortFieldNames() const;
    // The rows were ordered by SortRows (and not re-read since).
    bool LocallySorted() const { return m_locallySorted; }
    // The sort description from the ORDER BY of SelectSQL (column numbers, qualified and
    // aliased names); kept when a local sort is kept with poPersistentSorting.
    void ReadOrderInfo();

    // The search core, from the current row: key fields ";"-separated, one value or a
    // variant array of values, options of TSearchRowsOption. A binary search (srBinarySearch)
    // runs over every cached row in the order of the sort description, stepping over rows
    // that are not visible. Not found: back to where it started unless srBinarySearch or
    // srInsertionPoint is set.
    virtual bool SearchRows(std::string_view keyFields, const Variant& keyValues, int options);
    // From the first row, with loCaseInsensitive and loPartialKey; not found or an error:
    // the current row stays. BeforeScroll fires, AfterScroll only when found.
    bool Locate(std::string_view keyFields, const Variant& keyValues,
                TLocateOptions options) override;
    // As Locate with every option bit; not found with srBinarySearch or srInsertionPoint, the
    // cursor stays where the search ended.
    bool LocateWithOptions(std::string_view keyFields, const Variant& keyValues, int options);
    // The result fields' values of the first row with the keys (Null when none); the
    // current row stays, also on an error, and no scroll event fires. A binary search when
    // the rows were sorted locally by exactly the key fields.
    Variant Lookup(std::string_view keyFields, const Variant& keyValues,
                   std::string_view resultFields) override;

    // --- blobs ------------------------------------------------------------------------------
    // A stream over the field's blob in the row the field reads (the active row, the row a
    // filter judges, the old or new version). The row keeps one TDVXBlobStream per blob
    // field, read once from the server (at once under CachedUpdates, opening the database
    // and a transaction for it when needed); every call wraps it in a new TDVXDSBlobStream.
    // The old version gets a stream of its own. bmWrite empties the blob and counts as a
    // write: outside edit and insert state it raises client error 43 before anything
    // changes. Written blobs reach the server when the row is posted.
    std::unique_ptr<TStream> CreateBlobStream(TField* field, TBlobStreamMode mode) override;
    // Whether the blob field was written since the row was posted: the field's Modified,
    // or with CachedUpdates its row's stream. False for other fields.
    bool BlobModified(TField* field);

    // --- preparing and fetching -----------------------------------------------------------
    // Binds the default database and transaction (starting the transaction with
    // poStartTransaction), prepares SelectQuery and makes the field definitions. Client
    // errors 21/12 (database), 22/15 (transaction), 37 for an empty SelectSQL.
    virtual void PrepareStatements();
    // The statements stay prepared across Close and Open until the select text changes or
    // the database disconnects.
    bool Prepared() const { return m_prepared; }
    // Fetches every remaining row into the cache, keeping the current row.
    void FetchAll();
    // Rows in the cache, fetched and inserted (deleted ones included).
    int CachedRowCount() const { return m_rowCount; }
    // Bytes of one record (see the format above).
    int RecordSize() const { return m_recordSize; }
    // Bytes of the row slots the cache offers now: its rows and the spare slots (the chunks
    // behind them take up to one chunk more; see TCacheBlock).
    std::int64_t CacheBytes() const {
        return static_cast<std::int64_t>(m_rows.Capacity() * m_rows.SlotSize());
    }
    const TDVXFieldDescrList& FieldDescrs() const { return m_descrs; }

    // --- fields ---------------------------------------------------------------------------
    TFieldClass GetFieldClass(TFieldType type) const override;
    // The descriptor of a bound data field's column; null for other fields or when closed.
    const TDVXFieldDescr* ColumnDescr(const TField* field) const;
    // The scale of a data field's SelectQuery column; -15 for other fields.
    int FieldColumnScale(const TField* field);
    // The SQL type (nullable bit cleared) of SelectQuery's column of the field's name; 480
    // when there is none.
    short FieldColumnSQLType(const TField* field);
    // The table and column a field comes from: a data field's relation and column name,
    // "CALCULATED" and its name for a calculated field, the origin of the looked-up field
    // for a lookup field over a TDVXCustomDataSet; empty otherwise.
    std::string FieldOriginTable(TField* field);
    std::string FieldOriginColumn(TField* field);
    // The relation of a field definition's column; empty when it has none.
    std::string FieldOriginTable(const TFieldDef& def);
    // The first field, in field order, whose origin table + "." + origin column equals
    // `qualifiedName` exactly; null when none.
    TField* FieldByOrigin(std::string_view qualifiedName);

    // --- framework operations -------------------------------------------------------------
    // 2 with UniDirectional; else the cached rows less the deleted ones.
    int GetRecordCount() override;
    // The active row's number + 1; 0 without an active row.
    int GetRecNo() override;
    // Fetches all rows when n lies past the cache; n is kept within 1..RecordCount.
    void SetRecNo(int value) override;
    bool IsSequenced() override;
    bool BookmarkValid(const TBookmark& bookmark) override;
    // By row number; an empty bookmark sorts after a given one.
    int CompareBookmarks(const TBookmark& a, const TBookmark& b) override;
    bool GetCurrentRecord(TRecordBuffer buffer) override;
    void Resync(TResyncMode mode) override;
    TUpdateStatus UpdateStatus() const override;
    // While open the filter expression is compiled again (EExprParserError for a text that
    // is no expression: the old text, options and expression stay).
    void SetFilterOptions(TFilterOptions options) override;

    // --- events -------------------------------------------------------------------------
    TOnFetchRecord BeforeFetchRecord;
    TOnFetchRecord AfterFetchRecord;
    // An EDatabaseError while reading rows; daFail re-raises, daAbort ends silently, daRetry
    // returns what was read so far.
    TDataSetErrorEvent OnGetRecordError;
    // Relayed notifications of the database and the read transaction (sender: the link).
    TNotifyEvent DatabaseDisconnecting;
    TNotifyEvent DatabaseDisconnected;
    TNotifyEvent DatabaseFree;
    TNotifyEvent TransactionEnding;
    TNotifyEvent TransactionEnded;
    TNotifyEvent TransactionFree;
    // Before the framework handles a field change.
    TFieldNotifyEvent OnFieldChange;
    // The controls became disabled / enabled again (fired at the next data event).
    TDataSetNotifyEvent OnEnableControls;
    TDataSetNotifyEvent OnDisableControls;
    // Fired once, 300 ms after the last AfterScroll of a run of moves.
    const TDataSetNotifyEvent& OnEndScroll() const { return m_onEndScroll; }
    void SetOnEndScroll(TDataSetNotifyEvent handler);

    // Scroll events (BeforeScroll, AfterScroll) are not fired while suppressed; internal
    // moves suppress them. Releasing never goes below zero.
    void SuppressScrollEvents() { ++m_scrollSuppression; }
    void ReleaseScrollEvents();
    // Open and close events are not fired while suppressed (a re-open for the master).
    void SuppressEvents() { ++m_eventSuppression; }
    void ReleaseEvents();
    bool EventsSuppressed() const { return m_eventSuppression > 0; }

protected:
    friend class TDVXDataLink;
    friend class TDVXDSBlobStream;

    // Record header offsets.
    static constexpr int kBookmarkFlagOffset = 0;
    static constexpr int kRowNumberOffset = 1;
    static constexpr int kUpdateStatusOffset = 5;
    static constexpr int kRowKindOffset = 6;
    static constexpr int kOldCopyOffset = 7;
    static constexpr int kHeaderSize = 11;

    static int RowNumberOf(const std::uint8_t* buffer);
    static void SetRowNumberOf(std::uint8_t* buffer, int rowNumber);
    static TCachedUpdateStatus UpdateStatusOf(const std::uint8_t* buffer) {
        return static_cast<TCachedUpdateStatus>(buffer[kUpdateStatusOffset]);
    }
    static int OldCopyOffsetOf(const std::uint8_t* buffer);
    static void SetOldCopyOffsetOf(std::uint8_t* buffer, int offset);

    // --- operations the descendants extend --------------------------------------------------
    // Whether rows may be changed, inserted, deleted: the modifying text is not empty (an
    // edit of a row inserted under cached updates is allowed too).
    virtual bool EditAllowed();
    virtual bool InsertAllowed();
    virtual bool DeleteAllowed();
    // While the show-all flag is set every row; otherwise rows whose update status is in
    // UpdateRecordTypes and that are not deleted rows read from the server.
    virtual bool IsRowVisible(TRecordBuffer buffer);
    // After the fields are bound at open, before the select executes.
    virtual void AfterCursorOpened() {}
    // Whether a filter decides which rows are visible (here: Filtered). While it holds,
    // field values are given only after some row passed the filter (FilterPassCount).
    virtual bool IsFiltering() { return Filtered(); }
    // Rows moved, were posted, deleted, refreshed or hidden, or the cache was rebuilt:
    // whatever a descendant keeps about visible rows is stale.
    virtual void CachedRowsChanged() {}
    // The binder's notifications: the data set closes when the connection goes or the
    // read transaction ends hard (commit or rollback, not retaining), or keeps its cache
    // under CachedUpdates; the statements become unprepared when the connection goes.
    // Each fires its relayed event.
    virtual void DoDatabaseDisconnecting();
    virtual void DoDatabaseDisconnected();
    virtual void DoDatabaseFree();
    virtual void DoTransactionEnding();
    virtual void DoTransactionEnded();
    virtual void DoTransactionFree();
    // The select text changed (SelectQuery's change notification): client error 28 while
    // open; the field definitions, the prepared state and the record layout go.
    virtual void SelectSQLChanging();

    // --- writing rows -------------------------------------------------------------------------
    // The server side of posting `row` through `statement` (InsertQuery or UpdateQuery):
    // nothing for "No Action"; client error 44 (insert) or 46 (update) for a blank text, the
    // row keeping its state; client error 29 when the data set is closed. Otherwise the
    // parameters are bound from the row and the statement runs in the update transaction
    // (started with poStartTransaction); a select or procedure call gives back the row's
    // new values. The row becomes unmodified and is stored, AutoCommit commits, and with
    // poRefreshAfterPost a RefreshSQL re-reads the row. Server errors propagate with the
    // row's state unchanged.
    virtual void ExecuteRowPost(TDVXQuery& statement, TRecordBuffer row);
    // The same for deleting through DeleteQuery (client error 47 for a blank text); the row
    // is marked deleted (row kind 3).
    virtual void ExecuteRowDelete(TDVXQuery& statement, TRecordBuffer row);
    // Fills the statement's parameters from `row` (see the prefixes above); client error
    // 49 without a row. Prepares the statement when needed.
    void BindRowParams(TDVXQuery& statement, TRecordBuffer row);
    // Re-reads `row` through `statement`: true when a row came back (its columns overwrite
    // the cached row). Without a row and with poRefreshDeletedRecord the row is hidden.
    // Client error 48 when the statement is empty or the data set closed and it has rows.
    // With `execute` false the statement was executed by the caller.
    bool RefreshRow(TDVXQuery& statement, TRecordBuffer row, bool execute = true);
    // The platform's OnPostError of a descendant goes here: array fields get back the data
    // saved when the edit began.
    virtual void HandlePostError(TDataSet* dataSet, EDatabaseError& error, TDataAction& action);
    // Starts the update transaction when it is inactive and poStartTransaction is set.
    void StartUpdateTransaction();
    // AutoCommit after a row statement (see AutoCommit).
    void AutoCommitUpdates();
    // The text's first line is exactly "No Action".
    static bool IsNoAction(const TStrings& sql);
    // The edit save buffer: the row as it was when the current edit began.
    std::vector<std::uint8_t>& EditSaveBuffer() { return m_editSave; }
    // Snapshot of a row before its first change under CachedUpdates (kept in the old-copy
    // block); the row is stored.
    void KeepOldCopy(TRecordBuffer row);
    // Writes `record` (a row's old version, as LoadRow gave it) back into the old-copy block
    // at its offset; nothing without CachedUpdates or an old copy.
    void StoreOldCopy(const std::uint8_t* record);
    // Pending updates bookkeeping of the cached-updates support.
    void SetPendingUpdateCount(int count) { m_pendingUpdates = count; }
    void SetUpdatesPending(bool pending) { m_updatesPending = pending; }
    // After the visible rows changed (filter, statuses shown, sorting): the current row
    // stays when it is still visible, else the data set goes to the first visible row.
    void RepositionAfterVisibilityChange();
    // Reverts cached row `row` (0-based) by its status (see RevertRecord; an un-inserted
    // row is inserted again only with `undoUninsert`). Answers whether a change was
    // pending on the row.
    bool RevertCachedRow(int row, bool undoUninsert);
    // Reverts every modified, inserted and deleted row; no update is pending afterwards.
    void RevertCachedRows();

    // --- the master link -------------------------------------------------------------------
    // Sets the select parameters from the master's current row (a MAS_ prefix names the
    // master field; otherwise the field of the parameter's name); parameters without a
    // master field keep their values. Client error 1 for a master field type that cannot
    // be passed.
    void BindMasterParams();
    // True when the select's macros changed or some parameter differs from its master
    // field.
    bool MasterValuesChanged();
    // With dcWaitEndMasterScroll: applies a pending master change now (before an edit,
    // insert or delete of the detail), the master's own first.
    void SettleMasterWait();
    // The master moved, opened or re-opened: applied now, or after 300 ms without further
    // moves with dcWaitEndMasterScroll.
    void MasterRecordChanged();
    // Re-opens the detail for the master's current row when it is open or dcForceOpen is
    // set; an open detail without blob fields re-executes its statement only, keeping its
    // fields and cache blocks.
    void ApplyMasterChange();
    // ApplyMasterChange as a re-open after the master's wait: the details below follow it
    // at once instead of waiting again.
    void ApplyMasterChangeChained();
    // The master data set's Refresh (dcForceMasterRefresh).
    void RefreshMaster();
    // Runs the select again for the master's current row; an open data set without blob
    // fields keeps its fields and cache blocks (the fast path), any other closes and opens.
    void ReopenForMaster(bool fetchAll);

    // --- the row cache ----------------------------------------------------------------------
    // Copies row `rowNumber` of the cache into `buffer` (with UniDirectional modulo 2);
    // `oldVersion` gives the row as it was before its changes: its old copy under cached
    // updates, else the edit save buffer when that holds the row.
    void LoadRow(int rowNumber, TRecordBuffer buffer, bool oldVersion);
    // Writes `buffer` into the cache as row `rowNumber` (ignored when negative).
    void StoreRow(int rowNumber, TRecordBuffer buffer);
    // Makes the cache exactly `rows` row slots larger than the cached rows (it may shrink,
    // giving back the chunks beyond); new slots read as zeros. Nothing with UniDirectional.
    void ReserveRows(int rows);
    // Row `rowNumber` in the cache, in place; null outside the cached rows. The address is
    // the row number's slot: it stays valid while the cache grows and until the cursor
    // closes (an insert, a cancelled insert, MoveRow and SortRows move rows between slots).
    const std::uint8_t* CachedRecord(int rowNumber) const;
    // Copies the current row of `statement` into `buffer` as row `rowNumber` (columns matched
    // to SelectQuery's by name for other statements), stores it when `store` is set and fires
    // AfterFetchRecord (a stop: the row counts, then the silent EAbort). Row number -1 lays
    // out the record instead (at open).
    void FetchRowIntoBuffer(TDVXQuery& statement, int rowNumber, bool store, TRecordBuffer buffer);
    // The buffer of the current row: CalcBuffer in dsCalcFields; null when the cursor is not
    // open or the data set is empty; else the active buffer.
    TRecordBuffer ActiveRowBuffer() const;
    // Client error 42 outside edit and insert state (for the value states: the state they
    // were entered from), 44 when inserting is not allowed, 46 when editing is not.
    void CheckEditState();
    // Gives a new record its row: Insert takes the current row's place (the rows from there
    // on move one place up), Append and an empty data set the end.
    void AssignInsertPosition();

    // The cursor: 0-based row number of the current row, -1 before the first.
    int Cursor() const { return m_cursor; }
    void SetCursor(int row) { m_cursor = row; }
    int DeletedCount() const { return m_deletedCount; }
    // Field reads of the addressed row instead of the current one (local sort, applying
    // cached updates).
    // While set, the visibility of the addressed row does not matter: a handler looks at a
    // deleted or filtered row being applied.
    void SetAddressedRow(int row, bool enabled) {
        m_addressedRow = row;
        m_rowAddressedRead = enabled;
    }
    bool RowAddressedRead() const { return m_rowAddressedRead; }
    int AddressedRow() const { return m_addressedRow; }
    // Whether the data field's value differs between two records of this data set (null
    // flags, then the slot: texts up to their end, other types byte for byte). A blob
    // field also counts as changed when its stream in `row` holds unposted content (with
    // CachedUpdates; otherwise when the field is Modified). False for fields without a
    // column.
    bool FieldValueChanged(TField* field, const std::uint8_t* row, const std::uint8_t* oldRow);
    // The data field's null flag in `row`; true for fields without a column.
    bool FieldIsNullIn(const TField* field, const std::uint8_t* row) const;
    // The window's record buffers take their rows from the cache again (the record being
    // edited or inserted keeps its buffer).
    void ReloadRecordBuffers();
    void SetShowAll(bool showAll) { m_showAll = showAll; }
    bool ShowAll() const { return m_showAll; }
    int FilterPassCount() const { return m_filterPassCount; }
    void IncFilterPassCount() { ++m_filterPassCount; }
    void ResetFilterPassCount() { m_filterPassCount = 0; }
    // Set by a change of the select text, cleared after the next open's events.
    bool SelectTextChanged() const { return m_selectTextChanged; }
    // SelectQuery has delivered its last row (or has no open cursor).
    bool AllRowsFetched() const { return m_selectQuery->Eof(); }
    // Without Database the transaction's default database, without Transaction the
    // database's default transaction; with poStartTransaction the transaction is started.
    void BindDefaults();
    // The statements must be prepared again before the next open.
    void Unprepare() { m_prepared = false; }
    // The compiled Filter (null when the text is blank or nothing compiled it yet).
    TExpressionParser* FilterParser() const { return m_filterParser.get(); }
    // Compiles `text` with `options` when it differs from the expression there is; the old
    // expression stays when the new text does not compile.
    void RebuildFilterParser(const std::string& text, TFilterOptions options);
    // Empties the filter expression's field cache (before the fields are made again).
    void ClearFilterFieldCache();
    // Client error 29 (" <action> ", data set) when the data set is closed.
    void RaiseIfClosed(const char* action) const;

    // --- framework hooks --------------------------------------------------------------------
    void InternalOpen() override;
    void InternalClose() override;
    bool IsCursorOpen() const override { return m_cursorOpen; }
    void InternalInitFieldDefs() override;
    TGetResult GetRecord(TRecordBuffer buffer, TGetMode getMode, bool doCheck) override;
    TRecordBuffer AllocRecordBuffer() override;
    void FreeRecordBuffer(TRecordBuffer& buffer) override;
    int GetRecordSize() const override { return m_recordSize; }
    void InternalInitRecord(TRecordBuffer buffer) override;
    void ClearCalcFields(TRecordBuffer buffer) override;
    void InternalFirst() override;
    // Fetches every remaining row; the cursor stands after the last. A stop requested by
    // BeforeFetchRecord or AfterFetchRecord ends quietly; any other error is raised after
    // the rows fetched so far are kept.
    void InternalLast() override;
    void InternalSetToRecord(TRecordBuffer buffer) override;
    void InternalGotoBookmark(const void* bookmark) override;
    void GetBookmarkData(TRecordBuffer buffer, void* data) override;
    void SetBookmarkData(TRecordBuffer buffer, const void* data) override;
    TBookmarkFlag GetBookmarkFlag(TRecordBuffer buffer) override;
    void SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) override;
    bool GetFieldData(TField* field, void* buffer) override;
    void SetFieldData(TField* field, const void* buffer) override;
    // Posts the edited or inserted row: to the server (ExecuteRowPost) or, with
    // CachedUpdates, as a cache mark.
    void InternalPost() override;
    void InternalCancel() override;
    // Client error 47 when deleting is not allowed.
    void InternalDelete() override;
    // Client error 44 when inserting is not allowed.
    void InternalAddRecord(TRecordBuffer buffer, bool append) override;
    // Re-reads the current row through RefreshQuery; with dcForceMasterRefresh the master
    // is refreshed too.
    void InternalRefresh() override;
    // False only when InsertSQL, UpdateSQL and DeleteSQL are all empty.
    bool GetCanModify() override;
    TDataSource* GetDataSource() const override;
    void SetFilterText(const std::string& text) override;
    void SetStateFieldValue(TDataSetState state, TField* field, const Variant& value) override;
    void DataEvent(TDataEvent event, std::intptr_t info) override;

    // Event steps (the framework's step fires the published event).
    void DoBeforeOpen() override;
    void DoAfterOpen() override;
    void DoBeforeClose() override;
    void DoAfterClose() override;
    void DoBeforeCancel() override;
    void DoAfterCancel() override;
    void DoBeforeDelete() override;
    void DoAfterDelete() override;
    void DoBeforeEdit() override;
    void DoBeforeInsert() override;
    void DoAfterInsert() override;
    void DoBeforePost() override;
    void DoAfterPost() override;
    void DoBeforeScroll() override;
    void DoAfterScroll() override;

private:
    TDVXQuery* CreateStatement(const char* name);
    // SelectQuery's column of a field number (from 1), or of a data field; null when none.
    const XSQLVAR* ColumnOfFieldNo(int fieldNo);
    const XSQLVAR* DataFieldColumn(TField* field);
    void ApplyStatementOptions();
    // Grows the block's capacity by whole growth units until it holds slot `slot`.
    void SeekCacheBlock(TCacheBlock& block, std::size_t slot);
    // The row block's slot of a row: the row number, modulo 2 with UniDirectional.
    std::size_t RowSlot(int rowNumber) const;
    // The old copy a record names in the old-copy block, in place; null when none.
    std::uint8_t* OldCopyOf(const std::uint8_t* record) const;
    // Fetches the next row of SelectQuery into the cache (and `buffer` when given); false
    // at the end.
    bool FetchNextRow(TRecordBuffer buffer);
    void FinishFetching();
    TGetResult ReadRecord(TRecordBuffer buffer, TGetMode getMode);
    bool StepToVisible(TRecordBuffer buffer, TGetMode getMode);
    void ConvertColumn(TDVXXSQLVAR& column, const TDVXFieldDescr& descr, std::uint8_t* slot) const;
    int SlotSize(const TDVXXSQLVAR& column) const;
    bool ReadsRawBcd(const TField* field) const;
    void CopyText(const TDVXFieldDescr& descr, const std::uint8_t* slot, TField* field,
                  char* destination) const;
    bool EmptyTextIsNull(TField* field, const TDVXFieldDescr& descr);
    // Moves the cached rows from `first` to `last` one place up (+1) or down (-1),
    // rewriting their row numbers (and those of the edit save buffer and old copies).
    void ShiftRows(int first, int last, int delta);
    void BindRowParam(TDVXQuery& statement, TDVXXSQLVAR& param, const std::string& name,
                      TRecordBuffer row, TRecordBuffer oldRow);
    void BindMasterParam(TDVXXSQLVAR& param, TField* field);
    bool ParamDiffers(TDVXXSQLVAR& param, TField* field);
    TField* MasterFieldOf(const std::string& paramName) const;
    // The select's user parameters (macros left out), then the names it keeps besides them.
    std::vector<TDVXXSQLVAR*> SelectParamsForMaster();
    void ResetCacheForReopen();
    void SaveArrayFields();

    // --- local sort and search ------------------------------------------------------------
    struct TSearchKeys;
    // The resolved sort: every cached row, the current row kept current.
    void SortCachedRows(const std::vector<TField*>& fields, const std::vector<bool>& ascending);
    // A calculated or lookup field's value in cached row `row`, computed for the row when
    // the cache holds none (`scratch`: a record buffer to compute in).
    Variant CalculatedSortValue(TField* field, int row, std::vector<std::uint8_t>& scratch);
    // Writes `row` into the record's header and into its old copy's.
    void RenumberRecord(std::uint8_t* record, int row);
    // The cursor on physical row `row` (0-based), the window rebuilt around it.
    void GoToPhysicalRow(int row);
    // Whether cached row `row` is visible (statuses and filter).
    bool CachedRowVisible(int row);
    // The current row against the keys: 0 when it matches, else -1 when the key lies
    // before the row in the sort order, 1 when after it.
    int MatchCurrentRow(const TSearchKeys& keys);
    bool BinarySearch(const TSearchKeys& keys, bool& keyAfter);
    bool LinearSearch(const TSearchKeys& keys, int options, int startCount);
    // SearchRows from the first row. The cursor goes back to where it was when the search
    // raises, or finds nothing and `keepUnfoundPosition` is false.
    bool SearchFromFirst(std::string_view keyFields, const Variant& keyValues, int options,
                         bool keepUnfoundPosition);
    // poKeepSorting after a post: the posted row moves to its place in the sort order.
    void KeepPostedRowSorted();

    // --- blobs ----------------------------------------------------------------------------
    // The stream of the blob field in `row`'s blob-pointer area; null when none.
    TDVXBlobStream* RowBlobStream(const std::uint8_t* row, const TField* field) const;
    // Where the blob field's pointer lies in a record.
    std::size_t BlobPointerOffset(const TField* field) const;
    // A read-write stream over the field's blob id in `row` (zero for a null column), read at
    // once under CachedUpdates.
    std::unique_ptr<TDVXBlobStream> NewBlobStream(TField* field, const std::uint8_t* row);
    // Reads the blob now, connecting and starting the read transaction for it when needed.
    void ReadBlobNow(TDVXBlobStream& stream);
    // Every stream of the row written to the server when modified; the column takes its id
    // and is null exactly when the stream is empty.
    void FinalizeRowBlobs(TRecordBuffer row);
    // Every stream of the row back to its saved content; id and null flag from it.
    void RevertRowBlobs(TRecordBuffer row);
    // Before a row is fetched into `buffer`: the streams of blob columns that `statement`
    // (RefreshQuery) returns are freed; the buffer's pointers are cleared.
    void ReleaseBlobPointers(TDVXQuery& statement, TRecordBuffer buffer);
    // Frees every row's stream without writing anything.
    void FreeBlobStreams();
    // The blob fields of the data set that have a column.
    std::vector<TField*> BlobDataFields() const;

    std::unique_ptr<TDVXBase> m_base;
    int m_blobOffset = 0;
    // The rows' blob streams; a record's blob pointer holds index + 1. Slots are not reused,
    // so a stale pointer in a record buffer never names another stream.
    std::vector<std::unique_ptr<TDVXBlobStream>> m_blobStreams;
    int m_bufferChunks = 32;
    // Kept across Close and Open: a reopen writes over the pages the last one left.
    TCacheBlock m_rows;
    TCacheBlock m_oldCopies;
    // Row slots by which a block grows.
    std::size_t m_growthUnit = 0;
    bool m_cachedUpdates = false;
    int m_calcOffset = 0;
    int m_cursor = -1;
    int m_deletedCount = 0;
    std::unique_ptr<TDVXDataLink> m_masterLink;
    std::vector<std::uint8_t> m_template;
    std::vector<std::uint8_t> m_editSave;
    std::vector<std::uint8_t> m_scratch;
    bool m_cursorOpen = false;
    bool m_prepared = false;
    // Owned as components of the data set.
    TDVXQuery* m_deleteQuery;
    TDVXQuery* m_insertQuery;
    TDVXQuery* m_refreshQuery;
    TDVXQuery* m_selectQuery;
    TDVXQuery* m_updateQuery;
    int m_recordSize = 0;
    int m_rowCount = 0;
    int m_dataEnd = 0;
    int m_scrollSuppression = 0;
    bool m_updatesPending = false;
    TDVXUpdateRecordTypes m_updateRecordTypes{cusUnmodified, cusModified, cusInserted};
    bool m_uniDirectional = false;
    TpDVXDsOptions m_options;
    TDetailConditions m_detailConditions;
    int m_addressedRow = -1;
    bool m_rowAddressedRead = false;
    int m_filterPassCount = 0;
    std::unique_ptr<TTimer> m_masterWaitTimer;
    std::unique_ptr<TTimer> m_endScrollTimer;
    int m_eventSuppression = 0;
    TpPrepareOptions m_prepareOptions;
    bool m_autoCommit = false;
    bool m_showAll = false;
    TDataSetState m_savedState = dsInactive;
    int m_columnCount = 0;
    TDVXFieldDescrList m_descrs;
    bool m_controlsEnabled = true;
    TDataSetNotifyEvent m_onEndScroll;
    bool m_insertPositioned = false;
    bool m_masterReopening = false;
    int m_pendingUpdates = 0;
    bool m_bookmarkResync = false;
    bool m_selectTextChanged = false;
    int m_sqlScreenCursor = 0;
    TSQLs m_sqls{*this};
    std::unique_ptr<TExpressionParser> m_filterParser;
    Variant m_sortDescription = Null();
    bool m_locallySorted = false;
    // 1-based number of the row being re-placed after a post; -1 when none.
    int m_sortAnchor = -1;
};

// What happens to a row being applied from the cache: fail (raise), abort the apply
// silently, skip the row, run its statements again, run them, or count it as applied.
enum TDVXUpdateAction : std::uint8_t { uaFail, uaAbort, uaSkip, uaRetry, uaApply, uaApplied };

// Takes over the apply of one row; the data set's fields read that row meanwhile.
using TDVXUpdateRecordEvent =
    std::function<void(TDataSet* dataSet, TUpdateKind updateKind, TDVXUpdateAction& action)>;
// Decides after the server refused a row being applied.
using TDVXUpdateErrorEvent = std::function<void(TDataSet* dataSet, EDVXError& error,
                                                TUpdateKind updateKind, TDVXUpdateAction& action)>;

// The data set that programs place.
class TDVXDataSet : public TDVXCustomDataSet {
public:
    using TDVXCustomDataSet::TDVXCustomDataSet;

    // Handlers of the apply of cached updates (TpDVXDataSet::ApplyCachedUpdates).
    TDVXUpdateRecordEvent OnUpdateRecord;
    TDVXUpdateErrorEvent OnUpdateError;
};
