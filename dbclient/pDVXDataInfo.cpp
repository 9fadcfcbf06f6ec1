// The metadata caches: column and key information read from the RDB$ tables, the
// repository's display settings and statement texts, and the process-wide collections.
#include "dbclient/pDVXDataInfo.h"

#include <algorithm>
#include <optional>

#include "dbclient/DVXQuery.h"
#include "dbclient/IB_Intf.h"
#include "dbclient/dvx.h"
#include "dbclient/pDVXCacheQueries.h"
#include "dbclient/pDVXDatabase.h"
#include "platform/core/AnsiText.h"
#include "platform/core/Format.h"
#include "platform/core/NumberText.h"

namespace {

// COUNT gives one row even when no relation matches, so RepositoryExists can read the first field
// without testing for an end of rows.
const char* const kRepositoryPresenceSQL = "select COUNT(RDB$RELATION_NAME) from RDB$RELATIONS "
                                           "where RDB$FLAGS = 1 and RDB$RELATION_NAME=?RT";
// On a repository table without the version column this statement fails, and LoadRepositoryVersion
// takes that failure as the signal to upgrade.
const char* const kRepositoryVersionSQL =
    "Select Max(dvx$version) From DVX$FIELDS_INFO Where table_name=?TN";
// The table name is a parameter, so that any name (a quote in it too) reads its own rows.
const char* const kRepositoryRowsSQL =
    "Select * from DVX$FIELDS_INFO where TABLE_NAME=?TN ORDER BY FIELD_NAME";
// The two halves exclude each other on rdb$view_blr: a view yields its relation id, a table its
// RDB$FORMAT. Both use the parameter name TN, so one assignment serves them.
const char* const kFormatVersionSQL =
    "select a1.RDB$RELATION_ID VER  from RDB$RELATIONS a1 where a1.RDB$SYSTEM_FLAG = 0  and "
    "a1.rdb$relation_name=?TN and not  a1.rdb$view_blr is null union select RDB$FORMAT from "
    "RDB$RELATIONS R where R.RDB$SYSTEM_FLAG = 0    and R.rdb$relation_name=?TN and  "
    "R.rdb$view_blr is null";
// Load reads columns 0, 1, 2, 5 and 6 by position and the two defaults by the names DS and DS1. A
// change to the select list must keep those positions, here and in kProcedureOutputsSQL.
const char* const kColumnsSQL =
    "Select R.RDB$FIELD_NAME,R.RDB$FIELD_SOURCE,F.RDB$COMPUTED_BLR, R.RDB$DEFAULT_SOURCE "
    "DS,F.RDB$DEFAULT_SOURCE DS1, F.RDB$FIELD_TYPE, F.RDB$DIMENSIONS from  RDB$RELATION_FIELDS "
    "R JOIN RDB$FIELDS F ON (R.RDB$FIELD_SOURCE = F.RDB$FIELD_NAME) where  "
    "R.RDB$RELATION_NAME=:TN order by R.RDB$FIELD_POSITION";
// The constants fill the places of the columns a parameter does not have, so that one reader
// handles both statements. The 0 in position 2 is not null, which marks outputs as computed; type
// 1 with 0 dimensions makes them usable in a where clause.
const char* const kProcedureOutputsSQL =
    "Select RDB$PARAMETER_NAME,0,0,0,0, RDB$PARAMETER_TYPE,0 from RDB$PROCEDURE_PARAMETERS WHERE "
    "RDB$PROCEDURE_NAME=:PN AND RDB$PARAMETER_TYPE=1 ";
// Ordering by the segment position gives the key columns in the order of the index, which
// LoadPrimaryKey keeps in its result.
const char* const kPrimaryKeySQL =
    "select i.rdb$field_name from    rdb$relation_constraints r, rdb$index_segments i where   "
    "r.rdb$relation_name=:TN and r.rdb$constraint_type='PRIMARY KEY' and "
    "r.rdb$index_name=i.rdb$index_name order by i.rdb$field_position";

// The order matters: the triggers use both the generator and the DVX$VERSION column, so those come
// first. The triggers stamp a new generator value on each inserted or updated row, so the highest
// version of a table moves when its settings change.
const char* const kUpgradeSteps[] = {
    "CREATE GENERATOR DVX$FIELD_INFO_VERSION",
    "ALTER TABLE DVX$FIELDS_INFO ADD DISPLAY_WIDTH INTEGER DEFAULT 0",
    "ALTER TABLE DVX$FIELDS_INFO ADD DVX$VERSION INTEGER",
    "CREATE TRIGGER DVX$FIELDS_INFO_BI FOR DVX$FIELDS_INFO ACTIVE BEFORE INSERT POSITION 0 as "
    "\r\nbegin \r\nnew.dvx$version=gen_id(dvx$field_info_version,1);\r\nend",
    "CREATE TRIGGER DVX$FIELDS_INFO_BU FOR DVX$FIELDS_INFO ACTIVE BEFORE UPDATE POSITION 0 as "
    "\r\nbegin \r\nnew.dvx$version=gen_id(dvx$field_info_version,1);\r\nend",
};

// A pooled statement for one use: its cursor is closed and it goes back to the pool
// however the use ends. Rows are read with FetchNext (ExecQuery fetches none).
class PooledStatement {
public:
    // Options and the first-record setting are assigned on every use, because a pooled statement
    // still carries those of its previous user. With no database on the transaction there is no
    // statement, and error 21 is raised before anything else is touched.
    PooledStatement(TDVXTransaction& transaction, const std::string& sql,
                    TpDVXQueryOptions options = {})
        : m_query(AcquirePooledQuery(&transaction, sql)) {
        if (m_query == nullptr) {
            RaiseClientError(21, {"metadata query"});
        }
        m_query->SetOptions(options);
        m_query->SetGoToFirstRecordOnExecute(false);
    }
    // A copy would give the same statement back to the pool twice.
    PooledStatement(const PooledStatement&) = delete;
    PooledStatement& operator=(const PooledStatement&) = delete;
    ~PooledStatement() {
        // Destructors must not let an exception out, least of all while another one is unwinding
        // the stack, so a failed close is swallowed and the statement is still released.
        try {
            m_query->Close();
        } catch (...) {
            // The pool frees a statement it cannot reuse.
        }
        ReleasePooledQuery(m_query);
    }
    TDVXQuery* operator->() const { return m_query; }
    TDVXQuery& operator*() const { return *m_query; }

private:
    TDVXQuery* m_query;
};

void StartIfInactive(TDVXTransaction& transaction) {
    if (!transaction.Active()) {
        transaction.StartTransaction();
    }
}

// The text of a text blob column of the statement's current row ("" when null).
std::string ReadBlobText(TDVXQuery& query, TDVXXSQLVAR& column) {
    if (column.IsNull()) {
        return {};
    }
    // A column that is not a blob needs no segment reads and gives its text directly.
    if (column.SQLType() != SQL_BLOB) {
        return column.AsString();
    }
    ISC_QUAD id = column.AsQuad();
    isc_blob_handle blob = 0;
    if (ClientApi::isc_open_blob2(StatusVector(), query.DBHandle(), query.TRHandle(), &blob, &id, 0,
                                  nullptr) > 0) {
        RaiseStatusError(&query);
    }
    std::string text;
    char segment[4096];
    for (;;) {
        unsigned short length = 0;
        // Result 0 means a segment has been read to its end, and isc_segment that the buffer took
        // just a part and the next call continues it. A segment of 5000 bytes arrives as 4096 and
        // then 904. Both cases append; isc_segstr_eof ends the loop.
        ISC_STATUS result =
            ClientApi::isc_get_segment(StatusVector(), &blob, &length, sizeof segment, segment);
        if (result == 0 || result == isc_segment) {
            text.append(segment, length);
            continue;
        }
        if (result == isc_segstr_eof) {
            break;
        }
        ClientApi::isc_close_blob(StatusVector(), &blob);
        RaiseStatusError(&query);
    }
    ClientApi::isc_close_blob(StatusVector(), &blob);
    // Read as lines and joined with CR LF, whatever line ends the source was written with.
    TStringList lines;
    lines.SetText(text);
    return lines.Text();
}

// The text between enclosing quotes with the doubled quote of that kind read as one.
std::string Unquote(const std::string& text) {
    // The text must not be empty. ApplyDefault checks that before calling. The first character
    // decides which quote is undoubled, and the last character is cut off without being looked at.
    const char quote = text.front();
    std::string inner = text.size() >= 2 ? text.substr(1, text.size() - 2) : std::string();
    std::string doubled(2, quote);
    std::string result;
    for (std::size_t i = 0; i < inner.size(); ++i) {
        result += inner[i];
        // The first quote of a pair has just been copied, so the second is skipped: 'it''s' has
        // the inner text it''s and gives it's. At the last character the comparison sees one
        // character against two and does not match.
        if (inner.compare(i, 2, doubled) == 0) {
            ++i;
        }
    }
    return result;
}

// A column default as the server keeps it ("DEFAULT 'x'"), stripped to its value.
void ApplyDefault(TpDVXFieldInfo& info, std::string source) {
    source = Trim(source);
    if (!source.empty()) {
        // Seven is the length of DEFAULT. "DEFAULT 'x'" leaves " 'x'", trimmed to 'x' and unquoted
        // to x; "DEFAULT 0" gives 0. A source of seven characters or fewer has no value part and
        // becomes empty.
        source = Trim(source.size() > 7 ? std::string_view(source).substr(7) : std::string_view());
        if (!source.empty() && (source.front() == '\'' || source.front() == '"')) {
            source = Unquote(source);
            // The flag tells a default of '' from having no default, since the stored value is
            // empty in both cases.
            info.SetDefaultIsEmptyString(source.empty());
        }
    }
    info.SetDefaultValue(std::move(source));
}

// One row of DVX$FIELDS_INFO: each column's name, its text and, when it reads as one,
// its integer.
struct TRepositoryValue {
    std::string name;
    std::string text;
    std::optional<int> integer;
};
struct TRepositoryRow {
    std::string fieldName;
    std::vector<TRepositoryValue> values;
};

// Tried on every repository column, text ones included, so a failed conversion is an expected
// result and not an error. FillFromRepository uses the integer just for DISPLAY_WIDTH.
std::optional<int> IntegerOf(TDVXXSQLVAR& column) {
    try {
        return column.AsInteger();
    } catch (const Exception&) {
        return std::nullopt;
    }
}

// The repository rows of a table; false when they cannot be read.
bool ReadRepositoryRows(TDVXTransaction& transaction, const std::string& tableName,
                        std::vector<TRepositoryRow>& rows) {
    try {
        PooledStatement query(transaction, kRepositoryRowsSQL,
                              {qoStartTransaction, qoTrimCharFields});
        query->ParamByName("TN").SetAsString(tableName);
        query->ExecQuery();
        while (TDVXXSQLDA* row = query->FetchNext()) {
            TRepositoryRow entry;
            // The field name is taken from the second column of the select *, so this depends on
            // the column order of DVX$FIELDS_INFO. Trailing blanks go because FindRepositoryRow
            // compares trimmed names.
            entry.fieldName = row->Count() > 1 ? TrimRight(row->Vars(1).AsString()) : std::string();
            for (int i = 0; i < row->Count(); ++i) {
                TDVXXSQLVAR& column = row->Vars(i);
                // Names and values are copied out because the rows are used after this statement
                // has gone back to the pool.
                entry.values.push_back({column.Name(), column.AsString(), IntegerOf(column)});
            }
            rows.push_back(std::move(entry));
        }
        return true;
    } catch (const EDVXError&) {
        // Rows read before the failure are discarded, so the caller sees the full set or nothing.
        // Load then goes on without repository settings.
        rows.clear();
        return false;
    }
}

// The repository's settings of one column into its info: from the row of that field name
// (first match of the name without trailing blanks). A value that does not convert ends
// the filling where it is.
void FillFromRepository(TpDVXFieldInfo& info, const TRepositoryRow* row) {
    // No row means the repository has no settings for this column; its info keeps its initial
    // values and is not marked as in the repository.
    if (row == nullptr) {
        return;
    }
    info.SetInRepository(true);
    for (const TRepositoryValue& value : row->values) {
        // These columns identify and version the row and are not display settings, so they stay
        // out of OtherInfo as well.
        if (value.name == "TABLE_NAME" || value.name == "FIELD_NAME" ||
            value.name == "DVX$VERSION") {
            continue;
        }
        if (value.name == "DISPLAY_LABEL") {
            info.SetDisplayLabel(value.text);
        } else if (value.name == "DISPLAY_WIDTH") {
            if (!value.integer) {
                return;
            }
            info.SetDisplayWidth(*value.integer);
        } else if (value.name == "DISPLAY_FORMAT") {
            info.SetDisplayFormat(value.text);
        } else if (value.name == "EDIT_FORMAT") {
            info.SetEditFormat(value.text);
        } else if (value.name == "TRIGGERED") {
            // Just "1", with blanks around it allowed, counts as true; an empty text or any other
            // value gives false.
            info.SetTriggered(Trim(value.text) == "1");
        } else if (value.name == "VISIBLE") {
            info.SetVisible(Trim(value.text) == "1");
        } else {
            // Columns this code does not know are kept as NAME=value, so settings added to the
            // repository table remain available to callers.
            info.OtherInfo().Add(value.name + "=" + value.text);
        }
    }
}

const TRepositoryRow* FindRepositoryRow(const std::vector<TRepositoryRow>& rows,
                                        const std::string& fieldName) {
    // The comparison is exact in letter case, unlike FieldInfoByName, which ignores case.
    std::string name = TrimRight(fieldName);
    auto it = std::find_if(rows.begin(), rows.end(),
                           [&name](const TRepositoryRow& row) { return row.fieldName == name; });
    return it == rows.end() ? nullptr : &*it;
}

// Turns a table or field name as written in SQL into its lookup form. Quotes are removed before
// trimming, so blanks just inside them go too: "Orders " in quotes becomes Orders. Letter case is
// kept and left to the comparisons.
std::string KeyOf(std::string_view tableName) {
    std::string key(tableName);
    std::erase(key, '"');
    return Trim(key);
}

} // namespace

