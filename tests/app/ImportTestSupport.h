// Stand-ins for the import's database and window, and log folders made from the
// fixture files, for the importer and import window tests.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "app/ImportLogCore.h"
#include "tests/platform/core/TempFolder.h"

// The fixture file `name` (tests/app/fixtures).
std::string FixturePath(const std::string& name);
// Copies fixture `name` into `folder` as `as` (the same name by default); with
// `lineEnd` the file's LF line ends become that text.
void CopyFixture(const TempFolder& folder, const std::string& name, const std::string& as = "",
                 const std::string& lineEnd = "\n");

// Records the transaction calls and the records, and refuses a record as the server
// would refuse converting it: a time stamp that is not "yyyy-mm-dd hh:nn:ss", or a
// port or byte count that is not a whole number. NULL is accepted everywhere.
// Safe to use from the import's worker thread.
class RecordingInserts : public TImportInsertSink {
public:
    void StartTransaction() override;
    void Commit() override;
    void Insert(const TImportValues& values) override;

    // "start", "insert", "refused", "commit" in the order of the calls.
    std::vector<std::string> Calls() const;
    std::vector<TImportValues> Records() const;

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_calls;
    std::vector<TImportValues> m_records;
};

// Records report lines and checks the gauge: each StartGauge begins a file whose
// steps must stay within its range.
class RecordingReport : public TImportReport {
public:
    void ClearLines() override { lines.clear(); }
    void AddLine(const std::string& line) override { lines.push_back(line); }
    void StartGauge(std::int64_t maxValue) override { gauges.push_back({maxValue, 0}); }
    void StepGauge(std::int64_t count) override;

    struct Gauge {
        std::int64_t max;
        std::int64_t position;
    };
    std::vector<std::string> lines; // Windows-1251
    std::vector<Gauge> gauges;
};

// Stops at the given question (0-based count of StopRequested calls; -1 never).
class ScriptedControl : public TImportControl {
public:
    bool StopRequested() override { return stopAt >= 0 && questions++ >= stopAt; }
    bool ShowLineNumbers() override { return showLineNumbers; }

    int stopAt = -1;
    int questions = 0;
    bool showLineNumbers = false;
};

// Lines in UTF-8, for readable comparisons.
std::vector<std::string> Utf8Lines(const std::vector<std::string>& ansiLines);

// A process that holds `fileName` open for writing (its standard output, appending)
// until it is stopped or the object goes.
class FileHolder {
public:
    explicit FileHolder(const std::string& fileName);
    FileHolder(const FileHolder&) = delete;
    FileHolder& operator=(const FileHolder&) = delete;
    ~FileHolder();

private:
    int m_pid = -1;
};
