// Helpers for tests on a real embedded database: connections to throw-away copies of
// the LOG database, a small SQL runner over the bound client API (independent of the
// statement classes under test), and a way to replace one client entry point for a test.
#pragma once

#include <any>
#include <cstdint>
#include <string>
#include <vector>

#include "dbclient/DVXDatabase.h"

// A database component with the connection parameters of the test databases.
void UseTestParams(TDVXDatabase& database, const std::string& path);

// Runs a statement without result in `transaction` (which must be active) on `database`
// (its default database when null).
void ExecuteImmediate(TDVXTransaction& transaction, const std::string& sql,
                      TDVXDatabase* database = nullptr);
// The first column of a singleton SELECT: std::int64_t for integers, double (days since
// 1899-12-30) for dates and time stamps. Raises the server's error.
std::any SelectValue(TDVXTransaction& transaction, const std::string& sql);
// SELECT COUNT(*) FROM LOG in a transaction of its own on `database`.
std::int64_t CountLogRows(TDVXDatabase& database);

// Creates an empty database file of SQL dialect 1.
void CreateDialect1Database(const std::string& path);

// Replaces a ClientApi entry point for the lifetime of the object.
template <class F> class ReplaceEntryPoint {
public:
    ReplaceEntryPoint(F& slot, F replacement) : m_slot(slot), m_saved(slot) { slot = replacement; }
    ReplaceEntryPoint(const ReplaceEntryPoint&) = delete;
    ReplaceEntryPoint& operator=(const ReplaceEntryPoint&) = delete;
    ~ReplaceEntryPoint() { m_slot = m_saved; }
    F Original() const { return m_saved; }

private:
    F& m_slot;
    F m_saved;
};

// Makes the status vector report a failed call and returns its result code.
ISC_STATUS FailStatus(ISC_STATUS* status, ISC_STATUS code);
