// Metadata caches of the database library: per table, view or stored procedure of a
// database its columns (computed, usable in a WHERE clause, default value, domain), its
// primary key (read when first asked) and the display settings that the optional
// repository table DVX$FIELDS_INFO keeps for them; per data-set id the statement texts of
// the repository table DVX$DATASETS_INFO. The table cache can be kept between sessions in a
// local file and checked against the server's structure versions when it is read back.
//
// The caches are process-wide and not locked: they are used from the thread that owns
// the connections. They read the server's RDB$ tables and the repository through pooled
// statements; the library never creates the repository tables (it only adds the version
// column and its triggers to an old DVX$FIELDS_INFO).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dbclient/pDVXDatabase.h"
#include "dbclient/pDVXProps.h"
#include "platform/core/Component.h"
#include "platform/core/Strings.h"

class TDVXDatabase;
class TDVXTransaction;
class TpDVXTransaction;

// The primary key text of a table info whose key has not been read yet.
inline constexpr const char* kPrimaryKeyDeferred = "@DVX_DEFERRED";
// The server's SQL code for an unknown column: how an old repository, without the version
// column, answers the version questions.
inline constexpr int kSqlCodeColumnUnknown = -206;

// One column. Created with every mark false, display width 0 and empty texts.
class TpDVXFieldInfo : public TObject {
public:
    // The column has a computed-by expression (every output of a stored procedure).
    bool Computed() const { return m_computed; }
    void SetComputed(bool value) { m_computed = value; }
    // The server's default without the word DEFAULT and without enclosing quotes, a
    // doubled quote inside them read as one ("'it''s'" gives it's).
    const std::string& DefaultValue() const { return m_defaultValue; }
    void SetDefaultValue(std::string value) { m_defaultValue = std::move(value); }
    // Not a blob, not a quad and not an array.
    bool UsableInWhere() const { return m_usableInWhere; }
    void SetUsableInWhere(bool value) { m_usableInWhere = value; }
    const std::string& DomainName() const { return m_domainName; }
    void SetDomainName(std::string value) { m_domainName = std::move(value); }
    // The default was the empty string literal ('' or "").
    bool DefaultIsEmptyString() const { return m_defaultIsEmptyString; }
    void SetDefaultIsEmptyString(bool value) { m_defaultIsEmptyString = value; }

    // Repository settings; InRepository tells that a DVX$FIELDS_INFO row was found.
    bool InRepository() const { return m_inRepository; }
    void SetInRepository(bool value) { m_inRepository = value; }
    const std::string& DisplayLabel() const { return m_displayLabel; }
    void SetDisplayLabel(std::string value) { m_displayLabel = std::move(value); }
    bool Visible() const { return m_visible; }
    void SetVisible(bool value) { m_visible = value; }
    const std::string& EditFormat() const { return m_editFormat; }
    void SetEditFormat(std::string value) { m_editFormat = std::move(value); }
    const std::string& DisplayFormat() const { return m_displayFormat; }
    void SetDisplayFormat(std::string value) { m_displayFormat = std::move(value); }
    // A trigger fills the column.
    bool Triggered() const { return m_triggered; }
    void SetTriggered(bool value) { m_triggered = value; }
    int DisplayWidth() const { return m_displayWidth; }
    void SetDisplayWidth(int value) { m_displayWidth = value; }
    // Every other repository column as a line name=value.
    TStringList& OtherInfo() { return m_otherInfo; }
    const TStringList& OtherInfo() const { return m_otherInfo; }

private:
    bool m_computed = false;
    std::string m_defaultValue;
    bool m_usableInWhere = false;
    std::string m_domainName;
    bool m_defaultIsEmptyString = false;
    bool m_inRepository = false;
    std::string m_displayLabel;
    bool m_visible = false;
    std::string m_editFormat;
    std::string m_displayFormat;
    bool m_triggered = false;
    TStringList m_otherInfo;
    int m_displayWidth = 0;
};

