// TDVXQuery: the library's SQL statement. It keeps the text as written, parses named
// parameters and macros out of it, rewrites it into the executable text, prepares it once
// per change of that text, executes it and fetches rows into its output list.
//
// Three texts: SQL (as written), NormalizedText (one line, every parameter "?" + name,
// every macro "@" + name) and ExecText (what the server prepares: SQL itself for a
// statement without parameters, otherwise the normalised text with macros substituted,
// comparisons with null parameters turned into IS NULL tests and every parameter "?").
// Three lists: Params (one entry per parameter or macro as written; the user sets
// these), WorkingParams (the parameters of ExecText, described by the server) and Current
// (the output row).
//
// Ownership: the statement owns its link, its texts and lists and its Conditions; it
// refers to its database and transaction without owning them. Server failures raise
// EDVXInterBaseError with the statement as source; refusals of the library raise EDVXClientError.
// No destructor throws.
#pragma once

#include <ibase.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "dbclient/DVXQuery_XSQLDA.h"
#include "dbclient/pDVXProps.h"
#include "platform/core/Component.h"
#include "platform/core/Strings.h"

class TDVXBase;
class TDVXDatabase;
class TDVXTransaction;

// The server's statement kinds (isc_info_sql_stmt_type); values above 13 occur too and
// are prepared without describing.
enum TDVXSQLTypes : unsigned char {
    SQLUnknown = 0,
    SQLSelect = 1,
    SQLInsert = 2,
    SQLUpdate = 3,
    SQLDelete = 4,
    SQLDDL = 5,
    SQLGetSegment = 6,
    SQLPutSegment = 7,
    SQLExecProcedure = 8,
    SQLStartTransaction = 9,
    SQLCommit = 10,
    SQLRollback = 11,
    SQLSelectForUpdate = 12,
    SQLSetGenerator = 13,
};

// Called before every fetch with the rows fetched so far; setting `stop` ends the fetch
// with the silent EAbort.
using TOnFetchRow = std::function<void(int recordCount, bool& stop)>;

class TDVXQuery : public TComponent, public TConditionsStatement {
public:
    // An owner that is a database or a transaction becomes the statement's database or
    // transaction.
    explicit TDVXQuery(TComponent* owner = nullptr);
    ~TDVXQuery() override;

    // --- Text and links ---
    // The text as written. Changing it while the cursor is open raises client error 28;
    // a change drops the prepared statement.
    TStringList& SQL() override { return m_sql; }
    const TStringList& SQL() const { return m_sql; }
    void SetSQL(const TStrings& lines) { m_sql.Assign(lines); }
    TDVXDatabase* Database() const;
    // A different database drops the prepared statement.
    void SetDatabase(TDVXDatabase* database);
    TDVXTransaction* Transaction() const;
    void SetTransaction(TDVXTransaction* transaction);
    // The link to database and transaction (data sets listen to it too).
    TDVXBase& Base() { return *m_link; }

    // Parse parameters and macros out of the text (default true).
    bool ParamCheck() const { return m_paramCheck; }
    void SetParamCheck(bool check);
    // ExecQuery of a select fetches the first row (default true).
    bool GoToFirstRecordOnExecute() const { return m_goToFirstRecordOnExecute; }
    void SetGoToFirstRecordOnExecute(bool go) { m_goToFirstRecordOnExecute = go; }
    TpDVXQueryOptions Options() const { return m_options; }
    void SetOptions(TpDVXQueryOptions options) { m_options = options; }
    char MacroChar() const { return m_macroChar; }
    // A hard end of the transaction closes the open cursor (default true).
    bool CloseOnTransactionEnd() const { return m_closeOnTransactionEnd; }
    void SetCloseOnTransactionEnd(bool close) { m_closeOnTransactionEnd = close; }

    // Text changes between these are not parsed; the last EndSQLUpdate parses.
    void BeginSQLUpdate() override;
    void EndSQLUpdate() override;

    // Named extra WHERE conditions. Any change of the text made by others than the
    // conditions themselves drops their applied state. The setter copies the lines.
    TConditions& Conditions() { return m_conditions; }
    void SetConditions(const TStrings& lines) { m_conditions.Assign(lines); }

    // The connection's and transaction's handles, after the link's checks (client errors
    // 21/12 and 22/15).
    isc_db_handle* DBHandle();
    isc_tr_handle* TRHandle();

    TNotifyEvent OnSQLChanging;
    TOnFetchRow OnFetchRow;

    // --- Execution ---
    // Makes ExecText current and, when it is not prepared, prepares and describes it.
    // Client error 37 for an empty text, 2 for a statement kind the library refuses.
    void Prepare();
    // Prepares as needed and executes; a select opens its cursor.
    virtual void ExecQuery();
    // The next row in Current, or null at the end (then without calling the server).
    // Client error 29 without an open cursor; a failed fetch closes the cursor.
    TDVXXSQLDA* FetchNext();
    // Closes an open select cursor; nothing otherwise.
    void Close();
    // Drops the server statement.
    void FreeHandle();
    void CheckClosed(const std::string& operation) const;
    void CheckOpen(const std::string& operation) const;
    // Marks the transaction used; with `raiseOnError`, a failed result raises the server's
    // error for this statement.
    ISC_STATUS CheckStatus(ISC_STATUS result, bool raiseOnError);

