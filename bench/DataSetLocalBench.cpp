// The local operations of a data set over a large fetched LOG, each against a baseline
// measured in the same run:
//   SortRows by one whole-number column, TERMSENT (a BIGINT whose values here fit 32 bits),
//     against std::sort of the same keys as int32;
//   SortRows by (text, BIGINT descending) against std::sort of the same pairs with the same
//     text comparison (AnsiCompareStr);
//   the bytes the sort allocates beyond the row cache, per row;
//   LocateWithOptions with a binary search (option 8) against a Locate that scans to the key;
//   RecordCount under a filter text against the same test in OnFilterRecord.
//
// Usage: bench_dataset_local [rows] [rounds]. Each round alternates the two sides; the
// medians are printed.
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "bench/BenchDatabase.h"
#include "bench/BenchRounds.h"
#include "datasets/pDVXDataSet.h"
#include "dbclient/DVXDatabase.h"
#include "platform/core/AnsiText.h"

// Bytes handed out by operator new (the row cache maps its own chunks): what a
// sort allocates besides the cache.
namespace {
std::atomic<std::size_t> allocatedNow{0};
std::atomic<std::size_t> allocatedPeak{0};
} // namespace

void* operator new(std::size_t size) {
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    const std::size_t now = allocatedNow += malloc_usable_size(block);
    std::size_t peak = allocatedPeak.load();
    while (now > peak && !allocatedPeak.compare_exchange_weak(peak, now)) {
    }
    return block;
}

void operator delete(void* block) noexcept {
    if (block != nullptr) {
        allocatedNow -= malloc_usable_size(block);
        std::free(block);
    }
}

void operator delete(void* block, std::size_t) noexcept {
    operator delete(block);
}

namespace {

struct TSortRun {
    double milliseconds = 0;
    double extraBytesPerRow = 0;
};

// One sort from the ID order, timed, with the bytes it allocated at its peak; the ID order
// is restored afterwards (untimed).
TSortRun TimedSort(TpDVXDataSet& dataSet, const std::vector<TSortFieldRef>& fields,
                   const std::vector<bool>& ascending) {
    const std::size_t before = allocatedNow.load();
    allocatedPeak = before;
    const auto start = Clock::now();
    dataSet.SortRows(fields, ascending);
    TSortRun run;
    run.milliseconds = Milliseconds(start);
    run.extraBytesPerRow =
        static_cast<double>(allocatedPeak.load() - before) / dataSet.RecordCount();
    dataSet.SortRows({"ID"});
    return run;
}

} // namespace