// One table, view or stored procedure of one database (known by its DBName). Owns its
// column infos and a private transaction on the database it was made for.
class TpDVXTableInfo : public TObject {
public:
    // An empty info: no columns, the primary key deferred. Load fills it.
    TpDVXTableInfo(TDVXDatabase* database, const std::string& tableName);
    // An info read from the cache file: it knows its database only by name, and its
    // transaction has no database until validation or GetTableInfo binds one.
    TpDVXTableInfo(const std::string& dbName, const std::string& tableName);
    ~TpDVXTableInfo() override;
    TpDVXTableInfo(const TpDVXTableInfo&) = delete;
    TpDVXTableInfo& operator=(const TpDVXTableInfo&) = delete;

    const std::string& DBName() const { return m_dbName; }
    const std::string& TableName() const { return m_tableName; }
    // RDB$FORMAT of a table, RDB$RELATION_ID of a view (0 for a procedure).
    int FormatVersion() const { return m_formatVersion; }
    void SetFormatVersion(int value) { m_formatVersion = value; }
    // The largest DVX$VERSION of the table's repository rows; 0 when none.
    int RepositoryVersion() const { return m_repositoryVersion; }
    void SetRepositoryVersion(int value) { m_repositoryVersion = value; }

    // ";"-separated names of the primary key's columns in key order ("" when the table
    // has none). Read through the private transaction at the first call and kept; while
    // that transaction has no database (or one of another name) the answer is the
    // deferred marker and nothing is kept. Raises the server's error.
    std::string GetPrimaryKeyFields();
    // The text as held: the key or kPrimaryKeyDeferred.
    const std::string& PrimaryKeyText() const { return m_primaryKey; }
    void SetPrimaryKeyText(std::string text) { m_primaryKey = std::move(text); }

    // Columns in their table order (stored procedures: output parameters).
    int FieldCount() const { return static_cast<int>(m_fields.size()); }
    const std::string& FieldNames(int index) const;
    TpDVXFieldInfo& FieldInfos(int index) const;
    // Every double quote removed, trimmed, compared without regard to case; null when
    // absent.
    TpDVXFieldInfo* FieldInfoByName(std::string_view name) const;
    TpDVXFieldInfo& AddField(const std::string& name);
    void ClearFields() { m_fields.clear(); }

    // Empties the columns and reads them again in `transaction` (whose default database
    // is the info's database): the repository version and rows when DVX$FIELDS_INFO
    // exists, then the structure version and the columns from the RDB$ tables (the
    // output parameters of a procedure of that name when no relation has it). The name
    // ALIAS reads only the repository's rows of that table name. Server errors of the
    // RDB$ queries propagate.
    void Load(TDVXTransaction& transaction);

    // The private transaction (read committed); its default database is the database the
    // info was made for until that database goes.
    TpDVXTransaction& Transaction() { return *m_transaction; }

private:
    struct TField {
        std::string name;
        std::unique_ptr<TpDVXFieldInfo> info;
    };

    std::string m_dbName;
    std::string m_tableName;
    std::string m_primaryKey = kPrimaryKeyDeferred;
    std::vector<TField> m_fields;
    int m_formatVersion = 0;
    int m_repositoryVersion = 0;
    std::unique_ptr<TpDVXTransaction> m_transaction;
};

// The process-wide cache of table infos: at most one per table name (letter case and
// double quotes ignored) and database name. It hears when a database connects,
// disconnects or is destroyed (then the database's infos go).
class TpDVXTableInfoCollect : public TComponent {
public:
    TpDVXTableInfoCollect();
    ~TpDVXTableInfoCollect() override;

    // The info of table `tableName` in `database`, created and loaded at the first asking
    // (never null). Raises the server's errors of the loading; nothing is kept then.
    TpDVXTableInfo& GetTableInfo(TDVXDatabase* database, const std::string& tableName);
    // GetTableInfo, then FieldInfoByName; null when the table has no such column.
    TpDVXFieldInfo* GetFieldInfo(TDVXDatabase* database, const std::string& tableName,
                                 std::string_view fieldName);
    // Frees every table info.
    void ClearCache();
    // Frees the table infos whose database name is the database's DBName.
    void DropDatabase(TDVXDatabase* database);

