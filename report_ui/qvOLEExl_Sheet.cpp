// Building the sheet from the collected objects: the grid, the rows, columns and page
// breaks, then every object's cells and the six attributes written in runs.
#include <algorithm>
#include <array>
#include <chrono>

#include "platform/core/DateTimeText.h"
#include "platform/core/NumberText.h"
#include "platform/gui/Application.h"
#include "platform/gui/Dialogs.h"
#include "report/QV_Class_Views.h"
#include "report/QV_Globals.h"
#include "report/QV_State.h"
#include "report/QV_Utils.h"
#include "report_ui/qvOLEExl.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kStrPleaseWait = 54843;
constexpr double kSecondsPerDay = 86400;

// The progress window's line and the message loop: at most every 50 ms, so that a large
// sheet is not slowed by repainting while Cancel still answers at once.
class TProgressPacer {
public:
    bool Due() {
        const Clock::time_point now = Clock::now();
        if (now < m_next) {
            return false;
        }
        m_next = now + std::chrono::milliseconds(50);
        return true;
    }

private:
    Clock::time_point m_next;
};

void SetProgressText(const std::string& text) {
    if (ReportEngineStarted()) {
        if (TqvProgressDialog* progress = Globals().ProgressDialog.get()) {
            progress->SetFirstCaption(text);
        }
    }
}

void ProcessMessages() {
    if (Application != nullptr) {
        Application->ProcessMessages();
    }
}

// The six attributes a text object gives its cells, written in runs over the sheet in
// reading order: each run goes from the cell where its value began up to the cell
// before the one where the value changes.
class TAttributeRuns {
public:
    enum TAttribute { aFontStyle, aFontSize, aFontName, aHorzAlign, aVertAlign, aFontColor };
    static constexpr int kCount = 6;

    TAttributeRuns(TQvExcel& excel, int lastColumn, int firstRow, std::array<bool, kCount> enabled)
        : m_excel(excel), m_lastColumn(lastColumn), m_enabled(enabled) {
        m_runs[aFontStyle].Number = 0;
        m_runs[aFontSize].Number = 10;
        m_runs[aHorzAlign].Number = xlHAlignLeft;
        m_runs[aVertAlign].Number = xlVAlignTop;
        m_runs[aFontColor].Number = 0;
        for (TRun& run : m_runs) {
            run.Column = 1;
            run.Row = firstRow;
        }
    }

    // The text object at (column, row): each attribute whose option is on and whose value
    // differs from its run's ends that run before this cell and starts a new one here.
    void Next(const TqvMemoView& memo, int column, int row) {
        const std::array<TRun, kCount> values{{
            {memo.Font.Style().ToBits(), {}},
            {memo.Font.Size(), {}},
            {0, memo.Font.Name()},
            {HorizontalAlignment(memo.Alignment), {}},
            {VerticalAlignment(memo.Alignment), {}},
            {memo.Font.Color(), {}},
        }};
        for (int a = 0; a < kCount; ++a) {
            TRun& run = m_runs[static_cast<std::size_t>(a)];
            const TRun& value = values[static_cast<std::size_t>(a)];
            if (m_enabled[static_cast<std::size_t>(a)] &&
                (value.Number != run.Number || value.Text != run.Text)) {
                Write(a, column, row);
                run = {value.Number, value.Text, column, row};
            }
        }
    }

    // Every run written up to the cell before (column, row).
    void Finish(int column, int row) {
        for (int a = 0; a < kCount; ++a) {
            Write(a, column, row);
        }
    }

private:
    struct TRun {
        int Number = 0;
        std::string Text;
        int Column = 1;
        int Row = 1;
    };

    void Write(int attribute, int column, int row) {
        const TRun& run = m_runs[static_cast<std::size_t>(attribute)];
        if (run.Row == row) {
            Segment(attribute, run.Column, run.Row, column - run.Column, 1);
            return;
        }
        Segment(attribute, run.Column, run.Row, m_lastColumn - run.Column + 1, 1);
        Segment(attribute, 1, run.Row + 1, m_lastColumn, row - run.Row - 1);
        Segment(attribute, 1, row, column - 1, 1);
    }

    void Segment(int attribute, int column, int row, int columns, int rows) {
        if (columns <= 0 || rows <= 0) {
            return;
        }
        m_excel.SetRange(column, row, columns, rows);
        const TRun& run = m_runs[static_cast<std::size_t>(attribute)];
        switch (attribute) {
        case aFontStyle:
            m_excel.SetFontStyle(TFontStyles::FromBits(static_cast<std::uint8_t>(run.Number)));
            break;
        case aFontSize:
            m_excel.SetFontSize(run.Number);
            break;
        case aFontName:
            m_excel.SetFontName(run.Text);
            break;
        case aHorzAlign:
            m_excel.SetHorzAlign(run.Number);
            break;
        case aVertAlign:
            m_excel.SetVertAlign(run.Number);
            break;
        default:
            m_excel.SetFontColor(run.Number);
            break;
        }
    }

