// Forming a report page: the data loop over master, detail and subdetail records with
// their groups, the list of bands waiting for a record to print, new pages and columns
// with their repeated headers, and page footers.
#include <algorithm>

#include "report/QV_Class.h"
#include "report/QV_Class_Aggregates.h"
#include "report/QV_Class_Build.h"
#include "report/QV_Class_EMFPages.h"
#include "report/QV_Class_Views.h"
#include "report/QV_DSet.h"
#include "report/QV_Globals.h"
#include "report/QV_Pars.h"
#include "report/QV_State.h"

namespace {

// Header, data and footer types of the three levels.
struct TLevel {
    // DoLoop and FormPage number the levels from 1 for master to 3 for subdetail, so level n is
    // entry n - 1 of kLevels.
    TqvBandType Header;
    TqvBandType Data;
    TqvBandType Footer;
};
constexpr TLevel kLevels[3] = {{btMasterHeader, btMasterData, btMasterFooter},
                               {btDetailHeader, btDetailData, btDetailFooter},
                               {btSubdetailHeader, btSubdetailData, btSubdetailFooter}};

// An absent band counts as unused, so callers can test a band type the page may not have.
bool Used(const TqvBand* band) {
    return band != nullptr && band->Used();
}

// A new page or column is being started on the page while the scope lasts. The bands it
// prints (footers, headers) make themselves current; the band that asked for the break
// is current again afterwards, so that its objects total over its own data band.
class TBreaking {
public:
    // Each keeper gets the current value as its new value, so nothing changes on entry; they only
    // remember the pointers to put back.
    explicit TBreaking(TqvPage& page)
        : m_page(page), m_band(Engine.CurBand, Engine.CurBand),
          m_view(Engine.CurView, Engine.CurView) {
        // A counter rather than a flag, because breaks nest: NewColumn in the last column calls
        // NewPage, which opens a second scope and brings the depth to 2.
        ++m_page.BreakDepth;
    }
    // A copy would lower BreakDepth a second time when destroyed.
    TBreaking(const TBreaking&) = delete;
    TBreaking& operator=(const TBreaking&) = delete;
    ~TBreaking() { --m_page.BreakDepth; }

private:
    TqvPage& m_page;
    TKeepValue<TqvBand*> m_band;
    TKeepValue<TqvView*> m_view;
};

// The working report hears of the page first, then the master, unless both are the same report,
// which is told only once.
void FireEndPage(int pageNo) {
    TqvReport& report = WorkingReport();
    if (report.OnEndPage) {
        report.OnEndPage(pageNo);
    }
    TqvReport& master = MasterOfWork();
    if (&master != &report && master.OnEndPage) {
        master.OnEndPage(pageNo);
    }
}

} // namespace

// Restarting a band's numbering goes together with forgetting its last values. The plain
// increments in DoLoop leave those values alone.
void TqvPage::SetLineNo(TqvBand& band, int value) {
    band.LineNo = value;
    ForgetLastValues(band);
}

