// The preview's paint box: drawing the pages that are in view, and the mouse (clicks on
// objects and their page links, dragging, hovering, the menu, the wheel).
#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <QWheelEvent>

#include "platform/core/AnsiText.h"
#include "platform/core/NumberText.h"
#include "platform/core/Rounding.h"
#include "platform/gui/Canvas.h"
#include "platform/gui/QtText.h"
#include "platform/gui/Screen.h"
#include "platform/gui/WindowKit.h"
#include "report/QV_Class_EMFPages.h"
#include "report/QV_Class_Links.h"
#include "report/QV_Utils.h"
#include "report_ui/QV_View.h"

namespace {

constexpr int kStrPage = 55004;
constexpr TColor kGrey = 0x808080;

// The page number of a link text: what follows its "@" (at least one character), at
// least 1; 0 when the text is no page link.
int LinkedPage(const std::string& link) {
    // The part after "@" is trimmed and parsed with 0 standing in for text that is no number, and
    // the max then lifts it to 1. For links that IsPageLink accepts, "@ 7" gives 7 and "@x" gives
    // 1, so 0 is left to mean "no page link" for both callers.
    const std::size_t at = link.find('@');
    if (!IsPageLink(link) || at + 1 >= link.size()) {
        return 0;
    }
    return std::max(1, StrToIntDef(Trim(link.substr(at + 1)), 0));
}

} // namespace

TqvPBox::TqvPBox(TqvPreviewForm& window) : TCustomPanel(&window), Window(window) {
    SetName("PBox");
    SetBevelOuter(bvNone);
    SetColor(kGrey);
    SetAlign(alClient);
    SetControlStyle(ControlStyle() | csOpaque);
    // Qt no longer clears the background before a paint, so Paint fills the whole client rectangle
    // itself before it draws a page.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Objects under the mouse show their cursor and text without a button held.
    setMouseTracking(true);
}

void TqvPBox::Paint() {
    TqvPreviewForm& w = Window;
    // FindNext holds this false while it draws pages into recordings and handles pending messages.
    // A paint in that time must return here, before the loop below could release objects of pages
    // the search is using.
    if (!w.PaintEnabled) {
        return;
    }
    TCanvas& canvas = Canvas();
    if (!w.Pages || w.Pages->Count() == 0) {
        canvas.Brush().SetColor(clBtnFace);
        canvas.FillRect(ClientRect());
        return;
    }
    canvas.Brush().SetColor(kGrey);
    canvas.FillRect(ClientRect());
    // The smaller of the two counts, so that no index passes the end of the pages or of their
    // places.
    const int count = std::min(w.Pages->Count(), static_cast<int>(w.m_places.size()));
    for (int i = 0; i < count; ++i) {
        const TRect r = w.PageRect(i);
        // A page is drawn whenever some of it shows; the others give their objects up.
        const TRect framed = Rect(r.Left, r.Top, r.Right + 1, r.Bottom + 1);
        if (framed.Bottom < 0 || framed.Top > Height() || !canvas.RectVisible(framed)) {
            w.Pages->ReleasePageObjects(i);
            continue;
        }
        canvas.Pen().SetMode(pmCopy);
        canvas.Pen().SetColor(clBlack);
        canvas.Pen().SetWidth(1);
        canvas.Brush().SetColor(clWhite);
        canvas.Rectangle(r);
        // The lower and right edges get a second line, at r.Bottom and r.Right. That is why framed
        // is one pixel larger than r in the visibility test.
        canvas.MoveTo(r.Left + 1, r.Bottom);
        canvas.LineTo(r.Right + 1, r.Bottom);
        canvas.MoveTo(r.Right, r.Top + 1);
        canvas.LineTo(r.Right, r.Bottom + 1);
        w.Pages->DrawShownPage(i, canvas, w.ContentRect(i));
    }
    // The hit is marked after the pages are drawn, because the xor below works on the pixels
    // already there. HitPage starts from 0 and is -1 when there is no hit.
    if (w.SearchHit && w.HitPage >= 0 && w.HitPage < count &&
        w.Pages->Pages(w.HitPage).VisibleNow) {
        const TRect page = w.PageRect(w.HitPage);
        // HitBounds is in report units from the page's corner: at zoom 0.5 a left edge of 120 lies
        // 60 pixels into the page. Adding PageRect, which is in box coordinates, makes the mark
        // follow the scrolling.
        auto scaled = [&w](int units) { return static_cast<int>(Round(units * w.Zoom)); };
        const int left = page.Left + scaled(w.HitBounds.Left);
        const int right = page.Left + scaled(w.HitBounds.Right);
        canvas.Pen().SetColor(clWhite);
        canvas.Pen().SetWidth(1);
        // A white pen in xor mode inverts what it crosses, so black text on white shows as white
        // on black. The mode goes back to copy afterwards, or later lines on this canvas would
        // invert too.
        canvas.Pen().SetMode(pmXor);
        for (int y = page.Top + scaled(w.HitBounds.Top); y < page.Top + scaled(w.HitBounds.Bottom);
             ++y) {
            canvas.MoveTo(left, y);
            canvas.LineTo(right, y);
        }
        canvas.Pen().SetMode(pmCopy);
    }
}

