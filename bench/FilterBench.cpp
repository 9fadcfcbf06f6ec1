// Pressing F5 on a large LOG: the main window's filter (the data set opened on the WHERE
// text, the grid's first screen, the count and sums) against the same two statements
// through the raw client API, in the same run on the same connection. The raw side
// prepares and executes the select, fetches as many rows as the grid showed, then
// prepares, executes and fetches the count statement in a transaction of its own, as
// the window does.
//
// Usage: bench_filter [rows] [rounds]. Runs headless (offscreen); each filter gets a
// warm-up and then `rounds` rounds, the order of the two sides alternating; medians.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "app/Unit1.h"
#include "bench/BenchDatabase.h"
#include "bench/BenchSupport.h"
#include "datasets/pDVXDataSet.h"
#include "dbclient/DVXDatabase.h"
#include "platform/core/AnsiText.h"
#include "platform/gui/Application.h"
#include "platform/gui/DBGrids.h"
#include "platform/gui/DateTimePicker.h"
#include "platform/gui/QtText.h"

namespace {

const char* const kCountSelect = "SELECT COUNT( LOG.ID ) COUNT_OF_ID, SUM( LOG.ORIGSENT ) "
                                 "SUM_OF_ORIGSENT, SUM( LOG.TERMSENT ) SUM_OF_TERMSENT FROM LOG";

// A statement text with "?NAME" parameters as the client library takes it ("?"), and
// the names in their order.
std::pair<std::string, std::vector<std::string>> Positional(const std::string& text) {
    std::string sql;
    std::vector<std::string> names;
    for (std::size_t i = 0; i < text.size(); ++i) {
        sql += text[i];
        if (text[i] != '?') {
            continue;
        }
        std::size_t end = i + 1;
        while (end < text.size() &&
               (std::isalnum(static_cast<unsigned char>(text[end])) != 0 || text[end] == '_')) {
            ++end;
        }
        names.push_back(AnsiUpperCase(text.substr(i + 1, end - i - 1)));
        i = end - 1;
    }
    return {sql, names};
}

// One statement through the client library alone: prepared, its parameters bound as
// text, executed, `rows` rows fetched into buffers bound once, dropped.
int RunStatement(TDVXDatabase& database, TDVXTransaction& transaction, const std::string& text,
                 const std::vector<std::pair<std::string, std::string>>& values, int rows) {
    const auto [sql, names] = Positional(text);
    TRawStatement statement(database, transaction, sql);
    std::vector<std::string> texts;
    for (const std::string& name : names) {
        auto found = std::find_if(values.begin(), values.end(),
                                  [&](const auto& value) { return value.first == name; });
        texts.push_back(found != values.end() ? found->second : std::string());
    }
    for (int i = 0; i < statement.ParamCount(); ++i) {
        statement.SetText(i, texts[static_cast<std::size_t>(i)]);
    }
    statement.Execute();
    int fetched = 0;
    while (fetched < rows && statement.Fetch()) {
        ++fetched;
    }
    statement.Drop();
    return fetched;
}

struct TFilterCase {
    const char* name;
    std::function<void(TForm1&)> fields;
};

} // namespace