// In fmNormal mode the fixed bands are printed around the data loop: title and headers before it,
// column footer, summary and page footer after it. In other modes just the loop runs. Either way
// the page may first be skipped as empty, and Engine carries the end position over to the next
// page.
void TqvPage::FormPage() {
    TqvReport& report = WorkingReport();
    TqvEMFPages& pages = report.EMFPages();
    TKeepValue<bool> forming(Forming, true);
    if (!report.PrintIfEmpty) {
        // A page without a master record source keeps this value, so it is skipped like one whose
        // source has no records.
        bool empty = true;
        try {
            TqvBand* master = Bands[btMasterData].get();
            if (TqvDataset* source = master != nullptr ? master->RecordSource() : nullptr) {
                source->First();
                empty = source->Eof();
            }
        } catch (const std::exception&) {
            // A source that cannot be positioned has nothing to print.
            empty = true;
        }
        if (empty) {
            // This return bypasses the end of the method, where PageNo normally moves on, so the
            // appending case steps it here.
            if (Engine.AppendToPrevPage) {
                ++Engine.PageNo;
            }
            return;
        }
    }
    HeaderRepeatSuppressed = false;
    if (Mode == fmNormal) {
        try {
            RunScript(Script);
        } catch (const std::exception& e) {
            report.RaiseCalcError(e);
        }
        // The previous page is filled to its bottom, so nothing more fits: the page starts on a
        // sheet of its own, whose index is the present page count.
        if (Engine.AppendToPrevPage && Engine.PrevPageCurY == Engine.PrevPageBottomY) {
            Engine.AppendToPrevPage = false;
            Engine.PrevPageFooterDone = false;
            Engine.PageNo = pages.Count();
        }
        // A footer already on the shared page fixes the bottom to the one recorded with it;
        // otherwise this page's own bounds apply.
        CurBottomY = Engine.AppendToPrevPage && Engine.PrevPageFooterDone ? Engine.PrevPageBottomY
                                                                          : BottomBound();
        CurColumn = 0;
        XAdjust = LeftMargin();
        if (Engine.AppendToPrevPage) {
            CurY = Engine.PrevPageCurY;
        } else {
            pages.Add(*this);
            CurY = TopMargin();
            ShowBand(Bands[btOverlay].get());
            ShowBand(Bands[btNone].get());
        }
        int pageNo = Engine.PageNo;
        if (!report.OnManualBuild) {
            ShowBand(Bands[btReportTitle].get());
        }
        // A title that broke the page has already had both headers printed by NewPage. PageNo then
        // went from 0 to 1, for example, and printing them here would repeat them.
        if (Engine.PageNo == pageNo) {
            TqvBand* header = Bands[btPageHeader].get();
            if (Used(header) && (header->Flags & kBandOnFirstPage) != 0) {
                ShowBand(header);
            }
            ShowBand(Bands[btColumnHeader].get());
        }
    }
    if (!report.OnManualBuild) {
        int deepest = 1;
        // The deepest used level wins even when the one above it is unused: a used subdetail band
        // gives 3. With neither lower level in use the master loop runs alone.
        for (int level = 3; level > 1; --level) {
            if (Used(Bands[kLevels[level - 1].Data].get())) {
                deepest = level;
                break;
            }
        }
        DoLoop(1, deepest);
    }
    if (Mode == fmNormal) {
        if (report.OnManualBuild) {
            report.OnManualBuild(this);
        } else {
            // A break inside the summary then prints no column footer on the old page and repeats
            // no group headers, as the data they belong to is finished.
            TKeepValue<bool> suppressed(HeaderRepeatSuppressed, true);
            TqvBand* columnFooter = Bands[btColumnFooter].get();
            ShowBand(columnFooter);
            // The column footer has just been printed, so its height counts as 0 until the summary
            // is done.
            TKeepValue<int> footerHeight(columnFooter->Height, 0);
            ShowBand(Bands[btReportSummary].get());
        }
        // Ending in a later column means the first one was used up, so the page is recorded as
        // filled down to its bottom bound.
        Engine.PrevPageCurY = CurColumn > 0 ? BottomBound() : CurY;
        Engine.PrevPageBottomY = CurBottomY;
        CurColumn = 0;
        XAdjust = LeftMargin();
        Engine.PrevPageFooterDone = false;
        // PrintPageFooters moves PageNo on to the page count, so the number is kept here for the
        // step at the end.
        int pageNo = Engine.PageNo;
        if (!report.OnManualBuild) {
            TqvBand& footer = *Bands[btPageFooter];
            if ((Engine.PageNo == 0 && (footer.Flags & kBandOnFirstPage) != 0) ||
                (footer.Flags & kBandOnLastPage) != 0) {
                // PrintPageFooters skips page 0 unless the footer has the first-page flag. On a
                // one-page report a footer flagged only for the last page would be lost without
                // this temporary flag.
                TKeepValue<std::uint16_t> flags(footer.Flags, footer.Flags | kBandOnFirstPage);
                Engine.PrevPageFooterDone = footer.Used();
                if (footer.Used()) {
                    PrintPageFooters();
                }
            }
        }
        FireEndPage(Engine.PageNo);
        Engine.PageNo = pageNo + 1;
    }
    LastPrintedBand = nullptr;
}

