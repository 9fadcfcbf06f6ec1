// TDVXQuery: construction, links, text changes, results and the WHERE helpers.
#include "dbclient/DVXQuery.h"

#include "dbclient/DVXDatabase.h"
#include "dbclient/SqlTxtRtns.h"
#include "dbclient/StdFuncs.h"
#include "dbclient/dvx.h"
#include "platform/core/AnsiText.h"
#include "platform/core/Format.h"
#include "platform/core/NumberText.h"

namespace {

// A text without parameters or macros: no blank is followed by a marker.
bool IsPlain(const std::string& text, char macroChar) {
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == ' ') {
            char next = text[i + 1];
            if (next == ':' || next == '?' || next == macroChar) {
                return false;
            }
        }
    }
    return true;
}

} // namespace

TDVXQuery::TDVXQuery(TComponent* owner) : TComponent(owner) {
    m_link = std::make_unique<TDVXBase>(this);
    m_link->OnDatabaseDisconnecting = [this](TObject*) { DatabaseDisconnecting(); };
    m_link->OnTransactionEnding = [this](TObject*) { TransactionEnding(); };
    m_link->OnConnectionLost = [this](TObject*) { ConnectionLost(); };
    m_sql.OnChanging = [this](TObject*) { SQLChanging(); };
    m_params = std::make_unique<TDVXXSQLDA>(this, true);
    m_current = std::make_unique<TDVXXSQLDA>(this, false);
    m_workingParams = std::make_unique<TDVXXSQLDA>(this, true);
    m_keptParamNames.SetSorted(true);
    m_keptParamNames.SetDuplicates(TDuplicates::dupIgnore);
    if (auto* database = dynamic_cast<TDVXDatabase*>(owner)) {
        SetDatabase(database);
    } else if (auto* transaction = dynamic_cast<TDVXTransaction*>(owner)) {
        SetTransaction(transaction);
    }
}

TDVXQuery::~TDVXQuery() {
    try {
        if (m_open) {
            Close();
        }
    } catch (...) {
        // The cursor goes with the statement handle below.
    }
    try {
        if (m_handle != 0) {
            FreeHandle();
        }
    } catch (...) {
        // The server drops the statement with the connection.
    }
    m_sql.OnChanging = nullptr;
    m_sql.OnChange = nullptr;
    m_link.reset();
}

// --- Links ---

TDVXDatabase* TDVXQuery::Database() const {
    return m_link->Database();
}

void TDVXQuery::SetDatabase(TDVXDatabase* database) {
    if (database != m_link->Database() && m_prepared) {
        FreeHandle();
    }
    m_link->SetDatabase(database);
    if (database != nullptr) {
        m_sql.OnChange = [this](TObject*) { SQLChanged(); };
    }
}

TDVXTransaction* TDVXQuery::Transaction() const {
    return m_link->Transaction();
}

void TDVXQuery::SetTransaction(TDVXTransaction* transaction) {
    m_link->SetTransaction(transaction);
}

isc_db_handle* TDVXQuery::DBHandle() {
    return m_link->DBHandle();
}

isc_tr_handle* TDVXQuery::TRHandle() {
    return m_link->TRHandle();
}

int TDVXQuery::SQLDialect() const {
    TDVXDatabase* database = m_link->Database();
    return database != nullptr ? database->SQLDialect() : 3;
}

void TDVXQuery::DatabaseDisconnecting() {
    if (m_handle != 0) {
        Close();
        FreeHandle();
    }
}

void TDVXQuery::ConnectionLost() noexcept {
    // The server is gone with the statement: forget the handle without a call.
    m_handle = 0;
    try {
        Close();
    } catch (...) {
        // Nothing is left to close on a dead connection.
    }
    try {
        FreeHandle();
    } catch (...) {
        // Without a handle FreeHandle makes no call; it only resets the state.
    }
}

void TDVXQuery::TransactionEnding() {
    TDVXTransaction* transaction = m_link->Transaction();
    if (transaction == nullptr) {
        return;
    }
    TTransactionState state = transaction->State();
    if ((state == tsRollback || state == tsCommit) && m_closeOnTransactionEnd && m_open) {
        Close();
    }
}

// --- Text ---

void TDVXQuery::SetParamCheck(bool check) {
    if (check != m_paramCheck) {
        m_paramCheck = check;
        m_parsed = false;
    }
}

void TDVXQuery::BeginSQLUpdate() {
    ++m_sqlUpdateCount;
}

void TDVXQuery::EndSQLUpdate() {
    if (m_sqlUpdateCount == 0) {
        return;
    }
    if (--m_sqlUpdateCount == 0) {
        SQLChanged();
    }
}

