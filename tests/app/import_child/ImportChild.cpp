// Imports a log folder into a LOG database as the program's import does (its statement,
// transaction, journal and recovery), then ends; the import tests kill it at random
// moments to see that no line is lost or stored twice.
//
// Usage: import_child <database> <log folder>; the exit code is 0 when the run's rows
// were stored.
#include <cstdio>
#include <exception>

#include "app/ImportLogSink.h"
#include "tests/support/LogDatabase.h"

namespace {

class SilentReport : public TImportReport {
public:
    void ClearLines() override {}
    void AddLine(const std::string&) override {}
    void StartGauge(std::int64_t) override {}
    void StepGauge(std::int64_t) override {}
};

class NeverStop : public TImportControl {
public:
    bool StopRequested() override { return false; }
    bool ShowLineNumbers() override { return false; }
};

} // namespace

int main(int argc, char* argv[]) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: import_child <database> <log folder>\n");
        return 2;
    }
    try {
        TpDVXDatabase database;
        ConnectLikeTheProgram(database, argv[1]);
        TImportStatement statement(database);
        TQueryInsertSink sink(statement.insert, statement.transaction);
        SilentReport report;
        NeverStop control;
        TSyslogImporter importer(sink, report, control);
        return importer.Run(argv[2]) ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 3;
    }
}
