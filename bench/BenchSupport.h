// What the benchmarks of the program's windows share: the program started as main starts
// it, on a throw-away copy of the LOG database.
#pragma once

#include "bench/BenchDatabase.h"
#include "bench/BenchRounds.h"
#include "tests/platform/core/TempFolder.h"
#include "tests/support/TempDatabase.h"

class TApplication;
class TForm1;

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