// --- TpDVXTableInfo --------------------------------------------------------------------

TpDVXTableInfo::TpDVXTableInfo(TDVXDatabase* database, const std::string& tableName)
    : m_dbName(database != nullptr ? database->DBName() : std::string()), m_tableName(tableName),
      m_transaction(std::make_unique<TpDVXTransaction>()) {
    m_transaction->SetDefaultDatabase(database);
}

// Made from a database name alone, the info has a transaction without a database. GetTableInfo
// binds it when a database of that name asks for the table; until then GetPrimaryKeyFields answers
// with the deferred marker.
TpDVXTableInfo::TpDVXTableInfo(const std::string& dbName, const std::string& tableName)
    : m_dbName(dbName), m_tableName(tableName),
      m_transaction(std::make_unique<TpDVXTransaction>()) {}

TpDVXTableInfo::~TpDVXTableInfo() = default;

// An index out of range, a negative one included, throws std::out_of_range through at().
// FieldInfos behaves the same way.
const std::string& TpDVXTableInfo::FieldNames(int index) const {
    return m_fields.at(static_cast<std::size_t>(index)).name;
}

TpDVXFieldInfo& TpDVXTableInfo::FieldInfos(int index) const {
    return *m_fields.at(static_cast<std::size_t>(index)).info;
}

