// TDVXQuery: prepare, execute, fetch, close and the server's statement information.
#include <algorithm>
#include <chrono>
#include <cstring>

#include "dbclient/DVXDatabase.h"
#include "dbclient/DVXQuery.h"
#include "dbclient/IB_Intf.h"
#include "dbclient/StrUtil.h"
#include "dbclient/dvx.h"
#include "dbclient/pDVXArray.h"
#include "platform/core/AnsiText.h"

namespace {

// Tolerated server errors (isc_bad_stmt_handle, isc_dsql_cursor_close_err,
// isc_dsql_cursor_err).
constexpr ISC_STATUS kBadStatementHandle = 335544485;
constexpr ISC_STATUS kCursorNotOpen = 335544577;
constexpr ISC_STATUS kCursorError = 335544572;

// The hook is optional, so tracing costs one test when no monitor is attached.
void Trace(TDVXTracePoint point, TDVXQuery* query) {
    if (DVXTraceHook) {
        DVXTraceHook(point, query);
    }
}

bool IsBlobOrArray(short type) {
    return type == SQL_BLOB || type == SQL_ARRAY;
}

bool IsDateType(short type) {
    return type == SQL_TIMESTAMP || type == SQL_TYPE_TIME || type == SQL_TYPE_DATE;
}

// Timing starts at construction. The steady clock keeps a change of the system time from
// distorting a measured duration.
class Stopwatch {
public:
    int Milliseconds() const {
        return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::steady_clock::now() - m_start)
                                    .count());
    }

private:
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
};

// Decodes a little-endian integer from an information reply. The range is checked against the
// buffer first, because the client call receives only a raw pointer and would read past the end if
// the server's length were too large.
int VaxInteger(const std::string& buffer, std::size_t at, std::size_t length) {
    if (at + length > buffer.size()) {
        RaiseClientError(0);
    }
    return static_cast<int>(
        ClientApi::isc_vax_integer(buffer.data() + at, static_cast<short>(length)));
}

} // namespace

// Hands the result to the transaction before deciding whether to raise, so successes are passed on
// as well as failures. Only a positive result raises; with raiseOnError false the caller gets the
// code back and must act on it itself.
ISC_STATUS TDVXQuery::CheckStatus(ISC_STATUS result, bool raiseOnError) {
    if (TDVXTransaction* transaction = m_link->Transaction()) {
        transaction->Call(result, false);
    }
    if (raiseOnError && result > 0) {
        RaiseStatusError(this);
    }
    return result;
}

std::string TDVXQuery::ErrorName() const {
    TComponent* owner = Owner();
    return owner != nullptr ? owner->Name() + "." + Name() : Name();
}

// Runs inside exception handlers, hence noexcept and the catch-all. The monitor gets 0 as the kind
// of a "Prepare" step and 1 for other steps.
void TDVXQuery::ReportError(const char* step, const std::exception& error) noexcept {
    if (!DVXTraceLineHook) {
        return;
    }
    try {
        DVXTraceLineHook(ErrorName() + ": [" + step + "] " + error.what(),
                         std::strcmp(step, "Prepare") == 0 ? 0 : 1);
    } catch (...) {
        // The monitor must not replace the statement's own error.
    }
}

// Asks for a single item and returns the raw reply: the item byte, a two-byte length at offset 1,
// then the data from offset 3. Callers index the reply by that layout.
std::string TDVXQuery::StatementInfo(char item, std::size_t bufferSize) {
    std::string buffer(bufferSize, '\0');
    const char items[] = {item};
    CheckStatus(ClientApi::isc_dsql_sql_info(StatusVector(), &m_handle, sizeof items, items,
                                             static_cast<short>(bufferSize), buffer.data()),
                true);
    // A reply that does not begin with the requested item is an error or truncation marker, and
    // its length field must not be decoded.
    if (buffer[0] != item) {
        RaiseClientError(0);
    }
    return buffer;
}

// --- Prepare ---

