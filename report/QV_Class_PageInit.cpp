// A page before and after a build: a report page's band views become run-time bands
// holding their objects, linked by level, group, child and column source (a dialog page
// shows its form, QV_Class_PageDialog); afterwards the bands go.
#include <algorithm>

#include "platform/core/AnsiText.h"
#include "platform/gui/Forms.h"
#include "report/QV_Class.h"
#include "report/QV_Class_Build.h"
#include "report/QV_Class_Interpreter.h"
#include "report/QV_Class_Views.h"
#include "report/QV_DSet.h"
#include "report/QV_Globals.h"
#include "report/QV_Pars.h"
#include "report/QV_State.h"
#include "report/QV_Utils.h"

namespace {

// Cross bands cover a range of columns, the others a range of rows. InitBands places the two kinds
// in separate passes and uses this test to keep them apart.
bool IsCrossType(int type) {
    return type == btCrossHeader || type == btCrossData || type == btCrossFooter;
}

// Gives nil for an ordinary object. InitBands relies on that to tell the objects still to be
// placed from the band views themselves.
TqvBandView* BandViewOf(TqvView& view) {
    return view.ObjectType == kObjectBand ? dynamic_cast<TqvBandView*>(&view) : nullptr;
}

// The band's settings from its view: memo, script, flags, visibility, name, and its
// record source or group condition.
void Configure(TqvBand& band, TqvBandView& view, bool skipPage) {
    // View and band point at each other from here on; the null View of an unconfigured band is
    // what marks its slot as unused in the loops of InitBands. The script is copied, so it must
    // already be compiled in the view.
    band.View = &view;
    view.OwnerBand = &band;
    band.Memo.Assign(view.Memo);
    band.Script.Assign(view.Script);
    band.Flags = view.Flags;
    band.Visible = view.Visible != 0;
    band.Name = view.Name;
    band.BandColumn = 1;
    band.Stretched = (view.Flags & kBandStretched) != 0;
    // On a page marked Skip, a page some sub-report object refers to, the new-page and break flags
    // are suppressed whatever the view says.
    band.FormNewPage = !skipPage && (view.Flags & kBandFormNewPage) != 0;
    band.PrintIfSubsetEmpty = (view.Flags & kBandPrintIfSubsetEmpty) != 0;
    band.Breaked = !skipPage && (view.Flags & kBandBreaked) != 0;
    band.PrintChildIfInvisible = (view.Flags & kBandPrintChildIfInvisible) != 0;
    // FormatText has several uses: the condition of a group header, or a record source for other
    // types. A text with a semicolon is a list of column sources, which InitBands reads later for
    // the cross data band.
    if (band.Type == btGroupHeader) {
        band.GroupCondition = TqvParser::ToPostfix(view.FormatText);
    } else if (!view.FormatText.empty() && view.FormatText.find(';') == std::string::npos) {
        GetRecordSource(band, view.FormatText);
    }
}

// Both edges count: with Y 80 and Height 20, a top of 80 or 100 is inside. Only the object's top
// is tested, so its lower part may reach out of the band.
bool Within(int top, const TqvBand& band) {
    return band.Y <= top && top <= band.Y + band.Height;
}

// Sorts a chain by y, links it both ways and lets its first band keep the last.
void SortChain(std::unique_ptr<TqvBand>& first) {
    std::vector<std::unique_ptr<TqvBand>> bands;
    // Takes the chain apart, detaching each successor before its predecessor moves into the
    // vector. This leaves `first` empty, which the rebuild below needs as the end of the new
    // chain.
    for (std::unique_ptr<TqvBand> band = std::move(first); band;) {
        std::unique_ptr<TqvBand> next = std::move(band->Next);
        bands.push_back(std::move(band));
        band = std::move(next);
    }
    // Stable, so bands at the same height stay in the order of the page's objects.
    std::stable_sort(bands.begin(), bands.end(),
                     [](const auto& a, const auto& b) { return a->Y < b->Y; });
    TqvBand* last = bands.empty() ? nullptr : bands.back().get();
    // Built from the back, so each band receives the finished rest of the chain. Tops of 300, 100
    // and 200 become 100, 200, 300, and the band at 100 gets the one at 300 as LastBand. The bands
    // themselves do not move in memory, so pointers to them stay valid.
    for (std::size_t i = bands.size(); i-- > 0;) {
        bands[i]->Previous = i > 0 ? bands[i - 1].get() : nullptr;
        bands[i]->Next = std::move(first);
        first = std::move(bands[i]);
    }
    if (first) {
        first->LastBand = last;
    }
}

} // namespace