// The name may be quoted or in another letter case. The result is null when no field matches, and
// otherwise points to an object this info owns.
TpDVXFieldInfo* TpDVXTableInfo::FieldInfoByName(std::string_view name) const {
    std::string key = KeyOf(name);
    for (const TField& field : m_fields) {
        if (AnsiSameText(field.name, key)) {
            return field.info.get();
        }
    }
    return nullptr;
}

// The returned reference stays valid while more fields are added: the infos live on the heap, and
// a growing vector moves just the pointers to them.
TpDVXFieldInfo& TpDVXTableInfo::AddField(const std::string& name) {
    m_fields.push_back({name, std::make_unique<TpDVXFieldInfo>()});
    return *m_fields.back().info;
}

// The key is read on first request and not in Load. The marker kPrimaryKeyDeferred in m_primaryKey
// means it has not been read yet.
std::string TpDVXTableInfo::GetPrimaryKeyFields() {
    if (m_primaryKey != kPrimaryKeyDeferred) {
        return m_primaryKey;
    }
    TDVXDatabase* database = m_transaction->DefaultDatabase();
    // Without a database, or when the component now names a different one, the marker is returned
    // and nothing is stored, so a later call can still load the key.
    if (database == nullptr || database->DBName() != m_dbName) {
        return kPrimaryKeyDeferred;
    }
    std::string key = LoadPrimaryKey(m_tableName, m_transaction.get());
    // LoadPrimaryKey starts the transaction if needed but leaves ending it to its caller.
    if (m_transaction->Active()) {
        m_transaction->Commit();
    }
    m_primaryKey = key;
    return key;
}

