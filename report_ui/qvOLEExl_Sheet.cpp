// Building the sheet from the collected objects: the grid, the rows, columns and page
// breaks, then every object's cells and the six attributes written in runs.
#include <algorithm>
#include <array>
#include <chrono>
#include <optional>
#include <tuple>

#include "platform/core/DateTimeText.h"
#include "platform/core/Exceptions.h"
#include "platform/core/NumberText.h"
#include "platform/core/ScopeGuard.h"
#include "platform/gui/Application.h"
#include "platform/gui/Dialogs.h"
#include "report/QV_Class_Views.h"
#include "report/QV_Globals.h"
#include "report/QV_Prntr.h"
#include "report/QV_State.h"
#include "report/QV_Utils.h"
#include "report_ui/qvOLEExl.h"

namespace {

using Clock = std::chrono::steady_clock;

// A length in report units as points of the sheet's page set-up.
double UnitsToPoints(int units) {
    return units * 72.0 / kReportUnitsPerInch;
}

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
    void Next(const TqvSheetObject& text, int column, int row) {
        const std::array<TRun, kCount> values{{
            {text.FontStyle, {}},
            {text.FontSize, {}},
            {0, text.FontName},
            {HorizontalAlignment(text.Alignment), {}},
            {VerticalAlignment(text.Alignment), {}},
            {text.FontColor, {}},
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

    // Every run written up to the end of the row before `row`, and going on from the
    // row's first cell: the rows before are then complete.
    void Complete(int row) {
        for (int a = 0; a < kCount; ++a) {
            Write(a, 1, row);
            TRun& run = m_runs[static_cast<std::size_t>(a)];
            run.Column = 1;
            run.Row = row;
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
// other object needs, its attributes' runs, and its text in the value array (whose first
// row is grid row `firstRow`).
void PlaceText(TqvOLEExcelExport& filter, std::size_t index, TqvSheetObject& text,
               TqvValueArray& values, int firstRow, TAttributeRuns& runs, TqvMergedAreas& merged) {
    TQvExcel& excel = *filter.Excel;
    TObjPos& position = filter.Positions[index];
    const int sheetRow = position.Row + filter.RowOffset + 1;
    if (NeedsTextFormat(text.Text)) {
        excel.SetNumberFormat(kTextNumberFormat);
    }
    if (filter.CellsBorders) {
        excel.SetBorders(text.FrameTyp);
    }
    if (filter.CellsFillColor && text.FillColor != clNone) {
        excel.SetFillColor(text.FillColor);
    }
    if ((text.Alignment & kAlignRotated) != 0) {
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
    runs.Next(text, position.Column + 1, sheetRow);
    values.Set(position.Row - firstRow, position.Column, std::move(text.Text));
}

// Splits `from` into the objects that lie above `end` (appended to `to`) and the others
// (kept), in their order.
void TakeAbove(std::vector<TqvSheetObject>& from, int end, std::vector<TqvSheetObject>& to) {
    auto kept = from.begin();
    for (auto it = from.begin(); it != from.end(); ++it) {
        if (it->Top < end) {
            to.push_back(std::move(*it));
        } else {
            *kept++ = std::move(*it);
        }
    }
    from.erase(kept, from.end());
}

} // namespace

void TqvOLEExcelExport::FinishExport(const std::string& fileName) {
    PageObjects.Rewind(MaxY);
    EndPageEdges();
    BuildGrid();
    CheckSheetSize();
    bool placed = false;
    auto work = [&] {
        PrepareSheet();
        placed = PlaceObjects();
        if (placed) {
            Excel->SelectFirstCell();
        }
    };
    TqvProgressDialog* progress = ReportEngineStarted() ? Globals().ProgressDialog.get() : nullptr;
    {
        TOnExit freed([this] { PageObjects.Free(); });
        if (progress != nullptr) {
            progress->SetFirstCaption(LoadLocalizedStr(kStrPleaseWait));
            progress->OnShown = [&] {
                work();
                progress->SetModalResult(mrOk);
            };
            TOnExit detached([progress] { progress->OnShown = nullptr; });
            progress->RunModal(Engine.CurReport);
        } else {
            work();
        }
    }
    if (!placed) {
        // Cancel: the half-made workbook goes, and with it nothing replaces a file.
        Excel->Quit();
        throw EAbort("The export was cancelled");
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
    m_sortedXEdges = XEdges.size();
    SortEdges(YEdges);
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
    Excel->SetPageSetup(setup.Landscape ? xlLandscape : xlPortrait,
                        UnitsToPoints(setup.Margins.Left), UnitsToPoints(setup.Margins.Right),
                        UnitsToPoints(setup.Margins.Top), UnitsToPoints(setup.Margins.Bottom));
    // A column takes the room a reader gives the characters of its width, which the export
    // cannot know: the reader scales the print down to the paper's width instead. A report
    // page's rows fit the paper's height at full size, so each prints on one page.
    if (setup.PaperSize > 0) {
        Excel->SetPaperSize(setup.PaperSize);
    }
    Excel->SetFitToPagesWide(1);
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

bool TqvOLEExcelExport::PlaceObjects() {
    TqvReport* report = Engine.CurReport;
    const int columns = static_cast<int>(XEdges.size()) - 1;
    TAttributeRuns runs(
        *Excel, columns, RowOffset + 1,
        {CellsFontStyle, CellsFontSize, CellsFontName, CellsAlign, CellsAlign, CellsFontColor});
    TProgressPacer pacer;
    const Clock::time_point start = Clock::now();
    const std::size_t total = PageObjects.Count();
    std::size_t done = 0;
    // The band of rows not yet handed to the program: its first grid row and its values.
    int bandRow = 0;
    auto bandValues = [&] {
        return TqvValueArray(static_cast<int>(YEdges.size()) - bandRow,
                             static_cast<int>(XEdges.size()));
    };
    TqvValueArray values = bandValues();
    std::optional<TObjPos> last;
    std::vector<TqvSheetObject> page;
    std::vector<TqvSheetObject> waiting;
    std::vector<TqvSheetObject> objects;

    // Places objects that lie above every object still to come; false on Cancel.
    auto place = [&](std::vector<TqvSheetObject>& batch) {
        // In reading order: by top, left and the length of the text.
        std::stable_sort(batch.begin(), batch.end(), [](const auto& a, const auto& b) {
            return std::tie(a.Top, a.Left, a.TextLength) < std::tie(b.Top, b.Left, b.TextLength);
        });
        Positions.clear();
        for (std::size_t i = 0; i < batch.size(); ++i) {
            const auto [column, columnSpan] = CellSpan(XEdges, batch[i].Left, batch[i].Width);
            const auto [row, rowSpan] = CellSpan(YEdges, batch[i].Top, batch[i].Height);
            Positions.push_back({static_cast<int>(done + i), column, row, columnSpan, rowSpan});
        }
        // Merged areas of earlier batches end above this one's rows.
        TqvMergedAreas merged;
        for (std::size_t i = 0; i < batch.size(); ++i, ++done) {
            if (report != nullptr && report->Terminated) {
                return false;
            }
            if (pacer.Due()) {
                // The remaining time from the pace so far; nothing is known before the first.
                const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
                const double remaining = done == 0
                                             ? 0
                                             : std::max(elapsed * static_cast<double>(total - 1) /
                                                                static_cast<double>(done) -
                                                            elapsed,
                                                        0.0);
                SetProgressText("Objects: " + IntToStr(static_cast<std::int64_t>(done)) +
                                " - Remained time: " + TimeToStr(remaining / kSecondsPerDay));
                ProcessMessages();
            }
            TObjPos& position = Positions[i];
            Excel->SetRange(position.Column + 1, position.Row + RowOffset + 1, position.ColSpan,
                            position.RowSpan);
            TqvSheetObject& object = batch[i];
            if (!object.Picture) {
                PlaceText(*this, i, object, values, bandRow, runs, merged);
            } else {
                ++PictureCount;
                Excel->PastePicture(object.Text);
                Excel->SetPictureSize(PictureCount, object.Width / kUnitsPerPicturePoint,
                                      object.Height / kUnitsPerPicturePoint);
            }
            last = position;
        }
        batch.clear();
        return true;
    };

    int pageEnd = 0;
    while (PageObjects.NextPage(page, pageEnd)) {
        for (TqvSheetObject& object : page) {
            waiting.push_back(std::move(object));
        }
        // What lies above the page's end is above everything of the pages after it; a
        // zero-high object at the end waits for the objects of the next page beside it.
        TakeAbove(waiting, pageEnd, objects);
        if (!place(objects)) {
            return false;
        }
        // The rows above the last object's end are complete: its runs reach past them
        // whatever follows. A band of enough of them goes to the program.
        if (last) {
            const int end = last->Row + last->RowSpan;
            if (end - bandRow >= RowsPerBand) {
                runs.Complete(end + RowOffset + 1);
                values.SetRows(end - bandRow);
                Excel->SetRange(1, bandRow + RowOffset + 1, columns, end - bandRow);
                Excel->SetValues(values);
                Excel->CompleteRows(end + RowOffset);
                bandRow = end;
                values = bandValues();
            }
        }
    }
    if (!place(waiting)) {
        return false;
    }
    if (last) {
        runs.Finish(last->Column + 1 + last->ColSpan,
                    std::min(last->Row + RowOffset + 1 + last->RowSpan, kSheetRows));
    }
    Excel->SetRange(1, bandRow + RowOffset + 1, columns,
                    static_cast<int>(YEdges.size()) - 1 - bandRow);
    Excel->SetValues(values);
    if (last) {
        RowOffset = last->Row + last->RowSpan - 1;
    }
    return true;
}
