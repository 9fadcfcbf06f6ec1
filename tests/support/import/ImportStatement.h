// The import window's INSERT on LOG in its own transaction, set up as the window does, for
// tests, helper programs and benchmarks that import without the window.
#pragma once

#include "dbclient/pDVXDatabase.h"
#include "dbclient/pDVXQuery.h"

struct TImportStatement {
    explicit TImportStatement(TpDVXDatabase& database);

    TpDVXTransaction transaction;
    TpDVXQuery insert;
};