// Fills the info in a fixed order: repository version, repository rows, format version, then the
// columns with their settings merged in. GetTableInfo ends the transaction, by commit on success
// and by rollback when this throws.
void TpDVXTableInfo::Load(TDVXTransaction& transaction) {
    TDVXDatabase* database = transaction.DefaultDatabase();
    std::vector<TRepositoryRow> repository;
    bool useRepository = RepositoryExists(database, 1);
    if (useRepository) {
        // The version is read before the rows because that call may upgrade the repository table.
        // A version that could not be read is recorded as 0.
        m_repositoryVersion = LoadRepositoryVersion(m_tableName, transaction).value_or(0);
        useRepository = ReadRepositoryRows(transaction, m_tableName, repository);
    }
    m_fields.clear();
    // ALIAS is not looked up in the RDB$ tables. Its fields come from the repository rows alone,
    // so without a repository it has none.
    if (m_tableName == "ALIAS") {
        for (const TRepositoryRow& row : repository) {
            FillFromRepository(AddField(Trim(row.fieldName)), &row);
        }
        return;
    }
    m_formatVersion = LoadFormatVersion(m_tableName, transaction);
    // Serves both the column statement and the procedure output statement. DS and DS1 are looked
    // up by name, and a negative index skips that default.
    auto readColumns = [&](TDVXQuery& query) {
        const int ds = query.FieldIndex("DS");
        const int ds1 = query.FieldIndex("DS1");
        while (TDVXXSQLDA* row = query.FetchNext()) {
            TpDVXFieldInfo& info = AddField(Trim(row->Vars(0).AsString()));
            info.SetDomainName(row->Vars(1).AsString());
            info.SetComputed(!row->Vars(2).IsNull());
            // The column's own default wins; the one of its domain is read when the first is null
            // or blank.
            std::string source = ds >= 0 ? Trim(ReadBlobText(query, row->Vars(ds))) : "";
            if (source.empty() && ds1 >= 0) {
                source = Trim(ReadBlobText(query, row->Vars(ds1)));
            }
            ApplyDefault(info, source);
            const TDVXXSQLVAR& type = row->Vars(5);
            const TDVXXSQLVAR& dimensions = row->Vars(6);
            const int typeCode = type.IsNull() ? 0 : type.AsInteger();
            // Type codes 261 and 9 and columns with array dimensions cannot be used in a where
            // clause. A column of type 8 with null or 0 dimensions is usable, and the same type
            // with 2 dimensions is not. A null type counts as 0 and passes.
            info.SetUsableInWhere(typeCode != 261 && typeCode != 9 &&
                                  (dimensions.IsNull() || dimensions.AsInteger() == 0));
            if (useRepository) {
                FillFromRepository(info,
                                   FindRepositoryRow(repository, Trim(row->Vars(0).AsString())));
            }
        }
    };
    PooledStatement columns(transaction, kColumnsSQL, {qoStartTransaction, qoTrimCharFields});
    columns->ParamByName("TN").SetAsString(m_tableName);
    columns->ExecQuery();
    readColumns(*columns);
    // No columns under this name: it may be a stored procedure, so its output parameters are
    // tried. If that finds nothing either, the info stays without fields.
    if (m_fields.empty()) {
        PooledStatement outputs(transaction, kProcedureOutputsSQL,
                                {qoStartTransaction, qoTrimCharFields});
        outputs->ParamByName("PN").SetAsString(m_tableName);
        outputs->ExecQuery();
        readColumns(*outputs);
    }
}

