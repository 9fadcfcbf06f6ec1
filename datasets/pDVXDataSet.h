// TpDVXDataSet: the data set that the application's forms and the metadata caches create.
// It adds to TDVXDataSet record numbers and a record count over visible rows only, a
// record count asked from the server, kinds of change the user may make, field
// preparation from the metadata caches and the repository, a name-to-field cache,
// forwarding of every data-set event to an event container, and user events by name.
// It writes its own modifying statements from AutoUpdateOptions, locks a row on the
// server before it is edited (poProtectedEdit), fills new rows from generators and
// default expressions, applies cached updates row by row, and answers the framework's
// provider operations.
//
// Ownership: the data set owns its record-count, lock and savepoint statements,
// DefaultFormats, AutoUpdateOptions, ReceiveEvents, the provider parameters and its
// caches; it refers to its Container without owning it (cleared by free notification).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "datasets/DVXDataSet.h"
#include "dbclient/pDVXLists.h"
#include "dbclient/pDVXProps.h"
#include "platform/core/Set.h"
#include "platform/data/Params.h"

// The events a data set reports to its container, in their stored order.
enum TKindDataSetEvent : std::uint8_t {
    deBeforeOpen,
    deAfterOpen,
    deBeforeClose,
    deAfterClose,
    deBeforeInsert,
    deAfterInsert,
    deBeforeEdit,
    deAfterEdit,
    deBeforePost,
    deAfterPost,
    deBeforeCancel,
    deAfterCancel,
    deBeforeDelete,
    deAfterDelete,
    deBeforeScroll,
    deAfterScroll,
    deOnNewRecord,
    deOnCalcFields,
    deBeforeRefresh,
    deAfterRefresh,
};
enum TKindDataSetError : std::uint8_t { deOnEditError, deOnPostError, deOnDeleteError };

// What a row lock before an edit found.
enum TLockStatus : std::uint8_t { lsSuccess, lsDeadLock, lsNotExist, lsMultiply, lsUnknownError };

// The statements GenerateModifySQL writes, by their kind numbers.
enum TModifySQLKind : std::uint8_t { mkUpdate, mkInsert, mkDelete, mkRefresh };

// What ResetRowStatuses clears: the statuses of applied rows, or the lock marks.
enum TRowStatusReset : std::uint8_t { rsApplied, rsLockMarks };

class TDVXDataSet;

using TLockErrorEvent = std::function<void(TDataSet* dataSet, TLockStatus lockError,
                                           std::string& errorMessage, TDataAction& action)>;
using TUserEvent = std::function<void(TObject* sender, TDataSet* receiver,
                                      const std::string& eventName, std::string& info)>;
// May give the text of the record-count statement.
using TOnGetSQLTextProc = std::function<void(TDVXDataSet* dataSet, std::string& sqlText)>;

using TUpdateKinds = TSet<TUpdateKind, std::uint8_t>;

// The receiving side of the events of data sets: the event container implements it.
class TCustomDataSetsContainer : public TComponent {
public:
    using TComponent::TComponent;

    // Registration of a data set (each at most once).
    virtual void AddDataSet(TComponent* dataSet) = 0;
    virtual void RemoveDataSet(TComponent* dataSet) = 0;
    virtual void NotifyDataSetEvent(TDataSet* dataSet, TKindDataSetEvent event) = 0;
    virtual void NotifyDataSetError(TDataSet* dataSet, TKindDataSetError event,
                                    EDatabaseError& error, TDataAction& action) = 0;
    virtual void NotifyUserEvent(TObject* sender, TDataSet* receiver, const std::string& eventName,
                                 std::string& info) = 0;
};

class TpDVXDataSet : public TDVXDataSet {
public:
    explicit TpDVXDataSet(TComponent* owner = nullptr);
    ~TpDVXDataSet() override;

    // The version text of the data set classes.
    static std::string About() { return "4.8.0"; }

