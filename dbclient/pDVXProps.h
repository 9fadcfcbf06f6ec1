// The option sets shared by the database, the statements and the data sets, and the
// small holder classes that group their settings: statement texts of a data set, display
// formats, automatic modification statements, connection parameters and their named
// view, the metadata cache file, and named WHERE conditions (TConditions).
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/Set.h"
#include "platform/core/Strings.h"

class TDVXDatabase;

// Data-set options (stored as 16 bits; bit n is the value n).
enum TpDVXDsOption {
    poTrimCharFields,
    poRefreshAfterPost,
    poRefreshDeletedRecord,
    poStartTransaction,
    poAutoFormatFields,
    poProtectedEdit,
    poKeepSorting,
    poPersistentSorting,
    poAllowChangeSqls,
    poVisibleRecno,
    poNoForceIsNull,
};
using TpDVXDsOptions = TSet<TpDVXDsOption, std::uint16_t>;

// Field preparation options of a data set (stored as 8 bits).
enum TpPrepareOption {
    pfSetRequiredFields,
    pfSetReadOnlyFields,
    pfImportDefaultValues,
    psUseBooleanField,
    psSQLINT64ToBCD,
    psApplyRepositary,
    psGetOrderInfo,
    psAskRecordCount,
};
using TpPrepareOptions = TSet<TpPrepareOption, std::uint8_t>;

// Statement options (one byte).
enum TpDVXQueryOption {
    qoStartTransaction,
    qoAutoCommit,
    qoTrimCharFields,
    qoNoForceIsNull,
};
using TpDVXQueryOptions = TSet<TpDVXQueryOption, std::uint8_t>;

// When a detail data set follows its master.
enum TDetailCondition {
    dcForceOpen,
    dcForceMasterRefresh,
    dcWaitEndMasterScroll,
};
using TDetailConditions = TSet<TDetailCondition, std::uint8_t>;

// When a new row's key takes the next generator value.
enum TWhenGetGenID { wgNever, wgOnNewRecord, wgBeforePost };

// The five statement texts of a data set, as TSQLs shows them.
enum class TSQLKind { Select, Insert, Update, Delete, Refresh };

// What TSQLs needs of its data set: the data set's own getter and setter of each text.
class TSQLsOwner {
public:
    virtual TStrings& SQLText(TSQLKind kind) = 0;
    virtual void SetSQLText(TSQLKind kind, const TStrings& lines) = 0;

protected:
    ~TSQLsOwner() = default;
};

// The five texts of a data set as one group; every call goes to the data set.
class TSQLs : public TObject {
public:
    explicit TSQLs(TSQLsOwner& owner) : m_owner(owner) {}

    TStrings& SelectSQL() { return m_owner.SQLText(TSQLKind::Select); }
    void SetSelectSQL(const TStrings& lines) { m_owner.SetSQLText(TSQLKind::Select, lines); }
    TStrings& InsertSQL() { return m_owner.SQLText(TSQLKind::Insert); }
    void SetInsertSQL(const TStrings& lines) { m_owner.SetSQLText(TSQLKind::Insert, lines); }
    TStrings& UpdateSQL() { return m_owner.SQLText(TSQLKind::Update); }
    void SetUpdateSQL(const TStrings& lines) { m_owner.SetSQLText(TSQLKind::Update, lines); }
    TStrings& DeleteSQL() { return m_owner.SQLText(TSQLKind::Delete); }
    void SetDeleteSQL(const TStrings& lines) { m_owner.SetSQLText(TSQLKind::Delete, lines); }
    TStrings& RefreshSQL() { return m_owner.SQLText(TSQLKind::Refresh); }
    void SetRefreshSQL(const TStrings& lines) { m_owner.SetSQLText(TSQLKind::Refresh, lines); }

private:
    TSQLsOwner& m_owner;
};

// Default display formats of a data set's fields. The date and time formats start as
// the process-wide FormatSettings' at construction.
class TFormatFields : public TObject {
public:
    TFormatFields();

    const std::string& DateTimeDisplayFormat() const { return m_dateTimeDisplayFormat; }
    void SetDateTimeDisplayFormat(std::string format) {
        m_dateTimeDisplayFormat = std::move(format);
    }
    const std::string& DisplayFormatDate() const { return m_displayFormatDate; }
    void SetDisplayFormatDate(std::string format) { m_displayFormatDate = std::move(format); }
    const std::string& DisplayFormatTime() const { return m_displayFormatTime; }
    void SetDisplayFormatTime(std::string format) { m_displayFormatTime = std::move(format); }
    const std::string& NumericDisplayFormat() const { return m_numericDisplayFormat; }
    void SetNumericDisplayFormat(std::string format) { m_numericDisplayFormat = std::move(format); }
    const std::string& NumericEditFormat() const { return m_numericEditFormat; }
    void SetNumericEditFormat(std::string format) { m_numericEditFormat = std::move(format); }

private:
    std::string m_dateTimeDisplayFormat;
    std::string m_displayFormatDate;
    std::string m_displayFormatTime;
    std::string m_numericDisplayFormat = "#,##0.";
    std::string m_numericEditFormat = "0.";
};