    // The cached infos in key order (the key is the table name without double quotes,
    // trimmed; equal keys of several databases stand side by side).
    int Count() const { return static_cast<int>(m_tables.size()); }
    const std::string& Keys(int index) const;
    TpDVXTableInfo& Items(int index) const;
    // Takes an info under a key (the cache file adds what it reads).
    void Add(const std::string& key, std::unique_ptr<TpDVXTableInfo> info);
    void Delete(int index);
    // Every database name looked up so far, each once.
    const TStringList& DatabaseNames() const { return m_databaseNames; }

    // Whether a repository table exists: which 1 is DVX$FIELDS_INFO, 2 DVX$DATASETS_INFO.
    // Asked once per connection: what was found is forgotten when the database connects
    // or disconnects, when its DBName changes and when it is destroyed. Raises the
    // server's error when the question fails.
    bool RepositoryExists(TDVXDatabase* database, int which);

    // The cache file (pDVXDataInfo_CacheFile.cpp holds its layout). SaveToFile writes
    // every cached info to a temporary file renamed over `fileName`; it never raises, and
    // an old file stays whole when writing fails. LoadFromFile does nothing when the file
    // does not exist; otherwise it reads the whole file into a copy and only then
    // replaces the cache with it: a file that is not a cache file of version 3 (another
    // magic or version) leaves the cache empty; a truncated file, or one whose counts,
    // lengths or marks do not fit, raises EReadError and leaves the cache as it was.
    void SaveToFile(const std::string& fileName);
    void LoadFromFile(const std::string& fileName);
    // Checks the cache against connected `database` and drops what is stale; infos of
    // other databases are dropped too, since they cannot be checked here. With `accept`,
    // it alone decides per table (asked with the table name, accept starting false).
    // Without it, more than 10 infos are checked with two bulk queries (structure
    // versions of all relations, repository versions of all tables); otherwise, or once
    // fewer than 11 remain, each info by its own queries. The infos kept are bound to
    // the database. Raises the server's errors (what was dropped so far stays dropped).
    void ValidateCache(TDVXDatabase* database, const TpDVXAcceptCacheSchema& accept = {});

private:
    struct TEntry {
        std::string key;
        std::unique_ptr<TpDVXTableInfo> info;
    };
    struct TPresence {
        TDVXDatabase* database;
        std::string dbName;
        std::string digits;
    };

    void Watch(TDVXDatabase* database);
    void ConnectionChanged(TObject* sender);
    void DatabaseFreed(TObject* sender);
    void ForgetPresence(const TDVXDatabase* database);
    // Binds a kept info to the database it belongs to (its transaction committed first
    // when it is active on another one).
    void Bind(TpDVXTableInfo& info, TDVXDatabase* database);
    bool PassesSingleCheck(TpDVXTableInfo& info, TDVXDatabase* database);

    std::vector<TEntry> m_tables;
    TStringList m_databaseNames;
    std::vector<TPresence> m_presence;
    std::vector<TDVXDatabase*> m_watched;
    // The bulk validation's transaction, made at the first validation.
    std::unique_ptr<TpDVXTransaction> m_transaction;
};

// One DVX$DATASETS_INFO record.
class TpDataSetInfo : public TObject {
public:
    const std::string& DBName() const { return m_dbName; }
    void SetDBName(std::string name) { m_dbName = std::move(name); }
    TStringList& SelectSQL() { return m_selectSQL; }
    TStringList& InsertSQL() { return m_insertSQL; }
    TStringList& UpdateSQL() { return m_updateSQL; }
    TStringList& DeleteSQL() { return m_deleteSQL; }
    TStringList& RefreshSQL() { return m_refreshSQL; }
    const std::string& KeyField() const { return m_keyField; }
    void SetKeyField(std::string value) { m_keyField = std::move(value); }
    const std::string& NameGenerator() const { return m_nameGenerator; }
    void SetNameGenerator(std::string value) { m_nameGenerator = std::move(value); }
    const std::string& Description() const { return m_description; }
    void SetDescription(std::string value) { m_description = std::move(value); }

private:
    std::string m_dbName;
    TStringList m_selectSQL;
    TStringList m_insertSQL;
    TStringList m_updateSQL;
    TStringList m_deleteSQL;
    TStringList m_refreshSQL;
    std::string m_keyField;
    std::string m_nameGenerator;
    std::string m_description;
};

