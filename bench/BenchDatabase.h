// What the benchmarks on the database share: checked client calls, statements run on the
// server, LOG filled there, and a throw-away copy of the LOG database connected as the
// database tests connect.
#pragma once

#include <ibase.h>

#include <string>

#include "dbclient/DVXDatabase.h"
#include "tests/support/TempDatabase.h"

// Raises the calling thread's status vector as the server's error when `result` says the
// client call failed.
void Check(ISC_STATUS result);

// Runs one statement in a transaction of its own, committed.
void ExecuteImmediate(TDVXDatabase& database, const std::string& sql);

// Inserts `rows` rows into LOG in one statement of a transaction of its own (FillLogSQL).
void FillLog(TDVXDatabase& database, int rows);

// A fresh copy of the LOG database, open (WIN1251, dialect 3, no time synchronisation),
// with a default transaction of `transactionParams`, not started. The components go
// before the file.
class TBenchDatabase {
public:
    explicit TBenchDatabase(const std::string& transactionParams);
    TBenchDatabase(const TBenchDatabase&) = delete;
    TBenchDatabase& operator=(const TBenchDatabase&) = delete;

    TDVXDatabase& Database() { return m_database; }
    TDVXTransaction& Transaction() { return m_transaction; }

private:
    TempDatabase m_file;
    TDVXDatabase m_database;
    TDVXTransaction m_transaction;
};