void TqvPage::InitReport() {
    TqvReport& report = WorkingReport();
    // The final pass of a two-pass report reuses the bands of the first. Building again would
    // subtract band offsets from object positions twice and convert conditions that are already
    // postfix. Memos forget their last values and record sources go back to the first record
    // instead; a dialog page is not shown again.
    if (report.DoublePass != 0 && MasterOfWork().FinalPass && Initialised) {
        if (PageType == ptReport) {
            for (const std::unique_ptr<TqvView>& view : Objects) {
                if (auto* memo = dynamic_cast<TqvMemoView*>(view.get())) {
                    memo->ForgetLastValue();
                }
            }
            for (const std::unique_ptr<TqvBand>& first : Bands) {
                for (TqvBand* band = first.get(); band != nullptr; band = band->Next.get()) {
                    if (TqvDataset* source = band->RecordSource()) {
                        source->First();
                    }
                }
            }
        }
        return;
    }
    if (PageType == ptDialog) {
        InitDialog();
    } else {
        // Every slot gets a band, used or not, so InitBands can dereference any type without a
        // test. Replacing a slot also frees whatever chain it held.
        for (int type = 0; type < kBandTypeCount; ++type) {
            Bands[static_cast<std::size_t>(type)] =
                std::make_unique<TqvBand>(this, static_cast<TqvBandType>(type), std::string());
        }
        InitBands();
        CurPos = 1;
        ColPos = 1;
    }
    Initialised = true;
}

