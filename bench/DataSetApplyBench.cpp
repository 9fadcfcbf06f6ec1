// Applying cached updates and locking rows before an edit, each against a baseline measured
// in the same run:
//   ApplyCachedUpdates of every LOG row edited in one column, against the same UPDATE
//     prepared once and run in a TDVXQuery loop with the same values;
//   the same apply with UpdateOnlyModifiedFields, which writes each row's UPDATE again (the
//     statement stays prepared while the text stays the same);
//   Edit and Post of rows with poProtectedEdit (re-read, lock, post), against the same edits
//     without the lock.
// Every measured run rolls its transaction back, so each starts from the same rows.
//
// Usage: bench_dataset_apply [rows] [locked rows] [rounds]. Each round alternates the sides;
// the medians are printed.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "bench/BenchDatabase.h"
#include "bench/BenchRounds.h"
#include "datasets/pDVXDataSet.h"
#include "dbclient/DVXDatabase.h"

namespace {

const char* const kUpdate = "update LOG set TERMSENT = :TERMSENT where ID = :OLD_ID";
// The value every run writes: it differs from the imported one in every row.
const char* const kWritten = "select count(*) from LOG where TERMSENT = -ID";

class Bench {
public:
    explicit Bench(int rows)
        : m_bench("read_committed\r\nrec_version\r\nnowait"), m_database(m_bench.Database()),
          m_transaction(m_bench.Transaction()) {
        FillLog(m_database, rows);
    }

    // Rows the transaction sees written, then the transaction is rolled back and the
    // versions it left are collected (a read of every row), so that no measured run pays for
    // the garbage of another.
    int WrittenAndRollback() {
        const int written = Count(kWritten);
        m_transaction.Rollback();
        m_transaction.StartTransaction();
        Count("select count(*) from LOG");
        m_transaction.Commit();
        return written;
    }

    // The UPDATE prepared once and run for IDs 1..rows.
    double Loop(int rows) {
        m_transaction.StartTransaction();
        TDVXQuery query;
        query.SetDatabase(&m_database);
        query.SetTransaction(&m_transaction);
        query.SQL().SetText(kUpdate);
        query.Prepare();
        TDVXXSQLVAR& value = query.ParamByName("TERMSENT");
        TDVXXSQLVAR& key = query.ParamByName("OLD_ID");
        const auto start = Clock::now();
        for (int id = 1; id <= rows; ++id) {
            value.SetAsInteger(-id);
            key.SetAsInteger(id);
            query.ExecQuery();
        }
        return Milliseconds(start);
    }

    // Every row edited in the cache (untimed), then the timed apply.
    double Apply(bool onlyModified) {
        TpDVXDataSet dataSet;
        Prepare(dataSet, "select * from LOG order by ID");
        dataSet.SetCachedUpdates(true);
        if (onlyModified) {
            TAutoUpdateOptions& options = dataSet.AutoUpdateOptions();
            options.SetUpdateTableName("LOG");
            options.SetKeyFields("ID");
            options.SetUpdateOnlyModifiedFields(true);
        }
        dataSet.Open();
        dataSet.FetchAll();
        TField* id = dataSet.FieldByName("ID");
        TField* termSent = dataSet.FieldByName("TERMSENT");
        for (dataSet.First(); !dataSet.Eof(); dataSet.Next()) {
            dataSet.Edit();
            termSent->SetAsInteger(-id->AsInteger());
            dataSet.Post();
        }
        const auto start = Clock::now();
        dataSet.ApplyCachedUpdates();
        const double elapsed = Milliseconds(start);

        dataSet.Close();
        return elapsed;
    }

