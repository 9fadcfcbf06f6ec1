// The syslog import without windows or database: it moves the log files of a
// folder into "processed", parses their connection records and hands them to an
// insert sink, and reports its progress to a report sink. The import window runs
// it on a worker thread; tests and benchmarks run it directly.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/import/ImportJournal.h"
#include "app/import/ImportLogFiles.h"
#include "platform/core/DateTime.h"
#include "platform/core/Exceptions.h"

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

// A record the server refused for its data (a conversion, an overflow, a truncation, a
// constraint on the line's own values): the import reports the line and goes on. The
// message is the server's first message line.
class EImportRecordRefused : public Exception {
public:
    using Exception::Exception;
};

// Where the records go: the INSERT statement and its transaction. One transaction
// spans a whole import; every call comes from the thread that runs the import.
class TImportInsertSink {
public:
    virtual ~TImportInsertSink() = default;
    virtual void StartTransaction() = 0;
    virtual void Commit() = 0;
    // Ends the transaction without storing anything of it.
    virtual void Rollback() = 0;
    // The database the records go to, named for the run's journal. Raises when the engine
    // cannot be asked.
    virtual TImportDatabase Database() = 0;
    // The value of the generator LOG_ID, which gives the IDs of new rows; in the
    // transaction.
    virtual std::int64_t GeneratorValue() = 0;
    // Whether LOG holds committed rows with an ID above `id`; in the transaction, which
    // sees every committed row. Tells whether a run committed only where no other program
    // stores rows: the question for journals of runs without a run id.
    virtual bool CommittedRowsAbove(std::int64_t id) = 0;
    // Whether the database keeps the runs' commit marks (the table IMPORT_RUN); in the
    // transaction.
    virtual bool MarksRuns() = 0;
    // Stores the commit mark of the run `runId` in the transaction, so that it is committed
    // with the run's rows or not at all.
    virtual void MarkRun(const std::string& runId) = 0;
    // Whether the commit mark of the run `runId` was committed; in the transaction, or in a
    // transaction of its own when none is open (after a failed commit).
    virtual bool RunMarked(const std::string& runId) = 0;
    // Stores one record. Raises EImportRecordRefused when the server refuses the record's
    // data; any other exception (a disk, a connection, a lock) is a failure of the whole
    // import.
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
    // Adds consecutive lines in their order: one AddLine each, unless the sink can take them
    // in one go.
    virtual void AddLines(const std::vector<std::string>& lines);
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

// Whether the run of the journal `contents` committed: its commit mark, or for a run
// without a run id (a database without marks), rows above the generator's value at its
// start. Only the run's own database can tell: a journal that names another one (see
// SameImportDatabase: a machine renamed since keeps its databases) raises Exception, saying
// which database the run belongs to, and a journal of the earlier format, which names none,
// is judged by `inserts`' database.
bool ImportRunCommitted(TImportInsertSink& inserts, const TImportJournalContents& contents);
// A new run id: 32 random hexadecimal digits.
std::string NewImportRunId();
// The report's line when another run holds the lock of `logFolder`.
std::string ImportFolderBusyLine(const std::string& logFolder);
// The line of a start-up whose recovery of `logFolder` waits because the file system refused
// the folder with `error` (an errno), which it names.
std::string ImportFolderUnreadableLine(const std::string& logFolder, int error);

// Whether a line is a record line: it contains "conn_close".
bool IsConnectionRecord(std::string_view line);
// The values of a record line. The time stamp is the text between the first "["
// and the first "]" (before the first "]" when there is no "["; empty when "]" is
// missing or comes first). Every other value runs from one character after its
// key's first occurrence to the next blank or the end of the line. "conndestport"
// is looked up as "conndesid", then as "conndestid" (which ICMP lines carry), and
// "connsrcport" as "connsrcid" when the line lacks them. A key that the line lacks
// gives NULL.
TImportValues ParseLogLine(std::string_view line);

// A stop names the files that wait with their line counts, read whole while the folder's lock
// is held and a closing program or a signal waits for the stop: beyond this many bytes in all,
// a file is named by its size instead (megabytes, rounded up).
inline constexpr std::int64_t kStopCountedBytes = 16 * 1024 * 1024;

struct TImportLine;

class TSyslogImporter {
public:
    // The three interfaces must outlive the importer.
    TSyslogImporter(TImportInsertSink& inserts, TImportReport& report, TImportControl& control);
    ~TSyslogImporter();

    // Imports every log file of `logPath` (a file-system name; see ListLogFolder) in one
    // transaction, so that every record line ends up stored once or still waiting in the
    // log folder, however the run ends:
    // - A folder that cannot serve (no name, missing, unreadable, no writable
    //   "processed") is reported before anything moves; so is a folder that another run
    //   (of this program or another) imports: its files and journal stay as they are.
    // - An unfinished earlier run (its journal) is finished first.
    // - Each regular file is opened, recorded in the journal and moved into
    //   `logPath`/processed with a time stamp (a file in use stays, reported busy; links,
    //   FIFOs, devices and folders, and files that cannot be opened, are reported and
    //   stay), then its record lines are inserted; a refused record is reported with its
    //   0-based line number and the server's reason, and the file goes on. So is a record
    //   line without its closing field ("termsent"), which a cut file ends with.
    // - A stop in the middle of a file commits what was read and writes the unread rest
    //   as a new file of the log folder.
    // - A file that another program cut shorter while it was read is reported with the
    //   bytes of its size at the move that were not read.
    // - Any other failure (a file that cannot be read, the database's disk, the
    //   connection, the commit) ends the run: nothing of it is stored and its files go
    //   back into the log folder, as the memo says.
    // The closing lines come in all cases; before them a stopped run says that it stopped,
    // how many lines it stored and which files wait for the next import, with their line
    // counts (see kStopCountedBytes). Returns whether the run's rows were stored.
    bool Run(const std::string& logPath);

    // The clock for the report lines and the processed names; Now by default.
    std::function<TDateTime()> Clock = [] { return Now(); };

private:
    std::optional<std::string> CheckLogFolder(const std::string& logPath);
    bool Import(const std::string& logPath);
    void ImportFile(const std::string& logPath, const TLogFolderEntry& entry);
    void ImportRecord(const TImportLine& line, std::int64_t lineNumber, std::int64_t& loadedLines);
    void Closing();
    void ReportStop(const std::string& logPath, bool stored);
    bool FinishAfterCommit(const std::string& logPath);
    void ReportFailure(const std::string& what, const std::string& reason);
    void UndoMoves(const std::string& logPath);
    void RefuseRecord(const std::string& line, std::int64_t lineNumber, const std::string& reason);

    TImportInsertSink& m_inserts;
    TImportReport& m_report;
    TImportControl& m_control;
    std::unique_ptr<TImportJournal> m_journal;
    std::optional<TImportStop> m_stop;
    int m_movedFiles = 0;
    int m_loadedFiles = 0;
    // What a stop leaves: the lines the run loaded, the lines of the stopped file's rest,
    // and the entries of the folder the run did not reach.
    bool m_stopped = false;
    std::int64_t m_loadedLines = 0;
    std::int64_t m_restLines = 0;
    std::vector<TLogFolderEntry> m_unreached;
};
