// The whole syslog import (the worker thread: moving the files, reading them line by
// line, parsing, one INSERT per record through the import's statement and transaction,
// the report lines handed to the main thread) on a generated log folder, against a raw
// client-API loop doing the same INSERTs with the same values, measured in the same run
// on fresh copies of the LOG database. Also prints the peak resident memory after a small
// import and after the full-size ones, which must not grow with the files.
//
// Then the same two sides with 200,000 lines of a month, as several firewalls' files in one
// folder give them (each file runs through the month, so the time stamps of the folder are
// not in order), into an empty LOG and into a LOG grown to [grown rows] rows spread over the
// same month (made once, copied for each round): the rate into the grown table against the
// rate into the empty one, and the resident memory at the end of those imports, which is
// mostly the engine's page cache (the peak of the process no longer tells it: the filling of
// the grown table takes a cache of its own).
//
// Usage: bench_import [lines] [files] [rounds] [grown rows]; defaults 1000000 lines in 4
// files, 5 rounds, 2000000 rows. Each round runs both sides (in alternating order); the
// result is the median of each side's rates and of the rounds' ratios (import records/s
// over raw rows/s).
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/import/ImportJournal.h"
#include "app/import/ImportLogSink.h"
#include "app/import/ImportLogThread.h"
#include "app/import/LogConnection.h"
#include "bench/BenchDatabase.h"
#include "bench/BenchRounds.h"
#include "dbclient/pDVXDatabase.h"
#include "dbclient/pDVXQuery.h"
#include "tests/support/ImportData.h"
#include "tests/support/TempDatabase.h"
#include "tests/support/import/ImportStatement.h"
#include "tests/support/import/LogDatabase.h"