    // --- properties ---------------------------------------------------------------------
    // The repository id of the data set. Client error 28 (" change DataSetID ") while
    // open; a value above 0 adds psApplyRepositary, and the statements are prepared again.
    int DataSet_ID() const { return m_dataSetId; }
    void SetDataSet_ID(int id);
    const std::string& Description() const { return m_description; }
    void SetDescription(std::string text) { m_description = std::move(text); }
    TFormatFields& DefaultFormats() { return m_defaultFormats; }
    TAutoUpdateOptions& AutoUpdateOptions() { return m_autoUpdateOptions; }
    // The kinds of change allowed (default all three). A kind the server refuses to
    // prepare (no permission) is taken out for the rest of the data set's life.
    TUpdateKinds AllowedUpdateKinds() const { return m_allowedUpdateKinds; }
    void SetAllowedUpdateKinds(TUpdateKinds kinds) { m_allowedUpdateKinds = kinds; }
    // The event container (not owned); setting it leaves the old one and registers with
    // the new one.
    TCustomDataSetsContainer* Container() const { return m_container; }
    void SetContainer(TCustomDataSetsContainer* container);
    // Masks of the user-event names this data set accepts (empty: all).
    TStringList& ReceiveEvents() { return m_receiveEvents; }
    void SetReceiveEvents(const TStrings& lines) { m_receiveEvents.Assign(lines); }
    // psApplyRepositary newly added to an open data set prepares its fields again.
    void SetPrepareOptions(TpPrepareOptions options) override;

    // --- statements and parameters --------------------------------------------------------
    // With psApplyRepositary and a DataSet_ID the repository's texts are taken first; client
    // error 37 ("Prepare " + name) for an empty SelectSQL.
    void PrepareStatements() override;
    // SelectQuery's parameter (after binding the default database and transaction); null
    // when absent.
    TDVXXSQLVAR* FindSelectParam(std::string_view name);
    // Exception "Parameter "<name>" does not exist in <data set>" when absent.
    TDVXXSQLVAR& SelectParamByName(std::string_view name);

    // --- fields ---------------------------------------------------------------------------
    // FindField through a cache; a name in double quotes is looked up without them and
    // cached as given.
    TField* CachedFindField(const std::string& name);
    // The first field whose origin table is `tableName` (exact); null when none.
    TField* FieldOfTable(std::string_view tableName);
    // Prepares the fields from the metadata caches: formats (poAutoFormatFields), read-only
    // and required marks, default expressions and the repository's display settings
    // (PrepareOptions). Called after each open. Client error 41 for a field that has
    // repository settings under ALIAS but no select column while pfSetRequiredFields is set.
    virtual void ApplyFieldInfo();

    // --- generated statements ----------------------------------------------------------------
    // Writes one statement for table `tableName` (as written in UpdateTableName) into `text`,
    // which stays as it is when no name of `keyFields` (";"-separated) is a field, or there
    // is no database. The key fields of the table, the last first, make the condition
    // "T.C=?OLD_<field>"; UPDATE and INSERT name the table's columns among the data fields
    // that are not computed ("?NEW_<field>"), with UpdateOnlyModifiedFields only those the
    // current row changed (UPDATE) or filled (INSERT); the refresh text is SelectSQL with the
    // condition added to its main WHERE. Nothing to set gives "No Action", nothing to insert
    // "Insert into T DEFAULT VALUES". Names are formatted for the database's dialect.
    // Exception "<data set>: unable to generate <kind> because fields for "<table>" do not
    // exist in dataset." when no key field is a usable column of the table.
    void GenerateModifySQL(const std::string& tableName, const std::string& keyFields,
                           std::string& text, TModifySQLKind kind);
    // Fills the modifying texts from AutoUpdateOptions: blank KeyFields become the fields of
    // the table's primary key, else every field; then DeleteSQL, UpdateSQL, InsertSQL and
    // RefreshSQL are generated when CanChangeSQLs is set or they are empty.
    void RewriteModifySQLs();
    // UpdateOnlyModifiedFields, AutoReWriteSqls and CanChangeSQLs set, KeyFields and
    // UpdateTableName given: the statements need no text of their own.
    bool CanGenerateModifySQL() const;
    // With UpdateOnlyModifiedFields, KeyFields and UpdateTableName: the UPDATE (dsEdit) or
    // INSERT (dsInsert) of the current row, assigned when it differs from the text there is
    // (the statement stays prepared while the columns stay the same).
    void RegenerateModifySQL(TDataSetState state);
    // Every field name joined by ";".
    std::string AllFieldNames() const;
    // The fields whose origin is `tableName` "." each primary-key column of the table, in key
    // order, joined by ";"; empty when some key column has no field.
    std::string PrimaryKeyFieldNames(const std::string& tableName);

