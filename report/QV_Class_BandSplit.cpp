// A band printed over several pages: what fits is printed, stretchable objects are cut
// where the page ends and continue on the next, objects below them move down by what
// the cut costs, and the rest moves to the next page or column.
#include <algorithm>

#include "report/QV_Class.h"
#include "report/QV_Class_Build.h"
#include "report/QV_Class_EMFPages.h"
#include "report/QV_Class_Views.h"
#include "report/QV_State.h"

namespace {

bool OverlapsHorizontally(const TqvView& a, const TqvView& b) {
    return a.Left < b.Left + b.Width && b.Left < a.Left + a.Width;
}

// Every other object starting below `cut` that shares columns with it moves down.
void MoveDownBelow(const std::vector<TqvView*>& views, const TqvView& cut, int amount) {
    for (TqvView* view : views) {
        if (view != &cut && view->Top > cut.Top && OverlapsHorizontally(*view, cut)) {
            view->Top += amount;
        }
    }
}

} // namespace

void TqvBand::PrintSplit() {
    TqvPage& page = *Page;
    std::vector<TqvView*> views;
    for (TqvView* view : Objects) {
        if (view->OwnerBand == this && dynamic_cast<TqvSubReportView*>(view) == nullptr) {
            views.push_back(view);
        }
    }
    for (TqvView* view : views) {
        view->Pending = true;
        view->Deferred = false;
        view->SavedRect = TRect{view->Left, view->Top, view->Width, view->Height};
        if (auto* stretcheable = dynamic_cast<TqvStretcheable*>(view)) {
            stretcheable->SplitMode = 0;
            // A band that is not stretched measured nothing: the text to cut is made here.
            if (!Stretched) {
                try {
                    stretcheable->CalcHeight();
                } catch (const std::exception& e) {
                    RecordCalcError(e);
                }
            }
        }
        if (view->BandAlign == baBottom) {
            view->Top = PrintedHeight - view->Height;
        }
    }
    TOnExit restore([&views] {
        for (TqvView* view : views) {
            view->Left = view->SavedRect.Left;
            view->Top = view->SavedRect.Top;
            view->Width = view->SavedRect.Right;
            view->Height = view->SavedRect.Bottom;
            view->Pending = false;
            view->Deferred = false;
        }
    });
    if (!CheckPageBreak(Y, PrintedHeight, true)) {
        PlaceObjects();
        page.CurY += PrintedHeight;
        return;
    }
    const TqvBand* columnFooter = page.Bands[btColumnFooter].get();
    int footerHeight = columnFooter != nullptr ? columnFooter->Height : 0;
    auto anyPending = [&views] {
        return std::any_of(views.begin(), views.end(), [](const TqvView* v) { return v->Pending; });
    };
    // Printing a part: the object's height is what fits, the part is printed, and the
    // height the cut costs (its gaps and frame again, the line that did not fit) is added.
    auto printPart = [&](TqvView& view, int top, int height) {
        auto& stretcheable = dynamic_cast<TqvStretcheable&>(view);
        int keptTop = view.Top;
        int keptHeight = view.Height;
        view.Top = top;
        view.Height = height;
        stretcheable.SplitMode = 2;
        PrintObject(view);
        int remain = stretcheable.RemainHeight();
        view.Top = keptTop;
        view.Height = keptHeight + remain;
        MoveDownBelow(views, view, remain);
    };
    int used = 0;
    bool freshPage = false;
    while (anyPending() && !WorkStopped()) {
        int room = page.CurBottomY - footerHeight - Y - 2;
        if (freshPage && room <= 0) {
            RecordCalcError(EReportStateError("There is no room on a new page for band " + Name));
            break;
        }
        used = 0;
        for (TqvView* view : views) {
            if (!view->Pending) {
                continue;
            }
            auto* stretcheable = dynamic_cast<TqvStretcheable*>(view);
            int top = view->Top;
            int bottom = view->Top + view->Height;
            if (top >= 0 && top < room) {
                if (bottom < room) {
                    PrintObject(*view);
                    view->Pending = false;
                    used = std::max(used, bottom);
                } else if (stretcheable != nullptr && stretcheable->MinHeight() < room - top + 1) {
                    printPart(*view, top, room - top + 1);
                } else if (top == 0 && freshPage) {
                    // It cannot fit on any page: it is printed cut to the room there is.
                    TKeepValue<int> cut(view->Height, room);
                    PrintObject(*view);
                    view->Pending = false;
                    used = room;
                } else {
                    view->Top = room;
                }
            } else if (top < 0 && bottom >= 0 && stretcheable != nullptr) {
                if (bottom < room) {
                    view->Top = 0;
                    view->Height = bottom;
                    if ((view->Flags & kFlagStretched) != 0) {
                        view->Deferred = true;
                    } else {
                        stretcheable->SplitMode = 2;
                        PrintObject(*view);
                    }
                    view->Pending = false;
                    used = std::max(used, bottom);
                } else if (stretcheable->MinHeight() > room) {
                    // Not even one line fits on a page: the rest is printed cut.
                    TKeepValue<int> cutTop(view->Top, 0);
                    TKeepValue<int> cutHeight(view->Height, room);
                    stretcheable->SplitMode = 2;
                    PrintObject(*view);
                    view->Pending = false;
                    used = room;
                } else {
                    printPart(*view, 0, room);
                }
            } else if (top < 0) {
                // Wholly above the page: nothing of it is left to print.
                view->Pending = false;
            }
        }
        if (!anyPending()) {
            break;
        }
        for (TqvView* view : views) {
            if (view->Pending) {
                view->Top -= std::max(room, 0);
            }
        }
        int pageBefore = Engine.PageNo;
        int pagesBefore = WorkingReport().EMFPages().Count();
        int columnBefore = page.CurColumn;
        CheckPageBreak(Y, 10000, false);
        if (Engine.PageNo == pageBefore && WorkingReport().EMFPages().Count() == pagesBefore &&
            page.CurColumn == columnBefore) {
            RecordCalcError(
                EReportStateError("Band " + Name + " cannot continue on a new page or column"));
            break;
        }
        Y = page.CurY;
        freshPage = true;
    }
    PrintedHeight = used;
    for (TqvView* view : views) {
        if (view->Deferred) {
            view->Height = PrintedHeight;
            dynamic_cast<TqvStretcheable&>(*view).SplitMode = 2;
            PrintObject(*view);
        }
    }
    page.CurY += PrintedHeight;
}
