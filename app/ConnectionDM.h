// The connection data module: the program's one database connection and its default
// transaction, opened at start-up on the database the INI file names.
#pragma once

#include <functional>

#include "dbclient/pDVXDatabase.h"

// What the data module does to the program's windows, handed over by the start-up
// (Startup.h); an empty action is left out.
struct TConnectionActions {
    // Binds the windows' statements, data sets and transactions to the database, before
    // it connects.
    std::function<void(TDVXDatabase* database)> BindDatabase;
    // Shows the settings window modally, after a failed connection.
    std::function<void()> ShowSettings;
    // Stops a running import and waits for it: the import works on the connection.
    std::function<void()> StopImport;
    // Finishes an import that ended abnormally in an earlier run, once connected.
    std::function<void()> RecoverImport;
};

// Owned by the application, created after the windows. Its components belong to it.
class TdmConnection : public TComponent {
public:
    // Creates the database component (which loads the client library: client error 62
    // when it is missing), binds the windows' statements to it (BindDatabase), then
    // connects (DataModuleCreate).
    TdmConnection(TComponent* owner, TConnectionActions actions);
    // A running import works on this connection: it is stopped and waited for first.
    ~TdmConnection() override;

    TpDVXDatabase* dDatabase;
    TpDVXTransaction* ibtTransaction;

    // Connects to [Main] BasePath of the INI file (a local file through its file-system
    // name, a server's path unchanged), then finishes an unfinished import (RecoverImport).
    // Any failure to connect shows "Не найден файл базы данных " with that path (or, for a
    // file that another copy of the program or another program holds open, that it is open
    // there) and, on the lines below, the client library's reason (a wrong password, the
    // other process's hold), then the settings window modally (ShowSettings), then ends the
    // application's main loop; nothing is raised.
    void DataModuleCreate();

private:
    TConnectionActions m_actions;
};

extern TdmConnection* dmConnection;