void TqvPage::InitBands() {
    TqvReport& report = WorkingReport();
    std::vector<TqvView*> objects;
    for (const std::unique_ptr<TqvView>& view : Objects) {
        objects.push_back(view.get());
    }
    for (TqvView* view : objects) {
        view->InPrepared = true;
        if (auto* memo = dynamic_cast<TqvMemoView*>(view);
            memo && !memo->HighlightCondition.empty()) {
            // The condition is replaced in place by its postfix form, one reason why this method
            // must not run twice over the same objects.
            memo->HighlightCondition = TqvParser::ToPostfix(memo->HighlightCondition);
        }
        if ((view->Flags & kFlagHook) != 0) {
            Globals().HookList.push_back(view);
        }
        // Pending means "not yet placed in a row band". Band views start as false, so they never
        // become objects of a band.
        view->Pending = BandViewOf(*view) == nullptr;
        view->OwnerBand = nullptr;
        TStringList errors;
        // Source and target are the same list: the view's script is replaced by its compiled form.
        // This has to precede Configure, which copies it to the band. On an error the view is made
        // current before the report is told.
        if (!EngineInterpreter().PrepareScript(view->Script, view->Script, errors)) {
            Engine.CurView = view;
            report.RaiseCalcError(EParserError(errors.Text()));
        }
        if (auto* sub = dynamic_cast<TqvSubReportView*>(view)) {
            if (sub->PageIndex >= 0 && sub->PageIndex < report.Pages().Count()) {
                // The target page hands Skip to Configure in its own InitBands, so its bands are
                // affected only if that page is initialised after this one. An index outside the
                // list is ignored.
                report.Pages().Pages(sub->PageIndex)->Skip = true;
            }
        }
    }
    // Cross bands first: objects in their columns become their cells.
    bool crossBands = false;
    for (TqvView* view : objects) {
        TqvBandView* bandView = BandViewOf(*view);
        if (bandView == nullptr || !IsCrossType(bandView->FrameTyp)) {
            continue;
        }
        // There is one band per cross type: if several views share a type, the last one configures
        // it.
        TqvBand& band = *Bands[bandView->FrameTyp];
        Configure(band, *bandView, Skip);
        band.X = bandView->Left;
        band.Width = bandView->Width;
        crossBands = true;
    }
    if (crossBands) {
        for (TqvView* view : objects) {
            if (!view->Pending) {
                continue;
            }
            for (int type : {btCrossHeader, btCrossData, btCrossFooter}) {
                TqvBand& band = *Bands[static_cast<std::size_t>(type)];
                // The object must fit the columns completely, and the first matching type takes
                // it. With X 200 and Width 100, a view at 220 that is 60 wide ends at 280 and
                // fits; its Left becomes 20. Pending stays true, because the cell still needs a
                // row band below.
                if (band.View != nullptr && view->Left >= band.X &&
                    view->Left + view->Width <= band.X + band.Width) {
                    band.Objects.push_back(view);
                    view->Left -= band.X;
                    view->OwnerBand = &band;
                    break;
                }
            }
        }
    }
    for (int type = 0; type < kBandTypeCount; ++type) {
        if (IsCrossType(type)) {
            continue;
        }
        std::unique_ptr<TqvBand>& chain = Bands[static_cast<std::size_t>(type)];
        TqvBand* tail = nullptr;
        for (TqvView* view : objects) {
            TqvBandView* bandView = BandViewOf(*view);
            if (bandView == nullptr || bandView->FrameTyp != type) {
                continue;
            }
            TqvBand* band = chain.get();
            // The first view of a type uses the band made by InitReport; each further one is
            // appended in object order. Sorting waits until the type is complete.
            if (tail != nullptr) {
                tail->Next =
                    std::make_unique<TqvBand>(this, static_cast<TqvBandType>(type), std::string());
                band = tail->Next.get();
            }
            tail = band;
            Configure(*band, *bandView, Skip);
            band->Y = bandView->Top;
            band->Height = bandView->Height;
            // In a simple report the report's dataset feeds the first master data band in object
            // order, unless that band has a source of its own. Order by height plays no part yet.
            if (type == btMasterData && band == chain.get() && band->RecordSource() == nullptr &&
                report.ReportType == rtSimple && report.Dataset() != nullptr) {
                band->SetRecordSource(report.Dataset());
                report.Dataset()->Init();
            }
            auto take = [&](TqvView& object) {
                band->Objects.push_back(&object);
                // Top becomes relative to the band. Clearing Pending at the same time matters: a
                // later band would otherwise compare the relative value with page positions. Where
                // bands overlap, the one handled first keeps the object.
                object.Top -= band->Y;
                object.Pending = false;
            };
            for (TqvView* object : objects) {
                if (object->Pending && object->OwnerBand == nullptr &&
                    dynamic_cast<TqvSubReportView*>(object) == nullptr &&
                    Within(object->Top, *band)) {
                    take(*object);
                    object->OwnerBand = band;
                }
            }
            for (TqvView* object : objects) {
                // Cells of cross bands join the row band too and so appear in two object lists.
                // OwnerBand keeps naming the cross band.
                if (object->OwnerBand != nullptr && IsCrossType(object->OwnerBand->Type) &&
                    object->Pending && Within(object->Top, *band)) {
                    take(*object);
                }
            }
            // Sub-reports are taken last, so this index splits the list: with five other objects
            // and two sub-reports it is 5, and the sub-reports sit at 5 and 6.
            band->SubReportIndex = static_cast<int>(band->Objects.size());
            for (TqvView* object : objects) {
                if (object->Pending && dynamic_cast<TqvSubReportView*>(object) != nullptr &&
                    Within(object->Top, *band)) {
                    take(*object);
                    object->OwnerBand = band;
                }
            }
        }
        SortChain(chain);
    }
    // Objects outside all bands go to the btNone band. Its Y is 0, so their Top remains a page
    // position and needs no adjustment.
    TqvBand& none = *Bands[btNone];
    none.Y = 0;
    for (TqvView* view : objects) {
        if (view->Pending && view->OwnerBand == nullptr) {
            none.Objects.push_back(view);
            view->OwnerBand = &none;
            view->Pending = false;
        }
    }
    // Headers and footers of the three levels.
    for (auto [header, data, footer] :
         {std::tuple{btMasterHeader, btMasterData, btMasterFooter},
          std::tuple{btDetailHeader, btDetailData, btDetailFooter},
          std::tuple{btSubdetailHeader, btSubdetailData, btSubdetailFooter}}) {
        // Relies on the sorted chains: a header serves the first data band that starts below its
        // bottom edge. A header from 0 to 20 with data bands at 30 and 100 goes to the one at 30.
        // If that band already has a header, the later one stays unlinked and does not move on.
        for (TqvBand* h = Bands[header].get(); h != nullptr && h->View != nullptr;
             h = h->Next.get()) {
            for (TqvBand* d = Bands[data].get(); d != nullptr && d->View != nullptr;
                 d = d->Next.get()) {
                if (h->Y + h->Height < d->Y) {
                    if (d->Header == nullptr) {
                        d->Header = h;
                        h->DataBand = d;
                    }
                    break;
                }
            }
        }
        for (TqvBand* f = Bands[footer].get(); f != nullptr && f->View != nullptr;
             f = f->Next.get()) {
            TqvBand* found = nullptr;
            TqvBand* before = nullptr;
            bool below = false;
            for (TqvBand* d = Bands[data].get(); d != nullptr && d->View != nullptr;
                 d = d->Next.get()) {
                // A footer belongs to the last data band that ends at or above its top. With data
                // bands from 30 to 50 and 100 to 120, a footer at 60 goes to the first and one at
                // 130 to the second. The first footer to claim a band keeps it.
                if (d->Y + d->Height > f->Y) {
                    found = before;
                    below = true;
                    break;
                }
                before = d;
            }
            if (!below) {
                found = before;
            }
            if (found != nullptr && found->Footer == nullptr) {
                found->Footer = f;
                f->DataBand = found;
            }
        }
    }
    // Group headers from the inside out with group footers.
    {
        std::vector<TqvBand*> headers;
        std::vector<TqvBand*> footers;
        for (TqvBand* b = Bands[btGroupHeader].get(); b != nullptr && b->View; b = b->Next.get()) {
            headers.push_back(b);
        }
        for (TqvBand* b = Bands[btGroupFooter].get(); b != nullptr && b->View; b = b->Next.get()) {
            footers.push_back(b);
        }
        // Groups nest, so the lowest header meets the highest footer: headers A, B and footers C,
        // D pair as B with C and A with D. With fewer footers than headers, the outer headers have
        // none.
        for (std::size_t i = 0; i < headers.size() && i < footers.size(); ++i) {
            TqvBand* header = headers[headers.size() - 1 - i];
            header->Footer = footers[i];
            footers[i]->Header = header;
        }
    }
    // Column sources of the cross data band's list "Band=Source;...".
    TqvBand& crossData = *Bands[btCrossData];
    if (crossData.Used() && crossData.View->FormatText.find(';') != std::string::npos) {
        TStringList entries;
        SplitSemicolonList(crossData.View->FormatText, entries);
        for (int i = 0; i < entries.Count(); ++i) {
            std::string entry = entries[i];
            std::size_t equals = entry.find('=');
            if (equals == std::string::npos) {
                continue;
            }
            std::string bandName = entry.substr(0, equals);
            std::string sourceName = entry.substr(equals + 1);
            for (int type = btMasterHeader; type <= btChild; ++type) {
                for (TqvBand* b = Bands[static_cast<std::size_t>(type)].get(); b != nullptr;
                     b = b->Next.get()) {
                    if (b->View == nullptr || !AnsiSameText(b->View->Name, bandName)) {
                        continue;
                    }
                    // Declared per band, so each match makes its own lookup. A source handed over
                    // in `owned` must go to the band, or it would be destroyed at the end of this
                    // step; otherwise the band only receives a pointer.
                    std::unique_ptr<TqvDataset> owned;
                    TqvDataset* source = FindRecordSource(sourceName, owned);
                    if (owned) {
                        b->SetOwnedColumnSource(std::move(owned));
                    } else {
                        b->SetColumnSource(source);
                    }
                }
            }
        }
    }
    // Child bands.
    for (const std::unique_ptr<TqvBand>& first : Bands) {
        for (TqvBand* band = first.get(); band != nullptr; band = band->Next.get()) {
            if (band->View == nullptr || band->View->ChildBand.empty()) {
                continue;
            }
            // Runs after all bands are placed, since OwnerBand of the child's view is not set
            // before. A name that is missing or belongs to no band view gives nil and is ignored.
            // If two bands name the same child, Parent is the later one.
            if (auto* childView = dynamic_cast<TqvBandView*>(FindObject(band->View->ChildBand))) {
                band->Child = childView->OwnerBand;
                if (band->Child != nullptr) {
                    band->Child->Parent = band;
                }
            }
        }
    }
    // Groups of the data bands, in y order.
    if (Bands[btMasterData]->Used()) {
        for (TqvBand* group = Bands[btGroupHeader].get(); group != nullptr && group->View;
             group = group->Next.get()) {
            // Without a Master name a group belongs to the topmost master data band. A name that
            // leads to no band leaves the group unlinked instead of falling back to that default.
            TqvBand* data = Bands[btMasterData].get();
            if (!group->View->Master.empty()) {
                auto* masterView = dynamic_cast<TqvBandView*>(FindObject(group->View->Master));
                data = masterView != nullptr && masterView->OwnerBand != nullptr
                           ? masterView->OwnerBand
                           : nullptr;
            }
            if (data == nullptr) {
                continue;
            }
            group->DataBand = data;
            // Appends the group to the data band's doubly linked list. Header chains run from top
            // to bottom, so FirstGroup is the outermost group and LastGroup the innermost.
            group->PreviousGroup = data->LastGroup;
            if (data->LastGroup != nullptr) {
                data->LastGroup->NextGroup = group;
            } else {
                data->FirstGroup = group;
            }
            data->LastGroup = group;
        }
    }
    // Zero columns count as one, which also keeps the division below from failing.
    if (ColCount == 0) {
        ColCount = 1;
    }
    // The gaps are taken off before dividing, and the remainder is dropped: bounds 20 and 740 with
    // three columns and a gap of 10 give (720 - 20) / 3 = 233. This replaces an earlier ColWidth.
    ColWidth = (RightBound() - LeftMargin() - (ColCount - 1) * ColGap) / ColCount;
}