void TDVXQuery::Prepare() {
    // Re-preparing may drop the statement or change its parameter records, so an open cursor is
    // closed first.
    if (m_open) {
        Close();
    }
    m_link->CheckDatabase();
    TDVXTransaction* transaction = m_link->Transaction();
    // The automatic start has to come before CheckTransaction, which checks the state that it sets
    // up.
    if (m_options.Contains(qoStartTransaction) && transaction != nullptr &&
        !transaction->Active()) {
        transaction->StartTransaction();
    }
    m_link->CheckTransaction();
    if (m_paramCheck && Params().Count() > 0) {
        // The handle is dropped only when the expanded text differs. With "A = ?X", a change of X
        // from 5 to 7 keeps the prepared statement, while a change from 5 to null turns the
        // condition into "A IS NULL" and forces a new prepare.
        if (ParamsNeedReexpand()) {
            std::string text;
            ExpandSQL(text);
            std::string oldText = m_execText.Text();
            PreprocessSQL(text, false);
            if (m_execText.Text() != oldText) {
                FreeHandle();
            }
        }
    } else if (!m_execText.Equals(m_sql)) {
        // Without parameters the server gets the text exactly as written.
        m_execText.Assign(m_sql);
        FreeHandle();
    }
    // FreeHandle clears m_prepared, so this covers both a first prepare and a changed text.
    if (!m_prepared) {
        InternalPrepare();
    }
}

// Allocates a handle, prepares the text, asks for the statement type, then describes parameters
// and columns. If a step throws, the handle is dropped and m_prepared stays false, so the next
// Prepare starts from nothing.
void TDVXQuery::InternalPrepare() {
    Trace(TDVXTracePoint::Prepare, this);
    if (IsEmptyStrings(m_execText)) {
        RaiseClientError(37, {"Prepare"});
    }
    try {
        isc_db_handle* database = DBHandle();
        isc_tr_handle* transaction = TRHandle();
        CheckStatus(ClientApi::isc_dsql_alloc_statement2(StatusVector(), database, &m_handle),
                    true);
        // One output entry is enough for the prepare call to report the real number of columns;
        // DescribeOutput enlarges the list when there are more.
        m_current->SetCount(1);
        std::string text = m_execText.Text();
        // A length of 0 tells the client library that the text ends at its null character.
        CheckStatus(ClientApi::isc_dsql_prepare(
                        StatusVector(), transaction, &m_handle, 0, text.c_str(),
                        static_cast<unsigned short>(SQLDialect()), m_current->Descriptor()),
                    true);
        // Eight bytes hold the item, its two-byte length, a four-byte type and the end marker: 1 +
        // 2 + 4 + 1.
        std::string info = StatementInfo(isc_info_sql_stmt_type, 8);
        int length = VaxInteger(info, 1, 2);
        m_sqlType =
            static_cast<TDVXSQLTypes>(VaxInteger(info, 3, static_cast<std::size_t>(length)));
        // The three refused types release their handle before raising, which leaves the handler
        // below with a zero handle and nothing to drop.
        switch (m_sqlType) {
        case SQLGetSegment:
        case SQLPutSegment:
        case SQLStartTransaction:
            FreeHandle();
            RaiseClientError(2);
        case SQLUnknown:
            break;
        default:
            if (m_sqlType > SQLSetGenerator) {
                break;
            }
            // The order matters: SynchronizeBlobParams compares the user's parameters with the
            // types that DescribeInput has just stored in the working list.
            DescribeInput();
            DescribeOutput();
            SynchronizeBlobParams();
        }
        AttachArrays();
        // Set last, so that a failure in any earlier step leaves the statement unprepared.
        m_prepared = true;
    } catch (const std::exception& error) {
        ReportError("Prepare", error);
        if (m_handle != 0) {
            try {
                FreeHandle();
            } catch (...) {
                // The prepare error is the one to report.
            }
        }
        throw;
    }
}

