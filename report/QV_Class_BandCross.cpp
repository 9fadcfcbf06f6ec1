// Cross-tab cells: a row band's objects that lie in the cross bands' columns are printed
// once per column of the cross data band's records, between the cross header's and the
// cross footer's cells, continuing on prepared pages to the right.
#include <algorithm>
#include <memory>

#include "report/QV_Class.h"
#include "report/QV_Class_Aggregates.h"
#include "report/QV_Class_Build.h"
#include "report/QV_Class_EMFPages.h"
#include "report/QV_Class_Interpreter.h"
#include "report/QV_Class_Views.h"
#include "report/QV_DSet.h"
#include "report/QV_Globals.h"
#include "report/QV_State.h"

namespace {

// A cross band's object is a cell of this row only if the row's Objects hold it too; both
// measuring and printing test this.
bool Listed(const std::vector<TqvView*>& views, const TqvView* view) {
    return std::find(views.begin(), views.end(), view) != views.end();
}

TqvBand* UsedBand(TqvPage& page, TqvBandType type) {
    TqvBand* band = page.Bands[type].get();
    return band != nullptr && band->Used() ? band : nullptr;
}

// The script of a cross band before its cell; an error stops the build.
void RunCellScript(TqvBand& cell) {
    Engine.CurView = cell.View;
    try {
        if (cell.Script.Count() > 0) {
            EngineInterpreter().DoScript(cell.Script);
        }
    } catch (const std::exception& e) {
        RecordCalcError(e);
    }
}

// The columns of the cross data band: its own records, else the row band's column
// source; a master footer after the last row, whose columns are used up, gets as many
// columns as the rows had.
class TColumnWalk {
public:
    // The source is rewound here, so measuring and printing a row both walk the columns from the
    // first one.
    TColumnWalk(TqvBand& row, TqvBand& data) {
        m_source = data.RecordSource() != nullptr ? data.RecordSource() : row.ColumnSource();
        if (m_source == nullptr) {
            return;
        }
        m_source->First();
        // If ColumnCountSeen is 5, the footer walks five counted columns although the source has
        // no record left.
        if (row.Type == btMasterFooter && m_source->Eof()) {
            m_counted = std::make_unique<TqvUserDataset>();
            m_counted->RangeEnd = reCount;
            m_counted->RangeEndCount = data.ColumnCountSeen;
            m_source = m_counted.get();
            m_source->First();
        }
    }
    // Must be true before Next is called, because Next uses m_source without a null test.
    bool More() { return m_source != nullptr && !m_source->Eof() && !WorkStopped(); }
    void Next() { m_source->Next(); }

private:
    // Not owned; it may point to the dataset that m_counted keeps alive.
    TqvDataset* m_source = nullptr;
    std::unique_ptr<TqvDataset> m_counted;
};

} // namespace

// Goes through the same header, columns and footer as PrintCrossCells but only measures, and
// returns the tallest need, at least Height. OnBeginColumn and OnPrintColumn are raised here as
// well, so their handlers run again when the row is printed.
int TqvBand::CrossCellsHeight() {
    TqvReport& report = WorkingReport();
    TqvPage& page = *Page;
    int result = Height;
    auto measure = [&](TqvBand& cell) {
        // Texts are measured with the cell's band as the current band and the row's line numbers,
        // as PrintCell does when printing, so that both see the same values.
        TKeepValue<TqvBand*> current(Engine.CurBand, &cell);
        cell.LineNo = LineNo;
        cell.LineThroughNo = LineThroughNo;
        for (TqvView* view : cell.Objects) {
            auto* stretcheable = dynamic_cast<TqvStretcheable*>(view);
            if (stretcheable == nullptr || !Listed(Objects, view)) {
                continue;
            }
            try {
                result = std::max(result, view->Top + stretcheable->CalcHeight());
            } catch (const std::exception& e) {
                RecordCalcError(e);
            }
        }
    };
    page.ColPos = 1;
    if (report.OnBeginColumn) {
        report.OnBeginColumn(this);
    }
    if (TqvBand* header = UsedBand(page, btCrossHeader)) {
        measure(*header);
    }
    if (TqvBand* data = UsedBand(page, btCrossData)) {
        for (TColumnWalk columns(*this, *data); columns.More(); columns.Next()) {
            int width = data->Width;
            if (report.OnPrintColumn) {
                report.OnPrintColumn(page.ColPos, width);
            }
            // Set before measuring, since a cell's text may read aggregates that this row keeps.
            data->AggregateSource = this;
            measure(*data);
            ++page.ColPos;
        }
    }
    if (TqvBand* footer = UsedBand(page, btCrossFooter)) {
        measure(*footer);
    }
    return result;
}