    TQvExcel& m_excel;
    int m_lastColumn;
    std::array<bool, kCount> m_enabled;
    std::array<TRun, kCount> m_runs;
};

// Step of PlaceObjects for a text object whose cells are the current range: its number
// format, frame, fill and rotation on its cells, the merge of its cells cut to what no
// other object needs, its attributes' runs, and its text in the value array.
void PlaceText(TqvOLEExcelExport& filter, std::size_t index, const TqvMemoView& memo,
               TqvValueArray& values, TAttributeRuns& runs, TqvMergedAreas& merged) {
    TQvExcel& excel = *filter.Excel;
    TObjPos& position = filter.Positions[index];
    const int sheetRow = position.Row + filter.RowOffset + 1;
    std::string text = CleanCellText(memo.Memo.Text());
    if (NeedsTextFormat(text)) {
        excel.SetNumberFormat(kTextNumberFormat);
    }
    if (filter.CellsBorders) {
        excel.SetBorders(memo.FrameTyp);
    }
    if (filter.CellsFillColor && memo.FillColor != clNone) {
        excel.SetFillColor(memo.FillColor);
    }
    if ((memo.Alignment & kAlignRotated) != 0) {
        excel.SetOrientation(90);
    }
    if (filter.CellsMerged && (position.ColSpan > 1 || position.RowSpan > 1)) {
        const TObjPos whole = position;
        CutByLaterPositions(filter.Positions, index);
        merged.Cut(position);
        if (position.ColSpan > 1 || position.RowSpan > 1) {
            if (!(position == whole)) {
                excel.SetRange(position.Column + 1, sheetRow, position.ColSpan, position.RowSpan);
            }
            excel.Merge();
            merged.Add(position);
        }
    }
    runs.Next(memo, position.Column + 1, sheetRow);
    values.At(position.Row, position.Column) = std::move(text);
}

} // namespace

void TqvOLEExcelExport::FinishExport(const std::string& fileName) {
    BuildGrid();
    CheckSheetSize();
    TqvValueArray values(static_cast<int>(YEdges.size()), static_cast<int>(XEdges.size()));
    auto work = [&] {
        PrepareSheet();
        PlaceObjects(values);
        Excel->SelectFirstCell();
    };
    TqvProgressDialog* progress = ReportEngineStarted() ? Globals().ProgressDialog.get() : nullptr;
    if (progress != nullptr) {
        progress->SetFirstCaption(LoadLocalizedStr(kStrPleaseWait));
        progress->OnShown = [&] {
            work();
            progress->SetModalResult(mrOk);
        };
        try {
            progress->RunModal(Engine.CurReport);
        } catch (...) {
            progress->OnShown = nullptr;
            throw;
        }
        progress->OnShown = nullptr;
    } else {
        work();
    }
    if (OpenExcelAfterExport) {
        Excel->SetVisible(true);
    }
    Excel->SaveAs(fileName);
    if (!OpenExcelAfterExport) {
        Excel->Quit();
    }
}

void TqvOLEExcelExport::BuildGrid() {
    SortEdges(XEdges);
    SortEdges(YEdges);
    struct TKey {
        int Top;
        int Left;
        std::size_t TextLength;
        std::size_t Index;
    };
    std::vector<TKey> keys;
    keys.reserve(PageObjects.size());
    for (std::size_t i = 0; i < PageObjects.size(); ++i) {
        const TqvView& view = *PageObjects[i];
        const auto* memo = dynamic_cast<const TqvMemoView*>(&view);
        keys.push_back({view.Top, view.Left, memo != nullptr ? memo->Memo.Text().size() : 0, i});
    }
    std::stable_sort(keys.begin(), keys.end(), [](const TKey& a, const TKey& b) {
        return std::tie(a.Top, a.Left, a.TextLength) < std::tie(b.Top, b.Left, b.TextLength);
    });
    std::vector<std::unique_ptr<TqvView>> sorted;
    sorted.reserve(keys.size());
    for (const TKey& key : keys) {
        sorted.push_back(std::move(PageObjects[key.Index]));
    }
    PageObjects = std::move(sorted);

    Positions.clear();
    Positions.reserve(PageObjects.size());
    for (std::size_t i = 0; i < PageObjects.size(); ++i) {
        const TqvView& view = *PageObjects[i];
        const auto [column, columns] = CellSpan(XEdges, view.Left, view.Width);
        const auto [row, rows] = CellSpan(YEdges, view.Top, view.Height);
        Positions.push_back({static_cast<int>(i), column, row, columns, rows});
    }
}