// The generator name made from a table name: prefix + table + suffix.
inline constexpr const char* kGeneratorPrefix = "GEN_";
inline constexpr const char* kGeneratorSuffix = "_ID";

// Settings of the statements a data set generates for itself.
class TAutoUpdateOptions : public TObject {
public:
    const std::string& UpdateTableName() const { return m_updateTableName; }
    // An empty GeneratorName becomes GEN_<name>_ID.
    void SetUpdateTableName(const std::string& name);
    // ";"-separated key field names (for the generator: the one key field).
    const std::string& KeyFields() const { return m_keyFields; }
    void SetKeyFields(std::string fields) { m_keyFields = std::move(fields); }
    bool AutoReWriteSqls() const { return m_autoReWriteSqls; }
    void SetAutoReWriteSqls(bool value) { m_autoReWriteSqls = value; }
    bool CanChangeSQLs() const { return m_canChangeSQLs; }
    void SetCanChangeSQLs(bool value) { m_canChangeSQLs = value; }
    const std::string& GeneratorName() const { return m_generatorName; }
    void SetGeneratorName(std::string name) { m_generatorName = std::move(name); }
    bool UpdateOnlyModifiedFields() const { return m_updateOnlyModifiedFields; }
    void SetUpdateOnlyModifiedFields(bool value) { m_updateOnlyModifiedFields = value; }
    TWhenGetGenID WhenGetGenID() const { return m_whenGetGenID; }
    void SetWhenGetGenID(TWhenGetGenID value) { m_whenGetGenID = value; }

    // Whether the key gets a generator value at all. Setting false means wgNever;
    // setting true chooses wgBeforePost only when the value was wgNever.
    bool SelectGenID() const { return m_whenGetGenID != wgNever; }
    void SetSelectGenID(bool value);

    // The two settings older versions stored instead of WhenGetGenID (read, never
    // written): SelectGenID, then GenBeforePost.
    void ReadLegacySelectGenID(bool value);
    void ReadLegacyGenBeforePost(bool value);

private:
    std::string m_updateTableName;
    std::string m_keyFields;
    bool m_autoReWriteSqls = false;
    bool m_canChangeSQLs = false;
    std::string m_generatorName;
    bool m_updateOnlyModifiedFields = false;
    TWhenGetGenID m_whenGetGenID = wgNever;
    bool m_legacySelectGenID = false;
    bool m_legacyGenBeforePost = true;
};

// Four connection parameters as named values, each a view on one line of a database's
// DBParams: reading gives the line's value ("" when absent, or without a list); writing
// sets or adds the line, and an empty value deletes it. Changing them on a connected
// database raises client error 13, as any change of DBParams does.
class TConnectParams : public TObject {
public:
    // `params`: the database's DBParams (not owned); null when the owner is no database.
    explicit TConnectParams(TStrings* params) : m_params(params) {}

    std::string UserName() const;
    void SetUserName(const std::string& value);
    std::string Password() const;
    void SetPassword(const std::string& value);
    std::string RoleName() const;
    void SetRoleName(const std::string& value);
    // The lc_ctype item.
    std::string CharSet() const;
    void SetCharSet(const std::string& value);

private:
    std::string Read(int code) const;
    void Write(int code, const std::string& value);

    TStrings* m_params;
};

// Where a database keeps its metadata cache between sessions.
class TCacheSchemaOptions : public TObject {
public:
    const std::string& LocalCacheFile() const { return m_localCacheFile; }
    void SetLocalCacheFile(std::string fileName) { m_localCacheFile = std::move(fileName); }
    bool AutoSaveToFile() const { return m_autoSaveToFile; }
    void SetAutoSaveToFile(bool value) { m_autoSaveToFile = value; }
    bool AutoLoadFromFile() const { return m_autoLoadFromFile; }
    void SetAutoLoadFromFile(bool value) { m_autoLoadFromFile = value; }

private:
    std::string m_localCacheFile;
    bool m_autoSaveToFile = false;
    bool m_autoLoadFromFile = false;
};

// The connection parameter lines (name=value) of a database.
class TDBParams : public TStringList {
public:
    // `database`: the owner (not owned); null for a list on its own.
    explicit TDBParams(TDVXDatabase* database) : m_database(database) {}

