#include "report_ui/qvOLEExl.h"

#include <QCheckBox>
#include <QLineEdit>
#include <algorithm>

#include "platform/core/FloatText.h"
#include "platform/core/NumberText.h"
#include "platform/gui/Bitmaps.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/QtText.h"
#include "report/QV_Class.h"
#include "report/QV_Class_EMFPages.h"
#include "report/QV_Class_Views.h"
#include "report/QV_Prntr.h"
#include "report/QV_State.h"
#include "report/QV_Utils.h"
#include "report_ui/qvOLEExl_Set.h"

namespace {

constexpr int kStrDescription = 54840;
// The report units of the tallest row at scale 1 (409 points).
constexpr double kMaxRowUnits = 531.7;

// The percent an edit shows for a scale: whole percents are kept whole (0.29 shows 29,
// although 0.29 x 100 is a little below 29 in binary).
std::string PercentText(double scale) {
    return IntToStr(Trunc(scale * 100 + 1e-7));
}

// Puts the view's position back however its drawing ends.
class TPositionGuard {
public:
    explicit TPositionGuard(TqvView& view) : m_view(view), m_left(view.Left), m_top(view.Top) {}
    TPositionGuard(const TPositionGuard&) = delete;
    TPositionGuard& operator=(const TPositionGuard&) = delete;
    ~TPositionGuard() {
        m_view.Left = m_left;
        m_view.Top = m_top;
    }

private:
    TqvView& m_view;
    int m_left;
    int m_top;
};

// The view drawn at 0, 0 into a bitmap one pixel wider and higher than it, as PNG bytes.
std::string DrawnPicture(TqvView& view) {
    TBitmap bitmap(std::max(view.Width + 1, 1), std::max(view.Height + 1, 1));
    TPositionGuard guard(view);
    view.Left = 0;
    view.Top = 0;
    view.Draw(&bitmap.Canvas());
    return GraphicToPng(bitmap);
}

} // namespace

TqvSheetPageSetup LastPreparedPageSetup() {
    TqvReport* report = Engine.CurReport;
    if (report == nullptr || report->EMFPages().Count() == 0) {
        return {};
    }
    const TqvPageInfo& last = report->EMFPages().Pages(report->EMFPages().Count() - 1);
    return {last.Orientation == kLandscape, last.Margins, last.PaperSize};
}

TqvOLEExcelExport::TqvOLEExcelExport(TComponent* owner)
    : TqvExportFilter(owner), Excel(std::make_unique<TQvExcel>()) {
    RegisterExportFilter(this, LoadLocalizedStr(kStrDescription), "*.xlsx");
    ShowDialog = true;
    LastPageSetup = LastPreparedPageSetup;
}

TqvOLEExcelExport::~TqvOLEExcelExport() {
    UnregisterExportFilter(this);
}

int TqvOLEExcelExport::ShowModal() {
    int result = mrOk;
    std::string range;
    if (ShowDialog) {
        TqvOLEExcelSet dialog(nullptr);
        const std::pair<QCheckBox*, bool*> options[] = {
            {dialog.CB_Merged, &CellsMerged},       {dialog.CB_Align, &CellsAlign},
            {dialog.CB_FillColor, &CellsFillColor}, {dialog.CB_Borders, &CellsBorders},
            {dialog.CB_WrapWords, &CellsWrapWords}, {dialog.CB_FontName, &CellsFontName},
            {dialog.CB_FontSize, &CellsFontSize},   {dialog.CB_FontStyle, &CellsFontStyle},
            {dialog.CB_FontColor, &CellsFontColor}, {dialog.CB_PageBreaks, &PageBreaks},
            {dialog.CB_Pictures, &ExportPictures},  {dialog.CB_OpenExcel, &OpenExcelAfterExport}};
        for (const auto& [box, option] : options) {
            box->setChecked(*option);
        }
        dialog.E_ScaleX->setText(ToQString(PercentText(ScaleX)));
        dialog.E_ScaleY->setText(ToQString(PercentText(ScaleY)));
        dialog.E_TMargin->setText(ToQString(FloatToStr(TopMargin)));
        dialog.E_LMargin->setText(ToQString(FloatToStr(LeftMargin)));
        result = dialog.ShowModal();
        for (const auto& [box, option] : options) {
            *option = box->isChecked();
        }
        ScaleX = StrToInt(FromQString(dialog.E_ScaleX->text())) / 100.0;
        ScaleY = StrToInt(FromQString(dialog.E_ScaleY->text())) / 100.0;
        TopMargin = static_cast<double>(StrToFloat(FromQString(dialog.E_TMargin->text())));
        LeftMargin = static_cast<double>(StrToFloat(FromQString(dialog.E_LMargin->text())));
        range = FromQString(dialog.E_Range->text());
    }
    PageList.Clear();
    PageEnds.clear();
    PageList.SetText(range);
    if (result == mrOk) {
        CheckScales();
    }
    return result;
}

