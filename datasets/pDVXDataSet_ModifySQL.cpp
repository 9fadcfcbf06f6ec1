// TpDVXDataSet: the modifying and refresh statements written from AutoUpdateOptions and the
// metadata cache's description of the table, at open, before each post and for each row
// applied from the cache.
#include <algorithm>
#include <memory>
#include <vector>

#include "datasets/pDVXDataSet.h"
#include "dbclient/DVXDatabase.h"
#include "dbclient/SqlTxtRtns.h"
#include "dbclient/StdFuncs.h"
#include "dbclient/StrUtil.h"
#include "dbclient/pDVXDataInfo.h"
#include "platform/core/AnsiText.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Format.h"

namespace {

constexpr const char* kCrLf = "\r\n";
constexpr const char* kIndent = "     ";

// Names the statement for error messages. mkRefresh leaves the switch and shares the final return.
const char* KindName(TModifySQLKind kind) {
    switch (kind) {
    case mkUpdate:
        return "UpdateSQL";
    case mkInsert:
        return "InsertSQL";
    case mkDelete:
        return "DeleteSQL";
    case mkRefresh:
        break;
    }
    return "RefreshSQL";
}

} // namespace

// Brings a name to the form the dialect uses in SQL. Table and column names are compared only
// after both sides went through here. Without a database, dialect 3 is assumed and the case is
// kept.
std::string TpDVXDataSet::FormatName(std::string_view name) const {
    const TDVXDatabase* database = Database();
    const int dialect = database != nullptr ? database->SQLDialect() : 3;
    // Dialects 1 and 2 always use upper case; dialect 3 does so only when the database has
    // UpperOldNames set.
    const bool upper = dialect < 3 || (database != nullptr && database->UpperOldNames());
    return FormatIdentifier(dialect, name, upper);
}

bool TpDVXDataSet::CanGenerateModifySQL() const {
    const TAutoUpdateOptions& options = m_autoUpdateOptions;
    return options.UpdateOnlyModifiedFields() && options.AutoReWriteSqls() &&
           options.CanChangeSQLs() && !options.KeyFields().empty() &&
           !options.UpdateTableName().empty();
}

// Gives all fields as "A;B;C", the last resort of RewriteModifySQLs when the table offers no key.
std::string TpDVXDataSet::AllFieldNames() const {
    std::string names;
    for (const TField* field : Fields()) {
        names += (names.empty() ? "" : ";") + field->FieldName();
    }
    return names;
}

// Translates the primary key columns into the names of the data set's fields, which may differ:
// key columns ID and LINE with fields ID and LINE_NO give "ID;LINE_NO".
std::string TpDVXDataSet::PrimaryKeyFieldNames(const std::string& tableName) {
    if (Database() == nullptr) {
        return {};
    }
    const std::string key =
        Trim(TableInfoCollect().GetTableInfo(Database(), tableName).GetPrimaryKeyFields());
    std::string names;
    for (const std::string& column : SplitFieldNames(key)) {
        TField* field = FieldByOrigin(tableName + "." + column);
        // One missing column voids the whole key, because a condition on the remaining ones could
        // match several rows.
        if (field == nullptr) {
            return {};
        }
        names += (names.empty() ? "" : ";") + field->FieldName();
    }
    return names;
}