// --- free routines ---------------------------------------------------------------------

// A repository without the version column is upgraded; other failures leave it alone.
std::optional<int> LoadRepositoryVersion(const std::string& tableName,
                                         TDVXTransaction& transaction) {
    try {
        PooledStatement query(transaction, kRepositoryVersionSQL, {qoStartTransaction});
        query->ParamByName("TN").SetAsString(tableName);
        query->ExecQuery();
        return query->FetchNext() != nullptr ? query->Fields(0).AsInteger() : 0;
    } catch (const EDVXError& e) {
        // The pooled statement was released when the try block was left, so it is closed before
        // the table is altered. The upgrade does not retry the read: this call still reports no
        // version.
        if (dynamic_cast<const EDVXInterBaseError*>(&e) != nullptr &&
            e.ErrorCode() == kSqlCodeColumnUnknown) {
            UpgradeRepository(transaction);
        }
        return std::nullopt;
    }
}

// The result is 0 when the name is neither a user table nor a view, as with a stored procedure.
// Unlike the repository version, a failure here is passed on and ends the load.
int LoadFormatVersion(const std::string& tableName, TDVXTransaction& transaction) {
    PooledStatement query(transaction, kFormatVersionSQL, {qoStartTransaction});
    query->ParamByName("TN").SetAsString(tableName);
    query->ExecQuery();
    return query->FetchNext() != nullptr ? query->Fields(0).AsInteger() : 0;
}