// What a repository record changes in a data set: its five statement texts (read and set
// through the data set's own accessors), the conditions of its select statement, its
// automatic modification settings and its description.
struct TDataSetInfoTarget {
    TSQLsOwner& sqls;
    const TConditions& selectConditions;
    TAutoUpdateOptions& autoUpdateOptions;
    std::function<void(const std::string& description)> setDescription;
};

// The process-wide cache of DVX$DATASETS_INFO records by data-set id and database name.
class TpDataSetInfoCollect : public TObject {
public:
    // The record of `dataSetId` in `database`, read at the first asking and kept (empty
    // texts when the table has no such row); null without a database or for id 0.
    // Raises Exception "Can't get info for <id>" CRLF "Database is not assigned" when the
    // database has no DBName, "Table DVX$DATASETS_INFO does not exist." without the
    // table, and the server's errors.
    TpDataSetInfo* GetDataSetInfo(TDVXDatabase* database, int dataSetId);
    // Copies the record of GetDataSetInfo into the data set (nothing without one): the
    // select text when the record has one that differs from the data set's and, while
    // the select's conditions are applied, from the text they were applied to; each
    // other text when the record has one that differs; then the generator setting
    // (SelectGenID when both key field and generator are named), KeyFields,
    // GeneratorName and the description. Raises as GetDataSetInfo.
    void ApplyDataSetInfo(TDVXDatabase* database, int dataSetId, const TDataSetInfoTarget& target);
    void Clear() { m_items.clear(); }

private:
    struct TEntry {
        int id;
        std::unique_ptr<TpDataSetInfo> info;
    };

    std::vector<TEntry> m_items;
};

// Stored procedures by name with a parameter text each, for programs that keep them; the
// library itself fills nothing here.
class TpStoredProcCollect : public TObject {
public:
    TpStoredProcCollect();

    // Sorted, a name added twice is kept once.
    TStringList& Names() { return m_names; }
    TStringList& ParamTexts() { return m_paramTexts; }

private:
    TStringList m_names;
    TStringList m_paramTexts;
};

TpDVXTableInfoCollect& TableInfoCollect();
TpDataSetInfoCollect& DataSetInfoCollect();
TpStoredProcCollect& StoredProcCollect();

// TableInfoCollect().RepositoryExists.
bool RepositoryExists(TDVXDatabase* database, int which);
// Adds the version generator, the DVX$VERSION and DISPLAY_WIDTH columns and the two
// triggers that stamp the version to an old DVX$FIELDS_INFO, each step ignoring its
// error (what exists stays), then commits `transaction` retaining (starting it first
// when inactive).
void UpgradeRepository(TDVXTransaction& transaction);
// The primary key text of `tableName` read in `transaction` (started when inactive);
// kPrimaryKeyDeferred without a transaction or a default database.
std::string LoadPrimaryKey(const std::string& tableName, TDVXTransaction* transaction);
// The structure version of a table (RDB$FORMAT) or view (RDB$RELATION_ID) read in
// `transaction` (started when inactive); 0 when no relation has the name. Raises the
// server's error.
int LoadFormatVersion(const std::string& tableName, TDVXTransaction& transaction);
// The largest DVX$VERSION of the table's repository rows (0 when none); nullopt when the
// question fails, after upgrading a repository that lacks the version column.
std::optional<int> LoadRepositoryVersion(const std::string& tableName,
                                         TDVXTransaction& transaction);

// The metadata cache file as TpDVXDatabase uses it (its DVXLoadSchemaCacheHook and
// DVXSaveSchemaCacheHook). Loading, at connect: the file is read (a damaged file is
// ignored: the cache stays as it was), the cache is validated against the database
// with its OnAcceptCacheSchema, and written back, which replaces a damaged file. When
// validation fails the cache is emptied (everything is read again from the server) and
// the file left alone. Neither raises. Saving writes the whole cache; an empty file name
// saves nothing.
void LoadSchemaCacheFile(TpDVXDatabase& database, const std::string& fileName);
void SaveSchemaCacheFile(TpDVXDatabase& database, const std::string& fileName);
