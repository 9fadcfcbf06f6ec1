// The JPEG export of the rules report's prepared pages, each page replayed into the filter
// as an export does and written as a JPEG file of the page's size, against painting the
// same pages with the prepared pages' painter (TqvEMFPages::Draw, as the preview paints)
// into a bitmap of the same size and compressing each with libjpeg's own calls into a file,
// in the same run. Also the export with its default crop, for its figure.
//
// Usage: bench_jpeg_export [rows] [rounds]. Runs headless; each side gets a warm-up round
// and then `rounds` rounds, the order alternating; medians. The ratio is the export's time
// over the painter's and libjpeg's.
#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <jpeglib.h>
#include <string>
#include <vector>

#include "bench/BenchRounds.h"
#include "bench/RulesReport.h"
#include "platform/gui/Bitmaps.h"
#include "report/QV_Class_EMFPages.h"
#include "report/QV_Globals.h"
#include "report/QV_State.h"
#include "report_ui/qvexpimg.h"

namespace {

// Processor time of the process (user and system) in seconds.
double ProcessorSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The image as a baseline JPEG file at quality 90, through libjpeg's standard file
// destination; exits on a file that cannot be opened.
void WriteJpeg(const QImage& image, const std::string& fileName, std::vector<JSAMPLE>& row) {
    std::FILE* file = std::fopen(fileName.c_str(), "wb");
    if (file == nullptr) {
        std::perror(fileName.c_str());
        std::exit(1);
    }
    jpeg_compress_struct info{};
    jpeg_error_mgr error{};
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = static_cast<JDIMENSION>(image.width());
    info.image_height = static_cast<JDIMENSION>(image.height());
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    jpeg_start_compress(&info, TRUE);
    row.resize(static_cast<std::size_t>(image.width()) * 3);
    while (info.next_scanline < info.image_height) {
        const auto* in = reinterpret_cast<const QRgb*>(
            image.constScanLine(static_cast<int>(info.next_scanline)));
        for (int x = 0; x < image.width(); ++x) {
            row[3 * x] = static_cast<JSAMPLE>(qRed(in[x]));
            row[3 * x + 1] = static_cast<JSAMPLE>(qGreen(in[x]));
            row[3 * x + 2] = static_cast<JSAMPLE>(qBlue(in[x]));
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::fclose(file);
}

struct TTimes {
    double Clock = 0;
    double Processor = 0;
};

} // namespace

int main(int argc, char** argv) {
    const auto [rows, rounds] = PositiveArguments<2>(argc, argv, {8300, 5}, "[rows] [rounds]");
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    StartReportEngine();
    TBounds bounds;
    {
        RulesReport rules(rows);
        TqvReport& report = *rules.report;
        TqvEMFPages& pages = report.EMFPages();
        rules.Build();
        const int pageCount = pages.Count();
        const std::filesystem::path folder =
            std::filesystem::temp_directory_path() / "bench_jpeg_export";
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);

        TTimes cropTimes;
        // One timed side's clock seconds, with its processor seconds kept in `times`.
        auto timed = [](TTimes& times, auto work) {
            const auto start = Clock::now();
            const double processor = ProcessorSeconds();
            work();
            times.Processor = ProcessorSeconds() - processor;
            times.Clock = Seconds(start);
            return times.Clock;
        };
        std::vector<TTimes> exportRuns;
        std::vector<TTimes> paintRuns;
        auto exportPages = [&](TTimes& times, bool crop) {
            return timed(times, [&] {
                TqvJPEGExport filter;
                filter.CropImages = crop;
                filter.FileName = (folder / "export.jpg").string();
                Engine.CurReport = &report;
                report.CurrentFilter = &filter;
                filter.OnBeginDoc();
                for (int i = 0; i < pageCount; ++i) {
                    filter.OnBeginPage();
                    pages.ExportData(i);
                    filter.OnEndPage();
                }
                filter.OnEndDoc();
                filter.FinishExport(filter.FileName);
                report.CurrentFilter = nullptr;
            });
        };
        std::vector<JSAMPLE> row;
        auto paintPages = [&](TTimes& times) {
            return timed(times, [&] {
                for (int i = 0; i < pageCount; ++i) {
                    const TqvPrnInfo& info = pages.Pages(i).PrnInfo;
                    TBitmap bitmap(info.Pgw, info.Pgh);
                    PaintPreparedPage(pages, i, bitmap.Canvas(), Rect(0, 0, info.Pgw, info.Pgh));
                    WriteJpeg(bitmap.Image(),
                              (folder / ("plain_" + std::to_string(i + 1) + ".jpg")).string(), row);
                }
            });
        };
        auto [exported, painted] = AlternatingMedians(
            rounds,
            [&] {
                exportRuns.push_back({});
                return exportPages(exportRuns.back(), false);
            },
            [&] {
                paintRuns.push_back({});
                return paintPages(paintRuns.back());
            });
        std::vector<double> exportProcessor;
        std::vector<double> paintProcessor;
        for (std::size_t r = 1; r < exportRuns.size(); ++r) {
            exportProcessor.push_back(exportRuns[r].Processor);
            paintProcessor.push_back(paintRuns[r].Processor);
        }
        std::vector<double> cropped;
        exportPages(cropTimes, true);
        for (int r = 0; r < rounds; ++r) {
            cropped.push_back(exportPages(cropTimes, true));
        }
        const double crop = Median(cropped);

        std::printf("rows %d, pages %d, rounds %d, page %d x %d pixels\n", rows, pageCount, rounds,
                    pages.Pages(0).PrnInfo.Pgw, pages.Pages(0).PrnInfo.Pgh);
        std::printf("painter + libjpeg:  %8.1f ms, %7.1f pages/s (processor %.1f ms)\n",
                    painted * 1000, pageCount / painted, Median(paintProcessor) * 1000);
        std::printf("JPEG export:        %8.1f ms, %7.1f pages/s (processor %.1f ms): "
                    "ratio %.2f by the clock %s, %.2f by processor time\n",
                    exported * 1000, pageCount / exported, Median(exportProcessor) * 1000,
                    exported / painted, bounds.AtMost(exported / painted, 1.4).c_str(),
                    Median(exportProcessor) / Median(paintProcessor));
        std::printf("JPEG export, cropped: %6.1f ms, %7.1f pages/s\n", crop * 1000,
                    pageCount / crop);
        std::filesystem::remove_all(folder);
    }
    EndReportEngine();
    return bounds.Result();
}