void UpgradeRepository(TDVXTransaction& transaction) {
    TDVXQuery statement;
    // The steps are data definition statements without parameters, so their text is not searched
    // for any.
    statement.SetParamCheck(false);
    statement.SetDatabase(transaction.DefaultDatabase());
    statement.SetTransaction(&transaction);
    try {
        StartIfInactive(transaction);
        for (const char* step : kUpgradeSteps) {
            // Each step has its own handler, so a table that already has DISPLAY_WIDTH still gets
            // the version column and the triggers.
            try {
                statement.SQL().SetText(step);
                statement.ExecQuery();
            } catch (const Exception&) {
                // The step is in place already (or cannot be made): the others still run.
            }
        }
    } catch (...) {
        // What has been done so far is kept even when the error is passed on.
        if (transaction.Active()) {
            transaction.CommitRetaining();
        }
        throw;
    }
    // Makes the new columns and triggers permanent but keeps the transaction open, because the
    // caller goes on reading with it.
    transaction.CommitRetaining();
}

std::string LoadPrimaryKey(const std::string& tableName, TDVXTransaction* transaction) {
    // The marker, and not an empty key, tells the caller that the key could not be looked up.
    if (transaction == nullptr || transaction->DefaultDatabase() == nullptr) {
        return kPrimaryKeyDeferred;
    }
    PooledStatement query(*transaction, kPrimaryKeySQL);
    query->ParamByName("TN").SetAsString(tableName);
    // This statement is used without qoStartTransaction, so the transaction has to be running
    // before it executes.
    StartIfInactive(*transaction);
    query->ExecQuery();
    std::string key;
    bool first = true;
    while (TDVXXSQLDA* row = query->FetchNext()) {
        // Columns are joined with semicolons: ORDER_ID and LINE_NO give ORDER_ID;LINE_NO. A table
        // without a primary key gives an empty string.
        if (!first) {
            key += ";";
        }
        key += Trim(row->Vars(0).AsString());
        first = false;
    }
    return key;
}

bool RepositoryExists(TDVXDatabase* database, int which) {
    return TableInfoCollect().RepositoryExists(database, which);
}

// --- TpDVXTableInfoCollect -------------------------------------------------------------

TpDVXTableInfoCollect::TpDVXTableInfoCollect() {
    m_databaseNames.SetSorted(true);
    // Ignoring duplicates lets GetTableInfo add the database name on every call while the list
    // holds it once.
    m_databaseNames.SetDuplicates(TDuplicates::dupIgnore);
}

TpDVXTableInfoCollect::~TpDVXTableInfoCollect() {
    // Databases still in the list may outlive this collection, and their events would then call a
    // destroyed object, so the handlers are removed.
    for (TDVXDatabase* database : m_watched) {
        database->RemoveEvent(kConnectEvents,
                              TNotifyMethod(this, &TpDVXTableInfoCollect::ConnectionChanged));
        database->RemoveEvent(kDisconnectEvents,
                              TNotifyMethod(this, &TpDVXTableInfoCollect::ConnectionChanged));
        database->RemoveEvent(kFreeEvents,
                              TNotifyMethod(this, &TpDVXTableInfoCollect::DatabaseFreed));
    }
}

void TpDVXTableInfoCollect::Watch(TDVXDatabase* database) {
    // Both RepositoryExists and GetTableInfo come here, so a database already in the list is
    // skipped; otherwise its handlers would be registered twice and removed once.
    if (std::find(m_watched.begin(), m_watched.end(), database) != m_watched.end()) {
        return;
    }
    database->AddEvent(kConnectEvents,
                       TNotifyMethod(this, &TpDVXTableInfoCollect::ConnectionChanged));
    database->AddEvent(kDisconnectEvents,
                       TNotifyMethod(this, &TpDVXTableInfoCollect::ConnectionChanged));
    database->AddEvent(kFreeEvents, TNotifyMethod(this, &TpDVXTableInfoCollect::DatabaseFreed));
    m_watched.push_back(database);
}

void TpDVXTableInfoCollect::ConnectionChanged(TObject* sender) {
    // The repository tables may differ after a reconnect, so their presence is asked again. Cached
    // table infos stay.
    ForgetPresence(static_cast<TDVXDatabase*>(sender));
}

void TpDVXTableInfoCollect::DatabaseFreed(TObject* sender) {
    auto* database = static_cast<TDVXDatabase*>(sender);
    // The database can still be asked for its name here, which DropDatabase needs. Taking it off
    // m_watched keeps the destructor from touching a freed object.
    DropDatabase(database);
    ForgetPresence(database);
    std::erase(m_watched, database);
}

