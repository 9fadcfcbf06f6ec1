/*
 * Paints panels from the outside in and reserves matching room for the controls they hold. Paint
 * narrows one rectangle through border, outer bevel and inner bevel, then fills what is left and
 * centres the caption there. AlignRect reaches the same inner area by arithmetic, so a change to
 * the frame has to be made in both. The property setters end in Changed, which realigns the
 * controls and requests a repaint.
 */
#include "platform/gui/ExtCtrls.h"

#include "platform/gui/Bevels.h"
#include "platform/gui/Canvas.h"

namespace {

void DrawBevel(TCanvas& canvas, TRect& rect, TBevelCut bevel, int width) {
    if (bevel == bvLowered) {
        Frame3D(canvas, rect, clBtnShadow, clBtnHighlight, width);
    } else if (bevel == bvRaised) {
        Frame3D(canvas, rect, clBtnHighlight, clBtnShadow, width);
    }
}

int BevelSize(TBevelCut bevel, int width) {
    return bevel == bvNone ? 0 : width;
}

} // namespace

TCustomPanel::TCustomPanel(TComponent* owner) : TWinControl(owner) {
    SetControlStyle(csClickEvents | csDoubleClicks | csOpaque);
    resize(185, 41);
}

void TCustomPanel::Changed() {
    AlignControls();
    Invalidate();
}

void TCustomPanel::SetBevelInner(TBevelCut bevel) {
    m_bevelInner = bevel;
    Changed();
}

void TCustomPanel::SetBevelOuter(TBevelCut bevel) {
    m_bevelOuter = bevel;
    Changed();
}

void TCustomPanel::SetBevelWidth(int width) {
    // A width below 1 becomes 1; a bevel is removed with bvNone, not with a zero width.
    m_bevelWidth = std::max(width, 1);
    Changed();
}

void TCustomPanel::SetBorderStyle(TBorderStyle style) {
    m_borderStyle = style;
    Changed();
}

TRect TCustomPanel::AlignRect() const {
    // With bsSingle, a raised outer bevel, no inner bevel and width 2 the inset is 1 + 2 + 0 = 3
    // on each side.
    int inset = (m_borderStyle == bsSingle ? 1 : 0) + BevelSize(m_bevelOuter, m_bevelWidth) +
                BevelSize(m_bevelInner, m_bevelWidth);
    TRect r = ClientRect();
    return Rect(r.Left + inset, r.Top + inset, r.Right - inset, r.Bottom - inset);
}

void TCustomPanel::Paint() {
    TCanvas& canvas = Canvas();
    TRect rect = ClientRect();
    if (m_borderStyle == bsSingle) {
        Frame3D(canvas, rect, clWindowFrame, clWindowFrame, 1);
    }
    DrawBevel(canvas, rect, m_bevelOuter, m_bevelWidth);
    DrawBevel(canvas, rect, m_bevelInner, m_bevelWidth);
    canvas.Brush().SetStyle(bsSolid);
    canvas.Brush().SetColor(Color());
    canvas.FillRect(rect);
    if (Caption().empty()) {
        return;
    }
    canvas.SetBkMode(bkTransparent);
    TSize size = PrefixTextExtent(canvas, Caption());
    // A caption larger than the rectangle gets a negative centring offset and would otherwise run
    // over the bevels.
    canvas.IntersectClipRect(rect);
    DrawPrefixText(canvas, rect.Left + (rect.Width() - size.cx) / 2,
                   rect.Top + (rect.Height() - size.cy) / 2, Caption());
}

TPaintBox::TPaintBox(TComponent* owner) : TGraphicControl(owner) {
    resize(105, 105);
}

void TPaintBox::Paint() {
    // Without a handler nothing is painted, not even a background.
    if (OnPaint) {
        OnPaint(this);
    }
}
