// Helpers for the statement tests: counters of client calls and recorders of the
// monitor's trace points.
#pragma once

#include <string>
#include <vector>

#include "dbclient/DVXDatabase.h"
#include "tests/support/ImportData.h"

// Counts isc_dsql_prepare / isc_dsql_fetch calls while alive (one at a time).
class PrepareCounter {
public:
    PrepareCounter();
    PrepareCounter(const PrepareCounter&) = delete;
    PrepareCounter& operator=(const PrepareCounter&) = delete;
    ~PrepareCounter();
    int Count() const;
};

class FetchCounter {
public:
    FetchCounter();
    FetchCounter(const FetchCounter&) = delete;
    FetchCounter& operator=(const FetchCounter&) = delete;
    ~FetchCounter();
    int Count() const;
};

// Records the executable text of every statement at its Prepare trace point (in place of
// the monitor's hook, put back afterwards).
class TraceTexts {
public:
    explicit TraceTexts(std::vector<std::string>& texts);
    TraceTexts(const TraceTexts&) = delete;
    TraceTexts& operator=(const TraceTexts&) = delete;
    ~TraceTexts();

private:
    TDVXTraceHook m_previous;
};

// Records the monitor's error lines (in place of the monitor's line writer).
class TraceLines {
public:
    explicit TraceLines(std::vector<std::string>& lines);
    TraceLines(const TraceLines&) = delete;
    TraceLines& operator=(const TraceLines&) = delete;
    ~TraceLines();

private:
    TDVXTraceLineHook m_previous;
};