// The server's description always goes into the working list. The user's list is touched only when
// the text was not rewritten, and then only in its null parameters.
void TDVXQuery::DescribeInput() {
    TDVXXSQLDA& input = m_rewritten ? *m_workingParams : *m_params;
    TDVXXSQLDA& working = *m_workingParams;
    // Parameters that entered the text through macro values live in the working list
    // only; the describe overwrites their records, so their values are kept around it.
    m_keptParamNames.Clear();
    for (int i = 0; i < working.Count(); ++i) {
        const std::string& name = working.Vars(i).Name();
        if (m_params->FindOwn(name) == nullptr) {
            m_keptParamNames.Add(name);
        }
    }
    if (input.Descriptor() != nullptr && working.Descriptor() != nullptr) {
        SaveParamValues(false);
        CheckStatus(ClientApi::isc_dsql_describe_bind(StatusVector(), &m_handle, SQLDA_VERSION1,
                                                      working.Descriptor()),
                    true);
        if (!m_rewritten) {
            // Null user parameters take the described type, so the server sees a typed null.
            int count = std::min(m_params->Count(), working.Count());
            // Without a rewrite both lists follow the same order of markers, so entries are paired
            // by position; the smaller count bounds the loop.
            for (int i = 0; i < count; ++i) {
                TDVXXSQLVAR& user = m_params->Vars(i);
                if (!user.IsNull()) {
                    continue;
                }
                const XSQLVAR& described = *working.Vars(i).Data();
                XSQLVAR& record = *user.Data();
                // The low bit of sqltype is the nullable flag. The type comes from the server
                // while the user's flag is kept: a described 448 (SQL_VARYING) with a nullable
                // record gives 448 | 1 = 449.
                record.sqltype =
                    static_cast<ISC_SHORT>((described.sqltype & ~1) | (record.sqltype & 1));
                record.sqllen = described.sqllen;
                // A varying value is stored behind a two-byte length, so a described length of 20
                // needs 22 bytes.
                std::size_t size = static_cast<std::size_t>(std::max<int>(described.sqllen, 0)) +
                                   ((described.sqltype & ~1) == SQL_VARYING ? 2 : 0);
                // At least one byte is allocated, so that the record has storage to point at even
                // for a described length of 0.
                user.m_buffer.assign(std::max<std::size_t>(size, 1), '\0');
                // The assignment may have moved the buffer, so the record's pointers are set again
                // before the null state is written.
                user.AttachBuffers();
                user.SetIsNull(true);
            }
        }
    }
    // The restore must follow Initialize, which works on the freshly described records.
    working.Initialize();
    RestoreParamValues();
}

// Statement types that return no columns get an empty list. For the others, the prepare call has
// already filled the descriptor if one entry was enough.
void TDVXQuery::DescribeOutput() {
    if (m_sqlType != SQLSelect && m_sqlType != SQLExecProcedure &&
        m_sqlType != SQLSelectForUpdate) {
        m_current->SetCount(0);
        return;
    }
    XSQLDA& described = *m_current->Descriptor();
    // sqld is the number of columns, sqln the number of entries available. With five columns the
    // first pass gives 5 > 1, so the list grows to five and the server is asked again.
    if (described.sqld > described.sqln) {
        m_current->SetCount(described.sqld);
        CheckStatus(ClientApi::isc_dsql_describe(StatusVector(), &m_handle, SQLDA_VERSION1,
                                                 m_current->Descriptor()),
                    true);
    } else if (described.sqld == 0) {
        m_current->SetCount(0);
    }
    m_current->Initialize();
}

