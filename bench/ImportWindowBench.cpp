// The import window on large folders, through the real window of the program on a throw-away
// database: an import of N record lines (in four files) with and without the box that lists
// every record line's number, timed from the click on "Импорт" to the worker's end, with the
// main loop's longest gap meanwhile (a timer that should fire every 5 ms) and the process's
// peak resident size. Beside them, what the memo alone takes for the same numbers (a bare memo
// filled with them), and an import of the same lines right after F8 cleared a large LOG.
// Each case runs in a process of its own, so that each peak is its own.
//
// Bounds (a quiet machine): with the box, at most 1.5 times the time without it, plus 2 s; no
// gap over 100 ms; a peak at most the run without the box plus what the memo alone takes.
//
// Usage: bench_import_window [thousands of lines ...]; default 100 1000. Runs headless
// (offscreen). With BENCH_F8_ROWS=<rows> (default 4000000, 0 leaves it out) the largest count
// is also imported after F8 cleared that many rows.
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/ImportLog.h"
#include "app/Unit1.h"
#include "bench/BenchDatabase.h"
#include "bench/BenchSupport.h"
#include "dbclient/DVXDatabase.h"
#include "platform/gui/Application.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/QtText.h"

namespace {

constexpr int kFiles = 4;

// The peak and the current resident size of this process, in MiB.
double StatusMiB(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string word;
    while (status >> word) {
        if (word == key) {
            double kib = 0;
            status >> kib;
            return kib / 1024;
        }
    }
    return 0;
}

// `lines` record lines in kFiles files of `folder`, their origsent numbering them.
void WriteLogs(const TempFolder& folder, int lines) {
    for (int file = 0; file < kFiles; ++file) {
        std::ofstream out(folder.File("log" + std::to_string(file) + ".txt"), std::ios::binary);
        for (int number = file; number < lines; number += kFiles) {
            out << "2010-12-15 15:00:25\tLocal0.Info\t192.168.20.254\t[2010-12-15 14:56:37] "
                   "EFW: CONN: event=conn_close rule=lan_to_wan connipproto=TCP connrecvif=lan "
                   "connsrcip=10.0.0.5 connsrcport=50001 conndestif=wan conndestip=1.2.3.4 "
                   "conndestport=80 origsent="
                << number << " termsent=20\r\n";
        }
        Require(out.good(), "the log file is written");
    }
}

std::int64_t Count(TDVXDatabase& database) {
    TDVXTransaction reader;
    reader.SetDefaultDatabase(&database);
    reader.TRParams().SetText("read\r\nread_committed\r\nrec_version\r\nnowait");
    reader.StartTransaction();
    const std::int64_t count = CountLogRows(database, reader);
    reader.Commit();
    return count;
}

// The import window's run over `folder`: its time, and the main loop's longest gap meanwhile.
struct TRun {
    double seconds = 0;
    double longestGapMs = 0;
    int memoLines = 0;
};

TRun ImportThroughTheWindow(const TempFolder& folder, bool showLineNumbers) {
    TFormImport& window = *FormImport;
    window.LogPath->setText(ToQString(folder.Path()));
    window.ch_ShowLineNum->setChecked(showLineNumbers);
    window.Show();
    QApplication::processEvents();

    TRun run;
    QEventLoop loop;
    QElapsedTimer sinceTick;
    QTimer ticks;
    ticks.setTimerType(Qt::PreciseTimer);
    ticks.setInterval(5);
    const Clock::time_point start = Clock::now();
    QObject::connect(&ticks, &QTimer::timeout, &loop, [&] {
        run.longestGapMs = std::max(run.longestGapMs, sinceTick.nsecsElapsed() / 1e6);
        sinceTick.restart();
        if (window.Worker() == nullptr) {
            loop.quit();
        }
    });
    window.BtnImport->click();
    sinceTick.start();
    ticks.start();
    loop.exec();
    run.seconds = Seconds(start);
    run.memoLines = window.Memo1->document()->blockCount();
    window.Close();
    QApplication::processEvents();
    return run;
}

// One case in this process; prints its figures as one line of numbers for the parent.
int RunCase(int argc, char** argv, const std::string& kind, int lines, int box, int f8Rows) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    TApplication application(argc, argv);
    TempFolder folder;
    WriteLogs(folder, lines);
    if (kind == "memo") {
        // The numbers the window lists, each file's from 0, handed over as the window gets them.
        QPlainTextEdit memo;
        memo.setReadOnly(true);
        memo.setUndoRedoEnabled(false);
        memo.resize(600, 300);
        memo.show();
        QApplication::processEvents();
        const double before = StatusMiB("VmRSS:");
        const Clock::time_point start = Clock::now();
        double longest = 0;
        QString text;
        int inText = 0;
        for (int file = 0; file < kFiles; ++file) {
            for (int number = 0; number < (lines - file + kFiles - 1) / kFiles; ++number) {
                text += (inText++ > 0 ? QString(QChar::ParagraphSeparator) : QString()) +
                        QString::number(number);
                if (inText == 2048) {
                    const Clock::time_point slice = Clock::now();
                    memo.appendPlainText(text);
                    text.clear();
                    inText = 0;
                    QApplication::processEvents();
                    longest = std::max(longest, Milliseconds(slice));
                }
            }
        }
        memo.appendPlainText(text);
        QApplication::processEvents();
        std::printf("%.1f %.2f %.1f\n", StatusMiB("VmRSS:") - before, Seconds(start), longest);
        return 0;
    }
    TBenchProgram program(application);
    program.Form().Show();
    QApplication::processEvents();
    if (f8Rows > 0) {
        FillLog(program.Database(), f8Rows);
        ScriptedDialogs dialogs;
        dialogs.Answer(IDYES);
        program.Form().EraseBase->trigger();
        Require(Count(program.Database()) == 0, "F8 cleared the table");
    }
    const TRun run = ImportThroughTheWindow(folder, box != 0);
    Require(Count(program.Database()) == lines, "every line was stored");
    Require(box == 0 || run.memoLines > lines, "the memo lists every line's number");
    std::printf("%.3f %.1f %.1f %d\n", run.seconds, run.longestGapMs, StatusMiB("VmHWM:"),
                run.memoLines);
    return 0;
}

