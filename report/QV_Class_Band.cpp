// Printing a band: its script and break requests, fitting, stretching, placing its
// objects into the current prepared page, child bands, band columns and aggregates.
#include <algorithm>

#include "report/QV_Class.h"
#include "report/QV_Class_Aggregates.h"
#include "report/QV_Class_Build.h"
#include "report/QV_Class_EMFPages.h"
#include "report/QV_Class_Interpreter.h"
#include "report/QV_Class_Views.h"
#include "report/QV_Globals.h"
#include "report/QV_State.h"

namespace {

// Bands placed at their own y, which CurY does not move.
bool PlacedAtOwnY(int type) {
    // For these types DrawObject leaves Y as set beforehand, starts no new page and does not
    // advance CurY afterwards.
    return type == btPageFooter || type == btOverlay || type == btNone;
}

// Bands that never move to a new page or column because of their height.
bool NeverBreaks(int type) {
    // A column footer still moves CurY, but Print skips its height test and CheckPageBreak answers
    // false for it.
    return PlacedAtOwnY(type) || type == btColumnFooter;
}

// Marks the band as being printed for the lifetime of the object, so the mark is also cleared when
// Print returns early or throws. Print and PrintChild read it to detect a band that is reached
// again through its own children or script.
class TShowing {
public:
    explicit TShowing(TqvBand& band) : m_band(band) { m_band.Showing = true; }
    TShowing(const TShowing&) = delete;
    TShowing& operator=(const TShowing&) = delete;
    ~TShowing() { m_band.Showing = false; }

private:
    TqvBand& m_band;
};

} // namespace

// The null test turns a band printed outside a build into an EReportStateError instead of a null
// dereference.
TqvReport& WorkingReport() {
    if (Engine.CurReport == nullptr) {
        throw EReportStateError("Bands are printed only while a report is built");
    }
    return *Engine.CurReport;
}

// Falls back to the current report when no master is set, so it throws only when both are null.
TqvReport& MasterOfWork() {
    return Engine.MasterReport != nullptr ? *Engine.MasterReport : WorkingReport();
}

bool WorkStopped() {
    return MasterOfWork().Terminated;
}

void RecordCalcError(const std::exception& e) {
    WorkingReport().RaiseCalcError(e);
}

