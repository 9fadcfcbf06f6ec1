// TpDVXDataSet: the answers to a data provider over the data set's statements and
// transactions.
#include "datasets/pDVXDataSet.h"

#include <algorithm>

#include "dbclient/DVXDatabase.h"
#include "dbclient/SqlTxtRtns.h"
#include "dbclient/StdFuncs.h"
#include "dbclient/StrUtil.h"
#include "dbclient/dvx.h"
#include "dbclient/pDVXCacheQueries.h"
#include "platform/core/ScopeGuard.h"

namespace {

// Each "?" becomes ":Param" and its number from 0; literals, quoted names and comments are
// copied as they are.
std::string NumberProviderParams(const std::string& sql) {
    // For example, a=? and b='?' and c=? becomes a=:Param0 and b='?' and c=:Param1. Each mark gets
    // its own number, so values can later be bound by position.
    std::string result;
    result.reserve(sql.size() + 16);
    int number = 0;
    std::size_t i = 0;
    // Copies from i up to end and moves i there. When the closing mark is not found, npos stands
    // for the end of the text and the rest is copied unchanged.
    auto copyThrough = [&](std::size_t end) {
        end = end == std::string::npos ? sql.size() : std::min(end, sql.size());
        result.append(sql, i, end - i);
        i = end;
    };
    while (i < sql.size()) {
        const char c = sql[i];
        const char next = i + 1 < sql.size() ? sql[i + 1] : '\0';
        if (c == '\'' || c == '"') {
            // A doubled quote needs no special case: 'it''s' is copied as two literals that follow
            // each other.
            const std::size_t close = sql.find(c, i + 1);
            copyThrough(close == std::string::npos ? close : close + 1);
        } else if (c == '/' && next == '*') {
            const std::size_t close = sql.find("*/", i + 2);
            copyThrough(close == std::string::npos ? close : close + 2);
        } else if (c == '-' && next == '-') {
            // The copy stops before the line break, which the next turn takes as an ordinary
            // character.
            copyThrough(sql.find('\n', i));
        } else if (c == '?') {
            result += ":Param" + std::to_string(number++);
            ++i;
        } else {
            result += c;
            ++i;
        }
    }
    return result;
}

// Maps the server type to the field type declared to the provider. Types not listed, the character
// types among them, are offered as strings.
TFieldType ProviderParamType(short sqlType) {
    switch (sqlType) {
    case SQL_DOUBLE:
    case SQL_FLOAT:
    case SQL_INT64:
        return ftFloat;
    case SQL_LONG:
        return ftInteger;
    case SQL_SHORT:
        return ftSmallint;
    case SQL_TIMESTAMP:
        return ftDateTime;
    case SQL_BLOB:
    case SQL_ARRAY:
        return ftBlob;
    case SQL_TYPE_TIME:
        return ftTime;
    case SQL_TYPE_DATE:
        return ftDate;
    default:
        return ftString;
    }
}

// A parameter from a delta field in the old- or new-value state; a BCD value exactly.
void SetDeltaParam(TDVXXSQLVAR& param, TField* field, TDataSetState state, const Variant& value) {
    // The digits go as an integer with a negative scale: 12.34 held as 1234 with scale 2 is sent
    // as 1234 and -2, with no rounding through a double. Null and empty values take the variant
    // path.
    if (field->DataType() == ftBCD && !value.IsNull() && !value.IsEmpty()) {
        const TBcd bcd = field->StateAsBCD(state);
        param.SetAsInt64(bcd.Value);
        param.SetScale(-bcd.Scale);
    } else {
        param.SetAsVariant(value);
    }
}

} // namespace

std::string TpDVXDataSet::PSGetQuoteChar() {
    // Only dialect 3 reads double quotes as the marks of an identifier; in dialect 1 they enclose
    // a string, so no quote character is offered.
    return Database() != nullptr && Database()->SQLDialect() == 3 ? "\"" : "";
}

std::string TpDVXDataSet::PSGetTableName() {
    TStringList tables;
    GetSQLTables(SelectSQL().Text(), tables);
    if (tables.Count() == 0) {
        return {};
    }
    const std::string& updateTable = m_autoUpdateOptions.UpdateTableName();
    // The update table is used only if the SELECT names it. Otherwise the first table of the
    // statement is taken, and without any table the answer is empty.
    if (!updateTable.empty() && tables.IndexOf(updateTable) >= 0) {
        return updateTable;
    }
    return tables.Get(0);
}