    // --- row lock and new rows ---------------------------------------------------------------
    // Locks the active row in the update transaction: an UPDATE that sets the first plain
    // column of UpdateSQL's table to its value under UpdateSQL's first WHERE (UpdateSQL
    // itself when no field has a column of that table; nothing for "No Action"). Exception
    // "Unable to lock record. Update query is empty" without UpdateSQL. A lock conflict is
    // lsDeadLock, no row lsNotExist, several lsMultiply, another server error
    // lsUnknownError; with `raiseOnFailure` these go to HandleLockError, whose daRetry reads
    // the row again (after a conflict) and repeats the lock.
    TLockStatus LockCurrentRow(bool raiseOnFailure);
    // OnLockError decides (preset daFail): daFail raises Exception with the message, daAbort
    // the silent EAbort; the action is returned.
    TDataAction HandleLockError(TLockStatus status, std::string message);
    // With WhenGetGenID other than wgNever: the next value (step 1) of GeneratorName into the
    // field named KeyFields when it is a numeric field and null. Client error 21 without a
    // database; the field's range error when it cannot hold the value.
    void AssignGeneratorValue();

    // --- applying cached updates -------------------------------------------------------------
    // Sends every changed cached row in cache order through its statement (InsertSQL,
    // UpdateSQL, DeleteSQL; OnUpdateRecord may take a row over, OnUpdateError decides after a
    // server error). A pending edit is posted first. Rows keep their statuses until
    // MarkRowsApplied. An apply that stops (an error, uaFail, uaAbort: EAbort "User abort
    // apply updates for <owner>. <name>") takes back on the server what it sent.
    void ApplyCachedUpdates();
    // After a successful apply: every row unmodified, deleted rows hidden, nothing pending.
    void MarkRowsApplied();
    // rsApplied: changed rows become unmodified (deleted ones stay hidden); rsLockMarks: rows
    // marked by a post become unmodified. Each takes a fresh old copy; nothing is pending
    // afterwards and the window is read again.
    void ResetRowStatuses(TRowStatusReset mode);
    // The rows posted under poProtectedEdit are locked again at their next edit.
    void ClearLockMarks();

    // --- provider support --------------------------------------------------------------------
    std::string PSGetQuoteChar() override;
    std::string PSGetTableName() override;
    std::string PSGetKeyFields() override;
    void PSSetCommandText(const std::string& text) override;
    std::unique_ptr<EUpdateError> PSGetUpdateException(const Exception& error,
                                                       const EUpdateError* previous) override;
    bool PSInTransaction() override;
    bool PSIsSQLBased() override { return true; }
    bool PSIsSQLSupported() override { return true; }
    // Client errors 21 and 22 without database or transaction; connects and starts the read
    // and the update transaction when needed.
    void PSStartTransaction() override;
    // Commits or rolls back the active read and update transactions.
    void PSEndTransaction(bool commit) override;
    void PSExecute() override;
    void PSReset() override;
    TParams* PSGetParams() override;
    void PSSetParams(const TParams& params) override;
    // Each "?" outside literals, quoted names and comments becomes :Param0, :Param1, ...
    int PSExecuteStatement(const std::string& sql, const TParams& params,
                           std::unique_ptr<TDataSet>* resultSet = nullptr) override;
    bool PSUpdateRecord(TUpdateKind updateKind, TDataSet& delta) override;

