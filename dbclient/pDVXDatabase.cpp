// TpDVXDatabase: login event, aliases, the metadata cache file and lost connections.
#include "dbclient/pDVXDatabase.h"

#include <filesystem>

#include "dbclient/RegUtils.h"
#include "dbclient/dvx.h"
#include "dbclient/pDVXDataInfo.h"
#include "platform/core/FileNameText.h"
#include "platform/core/NumberText.h"
#include "platform/core/Timer.h"

TDVXSchemaCacheFileHook DVXLoadSchemaCacheHook = LoadSchemaCacheFile;
TDVXSchemaCacheFileHook DVXSaveSchemaCacheHook = SaveSchemaCacheFile;
std::function<void()> DVXTerminateApplicationHook;
std::function<void(const std::string& text)> DVXShowMessageHook;

namespace {

constexpr unsigned kDefaultRestoreInterval = 30000;

// The values of an alias key, in the order ReadAliasFromRegistry reads them.
const std::vector<std::string> kAliasValues = {"Database Name", "user_name", "lc_ctype",
                                               "sql_role_name", "SQL_DIALECT"};

void TerminateApplication() {
    if (DVXTerminateApplicationHook) {
        DVXTerminateApplicationHook();
    }
}

// True and the value when the cell of RegReadValues' row 1 says the value is there.
bool PresentValue(const Variant& values, int column, Variant& value) {
    Variant present = VarArrayGet(values, {1, column});
    if (present.VarType() != varBoolean || !present.AsBoolean()) {
        return false;
    }
    value = VarArrayGet(values, {0, column});
    return true;
}

} // namespace

TpDVXDatabase::TpDVXDatabase(TComponent* owner) : TDVXDatabase(owner) {
    m_restoreTimer = std::make_unique<TTimer>();
    m_restoreTimer->SetEnabled(false);
    m_restoreTimer->SetInterval(kDefaultRestoreInterval);
    m_restoreTimer->OnTimer = [this](TObject* sender) { RestoreTick(sender); };
}

TpDVXDatabase::~TpDVXDatabase() {
    Destroying();
    m_restoreTimer->SetEnabled(false);
    // The base class closes too, but only this class's close saves the cache file and
    // notices a lost connection; its transaction commit comes first, as there.
    if (InternalTransaction().Active()) {
        try {
            InternalTransaction().Commit();
        } catch (...) {
            // The forced close below ends it.
        }
    }
    ForceClose();
}

void TpDVXDatabase::Open() {
    if (Connected()) {
        return;
    }
    bool doConnect = true;
    if (OnLogin) {
        OnLogin(this, DBParams(), doConnect);
    }
    if (!doConnect) {
        return;
    }
    TDVXDatabase::Open();
    // Connected again by whatever means: a restore timer still running would reopen the
    // connection after a later deliberate close.
    m_restoreTimer->SetEnabled(false);
    const std::string& cacheFile = m_cacheSchemaOptions.LocalCacheFile();
    // A cache file that cannot even be looked at (a share that is down) counts as none.
    std::error_code unreadable;
    if (m_cacheSchemaOptions.AutoLoadFromFile() && !IsDesigning() && DVXLoadSchemaCacheHook &&
        !cacheFile.empty() && std::filesystem::exists(AnsiToFileName(cacheFile), unreadable)) {
        DVXLoadSchemaCacheHook(*this, cacheFile);
    }
    if (m_saveDBParams && !m_aliasName.empty()) {
        SaveAliasToRegistry();
    }
}

void TpDVXDatabase::InternalClose(bool force) {
    if (m_cacheSchemaOptions.AutoSaveToFile() && !IsDesigning() && DVXSaveSchemaCacheHook) {
        try {
            DVXSaveSchemaCacheHook(*this, m_cacheSchemaOptions.LocalCacheFile());
        } catch (...) {
            if (!force) {
                throw;
            }
        }
    }
    if (!Connected()) {
        return;
    }
    if (CheckConnection(laCloseConnect)) {
        TDVXDatabase::InternalClose(force);
    } else if (force && Connected()) {
        // OnLostConnect chose to ignore the loss, but a forced close always ends closed.
        MarkClosed();
    }
}

bool TpDVXDatabase::CheckConnection(TOnLostConnectActions defaultAction) {
    if (!Connected()) {
        return false;
    }
    try {
        Ping();
        return true;
    } catch (const EDVXError& e) {
        TOnLostConnectActions actions = defaultAction;
        DoLostConnect(e, actions);
        return false;
    }
}