int main(int argc, char** argv) {
    const auto [rows, rounds] = PositiveArguments<2>(argc, argv, {1000000, 5}, "[rows] [rounds]");
    TBounds bounds;
    try {
        TBenchDatabase bench("read_committed\r\nrec_version\r\nnowait");
        TDVXDatabase& database = bench.Database();
        FillLog(database, rows);

        TpDVXDataSet dataSet;
        dataSet.SetDatabase(&database);
        dataSet.SetOptions(dataSet.Options() + TpDVXDsOptions{poVisibleRecno});
        dataSet.SelectSQL().SetText(
            "select L.*, cast(TERMSENT as bigint) * 1000 + ID as BIG from LOG L order by ID");
        auto fetchStart = Clock::now();
        dataSet.Open();
        dataSet.Last();
        std::printf("rows %d, fetched in %.0f ms, record size %d bytes\n", dataSet.RecordCount(),
                    Milliseconds(fetchStart), dataSet.RecordSize());
        Require(dataSet.RecordCount() == rows, "every row fetched");

        // The baselines' keys, read once through the fields.
        std::vector<std::int32_t> integers;
        std::vector<std::pair<std::string, std::int64_t>> pairs;
        integers.reserve(static_cast<std::size_t>(rows));
        pairs.reserve(static_cast<std::size_t>(rows));
        TField* termSent = dataSet.FieldByName("TERMSENT");
        TField* source = dataSet.FieldByName("CONNSRCIP");
        TField* big = dataSet.FieldByName("BIG");
        for (dataSet.First(); !dataSet.Eof(); dataSet.Next()) {
            integers.push_back(termSent->AsInteger());
            pairs.emplace_back(source->AsString(), big->AsLargeInt());
        }

        std::vector<double> intSort;
        std::vector<double> intBase;
        std::vector<double> pairSort;
        std::vector<double> pairBase;
        double intBytes = 0;
        double pairBytes = 0;
        for (int round = 0; round < rounds; ++round) {
            auto baseInts = [&] {
                std::vector<std::int32_t> keys = integers;
                const auto start = Clock::now();
                std::sort(keys.begin(), keys.end());
                intBase.push_back(Milliseconds(start));
            };
            auto basePairs = [&] {
                std::vector<std::pair<std::string, std::int64_t>> keys = pairs;
                const auto start = Clock::now();
                std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) {
                    const int text = AnsiCompareStr(a.first, b.first);
                    return text != 0 ? text < 0 : a.second > b.second;
                });
                pairBase.push_back(Milliseconds(start));
            };
            if (round % 2 == 0) {
                baseInts();
                basePairs();
            }
            TSortRun run = TimedSort(dataSet, {"TERMSENT"}, {});
            intSort.push_back(run.milliseconds);
            intBytes = std::max(intBytes, run.extraBytesPerRow);
            run = TimedSort(dataSet, {"CONNSRCIP", "BIG"}, {true, false});
            pairSort.push_back(run.milliseconds);
            pairBytes = std::max(pairBytes, run.extraBytesPerRow);
            if (round % 2 == 1) {
                baseInts();
                basePairs();
            }
        }
        // The sort's order is the baseline's order.
        dataSet.SortRows({"CONNSRCIP", "BIG"}, {true, false});
        dataSet.First();
        Require(source->AsString() ==
                    std::min_element(pairs.begin(), pairs.end(),
                                     [](const auto& a, const auto& b) {
                                         const int text = AnsiCompareStr(a.first, b.first);
                                         return text != 0 ? text < 0 : a.second > b.second;
                                     })
                        ->first,
                "the first row of the sort");
        dataSet.SortRows({"ID"});

        const double intRatio = Median(intSort) / Median(intBase);
        const double pairRatio = Median(pairSort) / Median(pairBase);
        std::printf("SortRows TERMSENT (BIGINT): %.1f ms, std::sort int32: %.1f ms, ratio %.2f "
                    "%s, extra %.1f bytes a row %s\n",
                    Median(intSort), Median(intBase), intRatio, bounds.AtMost(intRatio, 6).c_str(),
                    intBytes, bounds.AtMost(intBytes, 16).c_str());
        std::printf("SortRows (text, BIGINT desc): %.1f ms, std::sort pairs: %.1f ms, ratio %.2f "
                    "%s, extra %.1f bytes a row %s\n",
                    Median(pairSort), Median(pairBase), pairRatio,
                    bounds.AtMost(pairRatio, 6).c_str(), pairBytes,
                    bounds.AtMost(pairBytes, 32).c_str());

        // Locate: binary searches over the locally sorted ID (keys spread over the range)
        // against a scan to the last key.
        const Variant lastKey(rows);
        std::vector<double> binary;
        std::vector<double> scan;
        constexpr int kSearches = 1000;
        for (int round = 0; round < rounds; ++round) {
            auto start = Clock::now();
            for (int i = 0; i < kSearches; ++i) {
                const Variant key(
                    1 + static_cast<int>(static_cast<std::int64_t>(i) * rows / kSearches));
                Require(dataSet.LocateWithOptions("ID", key, srBinarySearch), "binary found");
            }
            binary.push_back(Milliseconds(start) / kSearches);
            start = Clock::now();
            Require(dataSet.Locate("ID", lastKey, 0), "scan found");
            scan.push_back(Milliseconds(start));
        }
        std::printf("LocateWithOptions option 8: %.4f ms, Locate scanning: %.1f ms, %.0f times "
                    "faster %s\n",
                    Median(binary), Median(scan), Median(scan) / Median(binary),
                    bounds.AtLeast(Median(scan) / Median(binary), 8100).c_str());

        // RecordCount of the visible rows: the filter text against OnFilterRecord.
        TField* protocol = dataSet.FieldByName("CONNIPPROTO");
        TField* origSent = dataSet.FieldByName("ORIGSENT");
        const std::string text = "CONNIPPROTO = 'TCP' and ORIGSENT > 1000";
        auto count = [&](bool byText) {
            dataSet.SetFiltered(false);
            if (byText) {
                dataSet.OnFilterRecord = nullptr;
                dataSet.SetFilter(text);
            } else {
                dataSet.SetFilter("");
                dataSet.OnFilterRecord = [&](TDataSet*, bool& accept) {
                    accept = protocol->AsString() == "TCP" && origSent->AsInteger() > 1000;
                };
            }
            dataSet.SetFiltered(true);
            const auto start = Clock::now();
            const int visible = dataSet.RecordCount();
            const double elapsed = Milliseconds(start);
            return std::make_pair(elapsed, visible);
        };
        std::vector<double> byText;
        std::vector<double> byEvent;
        int expected = 0;
        for (int i = 0; i < rows; ++i) {
            expected += i % 2 == 0 && i * 17 % 100000 > 1000 ? 1 : 0;
        }
        // Short runs: three times the rounds, for a steadier median.
        for (int round = 0; round < 3 * rounds; ++round) {
            for (bool useText : {round % 2 == 0, round % 2 != 0}) {
                const auto [elapsed, visible] = count(useText);
                Require(visible == expected, "visible rows");
                (useText ? byText : byEvent).push_back(elapsed);
            }
        }
        std::printf("RecordCount under the filter text: %.0f ms, under OnFilterRecord: %.0f ms, "
                    "ratio %.2f %s, %d visible rows\n",
                    Median(byText), Median(byEvent), Median(byText) / Median(byEvent),
                    bounds.AtMost(Median(byText) / Median(byEvent), 2.3).c_str(), expected);
        dataSet.Close();
        bench.Transaction().Commit();
        database.Close();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "error: %s\n", error.what());
        return 1;
    }
    return bounds.Result();
}
