// What the benchmarks of the program's windows share: medians, checked client calls, LOG
// filled on the server, and the program started as main starts it, on a throw-away copy of
// the LOG database.
#pragma once

#include <ibase.h>

#include <string>
#include <vector>

#include "bench/BenchRounds.h"
#include "tests/platform/core/TempFolder.h"
#include "tests/support/TempDatabase.h"

class TApplication;
class TDVXDatabase;
class TForm1;

// Raises the calling thread's status vector as the server's error when `result` says the
// client call failed.
void Check(ISC_STATUS result);

// Runs one statement in a transaction of its own, committed.
void ExecuteImmediate(TDVXDatabase& database, const std::string& sql);

// Inserts `rows` rows into LOG in one statement of a transaction of its own (FillLogSQL).
void FillLog(TDVXDatabase& database, int rows);

// The program's windows and data module owned by `application`, connected to a fresh copy
// of the LOG database through a redirected INI file; the data module goes with the object,
// before the database file. Raises when the program did not connect.
class TBenchProgram {
public:
    explicit TBenchProgram(TApplication& application);
    TBenchProgram(const TBenchProgram&) = delete;
    TBenchProgram& operator=(const TBenchProgram&) = delete;
    ~TBenchProgram();

    TForm1& Form() const;
    TDVXDatabase& Database() const;

private:
    TempDatabase m_file;
    TempFolder m_settings;
};