// Gives user parameters the blob or array type the server expects. Parameters without an entry in
// the working list, such as nulls folded into IS NULL, are skipped.
void TDVXQuery::SynchronizeBlobParams() {
    for (int i = 0; i < m_params->Count(); ++i) {
        TDVXXSQLVAR& user = m_params->Vars(i);
        const TDVXXSQLVAR* working = m_workingParams->FindOwn(user.Name());
        if (working == nullptr) {
            continue;
        }
        const short described = working->DescribedType();
        if (!IsBlobOrArray(described)) {
            continue;
        }
        // The subtype chooses the blob filter of what the parameter writes.
        user.m_data->sqlsubtype = working->m_data->sqlsubtype;
        if (described == user.SQLType()) {
            continue;
        }
        // A value set before the server named the type (text, as a rule) becomes a blob
        // now; a null takes the zero identifier, never one of an earlier row.
        const bool wasNull = user.IsNull();
        const std::string text = described == SQL_BLOB && !wasNull ? user.AsString() : "";
        const ISC_QUAD zero{};
        user.SetData(described, sizeof zero, &zero);
        if (wasNull) {
            user.SetIsNull(true);
        } else if (described == SQL_BLOB) {
            user.SetAsString(text);
        }
    }
}

// Gives the entry an array object with the bounds of its table column. An object already built for
// the same table and field is kept, which saves a server lookup.
void TDVXQuery::AttachArray(TDVXXSQLVAR& entry) {
    const XSQLVAR& record = *entry.Data();
    // The name fields hold up to 32 characters and carry their own length, so the length is
    // clamped to 0..32 before the bytes are read.
    auto length = [](ISC_SHORT n) { return static_cast<std::size_t>(std::clamp<int>(n, 0, 32)); };
    std::string table(record.relname, length(record.relname_length));
    std::string field(record.sqlname, length(record.sqlname_length));
    // Without a table and a field name, as for a computed value, there is no column whose bounds
    // could be looked up.
    if (table.empty() || field.empty()) {
        entry.SetArrayObject(nullptr);
        return;
    }
    if (const TpDVXArray* existing = entry.ArrayObject();
        existing != nullptr && existing->TableName() == table && existing->FieldName() == field) {
        return;
    }
    ISC_ARRAY_DESC desc{};
    CheckStatus(ClientApi::isc_array_lookup_bounds(StatusVector(), DBHandle(), TRHandle(),
                                                   table.c_str(), field.c_str(), &desc),
                true);
    entry.SetArrayObject(std::make_unique<TpDVXArray>(desc, table, field));
}

void TDVXQuery::AttachArrays() {
    for (int i = 0; i < m_current->Count(); ++i) {
        TDVXXSQLVAR& column = m_current->Vars(i);
        if (column.SQLType() == SQL_ARRAY) {
            AttachArray(column);
        } else {
            // The entry may have held an array under an earlier statement; its descriptor must not
            // outlive that use.
            column.SetArrayObject(nullptr);
        }
    }
    // Array parameters (of an INSERT or UPDATE) get the descriptor of their column too, so
    // that a variant array can be written to them.
    for (int i = 0; i < m_workingParams->Count(); ++i) {
        TDVXXSQLVAR& working = m_workingParams->Vars(i);
        TDVXXSQLVAR* user = m_params->FindOwn(working.Name());
        if (working.DescribedType() != SQL_ARRAY) {
            working.SetArrayObject(nullptr);
            if (user != nullptr && user->SQLType() != SQL_ARRAY) {
                user->SetArrayObject(nullptr);
            }
            continue;
        }
        AttachArray(working);
        // The user's parameter gets its own copy of the array object, so the two lists do not
        // share ownership. The identity test keeps an entry from being copied onto itself.
        if (user != nullptr && user != &working && working.ArrayObject() != nullptr) {
            user->SetArrayObject(std::make_unique<TpDVXArray>(*working.ArrayObject()));
        }
    }
}

// --- Execute ---

XSQLDA* TDVXQuery::InputDescriptor() {
    // Text sent without a rewrite can use the user's list directly. After a rewrite the markers
    // may differ from it in number and order, so the values are first copied by name into the list
    // that matches the executed text.
    if (m_rewritten && m_paramCheck && m_params->Count() > 0) {
        CopyParamsToWorking();
        return m_workingParams->Descriptor();
    }
    return m_params->Descriptor();
}