int main(int argc, char** argv) {
    const auto [rowCount, rounds] =
        PositiveArguments<2>(argc, argv, {5000000, 5}, "[rows] [rounds]");
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    TApplication application(argc, argv);
    try {
        TBenchProgram program(application);
        TForm1& form = program.Form();
        TDVXDatabase& database = program.Database();

        auto fillStart = Clock::now();
        FillLog(database, rowCount);
        std::printf("LOG filled with %d rows in %.1f s\n", rowCount,
                    Milliseconds(fillStart) / 1000);

        form.resize(1000, 680);
        form.Show();
        application.ProcessMessages();
        TDBGridModel& grid = form.DBGrid1->Model();

        // The raw side's transactions: the grid's (read committed, kept) and the count's
        // (a snapshot per press), as wUpdate and wTran are.
        TDVXTransaction rawRows;
        rawRows.SetDefaultDatabase(&database);
        rawRows.TRParams().SetText("write\r\nread_committed\r\nrec_version\r\nnowait");
        TDVXTransaction rawCount;
        rawCount.SetDefaultDatabase(&database);
        rawCount.TRParams().SetText("read\r\nconcurrency\r\nnowait");
        rawRows.StartTransaction();

        const TFilterCase cases[] = {
            {"every row (all time, source 10.%)",
             [](TForm1& f) {
                 f.CheckBox1->setChecked(true);
                 f.SOURCEIP->setText("10.%");
             }},
            {"half (all time, TCP)",
             [](TForm1& f) {
                 f.CheckBox1->setChecked(true);
                 f.SOURCEIP->setText("");
                 f.CB_PROTO->setEditText("TCP");
             }},
            {"one day (05.03.2024, source 10.%)",
             [](TForm1& f) {
                 f.CheckBox1->setChecked(false);
                 f.StartDate->setDate(QDate(2024, 3, 5));
                 f.EndDate->setDate(QDate(2024, 3, 5));
                 f.SOURCEIP->setText("10.%");
             }},
            {"none (all time, port 9999)",
             [](TForm1& f) {
                 f.CheckBox1->setChecked(true);
                 f.SOURCEIP->setText("");
                 f.DESTPORT->setText("9999");
             }},
        };
        std::printf("%-46s %10s %9s %9s %7s %7s %7s\n", "filter", "matching", "raw ms", "F5 ms",
                    "ratio", "grid", "cached");
        for (const TFilterCase& filter : cases) {
            form.CheckBox1->setChecked(false);
            form.StartDate->setDate(QDate(2008, 1, 1));
            form.EndDate->setDate(QDate(2009, 1, 1));
            for (QLineEdit* edit : {form.DESTPORT, form.DESTIP, form.SOURCEIP}) {
                edit->clear();
            }
            form.CB_PROTO->setEditText("");
            filter.fields(form);

            auto pressF5 = [&] {
                auto start = Clock::now();
                form.Filtering->trigger();
                while (grid.rowCount() == 0 && !grid.AllRowsRead()) {
                    QApplication::processEvents();
                }
                return Milliseconds(start);
            };
            int screenRows = 0;
            auto runRaw = [&] {
                const TFilter read = form.ReadFilter();
                std::vector<std::pair<std::string, std::string>> values;
                for (const TFilterParam& param : read.Params) {
                    values.emplace_back(AnsiUpperCase(param.Name), param.Value);
                }
                const std::string& where = read.Where;
                auto start = Clock::now();
                RunStatement(database, rawRows,
                             "SELECT * FROM LOG " + where + " ORDER BY LOG.DATE_TIME", values,
                             std::max(screenRows, 1));
                rawCount.StartTransaction();
                RunStatement(database, rawCount, std::string(kCountSelect) + "\r\n" + where, values,
                             1);
                rawCount.Commit();
                return Milliseconds(start);
            };
            // Warm-up: the metadata the data set asks for once, the server's caches.
            pressF5();
            // The grid tries one row at least (and learns there is none).
            screenRows = grid.rowCount();
            runRaw();
            std::vector<double> raw;
            std::vector<double> ours;
            std::vector<double> ratios;
            for (int round = 0; round < rounds; ++round) {
                if (round % 2 == 0) {
                    raw.push_back(runRaw());
                    ours.push_back(pressF5());
                } else {
                    ours.push_back(pressF5());
                    raw.push_back(runRaw());
                }
                ratios.push_back(ours.back() / raw.back());
            }
            std::printf("%-46s %10s %9.1f %9.1f %7.3f %7d %7d\n", filter.name,
                        FromQString(form.RSCount->toPlainText()).c_str(), Median(raw), Median(ours),
                        Median(ratios), grid.rowCount(), form.fdsSearch->CachedRowCount());
            std::fflush(stdout);
        }
        rawRows.Commit();
        form.hide();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "failed: %s\n", e.what());
        return 1;
    }
    return 0;
}
