// Wrapping a text object's lines as a build does: WrapMemo over about 1 MB of Russian
// text at an available width of 300 pixels (Arial 10 pt at 96 pixels per inch, word
// wrap and word break on), against QTextLayout breaking the same paragraphs with the
// same Qt font at the same width, in the same run.
//
// Usage: bench_report_wrap [kilobytes] [rounds]. Runs headless; each side gets a warm-up
// round and then `rounds` rounds, the order alternating; medians. The ratio is Qt's
// time over ours: above 1 WrapMemo is faster.
#include <QApplication>
#include <QTextLayout>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchRounds.h"
#include "platform/core/AnsiText.h"
#include "platform/gui/FontFaces.h"
#include "platform/gui/QtText.h"
#include "report/QV_Class_Views.h"
#include "report/QV_Globals.h"
#include "report/QV_State.h"

namespace {

// Paragraphs of Russian words of 1 to 12 letters with some punctuation, in
// Windows-1251, `bytes` in all.
std::vector<std::string> RussianParagraphs(std::size_t bytes) {
    const std::string letters = Utf8ToAnsi("абвгдеёжзийклмнопрстуфхцчшщъыьэюя");
    std::mt19937 random(20261212);
    std::vector<std::string> paragraphs;
    std::size_t total = 0;
    while (total < bytes) {
        std::string paragraph;
        std::size_t length = 200 + random() % 1800;
        while (paragraph.size() < length) {
            std::size_t word = 1 + random() % 12;
            for (std::size_t i = 0; i < word; ++i) {
                paragraph += letters[random() % letters.size()];
            }
            paragraph += random() % 9 == 0 ? ", " : " ";
        }
        total += paragraph.size();
        paragraphs.push_back(std::move(paragraph));
    }
    return paragraphs;
}

} // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    std::size_t kilobytes = argc > 1 ? static_cast<std::size_t>(std::atoi(argv[1])) : 1024;
    int rounds = argc > 2 ? std::atoi(argv[2]) : 7;
    StartReportEngine();
    constexpr int kWidth = 300;

    std::vector<std::string> paragraphs = RussianParagraphs(kilobytes * 1024);
    std::size_t characters = 0;
    TqvMemoView memo;
    memo.Flags |= kFlagWordBreak;
    memo.Width = kWidth + 2 * memo.GapX;
    memo.Height = 100;
    std::vector<QString> qtParagraphs;
    for (const std::string& paragraph : paragraphs) {
        memo.ExpandedMemo.Add(paragraph);
        qtParagraphs.push_back(ToQString(paragraph));
        characters += paragraph.size();
    }
    TFont font;
    font.SetName("Arial");
    font.SetSize(10);
    QFont qtFont = FontFaceOf(font)->QtFont();

    int ourLines = 0;
    int theirLines = 0;
    auto wrapOurs = [&] {
        auto start = Clock::now();
        memo.WrapMemo();
        ourLines = Globals().EngineStrings->Count();
        return std::chrono::duration<double>(Clock::now() - start).count();
    };
    auto wrapTheirs = [&] {
        auto start = Clock::now();
        int lines = 0;
        for (const QString& text : qtParagraphs) {
            QTextLayout layout(text, qtFont);
            layout.beginLayout();
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                line.setLineWidth(kWidth);
                ++lines;
            }
            layout.endLayout();
        }
        theirLines = lines;
        return std::chrono::duration<double>(Clock::now() - start).count();
    };
    auto [our, their] = AlternatingMedians(rounds, wrapOurs, wrapTheirs);
    std::printf("paragraphs %zu, characters %zu, width %d px, rounds %d\n", paragraphs.size(),
                characters, kWidth, rounds);
    std::printf("WrapMemo:    %8.1f ms, %6.2f million characters/s, %d lines\n", our * 1000,
                static_cast<double>(characters) / our / 1e6, ourLines);
    std::printf("QTextLayout: %8.1f ms, %6.2f million characters/s, %d lines\n", their * 1000,
                static_cast<double>(characters) / their / 1e6, theirLines);
    std::printf("ratio (QTextLayout time / WrapMemo time): %.2f\n", their / our);
    EndReportEngine();
    return 0;
}