void TqvOLEExcelExport::CheckSheetSize() const {
    const long long rows = static_cast<long long>(YEdges.size()) - 1 + RowOffset;
    const long long columns = static_cast<long long>(XEdges.size()) - 1;
    if (rows > kSheetRows || columns > kSheetColumns) {
        throw Exception("The report needs a sheet of " + IntToStr(rows) + " rows and " +
                        IntToStr(columns) + " columns; a worksheet holds at most " +
                        IntToStr(kSheetRows) + " rows and " + IntToStr(kSheetColumns) + " columns");
    }
}

void TqvOLEExcelExport::PrepareSheet() {
    if (Engine.CurReport != nullptr) {
        Engine.CurReport->Terminated = false;
    }
    const TqvSheetPageSetup setup = LastPageSetup ? LastPageSetup() : TqvSheetPageSetup{};
    Excel->SetPageSetup(setup.Landscape ? xlLandscape : xlPortrait, setup.Margins.Left / 4.0,
                        setup.Margins.Right / 4.0, setup.Margins.Top / 4.0,
                        setup.Margins.Bottom / 4.0);
    TProgressPacer rowPacer;
    std::size_t nextEnd = 0;
    for (std::size_t i = 1; i < YEdges.size(); ++i) {
        if (rowPacer.Due()) {
            SetProgressText("Prepare Y pos: " + IntToStr(static_cast<std::int64_t>(i)));
            ProcessMessages();
        }
        const int row = static_cast<int>(i) + RowOffset;
        Excel->SetRowHeight(row, (YEdges[i] - YEdges[i - 1]) * ScaleY / kUnitsPerPoint);
        // A page end below this edge can match no later edge: it is passed over, so that
        // an empty page does not keep the breaks of the pages after it away.
        while (nextEnd < PageEnds.size() && PageEnds[nextEnd] < YEdges[i]) {
            ++nextEnd;
        }
        if (PageBreaks && nextEnd < PageEnds.size() && PageEnds[nextEnd] == YEdges[i]) {
            Excel->SetPageBreak(static_cast<int>(i) + 2);
            while (nextEnd < PageEnds.size() && PageEnds[nextEnd] == YEdges[i]) {
                ++nextEnd;
            }
        }
    }
    TProgressPacer columnPacer;
    for (std::size_t j = 1; j < XEdges.size(); ++j) {
        if (columnPacer.Due()) {
            SetProgressText("Prepare X pos: " + IntToStr(static_cast<std::int64_t>(j)));
            ProcessMessages();
        }
        Excel->SetColumnWidth(static_cast<int>(j),
                              (XEdges[j] - XEdges[j - 1]) * ScaleX / kUnitsPerCharacter);
    }
}

void TqvOLEExcelExport::PlaceObjects(TqvValueArray& values) {
    TqvReport* report = Engine.CurReport;
    TAttributeRuns runs(
        *Excel, static_cast<int>(XEdges.size()) - 1, RowOffset + 1,
        {CellsFontStyle, CellsFontSize, CellsFontName, CellsAlign, CellsAlign, CellsFontColor});
    TqvMergedAreas merged;
    TProgressPacer pacer;
    const Clock::time_point start = Clock::now();
    const TObjPos* last = nullptr;
    for (std::size_t i = 0; i < Positions.size() && !(report != nullptr && report->Terminated);
         ++i) {
        if (pacer.Due()) {
            // The remaining time from the pace so far; nothing is known before the first.
            const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
            const double remaining =
                i == 0 ? 0
                       : std::max(elapsed * static_cast<double>(Positions.size() - 1) /
                                          static_cast<double>(i) -
                                      elapsed,
                                  0.0);
            SetProgressText("Objects: " + IntToStr(static_cast<std::int64_t>(i)) +
                            " - Remained time: " + TimeToStr(remaining / kSecondsPerDay));
            ProcessMessages();
        }
        TObjPos& position = Positions[i];
        Excel->SetRange(position.Column + 1, position.Row + RowOffset + 1, position.ColSpan,
                        position.RowSpan);
        TqvView& view = *PageObjects[static_cast<std::size_t>(position.Index)];
        if (auto* memo = dynamic_cast<TqvMemoView*>(&view)) {
            PlaceText(*this, i, *memo, values, runs, merged);
        } else {
            ++PictureCount;
            Excel->PastePicture(*static_cast<TqvPictureView&>(view).Picture.Graphic());
            Excel->SetPictureSize(PictureCount, view.Width / kUnitsPerPicturePoint,
                                  view.Height / kUnitsPerPicturePoint);
        }
        last = &position;
    }
    if (last != nullptr) {
        runs.Finish(last->Column + 1 + last->ColSpan,
                    std::min(last->Row + RowOffset + 1 + last->RowSpan, kSheetRows));
    }
    Excel->SetRange(1, RowOffset + 1, static_cast<int>(XEdges.size()) - 1,
                    static_cast<int>(YEdges.size()) - 1);
    Excel->SetValues(values);
    if (last != nullptr) {
        RowOffset = last->Row + last->RowSpan - 1;
    }
}
