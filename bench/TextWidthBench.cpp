// Measuring text: the canvas's TextWidth (Windows-1251 bytes through the font's advance
// table) against QFontMetrics::horizontalAdvance on QStrings made beforehand, with the
// same font (Arial = Liberation Sans, 10 pt at 96 pixels per inch, no kerning), over
// the same report-like Russian and Latin lines, in the same run.
//
// Usage: bench_text_width [lines] [rounds]. Runs headless (offscreen); each side gets a
// warm-up round and then `rounds` rounds, the order alternating; medians. The ratio is
// Qt's time over ours: above 1 the canvas is faster.
#include <QFontMetrics>
#include <QGuiApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchRounds.h"
#include "platform/core/AnsiText.h"
#include "platform/gui/Bitmaps.h"
#include "platform/gui/FontFaces.h"
#include "platform/gui/QtText.h"

namespace {

// Lines as the three reports print them: titles, protocol and rule names, addresses,
// grouped megabyte figures and totals.
std::vector<std::string> ReportLines(int count) {
    const char* words[] = {"\xCE\xF2\xF7\xE5\xF2",
                           "\xEF\xEE",
                           "\xEF\xF0\xEE\xF2\xEE\xEA\xEE\xEB\xE0\xEC",
                           "\xEF\xF0\xE0\xE2\xE8\xEB\xE0\xEC",
                           "\xE0\xE4\xF0\xE5\xF1\xE0\xEC",
                           "\xE7\xE0",
                           "\xEF\xE5\xF0\xE8\xEE\xE4",
                           "\xC2\xD1\xC5\xC3\xCE:",
                           "\xCF\xF0\xEE\xF7\xE8\xE5",
                           "\xC2\xF1\xE5\xE3\xEE:",
                           "TCP",
                           "UDP",
                           "ICMP",
                           "AllowWeb",
                           "DropAll",
                           "NAT_out",
                           "lan",
                           "wan1"};
    std::mt19937 random(20101215);
    auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    std::vector<std::string> lines;
    lines.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        std::string line;
        switch (i % 4) {
        case 0:
            for (int w = 0, n = 3 + pick(6); w < n; ++w) {
                line += std::string(words[pick(18)]) + " ";
            }
            line += "01.12.2010 - 15.12.2010";
            break;
        case 1:
            line = std::to_string(10 + pick(200)) + "." + std::to_string(pick(256)) + "." +
                   std::to_string(pick(256)) + "." + std::to_string(1 + pick(254));
            break;
        case 2:
            line = std::to_string(1 + pick(999)) + "\xA0" + std::to_string(100 + pick(900)) + "," +
                   std::to_string(10 + pick(90));
            break;
        default:
            line = std::string(words[pick(18)]) + " " + words[pick(18)] + " (" +
                   std::to_string(pick(65536)) + ")";
            break;
        }
        lines.push_back(line);
    }
    return lines;
}

} // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication application(argc, argv);
    int lineCount = argc > 1 ? std::atoi(argv[1]) : 5000;
    int rounds = argc > 2 ? std::atoi(argv[2]) : 21;

    std::vector<std::string> lines = ReportLines(lineCount);
    std::vector<QString> qtLines;
    std::size_t characters = 0;
    for (const std::string& line : lines) {
        qtLines.push_back(ToQString(line));
        characters += line.size();
    }

    TBitmap work;
    work.SetSize(8, 8);
    TCanvas& canvas = work.Canvas();
    canvas.Font().SetName("Arial");
    canvas.Font().SetSize(10);
    QFontMetrics metrics(FontFaceOf(canvas.Font())->QtFont());

    long long ours = 0;
    long long theirs = 0;
    auto measureOurs = [&] {
        auto start = Clock::now();
        long long sum = 0;
        for (const std::string& line : lines) {
            sum += canvas.TextWidth(line);
        }
        ours = sum;
        return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    };
    auto measureTheirs = [&] {
        auto start = Clock::now();
        long long sum = 0;
        for (const QString& line : qtLines) {
            sum += metrics.horizontalAdvance(line);
        }
        theirs = sum;
        return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    };
    auto [our, their] = AlternatingMedians(rounds, measureOurs, measureTheirs);
    std::printf("lines %d, characters %zu, rounds %d\n", lineCount, characters, rounds);
    std::printf("TextWidth:                      %10.1f us  (%.2f ns per line)\n", our,
                our * 1000 / lineCount);
    std::printf("QFontMetrics::horizontalAdvance: %9.1f us  (%.2f ns per line)\n", their,
                their * 1000 / lineCount);
    std::printf("ratio (Qt time / TextWidth time): %.1f\n", their / our);
    std::printf("total widths: TextWidth %lld, Qt %lld\n", ours, theirs);
    return 0;
}
