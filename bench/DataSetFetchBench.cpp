// Fetching every row of a large LOG through TDVXDataSet against a minimal loop of raw
// isc_dsql_fetch calls over the same SELECT, in the same run on one database. The data
// set is measured twice: Last (the cache is filled in one go) and a walk with Next from
// the first row to the end (as a report reads it). Also the memory the cache takes per row.
//
// Usage: bench_dataset_fetch [rows] [rounds]. Each round runs the raw loop and both data-set
// passes back to back (the order alternating); the medians of the rates and of the rounds'
// ratios are printed.
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/BenchDatabase.h"
#include "bench/BenchRounds.h"
#include "datasets/DVXDataSet.h"
#include "dbclient/DVXDatabase.h"
#include "dbclient/IB_Intf.h"
#include "dbclient/dvx.h"

namespace {

const char* const kSelect = "select * from LOG";

std::size_t HeapInUse() {
    struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// Rows per second of execute + fetch-until-the-end with buffers bound once.
double RunRaw(TDVXDatabase& database, TDVXTransaction& transaction, int expectedRows) {
    isc_stmt_handle statement = 0;
    Check(
        ClientApi::isc_dsql_alloc_statement2(StatusVector(), database.HandleAddress(), &statement));
    std::vector<char> storage(XSQLDALength(20), 0);
    auto* output = reinterpret_cast<XSQLDA*>(storage.data());
    output->version = SQLDA_VERSION1;
    output->sqln = 20;
    Check(ClientApi::isc_dsql_prepare(StatusVector(), transaction.HandleAddress(), &statement, 0,
                                      kSelect, 3, output));
    std::vector<std::vector<char>> data(static_cast<std::size_t>(output->sqld));
    std::vector<short> indicators(static_cast<std::size_t>(output->sqld));
    for (int i = 0; i < output->sqld; ++i) {
        XSQLVAR& column = output->sqlvar[i];
        data[static_cast<std::size_t>(i)].resize(static_cast<std::size_t>(column.sqllen) + 2);
        column.sqldata = data[static_cast<std::size_t>(i)].data();
        column.sqlind = &indicators[static_cast<std::size_t>(i)];
    }
    auto start = Clock::now();
    Check(ClientApi::isc_dsql_execute(StatusVector(), transaction.HandleAddress(), &statement, 3,
                                      nullptr));
    int rows = 0;
    ISC_STATUS result = 0;
    while ((result = ClientApi::isc_dsql_fetch(StatusVector(), &statement, 3, output)) == 0) {
        ++rows;
    }
    double elapsed = Seconds(start);
    Check(result == 100 ? 0 : result);
    Check(ClientApi::isc_dsql_free_statement(StatusVector(), &statement, DSQL_drop));
    if (rows != expectedRows) {
        throw Exception("raw loop fetched " + std::to_string(rows) + " rows");
    }
    return rows / elapsed;
}

struct TDataSetRun {
    double rate = 0;
    double bytesPerRow = 0;
};

// Open + Last: every row into the cache in one go.
TDataSetRun RunLast(TDVXDataSet& dataSet, int expectedRows) {
    std::size_t before = HeapInUse();
    auto start = Clock::now();
    dataSet.Open();
    dataSet.Last();
    TDataSetRun run;
    run.rate = dataSet.RecordCount() / Seconds(start);
    run.bytesPerRow = static_cast<double>(HeapInUse() - before) / dataSet.RecordCount();
    if (dataSet.RecordCount() != expectedRows) {
        throw Exception("Last fetched " + std::to_string(dataSet.RecordCount()) + " rows");
    }
    dataSet.Close();
    return run;
}

// Open + Next until Eof, reading one field per row as a report would.
double RunWalk(TDVXDataSet& dataSet, int expectedRows) {
    auto start = Clock::now();
    dataSet.Open();
    TField* id = dataSet.FieldByName("ID");
    std::int64_t sum = 0;
    int rows = 0;
    while (!dataSet.Eof()) {
        sum += id->AsInteger();
        ++rows;
        dataSet.Next();
    }
    double rate = rows / Seconds(start);
    dataSet.Close();
    if (rows != expectedRows || sum != static_cast<std::int64_t>(rows) * (rows + 1) / 2) {
        throw Exception("the walk read " + std::to_string(rows) + " rows");
    }
    return rate;
}

} // namespace

int main(int argc, char** argv) {
    const auto [rowCount, rounds] =
        PositiveArguments<2>(argc, argv, {1000000, 5}, "[rows] [rounds]");
    try {
        TBenchDatabase bench("read\r\nread_committed\r\nrec_version\r\nnowait");
        TDVXDatabase& database = bench.Database();
        TDVXTransaction& transaction = bench.Transaction();

        auto fillStart = Clock::now();
        FillLog(database, rowCount);
        std::printf("LOG filled with %d rows in %.1f s\n", rowCount, Seconds(fillStart));

        TDVXDataSet dataSet;
        dataSet.SetDatabase(&database);
        dataSet.SelectSQL().SetText(kSelect);
        transaction.StartTransaction();
        // Prepared once, as a program's data set stays prepared across close and open.
        dataSet.PrepareStatements();

        std::vector<double> raw;
        std::vector<double> last;
        std::vector<double> walk;
        std::vector<double> lastRatios;
        std::vector<double> walkRatios;
        double bytesPerRow = 0;
        int recordSize = 0;
        for (int round = 0; round < rounds; ++round) {
            TDataSetRun run;
            if (round % 2 == 0) {
                raw.push_back(RunRaw(database, transaction, rowCount));
                run = RunLast(dataSet, rowCount);
                walk.push_back(RunWalk(dataSet, rowCount));
            } else {
                walk.push_back(RunWalk(dataSet, rowCount));
                run = RunLast(dataSet, rowCount);
                raw.push_back(RunRaw(database, transaction, rowCount));
            }
            last.push_back(run.rate);
            bytesPerRow = run.bytesPerRow;
            dataSet.Open();
            recordSize = dataSet.RecordSize();
            dataSet.Close();
            lastRatios.push_back(last.back() / raw.back());
            walkRatios.push_back(walk.back() / raw.back());
            std::printf("round %d: raw %.0f rows/s, Last %.0f rows/s (%.3f), Next walk %.0f "
                        "rows/s (%.3f)\n",
                        round + 1, raw.back(), last.back(), lastRatios.back(), walk.back(),
                        walkRatios.back());
        }
        transaction.Commit();
        std::printf("fetching %d LOG rows, %d rounds (medians)\n", rowCount, rounds);
        std::printf("raw isc_dsql_fetch:     %.0f rows/s\n", Median(raw));
        std::printf("TDVXDataSet Last:       %.0f rows/s, ratio %.3f\n", Median(last),
                    Median(lastRatios));
        std::printf("TDVXDataSet Next walk:  %.0f rows/s, ratio %.3f\n", Median(walk),
                    Median(walkRatios));
        std::printf("record size %d bytes; heap per cached row %.1f bytes (%.3f x record)\n",
                    recordSize, bytesPerRow, bytesPerRow / recordSize);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "failed: %s\n", e.what());
        return 1;
    }
    return 0;
}