// Runs the script, carries out the breaks it asked for, makes room, then draws the band and its
// followers or child. True means that the band changed page or column for lack of room, was put
// off in a subreport, or has subreports left to finish; it does not by itself mean that nothing
// was drawn.
bool TqvBand::Print() {
    // Tested before TShowing is made: otherwise the inner call's destructor would clear the mark
    // that the outer, still running call relies on.
    if (Showing) {
        throw EReportStateError("Band " + Name + " is being printed already");
    }
    TShowing showing(*this);
    TqvReport& report = WorkingReport();
    TqvPage& page = *Page;
    // SplitMode may be switched on below for this printing alone; the earlier setting comes back
    // on return.
    TKeepValue<bool> keepSplit(SplitMode, SplitMode);
    Engine.CurView = View;
    Engine.CurBand = this;
    // Starts below any real height, so that the maxima taken later do not keep the height of an
    // earlier, taller printing.
    ComputedHeight = -1;
    NewPageRequests = 0;
    NewColumnRequests = 0;
    if (report.OnBeginBand) {
        report.OnBeginBand(this);
    }
    TqvBand* last = page.LastPrintedBand;
    // While a row of band columns is open, DrawObject has taken the band's height off CurY again.
    // A different band must add it back or it would print over that row: with a row at 100 and a
    // height of 20, this band starts at 120.
    if (last != nullptr && last != this && last->Used() && last->BandColumn > 1) {
        // The other band's row of band columns is closed once.
        page.XAdjust = last->SavedOffset;
        page.CurY += std::max(last->ComputedHeight, last->Height);
        last->BandColumn = 1;
    }
    BreakHandled = false;
    if (!SkipScript && Script.Count() > 0) {
        try {
            EngineInterpreter().DoScript(Script);
        } catch (const std::exception& e) {
            report.RaiseCalcError(e);
        }
    }
    SkipScript = false;
    int scriptY = page.CurY;
    if (report.Terminated) {
        return false;
    }
    // CurColumn counts from 0, so with a ColCount of 2 it becomes 1, the last column, and
    // NewColumn has no further column left on this page.
    for (int i = 0; i < NewPageRequests; ++i) {
        page.CurColumn = page.ColCount - 1;
        page.NewColumn(this);
    }
    for (int i = 0; i < NewColumnRequests; ++i) {
        page.NewColumn(this);
    }
    // When the break was already handled, the band goes to the y that was current after its
    // script, not to where the requested breaks left CurY.
    if (BreakHandled) {
        page.CurY = scriptY;
    }
    bool result = false;
    if (Visible) {
        if (Type == btColumnHeader) {
            page.LastStaticColumnY = page.CurY;
        } else if (Type == btPageFooter) {
            // DrawObject does not take Y from CurY for a page footer, so it has to be set here.
            Y = page.CurBottomY;
        }
        if (Used()) {
            ComputedHeight = std::max(ComputedHeight, Height);
            if (!NeverBreaks(Type)) {
                // The measured height is compared with the room left. With CurY 900, a height of
                // 150 and CurBottomY 1000, 1050 is too much and the band moves on. The column
                // footer's height is not counted here; CheckPageBreak adds it when DrawObject
                // runs.
                int h = CalculatedHeight();
                if (page.CurY + h > page.CurBottomY && !SplitMode) {
                    bool fitsEmptyPage = page.CurBottomY - page.TopMargin() >= h;
                    // Leaves before drawing, the aggregate steps and OnEndBand, so the record is
                    // not counted in this attempt.
                    if (page.Skip) {
                        // A subreport's band continues on the next page of the band that
                        // shows it.
                        return true;
                    }
                    // A band too tall for an empty page that already stands at the top margin
                    // stays there, as moving it would gain no room.
                    if ((fitsEmptyPage || page.CurY != page.TopMargin()) && page.BreakDepth == 0) {
                        page.NewColumn(this);
                        result = true;
                    }
                    // Below the headers of a new page or column, or while they print, a
                    // band that still does not fit is split where it stands.
                    SplitMode = page.CurY + h > page.CurBottomY;
                }
            }
        }
        SubReportsDone = true;
        // Bands without a record source that follow a data band with one are drawn together with
        // it for the same record. They go straight to DrawObject, so their own scripts and band
        // events do not run here, and this branch prints no child band.
        if (IsDataBandType(Type) && RecordSource() != nullptr && Next != nullptr &&
            Next->RecordSource() == nullptr) {
            DrawObject();
            for (TqvBand* band = Next.get(); band != nullptr && band->RecordSource() == nullptr;
                 band = band->Next.get()) {
                if (band->Visible) {
                    band->DrawObject();
                }
            }
        } else {
            DrawObject();
            PrintChild();
        }
        if (!IsDataBandType(Type) && Type != btGroupHeader && FormNewPage) {
            page.NewPage();
        }
        if (!SubReportsDone) {
            result = true;
        }
    } else {
        if (PrintChildIfInvisible) {
            PrintChild();
        }
        // DrawObject, which otherwise adds the record to the aggregates, was not called, so a
        // hidden data band does it here.
        if (IsDataBandType(Type)) {
            try {
                AccumulateAggregates(*this);
            } catch (const std::exception& e) {
                report.RaiseCalcError(e);
            }
        }
    }
    // A page footer's values are reset only on the last prepared page: with 4 pages, PageNo 2
    // keeps them and PageNo 3 resets them.
    if (!KeepValues && (Type != btPageFooter || Engine.PageNo + 1 == report.EMFPages().Count())) {
        try {
            ResetAggregates(*this);
        } catch (const std::exception& e) {
            report.RaiseCalcError(e);
        }
    }
    if (report.OnEndBand) {
        report.OnEndBand(this);
    }
    return result;
}

