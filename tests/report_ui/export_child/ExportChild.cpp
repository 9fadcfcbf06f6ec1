// Writes a prepared report through one of the exports as the preview's Save does (or saves it
// again as a prepared-report file), then ends; the export tests kill it between two of its
// file steps (tests/filesteps) to see that the earlier file stays whole and nothing else is
// left beside it.
//
// Usage: export_child <prepared report> <filter> <file>
//   filter: text, CSV, HTML (with its pictures), RTF, grid, xlsx, JPEG, or qvp (the prepared
//   report saved as it is)
// Before the export finishes its document (OnEndDoc) it writes "-- finishing --" to standard
// output. The exit code is 0 when the file was written, else 3 after a line "-- failed: "
// and the error's text.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/core/FileNameText.h"
#include "platform/gui/Application.h"
#include "platform/gui/Dialogs.h"
#include "report/QV_Class.h"
#include "report/QV_Globals.h"
#include "report_ui/QV_Dialogs.h"
#include "report_ui/QV_E_CSV.h"
#include "report_ui/QV_E_HTM.h"
#include "report_ui/QV_E_RTF.h"
#include "report_ui/QV_E_TXT.h"
#include "report_ui/qvOLEExl.h"
#include "report_ui/qvRtfExp.h"
#include "report_ui/qvexpimg.h"

namespace {

void SayFinishing() {
    std::printf("-- finishing --\n");
    std::fflush(stdout);
}

// The filter, saying when its document is being finished.
template <class F> class TTold : public F {
public:
    TTold() { this->ShowDialog = false; }
    void OnEndDoc() override {
        SayFinishing();
        F::OnEndDoc();
    }
};

std::unique_ptr<TqvExportFilter> MakeFilter(const std::string& name) {
    const std::map<std::string, std::function<std::unique_ptr<TqvExportFilter>()>> filters = {
        {"text", [] { return std::make_unique<TTold<TqvTextExport>>(); }},
        {"CSV", [] { return std::make_unique<TTold<TqvCSVExport>>(); }},
        {"HTML",
         [] {
             auto html = std::make_unique<TTold<TqvHTMExport>>();
             html->ExportPictures = true;
             return html;
         }},
        {"RTF", [] { return std::make_unique<TTold<TqvRTFExport>>(); }},
        {"grid", [] { return std::make_unique<TTold<TqvRtfAdvExport>>(); }},
        {"xlsx", [] { return std::make_unique<TTold<TqvOLEExcelExport>>(); }},
        {"JPEG", [] { return std::make_unique<TTold<TqvJPEGExport>>(); }},
    };
    const auto found = filters.find(name);
    return found == filters.end() ? nullptr : found->second();
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: export_child <prepared report> <filter> <file>\n");
        return 2;
    }
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    TApplication application(argc, argv);
    InstallReportDialogs();
    StartReportEngine();
    int result = 0;
    try {
        TqvReport report;
        report.LoadPreparedReport(FileNameToAnsi(argv[1]));
        const std::string fileName = FileNameToAnsi(argv[3]);
        // The spreadsheet export's warning about reports of many pages.
        ScriptedDialogs dialogs;
        if (std::string(argv[2]) == "qvp") {
            report.SavePreparedReport(fileName);
        } else if (std::unique_ptr<TqvExportFilter> filter = MakeFilter(argv[2])) {
            report.ExportTo(*filter, fileName);
        } else {
            std::fprintf(stderr, "no filter %s\n", argv[2]);
            result = 2;
        }
    } catch (const std::exception& e) {
        std::printf("-- failed: %s\n", e.what());
        result = 3;
    }
    EndReportEngine();
    return result;
}
