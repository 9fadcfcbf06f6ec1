// Subreports: another template page printed inside a band. The page is formed first
// with its band prints and record moves recorded, then the records are replayed at the
// subreport's place, side by side with the band's other subreports, continuing on new
// pages until every subreport is done.
#include <algorithm>

#include "report/QV_Class.h"
#include "report/QV_Class_Build.h"
#include "report/QV_Class_Views.h"
#include "report/QV_DSet.h"
#include "report/QV_State.h"

// `first` is the index in Objects from which subreport views are looked for. Every visible one has
// its page recorded before the first replay starts, because the replay runs them side by side.
// When the replay returns false, SubReportsDone becomes false and ContinueSubReports must be
// called on the next page.
void TqvBand::PrintSubReports(std::size_t first) {
    TqvReport& report = WorkingReport();
    TqvPage& page = *Page;
    FinishSubReports();
    m_replayRound = 0;
    for (std::size_t i = first; i < Objects.size(); ++i) {
        auto* view = dynamic_cast<TqvSubReportView*>(Objects[i]);
        if (view == nullptr || view->Visible == 0) {
            continue;
        }
        // The index range is tested before the page is fetched, and the order of the conditions
        // keeps it so.
        if (view->PageIndex < 0 || view->PageIndex >= report.Pages().Count() ||
            report.Pages().Pages(view->PageIndex)->PageType != ptReport) {
            RecordCalcError(EReportStateError("Subreport " + view->Name + " names no page"));
            FinishSubReports();
            return;
        }
        TqvPage& sub = *report.Pages().Pages(view->PageIndex);
        // Forming stays true from here until FinishSubReports, so it catches a subreport that
        // contains itself through other pages, and also a second view in this band naming the same
        // page.
        if (&sub == &page || sub.Forming || !sub.Initialised) {
            RecordCalcError(EReportStateError("Subreport " + view->Name +
                                              " leads back to a page being printed"));
            FinishSubReports();
            return;
        }
        sub.Forming = true;
        m_subReports.push_back({&sub, false});
        {
            TKeepValue<TqvPage*> current(Engine.CurPage, &sub);
            TKeepValue<TqvFormMode> mode(sub.Mode, fmSubReport);
            sub.RecordedOperations.clear();
            sub.FormPage();
        }
        // The first round starts at the view's own place: with Top 10 in a band at Y 200, the
        // records begin at 210.
        sub.CurY = view->Top + Y;
        sub.CurBottomY = page.CurBottomY;
        sub.Margins = page.Margins;
        sub.UseMargins = page.UseMargins;
        sub.XAdjust = page.XAdjust + view->Left;
        sub.ColCount = 1;
        sub.ReplayPosition = 0;
        sub.WaitingBand = nullptr;
    }
    if (!ReplaySubReports()) {
        SubReportsDone = false;
    }
}

bool TqvBand::ContinueSubReports() {
    // A round above 0 makes the unfinished subreports start at the page's CurY instead of the
    // place taken from their views.
    ++m_replayRound;
    return ReplaySubReports();
}

bool TqvBand::ReplaySubReports() {
    TqvPage& page = *Page;
    int lowest = 0;
    for (;;) {
        if (WorkStopped()) {
            break;
        }
        bool progress = false;
        for (TSubReport& entry : m_subReports) {
            if (entry.Done) {
                continue;
            }
            TqvPage& sub = *entry.Page;
            if (m_replayRound > 0) {
                sub.CurY = page.CurY;
                sub.CurBottomY = page.CurBottomY;
            }
            std::size_t start = sub.ReplayPosition;
            bool waiting = false;
            TKeepValue<TqvPage*> current(Engine.CurPage, &sub);
            while (sub.ReplayPosition < sub.RecordedOperations.size() && !WorkStopped()) {
                TqvBandOperation operation = sub.RecordedOperations[sub.ReplayPosition];
                TqvBand& band = *operation.Band;
                TqvDataset* source = band.RecordSource();
                if (operation.Code == boPrint) {
                    // A waiting band has already printed itself, so only its own subreports go on;
                    // calling Print again would print it twice. Print returns true when the band
                    // needs a new page.
                    bool needsBreak =
                        sub.WaitingBand == &band ? !band.ContinueSubReports() : band.Print();
                    // The position is not advanced here, so the same record is tried again in the
                    // next round.
                    if (sub.WaitingBand == &band || needsBreak) {
                        waiting = true;
                        break;
                    }
                } else if (operation.Code == boFirst) {
                    if (source != nullptr) {
                        source->First();
                    }
                    band.LineNo = 1;
                    ForgetLastValues(band);
                } else {
                    if (source != nullptr) {
                        source->Next();
                    }
                    ++sub.CurPos;
                    ++band.LineThroughNo;
                    ++band.LineNo;
                }
                ++sub.ReplayPosition;
            }
            if (sub.ReplayPosition != start) {
                progress = true;
            }
            // A replay cut short by WorkStopped does not reach the end of the records and is not
            // marked done.
            if (!waiting && sub.ReplayPosition == sub.RecordedOperations.size()) {
                entry.Done = true;
                lowest = std::max(lowest, sub.CurY);
            }
        }
        if (std::all_of(m_subReports.begin(), m_subReports.end(),
                        [](const TSubReport& entry) { return entry.Done; })) {
            break;
        }
        // Round 0 may print nothing because little room was left. A later round has a new page, so
        // without this stop a record that never fits would ask for pages for ever.
        if (m_replayRound > 0 && !progress) {
            RecordCalcError(EReportStateError("The subreports of band " + Name +
                                              " print nothing on a new page"));
            break;
        }
        if (page.Skip) {
            // This band is itself part of a subreport: the band showing that subreport
            // starts the new page and lets this band continue there.
            page.WaitingBand = this;
            return false;
        }
        {
            TKeepValue<bool> skipScript(SkipScript, true);
            page.NewPage();
        }
        ++m_replayRound;
        // Bottoms reached on the page just left mean nothing on the new one.
        lowest = 0;
    }
    if (page.WaitingBand == this) {
        page.WaitingBand = nullptr;
    }
    FinishSubReports();
    // The page moves down by the band's height or to the lowest subreport, whichever is further.
    // From CurY 200 with height 50, a lowest of 320 gives 320 and a lowest of 230 gives 250.
    page.CurY += std::max(ComputedHeight, lowest - page.CurY);
    return true;
}

// Releases the subreport pages for other use. PrintSubReports calls it first as well, so entries
// left by an earlier run cannot keep their pages marked as Forming.
void TqvBand::FinishSubReports() {
    for (TSubReport& entry : m_subReports) {
        entry.Page->RecordedOperations.clear();
        entry.Page->Forming = false;
        entry.Page->WaitingBand = nullptr;
    }
    m_subReports.clear();
}
