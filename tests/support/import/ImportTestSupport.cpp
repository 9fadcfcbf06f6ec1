/*
 * Provides an in-memory database sink, a report that checks its gauge, fixture copies, expected
 * report lines and a process that keeps a file open. The sink appends records and marks straight
 * to its vectors, and a commit notes their sizes, so a rollback only has to cut them back. A mutex
 * guards that state because the importer may run on a worker thread while the test reads it;
 * Calls() and Records() therefore return copies.
 */
#include "tests/support/import/ImportTestSupport.h"

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <regex>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/core/AnsiText.h"
#include "platform/core/Exceptions.h"

std::string FixturePath(const std::string& name) {
    return std::string(TRAFFIC_APP_FIXTURES) + "/" + name;
}

void CopyFixture(const TempFolder& folder, const std::string& name, const std::string& as,
                 const std::string& lineEnd) {
    std::string text = TempFolder::Read(FixturePath(name));
    // An empty text counts as a missing fixture, so a fixture file cannot be empty.
    if (text.empty()) {
        throw std::runtime_error("missing fixture " + name);
    }
    std::string converted;
    for (char c : text) {
        // With "\r\n" as line end, "a\nb\n" becomes "a\r\nb\r\n"; a CR already in the fixture is
        // kept.
        if (c == '\n') {
            converted += lineEnd;
        } else {
            converted += c;
        }
    }
    TempFolder::Write(folder.File(as.empty() ? name : as), converted);
}

void RecordingInserts::StartTransaction() {
    std::lock_guard lock(m_mutex);
    m_calls.push_back("start");
}

void RecordingInserts::Commit() {
    std::lock_guard lock(m_mutex);
    m_calls.push_back("commit");
    m_committedRecords = m_records.size();
    m_committedMaxId = m_generator;
    m_committedMarks = m_marks.size();
}

// The generator stays as it is: three inserts and a commit, then two inserts and a rollback, leave
// 3 records and the generator at 5, so the next record gets 6.
void RecordingInserts::Rollback() {
    std::lock_guard lock(m_mutex);
    m_calls.push_back("rollback");
    m_records.resize(m_committedRecords);
    m_marks.resize(m_committedMarks);
}

void RecordingInserts::MarkRun(const std::string& runId) {
    std::lock_guard lock(m_mutex);
    // Throws before anything is noted, so a refused mark does not appear in Calls().
    if (!marksRuns) {
        throw Exception("Table unknown IMPORT_RUN");
    }
    m_calls.push_back("mark");
    m_marks.push_back(runId);
}

bool RecordingInserts::RunMarked(const std::string& runId) {
    std::lock_guard lock(m_mutex);
    // Only the committed part is searched: a mark set in the open transaction is not found until
    // Commit. The end of that part, not of the vector, means "not found".
    const auto committed = m_marks.begin() + static_cast<std::ptrdiff_t>(m_committedMarks);
    return std::find(m_marks.begin(), committed, runId) != committed;
}

std::int64_t RecordingInserts::GeneratorValue() {
    std::lock_guard lock(m_mutex);
    return m_generator;
}

// The comparison is strict: if the generator stood at 3 at the commit, 2 gives true and 3 gives
// false.
bool RecordingInserts::CommittedRowsAbove(std::int64_t id) {
    std::lock_guard lock(m_mutex);
    return m_committedRecords > 0 && m_committedMaxId > id;
}

void RecordingInserts::Insert(const TImportValues& values) {
    static const std::regex kTimeStamp(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)");
    static const std::regex kWholeNumber(R"(-?\d+)");
    // A record without a time stamp is refused, while absent numbers pass. Only the shape is
    // checked, so month 99 would match.
    bool valid = values[0] && std::regex_match(*values[0], kTimeStamp);
    for (int i : {5, 8, 9, 10}) {
        const auto& value = values[static_cast<std::size_t>(i)];
        valid = valid && (!value || std::regex_match(*value, kWholeNumber));
    }
    std::lock_guard lock(m_mutex);
    if (!valid) {
        m_calls.push_back("refused");
        throw EImportRecordRefused("conversion error from string \"" + values[0].value_or("") +
                                   "\"");
    }
    m_calls.push_back("insert");
    m_records.push_back(values);
    // Reached only by accepted records; a refused one uses up no ID.
    ++m_generator;
}

std::vector<std::string> RecordingInserts::Calls() const {
    std::lock_guard lock(m_mutex);
    return m_calls;
}

std::vector<TImportValues> RecordingInserts::Records() const {
    std::lock_guard lock(m_mutex);
    return m_records;
}

void RecordingReport::StepGauge(std::int64_t count) {
    // ASSERT returns from the function, so back() is not called on an empty vector; the check
    // below only records a failure and goes on.
    ASSERT_FALSE(gauges.empty()) << "a gauge step before the gauge was started";
    gauges.back().position += count;
    EXPECT_LE(gauges.back().position, gauges.back().max);
}

std::string WaitingLine(const std::string& name, std::int64_t lines) {
    return "Файл " + name + " ждёт следующей загрузки: " + std::to_string(lines) + " строк";
}

std::vector<std::string> StoppedLines(std::int64_t stored,
                                      const std::vector<std::string>& waiting) {
    std::vector<std::string> lines = {"Импорт остановлен, сохранено " + std::to_string(stored) +
                                      " строк"};
    lines.insert(lines.end(), waiting.begin(), waiting.end());
    // The closing empty line is part of the expected report, so one waiting file gives three
    // lines.
    lines.push_back("");
    return lines;
}

std::vector<std::string> WaitingFiles(const TempFolder& folder) {
    std::vector<std::string> names;
    // The iteration order is unspecified, hence the sort below. Subfolders are not entered, and
    // the extension is compared by case.
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
        if (entry.path().extension() == ".txt") {
            names.push_back(entry.path().filename().string());
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> Utf8Lines(const std::vector<std::string>& ansiLines) {
    std::vector<std::string> result;
    for (const std::string& line : ansiLines) {
        result.push_back(AnsiToUtf8(line));
    }
    return result;
}

FileHolder::FileHolder(const std::string& fileName) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Opens the file as the child's standard output. Without O_CREAT the file must already exist.
    posix_spawn_file_actions_addopen(&actions, 1, fileName.c_str(), O_WRONLY | O_APPEND, 0);
    char program[] = "/bin/sleep";
    // A child that is never killed ends by itself after ten minutes.
    char seconds[] = "600";
    char* argv[] = {program, seconds, nullptr};
    // posix_spawn returns once the child runs the program, so the file is open by then.
    int result = posix_spawn(&m_pid, program, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (result != 0) {
        throw std::runtime_error("cannot start a process holding " + fileName);
    }
}

// Killing alone would leave a zombie; waiting reaps it and ensures that the file is closed when
// the destructor returns.
FileHolder::~FileHolder() {
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, nullptr, 0);
}