// Copies each value in a way that suits the pair of types. The tests run from special to general,
// and null comes first because the later branches read a value.
void TDVXQuery::CopyParamsToWorking() {
    TDVXXSQLDA& working = *m_workingParams;
    for (int i = 0; i < m_params->Count(); ++i) {
        TDVXXSQLVAR& user = m_params->Vars(i);
        TDVXXSQLVAR* target = working.FindOwn(user.Name());
        // Macros and nulls that became IS NULL have no marker in the executed text, so they have
        // no target.
        if (target == nullptr) {
            continue;
        }
        const short userType = user.SQLType();
        const short targetType = target->DescribedType();
        if (user.IsNull()) {
            target->SetIsNull(true);
        } else if (IsBlobOrArray(userType) && IsBlobOrArray(targetType)) {
            // Only the eight-byte identifier is copied; the blob or array contents stay where they
            // are.
            target->SetAsQuad(user.AsQuad());
        } else if (userType == SQL_INT64) {
            if (IsBlobOrArray(targetType)) {
                target->SetAsInt64(0);
            }
            target->Assign(user);
        } else if (IsDateType(targetType)) {
            if (userType == SQL_TEXT || user.AsString().empty()) {
                // Text goes to the server, which reads dates in its own formats.
                if (userType == SQL_TEXT) {
                    target->SetAsString(user.AsString());
                } else {
                    target->SetAsVariant(user.AsVariant());
                }
            } else {
                TDateTime value = VarToDateTime(user.AsVariant());
                // The value is written through the setter of the described type, so that a time or
                // a date column does not receive a full timestamp.
                if (targetType == SQL_TYPE_TIME) {
                    target->SetAsTime(value);
                } else if (targetType == SQL_TYPE_DATE) {
                    target->SetAsDate(value);
                } else {
                    target->SetAsTimeStamp(DateTimeToTimeStamp(value));
                }
            }
        } else {
            target->SetAsVariant(user.AsVariant());
        }
    }
}