void TqvBand::PrintChild() {
    if (Child == nullptr) {
        return;
    }
    // Recorded instead of left to the exception in Print, so the parent band can still finish.
    if (Child->Showing) {
        RecordCalcError(EReportStateError("Band " + Child->Name + ", the child of band " + Name +
                                          ", is being printed already"));
        return;
    }
    Child->Print();
}

// Tells whether the height, plus the column footer that must follow, goes past the bottom; ending
// exactly on it still fits. With y 900, height 80, footer 30 and CurBottomY 1000, 1010 gives true.
// True describes the position passed in, even when NewColumn has since moved CurY, so callers must
// read CurY again.
bool TqvBand::CheckPageBreak(int y, int height, bool testOnly) {
    if (Type == btColumnFooter) {
        return false;
    }
    const TqvBand* footer = Page->Bands[btColumnFooter].get();
    int footerHeight = footer != nullptr ? footer->Height : 0;
    if (y + height + footerHeight <= Page->CurBottomY) {
        return false;
    }
    // While a new page or column is started, its bands do not start another one.
    if (!testOnly && Page->BreakDepth == 0) {
        Page->NewColumn(this);
    }
    return true;
}

// A data band with followers needs room for the whole group, taken from the design heights: 20
// with followers of 15 and 10 gives 45. The result also raises ComputedHeight, which DrawObject
// uses for a stretched band.
int TqvBand::CalculatedHeight() {
    int result = Height;
    if (IsDataBandType(Type) && RecordSource() != nullptr && Next != nullptr &&
        Next->RecordSource() == nullptr) {
        for (TqvBand* band = Next.get(); band != nullptr && band->RecordSource() == nullptr;
             band = band->Next.get()) {
            result += band->Height;
        }
    } else if (Stretched) {
        result = StretchedHeight();
    }
    ComputedHeight = std::max(ComputedHeight, result);
    return result;
}

int TqvBand::StretchedHeight() {
    if (HoldsCrossCells() && Type != btPageFooter) {
        return std::max(Height, CrossCellsHeight());
    }
    int result = Height;
    for (TqvView* view : Objects) {
        view->SavedHeight = view->Height;
    }
    for (TqvView* view : Objects) {
        auto* stretcheable = dynamic_cast<TqvStretcheable*>(view);
        // Objects owned by another band, such as a cross band, are not measured here.
        if (stretcheable == nullptr || view->OwnerBand != this) {
            continue;
        }
        try {
            // The lowest bottom edge counts: Top 5 with a text height of 40 needs 45, while the
            // design height remains the minimum.
            result = std::max(result, view->Top + stretcheable->CalcHeight());
        } catch (const std::exception& e) {
            RecordCalcError(e);
        }
    }
    return result;
}

