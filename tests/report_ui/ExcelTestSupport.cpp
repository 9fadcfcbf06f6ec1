/*
 * Builds framed text objects and drives an export filter through a whole document, so that tests
 * can exercise it without preparing a report.
 */
#include "tests/report_ui/ExcelTestSupport.h"

#include "report/QV_Class_Export.h"

std::unique_ptr<TqvMemoView> MakeMemo(int x, int y, int width, int height, const std::string& text,
                                      int alignment, int frame) {
    auto memo = std::make_unique<TqvMemoView>();
    memo->SetBounds(x, y, width, height);
    memo->Memo.SetText(text);
    memo->Alignment = alignment;
    memo->FrameTyp = static_cast<std::uint16_t>(frame);
    return memo;
}

void ReplayAndFinish(TqvExportFilter& filter, const std::vector<ExcelPage>& pages,
                     const std::string& fileName) {
    filter.OnBeginDoc();
    for (const ExcelPage& page : pages) {
        filter.OnBeginPage();
        for (const std::unique_ptr<TqvView>& view : page) {
            // The filter gets a plain pointer; the page keeps ownership. A page without objects
            // still gets its begin and end calls.
            filter.OnData(view->Left, view->Top, view.get());
        }
        filter.OnEndPage();
    }
    filter.OnEndDoc();
    filter.FinishExport(fileName);
}
