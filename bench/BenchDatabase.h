// What the benchmarks on the database share: checked client calls, statements run on the
// server, LOG filled there, and a throw-away copy of the LOG database connected as the
// database tests connect.
#pragma once

#include <ibase.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dbclient/DVXDatabase.h"
#include "tests/support/TempDatabase.h"

// Raises the calling thread's status vector as the server's error when `result` says the
// client call failed.
void Check(ISC_STATUS result);

// Runs one statement in `transaction`, which is active.
void ExecuteImmediate(TDVXDatabase& database, TDVXTransaction& transaction, const std::string& sql);
// Runs one statement in a transaction of its own, committed.
void ExecuteImmediate(TDVXDatabase& database, const std::string& sql);

// Inserts `rows` rows into LOG in one statement of a transaction of its own (FillLogSQL).
void FillLog(TDVXDatabase& database, int rows);

// SELECT COUNT(*) FROM LOG in `transaction` (active) through the client library alone:
// prepared, executed, its row fetched.
std::int64_t CountLogRows(TDVXDatabase& database, TDVXTransaction& transaction);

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

// One statement through the client library alone, the baseline that a benchmark sets the
// program's components against: allocated and prepared (dialect 3) on construction, its
// columns bound once to buffers of its own, executed in `transaction` (active by then) as
// often as wanted, dropped by Drop or else by the destructor. Every client call is checked;
// a failed one raises the server's error. Neither copied nor moved: the descriptors point
// into it.
class TRawStatement {
public:
    TRawStatement(TDVXDatabase& database, TDVXTransaction& transaction, const std::string& sql);
    TRawStatement(const TRawStatement&) = delete;
    TRawStatement& operator=(const TRawStatement&) = delete;

    int ParamCount() const { return Input().sqld; }
    int ColumnCount() const { return Output().sqld; }
    // Parameter `index` (from 0) as text, or NULL. The text's bytes are not copied: they
    // must stay until the Execute that uses them. Every parameter is set before Execute.
    void SetText(int index, std::string_view value);
    void SetNull(int index);
    void Execute();
    // The next row into the column buffers; false after the last one.
    bool Fetch();
    // Column `index` of the row fetched, a SMALLINT, INTEGER or BIGINT that is not NULL.
    std::int64_t AsInt64(int index) const;
    // Frees the statement on the server.
    void Drop();

private:
    const XSQLDA& Input() const { return *reinterpret_cast<const XSQLDA*>(m_input.data()); }
    const XSQLDA& Output() const { return *reinterpret_cast<const XSQLDA*>(m_output.data()); }
    XSQLVAR& Param(int index);

    // Freed quietly while still allocated, also when the constructor fails after allocating.
    struct THandle {
        THandle() = default;
        THandle(const THandle&) = delete;
        THandle& operator=(const THandle&) = delete;
        ~THandle();
        isc_stmt_handle value = 0;
    };

    TDVXTransaction& m_transaction;
    THandle m_handle;
    // XSQLDA storage, grown to what the statement describes.
    std::vector<char> m_input;
    std::vector<char> m_output;
    std::vector<std::vector<char>> m_columns;
    std::vector<short> m_indicators;
    short m_notNull = 0;
    short m_null = -1;
};
