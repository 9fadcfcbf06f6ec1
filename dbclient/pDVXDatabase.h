// The connection and transaction classes that programs place: TpDVXDatabase (login
// event, aliases kept in the per-user settings store, the metadata cache file, handling
// of a lost connection with a timer that reconnects, database-wide transaction events)
// and TpDVXTransaction (parameter presets, a start that is harmless when active, events
// around start, end and statement execution).
//
// Seams:
// - DVXLoadSchemaCacheHook / DVXSaveSchemaCacheHook: the metadata cache's file; they start
//   as LoadSchemaCacheFile / SaveSchemaCacheFile (pDVXDataInfo.h).
// - DVXTerminateApplicationHook / DVXShowMessageHook: ending the program's main loop and
//   showing a message (the GUI installs them; without them nothing is ended or shown).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "dbclient/DVXDatabase.h"
#include "dbclient/DVXQuery.h"
#include "dbclient/pDVXProps.h"

class EDVXError;
class TpDVXDatabase;
class TTimer;

// What happens when the server no longer answers.
enum TOnLostConnectActions {
    laTerminateApp, // marked closed, and the program's main loop ends
    laCloseConnect, // marked closed
    laIgnore,       // nothing: the database still counts as connected
    laWaitRestore,  // marked closed, and the restore timer tries to reconnect
};

// Parameter presets of a TpDVXTransaction.
enum TTPBMode {
    tpbDefault,        // TRParams as set
    tpbReadCommitted,  // write, nowait, rec_version, read_committed
    tpbRepeatableRead, // write, nowait, concurrency
};

// Before connecting; setting doConnect false cancels the connect silently.
using TDVXLoginEvent =
    std::function<void(TpDVXDatabase* database, TStrings& loginParams, bool& doConnect)>;
// The connection is lost (or a reconnect failed); the handler may change `actions`.
using TDVXLostConnectEvent = std::function<void(TpDVXDatabase* database, const EDVXError& e,
                                                TOnLostConnectActions& actions)>;
using TDVXRestoreConnectEvent = std::function<void()>;
// Around the end of a transaction.
using TEndTrEvent =
    std::function<void(TDVXTransaction* endingTR, TTransactionAction action, bool force)>;
// Whether a cached description of a database object may be used.
using TpDVXAcceptCacheSchema = std::function<void(const std::string& objName, bool& accept)>;
// Before and after a statement of the transaction executes, with the statement's kind.
using TOnSQLExecute = std::function<void(TDVXQuery* query, TDVXSQLTypes sqlType)>;

// The metadata cache's file operations for `database` and `fileName`: load (validating
// the cache against the connected database, asking OnAcceptCacheSchema per object, then
// saving it back), and save.
using TDVXSchemaCacheFileHook =
    std::function<void(TpDVXDatabase& database, const std::string& fileName)>;
extern TDVXSchemaCacheFileHook DVXLoadSchemaCacheHook;
extern TDVXSchemaCacheFileHook DVXSaveSchemaCacheHook;

extern std::function<void()> DVXTerminateApplicationHook;
extern std::function<void(const std::string& text)> DVXShowMessageHook;

// Where aliases are kept in the settings store: one key per alias below it.
inline constexpr const char* kAliasesKey = "Software\\RUVU_Software\\Aliases";

class TpDVXDatabase : public TDVXDatabase {
public:
    explicit TpDVXDatabase(TComponent* owner = nullptr);
    ~TpDVXDatabase() override;

    // Nothing when connected. OnLogin may cancel the connect silently (the database
    // stays closed, nothing is raised). After connecting: the metadata cache file is
    // loaded (CacheSchemaOptions.AutoLoadFromFile, when the file exists), the alias is
    // saved (SaveDBParams with an AliasName), and a running restore timer stops.
    void Open() override;
    // Saves the metadata cache file (AutoSaveToFile), then disconnects when the server
    // still answers; when it does not, the lost-connection handling runs instead (action
    // laCloseConnect unless OnLostConnect changes it; a forced close always ends marked
    // closed). Nothing on a database that is not connected.
    void InternalClose(bool force) override;

    // False when not connected; otherwise asks the server, and when that fails runs the
    // lost-connection handling with `defaultAction` and answers false.
    bool CheckConnection(TOnLostConnectActions defaultAction = laCloseConnect);

