/*
 * Lays out a grouped traffic report over generated rows and times one preparation of it. The
 * constructor fills the data set, ties it to the report by component names and puts bands and
 * texts on a single page. Build then saves that template, runs the engine through the shared
 * Engine state and loads the template back, which lets it be called repeatedly on the same layout.
 * The prepared pages stay in the report afterwards, ready for PaintPreparedPage to draw one at a
 * time.
 */
#include "bench/RulesReport.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "platform/core/AnsiText.h"
#include "report/QV_Class_EMFPages.h"
#include "report/QV_Class_Views.h"
#include "report/QV_DBSet.h"
#include "report/QV_Globals.h"
#include "report/QV_State.h"
#include "tests/support/data/MemDataSet.h"

namespace {

// Used by the texts that show megabyte figures; captions, names and addresses take kTextFormat.
constexpr std::int32_t kNumberFormat = 0x0103022C;
constexpr std::int32_t kTextFormat = 0x0000022C;
constexpr std::uint16_t kAllFrames = kFrameLeft | kFrameTop | kFrameRight | kFrameBottom;

// What `source` holds depends on the band type: the data set's component name for master data, the
// bracketed group expression for a group header, and an empty text for the other bands here.
void Band(TqvPage& page, TqvBandType type, const std::string& name, int top, int height,
          const std::string& source) {
    auto view = std::make_unique<TqvBandView>();
    view->Name = name;
    view->FrameTyp = type;
    view->SetBounds(0, top, 740, height);
    view->FormatText = source;
    page.Objects.push_back(std::move(view));
}

// Takes its text in UTF-8, as the literals of this source are, and converts it because the
// report's texts are ANSI bytes. Coordinates are those of the page, not relative to a band.
void Text(TqvPage& page, const std::string& name, int left, int top, int width, int height,
          const std::string& utf8, int size, bool bold, int alignment, bool framed,
          std::int32_t format) {
    auto memo = std::make_unique<TqvMemoView>();
    memo->Name = name;
    memo->SetBounds(left, top, width, height);
    memo->Memo.SetText(Utf8ToAnsi(utf8));
    // Assigned rather than added, so whatever flags a new memo starts with are dropped.
    memo->Flags = kFlagStretched | kFlagWordWrap;
    memo->Font.SetSize(size);
    memo->Font.SetStyle(bold ? TFontStyles{fsBold} : TFontStyles{});
    memo->Alignment = alignment;
    memo->FrameTyp = framed ? kAllFrames : 0;
    memo->FormatWord = format;
    page.Objects.push_back(std::move(memo));
}

} // namespace

void PaintPreparedPage(TqvEMFPages& pages, int index, TCanvas& canvas, const TRect& rect) {
    pages.DrawShownPage(index, canvas, rect);
    pages.ReleasePageObjects(index);
}

