/*
 * Paints a flat combo box by hand and works out where its edit, button, image strip and open list
 * go. The button width and edit offset feed the rectangles as well as the painting, so a change to
 * one formula has to be matched in the others. Mouse and focus events merely record state or ask
 * for a repaint; Paint then derives the whole look from the current state. A font change sets the
 * item height and, through it, the height of the combo.
 */
#include "report_ui/QV_Combo.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>

#include "platform/gui/Bevels.h"
#include "platform/gui/Canvas.h"
#include "platform/gui/FontFaces.h"

namespace {

void FrameRect(TCanvas& canvas, TRect rect, TColor color) {
    Frame3D(canvas, rect, color, color, 1);
}

} // namespace

TqvCustomComboBox::TqvCustomComboBox(TComponent* owner) : TCustomComboBox(owner) {
    SetBounds(0, 0, 100, Height());
    // During construction this reaches this class's FontItemHeight, not an override, so a derived
    // class with its own item height has to call FontChanged again in its constructor.
    FontChanged();
}

int TqvCustomComboBox::FontItemHeight() {
    return FontFaceOf(Font())->Height();
}

void TqvCustomComboBox::FontChanged() {
    TCustomComboBox::FontChanged();
    SetItemHeight(FontItemHeight());
    // The selection field is as high as an item, inside the edit's and the frame's borders.
    SetBounds(Left(), Top(), Width(), ItemHeight() + 8);
}

void TqvCustomComboBox::SetReadOnly(bool readOnly) {
    m_readOnly = readOnly;
    Edit()->setReadOnly(readOnly);
}

void TqvCustomComboBox::SetEditOffset(int offset) {
    m_editOffset = offset;
    PlaceEdit();
    Invalidate();
}

// With a width of 100, a button of 11 and no offset, the edit spans 3 to 85, Paint draws the
// dividing line at 86 and the button starts at 87.
TRect TqvCustomComboBox::EditRect() const {
    return Bounds(m_editOffset + 3, 3, Width() - m_buttonWidth - m_editOffset - 7, Height() - 6);
}

TRect TqvCustomComboBox::ButtonRect() const {
    return Rect(Width() - m_buttonWidth - 2, 2, Width() - 2, Height() - 2);
}

// The extra 4 pixels are the list's two-pixel frame above and below. Five items of 16 pixels with
// a limit of 12 give 5 * 16 + 4 = 84; an empty list still gets the height of one row.
void TqvCustomComboBox::PositionList(TRect& bounds) {
    const int count = Items().Count();
    const int height = count == 0 || DropDownCount() == 0
                           ? ItemHeight() + 4
                           : ItemHeight() * std::min(DropDownCount(), count) + 4;
    bounds = Bounds(bounds.Left, bounds.Top, Width() - 1, height);
    QScreen* screen = this->screen();
    // QRect's bottom() is the last row inside the area, so 1 is added to compare with the
    // exclusive Bottom. Without a screen the two sides are equal and the list stays below.
    const int screenBottom =
        screen != nullptr ? screen->availableGeometry().bottom() + 1 : bounds.Bottom;
    m_listUpwards = bounds.Bottom > screenBottom;
    if (m_listUpwards) {
        const int top = mapToGlobal(QPoint(0, 0)).y() - height - 2;
        bounds = Bounds(bounds.Left, top, bounds.Width(), height);
    }
}

void TqvCustomComboBox::PaintListFrame(TCanvas& canvas, const TRect& rect) {
    TRect edge = rect;
    DrawEdge(canvas, edge, EDGE_RAISED);
}

void TqvCustomComboBox::SetListTopIndex(int index) {
    // The top of the list stays in view while the selection lies within its first page.
    if (ItemIndex() > DropDownCount()) {
        TCustomComboBox::SetListTopIndex(index);
    }
}

void TqvCustomComboBox::EditFocusChanged() {
    Invalidate();
}

void TqvCustomComboBox::MouseEnter() {
    m_mouseInControl = true;
    Invalidate();
}

void TqvCustomComboBox::MouseLeave() {
    m_mouseInControl = false;
    Invalidate();
}

void TqvCustomComboBox::DrawImage(TCanvas& canvas, int /*index*/, const TRect& rect) {
    if (m_editOffset > 0) {
        canvas.Brush().SetColor(clWindow);
        canvas.FillRect(rect);
    }
}

void TqvCustomComboBox::DrawArrow(TCanvas& canvas, int offset) {
    // Three rows of 5, 3 and 1 pixels form the triangle, as LineTo leaves out its end point. At
    // width 100 and button width 11 the top row covers 90 to 94, centred in the button; an offset
    // of 1 shifts it for the pressed look.
    const int x = m_buttonWidth / 2 + Width() - m_buttonWidth - 4 + offset;
    const int y = (Height() - 4) / 2 + 1 + offset;
    canvas.Pen().SetColor(clBlack);
    for (int row = 0; row < 3; ++row) {
        canvas.MoveTo(x + row, y + row);
        canvas.LineTo(x + 5 - row, y + row);
    }
}

void TqvCustomComboBox::Paint() {
    TCanvas& canvas = Canvas();
    const int w = Width();
    const int h = Height();
    canvas.Brush().SetStyle(bsSolid);
    // The disabled look ends here, so neither the image strip nor the lit frame is drawn.
    if (!Enabled()) {
        canvas.Brush().SetColor(clBtnFace);
        canvas.FillRect(ClientRect());
        FrameRect(canvas, Rect(2, 2, w - 2, h - 2), clWindow);
        DrawArrow(canvas, 0);
        return;
    }
    canvas.Brush().SetColor(Color());
    // The background fills the whole client area and must come first; the image, frames and button
    // are laid over it.
    canvas.FillRect(ClientRect());
    DrawImage(canvas, ItemIndex(), Rect(3, 3, m_editOffset + 3, h - 3));

    const bool lit = DroppedDown() || EditFocused() || m_mouseInControl;
    TRect outer = ClientRect();
    if (lit) {
        DrawEdge(canvas, outer, BDR_SUNKENOUTER);
    } else {
        FrameRect(canvas, outer, clBtnFace);
    }
    FrameRect(canvas, Rect(1, 1, w - m_buttonWidth - 2, h - 1), clWindow);

    TRect button = ButtonRect();
    canvas.Brush().SetColor(clBtnFace);
    canvas.FillRect(button);
    int arrowOffset = 0;
    if (DroppedDown()) {
        DrawEdge(canvas, button, BDR_SUNKENOUTER);
        arrowOffset = 1;
    } else if (lit) {
        DrawEdge(canvas, button, BDR_RAISEDINNER);
    } else {
        FrameRect(canvas, button, clWindow);
    }
    // The line between edit and button takes the button colour when lit and otherwise vanishes
    // into the window colour.
    canvas.Pen().SetColor(lit ? clBtnFace : clWindow);
    canvas.MoveTo(w - m_buttonWidth - 3, 2);
    canvas.LineTo(w - m_buttonWidth - 3, h - 2);
    DrawArrow(canvas, arrowOffset);
}