void TqvPage::DoneReport() {
    TqvReport& report = WorkingReport();
    // After the first of two passes everything stays, because InitReport reuses the bands and
    // their sources in the final pass.
    if (report.DoublePass != 0 && Engine.FirstPass) {
        return;
    }
    if (Initialised) {
        if (PageType == ptDialog) {
            // The controls of these objects have the form as their parent, so the objects go while
            // it still exists.
            Objects.clear();
            Form.reset();
        } else {
            for (std::unique_ptr<TqvBand>& first : Bands) {
                for (TqvBand* band = first.get(); band != nullptr; band = band->Next.get()) {
                    // Sources are released while the bands are alive; the reset below then frees
                    // the whole chain through its first band.
                    band->ReleaseRecordSource();
                    if (TqvDataset* columns = band->ColumnSource()) {
                        columns->Done();
                    }
                }
                first.reset();
            }
        }
    }
    for (const std::unique_ptr<TqvView>& view : Objects) {
        // The bands are gone by now, so the views of a report page must not keep pointing at them.
        view->OwnerBand = nullptr;
        view->InPrepared = false;
    }
    // These records and the two band pointers refer to bands just freed.
    RecordedOperations.clear();
    WaitingBand = nullptr;
    LastPrintedBand = nullptr;
    Forming = false;
    // Makes the next InitReport build the page anew instead of taking the shortcut of the final
    // pass.
    Initialised = false;
}
