// Fuzz target of the prepared-report file: the file is opened as the preview opens it,
// then every page is drawn on a bitmap and on a recording, replayed into an export
// filter, hit-tested and written back.
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "fuzz/ReportFuzzing.h"
#include "platform/gui/Bitmaps.h"
#include "platform/gui/MetafileCanvas.h"
#include "report/QV_Class.h"
#include "report/QV_Class_Build.h"
#include "report/QV_Class_EMFPages.h"
#include "report/QV_Class_Export.h"
#include "report/QV_State.h"

namespace {

constexpr int kCanvasWidth = 210;
constexpr int kCanvasHeight = 297;

void ShowPages(TqvReport& report) {
    TqvEMFPages& pages = report.EMFPages();
    TBitmap bitmap(kCanvasWidth, kCanvasHeight);
    TMetafileCanvas recording(kCanvasWidth, kCanvasHeight);
    TqvExportFilter filter;
    TKeepValue<TqvExportFilter*> current(report.CurrentFilter, &filter);
    Engine.CurReport = &report;
    for (int i = 0; i < pages.Count(); ++i) {
        pages.Pages(i).VisibleNow = true;
        pages.Draw(i, bitmap.Canvas(), Rect(0, 0, kCanvasWidth, kCanvasHeight));
        pages.Draw(i, recording, Rect(0, 0, kCanvasWidth, kCanvasHeight));
        pages.ExportData(i);
        std::string link;
        int cursor = 0;
        pages.DoClick(i, {kCanvasWidth / 2, kCanvasHeight / 2}, link, cursor, false);
        pages.DoClick(i, {kCanvasWidth / 2, kCanvasHeight / 2}, link, cursor, true);
        pages.SavePageObjects(i);
    }
    recording.Replay(bitmap.Canvas());
    TMemoryStream written;
    pages.SaveToStream(written);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TReportFuzzing& fuzzing = TReportFuzzing::Instance();
    static const std::string fileName = (std::filesystem::temp_directory_path() /
                                         ("traffic_fuzz_" + std::to_string(::getpid()) + ".qvp"))
                                            .string();
    std::ofstream(fileName, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    fuzzing.BeginInput();
    TqvReport& report = fuzzing.Report();
    try {
        report.LoadPreparedReport(fileName);
        ShowPages(report);
    } catch (const std::exception&) {
        // A file refused with an error is what a damaged file should give.
    }
    report.EMFPages().Clear();
    std::filesystem::remove(fileName);
    fuzzing.EndInput();
    return 0;
}
