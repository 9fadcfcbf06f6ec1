// Building a report of about 1,000 pages shaped like the rules report of the main window
// (page header, group header, master data of three columns, group footer and master
// footer with totals) over an in-memory data set on the virtual printer, against
// painting the same texts at the same places with QPainter into one 96-dpi QImage per
// page, in the same run. Also: the build followed by drawing every page into a 96-dpi
// image, the heap a prepared page keeps against its object stream, and reading the
// prepared-report file against reading the file into memory.
//
// Usage: bench_report_build [rows] [rounds]. Runs headless; every timed side gets a
// warm-up and then `rounds` rounds in alternating order; medians. Ratios above 1 mean
// the engine is faster.
#include <malloc.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "bench/BenchRounds.h"
#include "bench/RulesReport.h"
#include "platform/core/FileStream.h"
#include "platform/gui/Bitmaps.h"
#include "platform/gui/FontFaces.h"
#include "platform/gui/Forms.h"
#include "platform/gui/QtText.h"
#include "report/QV_Class_EMFPages.h"
#include "report/QV_Class_Views.h"
#include "report/QV_Globals.h"
#include "report/QV_State.h"

namespace {

std::size_t HeapInUse() {
    return mallinfo2().uordblks;
}

// A text as the plain painter draws it: where, in which font, what.
struct TPlainText {
    QPointF At;
    const QFont* Font;
    QString Text;
};

} // namespace

