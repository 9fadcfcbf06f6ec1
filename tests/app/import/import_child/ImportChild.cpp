// Imports a log folder into a LOG database as the program's import does (its statement,
// transaction, lock, journal and recovery), then ends; the import tests kill it at random
// moments, or hold it in the middle of a run and start a second program beside it, to see
// that no line is lost or stored twice.
//
// Usage: import_child <database> <log folder> [--report] [--hold <question>]
//   --report           writes each report line to standard output (UTF-8)
//   --hold <question>  at the importer's question number <question> (0-based; one comes
//                      before each file and each line) writes "-- held --" to standard
//                      output and waits until its standard input ends
// The exit code is 0 when the run's rows were stored. With the tests' file-call watcher
// preloaded (TRAFFIC_FILE_CALLS), the line "commit" goes into its record just before the
// run's commit.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <optional>
#include <stdexcept>
#include <string>
#include <unistd.h>

#include "app/import/ImportLogSink.h"
#include "platform/core/AnsiText.h"
#include "tests/support/import/LogDatabase.h"
#include "tests/support/import/ImportStatement.h"
#include "tests/support/import/ImportTestSupport.h"

namespace {

class PrintedReport : public TImportReport {
public:
    explicit PrintedReport(bool print) : m_print(print) {}
    void ClearLines() override {}
    void AddLine(const std::string& line) override {
        if (m_print) {
            std::printf("%s\n", AnsiToUtf8(line).c_str());
            std::fflush(stdout);
        }
    }
    void StartGauge(std::int64_t) override {}
    void StepGauge(std::int64_t) override {}

private:
    bool m_print;
};

class HeldControl : public TImportControl {
public:
    explicit HeldControl(long holdAt) : m_holdAt(holdAt) {}
    bool StopRequested() override {
        if (m_questions++ == m_holdAt) {
            std::printf("-- held --\n");
            std::fflush(stdout);
            char buffer[64];
            while (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
            }
        }
        return false;
    }
    bool ShowLineNumbers() override { return false; }

private:
    long m_holdAt;
    long m_questions = 0;
};

// Marks the run's commit in the record of the file-call watcher.
class MarkedCommit : public ForwardingInserts {
public:
    MarkedCommit(TImportInsertSink& target, const char* record)
        : ForwardingInserts(target), m_record(record) {}
    void Commit() override {
        const int fd = ::open(m_record, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd < 0 || ::write(fd, "commit\n", 7) != 7) {
            throw std::runtime_error(std::string("cannot mark the commit in ") + m_record);
        }
        ::close(fd);
        ForwardingInserts::Commit();
    }

private:
    const char* m_record;
};

} // namespace

int main(int argc, char* argv[]) {
    bool report = false;
    long holdAt = -1;
    int arg = 3;
    for (; arg < argc; ++arg) {
        if (std::strcmp(argv[arg], "--report") == 0) {
            report = true;
        } else if (std::strcmp(argv[arg], "--hold") == 0 && arg + 1 < argc) {
            holdAt = std::atol(argv[++arg]);
        } else {
            break;
        }
    }
    if (argc < 3 || arg != argc) {
        std::fprintf(stderr,
                     "usage: import_child <database> <log folder> [--report] [--hold <n>]\n");
        return 2;
    }
    try {
        TpDVXDatabase database;
        ConnectLikeTheProgram(database, argv[1]);
        TImportStatement statement(database);
        TQueryInsertSink sink(statement.insert, statement.transaction);
        const char* record = std::getenv("TRAFFIC_FILE_CALLS");
        std::optional<MarkedCommit> marked;
        if (record != nullptr) {
            marked.emplace(sink, record);
        }
        PrintedReport printed(report);
        HeldControl control(holdAt);
        TSyslogImporter importer(marked ? static_cast<TImportInsertSink&>(*marked) : sink, printed,
                                 control);
        return importer.Run(argv[2]) ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 3;
    }
}