namespace {

namespace fs = std::filesystem;
constexpr int kParams = kImportFieldCount;

// The import's INSERT with positional markers, as the raw loop prepares it.
const char* const kRawInsert =
    "insert into LOG (date_time, rule, connipproto, connrecvif, connsrcip, connsrcport, "
    "conndestif, conndestip, conndestport, origsent, termsent) "
    "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

// --- The generated log: line n of the folder, and the values its record carries ---

// Of every 20 lines 16 are records (one of them ICMP, without ports), 2 opened
// connections, 1 an event of the firewall itself and 1 the syslog server's mark.
enum class LineKind { Record, IcmpRecord, Open, System, Mark };

LineKind KindOf(long n) {
    switch (n % 20) {
    case 15:
        return LineKind::IcmpRecord;
    case 16:
    case 17:
        return LineKind::Open;
    case 18:
        return LineKind::System;
    case 19:
        return LineKind::Mark;
    default:
        return LineKind::Record;
    }
}

bool IsRecord(LineKind kind) {
    return kind == LineKind::Record || kind == LineKind::IcmpRecord;
}

// A generated folder: `lines` lines in `files` files, the line numbers running on across the
// files, and where their time stamps come from.
struct TLogFolderShape {
    long lines;
    int files;
    // The firewall's clock at line n, in seconds from 1 December 2010 00:00; the syslog
    // server stamps the line 3 seconds later.
    long (*clock)(const TLogFolderShape& shape, long n);
    // The name of file `file` (from 0), with its leading "/".
    std::string (*fileName)(int file);
};

// One syslog server's day files: two lines per second from 15 December 2010 08:00 on,
// starting again after 16 days.
TLogFolderShape DayFiles(long lines, int files) {
    return {lines, files,
            [](const TLogFolderShape&, long n) {
                return 14 * 86400 + (n / 2 + 3600 * 8 - 3) % (16 * 86400);
            },
            [](int file) {
                char name[64];
                std::snprintf(name, sizeof name, "/SyslogCatchAll-2010-12-%02d.txt", 15 + file);
                return std::string(name);
            }};
}

// The month's file of each of `files` firewalls: each runs through the 30 days from
// 1 December 2010 in order, its clock a minute off the one before.
TLogFolderShape FirewallMonths(long lines, int files) {
    return {lines, files,
            [](const TLogFolderShape& shape, long n) {
                const long perFile = std::max(1L, shape.lines / shape.files);
                const long file = std::min<long>(n / perFile, shape.files - 1);
                return (n - file * perFile) * (30 * 86400) / perFile + 61 * file;
            },
            [](int file) { return "/Firewall" + std::to_string(file + 1) + "-2010-12.txt"; }};
}

// `seconds` from 1 December 2010 00:00 as the firewall writes a time stamp.
std::string Stamp(long seconds) {
    char text[64];
    std::snprintf(text, sizeof text, "2010-12-%02ld %02ld:%02ld:%02ld", 1 + seconds / 86400,
                  seconds / 3600 % 24, seconds / 60 % 60, seconds % 60);
    return text;
}

// The values of record line n in the INSERT's order; NULL where the line has no key.
TImportValues RecordValues(const TLogFolderShape& shape, long n) {
    static const char* const kRules[] = {"lan_to_wan", "local_to_wan", "lan_to_dns", "dmz_to_wan"};
    static const char* const kDestPorts[] = {"80", "443", "53", "25", "8080"};
    const bool icmp = KindOf(n) == LineKind::IcmpRecord;
    TImportValues values;
    values[0] = Stamp(shape.clock(shape, n));
    values[1] = kRules[n % 4];
    values[2] = icmp ? "ICMP" : (n % 3 == 0 ? "UDP" : "TCP");
    values[3] = n % 5 == 0 ? "core" : "lan";
    values[4] = "10.0." + std::to_string(n / 250 % 250) + "." + std::to_string(n % 250 + 1);
    values[5] = icmp ? "512" : std::to_string(1024 + n % 60000);
    values[6] = "wan";
    values[7] = std::to_string(n % 200 + 20) + "." + std::to_string(n % 97) + ".63." +
                std::to_string(n % 251 + 1);
    if (!icmp) {
        values[8] = kDestPorts[n % 5];
    }
    values[9] = std::to_string(n * 17 % 100000);
    values[10] = std::to_string(n * 31 % 1000000);
    return values;
}

// Line n as the syslog server stores it.
std::string LogLine(const TLogFolderShape& shape, long n) {
    const long clock = shape.clock(shape, n);
    std::string head =
        Stamp(clock + 3) + "\tLocal0.Info\t192.168.20.254\t[" + Stamp(clock) + "] EFW: ";
    switch (KindOf(n)) {
    case LineKind::Mark:
        return "-- MARK --";
    case LineKind::System:
        return head + "SYSTEM: prio=2 id=03200207 rev=1 event=admin_login username=admin";
    case LineKind::Open:
        return head + "CONN: prio=1 id=00600001 rev=1 event=conn_open action=open rule=lan_to_wan "
                      "conn=open connipproto=UDP connrecvif=lan connsrcip=10.0.0.15 "
                      "connsrcport=53211 conndestif=wan conndestip=8.8.8.8 conndestport=53";
    case LineKind::Record:
    case LineKind::IcmpRecord:
        break;
    }
    const TImportValues v = RecordValues(shape, n);
    const bool natsat = n % 2 == 0;
    std::string line = head + "CONN: prio=1 id=0060000" + (natsat ? "5" : "4") +
                       " rev=1 event=conn_close" + (natsat ? "_natsat" : "") +
                       " action=close rule=" + *v[1] + " conn=close connipproto=" + *v[2] +
                       " connrecvif=" + *v[3] + " connsrcip=" + *v[4];
    if (KindOf(n) == LineKind::IcmpRecord) {
        line += " connsrcid=" + *v[5] + " conndestif=" + *v[6] + " conndestip=" + *v[7] +
                " conndestid=512";
    } else {
        line += " connsrcport=" + *v[5] + " conndestif=" + *v[6] + " conndestip=" + *v[7] +
                " conndestport=" + *v[8];
        if (natsat) {
            line += " connnewsrcip=" + *v[4] + " connnewsrcport=" + *v[5] +
                    " connnewdestip=" + *v[7] + " connnewdestport=" + *v[8];
        }
    }
    return line + " origsent=" + *v[9] + " termsent=" + *v[10];
}

// Writes the folder's files. Answers the number of records.
long WriteLogFolder(const std::string& folder, const TLogFolderShape& shape) {
    long records = 0;
    long n = 0;
    for (int file = 0; file < shape.files; ++file) {
        std::ofstream out(folder + shape.fileName(file), std::ios::binary);
        const long end = shape.lines * (file + 1) / shape.files;
        for (; n < end; ++n) {
            out << LogLine(shape, n) << "\r\n";
            records += IsRecord(KindOf(n)) ? 1 : 0;
        }
    }
    return records;
}

// Moves the files an import put into processed/ back, under their own names.
void RestoreLogFolder(const std::string& folder) {
    const fs::path processed = fs::path(folder) / "processed";
    for (const auto& entry : fs::directory_iterator(processed)) {
        std::string name = entry.path().filename().string();
        std::size_t open = name.rfind('(');
        std::size_t close = name.rfind(')');
        fs::rename(entry.path(),
                   fs::path(folder) / (name.substr(0, open) + name.substr(close + 1)));
    }
}

// --- The two sides ---

// Counts what reaches the main thread.
class CountingReport : public TImportReport {
public:
    void ClearLines() override {}
    void AddLine(const std::string&) override {}
    void StartGauge(std::int64_t) override {}
    void StepGauge(std::int64_t count) override { steps += count; }
    std::int64_t steps = 0;
};

struct ImportResult {
    double seconds;
    std::int64_t gaugeSteps;
    std::int64_t rows;
    // The process's resident memory when the import had committed, still connected.
    double residentMiB;
};

double PeakRssMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

double ResidentMiB() {
    long pages = 0;
    long resident = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) {
            resident = 0;
        }
        std::fclose(statm);
    }
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) /
           (1024.0 * 1024.0);
}