int main(int argc, char** argv) {
    const auto [rows, rounds] = PositiveArguments<2>(argc, argv, {41500, 5}, "[rows] [rounds]");
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    StartReportEngine();
    TBounds bounds;
    {
        RulesReport rules(rows);
        TqvReport& report = *rules.report;
        TqvEMFPages& pages = report.EMFPages();
        rules.Build();
        int pageCount = pages.Count();
        const TqvPrnInfo& info = pages.Pages(0).PrnInfo;
        // 96 pixels per inch of the page in report units.
        double scale = 96.0 / kReportUnitsPerInch;
        int imageWidth = static_cast<int>(info.Pgw * scale + 0.5);
        int imageHeight = static_cast<int>(info.Pgh * scale + 0.5);

        // The plain painter's work: every text of every page, with its Qt font, at the
        // place the text object puts its first line.
        std::map<std::pair<int, bool>, QFont> fonts;
        std::vector<std::vector<TPlainText>> plain(static_cast<std::size_t>(pageCount));
        std::size_t texts = 0;
        for (int i = 0; i < pageCount; ++i) {
            pages.LoadPageObjects(i);
            for (const auto& view : pages.Pages(i).Page->Objects) {
                auto* memo = dynamic_cast<TqvMemoView*>(view.get());
                if (memo == nullptr || memo->Memo.Count() == 0) {
                    continue;
                }
                auto key = std::make_pair(memo->Font.Size(), memo->Font.Style().Contains(fsBold));
                QFont& font = fonts[key];
                if (font.family().isEmpty()) {
                    TFont sized = memo->Font;
                    sized.SetHeight(-static_cast<int>(memo->Font.Size() * 96 / 72.0 + 0.5));
                    font = FontFaceOf(sized)->QtFont();
                }
                QPointF at((memo->Left + memo->GapX) * scale,
                           (memo->Top + memo->GapY) * scale + QFontMetricsF(font).ascent());
                plain[static_cast<std::size_t>(i)].push_back({at, &font, ToQString(memo->Memo[0])});
                ++texts;
            }
            pages.ReleasePageObjects(i);
        }

        auto buildOnly = [&] { return rules.Build(); };
        auto paintPlain = [&] {
            auto start = Clock::now();
            for (const std::vector<TPlainText>& page : plain) {
                QImage image(imageWidth, imageHeight, QImage::Format_RGB32);
                image.fill(Qt::white);
                QPainter painter(&image);
                for (const TPlainText& text : page) {
                    painter.setFont(*text.Font);
                    painter.drawText(text.At, text.Text);
                }
            }
            return Seconds(start);
        };
        auto buildAndDraw = [&] {
            double seconds = rules.Build();
            auto start = Clock::now();
            for (int i = 0; i < pages.Count(); ++i) {
                TBitmap bitmap(imageWidth, imageHeight);
                PaintPreparedPage(pages, i, bitmap.Canvas(), Rect(0, 0, imageWidth, imageHeight));
            }
            return seconds + Seconds(start);
        };
        auto [build, plainForBuild] = AlternatingMedians(rounds, buildOnly, paintPlain);
        auto [drawn, plainForDraw] = AlternatingMedians(rounds, buildAndDraw, paintPlain);
        double plainRate = pageCount / std::min(plainForBuild, plainForDraw);
        std::printf("rows %d, pages %d, texts %zu, rounds %d\n", rows, pageCount, texts, rounds);
        std::printf("QPainter texts:     %8.1f ms, %7.1f pages/s\n",
                    std::min(plainForBuild, plainForDraw) * 1000, plainRate);
        std::printf("build:              %8.1f ms, %7.1f pages/s, ratio %.2f %s\n", build * 1000,
                    pageCount / build, pageCount / build / plainRate,
                    bounds.AtLeast(pageCount / build / plainRate, 0.42).c_str());
        std::printf("build and drawing:  %8.1f ms, %7.1f pages/s, ratio %.2f %s\n", drawn * 1000,
                    pageCount / drawn, pageCount / drawn / plainRate,
                    bounds.AtLeast(pageCount / drawn / plainRate, 0.08).c_str());

        // The heap the prepared pages keep: with them, and after they are cleared.
        // The file saved for the reading below is held in both measures.
        rules.Build();
        TMemoryStream file;
        pages.SaveToStream(file);
        const std::size_t withPages = HeapInUse();
        std::int64_t streams = 0;
        std::int64_t reserved = 0;
        for (int i = 0; i < pages.Count(); ++i) {
            streams += pages.Pages(i).Stream.Size();
            reserved += pages.Pages(i).Stream.Capacity();
        }
        pages.Clear();
        const std::size_t without = HeapInUse();
        double perPage =
            (static_cast<double>(withPages) - static_cast<double>(without)) / pageCount;
        double streamPerPage = static_cast<double>(streams) / pageCount;
        std::printf("heap per page:      %8.0f bytes, stream %.0f bytes (reserved %.0f): "
                    "%.3f x stream + %.0f %s\n",
                    perPage, streamPerPage, static_cast<double>(reserved) / pageCount,
                    perPage / streamPerPage, perPage - streamPerPage,
                    bounds.AtMost(perPage - streamPerPage, 400).c_str());

        // Reading the prepared-report file, against reading the file into memory.
        std::filesystem::path path =
            std::filesystem::temp_directory_path() / "bench_report_build.qvp";
        {
            TFileStream out(path, fmCreate);
            file.SaveToStream(out);
        }
        auto readFile = [&] {
            auto start = Clock::now();
            TFileStream in(path, fmOpenRead);
            TMemoryStream memory;
            memory.LoadFromStream(in);
            return Seconds(start);
        };
        auto loadPages = [&] {
            auto start = Clock::now();
            TFileStream in(path, fmOpenRead);
            pages.LoadFromStream(in);
            return Seconds(start);
        };
        auto [read, loaded] = AlternatingMedians(rounds * 3, readFile, loadPages);
        std::printf("file of %.1f MB:    read %.2f ms, loaded as pages %.2f ms (%d pages): "
                    "ratio %.2f %s\n",
                    static_cast<double>(file.Size()) / 1048576, read * 1000, loaded * 1000,
                    pages.Count(), read / loaded, bounds.AtLeast(read / loaded, 0.12).c_str());
        std::filesystem::remove(path);
    }
    EndReportEngine();
    return bounds.Result();
}
