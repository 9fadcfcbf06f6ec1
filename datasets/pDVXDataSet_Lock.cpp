// TpDVXDataSet: the row lock before an edit (poProtectedEdit) and the marks of rows this
// transaction already holds; the values of a new row from generators and default
// expressions.
#include <cmath>

#include "datasets/DVXDataSet_Fields.h"
#include "datasets/pDVXDataSet.h"
#include "dbclient/DVXDatabase.h"
#include "dbclient/StdFuncs.h"
#include "dbclient/StrUtil.h"
#include "dbclient/dvx.h"
#include "dbclient/pDVXDataInfo.h"
#include "platform/core/AnsiText.h"
#include "platform/core/DateTime.h"
#include "platform/core/Exceptions.h"
#include "platform/core/ScopeGuard.h"

namespace {

// LockCurrentRow joins this and the reason without a space, so a message reads "Error of record
// updating:Deadlock detected".
constexpr const char* kLockErrorPrefix = "Error of record updating:";

} // namespace

// --- the row lock --------------------------------------------------------------------------

void TpDVXDataSet::ProtectEdit() {
    // The steps depend on each other: the refresh text has to exist before InternalRefresh, and
    // UpdateSQL has to be filled before LockCurrentRow, which throws on an empty one. The options
    // are held by reference because GenerateModifySQL reads the same object when the flag is
    // switched below.
    TAutoUpdateOptions& options = m_autoUpdateOptions;
    const bool generate = options.AutoReWriteSqls() || options.UpdateOnlyModifiedFields();
    if (generate && IsEmptyStrings(RefreshSQL())) {
        std::string text;
        GenerateModifySQL(options.UpdateTableName(), options.KeyFields(), text, mkRefresh);
        RefreshSQL().SetText(text);
    }
    // The row is read again before the lock because BindLockParams takes its values from the
    // active row buffer.
    InternalRefresh();
    // A "No Action" left by the last post of an unchanged row locks nothing: the lock takes
    // the condition of a full UPDATE instead.
    if (generate && (IsEmptyStrings(UpdateSQL()) || IsNoAction(UpdateSQL()))) {
        const bool onlyModified = options.UpdateOnlyModifiedFields();
        std::string text;
        // With the flag on, GenerateModifySQL lists just the columns that differ from the old
        // version of the row. Before an edit that can be none, and the result would be "No Action"
        // again. With the flag off it lists every writable column.
        options.SetUpdateOnlyModifiedFields(false);
        {
            // The guard restores the flag also when GenerateModifySQL throws for a table whose key
            // fields are not in the data set.
            TOnExit backAgain(
                [&options, onlyModified] { options.SetUpdateOnlyModifiedFields(onlyModified); });
            GenerateModifySQL(options.UpdateTableName(), options.KeyFields(), text, mkUpdate);
        }
        UpdateSQL().SetText(text);
    }
    LockCurrentRow(true);
}

// Gives the short statement that locks the row, or an empty text when UpdateSQL names no table,
// there is no database or LockText finds no usable column. LockCurrentRow then runs UpdateSQL
// itself.
std::string TpDVXDataSet::LockSQL() {
    const std::string table = UpdateQuery().UpdatedTableName();
    TDVXDatabase* database = Database();
    if (table.empty() || database == nullptr) {
        return {};
    }
    // The text depends only on UpdateSQL, the fields and the dialect: made once while open.
    const std::string update = UpdateSQL().Text();
    // Fields are compared by address and order. A plan made while the data set was closed is not
    // reused, as its whileOpen is false.
    const std::vector<TField*> fields(Fields().begin(), Fields().end());
    if (m_lockPlan.whileOpen && Active() && m_lockPlan.updateSQL == update &&
        m_lockPlan.fields == fields && m_lockPlan.dialect == database->SQLDialect()) {
        return m_lockPlan.text;
    }
    // The values are positional and must follow the member order of the plan. An empty result of
    // LockText is kept too, so the search for a column is not repeated at each lock.
    m_lockPlan = {update, fields, database->SQLDialect(), Active(), LockText(table)};
    return m_lockPlan.text;
}

// Writes an UPDATE of a single column, which makes the server lock the row without sending the
// whole record. The parameter carries the name of the field, not of the column, so that
// BindLockParams can find the field by it.
std::string TpDVXDataSet::LockText(const std::string& table) {
    TDVXDatabase* database = Database();
    // The first plain column of the table: setting a computed one fails on the server, and
    // a blob or array would travel as a whole.
    for (TField* field : Fields()) {
        const TDVXFieldDescr* descr = ColumnDescr(field);
        // The origin goes through FormatName before the comparison, so that case and quoting
        // follow the dialect. Columns of other tables in a join are passed over here.
        if (descr == nullptr || descr->SQLType == SQL_BLOB || descr->SQLType == SQL_ARRAY ||
            descr->SQLType == SQL_QUAD || FormatName(FieldOriginTable(field)) != table) {
            continue;
        }
        const std::string column = FieldOriginColumn(field);
        const TpDVXFieldInfo* info =
            TableInfoCollect().GetFieldInfo(database, FieldOriginTable(field), column);
        if (info != nullptr && info->Computed()) {
            continue;
        }
        const int dialect = database->SQLDialect();
        return "UPDATE " + QuoteIdentifier(dialect, table) + " SET " +
               QuoteIdentifier(dialect, column) + "= ?" +
               QuoteIdentifier(dialect, field->FieldName()) + " WHERE " +
               UpdateQuery().WhereClause(1);
    }
    // No column qualified; the caller falls back to the full UpdateSQL.
    return {};
}

