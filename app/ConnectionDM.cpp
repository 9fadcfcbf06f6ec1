#include "app/ConnectionDM.h"

#include "app/Unit2Settings.h"
#include "app/import/LogConnection.h"
#include "dbclient/StdFuncs.h"
#include "dbclient/dvx.h"
#include "platform/core/AnsiText.h"
#include "platform/core/FileNameText.h"
#include "platform/gui/Application.h"
#include "platform/gui/Dialogs.h"

TdmConnection* dmConnection = nullptr;

namespace {

// The name the client library gets: a path with a host ("srv:d:/db/x.fdb") is the
// server's business and passes unchanged; a local file is named as the file system
// names it.
std::string ConnectionName(const std::string& basePath) {
    return IsLocalDatabaseName(basePath) ? AnsiToFileName(basePath) : basePath;
}

// What the user is told first about the failure being handled: a file that another copy of
// the program (or another program) holds open is there, so it is not said to be missing. The
// embedded engine opens a file for one process at a time; copies share a server's database.
std::string FailureHeadline(const std::string& basePath) {
    bool held = false;
    try {
        throw;
    } catch (const EDVXError& e) {
        held = IsDatabaseHeldElsewhere(e);
    } catch (...) {
    }
    if (held) {
        return Utf8ToAnsi("База данных ") + basePath +
               Utf8ToAnsi(" открыта другой копией программы или другой программой: закройте её "
                          "или работайте с базой данных через сервер Firebird");
    }
    return Utf8ToAnsi("Не найден файл базы данных ") + basePath;
}

// The reason of the failure being handled as the client library words it, without the
// component name it starts with, one line per server line; file names in it are in the
// file system's encoding.
std::string FailureReason(const TComponent* database) {
    std::string text;
    try {
        throw;
    } catch (const Exception& e) {
        text = e.Message();
    } catch (const std::exception& e) {
        text = e.what();
    } catch (...) {
        text = "Unknown exception";
    }
    const std::string prefix = FullComponentName(database) + ":\r\n";
    if (text.starts_with(prefix)) {
        text.erase(0, prefix.size());
    }
    std::string lines;
    for (char c : text) {
        if (c != '\r') {
            lines += c;
        }
    }
    while (!lines.empty() && lines.back() == '\n') {
        lines.pop_back();
    }
    return FileNameToAnsi(lines);
}

} // namespace

TdmConnection::TdmConnection(TComponent* owner, TConnectionActions actions)
    : TComponent(owner), m_actions(std::move(actions)) {
    SetName("dmConnection");

    dDatabase = new TpDVXDatabase(this);
    dDatabase->SetName("dDatabase");
    ibtTransaction = new TpDVXTransaction(this);
    ibtTransaction->SetName("ibtTransaction");

    // The name, the connection's parameters and the password come from the INI file, in
    // DataModuleCreate.
    dDatabase->SetDefaultTransaction(ibtTransaction);
    dDatabase->SetTimeout(0);
    dDatabase->SetDesignDBOptions(0);
    dDatabase->SetSaveDBParams(false);
    dDatabase->SetWaitForRestoreConnect(0);

    ibtTransaction->SetDefaultDatabase(dDatabase);
    ibtTransaction->SetTimeoutAction(TACommit);
    TStringList trParams;
    trParams.Add("read");
    trParams.Add("nowait");
    trParams.Add("rec_version");
    trParams.Add("read_committed");
    ibtTransaction->SetTRParams(trParams);
    ibtTransaction->SetTPBMode(tpbDefault);
    ibtTransaction->SetUserKindTransaction("ReadOnlyCommited");

    // The windows' statements and transactions work on this connection from now on.
    if (m_actions.BindDatabase) {
        m_actions.BindDatabase(dDatabase);
    }
    DataModuleCreate();
}

TdmConnection::~TdmConnection() {
    if (m_actions.StopImport) {
        m_actions.StopImport();
    }
}

void TdmConnection::DataModuleCreate() {
    const std::string basePath = ReadBasePath();
    SetLogConnection(*dDatabase, ConnectionName(basePath));
    dDatabase->ConnectParams().SetPassword(ReadPassword());
    try {
        dDatabase->SetConnected(true);
    } catch (...) {
        // Whatever went wrong, the user's remedy is in the settings; the server's reason
        // tells which (a wrong password, a file that another program holds).
        ShowMessage(FailureHeadline(basePath) + "\n" + FailureReason(dDatabase));
        if (m_actions.ShowSettings) {
            m_actions.ShowSettings();
        }
        if (Application != nullptr) {
            Application->Terminate();
        }
        return;
    }
    if (m_actions.RecoverImport) {
        m_actions.RecoverImport();
    }
}