    // --- Results and state ---
    TDVXXSQLDA& Current() { return *m_current; }
    // Client error 41 ("Field No: <index>") outside 0..Count-1.
    TDVXXSQLVAR& Fields(int index);
    // -1 when the output has no such column.
    int FieldIndex(std::string_view name);
    // Client error 41 naming the column when absent.
    TDVXXSQLVAR& FieldByName(std::string_view name);
    // True at the end of the rows or when no cursor is open.
    bool Eof() const { return m_eof || !m_open; }
    bool Bof() const { return m_bof; }
    bool Open() const { return m_open; }
    bool Prepared() const { return m_prepared; }
    int RecordCount() const { return m_recordCount; }
    TDVXSQLTypes SQLType() const { return m_sqlType; }
    isc_stmt_handle Handle() const { return m_handle; }
    bool OutputReady() const { return m_outputReady; }
    // Milliseconds the last execution took.
    int LastExecuteTime() const { return m_lastExecuteTime; }
    // Rows the last INSERT, UPDATE or DELETE touched; -1 for other kinds and when not
    // prepared.
    int RowsAffected();
    // The server's plan of a prepared select, update, delete or procedure call; empty
    // otherwise.
    std::string Plan();
    // The table an INSERT, UPDATE or DELETE names (computed once per text).
    const std::string& UpdatedTableName();

    // --- Parameters ---
    // The user list (parsed first when needed).
    TDVXXSQLDA& Params();
    TDVXXSQLDA& WorkingParams() { return *m_workingParams; }
    TDVXXSQLVAR* FindParam(std::string_view name);
    // FindParam; for an EXECUTE statement also its output by name; otherwise a plain
    // Exception "Parameter "<name>" does not exist in <statement>".
    TDVXXSQLVAR& ParamByName(std::string_view name);

    // The written text in canonical form (parsed first when needed).
    const std::string& NormalizedText();
    const TStringList& ExecText() const { return m_execText; }
    bool Parsed() const { return m_parsed; }
    // ExecText differs from NormalizedText: the working list carries the values.
    bool Rewritten() const { return m_rewritten; }
    bool MacrosChanged() const { return m_macrosChanged; }
    bool HasWhere() const { return m_hasWhere; }
    // Working parameters the user list does not hold (brought in by macro values).
    const TStringList& KeptParamNames() const { return m_keptParamNames; }

    // --- WHERE clauses of SQL ---
    // The ordinal of the first WHERE outside brackets, -1 when none.
    int MainWhereIndex() const;
    std::string WhereClause(int ordinal) const;
    // Replaces that WHERE's condition; nothing when the WHERE does not exist.
    void SetWhereClause(int ordinal, const std::string& condition);
    std::string MainWhereClause() const;
    // Replaces the main condition, or adds a WHERE when there is none.
    void SetMainWhereClause(const std::string& condition);

    // --- The preprocessor ---
    // Scans the text: user mode rebuilds Params, working mode WorkingParams and ExecText.
    // Values survive by name. Client error 51 for an open comment or string at the end
    // or a marker without a name.
    void PreprocessSQL(const std::string& text, bool userMode);
    // text := NormalizedText with macros substituted and comparisons with null
    // parameters rewritten (unless qoNoForceIsNull); sets Rewritten and HasWhere.
    void ExpandSQL(std::string& text);
    void ExpandMacros(const std::string& source, std::string& result);
    // True when the next Prepare must expand again: not prepared, a macro changed, or (in
    // a text with a WHERE clause) a parameter's null state no longer matches the last
    // expansion.
    bool ParamsNeedReexpand();
    // all: every user parameter notes whether it is null, every macro its value as its
    // old value; otherwise the parameters of KeptParamNames keep their values as old
    // values (names no longer found are dropped).
    void SaveParamValues(bool all);
    void RestoreParamValues();
    void RebuildExecSQL();
    // Parses the text (normally called by the SQL list after each change).
    void SQLChanged();

private:
    friend class TDVXXSQLDA;
    friend class TDVXXSQLVAR;

    void SQLChanging();
    void DatabaseDisconnecting();
    void ConnectionLost() noexcept;
    void TransactionEnding();
    void InternalPrepare();
    void DescribeInput();
    void DescribeOutput();
    void SynchronizeBlobParams();
    void AttachArrays();
    void AttachArray(TDVXXSQLVAR& entry);
    void ExecuteStatement(XSQLDA* input);
    void CopyParamsToWorking();
    XSQLDA* InputDescriptor();
    void ReportError(const char* step, const std::exception& error) noexcept;
    std::string ErrorName() const;
    int SQLDialect() const;
    std::string StatementInfo(char item, std::size_t bufferSize);
    void SetSQLText(const std::string& text);

    std::unique_ptr<TDVXBase> m_link;
    bool m_bof = false;
    bool m_eof = false;
    bool m_open = false;
    bool m_prepared = false;
    int m_recordCount = 0;
    isc_stmt_handle m_handle = 0;
    TStringList m_execText;
    std::unique_ptr<TDVXXSQLDA> m_workingParams;
    std::unique_ptr<TDVXXSQLDA> m_current;
    TDVXSQLTypes m_sqlType = SQLUnknown;
    std::unique_ptr<TDVXXSQLDA> m_params;
    bool m_outputReady = false;
    char m_macroChar = '@';
    std::string m_normalizedText;
    bool m_parsed = false;
    int m_sqlUpdateCount = 0;
    std::string m_updatedTableName;
    bool m_updatedTableNameKnown = false;
    TpDVXQueryOptions m_options;
    bool m_rewritten = false;
    TStringList m_keptParamNames;
    int m_lastExecuteTime = 0;
    bool m_macrosChanged = false;
    bool m_closeOnTransactionEnd = true;
    bool m_hasWhere = true;
    bool m_paramCheck = true;
    bool m_goToFirstRecordOnExecute = true;
    TStringList m_sql;
    TConditions m_conditions{*this};
};