void TpDVXDataSet::BindLockParams() {
    // This fills every parameter from the active row first. The loop below then replaces just
    // those that match a field by name, so a parameter such as OLD_ID keeps the value given here
    // unless a field has that very name.
    BindRowParams(*m_lockQuery, ActiveRowBuffer());
    if (!CachedUpdates()) {
        return;
    }
    // The row may hold changes not sent yet: the server still has the old values.
    TDVXXSQLDA& params = m_lockQuery->Params();
    for (int i = 0; i < params.Count(); ++i) {
        TDVXXSQLVAR& param = params.Vars(i);
        TField* field = param.IsMacro() ? nullptr : FindField(param.Name());
        if (field == nullptr || field->IsBlob()) {
            continue;
        }
        // If NAME was changed from "A" to "B" in the cache and not sent, the parameter gets "A".
        // The lock then writes back what the server already has, and the pending change stays in
        // the cache.
        const Variant old = field->OldValue();
        if (old.IsNull()) {
            param.SetIsNull(true);
        } else if (dynamic_cast<TDateTimeField*>(field) != nullptr) {
            param.SetAsDateTime(old.AsDateTime());
        } else {
            param.SetAsVariant(old);
        }
    }
}

// The lock is an UPDATE run in the update transaction; the number of rows it touched tells the
// outcome. With raiseOnFailure false a failure is returned as a status and OnLockError is not
// called.
TLockStatus TpDVXDataSet::LockCurrentRow(bool raiseOnFailure) {
    if (IsEmptyStrings(UpdateSQL())) {
        throw Exception("Unable to lock record. Update query is empty");
    }
    // "No Action" is a marker from GenerateModifySQL and not SQL, so it must not reach the server.
    if (IsNoAction(UpdateSQL())) {
        return lsSuccess;
    }
    const std::string text = LockSQL();
    if (text.empty()) {
        if (m_lockQuery->SQL().Text() != UpdateSQL().Text()) {
            m_lockQuery->SQL().Assign(UpdateSQL());
        }
    } else if (m_lockQuery->SQL().Text() != text + "\r\n") {
        // Text() ends the last line with a line break, which the comparison adds to the plain
        // text. Without it the two would differ each time and the statement would be set anew for
        // every lock.
        m_lockQuery->SQL().SetText(text);
    }
    if (m_lockQuery->Database() != Database()) {
        m_lockQuery->SetDatabase(Database());
    }
    if (m_lockQuery->Transaction() != UpdateTransaction()) {
        m_lockQuery->SetTransaction(UpdateTransaction());
    }
    BindLockParams();
    for (;;) {
        // This stands inside the loop because the OnLockError handler may have ended the
        // transaction before it asked for a retry.
        StartUpdateTransaction();
        TLockStatus status = lsSuccess;
        std::string reason;
        try {
            m_lockQuery->ExecQuery();
            const int rows = m_lockQuery->RowsAffected();
            // No row means the record is gone, one is the lock, and two or more mean that the
            // condition does not identify a single record.
            status = rows == 0 ? lsNotExist : rows > 1 ? lsMultiply : lsSuccess;
        } catch (const EDVXError& error) {
            // A conflict gets its own status because it alone leads to a fresh read of the row on
            // retry. Any other server error keeps its message as the reason.
            if (IsLockConflict(error)) {
                status = lsDeadLock;
            } else {
                status = lsUnknownError;
                reason = error.Message();
            }
        }
        if (status == lsSuccess || !raiseOnFailure) {
            return status;
        }
        switch (status) {
        case lsDeadLock:
            reason = "Deadlock detected";
            break;
        case lsNotExist:
            reason = "Record does not exist";
            break;
        case lsMultiply:
            reason = "Attempt to edit multiple records";
            break;
        default:
            break;
        }
        // Only daRetry comes back: the other answers raise.
        HandleLockError(status, kLockErrorPrefix + reason);
        // The other transaction may have changed the row before it let go: the lock and the
        // edit start from the row as it is now.
        if (status == lsDeadLock && !IsEmptyStrings(RefreshSQL())) {
            InternalRefresh();
            // The parameters still hold the values from before the refresh, so they are bound
            // again.
            BindLockParams();
        }
    }
}