// The rows in LOG, committed ones only.
std::int64_t CountRows(TDVXDatabase& database) {
    Variant count;
    database.QueryValue("select count(*) from LOG", 0, count);
    return count.AsInt64();
}

// The import worker over the folder, with the import window's statement and transaction,
// into a copy of the database `source`.
ImportResult RunImport(const std::string& folder,
                       const fs::path& source = TempDatabase::Template()) {
    TempDatabase file(source);
    TpDVXDatabase database;
    ConnectLikeTheProgram(database, file.Path());
    TImportStatement statement(database);

    CountingReport report;
    auto start = Clock::now();
    TMyThread worker(folder,
                     std::make_unique<TQueryInsertSink>(statement.insert, statement.transaction),
                     report, std::make_shared<TImportGate>());
    worker.Start();
    worker.WaitFor();
    std::chrono::duration<double> elapsed = Clock::now() - start;
    if (worker.FatalException()) {
        std::rethrow_exception(worker.FatalException());
    }
    const double resident = ResidentMiB();
    RestoreLogFolder(folder);
    return {elapsed.count(), report.steps, CountRows(database), resident};
}

// Seconds of the raw client calls for the same INSERTs into a copy of the database `source`:
// prepare once, execute per record, commit. The values are made in batches outside the
// timed calls.
double RunRaw(const TLogFolderShape& shape, const fs::path& source = TempDatabase::Template()) {
    const long lines = shape.lines;
    TempDatabase file(source);
    TpDVXDatabase database;
    ConnectLikeTheProgram(database, file.Path());
    TDVXTransaction transaction;
    transaction.TRParams().SetText("write\r\nread_committed\r\nrec_version\r\nnowait");
    transaction.SetDefaultDatabase(&database);

    Clock::duration timed{};
    auto start = Clock::now();
    transaction.StartTransaction();
    TRawStatement insert(database, transaction, kRawInsert);
    timed += Clock::now() - start;

    constexpr long kBatch = 10000;
    std::vector<TImportValues> batch;
    for (long first = 0; first < lines; first += kBatch) {
        batch.clear();
        for (long n = first; n < std::min(lines, first + kBatch); ++n) {
            if (IsRecord(KindOf(n))) {
                batch.push_back(RecordValues(shape, n));
            }
        }
        start = Clock::now();
        for (const TImportValues& row : batch) {
            for (int i = 0; i < kParams; ++i) {
                const std::optional<std::string>& value = row[static_cast<std::size_t>(i)];
                if (value) {
                    insert.SetText(i, *value);
                } else {
                    insert.SetNull(i);
                }
            }
            insert.Execute();
        }
        timed += Clock::now() - start;
    }
    start = Clock::now();
    insert.Drop();
    transaction.Commit();
    timed += Clock::now() - start;
    return std::chrono::duration<double>(timed).count();
}