void TqvOLEExcelExport::CheckScales() const {
    // The grid divides by the vertical scale, and a sheet has no negative sizes.
    if (!(ScaleX > 0) || !(ScaleY > 0)) {
        throw Exception("The scale must be above 0%");
    }
}

void TqvOLEExcelExport::OnBeginDoc() {
    CheckScales();
    Excel->Start();
    if (!CellsWrapWords && Excel->Created()) {
        Excel->SetWrapText(false);
    }
    ExportPageNo = 0;
    RowOffset = 0;
    YOffset = 0;
    MaxY = 0;
    PictureCount = 0;
    PageObjects.Clear();
    Positions.clear();
    XEdges.clear();
    YEdges.clear();
    m_pageYEdges.clear();
    m_sortedXEdges = 0;
    PageEnds.clear();
}

void TqvOLEExcelExport::OnBeginPage() {
    ++ExportPageNo;
}

void TqvOLEExcelExport::OnEndPage() {
    YOffset = MaxY;
    if (PageSelected(ExportPageNo)) {
        PageEnds.push_back(MaxY);
    }
    EndPageEdges();
    PageObjects.EndPage(MaxY);
}

void TqvOLEExcelExport::EndPageEdges() {
    // A page's row edges all lie at or below the ones before (its objects are placed from
    // the lowest bottom so far down): YEdges stays sorted by appending them.
    SortEdges(m_pageYEdges);
    for (TObjCell edge : m_pageYEdges) {
        if (YEdges.empty() || edge > YEdges.back()) {
            YEdges.push_back(edge);
        }
    }
    m_pageYEdges.clear();
}

void TqvOLEExcelExport::AddXEdge(int edge) {
    // The columns of a report repeat on every row: the list is kept short by sorting out
    // the repeated edges now and then.
    XEdges.push_back(edge);
    if (XEdges.size() >= 2 * m_sortedXEdges + 64) {
        SortEdges(XEdges);
        m_sortedXEdges = XEdges.size();
    }
}

void TqvOLEExcelExport::OnAbortDoc() noexcept {
    PageObjects.Clear();
    m_pageYEdges.clear();
    try {
        Excel->Quit();
    } catch (...) {
        // The program may be gone already; nothing is left to do for it.
    }
}

void TqvOLEExcelExport::OnData(int x, int y, TqvView* view) {
    if (view == nullptr || !PageSelected(ExportPageNo)) {
        return;
    }
    TqvSheetObject object;
    auto* memo = dynamic_cast<TqvMemoView*>(view);
    if (memo != nullptr && (memo->Memo.Count() > 0 || memo->FrameTyp != 0)) {
        const std::string text = memo->Memo.Text();
        object.TextLength = text.size();
        object.Text = CleanCellText(text);
        object.FontName = memo->Font.Name();
        object.FontSize = memo->Font.Size();
        object.FontStyle = memo->Font.Style().ToBits();
        object.FontColor = memo->Font.Color();
        object.Alignment = memo->Alignment;
        object.FrameTyp = memo->FrameTyp;
        object.FillColor = memo->FillColor;
    } else if (ExportPictures) {
        object.Picture = true;
        // Some objects change their size while they draw (a line keeps one side only): the
        // picture keeps the object's.
        const int width = view->Width;
        const int height = view->Height;
        object.Text = DrawnPicture(*view);
        view->Width = width;
        view->Height = height;
    } else {
        return;
    }
    // Pages are stacked: nothing of a page reaches above the lowest bottom before it.
    const int top = std::max(y, 0) + YOffset;
    const int width = std::max(view->Width, 0);
    const int height = std::max(view->Height, 0);
    object.Left = x;
    object.Top = top;
    object.Width = width;
    object.Height = height;
    PageObjects.Add(std::move(object));
    AddXEdge(x);
    AddXEdge(x + width);
    AddYEdge(top);
    AddYEdge(top + height);

    // A gap taller than a row can be is split into rows of at most 409 points.
    const double gapPoints = (top - static_cast<double>(MaxY)) * ScaleY / kUnitsPerPoint;
    const auto step = static_cast<int>(Trunc(kMaxRowUnits / ScaleY));
    if (gapPoints > kMaxRowHeight && step > 0) {
        const auto rows = Trunc(gapPoints / kMaxRowHeight);
        for (std::int64_t k = 1; k <= rows; ++k) {
            AddYEdge(static_cast<TObjCell>(MaxY + k * step));
        }
    }
    MaxY = std::max(MaxY, top + height);
}
