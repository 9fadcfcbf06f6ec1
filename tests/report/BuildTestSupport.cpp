/*
 * Sets up a report on a form, fills its template from code, builds it and collects what an export
 * would receive. The Add methods shape data and template; Build then turns the template into
 * prepared pages, and Replay sends those pages through TRecordingFilter for Find to search. Build
 * and Replay share the global Engine state, which the constructor resets and starts and the
 * destructor ends and resets. Replay shows the pages of the latest Build, because each build
 * clears the earlier ones.
 */
#include "tests/report/BuildTestSupport.h"

#include "platform/core/ClassName.h"
#include "report/QV_Class_EMFPages.h"
#include "report/QV_Globals.h"
#include "report/QV_State.h"
#include "tests/report/RecordBytes.h"

void TRecordingFilter::OnData(int x, int y, TqvView* view) {
    Objects.push_back({ClassNameOf(*view), view->Name, x, y, {}});
}

void TRecordingFilter::OnText(const TRect& /*drawRect*/, int /*x*/, int /*y*/,
                              const std::string& text, int /*frameTyp*/, TqvView* /*view*/) {
    // A line belongs to the object last announced through OnData; one that comes before any object
    // is dropped.
    if (!Objects.empty()) {
        Objects.back().Lines.push_back(text);
    }
}

BuildFixture::BuildFixture() {
    ResetEngineState();
    StartReportEngine();
    form.SetName("Form1");
    report = new TqvReport(&form);
    report->SetName("qvReport1");
}

BuildFixture::~BuildFixture() {
    // This body runs before the members are destroyed, so the engine ends while the form still
    // exists.
    EndReportEngine();
    ResetEngineState();
}

TMemDataSet& BuildFixture::AddNumbers(const std::string& name, int rows) {
    auto* data = new TMemDataSet(&form);
    data->SetName(name);
    data->AddColumn("N", ftInteger);
    data->AddColumn("TEXT", ftString, 40);
    for (int i = 1; i <= rows; ++i) {
        data->AddRow({i, "Row " + std::to_string(i)});
    }
    return *data;
}

TqvDBDataSet& BuildFixture::AddSource(const std::string& name, TMemDataSet& data) {
    auto* source = new TqvDBDataSet(&form);
    source->SetName(name);
    source->SetDataSet(&data);
    return *source;
}

TqvPage& BuildFixture::Page(int index) {
    // Missing pages are added up to the index: Page(2) on an empty report makes Page1, Page2 and
    // Page3.
    while (report->Pages().Count() <= index) {
        TqvPage& page = report->Pages().Add();
        page.ChangePaper(9, 2100, 2970, kPortrait, kDefaultBin);
        page.Name = "Page" + std::to_string(report->Pages().Count());
    }
    return *report->Pages().Pages(index);
}

TqvBandView& BuildFixture::AddBand(TqvBandType type, const std::string& name, int top, int height,
                                   const std::string& dataSource, int pageIndex) {
    auto view = std::make_unique<TqvBandView>();
    view->Name = name;
    view->FrameTyp = type;
    view->SetBounds(0, top, 700, height);
    // A band keeps its type in FrameTyp and the name of its record source in FormatText; an empty
    // name leaves it without one.
    view->FormatText = dataSource;
    // Moving the pointer into the page leaves the object where it is, so the reference taken here
    // stays valid.
    TqvBandView& band = *view;
    Page(pageIndex).Objects.push_back(std::move(view));
    return band;
}

TqvMemoView& BuildFixture::AddMemo(const std::string& name, int left, int top, int width,
                                   int height, const std::string& text, int pageIndex) {
    auto view = std::make_unique<TqvMemoView>();
    view->Name = name;
    view->SetBounds(left, top, width, height);
    view->Memo.SetText(text);
    TqvMemoView& memo = *view;
    Page(pageIndex).Objects.push_back(std::move(view));
    return memo;
}

std::string BuildFixture::Saved() {
    TMemoryStream stream;
    report->SaveToStream(stream);
    return StreamBytes(stream);
}

void BuildFixture::Load(const std::string& bytes) {
    TMemoryStream stream;
    stream.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    // Writing leaves the position at the end, so the stream is rewound before it is read.
    stream.SetPosition(0);
    report->LoadFromStream(stream);
}

bool BuildFixture::Build() {
    Engine.CurReport = report;
    Engine.MasterReport = report;
    // Taken before the build, so that changes the build makes to the template are undone by the
    // load below.
    TMemoryStream saved;
    report->SaveToStream(saved);
    report->EMFPages().Clear();
    report->Terminated = false;
    // BuildReport runs once here, so that one pass is marked as the final one and not as the
    // first.
    report->FinalPass = true;
    Engine.FirstPass = false;
    Engine.PageNo = 0;
    Engine.AppendToPrevPage = false;
    Engine.RunTime = true;
    report->Pages().ResetAlignedViews();
    report->BuildReport();
    // The outcome is copied before the template is loaded again, so the load cannot change what is
    // reported.
    bool built = !Engine.ErrorFlag;
    errorText = Engine.ErrorText;
    saved.SetPosition(0);
    report->LoadFromStream(saved);
    Engine.RunTime = true;
    return built;
}

std::vector<TReplayedPage> BuildFixture::Replay() {
    TRecordingFilter filter;
    Engine.CurReport = report;
    report->CurrentFilter = &filter;
    std::vector<TReplayedPage> pages;
    for (int i = 0; i < report->EMFPages().Count(); ++i) {
        // One filter serves all pages, so it is emptied before each; otherwise a page would also
        // hold the objects of those before it.
        filter.Objects.clear();
        report->EMFPages().ExportData(i);
        pages.push_back(filter.Objects);
    }
    // The filter is local, so the report must not keep its address after the return.
    report->CurrentFilter = nullptr;
    return pages;
}

std::vector<std::pair<int, TReplayed>> BuildFixture::Find(const std::vector<TReplayedPage>& pages,
                                                          const std::string& name) {
    std::vector<std::pair<int, TReplayed>> found;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        for (const TReplayed& object : pages[i]) {
            if (object.Name == name) {
                found.emplace_back(static_cast<int>(i), object);
            }
        }
    }
    return found;
}
