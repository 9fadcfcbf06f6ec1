// Fetching every row of a large LOG through TDVXDataSet against a minimal loop of raw
// isc_dsql_fetch calls over the same SELECT, in the same run on one database. The data
// set is measured twice: Last (the cache is filled in one go) and a walk with Next from
// the first row to the end (as a report reads it). Beside the rates: the minor page faults
// per row of each pass, and a calibration of what fresh memory costs here: the bytes of every
// row written once into pages newly mapped and once more into the same pages. Also the
// memory the cache takes per row (heap and the cache's chunks), measured on a data set opened
// for the first time.
//
// Usage: bench_dataset_fetch [rows] [rounds]. Each round runs the raw loop and both data-set
// passes back to back (the order alternating); the medians of the rates and of the rounds'
// ratios are printed.
#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// The heap's bytes in use and the chunks the row caches have mapped beside it.
std::size_t MemoryInUse() {
    struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd + TCacheBlock::MappedBytes();
}

long MinorFaults() {
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// A rate and the minor faults per row of one pass.
struct TPass {
    double rate = 0;
    double faultsPerRow = 0;
};

// Times `pass` (which answers the rows it went through) with the faults it takes.
template <class F> TPass Measure(F pass) {
    const long faults = MinorFaults();
    const auto start = Clock::now();
    const int rows = pass();
    const double elapsed = Seconds(start);
    return {rows / elapsed, static_cast<double>(MinorFaults() - faults) / rows};
}

// Execute + fetch-until-the-end with buffers bound once.
TPass RunRaw(TDVXDatabase& database, TDVXTransaction& transaction, int expectedRows) {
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
    int rows = 0;
    ISC_STATUS result = 0;
    const TPass pass = Measure([&] {
        Check(ClientApi::isc_dsql_execute(StatusVector(), transaction.HandleAddress(), &statement,
                                          3, nullptr));
        while ((result = ClientApi::isc_dsql_fetch(StatusVector(), &statement, 3, output)) == 0) {
            ++rows;
        }
        return rows;
    });
    Check(result == 100 ? 0 : result);
    Check(ClientApi::isc_dsql_free_statement(StatusVector(), &statement, DSQL_drop));
    if (rows != expectedRows) {
        throw Exception("raw loop fetched " + std::to_string(rows) + " rows");
    }
    return pass;
}

// Open + Last: every row into the cache in one go.
TPass RunLast(TDVXDataSet& dataSet, int expectedRows) {
    const TPass pass = Measure([&] {
        dataSet.Open();
        dataSet.Last();
        return dataSet.RecordCount();
    });
    if (dataSet.RecordCount() != expectedRows) {
        throw Exception("Last fetched " + std::to_string(dataSet.RecordCount()) + " rows");
    }
    dataSet.Close();
    return pass;
}

// Open + Next until Eof, reading one field per row as a report would.
TPass RunWalk(TDVXDataSet& dataSet, int expectedRows) {
    std::int64_t sum = 0;
    int rows = 0;
    const TPass pass = Measure([&] {
        dataSet.Open();
        TField* id = dataSet.FieldByName("ID");
        while (!dataSet.Eof()) {
            sum += id->AsInteger();
            ++rows;
            dataSet.Next();
        }
        return rows;
    });
    dataSet.Close();
    if (rows != expectedRows || sum != static_cast<std::int64_t>(rows) * (rows + 1) / 2) {
        throw Exception("the walk read " + std::to_string(rows) + " rows");
    }
    return pass;
}

// The bytes of `rows` records written one record at a time into pages just mapped from the
// system (`fresh`; the allocator could hand back pages written before), then once more into
// the same pages (`again`): what first writes cost here.
struct TCalibration {
    TPass fresh;
    TPass again;
};

TCalibration RunFirstWrite(int rows, int recordSize) {
    const auto size = static_cast<std::size_t>(recordSize);
    const std::size_t bytes = static_cast<std::size_t>(rows) * size;
    std::vector<std::uint8_t> record(size);
    for (std::size_t i = 0; i < size; ++i) {
        record[i] = static_cast<std::uint8_t>(i);
    }
    std::uint8_t* memory = nullptr;
    auto writeAll = [&] {
        for (int row = 0; row < rows; ++row) {
            std::memcpy(memory + static_cast<std::size_t>(row) * size, record.data(), size);
        }
        return rows;
    };
    TCalibration calibration;
    calibration.fresh = Measure([&] {
        void* mapped =
            mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        Require(mapped != MAP_FAILED, "new memory mapped");
        memory = static_cast<std::uint8_t*>(mapped);
        return writeAll();
    });
    calibration.again = Measure(writeAll);
    Require(std::memcmp(memory + bytes - size, record.data(), size) == 0,
            "the last record written");
    munmap(memory, bytes);
    return calibration;
}

// Bytes per row that Open + Last take on a data set opened for the first time.
double CacheBytesPerRow(TDVXDatabase& database, int expectedRows) {
    TDVXDataSet dataSet;
    dataSet.SetDatabase(&database);
    dataSet.SelectSQL().SetText(kSelect);
    dataSet.PrepareStatements();
    const std::size_t before = MemoryInUse();
    dataSet.Open();
    dataSet.Last();
    const std::size_t after = MemoryInUse();
    if (dataSet.RecordCount() != expectedRows) {
        throw Exception("Last fetched " + std::to_string(dataSet.RecordCount()) + " rows");
    }
    return static_cast<double>(after - before) / expectedRows;
}

// The medians of what the rounds gave for one way of fetching.
struct TPasses {
    std::vector<double> rates;
    std::vector<double> faults;
    void Add(const TPass& pass) {
        rates.push_back(pass.rate);
        faults.push_back(pass.faultsPerRow);
    }
};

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

        dataSet.Open();
        const int recordSize = dataSet.RecordSize();
        dataSet.Close();

        TPasses raw;
        TPasses last;
        TPasses walk;
        TPasses fresh;
        TPasses again;
        std::vector<double> lastRatios;
        std::vector<double> walkRatios;
        for (int round = 0; round < rounds; ++round) {
            if (round % 2 == 0) {
                raw.Add(RunRaw(database, transaction, rowCount));
                last.Add(RunLast(dataSet, rowCount));
                walk.Add(RunWalk(dataSet, rowCount));
            } else {
                walk.Add(RunWalk(dataSet, rowCount));
                last.Add(RunLast(dataSet, rowCount));
                raw.Add(RunRaw(database, transaction, rowCount));
            }
            const TCalibration calibration = RunFirstWrite(rowCount, recordSize);
            fresh.Add(calibration.fresh);
            again.Add(calibration.again);
            lastRatios.push_back(last.rates.back() / raw.rates.back());
            walkRatios.push_back(walk.rates.back() / raw.rates.back());
            std::printf("round %d: raw %.0f rows/s, Last %.0f rows/s (%.3f), Next walk %.0f "
                        "rows/s (%.3f); faults per row %.3f / %.3f / %.3f; first write %.0f "
                        "rows/s, again %.0f rows/s\n",
                        round + 1, raw.rates.back(), last.rates.back(), lastRatios.back(),
                        walk.rates.back(), walkRatios.back(), raw.faults.back(), last.faults.back(),
                        walk.faults.back(), fresh.rates.back(), again.rates.back());
        }
        const double bytesPerRow = CacheBytesPerRow(database, rowCount);
        transaction.Commit();
        std::printf("fetching %d LOG rows, %d rounds (medians)\n", rowCount, rounds);
        std::printf("raw isc_dsql_fetch:     %.0f rows/s, %.3f minor faults per row\n",
                    Median(raw.rates), Median(raw.faults));
        std::printf("TDVXDataSet Last:       %.0f rows/s, ratio %.3f, %.3f minor faults per row\n",
                    Median(last.rates), Median(lastRatios), Median(last.faults));
        std::printf("TDVXDataSet Next walk:  %.0f rows/s, ratio %.3f, %.3f minor faults per row\n",
                    Median(walk.rates), Median(walkRatios), Median(walk.faults));
        std::printf("first write of %d records into new memory: %.0f rows/s, %.3f minor faults "
                    "per row; into the same memory again: %.0f rows/s\n",
                    rowCount, Median(fresh.rates), Median(fresh.faults), Median(again.rates));
        std::printf(
            "record size %d bytes; memory per cached row (heap and cache chunks) %.1f bytes "
            "(%.3f x record)\n",
            recordSize, bytesPerRow, bytesPerRow / recordSize);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "failed: %s\n", e.what());
        return 1;
    }
    return 0;
}