void TpDVXTableInfoCollect::ForgetPresence(const TDVXDatabase* database) {
    std::erase_if(m_presence,
                  [database](const TPresence& entry) { return entry.database == database; });
}

bool TpDVXTableInfoCollect::RepositoryExists(TDVXDatabase* database, int which) {
    auto it =
        std::find_if(m_presence.begin(), m_presence.end(),
                     [database](const TPresence& entry) { return entry.database == database; });
    // A component can be pointed at another database. An answer recorded under the former name is
    // dropped and asked for again.
    if (it != m_presence.end() && it->dbName != database->DBName()) {
        m_presence.erase(it);
        it = m_presence.end();
    }
    if (it == m_presence.end()) {
        Watch(database);
        // The check runs in a transaction of its own, so the caller's is neither started nor
        // committed by it.
        TDVXTransaction transaction;
        transaction.SetDefaultDatabase(database);
        TDVXQuery query;
        query.SetDatabase(database);
        query.SetTransaction(&transaction);
        query.SQL().SetText(kRepositoryPresenceSQL);
        transaction.StartTransaction();
        auto count = [&query](const char* table) {
            query.ParamByName("RT").SetAsString(table);
            query.ExecQuery();
            int result = query.Fields(0).AsInteger();
            // The cursor is closed because the same statement runs again with the next table name.
            query.Close();
            return result;
        };
        // The answer is a set of digits: "12" with both tables, "1" with DVX$FIELDS_INFO alone,
        // "02" with DVX$DATASETS_INFO alone, "0" with neither.
        std::string digits = count("DVX$FIELDS_INFO") < 1 ? "0" : "1";
        if (count("DVX$DATASETS_INFO") > 0) {
            digits += "2";
        }
        transaction.Commit();
        m_presence.push_back({database, database->DBName(), digits});
        // The iterator is taken again after push_back, which may have moved the entries.
        it = m_presence.end() - 1;
    }
    // The number is looked up as one digit, so `which` must be from 0 to 9: with "02" stored, 2 is
    // found and 1 is not.
    return it->digits.find(static_cast<char>('0' + which)) != std::string::npos;
}

TpDVXTableInfo& TpDVXTableInfoCollect::GetTableInfo(TDVXDatabase* database,
                                                    const std::string& tableName) {
    std::string key = KeyOf(tableName);
    const std::string& dbName = database->DBName();
    m_databaseNames.Add(dbName);
    // m_tables is sorted by key without regard to case, the order Add maintains. Tables of the
    // same name in different databases lie side by side, so the loop walks the equal keys until
    // the database name matches too.
    auto first = std::lower_bound(m_tables.begin(), m_tables.end(), key,
                                  [](const TEntry& entry, const std::string& k) {
                                      return AnsiCompareText(entry.key, k) < 0;
                                  });
    for (auto it = first; it != m_tables.end() && AnsiSameText(it->key, key); ++it) {
        if (it->info->DBName() == dbName) {
            // An info read from the cache file meets its database here.
            if (it->info->Transaction().DefaultDatabase() == nullptr) {
                Bind(*it->info, database);
            }
            return *it->info;
        }
    }
    Watch(database);
    auto info = std::make_unique<TpDVXTableInfo>(database, key);
    TpDVXTransaction& transaction = info->Transaction();
    try {
        // The info enters the cache after a complete load. If loading throws, its transaction is
        // rolled back and the half-filled info is destroyed, so the next request starts afresh.
        info->Load(transaction);
    } catch (...) {
        if (transaction.Active()) {
            transaction.Rollback();
        }
        throw;
    }
    if (transaction.Active()) {
        transaction.Commit();
    }
    // The reference is taken before the pointer is moved into the list. The object itself stays in
    // place, so the reference holds until the entry is removed.
    TpDVXTableInfo& result = *info;
    Add(key, std::move(info));
    return result;
}

TpDVXFieldInfo* TpDVXTableInfoCollect::GetFieldInfo(TDVXDatabase* database,
                                                    const std::string& tableName,
                                                    std::string_view fieldName) {
    return GetTableInfo(database, tableName).FieldInfoByName(fieldName);
}

// References and field pointers obtained earlier from GetTableInfo or GetFieldInfo end here. The
// recorded repository presence is kept.
void TpDVXTableInfoCollect::ClearCache() {
    m_tables.clear();
}