// Bands are not printed when reached but queued in m_pending, and the queue is printed once a
// record is certain to appear. The method calls itself for the next level, and an emptied queue
// tells the caller that something was printed below.
void TqvPage::DoLoop(int level, int deepest) {
    const TLevel& types = kLevels[level - 1];
    for (TqvBand* band = Bands[types.Data].get(); band != nullptr; band = band->Next.get()) {
        TqvDataset* source = band->RecordSource();
        if (source == nullptr) {
            continue;
        }
        source->First();
        if (Mode == fmSubReport) {
            RecordedOperations.push_back({boFirst, band});
        } else {
            SetLineNo(*band, 1);
            band->LineThroughNo = 1;
        }
        for (TqvBand* group = band->FirstGroup; group != nullptr; group = group->NextGroup) {
            SetLineNo(*group, 0);
            group->LineThroughNo = 0;
        }
        // Nothing has been queued yet, so an empty source leaves the caller's queue as it was and
        // prints neither headers nor footer.
        if (source->Eof()) {
            continue;
        }
        // Groups run from the outermost to the innermost, so their headers are queued in printing
        // order, ahead of the band's own header.
        for (TqvBand* group = band->FirstGroup; group != nullptr; group = group->NextGroup) {
            ++group->LineNo;
            ++group->LineThroughNo;
            m_pending.push_back(group);
        }
        if (band->Header != nullptr) {
            m_pending.push_back(band->Header);
        }
        if (band->Footer != nullptr) {
            ResetAggregates(*band->Footer);
        }
        while (!WorkStopped()) {
            if (source->Eof()) {
                break;
            }
            m_pending.push_back(band);
            // Printing before the descent puts the record on the page whether or not it has
            // records below.
            if (band->PrintIfSubsetEmpty) {
                PrintPending();
            }
            bool printed = true;
            if (level < deepest) {
                DoLoop(level + 1, deepest);
                // With an empty detail source the queue still holds, say, master header and master
                // record. The record is taken off, and the header stays to print with the next
                // master that has details.
                if (!m_pending.empty()) {
                    if (band->PrintIfSubsetEmpty) {
                        PrintPending();
                    } else {
                        m_pending.pop_back();
                        printed = false;
                    }
                }
            } else {
                PrintPending();
            }
            source->Next();
            TqvBand* changed = nullptr;
            // The search starts at the outermost group, because a change there closes the groups
            // inside it too. The end of the data closes them all.
            for (TqvBand* group = band->FirstGroup; group != nullptr; group = group->NextGroup) {
                if (source->Eof() || group->GroupValue.IsEmpty() ||
                    EngineParser().EvaluatePostfix(group->GroupCondition) != group->GroupValue) {
                    changed = group;
                    break;
                }
            }
            if (changed != nullptr) {
                bool steppedBack = false;
                if (!source->Eof()) {
                    try {
                        // The change shows only on the first record of the next group, so the
                        // source goes back one record while the footers print, and forward again
                        // afterwards.
                        source->Prior();
                        steppedBack = true;
                    } catch (const std::exception&) {
                        // The footers then show the new record; nothing to undo.
                    }
                }
                // Footers close from the inside out. With groups A, B and C and a change in B, the
                // footers of C and B are queued, and later the headers of B and C.
                for (TqvBand* group = band->LastGroup; group != nullptr && group != changed;
                     group = group->PreviousGroup) {
                    if (group->Footer != nullptr) {
                        m_pending.push_back(group->Footer);
                        SetLineNo(*group->Footer, 0);
                    }
                    SetLineNo(*group, 0);
                }
                if (changed->Footer != nullptr) {
                    m_pending.push_back(changed->Footer);
                }
                PrintPending();
                if (!source->Eof()) {
                    if (steppedBack) {
                        source->Next();
                    }
                    // The break comes before the new group headers are queued, so they land on the
                    // new page.
                    if (changed->FormNewPage && changed->Visible) {
                        NewPage();
                    }
                    for (TqvBand* group = changed; group != nullptr; group = group->NextGroup) {
                        ++group->LineNo;
                        ++group->LineThroughNo;
                        m_pending.push_back(group);
                    }
                    // The increment after a printed record turns this 0 into 1 for the first
                    // record of the new group. LineThroughNo is not reset and counts on across
                    // groups.
                    SetLineNo(*band, 0);
                }
            }
            if (Mode == fmSubReport) {
                RecordedOperations.push_back({boNext, band});
            } else if (printed) {
                ++CurPos;
                ++band->LineThroughNo;
                ++band->LineNo;
                // No break after the last record, which would leave a page started for no further
                // data.
                if (!source->Eof() && band->FormNewPage && band->Visible) {
                    NewPage();
                }
            }
        }
        if (!m_pending.empty()) {
            m_pending.pop_back();
        } else {
            ShowBand(band->Footer);
        }
    }
}