TpDVXDataSet::TModifyPlan& TpDVXDataSet::ModifyPlan(const std::string& tableName,
                                                    const std::string& keyFields) {
    // The database is used without a check, so callers must have one, as GenerateModifySQL
    // ensures. The returned reference is good until the next call that builds a new plan.
    const TDVXDatabase* database = Database();
    const int dialect = database->SQLDialect();
    const bool upperNames = database->UpperOldNames();
    const std::vector<TField*> fields(Fields().begin(), Fields().end());
    TModifyPlan* plan = m_modifyPlan.get();
    // Fields of a closed data set may be made again before the next use.
    if (plan != nullptr && plan->whileOpen && Active() && plan->tableName == tableName &&
        plan->keyFields == keyFields && plan->dialect == dialect &&
        plan->upperNames == upperNames && plan->fields == fields) {
        return *plan;
    }
    // The plan is built aside and stored at the end. An exception on the way leaves the former
    // plan in place instead of a half-filled one.
    auto made = std::make_unique<TModifyPlan>();
    made->tableName = tableName;
    made->keyFields = keyFields;
    made->dialect = dialect;
    made->upperNames = upperNames;
    made->fields = fields;
    made->whileOpen = Active();

    std::vector<TField*> keys;
    // Names without a field are dropped. If none is left, keysFound is false and GenerateModifySQL
    // writes nothing.
    for (const std::string& name : SplitFieldNames(keyFields)) {
        if (TField* field = CachedFindField(name)) {
            keys.push_back(field);
        }
    }
    made->keysFound = !keys.empty();
    made->table = FormatName(tableName);
    const std::string& table = made->table;
    TpDVXTableInfo& info = TableInfoCollect().GetTableInfo(Database(), table);
    if (made->keysFound) {
        // The last key first.
        for (auto it = keys.rbegin(); it != keys.rend(); ++it) {
            TField* field = *it;
            if (FormatName(FieldOriginTable(field)) != table) {
                continue;
            }
            const std::string column = FormatName(FieldOriginColumn(field));
            const TpDVXFieldInfo* columnInfo = info.FieldInfoByName(column);
            // A key column that cannot stand in a condition is left out. When that removes all of
            // them, the empty where makes GenerateModifySQL throw.
            if (columnInfo == nullptr || !columnInfo->UsableInWhere()) {
                continue;
            }
            // For table T and keys "A;B" this gives T.B=?OLD_B and T.A=?OLD_A. The OLD_ values
            // find the row even when the edit changes the key itself.
            made->where += (made->where.empty() ? "" : " and ") + table + "." + column + "=?" +
                           FormatName("OLD_" + field->FieldName());
        }
    }
    for (TField* field : fields) {
        // Calculated and lookup fields have no column to write, and columns of other joined tables
        // do not belong to this statement.
        if (field->FieldKind() != fkData || FormatName(FieldOriginTable(field)) != table) {
            continue;
        }
        std::string column = FormatName(FieldOriginColumn(field));
        const TpDVXFieldInfo* columnInfo = info.FieldInfoByName(column);
        if (columnInfo == nullptr || columnInfo->Computed()) {
            continue;
        }
        made->columns.push_back(
            {field, std::move(column), "?" + FormatName("NEW_" + field->FieldName())});
    }
    m_modifyPlan = std::move(made);
    return *m_modifyPlan;
}

void TpDVXDataSet::GenerateModifySQL(const std::string& tableName, const std::string& keyFields,
                                     std::string& text, TModifySQLKind kind) {
    // Without a database, or without a key field, text stays as the caller passed it. The callers
    // here pass an empty string, so their statement becomes empty.
    if (Database() == nullptr) {
        return;
    }
    const TModifyPlan& plan = ModifyPlan(tableName, keyFields);
    if (!plan.keysFound) {
        return;
    }
    if (plan.where.empty()) {
        throw Exception(
            Format("%s: unable to generate %s because fields for \"%s\" do not exist in dataset.",
                   {FullComponentName(this), KindName(kind), tableName}));
    }
    const std::string& table = plan.table;
    switch (kind) {
    case mkDelete:
        text = "Delete from " + table + kCrLf + "where " + plan.where;
        return;
    case mkRefresh:
        // The refresh is the SELECT itself with the key condition added, so it returns the same
        // columns as the open data set.
        text = AddToWhereClause(SelectSQL().Text(), plan.where, true);
        return;
    case mkUpdate:
        text = "Update " + table + " Set";
        break;
    case mkInsert:
        text = "Insert into " + table + "(";
        break;
    }

    const bool onlyModified = m_autoUpdateOptions.UpdateOnlyModifiedFields();
    // The row the fields read (the one being applied, else the active one) and its old
    // version from the cache (old copy or edit save buffer).
    const std::uint8_t* current = nullptr;
    if (onlyModified) {
        // One buffer holds both versions of the row: with a RecordSize of 100 it has 200 bytes,
        // the current row at 0 and the old one at 100.
        m_generateRows.resize(2 * static_cast<std::size_t>(RecordSize()));
        std::uint8_t* row = m_generateRows.data();
        std::uint8_t* old = row + RecordSize();
        int number = -1;
        if (RowAddressedRead()) {
            number = AddressedRow();
            LoadRow(number, row, false);
        } else if (TRecordBuffer active = ActiveRowBuffer()) {
            std::copy(active, active + RecordSize(), row);
            number = RowNumberOf(active);
        }
        // The old half starts as a copy of the current one. A row without a cached version
        // therefore compares as unchanged instead of against leftovers of an earlier call.
        std::copy(row, row + RecordSize(), old);
        if (number >= 0 && number < CachedRowCount()) {
            LoadRow(number, old, true);
        }
        current = row;
    }
    const std::uint8_t* old = current != nullptr ? current + RecordSize() : nullptr;

    std::string values = "values (";
    int count = 0;
    for (const TModifyPlan::TColumn& column : plan.columns) {
        if (onlyModified) {
            // An UPDATE leaves out columns whose value did not change. An INSERT leaves out null
            // columns, so that the server fills in their defaults, but blobs are compared with the
            // old version in both cases.
            const bool unchanged = kind == mkUpdate || column.field->IsBlob()
                                       ? !FieldValueChanged(column.field, current, old)
                                       : FieldIsNullIn(column.field, current);
            if (unchanged) {
                continue;
            }
        }
        // The count is raised before the test, so the first column written gets no comma even when
        // earlier ones were skipped.
        const char* separator = ++count == 1 ? "" : ",";
        text += separator;
        text += kCrLf;
        text += kIndent;
        text += column.column;
        if (kind == mkUpdate) {
            text += "=";
            text += column.param;
        } else {
            values += separator;
            values += kCrLf;
            values += kIndent;
            values += column.param;
        }
    }
    // The text begun above is dropped here, as a SET or column list without entries is not valid
    // SQL. LockCurrentRow and PSUpdateRecord recognise "No Action" and send nothing.
    if (count == 0) {
        // An INSERT must still reach the server: its row takes the column defaults.
        text = kind == mkUpdate ? "No Action" : "Insert into " + table + " DEFAULT VALUES";
    } else if (kind == mkUpdate) {
        // With one changed column the parts read: Update T Set A=?NEW_A where T.ID=?OLD_ID, each
        // on its own line.
        text += kCrLf + std::string("where ") + plan.where;
    } else {
        text += kCrLf + std::string(")") + kCrLf + values + kCrLf + ")";
    }
}

