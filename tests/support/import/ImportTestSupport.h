// Stand-ins for the import's database and window, and log folders made from the
// fixture files, for the importer and import window tests.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/import/ImportLogCore.h"
#include "tests/platform/core/TempFolder.h"
#include "tests/platform/core/WithoutPrivileges.h"

// The fixture file `name` (tests/app/fixtures).
std::string FixturePath(const std::string& name);
// Copies fixture `name` into `folder` as `as` (the same name by default); with
// `lineEnd` the file's LF line ends become that text.
void CopyFixture(const TempFolder& folder, const std::string& name, const std::string& as = "",
                 const std::string& lineEnd = "\n");

// Records the transaction calls and the records, and refuses a record as the server
// would refuse converting it: a time stamp that is not "yyyy-mm-dd hh:nn:ss", or a
// port or byte count that is not a whole number. NULL is accepted everywhere. Records
// get IDs from a generator that a rollback does not take back, as the server's does.
// Keeps runs' commit marks as a database with their table does, unless told otherwise.
// Safe to use from the import's worker thread.
class RecordingInserts : public TImportInsertSink {
public:
    void StartTransaction() override;
    void Commit() override;
    void Rollback() override;
    TImportDatabase Database() override { return database; }
    std::int64_t GeneratorValue() override;
    bool CommittedRowsAbove(std::int64_t id) override;
    bool MarksRuns() override { return marksRuns; }
    void MarkRun(const std::string& runId) override;
    bool RunMarked(const std::string& runId) override;
    void Insert(const TImportValues& values) override;

    // Whether the "database" keeps the runs' commit marks.
    std::atomic<bool> marksRuns{true};
    // What the "database" says of itself.
    TImportDatabase database{"recording.fdb", "recording"};

    // "start", "insert", "refused", "mark", "commit", "rollback" in the order of the calls.
    std::vector<std::string> Calls() const;
    // The records stored: committed, or inserted in the transaction that is open.
    std::vector<TImportValues> Records() const;

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_calls;
    std::vector<TImportValues> m_records;
    std::size_t m_committedRecords = 0;
    std::int64_t m_generator = 0;
    std::int64_t m_committedMaxId = 0;
    std::vector<std::string> m_marks;
    std::size_t m_committedMarks = 0;
};

// Passes every call on to another sink; tests override the calls they watch.
class ForwardingInserts : public TImportInsertSink {
public:
    explicit ForwardingInserts(TImportInsertSink& target) : m_target(target) {}
    explicit ForwardingInserts(std::unique_ptr<TImportInsertSink> target)
        : m_owned(std::move(target)), m_target(*m_owned) {}

    void StartTransaction() override { m_target.StartTransaction(); }
    void Commit() override { m_target.Commit(); }
    void Rollback() override { m_target.Rollback(); }
    TImportDatabase Database() override { return m_target.Database(); }
    std::int64_t GeneratorValue() override { return m_target.GeneratorValue(); }
    bool CommittedRowsAbove(std::int64_t id) override { return m_target.CommittedRowsAbove(id); }
    bool MarksRuns() override { return m_target.MarksRuns(); }
    void MarkRun(const std::string& runId) override { m_target.MarkRun(runId); }
    bool RunMarked(const std::string& runId) override { return m_target.RunMarked(runId); }
    void Insert(const TImportValues& values) override { m_target.Insert(values); }

private:
    std::unique_ptr<TImportInsertSink> m_owned;

protected:
    TImportInsertSink& m_target;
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

// The names of the "*.txt" files waiting in the folder, sorted.
std::vector<std::string> WaitingFiles(const TempFolder& folder);

// The report's line (UTF-8) of a log file that waits for the next import with `lines` lines.
std::string WaitingLine(const std::string& name, std::int64_t lines);
// The lines (UTF-8) a stopped run that stored `stored` lines reports before its closing
// lines: the stop, then `waiting` (the files left for the next import, see WaitingLine).
std::vector<std::string> StoppedLines(std::int64_t stored, const std::vector<std::string>& waiting);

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