// Prepares if needed, runs the statement by its type, then remembers parameter states and commits
// if asked. The remembered states are what the next Prepare compares to decide whether the text
// must be expanded again.
void TDVXQuery::ExecQuery() {
    m_current->ClearValues();
    TDVXTransaction* transaction = m_link->Transaction();
    if (m_options.Contains(qoStartTransaction) && transaction != nullptr &&
        !transaction->Active()) {
        transaction->StartTransaction();
    }
    const int paramCount = Params().Count();
    // Read before Prepare changes it: a procedure prepared just now must not be prepared a second
    // time below.
    const bool wasPrepared = m_prepared;
    // With parameters Prepare runs on every execution, even for a prepared statement, because a
    // null or a macro value may have changed the text.
    if (m_paramCheck && paramCount > 0) {
        Prepare();
    } else if (!m_prepared) {
        Prepare();
    }
    if (m_sqlType == SQLExecProcedure && wasPrepared) {
        // A procedure call is prepared afresh for every execution.
        FreeHandle();
        Prepare();
    }
    transaction = m_link->Transaction();
    // Taken only after the last Prepare, which can rebuild the working list and so invalidate an
    // earlier descriptor pointer.
    XSQLDA* input = InputDescriptor();
    const auto dialect = static_cast<unsigned short>(SQLDialect());
    Stopwatch stopwatch;
    try {
        transaction->DoOnSQLExec(this, 0);
        ISC_STATUS procedureResult = 0;
        switch (m_sqlType) {
        case SQLSelect:
            // Prepare has closed the cursor if it ran. A prepared select without parameters gets
            // here with its cursor still open, and it must be closed before the next execute.
            if (m_open) {
                Close();
            }
            CheckStatus(
                ClientApi::isc_dsql_execute(StatusVector(), TRHandle(), &m_handle, dialect, input),
                true);
            m_open = true;
            m_bof = true;
            m_eof = false;
            m_recordCount = 0;
            m_current->ClearValues();
            // This fetch is part of the execution: its time is counted in m_lastExecuteTime, and
            // its failure is also reported as an "Execute" error.
            if (m_goToFirstRecordOnExecute) {
                FetchNext();
            }
            break;
        case SQLExecProcedure:
            // A procedure returns its single row with the call itself, straight into the current
            // record, so there is no cursor and no fetch. The status is not raised here but tested
            // after the switch.
            procedureResult =
                CheckStatus(ClientApi::isc_dsql_execute2(StatusVector(), TRHandle(), &m_handle,
                                                         dialect, input, m_current->Descriptor()),
                            false);
            break;
        default:
            CheckStatus(
                ClientApi::isc_dsql_execute(StatusVector(), TRHandle(), &m_handle, dialect, input),
                true);
        }
        if (procedureResult > 0) {
            // Reported to the monitor by the handler below.
            RaiseStatusError(this);
        }
        // Taken before the commit, so on success the time covers the statement alone.
        m_lastExecuteTime = stopwatch.Milliseconds();
        Trace(TDVXTracePoint::Execute, this);
        if (m_sqlType == SQLExecProcedure) {
            m_outputReady = true;
        }
        // Records which parameters were null and what the macros held, the state
        // ParamsNeedReexpand compares with next time.
        if (m_paramCheck && paramCount > 0) {
            SaveParamValues(true);
        }
        transaction->DoOnSQLExec(this, 1);
        if (m_options.Contains(qoAutoCommit)) {
            // A hard commit would close the cursor the select just opened.
            if (m_sqlType == SQLSelect || transaction->TimeoutAction() == TACommitRetaining) {
                transaction->CommitRetaining();
            } else {
                transaction->Commit();
            }
        }
    } catch (const std::exception& error) {
        m_lastExecuteTime = stopwatch.Milliseconds();
        Trace(TDVXTracePoint::Execute, this);
        ReportError("Execute", error);
        throw;
    }
    // Reached only on success; after a failure the parameters still count as modified.
    m_params->ClearModified();
    m_macrosChanged = false;
}

// --- Fetch and close ---

TDVXXSQLDA* TDVXQuery::FetchNext() {
    // Once the end is reached, further calls return null without asking the server. This precedes
    // CheckOpen, so it holds whatever the cursor's state.
    if (m_eof) {
        return nullptr;
    }
    CheckOpen("fetch next record");
    // The callback runs before the fetch and gets the number of rows already read, so it sees 0
    // before the first row.
    if (OnFetchRow) {
        bool stop = false;
        OnFetchRow(m_recordCount, stop);
        if (stop) {
            Abort();
        }
    }
    ISC_STATUS result = ClientApi::isc_dsql_fetch(StatusVector(), &m_handle,
                                                  static_cast<unsigned short>(SQLDialect()),
                                                  m_current->Descriptor());
    TDVXXSQLDA* row = nullptr;
    // 100 is the client library's end-of-cursor code, not an error. The cursor error counts as the
    // end too, and both pass 0 to CheckStatus so that the transaction does not see a failure.
    if (result == 100 || (result > 0 && StatusVectorHasCode({kCursorError}))) {
        m_eof = true;
        CheckStatus(0, false);
    } else if (result == 0) {
        ++m_recordCount;
        m_bof = false;
        // The same record object is returned for every row, so the next fetch overwrites its
        // values.
        row = m_current.get();
        CheckStatus(0, false);
    } else {
        // The exception is built from the status vector before Close makes its own server call,
        // which may overwrite that vector. The final throw passes on the fetch error.
        try {
            CheckStatus(result, true);
        } catch (...) {
            try {
                Close();
            } catch (...) {
                // The fetch error is the one to report.
            }
            throw;
        }
    }
    Trace(TDVXTracePoint::Fetch, this);
    return row;
}

