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

// A picture object of the view's place and size holding its drawing, made at 0, 0 into a
// bitmap one pixel wider and higher than the view.
std::unique_ptr<TqvView> DrawnCopy(TqvView& view) {
    // Some objects change their size while they draw (a line keeps one side only).
    auto picture = std::make_unique<TqvPictureView>();
    picture->SetBounds(view.Left, view.Top, view.Width, view.Height);
    auto bitmap =
        std::make_unique<TBitmap>(std::max(view.Width + 1, 1), std::max(view.Height + 1, 1));
    {
        TPositionGuard guard(view);
        view.Left = 0;
        view.Top = 0;
        view.Draw(&bitmap->Canvas());
    }
    picture->Picture.SetGraphic(std::move(bitmap));
    return picture;
}

} // namespace

TqvSheetPageSetup LastPreparedPageSetup() {
    TqvReport* report = Engine.CurReport;
    if (report == nullptr || report->EMFPages().Count() == 0) {
        return {};
    }
    const TqvPageInfo& last = report->EMFPages().Pages(report->EMFPages().Count() - 1);
    return {last.Orientation == kLandscape, last.Margins};
}

TqvOLEExcelExport::TqvOLEExcelExport(TComponent* owner)
    : TqvExportFilter(owner), Excel(std::make_unique<TQvExcel>()) {
    RegisterExportFilter(this, LoadLocalizedStr(kStrDescription), "*.xlsx");
    ShowDialog = true;
    LastPageSetup = LastPreparedPageSetup;
}

TqvOLEExcelExport::~TqvOLEExcelExport() {
    PageObjects.clear();
    Positions.clear();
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
    ExportPageNo = 0;
    RowOffset = 0;
    YOffset = 0;
    MaxY = 0;
    PictureCount = 0;
    PageObjects.clear();
    Positions.clear();
    XEdges.clear();
    YEdges.clear();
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
}

void TqvOLEExcelExport::OnData(int x, int y, TqvView* view) {
    if (view == nullptr || !PageSelected(ExportPageNo)) {
        return;
    }
    std::unique_ptr<TqvView> copy;
    auto* memo = dynamic_cast<TqvMemoView*>(view);
    if (memo != nullptr && (memo->Memo.Count() > 0 || memo->FrameTyp != 0)) {
        auto text = std::make_unique<TqvMemoView>();
        text->Assign(*memo);
        copy = std::move(text);
    } else {
        copy = DrawnCopy(*view);
    }
    const int top = y + YOffset;
    const int width = copy->Width;
    const int height = copy->Height;
    copy->Left = x;
    copy->Top = top;
    PageObjects.push_back(std::move(copy));
    XEdges.push_back(x);
    XEdges.push_back(x + width);
    YEdges.push_back(top);
    YEdges.push_back(top + height);

    // A gap taller than a row can be is split into rows of at most 409 points.
    const double gapPoints = (top - static_cast<double>(MaxY)) * ScaleY / kUnitsPerPoint;
    const auto step = static_cast<int>(Trunc(kMaxRowUnits / ScaleY));
    if (gapPoints > kMaxRowHeight && step > 0) {
        const auto rows = Trunc(gapPoints / kMaxRowHeight);
        for (std::int64_t k = 1; k <= rows; ++k) {
            YEdges.push_back(static_cast<TObjCell>(MaxY + k * step));
        }
    }
    MaxY = std::max(MaxY, top + height);
}
