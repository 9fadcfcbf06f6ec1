// The syslog import without windows or database: it moves the log files of a
// folder into "processed", parses their connection records and hands them to an
// insert sink, and reports its progress to a report sink. The import window runs
// it on a worker thread; tests and benchmarks run it directly.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/DateTime.h"

// The values of one record, in the order of the LOG columns they fill: DATE_TIME,
// RULE, CONNIPPROTO, CONNRECVIF, CONNSRCIP, CONNSRCPORT, CONNDESTIF, CONNDESTIP,
// CONNDESTPORT, ORIGSENT, TERMSENT. Each is text (the server converts it to the
// column's type) or empty for NULL.
inline constexpr int kImportFieldCount = 11;
using TImportValues = std::array<std::optional<std::string>, kImportFieldCount>;

// The keys whose values a record line carries, in the order of TImportValues;
// index 0 stands for the bracketed time stamp and is never searched.
extern const std::array<std::string_view, kImportFieldCount> kImportKeys;

// The import window's INSERT on LOG, line by line as it is stored. Its parameters stand
// in the order of TImportValues (the keys above, the stamp filling DATE_TIME), which the
// insert sink sets by position. Defined here, in the header, so that the statement tests
// of the database library and the benchmarks run the program's own text.
inline constexpr std::array<std::string_view, 31> kImportInsertLines = {
    "insert",
    "into LOG",
    "    (",
    "  date_time, ",
    "  rule,",
    "  connipproto,",
    "  connrecvif,",
    "  connsrcip,",
    "  connsrcport,",
    "  conndestif,",
    "  conndestip,",
    "  conndestport,",
    "  origsent,",
    "  termsent",
    "    )",
    "values",
    "    (",
    "  :date_time, ",
    "  :rule,",
    "  :connipproto,",
    "  :connrecvif,",
    "  :connsrcip,",
    "  :connsrcport,",
    "  :conndestif,",
    "  :conndestip,",
    "  :conndestport,",
    "  :origsent,",
    "  :termsent",
    "",
    "    )",
    "",
};

// The statement text of kImportInsertLines, each line ending with CR LF.
inline std::string ImportInsertText() {
    std::string text;
    for (std::string_view line : kImportInsertLines) {
        text += line;
        text += "\r\n";
    }
    return text;
}

// Where the records go: the INSERT statement and its transaction. One transaction
// spans a whole import; every call comes from the thread that runs the import.
class TImportInsertSink {
public:
    virtual ~TImportInsertSink() = default;
    virtual void StartTransaction() = 0;
    virtual void Commit() = 0;
    // Stores one record. Raises (with the server's message) when it is refused;
    // the import then reports the line and goes on with the next one.
    virtual void Insert(const TImportValues& values) = 0;
};

// Where the progress goes: the import window's memo and gauge. Calls come from
// the thread that runs the import, in the order of the import's work.
class TImportReport {
public:
    virtual ~TImportReport() = default;
    // Empties the list of report lines.
    virtual void ClearLines() = 0;
    // Adds one line (Windows-1251 text).
    virtual void AddLine(const std::string& line) = 0;
    // Starts the gauge of a file: position 0, range 0..maxValue.
    virtual void StartGauge(std::int64_t maxValue) = 0;
    // Advances the gauge by `count`.
    virtual void StepGauge(std::int64_t count) = 0;
};

// The user's say in a running import.
class TImportControl {
public:
    virtual ~TImportControl() = default;
    // Asked before each file and before each line; true ends the import there.
    // The only place where the import may wait (for the user to decide).
    virtual bool StopRequested() = 0;
    // Asked for each record line: whether to report its number as well.
    virtual bool ShowLineNumbers() = 0;
};

// Whether a line is a record line: it contains "conn_close".
bool IsConnectionRecord(std::string_view line);
// The values of a record line. The time stamp is the text between the first "["
// and the first "]" (before the first "]" when there is no "["; empty when "]" is
// missing or comes first). Every other value runs from one character after its
// key's first occurrence to the next blank or the end of the line. "conndestport"
// is looked up as "conndesid" and "connsrcport" as "connsrcid" when the line lacks
// them. A key that the line lacks gives NULL.
TImportValues ParseLogLine(std::string_view line);

class TSyslogImporter {
public:
    // The three interfaces must outlive the importer.
    TSyslogImporter(TImportInsertSink& inserts, TImportReport& report, TImportControl& control);

    // Imports every log file of `logPath` (a file-system name; see ListLogFiles)
    // in one transaction: each file is first moved into `logPath`/processed with
    // a time stamp (a file that cannot be moved is reported busy and stays), then
    // its record lines are inserted; a refused record is reported with its
    // 0-based line number and the file goes on. The commit and the closing lines
    // come in all cases; then an error that ended the import (a moved file that
    // cannot be read) is raised again. A failure to start or commit the
    // transaction is raised as it is.
    void Run(const std::string& logPath);

    // The clock for the report lines and the processed names; Now by default.
    std::function<TDateTime()> Clock = [] { return Now(); };

private:
    void ImportFile(const std::string& logPath, const std::string& name);
    void ImportRecord(const std::string& line, std::int64_t lineNumber, std::int64_t& loadedLines);

    TImportInsertSink& m_inserts;
    TImportReport& m_report;
    TImportControl& m_control;
    int m_movedFiles = 0;
    int m_loadedFiles = 0;
};