void TpDVXDataSet::RewriteModifySQLs() {
    if (FieldCount() == 0) {
        FieldDefs().Update();
    }
    TAutoUpdateOptions& options = m_autoUpdateOptions;
    // The key is sought in three steps: the given KeyFields, the primary key, then all fields.
    // What is found is stored in the options and serves later calls as well.
    if (IsBlankStr(options.KeyFields())) {
        options.SetKeyFields(PrimaryKeyFieldNames(options.UpdateTableName()));
    }
    if (IsBlankStr(options.KeyFields())) {
        options.SetKeyFields(AllFieldNames());
    }
    // There are no fields at all, so the four statements stay as they are.
    if (IsBlankStr(options.KeyFields())) {
        return;
    }
    const std::pair<TModifySQLKind, TStringList*> texts[] = {
        {mkDelete, &DeleteSQL()},
        {mkUpdate, &UpdateSQL()},
        {mkInsert, &InsertSQL()},
        {mkRefresh, &RefreshSQL()},
    };
    for (const auto& [kind, lines] : texts) {
        // A statement that already has text is replaced only if CanChangeSQLs allows it; an empty
        // one is filled in any case.
        if (options.CanChangeSQLs() || IsEmptyStrings(*lines)) {
            std::string text;
            GenerateModifySQL(options.UpdateTableName(), options.KeyFields(), text, kind);
            lines->SetText(text);
        }
    }
}

void TpDVXDataSet::RegenerateModifySQL(TDataSetState state) {
    // Writes the one statement the coming post needs, with the columns changed by now. DELETE and
    // refresh do not depend on the changed columns and are left alone.
    const TAutoUpdateOptions& options = m_autoUpdateOptions;
    if (!options.UpdateOnlyModifiedFields() || options.KeyFields().empty() ||
        options.UpdateTableName().empty() || (state != dsEdit && state != dsInsert)) {
        return;
    }
    const TModifySQLKind kind = state == dsEdit ? mkUpdate : mkInsert;
    std::string text;
    GenerateModifySQL(options.UpdateTableName(), options.KeyFields(), text, kind);
    TStringList& lines = kind == mkUpdate ? UpdateSQL() : InsertSQL();
    // Text() ends with a line break that the generated text lacks. Equal texts are not assigned
    // again, so posts that change the same columns keep the statement.
    if (lines.Text() != text + kCrLf) {
        lines.SetText(text);
    }
}