    TDVXDatabase* Database() const { return m_database; }
    // The lines to keep in stored settings: all of them, except that with the owner's
    // ddoNotSavePassword the password lines are left out. The list itself is untouched.
    void StoredLines(TStrings& lines) const;

private:
    TDVXDatabase* m_database;
};

// What a statement offers its TConditions; the statement class implements it.
//
// The statement also tells its conditions of every change of its text before it happens
// (TConditions::SQLChanging), so that conditions applied to an old text are forgotten.
class TConditionsStatement {
public:
    // The statement's text as written.
    virtual TStrings& SQL() = 0;
    // Text changes between these two are not parsed; the matching EndSQLUpdate parses
    // the final text once.
    virtual void BeginSQLUpdate() = 0;
    virtual void EndSQLUpdate() = 0;

protected:
    ~TConditionsStatement() = default;
};

class TConditions;

// The switch of one named condition. Owned by the list whose line it belongs to;
// deleting it removes its line.
class TCondition : public TObject {
public:
    TCondition() = default;
    TCondition(const TCondition&) = delete;
    TCondition& operator=(const TCondition&) = delete;
    ~TCondition() override;

    TConditions* Owner() const { return m_owner; }
    bool Enabled() const { return m_enabled; }
    // A change clears the owner's applied state (the SQL stays until the next Apply).
    void SetEnabled(bool enabled);

private:
    friend class TConditions;

    TConditions* m_owner = nullptr;
    bool m_enabled = false;
};

// Named WHERE conditions of a statement: each line is name=condition, each line's object
// its TCondition (owned). Apply folds the enabled conditions into the statement's main
// WHERE; CancelApply brings back the text as it was before.
class TConditions : public TStringList {
public:
    explicit TConditions(TConditionsStatement& statement) : m_statement(statement) {}
    TConditions(const TConditions&) = delete;
    TConditions& operator=(const TConditions&) = delete;
    ~TConditions() override;

    // Every line gets a new TCondition (disabled).
    int Add(const std::string& s) override;
    // Accepts a TCondition that belongs to no list (the list takes it over) or null (a
    // new one is made); answers -1 and adds nothing for any other object.
    int AddObject(const std::string& s, TObject* object) override;
    // As AddObject; other objects raise EStringListError.
    void InsertObject(int index, const std::string& s, TObject* object) override;
    // Writing the line at index Count appends it.
    void Put(int index, const std::string& s) override;
    // Replaces the line's condition (deleting the old one) by a TCondition that belongs
    // to no list; other objects raise EStringListError.
    void PutObject(int index, TObject* object) override;
    // Delete and Clear delete the lines' conditions.
    void Delete(int index) override;
    void Clear() override;
    // Copies the lines; from another TConditions also the Enabled switches.
    void Assign(const TStrings& other) override;

    // The line's condition, null outside 0..Count-1.
    TCondition* Condition(int index) const;

    // Adds the enabled, non-blank conditions to the statement's main WHERE, each in
    // brackets and joined by "and"; an existing condition is bracketed first. Starts
    // from the text before the last Apply, so applying again does not stack.
    void Apply();
    // Restores the text before Apply (when one was kept).
    void CancelApply();
    // True from Apply until an Enabled switch changes, CancelApply, or a change of the
    // statement's text by anything else.
    bool Applied() const { return m_applied; }
    // The statement's text before the conditions were applied ("" when none is kept).
    const std::string& PrimarySQL() const { return m_primarySQL; }
    // The enabled conditions as Apply adds them: "(c1)" CRLF CRLF " and (c2)" CRLF.
    std::string JoinedConditions() const;

    // Called by the statement before its text changes: unless Apply itself is rewriting
    // the text, the applied state and the kept text are dropped.
    void SQLChanging();

    // The Enabled switches as stored: "[" + 0/1 per line, separated by "," + "]".
    // Stored only when at least one is on (StoreEnabled).
    std::string EnabledText() const;
    bool StoreEnabled() const;
    // Reads the switches back: the characters at positions 2, 4, 6 ... (1-based) are
    // those of lines 0, 1, 2 ..., "1" for on; lines beyond the text stay as they are.
    void ReadEnabledText(const std::string& text);

private:
    friend class TCondition;

    // A condition the list may take over: null, or a TCondition of no list.
    static bool CanAdopt(const TObject* object);
    // Removes the line of a condition being deleted by someone else.
    void ConditionDestroyed(TCondition* condition);
    static void Release(TCondition* condition);

    TConditionsStatement& m_statement;
    bool m_applied = false;
    std::string m_primarySQL;
    bool m_applying = false;
};