// Closes the cursor but keeps the handle and the prepared state, so the statement can be executed
// again. Calling it with nothing open only resets the flags.
void TDVXQuery::Close() {
    ISC_STATUS result = 0;
    bool tolerated = true;
    if (m_handle != 0 && m_sqlType == SQLSelect && m_open) {
        result = ClientApi::isc_dsql_free_statement(StatusVector(), &m_handle, DSQL_close);
        // A first element of 1 marks an error in the status vector. A cursor that is not open or a
        // handle the server no longer knows is accepted, since there is then nothing left to
        // close.
        tolerated = result <= 0 || StatusVector()[0] != 1 ||
                    StatusVectorHasCode({kBadStatementHandle, kCursorNotOpen});
    }
    m_eof = false;
    m_bof = false;
    m_open = false;
    m_outputReady = false;
    m_recordCount = 0;
    // Raised only after the flags are reset, so the object counts as closed even when the server
    // reports a failure.
    if (!tolerated) {
        CheckStatus(result, true);
    }
}

// Drops the statement on the server and forgets it here. Unlike Close it also empties the column
// list and clears m_prepared, so the next use needs a full prepare.
void TDVXQuery::FreeHandle() {
    m_current->SetCount(0);
    ISC_STATUS result = 0;
    if (m_handle != 0) {
        result = ClientApi::isc_dsql_free_statement(StatusVector(), &m_handle, DSQL_drop);
    }
    // The failure is noted first and raised last: with m_handle already zero, a later call cannot
    // drop the same handle again.
    bool failed = result > 0 && StatusVector()[0] == 1 && StatusVector()[1] != kBadStatementHandle;
    // Dropping the statement closes its cursor too.
    m_prepared = false;
    m_handle = 0;
    m_open = false;
    m_eof = false;
    m_bof = false;
    m_outputReady = false;
    if (failed) {
        CheckStatus(result, true);
    }
}

// --- Statement information ---

int TDVXQuery::RowsAffected() {
    // Returns -1 when the question does not apply, and 0 when the reply holds no counter for this
    // kind of statement.
    if (!m_prepared ||
        (m_sqlType != SQLInsert && m_sqlType != SQLUpdate && m_sqlType != SQLDelete)) {
        return -1;
    }
    std::string info = StatementInfo(isc_info_sql_records, 1049);
    const char wanted = m_sqlType == SQLInsert   ? isc_info_req_insert_count
                        : m_sqlType == SQLUpdate ? isc_info_req_update_count
                                                 : isc_info_req_delete_count;
    // The records reply is a list within a list. After the three-byte header come entries of an
    // item byte, a two-byte length and a count; with four-byte counts they start at offsets 3, 10
    // and 17.
    std::size_t end = 3 + static_cast<std::size_t>(VaxInteger(info, 1, 2));
    // An entry's header must fit both the length the server declared and the buffer itself.
    for (std::size_t at = 3; at + 3 <= end && at + 3 <= info.size();) {
        char item = info[at];
        if (item == isc_info_end) {
            break;
        }
        auto length = static_cast<std::size_t>(VaxInteger(info, at + 1, 2));
        if (item == wanted) {
            return VaxInteger(info, at + 3, length);
        }
        at += 3 + length;
    }
    return 0;
}

std::string TDVXQuery::Plan() {
    // Returns an empty string when unprepared or for statement types that are not asked for a
    // plan.
    if (!m_prepared ||
        (m_sqlType != SQLSelect && m_sqlType != SQLUpdate && m_sqlType != SQLDelete &&
         m_sqlType != SQLExecProcedure && m_sqlType != SQLSelectForUpdate)) {
        return {};
    }
    std::string info = StatementInfo(isc_info_sql_get_plan, 16385);
    auto length = static_cast<std::size_t>(VaxInteger(info, 1, 2));
    // The declared length is cut to what follows the three-byte header, so a length beyond the
    // buffer yields a shorter plan.
    return Trim(info.substr(3, std::min(length, info.size() - 3)));
}
