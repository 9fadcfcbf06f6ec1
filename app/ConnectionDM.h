// The connection data module: the program's one database connection and its default
// transaction, opened at start-up on the database the INI file names.
#pragma once

#include "dbclient/pDVXDatabase.h"

// Owned by the application, created after the windows. Its components belong to it.
class TdmConnection : public TComponent {
public:
    // Creates the database component (which loads the client library: client error 62
    // when it is missing), binds the main and import windows' statements, data sets and
    // transactions to it, then connects (DataModuleCreate).
    explicit TdmConnection(TComponent* owner);
    // A running import works on this connection: it is stopped and waited for first.
    ~TdmConnection() override;

    TpDVXDatabase* dDatabase;
    TpDVXTransaction* ibtTransaction;

    // Connects to [Main] BasePath of the INI file (a local file through its file-system
    // name, a server's path unchanged). Any failure shows "Не найден файл базы данных "
    // with that path, then the settings window modally, then ends the application's main
    // loop; nothing is raised.
    void DataModuleCreate();
};

extern TdmConnection* dmConnection;