    // --- rows and record numbers ----------------------------------------------------------
    // With Filtered and poVisibleRecno RecNo and RecordCount count visible rows only;
    // otherwise RecordCount is the larger of the cached rows and the server's count
    // (psAskRecordCount).
    int GetRecordCount() override;
    int GetRecNo() override;
    void SetRecNo(int value) override;
    bool IsSequenced() override;
    // Hidden rows are forgotten and the current row is kept when still visible; a filter
    // expression built from an older text is compiled again first.
    void SetFiltered(bool filtered) override;
    // Rows of the cache that pass the filter; the rows fetched since the last count are
    // the only ones tested again until the cache changes.
    int CountVisibleRows();
    // Runs the record-count statement: OnAskRecordCount's text, else one made from the
    // select (counting the select's rows as a whole when it groups, is DISTINCT or a
    // UNION). 0 without an active transaction. Exception "<name> unable to get number of
    // records" when it fails.
    int QueryRecordCount();
    // The count of the last open with psAskRecordCount; 0 when unknown.
    int ServerRecordCount() const { return m_serverRecordCount; }

    // --- events -------------------------------------------------------------------------
    // "CLOSE" closes the data set and "OPEN" opens it (letter case ignored); other names
    // go to the container's user-event notification. OnUserEvent follows in every case.
    void UserEvent(TObject* sender, const std::string& eventName, std::string& info);
    // Posts a pending edit first, reverts every pending row and keeps the current row when
    // it is still visible.
    void CancelCachedUpdates() override;

    TUserEvent OnUserEvent;
    TLockErrorEvent OnLockError;
    // This class's own error events: the framework's OnPostError and OnDeleteError reach
    // them after the container.
    TDataSetErrorEvent OnPostError;
    TDataSetErrorEvent OnDeleteError;
    TOnGetSQLTextProc OnAskRecordCount;

protected:
    // The last per-row filter of descendants; empty here.
    virtual void AcceptRowHook(bool& /*accept*/) {}

    void Notification(TComponent* component, TOperation operation) override;
    bool GetCanModify() override;
    bool EditAllowed() override;
    bool InsertAllowed() override;
    bool DeleteAllowed() override;
    // The statuses, then the filter (the Filter expression, OnFilterRecord, AcceptRowHook);
    // keeps the hidden-row list.
    bool IsRowVisible(TRecordBuffer buffer) override;
    void AfterCursorOpened() override;
    void HandlePostError(TDataSet* dataSet, EDatabaseError& error, TDataAction& action) override;
    void CachedRowsChanged() override;
    // A retaining end of a read-committed update transaction clears the lock marks.
    void DoTransactionEnded() override;
    void InternalClose() override;