    // Edit and Post of the first rows, timed.
    double Edits(int rows, bool locked) {
        TpDVXDataSet dataSet;
        Prepare(dataSet, "select * from LOG where ID <= " + std::to_string(rows) + " order by ID");
        dataSet.RefreshSQL().SetText("select * from LOG where ID = :OLD_ID");
        if (locked) {
            dataSet.SetOptions(dataSet.Options() + TpDVXDsOptions{poProtectedEdit});
        }
        dataSet.Open();
        dataSet.FetchAll();
        dataSet.First();
        TField* id = dataSet.FieldByName("ID");
        TField* termSent = dataSet.FieldByName("TERMSENT");
        const auto start = Clock::now();
        for (; !dataSet.Eof(); dataSet.Next()) {
            dataSet.Edit();
            termSent->SetAsInteger(-id->AsInteger());
            dataSet.Post();
        }
        const double elapsed = Milliseconds(start);
        dataSet.Close();
        return elapsed;
    }

private:
    int Count(const char* sql) {
        TDVXQuery count;
        count.SetDatabase(&m_database);
        count.SetTransaction(&m_transaction);
        count.SQL().SetText(sql);
        count.ExecQuery();
        const int result = count.Fields(0).AsInteger();
        count.Close();
        return result;
    }
    void Prepare(TpDVXDataSet& dataSet, const std::string& select) {
        dataSet.SetDatabase(&m_database);
        dataSet.SelectSQL().SetText(select);
        dataSet.UpdateSQL().SetText(kUpdate);
    }

    TBenchDatabase m_bench;
    TDVXDatabase& m_database;
    TDVXTransaction& m_transaction;
};

void Report(TBounds& bounds, const char* what, int rows, const std::vector<double>& measured,
            const std::vector<double>& baseline, double limit) {
    const double ms = Median(measured);
    const double baseMs = Median(baseline);
    const double ratio = baseMs / ms;
    std::printf("%-44s %9.0f rows/s against %9.0f rows/s: ratio %.2f %s\n", what, rows / ms * 1000,
                rows / baseMs * 1000, ratio, bounds.AtLeast(ratio, limit).c_str());
}

} // namespace

int main(int argc, char** argv) {
    const char* const usage = "[rows] [locked rows] [rounds]";
    const auto [rows, lockedRows, rounds] =
        PositiveArguments<3>(argc, argv, {100000, 10000, 5}, usage);
    if (lockedRows > rows) {
        std::fprintf(stderr, "usage: %s %s\n", argv[0], usage);
        return 2;
    }
    TBounds bounds;
    try {
        Bench bench(rows);
        std::vector<double> loop;
        std::vector<double> apply;
        std::vector<double> applyModified;
        std::vector<double> plain;
        std::vector<double> locked;
        auto run = [&](std::vector<double>& times, int expected,
                       const std::function<double()>& measure) {
            times.push_back(measure());
            Require(bench.WrittenAndRollback() == expected, "every row written");
        };
        // A warm-up of each side first.
        bench.Loop(rows / 10);
        bench.WrittenAndRollback();
        for (int round = 0; round < rounds; ++round) {
            auto baselines = [&] {
                run(loop, rows, [&] { return bench.Loop(rows); });
                run(plain, lockedRows, [&] { return bench.Edits(lockedRows, false); });
            };
            if (round % 2 == 0) {
                baselines();
            }
            run(apply, rows, [&] { return bench.Apply(false); });
            run(applyModified, rows, [&] { return bench.Apply(true); });
            run(locked, lockedRows, [&] { return bench.Edits(lockedRows, true); });
            if (round % 2 == 1) {
                baselines();
            }
        }
        std::printf("%d rows, %d locked rows, %d rounds (medians)\n", rows, lockedRows, rounds);
        Report(bounds, "ApplyCachedUpdates / prepared UPDATE loop", rows, apply, loop, 1.3);
        Report(bounds, "with UpdateOnlyModifiedFields / the same loop", rows, applyModified, loop,
               0.42);
        Report(bounds, "protected Edit+Post / Edit+Post", lockedRows, locked, plain, 0.28);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "failed: %s\n", error.what());
        return 1;
    }
    return bounds.Result();
}
