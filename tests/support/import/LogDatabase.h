// A LOG database reached as the program reaches it, for tests, helper programs and
// benchmarks that work without the program's windows: the connection and reading committed
// rows.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "dbclient/pDVXDatabase.h"
#include "dbclient/pDVXQuery.h"

// The program's connection (SetLogConnection): the embedded engine and the program's page
// cache for a path without a host.
void ConnectLikeTheProgram(TpDVXDatabase& database, const std::string& path);

// Runs `select` in a read-committed transaction of its own (so it sees what was committed)
// and calls `row` with the statement on each row.
void ForEachRow(TDVXDatabase& database, const std::string& select,
                const std::function<void(TDVXQuery& query)>& row);

// The origsent of every committed LOG row of the database at `path`, in order: the tests
// number their log lines by it.
std::vector<int> StoredNumbers(const std::string& path);