RulesReport::RulesReport(int rows) {
    form.SetName("Form1");
    auto* data = new TMemDataSet(&form);
    data->SetName("FDSReporsRULEIP");
    data->AddColumn("RULE", ftString, 30);
    data->AddColumn("CONNSRCIP", ftString, 20);
    data->AddColumn("SUM_OF_ORIGSENT", ftFloat);
    data->AddColumn("SUM_OF_TERMSENT", ftFloat);
    // Rows come out already ordered by rule, which keeps each group in one piece. Row 100 belongs
    // to "Rule 8" (100 / 12), has the address 10.0.100, and its ORIGSENT is 3 * 1048576 + 1234,
    // about 3.001 after the two divisions by 1024. A row count that is not a multiple of 12 leaves
    // the last group short.
    for (int i = 0; i < rows; ++i) {
        data->AddRow({"Rule " + std::to_string(i / 12), "10.0." + std::to_string(i % 250),
                      1048576.0 * (i % 97) + 1234, 524288.0 * (i % 89) + 4321});
    }
    // The report finds its data by name: Band2 refers to qvDBDataSet3 and the expressions to
    // FDSReporsRULEIP. Renaming either component means changing those texts as well.
    auto* source = new TqvDBDataSet(&form);
    source->SetName("qvDBDataSet3");
    source->SetDataSet(data);
    report = new TqvReport(&form);
    report->SetName("qvReportRULES");
    // Supplies the two title variables: the first holds the whole phrase for the period and the
    // second is empty, so the title shows one phrase. Other names leave `value` as it came.
    report->OnGetValue = [](const std::string& name, Variant& value) {
        if (name == "repStartDate") {
            value = Variant(Utf8ToAnsi("за весь период"));
        } else if (name == "repEndDate") {
            value = Variant(std::string());
        }
    };
    // Each text's top lies within its band's span: Band1 covers 33 to 107, which takes in the
    // title at 36 and the captions at 87. The columns join edge to edge at 324, 424 and 524, so
    // moving or widening one means shifting its neighbours in every band.
    TqvPage& page = report->Pages().Add();
    page.ChangePaper(9, 2100, 2970, kPortrait, kDefaultBin);
    Band(page, btPageHeader, "Band1", 33, 74, "");
    Band(page, btGroupHeader, "GroupHeader1", 136, 20, "[FDSReporsRULEIP.\"RULE\"]");
    Band(page, btMasterData, "Band2", 195, 20, "qvDBDataSet3");
    Band(page, btGroupFooter, "GroupFooter1", 248, 20, "");
    Band(page, btMasterFooter, "MasterFooter1", 306, 18, "");
    Text(page, "Memo13", 30, 36, 696, 36,
         "Отчет по правилам и IP источника [repStartDate] [repEndDate]", 16, true, 2, false,
         kTextFormat);
    Text(page, "Memo11", 164, 87, 160, 20, "RULE", 10, true, 0, true, kTextFormat);
    Text(page, "Memo9", 324, 87, 100, 20, "IP источника", 10, true, 0, true, kTextFormat);
    Text(page, "Memo3", 424, 87, 100, 20, "Получено, Мб", 10, true, 1, true, kTextFormat);
    Text(page, "Memo1", 524, 87, 118, 20, "Отправлено, мб", 10, true, 1, true, kTextFormat);
    Text(page, "Memo12", 164, 136, 250, 20, "[FDSReporsRULEIP.\"RULE\"]", 12, true, 0, false,
         kTextFormat);
    Text(page, "Memo10", 324, 195, 100, 20, "[FDSReporsRULEIP.\"CONNSRCIP\"]", 10, false, 0, true,
         kTextFormat);
    Text(page, "Memo5", 424, 195, 100, 20, "[FDSReporsRULEIP.\"SUM_OF_TERMSENT\"/1024/1024]", 10,
         false, 1, true, kNumberFormat);
    Text(page, "Memo2", 524, 195, 118, 20, "[FDSReporsRULEIP.\"SUM_OF_ORIGSENT\"/1024/1024]", 10,
         false, 1, true, kNumberFormat);
    // The group footer and the master footer hold the same SUM expressions; the band they stand in
    // is what separates a rule's subtotal from the grand total.
    Text(page, "Memo6", 424, 248, 100, 20, "[SUM([FDSReporsRULEIP.\"SUM_OF_TERMSENT\"])/1024/1024]",
         10, true, 1, true, kNumberFormat);
    Text(page, "Memo4", 524, 248, 118, 20, "[SUM([FDSReporsRULEIP.\"SUM_OF_ORIGSENT\"])/1024/1024]",
         10, true, 1, true, kNumberFormat);
    Text(page, "Memo14", 324, 306, 100, 20, "ВСЕГО:", 10, true, 0, true, kTextFormat);
    Text(page, "Memo8", 424, 306, 100, 20, "[SUM([FDSReporsRULEIP.\"SUM_OF_TERMSENT\"])/1024/1024]",
         10, true, 1, true, kNumberFormat);
    Text(page, "Memo7", 524, 306, 118, 20, "[SUM([FDSReporsRULEIP.\"SUM_OF_ORIGSENT\"])/1024/1024]",
         10, true, 1, true, kNumberFormat);
}

// Saving and clearing happen before the clock starts and the reload after it stops, so the
// returned seconds leave them out.
double RulesReport::Build() {
    TMemoryStream saved;
    report->SaveToStream(saved);
    report->EMFPages().Clear();
    auto start = std::chrono::steady_clock::now();
    Engine.CurReport = report;
    Engine.MasterReport = report;
    Engine.PageNo = 0;
    Engine.RunTime = true;
    report->Terminated = false;
    report->FinalPass = true;
    report->BuildReport();
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // A failed build shows in Engine.ErrorFlag. It is tested before the template is read back, as
    // the program ends here anyway.
    if (Engine.ErrorFlag) {
        std::fprintf(stderr, "build failed: %s\n", Engine.ErrorText.c_str());
        std::exit(1);
    }
    // Saving left the stream at its end; without the rewind the load would find nothing to read.
    saved.SetPosition(0);
    report->LoadFromStream(saved);
    // Set again so that callers find the engine in run-time mode whatever the load did to the
    // flag.
    Engine.RunTime = true;
    return seconds;
}