    void DoBeforeOpen() override;
    void DoAfterOpen() override;
    void DoBeforeClose() override;
    void DoAfterClose() override;
    void DoBeforeInsert() override;
    void DoAfterInsert() override;
    void DoBeforeEdit() override;
    void DoAfterEdit() override;
    void DoBeforePost() override;
    void DoAfterPost() override;
    void DoBeforeCancel() override;
    void DoAfterCancel() override;
    void DoBeforeDelete() override;
    void DoAfterDelete() override;
    void DoBeforeScroll() override;
    void DoAfterScroll() override;
    void DoOnNewRecord() override;
    void DoOnCalcFields() override;
    void DoBeforeRefresh() override;
    void DoAfterRefresh() override;

private:
    void Notify(TKindDataSetEvent event);
    void HandleDeleteError(TDataSet* dataSet, EDatabaseError& error, TDataAction& action);
    // Identifier formatting for generated texts: the dialect's, lower case ordinary in
    // dialect 1 or with UpperOldNames.
    std::string FormatName(std::string_view name) const;
    // What GenerateModifySQL finds out of the fields and the metadata for one table and key
    // list; kept while the data set is open with the same fields and names.
    struct TModifyPlan {
        // What it was made for.
        std::string tableName;
        std::string keyFields;
        int dialect = 0;
        bool upperNames = false;
        std::vector<TField*> fields;
        bool whileOpen = false;
        // Some key name is a field; the table's name formatted; the key condition (empty
        // when no key is a usable column of the table).
        bool keysFound = false;
        std::string table;
        std::string where;
        // The table's columns among the data fields that are not computed.
        struct TColumn {
            TField* field;
            std::string column;
            std::string param;
        };
        std::vector<TColumn> columns;
    };
    TModifyPlan& ModifyPlan(const std::string& tableName, const std::string& keyFields);
    // With AutoCommit and CachedUpdates after a post or delete: the apply, the commit and
    // the reset of the statuses.
    void ApplyAutomatically();
    // The row-lock steps before an edit of an unlocked row.
    void ProtectEdit();
    // The lock text (made once per UpdateSQL text and fields); empty when UpdateSQL's table
    // has no plain column.
    std::string LockSQL();
    std::string LockText(const std::string& table);
    void BindLockParams();
    // Default values of a new row from the default expressions of its fields but `key`.
    void AssignDefaultValues(const TField* key);
    // The apply of cached row `row` (read into `buffer`; `oldCopy` is scratch space).
    void ApplyCachedRow(int row, TRecordBuffer buffer, TRecordBuffer oldCopy);
    // OnUpdateError's decision on `error` (preset uaFail, which the caller raises again);
    // uaAbort aborts.
    TDVXUpdateAction ApplyErrorAction(EDVXError& error, TUpdateKind kind);
    // EAbort "User abort apply updates for <owner>. <name>".
    [[noreturn]] void AbortApply();
    // Runs "<verb> <name>" in the update transaction (SAVEPOINT, ROLLBACK TO SAVEPOINT,
    // RELEASE SAVEPOINT).
    void Savepoint(const std::string& verb, const std::string& name);
    // Prepares the modifying statement of `kind` when it has a text; a refusal for lack
    // of permission takes the kind out of AllowedUpdateKinds and aborts silently.
    void PrepareModifyStatement(TUpdateKind kind);
    // Takes the repository's record of DataSet_ID into the data set.
    void ApplyDataSetInfo();
    // Parts of ApplyFieldInfo.
    void FormatField(TField* field);
    void PrepareFieldFromMetadata(TField* field);

    std::unique_ptr<TDVXQuery> m_countQuery;
    std::unique_ptr<TDVXQuery> m_lockQuery;
    std::unique_ptr<TDVXQuery> m_savepointQuery;
    int m_dataSetId = 0;
    TFormatFields m_defaultFormats;
    TUpdateKinds m_allowedUpdateKinds{ukModify, ukInsert, ukDelete};
    // The visible rows among the first m_countedRows cached rows.
    int m_countedRows = 0;
    int m_visibleCount = 0;
    // 1-based numbers of the cached rows last found hidden.
    TSortedList m_hiddenRows;
    TCustomDataSetsContainer* m_container = nullptr;
    TStringList m_receiveEvents;
    TAutoUpdateOptions m_autoUpdateOptions;
    int m_serverRecordCount = 0;
    std::string m_description;
    TStringList m_fieldCache;
    std::unique_ptr<TParams> m_providerParams;
    std::unique_ptr<TModifyPlan> m_modifyPlan;
    // The current row and its old version while a statement is generated.
    std::vector<std::uint8_t> m_generateRows;
    // The lock text and what it was made from.
    struct TLockPlan {
        std::string updateSQL;
        std::vector<TField*> fields;
        int dialect = 0;
        bool whileOpen = false;
        std::string text;
    };
    TLockPlan m_lockPlan;
};