// Moves the folder's log files into processed/ as a run does, each announced in a journal
// first; answers that journal (kept open, as a killed run leaves it).
std::unique_ptr<TImportJournal> MoveAsAKilledRun(const std::string& folder,
                                                 const TImportDatabase& database,
                                                 std::int64_t generator) {
    auto journal = std::make_unique<TImportJournal>(folder, database, generator, NewImportRunId());
    for (const TLogFolderEntry& entry : ListLogFolder(folder)) {
        TLogFile file(folder + "/" + entry.name);
        const std::string processed = StampedFileName(entry.name, "recovery");
        TImportMove move{entry.name, processed, file.Device(), file.Inode(), file.Size()};
        file.MoveTo(folder + "/processed/" + processed, [&] { journal->RecordMove(move); });
    }
    return journal;
}

// Times the recovery of a run of `folder` killed before its commit (every file goes back;
// the database holds the rows and the commit mark of an earlier import, so its question is
// a real one) and of
// one killed after its commit with a stop in the middle of its last file (the rest is
// written back into the folder).
void MeasureRecovery(const std::string& folder) {
    TempDatabase file;
    TpDVXDatabase database;
    ConnectLikeTheProgram(database, file.Path());
    TImportStatement statement(database);
    TQueryInsertSink sink(statement.insert, statement.transaction);
    {
        CountingReport report;
        struct : TImportControl {
            bool StopRequested() override { return false; }
            bool ShowLineNumbers() override { return false; }
        } control;
        TSyslogImporter(sink, report, control).Run(folder);
        RestoreLogFolder(folder);
    }
    sink.StartTransaction();
    const auto runCommitted = [&](const TImportJournalContents& contents) {
        return ImportRunCommitted(sink, contents);
    };

    MoveAsAKilledRun(folder, sink.Database(), sink.GeneratorValue());
    auto start = Clock::now();
    TImportRecovery undone = RecoverImport(folder, runCommitted, "undone");
    const double undoSeconds = std::chrono::duration<double>(Clock::now() - start).count();

    std::unique_ptr<TImportJournal> journal = MoveAsAKilledRun(folder, sink.Database(), 0);
    const TImportMove last = journal->Contents().moves.back();
    const auto size = fs::file_size(fs::path(folder) / "processed" / last.processedName);
    journal->RecordStop({last.processedName, static_cast<std::int64_t>(size / 2), "rest.txt"});
    journal->RecordCommitted();
    journal.reset();
    start = Clock::now();
    TImportRecovery finished = RecoverImport(folder, runCommitted, "finished");
    const double restSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    sink.Commit();

    std::printf("recovery of a run killed before its commit: %d files back in %.3f s\n",
                undone.files, undoSeconds);
    std::printf("recovery of a run killed after its commit, stopped halfway through a file: "
                "%.0f MiB written back in %.3f s\n",
                static_cast<double>(size - size / 2) / (1024.0 * 1024.0), restSeconds);
    if (undone.committed || !finished.committed || finished.files != 1) {
        throw std::runtime_error("the recoveries did not find what the runs left");
    }
    fs::remove(fs::path(folder) / "rest.txt");
    RestoreLogFolder(folder);
}

// One round of both sides on copies of `source`, which holds `rowsBefore` rows, in the
// order `importFirst` says, with the folder made from `shape` (`records` records).
struct TRound {
    double importSeconds;
    double rawSeconds;
    double residentMiB;
    double importRate(long records) const { return static_cast<double>(records) / importSeconds; }
    double rawRate(long records) const { return static_cast<double>(records) / rawSeconds; }
    double ratio() const { return rawSeconds / importSeconds; }
};

TRound RunRound(const std::string& folder, const TLogFolderShape& shape, long records,
                const fs::path& source, std::int64_t rowsBefore, bool importFirst,
                const std::function<void()>& afterImport = {}) {
    TRound round{};
    ImportResult result{};
    const auto import = [&] {
        result = RunImport(folder, source);
        if (afterImport) {
            afterImport();
        }
    };
    if (importFirst) {
        import();
        round.rawSeconds = RunRaw(shape, source);
    } else {
        round.rawSeconds = RunRaw(shape, source);
        import();
    }
    if (result.gaugeSteps != shape.lines || result.rows != rowsBefore + records) {
        throw std::runtime_error("the import read " + std::to_string(result.gaugeSteps) + " of " +
                                 std::to_string(shape.lines) + " lines and left " +
                                 std::to_string(result.rows) + " rows, not " +
                                 std::to_string(rowsBefore + records));
    }
    round.importSeconds = result.seconds;
    round.residentMiB = result.residentMiB;
    return round;
}

