// The whole syslog import (the worker thread: moving the files, reading them line by
// line, parsing, one INSERT per record through the import's statement and transaction,
// the report lines handed to the main thread) on a generated log folder, against a raw
// client-API loop doing the same INSERTs with the same values, measured in the same run
// on fresh copies of the LOG database. Also prints the peak resident memory after a small
// import and after the full-size ones, which must not grow with the files.
//
// Usage: bench_import [lines] [files] [rounds]; defaults 1000000 lines in 4 files, 5 rounds.
// Each round runs both sides (in alternating order); the result is the median of each
// side's rates and of the rounds' ratios (import records/s over raw rows/s).
#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/import/ImportJournal.h"
#include "app/import/ImportLogSink.h"
#include "app/import/ImportLogThread.h"
#include "bench/BenchDatabase.h"
#include "bench/BenchRounds.h"
#include "dbclient/pDVXDatabase.h"
#include "dbclient/pDVXQuery.h"
#include "tests/support/ImportData.h"
#include "tests/support/LogDatabase.h"
#include "tests/support/TempDatabase.h"
#include "tests/support/import/ImportStatement.h"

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

// Two lines per second from 15 December 2010 on, starting again after 16 days.
std::string Stamp(long n, int lagSeconds) {
    long seconds = (n / 2 + 3600 * 8 - lagSeconds) % (16 * 86400);
    char text[64];
    std::snprintf(text, sizeof text, "2010-12-%02ld %02ld:%02ld:%02ld", 15 + seconds / 86400,
                  seconds / 3600 % 24, seconds / 60 % 60, seconds % 60);
    return text;
}

// The values of record line n in the INSERT's order; NULL where the line has no key.
TImportValues RecordValues(long n) {
    static const char* const kRules[] = {"lan_to_wan", "local_to_wan", "lan_to_dns", "dmz_to_wan"};
    static const char* const kDestPorts[] = {"80", "443", "53", "25", "8080"};
    const bool icmp = KindOf(n) == LineKind::IcmpRecord;
    TImportValues values;
    values[0] = Stamp(n, 3);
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
std::string LogLine(long n) {
    std::string head = Stamp(n, 0) + "\tLocal0.Info\t192.168.20.254\t[" + Stamp(n, 3) + "] EFW: ";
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
    const TImportValues v = RecordValues(n);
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

// Writes `lines` lines into `files` files named by day; the line numbers run on across
// the files. Answers the number of records.
long WriteLogFolder(const std::string& folder, long lines, int files) {
    long records = 0;
    long n = 0;
    for (int file = 0; file < files; ++file) {
        char name[64];
        std::snprintf(name, sizeof name, "/SyslogCatchAll-2010-12-%02d.txt", 15 + file);
        std::ofstream out(folder + name, std::ios::binary);
        const long end = lines * (file + 1) / files;
        for (; n < end; ++n) {
            out << LogLine(n) << "\r\n";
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
};

// The rows in LOG, committed ones only.
std::int64_t CountRows(TDVXDatabase& database) {
    Variant count;
    database.QueryValue("select count(*) from LOG", 0, count);
    return count.AsInt64();
}

// The import worker over the folder, with the import window's statement and transaction.
ImportResult RunImport(const std::string& folder) {
    TempDatabase file;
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
    RestoreLogFolder(folder);
    return {elapsed.count(), report.steps, CountRows(database)};
}

// Seconds of the raw client calls for the same INSERTs: prepare once, execute per record,
// commit. The values are made in batches outside the timed calls.
double RunRaw(long lines) {
    TempDatabase file;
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
                batch.push_back(RecordValues(n));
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

double PeakRssMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

} // namespace

int main(int argc, char** argv) {
    const long lines = argc > 1 ? std::atol(argv[1]) : 1000000;
    const int files = argc > 2 ? std::atoi(argv[2]) : 4;
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 5;
    if (lines <= 0 || files <= 0 || rounds <= 0) {
        std::fprintf(stderr, "usage: %s [lines] [files] [rounds]\n", argv[0]);
        return 2;
    }
    TBounds bounds;
    try {
        TempFolder small;
        TempFolder large;
        const long smallLines = std::max(1L, lines / 10);
        WriteLogFolder(small.Path(), smallLines, 1);
        const long records = WriteLogFolder(large.Path(), lines, files);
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
            double importSeconds = 0;
            double rawSeconds = 0;
            ImportResult result{};
            // Alternate the order so that neither side always runs first.
            if (round % 2 == 0) {
                result = RunImport(large.Path());
                if (round == 0) {
                    // Before the raw loop has run: the peak of the imports alone.
                    largePeak = PeakRssMiB();
                }
                rawSeconds = RunRaw(lines);
            } else {
                rawSeconds = RunRaw(lines);
                result = RunImport(large.Path());
            }
            importSeconds = result.seconds;
            if (result.gaugeSteps != lines || result.rows != records) {
                std::fprintf(stderr,
                             "the import read %lld of %ld lines and stored %lld of %ld "
                             "records\n",
                             static_cast<long long>(result.gaugeSteps), lines,
                             static_cast<long long>(result.rows), records);
                return 1;
            }
            importRates.push_back(static_cast<double>(records) / importSeconds);
            rawRates.push_back(static_cast<double>(records) / rawSeconds);
            ratios.push_back(importRates.back() / rawRates.back());
            std::printf("round %d: import %.0f lines/s (%.0f records/s), raw %.0f rows/s, "
                        "ratio %.3f\n",
                        round + 1, static_cast<double>(lines) / importSeconds, importRates.back(),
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
    } catch (const std::exception& e) {
        std::fprintf(stderr, "failed: %s\n", e.what());
        return 1;
    }
    return bounds.Result();
}