void TpDVXDatabase::DoLostConnect(const EDVXError& e, TOnLostConnectActions& actions) {
    if (OnLostConnect) {
        OnLostConnect(this, e, actions);
    }
    switch (actions) {
    case laTerminateApp:
        MarkClosed();
        TerminateApplication();
        break;
    case laCloseConnect:
        MarkClosed();
        break;
    case laWaitRestore:
        MarkClosed();
        m_restoreTimer->SetEnabled(true);
        break;
    case laIgnore:
        break;
    }
}

void TpDVXDatabase::DoErrorRestoreConnect(const EDVXError& e, TOnLostConnectActions& actions) {
    if (OnErrorRestoreConnect) {
        OnErrorRestoreConnect(this, e, actions);
    }
}

void TpDVXDatabase::DoAfterRestoreConnect() {
    if (AfterRestoreConnect) {
        AfterRestoreConnect();
    }
}

void TpDVXDatabase::MarkClosed() noexcept {
    // The server is gone: nothing here may call it.
    ForgetHandle();
    NotifyClients(&TDVXBase::OnConnectionLost, true);
    std::vector<TDVXTransaction*> transactions;
    for (int i = 0; i < TransactionCount(); ++i) {
        if (TDVXTransaction* transaction = Transactions(i)) {
            transactions.push_back(transaction);
        }
    }
    for (TDVXTransaction* transaction : transactions) {
        if (FindTransaction(transaction) < 0 || !transaction->Active()) {
            continue;
        }
        // The server committed nothing, so clients hear of a rollback; the shared handle
        // makes the end drop the handle without a server call.
        try {
            transaction->SetHandleIsShared(true);
            transaction->EndTransaction(TARollback, true);
        } catch (...) {
            // Forced: the transaction has ended whatever a listener raised.
        }
    }
}

void TpDVXDatabase::RestoreTick(TObject*) {
    if (Connected()) {
        return;
    }
    try {
        SetConnected(true);
    } catch (const EDVXError& e) {
        TOnLostConnectActions actions = laIgnore;
        DoErrorRestoreConnect(e, actions);
        if (actions == laTerminateApp) {
            m_restoreTimer->SetEnabled(false);
            if (DVXShowMessageHook) {
                DVXShowMessageHook(e.Message());
            }
            TerminateApplication();
        }
        return;
    }
    if (Connected()) {
        m_restoreTimer->SetEnabled(false);
        DoAfterRestoreConnect();
    }
}

unsigned TpDVXDatabase::WaitForRestoreConnect() const {
    return m_restoreTimer->Interval();
}

void TpDVXDatabase::SetWaitForRestoreConnect(unsigned milliseconds) {
    m_restoreTimer->SetInterval(milliseconds);
}

bool TpDVXDatabase::RestoreTimerEnabled() const {
    return m_restoreTimer->Enabled();
}

void TpDVXDatabase::SetAliasName(const std::string& name) {
    if (!IsLoading()) {
        CheckInactive();
    }
    m_aliasName = name;
    if (!name.empty()) {
        ReadAliasFromRegistry();
    }
}

bool TpDVXDatabase::ReadAliasFromRegistry() {
    Variant values = RegReadValues(std::string(kAliasesKey) + "\\" + m_aliasName, kAliasValues);
    Variant value;
    if (!VarIsArray(values) || !PresentValue(values, 0, value)) {
        return false;
    }
    SetDBName(value.AsString());
    const int codes[] = {isc_dpb_user_name, isc_dpb_lc_ctype, isc_dpb_sql_role_name};
    for (int i = 0; i < 3; ++i) {
        if (PresentValue(values, i + 1, value)) {
            WriteDBParam(codes[i], value.AsString());
        }
    }
    std::int32_t dialect = 0;
    if (PresentValue(values, 4, value) && TryStrToInt(value.AsString(), dialect)) {
        SetSQLDialect(dialect);
    }
    return true;
}

void TpDVXDatabase::SaveAliasToRegistry() {
    RegWriteValues(std::string(kAliasesKey) + "\\" + m_aliasName, kAliasValues,
                   {Variant(DBName()), Variant(ReadDBParam(isc_dpb_user_name)),
                    Variant(ReadDBParam(isc_dpb_lc_ctype)),
                    Variant(ReadDBParam(isc_dpb_sql_role_name)),
                    Variant(std::to_string(SQLDialect()))});
}