std::string TpDVXDataSet::PSGetKeyFields() {
    // Key fields known to the base class come first; KeyFields from the options fills in when
    // there are none.
    std::string fields = TDVXDataSet::PSGetKeyFields();
    return fields.empty() ? m_autoUpdateOptions.KeyFields() : fields;
}

void TpDVXDataSet::PSSetCommandText(const std::string& text) {
    if (!text.empty()) {
        SelectSQL().SetText(text);
    }
}

std::unique_ptr<EUpdateError> TpDVXDataSet::PSGetUpdateException(const Exception& error,
                                                                 const EUpdateError* previous) {
    // A server error is copied into the new exception, so its details outlive the one being
    // handled. The code of the previous error is passed on, or 0 without one. Other exceptions go
    // to the base class.
    if (const auto* server = dynamic_cast<const EDVXError*>(&error)) {
        return std::make_unique<EUpdateError>(
            server->Message(), std::make_shared<EDVXError>(*server),
            previous != nullptr ? previous->ErrorCode() : 0, server->ErrorCode());
    }
    return TDVXDataSet::PSGetUpdateException(error, previous);
}

bool TpDVXDataSet::PSInTransaction() {
    // Only the main transaction counts here, although PSStartTransaction and PSEndTransaction
    // handle the update transaction too.
    return Transaction() != nullptr && Transaction()->Active();
}

void TpDVXDataSet::PSStartTransaction() {
    if (Database() == nullptr) {
        RaiseClientError(21, {FullComponentName(this)});
    }
    if (Transaction() == nullptr) {
        RaiseClientError(22, {FullComponentName(this)});
    }
    // A transaction cannot start on a closed connection, so the database is opened first.
    if (!Database()->Connected()) {
        Database()->Open();
    }
    // PSUpdateRecord writes in the update transaction: it belongs to the provider's
    // transaction too.
    for (TDVXTransaction* transaction : {Transaction(), UpdateTransaction()}) {
        // When one transaction plays both roles, the second turn finds it active and skips it.
        if (transaction != nullptr && !transaction->Active()) {
            transaction->StartTransaction();
        }
    }
}

void TpDVXDataSet::PSEndTransaction(bool commit) {
    TDVXTransaction* update = UpdateTransaction();
    // The update transaction, which holds the written rows, ends first. If both roles share one
    // transaction, the first entry is null and the loop ends it once. An exception from the first
    // commit leaves the main transaction as it is.
    for (TDVXTransaction* transaction :
         {update != Transaction() ? update : nullptr, Transaction()}) {
        if (transaction != nullptr && transaction->Active()) {
            if (commit) {
                transaction->Commit();
            } else {
                transaction->Rollback();
            }
        }
    }
}

void TpDVXDataSet::PSExecute() {
    SelectQuery().ExecQuery();
}

void TpDVXDataSet::PSReset() {
    TDVXDataSet::PSReset();
    // A closed data set stays closed; only an open one is run again.
    if (Active()) {
        ReopenForMaster(false);
    }
}

TParams* TpDVXDataSet::PSGetParams() {
    // The data set owns the list and refills it at each call. The returned pointer stays the same,
    // but parameters taken from it earlier are gone after the next call.
    if (m_providerParams == nullptr) {
        m_providerParams = std::make_unique<TParams>();
    }
    m_providerParams->Clear();
    TDVXXSQLDA& params = SelectQuery().Params();
    for (int i = 0; i < params.Count(); ++i) {
        TDVXXSQLVAR& param = params.Vars(i);
        if (param.IsMacro()) {
            continue;
        }
        m_providerParams
            ->CreateParam(ProviderParamType(param.ServerType()), param.Name(), ptInputOutput)
            .SetValue(param.AsVariant());
    }
    return m_providerParams.get();
}

void TpDVXDataSet::PSSetParams(const TParams& params) {
    for (int i = 0; i < params.Count(); ++i) {
        const TParam* param = params.Items(i);
        // Values are matched by name, and a parameter the SELECT does not know is passed over.
        if (TDVXXSQLVAR* target = SelectQuery().FindParam(param->Name())) {
            target->SetAsVariant(param->Value());
        }
    }
}

