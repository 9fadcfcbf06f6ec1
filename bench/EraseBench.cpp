// Pressing F8 on a large LOG: the main window's clearing (the grid closed, DELETE, commit,
// the generator reset and the read that collects the deleted rows on the worker, then the
// filter on the empty table) against the engine's own cost of the same work through the
// raw client API on the same connection: DELETE, commit, SELECT COUNT(*) in a new
// transaction. Before each clearing the table is filled again and, for F8, the grid shows
// it as after F5 (neither is timed).
//
// Usage: bench_erase [rows] [rounds]. Runs headless (offscreen); the order of the two
// sides alternates by round; medians.
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/Unit1.h"
#include "bench/BenchDatabase.h"
#include "bench/BenchSupport.h"
#include "datasets/pDVXDataSet.h"
#include "dbclient/DVXDatabase.h"
#include "dbclient/pDVXDatabase.h"
#include "platform/gui/Application.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/QtText.h"

int main(int argc, char** argv) {
    const auto [rowCount, rounds] =
        PositiveArguments<2>(argc, argv, {1000000, 3}, "[rows] [rounds]");
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    TApplication application(argc, argv);
    try {
        TBenchProgram program(application);
        TForm1& form = program.Form();
        TDVXDatabase& database = program.Database();
        form.resize(1000, 680);
        form.Show();
        form.CheckBox1->setChecked(true);
        form.SOURCEIP->clear();
        application.ProcessMessages();
        ScriptedDialogs dialogs;

        TDVXTransaction writer;
        writer.SetDefaultDatabase(&database);
        writer.TRParams().SetText("write\r\nread_committed\r\nrec_version\r\nnowait");
        TDVXTransaction reader;
        reader.SetDefaultDatabase(&database);
        reader.TRParams().SetText("read\r\nread_committed\r\nrec_version\r\nnowait");
        auto fill = [&] {
            auto start = Clock::now();
            FillLog(database, rowCount);
            return Seconds(start);
        };
        auto pressF8 = [&] {
            form.BImportClick();
            application.ProcessMessages();
            dialogs.Answer(IDYES);
            auto start = Clock::now();
            form.EraseBase->trigger();
            const double seconds = Seconds(start);
            if (FromQString(form.RSCount->toPlainText()) != "0") {
                throw Exception("F8 left rows behind");
            }
            return seconds;
        };
        auto runRaw = [&] {
            // No transaction of the program's may hold the deleted rows' versions: the
            // count would then leave them, and their collection, to a later read.
            form.fdsSearch->Close();
            if (form.wUpdate->Active()) {
                form.wUpdate->Commit();
            }
            auto start = Clock::now();
            writer.StartTransaction();
            ExecuteImmediate(database, writer, "DELETE FROM LOG");
            writer.Commit();
            reader.StartTransaction();
            const std::int64_t left = CountLogRows(database, reader);
            reader.Commit();
            const double seconds = Seconds(start);
            if (left != 0) {
                throw Exception("the raw DELETE left rows behind");
            }
            return seconds;
        };

        std::printf("%d rows per clearing, %d rounds\n", rowCount, rounds);
        std::printf("%6s %9s %9s %9s %7s\n", "round", "fill s", "raw s", "F8 s", "ratio");
        std::vector<double> raw;
        std::vector<double> ours;
        std::vector<double> ratios;
        for (int round = 0; round < rounds; ++round) {
            double filled = fill();
            if (round % 2 == 0) {
                raw.push_back(runRaw());
                filled += fill();
                ours.push_back(pressF8());
            } else {
                ours.push_back(pressF8());
                filled += fill();
                raw.push_back(runRaw());
            }
            ratios.push_back(ours.back() / raw.back());
            std::printf("%6d %9.1f %9.2f %9.2f %7.3f\n", round + 1, filled / 2, raw.back(),
                        ours.back(), ratios.back());
            std::fflush(stdout);
        }
        std::printf("median %15.2f %9.2f %7.3f\n", Median(raw), Median(ours), Median(ratios));
        form.hide();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "failed: %s\n", e.what());
        return 1;
    }
    return 0;
}