    // A named connection in the settings store. Setting it raises client error 13 when
    // connected (outside loading); a non-empty name is read at once.
    const std::string& AliasName() const { return m_aliasName; }
    void SetAliasName(const std::string& name);
    // Save the alias after every connect (default true).
    bool SaveDBParams() const { return m_saveDBParams; }
    void SetSaveDBParams(bool save) { m_saveDBParams = save; }
    // The restore timer's interval in milliseconds (default 30000; 0 never retries).
    unsigned WaitForRestoreConnect() const;
    void SetWaitForRestoreConnect(unsigned milliseconds);
    bool RestoreTimerEnabled() const;
    TCacheSchemaOptions& CacheSchemaOptions() { return m_cacheSchemaOptions; }

    // Reads the alias key: false (and nothing changed) when it does not exist or has no
    // "Database Name". Otherwise each present, non-empty value is applied: DBName, the
    // user_name, lc_ctype and sql_role_name lines, and SQLDialect (a value that is no
    // number counts as absent; an invalid number raises client error 61).
    virtual bool ReadAliasFromRegistry();
    // Writes DBName, the user name, character set and role lines and SQLDialect to the
    // alias key, creating it. The password is never stored.
    virtual void SaveAliasToRegistry();

    // Calls OnLostConnect, then acts as `actions` says (see TOnLostConnectActions).
    // Marking closed drops the connection without a server call: statements are told
    // (TDVXBase::OnConnectionLost), and every active transaction ends as a forced
    // rollback without a server call, its clients told as for any rollback.
    virtual void DoLostConnect(const EDVXError& e, TOnLostConnectActions& actions);
    virtual void DoErrorRestoreConnect(const EDVXError& e, TOnLostConnectActions& actions);
    virtual void DoAfterRestoreConnect();

    TDVXLoginEvent OnLogin;
    TDVXLostConnectEvent OnLostConnect;
    // A reconnect of the restore timer failed; actions start as laIgnore (try again at the
    // next tick); laTerminateApp shows the error and ends the program's main loop.
    TDVXLostConnectEvent OnErrorRestoreConnect;
    TDVXRestoreConnectEvent AfterRestoreConnect;
    // Around the start and end of every TpDVXTransaction whose default database this is.
    TNotifyEvent BeforeStartTransaction;
    TNotifyEvent AfterStartTransaction;
    TEndTrEvent BeforeEndTransaction;
    TEndTrEvent AfterEndTransaction;
    TpDVXAcceptCacheSchema OnAcceptCacheSchema;

private:
    void MarkClosed() noexcept;
    void RestoreTick(TObject* sender);

    std::unique_ptr<TTimer> m_restoreTimer;
    std::string m_aliasName;
    bool m_saveDBParams = true;
    TCacheSchemaOptions m_cacheSchemaOptions;
};

class TpDVXTransaction : public TDVXTransaction {
public:
    explicit TpDVXTransaction(TComponent* owner = nullptr);
    ~TpDVXTransaction() override;

    // Nothing when active. Otherwise TRParams take the TPBMode preset, then: the default
    // database's BeforeStartTransaction (when it is a TpDVXDatabase), BeforeStart, the
    // start, AfterStart, the database's AfterStartTransaction.
    void StartTransaction() override;
    // The database's BeforeEndTransaction, BeforeEnd, the end, AfterEnd, the database's
    // AfterEndTransaction; an end that raises skips the After events.
    void EndTransaction(TTransactionAction action, bool force) override;
    // Kind 0: BeforeSQLExecute; kind 1: AfterSQLExecute.
    void DoOnSQLExec(TDVXQuery* query, int kind) override;

    TTPBMode TPBMode() const { return m_tpbMode; }
    void SetTPBMode(TTPBMode mode) { m_tpbMode = mode; }
    // A named kind of transaction (default "NoUserKind"); no effect at run time.
    const std::string& UserKindTransaction() const { return m_userKindTransaction; }
    void SetUserKindTransaction(std::string kind) { m_userKindTransaction = std::move(kind); }

    TNotifyEvent BeforeStart;
    TNotifyEvent AfterStart;
    TEndTrEvent BeforeEnd;
    TEndTrEvent AfterEnd;
    TOnSQLExecute BeforeSQLExecute;
    TOnSQLExecute AfterSQLExecute;

private:
    TpDVXDatabase* Database() const;

    TTPBMode m_tpbMode = tpbReadCommitted;
    std::string m_userKindTransaction = "NoUserKind";
};