int TpDVXDataSet::PSExecuteStatement(const std::string& sql, const TParams& params,
                                     std::unique_ptr<TDataSet>* resultSet) {
    // There are two ways from here. A caller that wants rows gets a new data set reading in the
    // main transaction; otherwise a pooled query runs in the update transaction. Both return the
    // number of rows, read or affected.
    const std::string text = NumberProviderParams(sql);
    if (resultSet != nullptr) {
        auto dataSet = std::make_unique<TpDVXDataSet>();
        TpDVXDataSet& rows = *dataSet;
        // Handed out at once: the caller owns it also when an error follows.
        *resultSet = std::move(dataSet);
        rows.SetDatabase(Database());
        TDVXTransaction* transaction = Transaction();
        if (transaction != nullptr && !transaction->Active()) {
            transaction->StartTransaction();
        }
        rows.SetTransaction(transaction);
        rows.SelectSQL().SetText(text);
        TDVXXSQLDA& selectParams = rows.SelectQuery().Params();
        // Binding goes by position, so item 0 fills :Param0. The loop stops at the shorter list,
        // and surplus values are ignored.
        for (int i = 0; i < params.Count() && i < selectParams.Count(); ++i) {
            selectParams.Vars(i).SetAsVariant(params.Items(i)->Value());
        }
        rows.Open();
        if (rows.SelectQuery().SQLType() == SQLSelect) {
            // Records are counted as they are fetched, so all must be read before RecordCount
            // gives the full number.
            rows.FetchAll();
            return rows.RecordCount();
        }
        return rows.SelectQuery().RowsAffected();
    }
    TDVXQuery* statement = AcquirePooledQuery(UpdateTransaction(), text);
    if (statement == nullptr) {
        RaiseClientError(22, {FullComponentName(this)});
    }
    int result = 0;
    // The query goes back to the pool on each way out, also when ExecQuery throws.
    TOnExit release([statement] { ReleasePooledQuery(statement); });
    TDVXXSQLDA& statementParams = statement->Params();
    for (int i = 0; i < params.Count() && i < statementParams.Count(); ++i) {
        statementParams.Vars(i).SetAsVariant(params.Items(i)->Value());
    }
    statement->ExecQuery();
    if (statement->SQLType() == SQLSelect) {
        // The rows are fetched only to be counted, and the count is taken before the cursor is
        // closed.
        while (statement->FetchNext() != nullptr) {
        }
        result = statement->RecordCount();
        statement->Close();
    } else {
        result = statement->RowsAffected();
    }
    return result;
}

bool TpDVXDataSet::PSUpdateRecord(TUpdateKind updateKind, TDataSet& delta) {
    // A handler takes the place of the data set's own statements. The action starts as uaFail, so
    // the handler has to set uaApplied for the row to count as written.
    if (OnUpdateRecord) {
        TDVXUpdateAction action = uaFail;
        OnUpdateRecord(&delta, updateKind, action);
        return action == uaApplied;
    }
    TDVXQuery& statement = updateKind == ukModify   ? UpdateQuery()
                           : updateKind == ukInsert ? InsertQuery()
                                                    : DeleteQuery();
    // Without a statement the row is reported as not applied. "No Action" below is the opposite
    // case: nothing has to be written, so the row counts as done.
    if (IsEmptyStrings(statement.SQL())) {
        return false;
    }
    if (IsNoAction(statement.SQL())) {
        return true;
    }
    StartUpdateTransaction();
    if (!statement.Prepared()) {
        statement.Prepare();
    }
    for (TField* field : delta.Fields()) {
        const std::string& name = field->FieldName();
        const Variant oldValue = field->OldValue();
        const Variant newValue = field->NewValue();
        // An unchanged field gives no new value: the row keeps the old one.
        const bool changed = !newValue.IsEmpty();
        // An empty new value means unchanged, while null is a real change to null. If NAME stays
        // "A" and CITY is set to null, NAME and NEW_NAME get "A", and CITY and NEW_CITY get null.
        // Without the old value an unchanged column would be overwritten.
        for (const std::string& paramName : {name, "NEW_" + name}) {
            if (TDVXXSQLVAR* param = statement.FindParam(paramName)) {
                SetDeltaParam(*param, field, changed ? dsNewValue : dsOldValue,
                              changed ? newValue : oldValue);
            }
        }
        // The OLD_ parameters take the value from before the change, so the condition finds the
        // row even if its key was edited.
        if (TDVXXSQLVAR* param = statement.FindParam("OLD_" + name)) {
            SetDeltaParam(*param, field, dsOldValue, oldValue);
        }
    }
    // A cursor left open by an earlier run is closed before the statement is executed again.
    if (statement.Open()) {
        statement.Close();
    }
    statement.ExecQuery();
    return true;
}
