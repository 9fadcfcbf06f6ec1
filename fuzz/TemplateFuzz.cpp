// Fuzz target of the template stream: a template is read as the report component reads
// its form property; one that reads without a message is drawn as laid out, written and
// must then read back without a message.
#include <cstdio>
#include <cstdlib>

#include "fuzz/ReportFuzzing.h"
#include "platform/gui/Bitmaps.h"
#include "report/QV_Class.h"
#include "report/QV_Class_Views.h"
#include "report/QV_State.h"

namespace {

void DrawTemplate(TqvReport& report) {
    TBitmap bitmap(400, 400);
    for (int i = 0; i < report.Pages().Count(); ++i) {
        TqvPage& page = *report.Pages().Pages(i);
        Engine.CurPage = &page;
        for (const std::unique_ptr<TqvView>& view : page.Objects) {
            view->Draw(&bitmap.Canvas());
        }
    }
    Engine.CurPage = nullptr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TReportFuzzing& fuzzing = TReportFuzzing::Instance();
    fuzzing.BeginInput();
    TqvReport& report = fuzzing.Report();
    TMemoryStream input;
    FillStream(input, data, size);
    report.LoadFromStream(input);
    if (fuzzing.MessagesShown() == 0) {
        Engine.RunTime = false;
        try {
            DrawTemplate(report);
        } catch (const std::exception&) {
            // The program shows such an error and goes on.
        }
        TMemoryStream written;
        report.SaveToStream(written);
        written.SetPosition(0);
        report.LoadFromStream(written);
        if (fuzzing.MessagesShown() != 0) {
            std::fprintf(stderr, "A template written by the engine does not read back\n");
            std::abort();
        }
    }
    report.Clear();
    fuzzing.EndInput();
    return 0;
}
