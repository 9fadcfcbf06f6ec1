// The text, CSV, HTML, RTF and grid RTF exports fed as an export feeds them: generated pages
// of 50 line slots with 6 texts each (addresses, protocols, byte counts, Russian names),
// written to a file, against writing the same texts in the same columns of lines with plain
// buffered writes, in the same run. The grid RTF export gets each text's object (OnData)
// before its line, as a report's export gives them.
//
// Usage: bench_exports [pages] [rounds] [filters], filters a list such as "text,RTF" (all
// five by default). Each filter and the baseline get a warm-up round and then `rounds`
// rounds, the order alternating; medians. MB/s counts the bytes of the texts fed, the same
// for all; the ratio is the filter's MB/s over the baseline's, by the clock (bounded below at
// half the lower of two measured runs, see docs/decisions.md) and by processor time, which
// other work on a shared machine disturbs less. The peak resident
// memory of each filter is measured in a process of its own, at a tenth of the pages and at
// all of them: every filter keeps no more than a page or so in memory, so none grows with
// the pages.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "bench/BenchRounds.h"
#include "platform/core/AnsiText.h"
#include "platform/core/FileStream.h"
#include "platform/core/Rounding.h"
#include "report/QV_Class_Views.h"
#include "report_ui/QV_E_CSV.h"
#include "report_ui/QV_E_HTM.h"
#include "report_ui/QV_E_RTF.h"
#include "report_ui/qvRtfExp.h"

namespace {

double Now(clockid_t clock) {
    timespec time{};
    ::clock_gettime(clock, &time);
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) / 1e9;
}

// Times a run by the process's processor time (user and system), which other work on a
// shared machine disturbs less, and by the clock, whose times it keeps in `clockTimes`.
class Stopwatch {
public:
    explicit Stopwatch(std::vector<double>& clockTimes)
        : m_clockTimes(clockTimes), m_processor(Now(CLOCK_PROCESS_CPUTIME_ID)),
          m_clock(Now(CLOCK_MONOTONIC)) {}
    // The processor time so far; the clock time goes to the list.
    double Stop() {
        m_clockTimes.push_back(Now(CLOCK_MONOTONIC) - m_clock);
        return Now(CLOCK_PROCESS_CPUTIME_ID) - m_processor;
    }

private:
    std::vector<double>& m_clockTimes;
    double m_processor;
    double m_clock;
};

constexpr int kSlots = 50;
constexpr int kColumns = 6;
constexpr int kLineHeight = 14;

// The report's columns: text objects with their place and font.
struct Columns {
    Columns() {
        const int lefts[kColumns] = {20, 110, 200, 300, 420, 560};
        const int widths[kColumns] = {85, 85, 95, 115, 135, 150};
        for (int c = 0; c < kColumns; ++c) {
            auto memo = std::make_unique<TqvMemoView>();
            memo->SetBounds(lefts[c], 0, widths[c], kLineHeight);
            memo->Font.SetName(c == 0 ? "Arial" : "Times New Roman");
            memo->Font.SetSize(c == 0 ? 10 : 9);
            memo->Font.SetColor(c == 5 ? 0x000080 : clBlack);
            if (c == 3) {
                memo->Font.SetStyle({fsBold});
            }
            Memos.push_back(std::move(memo));
        }
    }
    std::vector<std::unique_ptr<TqvMemoView>> Memos;
};

// A pool of generated texts; page p, slot s, column c takes one by its number.
class Texts {
public:
    Texts() {
        const std::vector<std::string> names = {Utf8ToAnsi("Почта"), Utf8ToAnsi("Бухгалтерия"),
                                                Utf8ToAnsi("Сервер отчётов"), Utf8ToAnsi("Шлюз"),
                                                "gateway-2"};
        const char* protocols[] = {"TCP", "UDP", "ICMP"};
        for (int i = 0; i < 1009; ++i) {
            switch (i % kColumns) {
            case 0:
                m_pool.push_back("10." + std::to_string(i % 7) + "." + std::to_string(i % 251) +
                                 "." + std::to_string((i * 37) % 254 + 1));
                break;
            case 1:
                m_pool.push_back(protocols[i % 3]);
                break;
            case 2:
                m_pool.push_back(names[static_cast<std::size_t>(i) % names.size()]);
                break;
            case 3:
                m_pool.push_back(std::to_string(i * 7919L % 1000000) + " " +
                                 std::to_string(100 + i % 900));
                break;
            case 4:
                m_pool.push_back(std::to_string(i * 104729L % 100000000));
                break;
            default:
                m_pool.push_back(Utf8ToAnsi("итого ") + std::to_string(i * 31 % 1000) + "," +
                                 std::to_string(i % 100));
            }
        }
    }
    const std::string& Text(int page, int slot, int column) const {
        const auto n =
            static_cast<std::size_t>(page * kSlots * kColumns + slot * kColumns + column);
        return m_pool[n % m_pool.size()];
    }

private:
    std::vector<std::string> m_pool;
};

std::int64_t TextBytes(const Texts& texts, int pages) {
    std::int64_t bytes = 0;
    for (int p = 0; p < pages; ++p) {
        for (int s = 0; s < kSlots; ++s) {
            for (int c = 0; c < kColumns; ++c) {
                bytes += static_cast<std::int64_t>(texts.Text(p, s, c).size());
            }
        }
    }
    return bytes;
}