// The firewalls' month: 200,000 lines in 8 files, as a user's slow import into a large table
// was measured.
constexpr long kMonthLines = 200000;
constexpr int kFirewalls = 8;

// Fills LOG of the database at `path` with `rows` rows whose time stamps are spread over the
// 30 days from 1 December 2010 (row i at i * 7919 seconds, modulo the month: not in order),
// in transactions of 250,000 rows. The filling connection asks for a cache of its own and
// writes without forced writes, so that making the table takes the same, short time whatever
// the program's cache is; forced writes are on again before the file is used, and the cache
// is not written into it: the rounds open it by the program's settings.
void GrowLog(const std::string& path, long rows) {
    const auto connect = [&](TpDVXDatabase& database, const char* forcedWrites) {
        SetLogConnection(database, path);
        database.WriteDBParam(isc_dpb_config, "DefaultDbCachePages=32768");
        database.WriteDBParam(isc_dpb_force_write, forcedWrites);
        database.SetSaveDBParams(false);
        database.Open();
    };
    {
        TpDVXDatabase database;
        connect(database, "0");
        constexpr long kBatch = 250000;
        for (long first = 0; first < rows; first += kBatch) {
            const std::string stamp =
                "DATEADD(MOD((CAST(:I AS BIGINT) + " + std::to_string(first) +
                ") * 7919, 2592000) SECOND TO TIMESTAMP '2010-12-01 00:00:00')";
            ExecuteImmediate(database,
                             FillLogSQL(static_cast<int>(std::min(kBatch, rows - first)), stamp));
        }
    }
    TpDVXDatabase database;
    connect(database, "1");
    Variant forced;
    database.QueryValue("select mon$forced_writes from mon$database", 0, forced);
    Require(forced.AsInteger() == 1, "forced writes are on again in the grown table");
}

// The month's import into an empty LOG and into one grown to `grownRows` rows of the same
// month, rounds of the two tables alternating: each table's import against its raw loop,
// and the grown table's import rate against the empty one's.
void MeasureGrownTable(long grownRows, int rounds, TBounds& bounds) {
    const TLogFolderShape shape = FirewallMonths(kMonthLines, kFirewalls);
    TempFolder folder;
    const long records = WriteLogFolder(folder.Path(), shape);
    TempDatabase grown;
    auto start = Clock::now();
    GrowLog(grown.Path(), grownRows);
    std::printf("\nthe month: %ld lines in %d firewalls' files, %ld records; grown LOG: %ld rows "
                "of the month (%.0f MiB), made in %.0f s\n",
                shape.lines, shape.files, records, grownRows,
                static_cast<double>(fs::file_size(grown.Path())) / (1024.0 * 1024.0),
                Seconds(start));

    struct TTable {
        const char* name;
        fs::path source;
        std::int64_t rows;
        std::vector<double> importRates, rawRates, ratios, resident;
    };
    TTable tables[] = {{"empty LOG", TempDatabase::Template(), 0, {}, {}, {}, {}},
                       {"grown LOG", grown.Path(), grownRows, {}, {}, {}, {}}};
    std::vector<double> grownToEmpty;
    for (int round = 0; round < rounds; ++round) {
        for (int i = 0; i < 2; ++i) {
            // Alternate both the tables and the sides so that none always runs first.
            TTable& table = tables[round % 2 == 0 ? i : 1 - i];
            const TRound r = RunRound(folder.Path(), shape, records, table.source, table.rows,
                                      (round + i) % 2 == 0);
            table.importRates.push_back(r.importRate(records));
            table.rawRates.push_back(r.rawRate(records));
            table.ratios.push_back(r.ratio());
            table.resident.push_back(r.residentMiB);
            std::printf("round %d, %s: import %.0f records/s, raw %.0f rows/s, ratio %.3f, "
                        "resident %.1f MiB\n",
                        round + 1, table.name, table.importRates.back(), table.rawRates.back(),
                        table.ratios.back(), r.residentMiB);
        }
        grownToEmpty.push_back(tables[1].importRates.back() / tables[0].importRates.back());
    }
    std::printf("import of the month's %ld lines, %d rounds (medians)\n", shape.lines, rounds);
    for (TTable& table : tables) {
        const double ratio = Median(table.ratios);
        std::printf("%s: import %.0f records/s, raw %.0f rows/s, ratio %.3f %s, resident %.1f "
                    "MiB\n",
                    table.name, Median(table.importRates), Median(table.rawRates), ratio,
                    bounds.AtLeast(ratio, 0.9).c_str(), Median(table.resident));
    }
    const double ratio = Median(grownToEmpty);
    std::printf("grown/empty:    %.3f %s\n", ratio, bounds.AtLeast(ratio, 0.6).c_str());
}

} // namespace