// Places the cells from left to right, with x as the left edge of the next one. With a header at
// 20 that is 80 wide and columns of 50, the columns start at 100, 150 and 200, until
// CheckCrossRoom moves x to another page.
void TqvBand::PrintCrossCells() {
    TqvReport& report = WorkingReport();
    TqvPage& page = *Page;
    int rowPage = Engine.PageNo;
    // Cells may run on to pages at the right; the band after this row must continue on the page
    // where the row began.
    TOnExit backToRowPage([rowPage] { Engine.PageNo = rowPage; });
    page.ColPos = 1;
    if (Type != btPageFooter && report.OnBeginColumn) {
        report.OnBeginColumn(this);
    }
    int x = 0;
    bool placed = false;
    if (TqvBand* header = UsedBand(page, btCrossHeader)) {
        RunCellScript(*header);
        PrintCell(*header, header->X);
        x = header->X + header->Width;
        placed = true;
    }
    if (TqvBand* data = UsedBand(page, btCrossData)) {
        if (!placed) {
            x = data->X;
        }
        int columns = 0;
        for (TColumnWalk walk(*this, *data); walk.More(); walk.Next()) {
            Engine.CurView = data->View;
            int width = data->Width;
            if (report.OnPrintColumn) {
                // The handler may change the width, so it runs before the room check and the
                // printing that use it.
                report.OnPrintColumn(page.ColPos, width);
            }
            RunCellScript(*data);
            CheckCrossRoom(x, width, rowPage);
            {
                TKeepValue<int> cellWidth(data->Width, width);
                PrintCell(*data, x);
            }
            try {
                // The column's record is added after its cell has printed, first to the cross band
                // and then, for a data row, to the row itself.
                AccumulateAggregates(*data);
                if (IsDataBandType(Type)) {
                    AccumulateAggregates(*this);
                }
            } catch (const std::exception& e) {
                RecordCalcError(e);
            }
            x += width;
            ++page.ColPos;
            ++columns;
        }
        // Keeps the largest count over the rows, which TColumnWalk uses for a master footer.
        data->ColumnCountSeen = std::max(data->ColumnCountSeen, columns);
    }
    if (TqvBand* footer = UsedBand(page, btCrossFooter)) {
        RunCellScript(*footer);
        CheckCrossRoom(x, footer->Width, rowPage);
        PrintCell(*footer, x);
        try {
            // Reset after each row, so that the next row's footer starts afresh.
            ResetAggregates(*footer);
        } catch (const std::exception& e) {
            RecordCalcError(e);
        }
    }
}

void TqvBand::PrintCell(TqvBand& cell, int x) {
    TKeepValue<TqvBand*> current(Engine.CurBand, &cell);
    cell.LineNo = LineNo;
    cell.LineThroughNo = LineThroughNo;
    // Lets aggregate calls in the cell read the values of the row being printed.
    if (cell.Type == btCrossData) {
        cell.AggregateSource = this;
    }
    for (TqvView* view : cell.Objects) {
        if (!Listed(Objects, view)) {
            continue;
        }
        try {
            // In the first pass no page is written; the scripts still run for their effects.
            if (Engine.FirstPass) {
                Engine.CurView = view;
                view->RunScript();
                continue;
            }
            TMemoryStream& stream = WorkingReport().EMFPages().Pages(Engine.PageNo).Stream;
            // x is already a position on the page, so unlike in PrintObject no XAdjust is added; Y
            // is the row's top as set by DrawObject.
            TKeepValue<int> left(view->Left, view->Left + x);
            TKeepValue<int> top(view->Top, view->Top + Y);
            view->Print(stream);
        } catch (const std::exception& e) {
            RecordCalcError(e);
            // An error also drops the remaining objects of this cell.
            return;
        }
    }
}

// Moves x and Engine.PageNo on when the column would pass the right bound. With x 700, width 100
// and a bound of 780, the column goes to the left margin of the next page; ending exactly on the
// bound still fits.
void TqvBand::CheckCrossRoom(int& x, int width, int rowPage) {
    TqvPage& page = *Page;
    if (x + width <= page.RightBound()) {
        return;
    }
    TqvReport& report = WorkingReport();
    x = page.LeftMargin();
    ++Engine.PageNo;
    // A page to the right is added once; later rows that run over find it and print on it.
    if (Engine.PageNo >= report.EMFPages().Count()) {
        report.EMFPages().Add(page);
        page.ShowBand(page.Bands[btOverlay].get());
        {
            // The page header prints from the top margin, then CurY returns so that the row keeps
            // its height on the page.
            TKeepValue<int> curY(page.CurY, page.TopMargin());
            TqvBand* header = page.Bands[btPageHeader].get();
            // The row's page decides, not the new one: pages to the right of the first page show
            // the header only if the flag allows it there.
            if (header != nullptr && (rowPage != 0 || (header->Flags & kBandOnFirstPage) != 0)) {
                page.ShowBand(header);
            }
        }
        report.InternalOnProgress(Engine.PageNo + 1);
    }
    TqvBand* crossHeader = UsedBand(page, btCrossHeader);
    // The repeated header takes room before the column, so x moves past it; its script is not run
    // again.
    if (crossHeader != nullptr && (crossHeader->Flags & kBandRepeatHeader) != 0) {
        PrintCell(*crossHeader, x);
        x += crossHeader->Width;
    }
}