// The whole export of `pages` pages into a new file; with `objects`, each text's object holds
// the text and goes to OnData first.
double Feed(TqvExportFilter& filter, bool objects, const Columns& columns, const Texts& texts,
            int pages, const std::string& path, std::vector<double>& clockTimes) {
    Stopwatch stopwatch(clockTimes);
    {
        TFileStream stream(path, fmCreate);
        filter.Stream = &stream;
        filter.OnBeginDoc();
        for (int p = 0; p < pages; ++p) {
            filter.OnBeginPage();
            for (int s = 0; s < kSlots; ++s) {
                const int y = 40 + s * kLineHeight;
                for (int c = 0; c < kColumns; ++c) {
                    TqvMemoView& memo = *columns.Memos[static_cast<std::size_t>(c)];
                    const TRect rect{memo.Left, y, memo.Left + memo.Width, y + kLineHeight};
                    if (objects) {
                        memo.Top = y;
                        memo.Memo.SetText(texts.Text(p, s, c));
                        filter.OnData(memo.Left, y, &memo);
                    }
                    filter.OnText(rect, memo.Left + 2, y, texts.Text(p, s, c), 0, &memo);
                }
            }
            filter.OnEndPage();
        }
        filter.OnEndDoc();
        filter.Stream = nullptr;
    }
    return stopwatch.Stop();
}

// The same texts in the same columns, one line a slot, through a buffered file.
double Baseline(const Columns& columns, const Texts& texts, int pages, const std::string& path,
                std::vector<double>& clockTimes) {
    Stopwatch stopwatch(clockTimes);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        std::perror(path.c_str());
        std::exit(1);
    }
    std::int64_t column[kColumns];
    for (int c = 0; c < kColumns; ++c) {
        column[c] = Round(columns.Memos[static_cast<std::size_t>(c)]->Left / 6.5);
    }
    std::string line;
    for (int p = 0; p < pages; ++p) {
        for (int s = 0; s < kSlots; ++s) {
            line.clear();
            for (int c = 0; c < kColumns; ++c) {
                if (static_cast<std::int64_t>(line.size()) < column[c]) {
                    line.resize(static_cast<std::size_t>(column[c]), ' ');
                }
                line += texts.Text(p, s, c);
            }
            line += "\r\n";
            std::fwrite(line.data(), 1, line.size(), file);
        }
    }
    std::fclose(file);
    return stopwatch.Stop();
}

// The peak resident memory (MiB) of a process of its own that runs `work`.
double PeakMemory(const std::function<void()>& work) {
    const pid_t child = ::fork();
    if (child == 0) {
        work();
        ::_exit(0);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || ::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        return -1;
    }
    return static_cast<double>(usage.ru_maxrss) / 1024;
}

struct Filter {
    const char* name;
    // The least clock ratio.
    double limit;
    bool objects;
    std::function<std::unique_ptr<TqvExportFilter>()> make;
};

} // namespace

int main(int argc, char** argv) {
    // The grid measures its texts in their fonts.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    const int pages = argc > 1 ? std::atoi(argv[1]) : 2000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 7;
    const std::string chosen = argc > 3 ? "," + std::string(argv[3]) + "," : "";
    const std::string path =
        (std::filesystem::temp_directory_path() / ("bench_exports." + std::to_string(::getpid())))
            .string();
    const Columns columns;
    const Texts texts;
    const double megabytes = static_cast<double>(TextBytes(texts, pages)) / 1e6;
    std::printf("%d pages of %d slots x %d texts, %.2f MB of text; %d rounds, medians\n", pages,
                kSlots, kColumns, megabytes, rounds);

    const Filter filters[] = {
        {"text", 0.34, false, [] { return std::make_unique<TqvTextExport>(); }},
        {"CSV", 0.27, false, [] { return std::make_unique<TqvCSVExport>(); }},
        {"HTML", 0.18, false, [] { return std::make_unique<TqvHTMExport>(); }},
        {"RTF", 0.25, false, [] { return std::make_unique<TqvRTFExport>(); }},
        {"grid", 0.06, true,
         [] {
             auto grid = std::make_unique<TqvRtfAdvExport>();
             grid->ShowDialog = false;
             grid->ShowModal();
             return grid;
         }},
    };
    TBounds bounds;
    for (const Filter& f : filters) {
        if (!chosen.empty() && chosen.find("," + std::string(f.name) + ",") == std::string::npos) {
            continue;
        }
        std::unique_ptr<TqvExportFilter> filter = f.make();
        std::vector<double> filterClock;
        std::vector<double> baselineClock;
        const auto [filterTime, baselineTime] = AlternatingMedians(
            rounds,
            [&] { return Feed(*filter, f.objects, columns, texts, pages, path, filterClock); },
            [&] { return Baseline(columns, texts, pages, path, baselineClock); });
        // The warm-up runs do not count.
        filterClock.erase(filterClock.begin());
        baselineClock.erase(baselineClock.begin());
        const double filterWall = Median(filterClock);
        const double baselineWall = Median(baselineClock);
        std::vector<double> unused;
        Feed(*filter, f.objects, columns, texts, pages, path, unused);
        const double output = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
        const double ratio = baselineWall / filterWall;
        const int fewer = std::max(1, pages / 10);
        const double smallPeak =
            PeakMemory([&] { Feed(*f.make(), f.objects, columns, texts, fewer, path, unused); });
        const double fullPeak =
            PeakMemory([&] { Feed(*f.make(), f.objects, columns, texts, pages, path, unused); });
        std::printf("%-5s clock %6.1f MB/s, baseline %6.1f MB/s, ratio %.2f %s | "
                    "processor %6.1f MB/s, baseline %6.1f MB/s, ratio %.2f | output %.1f MB | "
                    "peak RSS %.1f MiB at %d pages, %.1f MiB at %d\n",
                    f.name, megabytes / filterWall, megabytes / baselineWall, ratio,
                    bounds.AtLeast(ratio, f.limit).c_str(), megabytes / filterTime,
                    megabytes / baselineTime, baselineTime / filterTime, output, smallPeak, fewer,
                    fullPeak, pages);
    }
    std::filesystem::remove(path);
    return bounds.Result();
}
