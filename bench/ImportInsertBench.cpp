// The import's INSERT through TpDVXQuery (eleven text parameters set with AsString, one
// transaction, one commit) against a minimal loop over the raw client API doing the same
// work, measured in the same run on fresh copies of the LOG database.
//
// Usage: bench_import_insert [rows per run] [rounds] [raw|statement]. Each round runs both
// sides back to back (in alternating order); the result is the median of each side's
// rates and the median of the rounds' ratios (statement rate / raw rate), which is robust
// against the machine's drift between rounds. With a third argument only that side runs
// (for profiling).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/import/ImportLogCore.h"
#include "bench/BenchDatabase.h"
#include "bench/BenchRounds.h"
#include "dbclient/DVXDatabase.h"
#include "dbclient/pDVXQuery.h"
#include "tests/support/ImportData.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;
constexpr int kParams = 11;

// The import's INSERT with positional markers, as the raw loop prepares it.
const char* const kRawInsert =
    "insert into LOG (date_time, rule, connipproto, connrecvif, connsrcip, connsrcport, "
    "conndestif, conndestip, conndestport, origsent, termsent) "
    "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

const char* const kWriter = "write\r\nread_committed\r\nrec_version\r\nnowait";

// Rows per second of the raw client calls: prepare once, execute per row, commit.
double RunRaw(const Rows& rows) {
    TBenchDatabase bench(kWriter);
    TDVXDatabase& database = bench.Database();
    TDVXTransaction& transaction = bench.Transaction();

    auto start = Clock::now();
    transaction.StartTransaction();
    TRawStatement insert(database, transaction, kRawInsert);
    for (const std::vector<std::string>& row : rows) {
        for (int i = 0; i < kParams; ++i) {
            insert.SetText(i, row[static_cast<std::size_t>(i)]);
        }
        insert.Execute();
    }
    insert.Drop();
    transaction.Commit();
    std::chrono::duration<double> elapsed = Clock::now() - start;
    return static_cast<double>(rows.size()) / elapsed.count();
}

// Rows per second of the import's statement: parameters by index, set as text.
double RunStatement(const Rows& rows) {
    TBenchDatabase bench(kWriter);
    TDVXDatabase& database = bench.Database();
    TDVXTransaction& transaction = bench.Transaction();
    TpDVXQuery insert;
    insert.SetDatabase(&database);
    insert.SetTransaction(&transaction);
    insert.SQL().SetText(ImportInsertText());

    auto start = Clock::now();
    transaction.StartTransaction();
    TDVXXSQLDA& params = insert.Params();
    for (const std::vector<std::string>& row : rows) {
        for (int i = 0; i < kParams; ++i) {
            params.Vars(i).SetAsString(row[static_cast<std::size_t>(i)]);
        }
        insert.ExecQuery();
    }
    transaction.Commit();
    std::chrono::duration<double> elapsed = Clock::now() - start;
    return static_cast<double>(rows.size()) / elapsed.count();
}

} // namespace

int main(int argc, char** argv) {
    // Short runs, many rounds: the pairs see the same state of the machine.
    const int rowCount = argc > 1 ? std::atoi(argv[1]) : 20000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 21;
    const std::string only = argc > 3 ? argv[3] : "";
    if (rowCount <= 0 || rounds <= 0 || (only != "" && only != "raw" && only != "statement")) {
        std::fprintf(stderr, "usage: %s [rows per run] [rounds] [raw|statement]\n", argv[0]);
        return 2;
    }
    Rows rows;
    rows.reserve(static_cast<std::size_t>(rowCount));
    for (int i = 0; i < rowCount; ++i) {
        rows.push_back(ImportValues(i));
    }
    try {
        std::vector<double> raw;
        std::vector<double> statement;
        std::vector<double> ratios;
        for (int round = 0; round < rounds; ++round) {
            if (!only.empty()) {
                double rate = only == "raw" ? RunRaw(rows) : RunStatement(rows);
                std::printf("round %d: %s %.0f rows/s\n", round + 1, only.c_str(), rate);
                continue;
            }
            // Alternate the order so that neither side always runs first.
            if (round % 2 == 0) {
                raw.push_back(RunRaw(rows));
                statement.push_back(RunStatement(rows));
            } else {
                statement.push_back(RunStatement(rows));
                raw.push_back(RunRaw(rows));
            }
            ratios.push_back(statement.back() / raw.back());
            std::printf("round %d: raw %.0f rows/s, TpDVXQuery %.0f rows/s, ratio %.3f\n",
                        round + 1, raw.back(), statement.back(), ratios.back());
        }
        if (!only.empty()) {
            return 0;
        }
        std::printf("import INSERT, %d rows per run, %d rounds (medians)\n", rowCount, rounds);
        std::printf("raw client API: %.0f rows/s\n", Median(raw));
        std::printf("TpDVXQuery:     %.0f rows/s\n", Median(statement));
        std::printf("ratio:          %.3f\n", Median(ratios));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "failed: %s\n", e.what());
        return 1;
    }
    return 0;
}
