// The import window's INSERT on LOG in its own transaction, set up as the window does, for
// tests, helper programs and benchmarks that import without the window.
#pragma once

#include <string>

#include "app/import/ImportJournal.h"
#include "dbclient/pDVXDatabase.h"
#include "dbclient/pDVXQuery.h"

struct TImportStatement {
    explicit TImportStatement(TpDVXDatabase& database);

    TpDVXTransaction transaction;
    TpDVXQuery insert;
};

// How the import names the LOG database at `path` (a file, or a server's "host:path") in
// its journal, connected as the program connects: for journals that tests leave for it.
TImportDatabase ImportDatabaseAt(const std::string& path);