void TqvPage::PrintPending() {
    std::vector<TqvBand*> bands;
    // The queue is emptied before the first band is shown, even if no band in it is used; DoLoop
    // relies on that to tell printed records from waiting ones.
    bands.swap(m_pending);
    for (TqvBand* band : bands) {
        if (band->Used()) {
            ShowBand(band);
        }
    }
}

void TqvPage::ShowBreakBand(TqvBand* band) {
    // A header whose own print started the break goes on to print itself on the new page.
    if (band != nullptr && !band->Showing) {
        ShowBand(band);
    }
}

void TqvPage::NewPage() {
    TqvReport& report = WorkingReport();
    TBreaking breaking(*this);
    report.InternalOnProgress(Engine.PageNo + 1);
    if (!HeaderRepeatSuppressed) {
        ShowBreakBand(Bands[btColumnFooter].get());
    }
    // Footers belong to the old page, so they must be printed before the new one is added.
    PrintPageFooters();
    CurBottomY = BottomBound();
    report.EMFPages().Add(*this);
    Engine.AppendToPrevPage = false;
    ShowBreakBand(Bands[btOverlay].get());
    // Set after the overlay, so that the page header starts at the top margin wherever the overlay
    // left the position.
    CurY = TopMargin();
    ShowBreakBand(Bands[btPageHeader].get());
    ShowBreakBand(Bands[btColumnHeader].get());
}

void TqvPage::PrintPageFooters() {
    TqvEMFPages& pages = WorkingReport().EMFPages();
    CurColumn = 0;
    XAdjust = LeftMargin();
    TqvBand* footer = Bands[btPageFooter].get();
    if (Engine.PageNo != 0 || (footer != nullptr && (footer->Flags & kBandOnFirstPage) != 0)) {
        // Covers the pages from PageNo up to the last one, except a shared page that already has
        // its footer. With three pages PageNo ends at 3, the index of the page NewPage adds next.
        for (; Engine.PageNo < pages.Count(); ++Engine.PageNo) {
            if (!(Engine.AppendToPrevPage && Engine.PrevPageFooterDone)) {
                FireEndPage(Engine.PageNo);
                ShowBreakBand(footer);
            }
        }
    }
    Engine.PageNo = pages.Count();
}

void TqvPage::NewColumn(TqvBand* band) {
    TBreaking breaking(*this);
    // With two columns, a break in column 0 moves to column 1, and a break in column 1 starts a
    // page. A left margin of 50, width 200 and gap 10 put the second column at 260.
    if (CurColumn < ColCount - 1) {
        ShowBreakBand(Bands[btColumnFooter].get());
        ++CurColumn;
        XAdjust += ColWidth + ColGap;
        CurY = LastStaticColumnY;
        ShowBreakBand(Bands[btColumnHeader].get());
    } else {
        NewPage();
    }
    if (!HeaderRepeatSuppressed) {
        // Stops at the band that asked for the break: a group header goes on to print itself, and
        // the groups inside it have yet to start.
        for (TqvBand* group = Bands[btGroupHeader].get(); group != nullptr && group != band;
             group = group->Next.get()) {
            if (!group->Used() || (group->Flags & kBandRepeatHeader) == 0) {
                continue;
            }
            TKeepValue<bool> keep(group->KeepValues, true);
            ShowBreakBand(group);
        }
    }
    // A data band also gets its own header again, though only when that header is marked for
    // repeating. The caller may pass no band at all.
    if (band != nullptr && IsDataBandType(band->Type) && band->Header != nullptr &&
        (band->Header->Flags & kBandRepeatHeader) != 0) {
        ShowBreakBand(band->Header);
    }
}