void TDVXQuery::SQLChanging() {
    CheckClosed("change sql text");
    m_hasWhere = true;
    m_conditions.SQLChanging();
    if (OnSQLChanging) {
        OnSQLChanging(this);
    }
    if (m_handle != 0) {
        FreeHandle();
    }
    m_macrosChanged = false;
    // Without a database the list does not parse by itself: the next use does.
    m_parsed = false;
    m_updatedTableNameKnown = false;
}

void TDVXQuery::SQLChanged() {
    if (m_sqlUpdateCount >= 1) {
        return;
    }
    m_normalizedText = NormalizeSQL(m_sql.Text(), m_macroChar);
    m_updatedTableNameKnown = false;
    if (m_paramCheck && m_sql.Count() > 0 && !IsPlain(m_normalizedText, m_macroChar)) {
        PreprocessSQL(m_normalizedText, true);
        m_parsed = true;
        return;
    }
    m_params->SetCount(0);
    m_workingParams->SetCount(0);
    m_execText.SetText(m_normalizedText);
    m_parsed = true;
}

void TDVXQuery::SetSQLText(const std::string& text) {
    m_sql.SetText(text);
}

const std::string& TDVXQuery::NormalizedText() {
    if (!m_parsed) {
        SQLChanged();
    }
    return m_normalizedText;
}

const std::string& TDVXQuery::UpdatedTableName() {
    if (!m_updatedTableNameKnown) {
        if (!m_parsed) {
            SQLChanged();
        }
        m_updatedTableName = ModifiedTableName(m_normalizedText, true);
        m_updatedTableNameKnown = true;
    }
    return m_updatedTableName;
}

// --- Parameters and results ---

TDVXXSQLDA& TDVXQuery::Params() {
    if (!m_parsed) {
        SQLChanged();
    }
    return *m_params;
}

TDVXXSQLVAR* TDVXQuery::FindParam(std::string_view name) {
    return Params().FindByName(name);
}

TDVXXSQLVAR& TDVXQuery::ParamByName(std::string_view name) {
    if (TDVXXSQLVAR* param = FindParam(name)) {
        return *param;
    }
    // A procedure call's output parameters are its result columns.
    if (UpperCase(TrimLeft(m_sql.Text())).starts_with("EXECUTE ")) {
        return FieldByName(name);
    }
    throw Exception(Format("Parameter \"%s\" does not exist in %s",
                           {std::string(name), FullComponentName(this)}));
}

TDVXXSQLVAR& TDVXQuery::Fields(int index) {
    if (index < 0 || index >= m_current->Count()) {
        RaiseClientError(41, {"Field No: " + IntToStr(index)});
    }
    return m_current->Vars(index);
}

int TDVXQuery::FieldIndex(std::string_view name) {
    TDVXXSQLVAR* column = m_current->FindByName(name);
    return column != nullptr ? column->Index() : -1;
}

TDVXXSQLVAR& TDVXQuery::FieldByName(std::string_view name) {
    int index = FieldIndex(name);
    if (index < 0) {
        RaiseClientError(41, {std::string(name)});
    }
    return Fields(index);
}

void TDVXQuery::CheckClosed(const std::string& operation) const {
    if (m_open) {
        RaiseClientError(28, {operation, FullComponentName(this)});
    }
}

void TDVXQuery::CheckOpen(const std::string& operation) const {
    if (!m_open) {
        RaiseClientError(29, {operation, FullComponentName(this)});
    }
}

// --- WHERE clauses ---

int TDVXQuery::MainWhereIndex() const {
    return ::MainWhereIndex(m_sql.Text());
}

std::string TDVXQuery::WhereClause(int ordinal) const {
    std::size_t start = 0;
    std::size_t end = 0;
    std::string condition;
    GetWhereClause(m_sql.Text(), ordinal, start, condition, end);
    return condition;
}

void TDVXQuery::SetWhereClause(int ordinal, const std::string& condition) {
    std::string text = m_sql.Text();
    std::size_t start = 0;
    std::size_t end = 0;
    std::string old;
    GetWhereClause(text, ordinal, start, old, end);
    if (start == 0) {
        return;
    }
    SetSQLText(text.substr(0, start - 1) + " " + condition + text.substr(end));
}

std::string TDVXQuery::MainWhereClause() const {
    int index = MainWhereIndex();
    return index < 1 ? std::string() : WhereClause(index);
}

void TDVXQuery::SetMainWhereClause(const std::string& condition) {
    int index = MainWhereIndex();
    if (index < 1) {
        SetSQLText(AddToWhereClause(m_sql.Text(), condition, false));
    } else {
        SetWhereClause(index, condition);
    }
}
