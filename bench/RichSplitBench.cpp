// Building a report whose title band holds one rich-text object of many paragraphs of
// Russian text (an expression in every tenth), split over the pages it needs: the build
// with 5,000 paragraphs against the build with twice the text, and against one layout of
// the expanded document at the object's width, in the same run.
//
// Usage: bench_rich_split [paragraphs] [rounds]. Runs headless; each side gets a warm-up
// round and then `rounds` rounds, the order alternating; medians. The ratios are the
// larger build's time over the smaller's, and the build's time over the layout's.
#include <QApplication>
#include <QTextDocument>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>

#include "bench/BenchRounds.h"
#include "platform/core/AnsiText.h"
#include "report/QV_Class.h"
#include "report/QV_Class_EMFPages.h"
#include "report/QV_Class_Views.h"
#include "report/QV_Globals.h"
#include "report/QV_Rich.h"
#include "report/QV_RichLayout.h"
#include "report/QV_State.h"

namespace {

constexpr int kWidth = 700;

// RTF of `count` paragraphs of 200 to 1,000 characters of Russian words, some bold.
std::string RussianRtf(int count) {
    const std::string letters = Utf8ToAnsi("абвгдеёжзийклмнопрстуфхцчшщъыьэюя");
    std::mt19937 random(20261212);
    std::string rtf = "{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0\\fnil\\fcharset204 "
                      "Arial;}}\\viewkind4\\uc1\\pard\\f0\\fs20 ";
    char hex[8];
    for (int p = 0; p < count; ++p) {
        std::size_t length = 200 + random() % 800;
        std::size_t written = 0;
        if (p % 10 == 0) {
            rtf += "[1+1] ";
        }
        while (written < length) {
            bool bold = random() % 20 == 0;
            rtf += bold ? "{\\b " : "";
            std::size_t word = 1 + random() % 12;
            for (std::size_t i = 0; i < word; ++i) {
                std::snprintf(hex, sizeof hex, "\\'%02x",
                              static_cast<unsigned char>(letters[random() % letters.size()]));
                rtf += hex;
            }
            rtf += bold ? "}" : "";
            rtf += random() % 9 == 0 ? ", " : " ";
            written += word + 1;
        }
        rtf += "\\par\r\n";
    }
    return rtf + "}";
}

// A report with a stretched title band holding the rich-text object.
struct TRichReport {
    explicit TRichReport(int paragraphs) {
        TqvPage& page = report.Pages().Add();
        page.ChangePaper(9, 2100, 2970, kPortrait, kDefaultBin);
        auto band = std::make_unique<TqvBandView>();
        band->Name = "Title";
        band->FrameTyp = btReportTitle;
        band->Flags |= kBandStretched;
        band->SetBounds(0, 0, kWidth + 20, 40);
        page.Objects.push_back(std::move(band));
        auto view = std::make_unique<TqvRichView>();
        view->Name = "Rich1";
        view->SetBounds(10, 0, kWidth + 2 * view->GapX, 40);
        view->RichEditor->LoadFromBytes(RussianRtf(paragraphs));
        rich = view.get();
        page.Objects.push_back(std::move(view));
    }

    // Seconds of one build; the prepared pages it made in `pages`.
    double Build(int& pages) {
        Engine.CurReport = &report;
        Engine.MasterReport = &report;
        report.EMFPages().Clear();
        report.Terminated = false;
        report.FinalPass = true;
        Engine.FirstPass = false;
        Engine.PageNo = 0;
        Engine.AppendToPrevPage = false;
        Engine.RunTime = true;
        report.Pages().ResetAlignedViews();
        auto start = Clock::now();
        report.BuildReport();
        double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (Engine.ErrorFlag) {
            std::fprintf(stderr, "build failed: %s\n", Engine.ErrorText.c_str());
            std::exit(1);
        }
        pages = report.EMFPages().Count();
        return seconds;
    }

    TqvReport report;
    TqvRichView* rich;
};

} // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    int paragraphs = argc > 1 ? std::atoi(argv[1]) : 5000;
    int rounds = argc > 2 ? std::atoi(argv[2]) : 7;
    StartReportEngine();
    InitRichUnit();
    {
        TRichReport single(paragraphs);
        TRichReport twice(2 * paragraphs);
        int singlePages = 0;
        int twicePages = 0;
        auto [small, large] = AlternatingMedians(
            rounds, [&] { return single.Build(singlePages); },
            [&] { return twice.Build(twicePages); });

        // One layout of the same text, expanded as the build expands it.
        Engine.CurReport = &single.report;
        TRichEdit expanded;
        TqvRichView::CopyRichText(expanded, *single.rich->RichEditor);
        single.rich->ExpandRich(expanded);
        std::vector<double> layouts;
        std::size_t lines = 0;
        for (int r = 0; r <= rounds; ++r) {
            auto start = Clock::now();
            TqvRichLayout layout(expanded.Document(), kWidth);
            lines = layout.Lines().size();
            if (r > 0) {
                layouts.push_back(std::chrono::duration<double>(Clock::now() - start).count());
            }
        }
        double layout = Median(layouts);

        std::printf("paragraphs %d and %d, characters %d, width %d px, rounds %d\n", paragraphs,
                    2 * paragraphs, expanded.TextLength(), kWidth, rounds);
        std::printf("build, %5d paragraphs: %8.1f ms, %4d pages\n", paragraphs, small * 1000,
                    singlePages);
        std::printf("build, %5d paragraphs: %8.1f ms, %4d pages\n", 2 * paragraphs, large * 1000,
                    twicePages);
        std::printf("one layout:              %8.1f ms, %zu lines\n", layout * 1000, lines);
        std::printf("ratio (twice the text / the text): %.2f\n", large / small);
        std::printf("ratio (build / one layout):        %.2f\n", small / layout);
    }
    EndReportEngine();
    return 0;
}