int main(int argc, char** argv) {
    const long lines = argc > 1 ? std::atol(argv[1]) : 1000000;
    const int files = argc > 2 ? std::atoi(argv[2]) : 4;
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 5;
    const long grownRows = argc > 4 ? std::atol(argv[4]) : 2000000;
    if (lines <= 0 || files <= 0 || rounds <= 0 || grownRows <= 0) {
        std::fprintf(stderr, "usage: %s [lines] [files] [rounds] [grown rows]\n", argv[0]);
        return 2;
    }
    TBounds bounds;
    try {
        TempFolder small;
        TempFolder large;
        const long smallLines = std::max(1L, lines / 10);
        WriteLogFolder(small.Path(), DayFiles(smallLines, 1));
        const TLogFolderShape shape = DayFiles(lines, files);
        const long records = WriteLogFolder(large.Path(), shape);
        std::uintmax_t bytes = 0;
        for (const auto& entry : fs::directory_iterator(large.Path())) {
            bytes += entry.file_size();
        }
        std::printf("log folder: %ld lines in %d files (%.0f MiB), %ld records\n", lines, files,
                    static_cast<double>(bytes) / (1024.0 * 1024.0), records);
        std::printf("peak RSS before importing: %.1f MiB\n", PeakRssMiB());
        RunImport(small.Path());
        const double smallPeak = PeakRssMiB();
        std::printf("peak RSS after importing %ld lines in one file: %.1f MiB\n", smallLines,
                    smallPeak);

        std::vector<double> importRates;
        std::vector<double> rawRates;
        std::vector<double> ratios;
        double largePeak = 0;
        for (int round = 0; round < rounds; ++round) {
            // Alternate the order so that neither side always runs first; the peak of the
            // imports alone is taken before the raw loop has run.
            const TRound r =
                RunRound(large.Path(), shape, records, TempDatabase::Template(), 0, round % 2 == 0,
                         [&] { largePeak = round == 0 ? PeakRssMiB() : largePeak; });
            importRates.push_back(r.importRate(records));
            rawRates.push_back(r.rawRate(records));
            ratios.push_back(r.ratio());
            std::printf("round %d: import %.0f lines/s (%.0f records/s), raw %.0f rows/s, "
                        "ratio %.3f\n",
                        round + 1, static_cast<double>(lines) / r.importSeconds, importRates.back(),
                        rawRates.back(), ratios.back());
        }
        const double ratio = Median(ratios);
        std::printf("import of %ld lines, %d rounds (medians)\n", lines, rounds);
        std::printf("import:         %.0f lines/s, %.0f records/s\n",
                    Median(importRates) * static_cast<double>(lines) / static_cast<double>(records),
                    Median(importRates));
        std::printf("raw client API: %.0f rows/s\n", Median(rawRates));
        std::printf("ratio:          %.3f %s\n", ratio, bounds.AtLeast(ratio, 0.44).c_str());
        std::printf("peak RSS: %.1f MiB after importing %ld lines, %.1f MiB after importing "
                    "%ld lines, %.1f MiB at the end\n",
                    smallPeak, smallLines, largePeak, lines, PeakRssMiB());
        MeasureRecovery(large.Path());
        MeasureGrownTable(grownRows, rounds, bounds);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "failed: %s\n", e.what());
        return 1;
    }
    return bounds.Result();
}