// Runs one case in a child process: its line of figures.
std::vector<double> Child(const char* program, const std::string& kind, int lines, int box,
                          int f8Rows) {
    const std::string command = std::string("'") + program + "' --case " + kind + " " +
                                std::to_string(lines) + " " + std::to_string(box) + " " +
                                std::to_string(f8Rows);
    std::FILE* pipe = ::popen(command.c_str(), "r");
    Require(pipe != nullptr, "the case starts");
    std::vector<double> figures;
    double value = 0;
    while (std::fscanf(pipe, "%lf", &value) == 1) {
        figures.push_back(value);
    }
    Require(::pclose(pipe) == 0 && !figures.empty(), "the case ran through");
    return figures;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 6 && std::string(argv[1]) == "--case") {
        try {
            return RunCase(argc, argv, argv[2], std::atoi(argv[3]), std::atoi(argv[4]),
                           std::atoi(argv[5]));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 1;
        }
    }
    std::vector<int> thousands;
    for (int i = 1; i < argc; ++i) {
        thousands.push_back(std::atoi(argv[i]));
        Require(thousands.back() > 0, "usage: bench_import_window [thousands of lines ...]");
    }
    if (thousands.empty()) {
        thousands = {100, 1000};
    }
    const char* f8Setting = std::getenv("BENCH_F8_ROWS");
    const int f8Rows = f8Setting != nullptr ? std::atoi(f8Setting) : 4000000;
    // The shell that runs a case would read /proc/self/exe as itself.
    const std::string selfPath = std::filesystem::read_symlink("/proc/self/exe").string();
    const char* self = selfPath.c_str();
    TBounds bounds;
    std::printf("%9s %5s %9s %9s %10s\n", "lines", "box", "import s", "gap ms", "peak MiB");
    for (int count : thousands) {
        const int lines = count * 1000;
        const std::vector<double> without = Child(self, "window", lines, 0, 0);
        const std::vector<double> with = Child(self, "window", lines, 1, 0);
        const std::vector<double> memo = Child(self, "memo", lines, 1, 0);
        std::printf("%9d %5s %9.2f %9.1f %10.1f\n", lines, "no", without[0], without[1],
                    without[2]);
        std::printf("%9d %5s %9.2f %9.1f %10.1f\n", lines, "yes", with[0], with[1], with[2]);
        std::printf("  a bare memo given the same numbers 2048 at a time: %.1f MiB more resident, "
                    "%.2f s, its longest slice %.1f ms\n",
                    memo.at(0), memo.at(1), memo.at(2));
        std::printf("  with the box: time %.2f s %s, gap %.1f ms %s (without it %.1f ms %s), "
                    "peak %.1f MiB %s\n",
                    with[0], bounds.AtMost(with[0], 1.5 * without[0] + 2).c_str(), with[1],
                    bounds.AtMost(with[1], 100).c_str(), without[1],
                    bounds.AtMost(without[1], 100).c_str(), with[2],
                    bounds.AtMost(with[2], without[2] + memo.at(0)).c_str());
        if (count == thousands.back() && f8Rows > 0) {
            const std::vector<double> afterF8 = Child(self, "window", lines, 0, f8Rows);
            std::printf("  without the box right after F8 cleared %d rows: %.2f s, gap %.1f ms, "
                        "peak %.1f MiB\n",
                        f8Rows, afterF8[0], afterF8[1], afterF8[2]);
        }
    }
    return bounds.Result();
}