void TqvBand::DrawObject() {
    if (!Used()) {
        return;
    }
    TqvPage& page = *Page;
    // For bands that follow CurY, Y is borrowed for this call and restored at the end; the placing
    // methods read it as the band's top.
    TKeepValue<int> keepY(Y, PlacedAtOwnY(Type) ? Y : page.CurY);
    bool ownY = PlacedAtOwnY(Type);
    m_subReportEnded = false;
    int h = Height;
    std::vector<std::pair<TqvView*, int>> designHeights;
    if (Stretched) {
        h = std::max(ComputedHeight, Height);
        for (TqvView* view : Objects) {
            if (dynamic_cast<TqvStretcheable*>(view) != nullptr &&
                (view->Flags & kFlagStretched) != 0 && view->Height > 0) {
                designHeights.emplace_back(view, view->Height);
                // Stretched objects reach down to the band's bottom: with h 60 and Top 10 the
                // height becomes 50. The design heights are put back after placing, or the next
                // record would start from the stretched ones.
                view->Height = h - view->Top;
            }
        }
    }
    if (!ownY && !SplitMode) {
        CheckPageBreak(Y, h, false);
        // The check may have moved CurY to a new page or column.
        Y = page.CurY;
    }
    if (SplitMode) {
        PrintedHeight = Stretched ? h : std::max(ComputedHeight, Height);
        PrintSplit();
    } else {
        PrintedHeight = h;
        PlaceObjects();
        if (HoldsCrossCells()) {
            PrintCrossCells();
        }
        // After a subreport CurY already stands where the subreport ended, so the height is not
        // added again.
        if (!ownY && !m_subReportEnded) {
            page.CurY += h;
        }
    }
    for (const auto& [view, height] : designHeights) {
        view->Height = height;
    }
    if (page.LastPrintedBand != this) {
        BandColumn = 1;
    }
    page.LastPrintedBand = this;
    // Repeated printings go side by side. With 3 columns, ColumnWidth 200 and ColumnGap 10, the
    // second and third stand 210 and 420 right of SavedOffset; after the third, XAdjust returns
    // and CurY stays below the row.
    if (View != nullptr && View->Columns > 1 && View->NewColumnAfter == 1) {
        if (BandColumn == 1) {
            SavedOffset = page.XAdjust;
        }
        ++BandColumn;
        if (BandColumn > View->Columns) {
            page.XAdjust = SavedOffset;
            BandColumn = 1;
        } else {
            page.XAdjust = (View->ColumnWidth + View->ColumnGap) * (BandColumn - 1) + SavedOffset;
            page.CurY -= std::max(ComputedHeight, Height);
        }
    }
    if (IsDataBandType(Type)) {
        try {
            AccumulateAggregates(*this);
        } catch (const std::exception& e) {
            RecordCalcError(e);
        }
    }
}

void TqvBand::PlaceObjects() {
    TqvPage& page = *Page;
    int pagesBefore = WorkingReport().EMFPages().Count();
    for (std::size_t i = 0; i < Objects.size(); ++i) {
        if (WorkStopped()) {
            return;
        }
        TqvView* view = Objects[i];
        // A visible subreport ends this loop; its index is handed on to PrintSubReports.
        if (dynamic_cast<TqvSubReportView*>(view) != nullptr && view->Visible != 0) {
            PrintSubReports(i);
            // The band's bottom is a lower limit for CurY only if no page was added, since Y
            // refers to the page the band began on.
            if (WorkingReport().EMFPages().Count() == pagesBefore) {
                page.CurY = std::max(page.CurY, Y + Height);
            }
            m_subReportEnded = true;
            return;
        }
        if (view->OwnerBand == this) {
            PrintObject(*view);
        }
    }
}

void TqvBand::PrintObject(TqvView& view) {
    TqvPage& page = *Page;
    try {
        auto* memo = dynamic_cast<TqvMemoView*>(&view);
        bool partMode = memo != nullptr && memo->SplitMode != 0;
        // The first pass normally just runs the object's script. A split band is really printed
        // even then, because PrintSplit needs the height that remains after each part.
        if (Engine.FirstPass && !SplitMode && !partMode) {
            Engine.CurView = &view;
            view.RunScript();
            return;
        }
        TMemoryStream& stream = WorkingReport().EMFPages().Pages(Engine.PageNo).Stream;
        {
            // Object positions are relative to the band, so they are shifted for the print call:
            // Left 100 with XAdjust 250 and LeftMargin 40 prints at 310. The inner block restores
            // them before the hooks see the object.
            TKeepValue<int> left(view.Left, view.Left + page.XAdjust - page.LeftMargin());
            TKeepValue<int> top(view.Top, view.Top + Y);
            view.Print(stream);
        }
        if (memo != nullptr) {
            for (TqvView* hook : Globals().HookList) {
                hook->OnHook(&view);
            }
        }
    } catch (const std::exception& e) {
        RecordCalcError(e);
    }
}
