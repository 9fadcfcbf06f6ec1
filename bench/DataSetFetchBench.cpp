// Fetching every row of a large LOG through TDVXDataSet against a minimal loop of raw
// isc_dsql_fetch calls over the same SELECT, in the same run on one database. The data
// set is measured twice: Last (the cache is filled in one go) and a walk with Next from
// the first row to the end (as a report reads it). Beside the rates: the minor page faults
// per row of each pass, and a calibration of what fresh memory costs here: the bytes of every
// row written once into pages newly mapped and once more into the same pages. Also the
// memory the cache takes per row (heap and the cache's chunks), measured on a data set opened
// for the first time.
//
// Usage: bench_dataset_fetch [rows] [rounds]. After a warm-up round (printed, not counted),
// each round runs the raw loop and both data-set passes back to back (the order alternating);
// the medians of the rates and of the rounds' ratios, by the clock and by CPU time, are
// printed.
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

namespace {

const char* const kSelect = "select * from LOG";

// The heap's bytes in use and the chunks the row caches have mapped beside it.
std::size_t MemoryInUse() {
    struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd + TCacheBlock::MappedBytes();
}

// The process's minor faults and CPU seconds (user and system) so far.
struct TUsage {
    long faults = 0;
    double cpuSeconds = 0;
};

TUsage Usage() {
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return {usage.ru_minflt, seconds(usage.ru_utime) + seconds(usage.ru_stime)};
}

// Rows per second of one pass, by the clock and by the process's CPU time (which the other
// work of a shared machine disturbs far less), and its minor faults per row.
struct TPass {
    double rate = 0;
    double cpuRate = 0;
    double faultsPerRow = 0;
};

// Times `pass` (which answers the rows it went through) with the faults it takes.
template <class F> TPass Measure(F pass) {
    const TUsage before = Usage();
    const auto start = Clock::now();
    const int rows = pass();
    const double elapsed = Seconds(start);
    const TUsage after = Usage();
    return {rows / elapsed, rows / (after.cpuSeconds - before.cpuSeconds),
            static_cast<double>(after.faults - before.faults) / rows};
}

// Execute + fetch-until-the-end with buffers bound once.
TPass RunRaw(TDVXDatabase& database, TDVXTransaction& transaction, int expectedRows) {
    TRawStatement statement(database, transaction, kSelect);
    int rows = 0;
    const TPass pass = Measure([&] {
        statement.Execute();
        while (statement.Fetch()) {
            ++rows;
        }
        return rows;
    });
    statement.Drop();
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

// What the rounds gave for one way of fetching.
struct TPasses {
    std::vector<TPass> passes;
    void Add(const TPass& pass) { passes.push_back(pass); }
    const TPass& Last() const { return passes.back(); }
    double Median(double TPass::*figure) const {
        std::vector<double> values;
        for (const TPass& pass : passes) {
            values.push_back(pass.*figure);
        }
        return ::Median(values);
    }
};

// The median over the rounds of a's figure against b's in the same round.
double MedianRatio(const TPasses& a, const TPasses& b, double TPass::*figure) {
    std::vector<double> ratios;
    for (std::size_t i = 0; i < a.passes.size(); ++i) {
        ratios.push_back(a.passes[i].*figure / (b.passes[i].*figure));
    }
    return Median(ratios);
}

// One round: the raw loop and both data-set passes, in the order the round's number gives.
void RunRound(int round, TDVXDatabase& database, TDVXTransaction& transaction, TDVXDataSet& dataSet,
              int rowCount, TPasses& raw, TPasses& last, TPasses& walk) {
    if (round % 2 == 0) {
        raw.Add(RunRaw(database, transaction, rowCount));
        last.Add(RunLast(dataSet, rowCount));
        walk.Add(RunWalk(dataSet, rowCount));
    } else {
        walk.Add(RunWalk(dataSet, rowCount));
        last.Add(RunLast(dataSet, rowCount));
        raw.Add(RunRaw(database, transaction, rowCount));
    }
}

void PrintRound(const char* name, const TPass& raw, const TPass& last, const TPass& walk) {
    std::printf("%s: raw %.0f rows/s, Last %.0f rows/s (%.3f; CPU %.3f), Next walk %.0f rows/s "
                "(%.3f; CPU %.3f); faults per row %.3f / %.3f / %.3f\n",
                name, raw.rate, last.rate, last.rate / raw.rate, last.cpuRate / raw.cpuRate,
                walk.rate, walk.rate / raw.rate, walk.cpuRate / raw.cpuRate, raw.faultsPerRow,
                last.faultsPerRow, walk.faultsPerRow);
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

        dataSet.Open();
        const int recordSize = dataSet.RecordSize();
        dataSet.Close();

        // A warm-up round: the data set's first Open and Last, as in a program's first use.
        {
            TPasses raw;
            TPasses last;
            TPasses walk;
            RunRound(0, database, transaction, dataSet, rowCount, raw, last, walk);
            PrintRound("warm-up (not in the medians)", raw.Last(), last.Last(), walk.Last());
        }
        TPasses raw;
        TPasses last;
        TPasses walk;
        TPasses fresh;
        TPasses again;
        for (int round = 0; round < rounds; ++round) {
            RunRound(round, database, transaction, dataSet, rowCount, raw, last, walk);
            const TCalibration calibration = RunFirstWrite(rowCount, recordSize);
            fresh.Add(calibration.fresh);
            again.Add(calibration.again);
            const std::string name = "round " + std::to_string(round + 1);
            PrintRound(name.c_str(), raw.Last(), last.Last(), walk.Last());
            std::printf("    first write %.0f rows/s, again %.0f rows/s\n", fresh.Last().rate,
                        again.Last().rate);
        }
        const double bytesPerRow = CacheBytesPerRow(database, rowCount);
        transaction.Commit();
        std::printf("fetching %d LOG rows, %d rounds (medians)\n", rowCount, rounds);
        std::printf("raw isc_dsql_fetch:     %.0f rows/s, %.3f minor faults per row\n",
                    raw.Median(&TPass::rate), raw.Median(&TPass::faultsPerRow));
        std::printf("TDVXDataSet Last:       %.0f rows/s, ratio %.3f (CPU time %.3f), %.3f minor "
                    "faults per row\n",
                    last.Median(&TPass::rate), MedianRatio(last, raw, &TPass::rate),
                    MedianRatio(last, raw, &TPass::cpuRate), last.Median(&TPass::faultsPerRow));
        std::printf("TDVXDataSet Next walk:  %.0f rows/s, ratio %.3f (CPU time %.3f), %.3f minor "
                    "faults per row\n",
                    walk.Median(&TPass::rate), MedianRatio(walk, raw, &TPass::rate),
                    MedianRatio(walk, raw, &TPass::cpuRate), walk.Median(&TPass::faultsPerRow));
        std::printf("first write of %d records into new memory: %.0f rows/s, %.3f minor faults "
                    "per row; into the same memory again: %.0f rows/s\n",
                    rowCount, fresh.Median(&TPass::rate), fresh.Median(&TPass::faultsPerRow),
                    again.Median(&TPass::rate));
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