TDataAction TpDVXDataSet::HandleLockError(TLockStatus status, std::string message) {
    // The answer starts as daFail, so without a handler the failure raises an exception with the
    // message. A handler has to change the action to get a retry.
    TDataAction action = daFail;
    if (OnLockError) {
        OnLockError(this, status, message, action);
    }
    if (action == daFail) {
        throw Exception(message);
    }
    if (action == daAbort) {
        Abort();
    }
    return action;
}

void TpDVXDataSet::DoTransactionEnded() {
    TDVXDataSet::DoTransactionEnded();
    TDVXTransaction* update = UpdateTransaction();
    if (update == nullptr || !Options().Contains(poProtectedEdit) || CachedUpdates() || !Active()) {
        return;
    }
    const TTransactionState state = update->State();
    // After a retaining commit or rollback under read committed, other transactions can change the
    // rows again, so the marks no longer stand for held locks.
    if ((state == tsCommitRetaining || state == tsRollbackRetaining) && update->IsReadCommitted()) {
        ClearLockMarks();
    }
}

// --- new rows --------------------------------------------------------------------------------

void TpDVXDataSet::AssignGeneratorValue() {
    if (m_autoUpdateOptions.WhenGetGenID() == wgNever) {
        return;
    }
    if (Database() == nullptr) {
        RaiseClientError(21, {FullComponentName(this)});
    }
    // KeyFields is looked up as one field name. A list such as "A;B" finds no field, and the
    // generator is not called.
    TField* key = FindField(m_autoUpdateOptions.KeyFields());
    // The cast of a null pointer gives null, so IsNull is reached just for a field that was found.
    // A key that already has a value keeps it, and no generator number is used up.
    if (dynamic_cast<TNumericField*>(key) == nullptr || !key->IsNull()) {
        return;
    }
    const std::int64_t value =
        Database()->NextGeneratorValue(m_autoUpdateOptions.GeneratorName(), 1);
    // All 64 bits: a field too narrow for the value raises its range error.
    if (auto* bcd = dynamic_cast<TDVXBCDField*>(key)) {
        bcd->SetAsInt64(value);
    } else {
        key->SetAsLargeInt(value);
    }
}

// The key passed in is skipped, since its value comes from the generator. With null, every field
// is treated alike.
void TpDVXDataSet::AssignDefaultValues(const TField* key) {
    TDVXDatabase* database = Database();
    // TDateTime counts days, so a difference of 0.25 moves the time back by six hours. Cutting the
    // fraction gives midnight: 45000.75 becomes 45000, and TOMORROW is 45001.
    const TDateTime now = Now() - (database != nullptr ? database->ServerTimeDifference() : 0.0);
    const TDateTime today = std::trunc(now);
    for (TField* field : Fields()) {
        if (field == key) {
            continue;
        }
        auto* text = dynamic_cast<TDVXStringField*>(field);
        if (text != nullptr && text->DefaultIsEmptyString()) {
            // With EmptyStrToNull on, the empty string would be stored as null and the default
            // lost. The guard puts the setting back even when the assignment throws.
            const bool emptyIsNull = text->EmptyStrToNull();
            text->SetEmptyStrToNull(false);
            TOnExit back([text, emptyIsNull] { text->SetEmptyStrToNull(emptyIsNull); });
            text->SetAsString("");
            continue;
        }
        const std::string expression = AnsiUpperCase(Trim(field->DefaultExpression()));
        if (expression.empty() || expression == "NULL") {
            continue;
        }
        if (expression == "USER" || expression == "CURRENT_USER") {
            field->SetAsString(database != nullptr ? database->ConnectParams().UserName() : "");
        } else if (expression == "ROLE" || expression == "CURRENT_ROLE") {
            field->SetAsString(database != nullptr ? database->ConnectParams().RoleName() : "");
        } else if (expression == "NOW" || expression == "CURRENT_TIME" ||
                   expression == "CURRENT_TIMESTAMP") {
            field->SetAsDateTime(now);
        } else if (expression == "TODAY" || expression == "CURRENT_DATE") {
            field->SetAsDateTime(today);
        } else if (expression == "TOMORROW") {
            field->SetAsDateTime(today + 1);
        } else if (expression == "YESTERDAY") {
            field->SetAsDateTime(today - 1);
        } else {
            // Anything else is taken as a literal in its original spelling, not the upper-cased
            // copy, and the field converts it to its own type.
            field->SetAsString(field->DefaultExpression());
        }
    }
}

void TpDVXDataSet::DoOnNewRecord() {
    const TWhenGetGenID when = m_autoUpdateOptions.WhenGetGenID();
    TField* key = when != wgNever ? FindField(m_autoUpdateOptions.KeyFields()) : nullptr;
    if (when == wgOnNewRecord) {
        AssignGeneratorValue();
    } else if (when == wgBeforePost && key != nullptr) {
        // Its value comes at post.
        key->SetRequired(false);
    }
    // The generator runs before the defaults, and the event comes after both, so its handlers see
    // the filled row and can still overwrite the values.
    AssignDefaultValues(key);
    Notify(deOnNewRecord);
    TDVXDataSet::DoOnNewRecord();
}