void TqvPBox::MouseDown(TMouseButton button, TShiftState /*shift*/, int x, int y) {
    TqvPreviewForm& w = Window;
    w.ScrollBox1->setFocus();
    if (button == mbRight) {
        // A menu set on the embedding panel takes the place of the window's own and opens even
        // without pages; ProcMenu needs pages.
        auto* panel = dynamic_cast<TqvPreview*>(w.Embedded);
        if (panel != nullptr && panel->PopupMenu != nullptr) {
            panel->PopupMenu->popup(mapToGlobal(QPoint(x, y)));
        } else if (w.HasPages()) {
            w.ProcMenu->popup(mapToGlobal(QPoint(x, y)));
        }
        return;
    }
    if (button != mbLeft) {
        return;
    }
    // Set by a double click and spent on one left press, which then neither follows a link nor
    // starts a drag.
    if (IgnoreNextDown) {
        IgnoreNextDown = false;
        return;
    }
    if (!w.HasPages()) {
        return;
    }
    const int index = w.PageAt(x, y);
    if (index >= 0) {
        // Counted from 1, unlike index. A press between pages leaves the earlier value in place.
        ClickedPage = index + 1;
        const TRect page = w.PageRect(index);
        // Pixels from the page's corner become report units: 150 pixels at zoom 0.5 are 300 units.
        const TPoint point{static_cast<int>(Round((x - page.Left) / w.Zoom)),
                           static_cast<int>(Round((y - page.Top) / w.Zoom))};
        std::string link;
        int cursor = crDefault;
        // The last argument tells a click (true) from hovering (false, in MouseMove). A click that
        // an object takes ends here and starts no drag, even when its link names no page or one
        // past the last.
        if (w.Pages->DoClick(index, point, link, cursor, true)) {
            const int target = LinkedPage(link);
            if (target > 0 && target <= w.Pages->Count()) {
                w.ScrollPageIntoView(target);
            }
            return;
        }
    }
    Dragging = true;
    DragX = x;
    DragY = y;
    if (ClickedPage > 0) {
        w.SetCurrentPage(ClickedPage);
    }
}

void TqvPBox::MouseMove(TShiftState /*shift*/, int x, int y) {
    TqvPreviewForm& w = Window;
    if (Dragging) {
        // The bars move against the mouse, so the page follows it: from x 100 to 110 the value
        // falls by 10. DragX and DragY are renewed on each move because only the distance since
        // the last one counts.
        w.HScrollBar->setValue(w.HScrollBar->value() - (x - DragX));
        w.VScrollBar->setValue(w.VScrollBar->value() - (y - DragY));
        DragX = x;
        DragY = y;
        return;
    }
    if (!w.Pages || w.Pages->Count() == 0) {
        return;
    }
    std::string link;
    int cursor = crDefault;
    const int index = w.PageAt(x, y);
    bool over = false;
    if (index >= 0) {
        const TRect page = w.PageRect(index);
        const TPoint point{static_cast<int>(Round((x - page.Left) / w.Zoom)),
                           static_cast<int>(Round((y - page.Top) / w.Zoom))};
        over = w.Pages->DoClick(index, point, link, cursor, false);
    }
    SetWidgetCursor(this, over ? cursor : crDefault);
    const int target = LinkedPage(link);
    // With no page under the mouse the link stays empty, LinkedPage gives 0 and the label is
    // cleared.
    w.Label2->setText(
        ToQString(target > 0 ? LoadLocalizedStr(kStrPage) + " " + IntToStr(target) : link));
}

void TqvPBox::MouseUp(TMouseButton /*button*/, TShiftState /*shift*/, int /*x*/, int /*y*/) {
    Dragging = false;
}

void TqvPBox::MouseDoubleClick(TShiftState shift, int x, int y) {
    Dragging = false;
    IgnoreNextDown = true;
    if (ClickedPage > 0) {
        Window.SetCurrentPage(ClickedPage);
    }
    TCustomPanel::MouseDoubleClick(shift, x, y);
}

void TqvPBox::wheelEvent(QWheelEvent* event) {
    RunGuarded([&] {
        // One wheel notch is 120; the integer division drops smaller turns, so 60 scrolls nothing.
        // With a WheelFactor of 3 a notch moves 30 pixels, upwards for a positive delta.
        const int steps = event->angleDelta().y() / 120;
        QScrollBar* bar = Window.VScrollBar;
        bar->setValue(bar->value() - steps * 10 * Window.WheelFactor);
        // An accepted event does not go on to the parent widgets, where the filter of TqvPreview
        // could scroll a second time.
        event->accept();
    });
}