void TpDVXTableInfoCollect::DropDatabase(TDVXDatabase* database) {
    const std::string& dbName = database->DBName();
    // Infos are matched by database name and not by component, so another component open on the
    // same name loses them too and reloads them on its next request.
    std::erase_if(m_tables,
                  [&dbName](const TEntry& entry) { return entry.info->DBName() == dbName; });
}

const std::string& TpDVXTableInfoCollect::Keys(int index) const {
    return m_tables.at(static_cast<std::size_t>(index)).key;
}

TpDVXTableInfo& TpDVXTableInfoCollect::Items(int index) const {
    return *m_tables.at(static_cast<std::size_t>(index)).info;
}

void TpDVXTableInfoCollect::Add(const std::string& key, std::unique_ptr<TpDVXTableInfo> info) {
    // Inserting after the equal keys keeps the list sorted, which the binary search in
    // GetTableInfo relies on.
    auto at = std::upper_bound(m_tables.begin(), m_tables.end(), key,
                               [](const std::string& k, const TEntry& entry) {
                                   return AnsiCompareText(k, entry.key) < 0;
                               });
    m_tables.insert(at, TEntry{key, std::move(info)});
}

void TpDVXTableInfoCollect::Delete(int index) {
    // The index must lie within the list; unlike in Keys and Items, it is not checked here.
    m_tables.erase(m_tables.begin() + index);
}

// --- TpDataSetInfoCollect --------------------------------------------------------------

TpDataSetInfo* TpDataSetInfoCollect::GetDataSetInfo(TDVXDatabase* database, int dataSetId) {
    // Id 0 or no database means there is nothing to look up and gives null; the other problems
    // below are raised as exceptions.
    if (database == nullptr || dataSetId == 0) {
        return nullptr;
    }
    const std::string& dbName = database->DBName();
    for (const TEntry& entry : m_items) {
        // Data set ids are numbered per database, so the name has to match as well.
        if (entry.id == dataSetId && entry.info->DBName() == dbName) {
            return entry.info.get();
        }
    }
    const std::string id = IntToStr(dataSetId);
    if (dbName.empty()) {
        throw Exception("Can't get info for " + id + "\r\nDatabase is not assigned");
    }
    if (!RepositoryExists(database, 2)) {
        throw Exception("Table DVX$DATASETS_INFO does not exist.");
    }
    auto info = std::make_unique<TpDataSetInfo>();
    info->SetDBName(dbName);
    TDVXTransaction transaction;
    transaction.SetDefaultDatabase(database);
    {
        TDVXQuery query;
        query.SetDatabase(database);
        query.SetTransaction(&transaction);
        // The row is fetched explicitly, so that an id without a row can be told from one that has
        // it. Such an id leaves an info with empty texts, which is cached like any other.
        query.SetGoToFirstRecordOnExecute(false);
        query.SQL().SetText("SELECT * FROM DVX$DATASETS_INFO WHERE DS_ID=" + id);
        transaction.StartTransaction();
        query.ExecQuery();
        if (query.FetchNext() != nullptr) {
            auto text = [&query](const char* name) {
                // The blobs are read through the statement's transaction, so this has to happen
                // before the commit below. The block also destroys the statement before the
                // transaction ends.
                return ReadBlobText(query, query.FieldByName(name));
            };
            info->SelectSQL().SetText(text("SELECT_SQL"));
            info->UpdateSQL().SetText(text("UPDATE_SQL"));
            info->InsertSQL().SetText(text("INSERT_SQL"));
            info->DeleteSQL().SetText(text("DELETE_SQL"));
            info->RefreshSQL().SetText(text("REFRESH_SQL"));
            info->SetKeyField(query.FieldByName("KEY_FIELD").AsString());
            info->SetNameGenerator(query.FieldByName("NAME_GENERATOR").AsString());
            info->SetDescription(query.FieldByName("DESCRIPTION").AsString());
        }
        query.Close();
    }
    transaction.Commit();
    m_items.push_back({dataSetId, std::move(info)});
    // The info is held on the heap, so this pointer stays valid when later entries make the list
    // grow.
    return m_items.back().info.get();
}

TpDVXTableInfoCollect& TableInfoCollect() {
    static TpDVXTableInfoCollect collect;
    return collect;
}

TpDataSetInfoCollect& DataSetInfoCollect() {
    static TpDataSetInfoCollect collect;
    return collect;
}
