/*
 * Draws borders as nested one-pixel rings, each drawing step shrinking the caller's rectangle so
 * that the next one lands inside it. The button face builds on the edge, and the edge on the plain
 * frame.
 */
#include "platform/gui/Bevels.h"

#include "platform/gui/Canvas.h"

void Frame3D(TCanvas& canvas, TRect& rect, TColor topColor, TColor bottomColor, int width) {
    canvas.Pen().SetWidth(1);
    canvas.Pen().SetStyle(psSolid);
    // A width of zero or less draws nothing, and a rectangle used up early ends the loop.
    for (int ring = 0; ring < width && !rect.IsEmpty(); ++ring) {
        canvas.Pen().SetColor(topColor);
        canvas.MoveTo(rect.Left, rect.Bottom - 1);
        canvas.LineTo(rect.Left, rect.Top);
        canvas.LineTo(rect.Right - 1, rect.Top);
        canvas.Pen().SetColor(bottomColor);
        canvas.MoveTo(rect.Right - 1, rect.Top);
        canvas.LineTo(rect.Right - 1, rect.Bottom - 1);
        // Runs one pixel past the corner because LineTo leaves out its end point: for 0,0,10,10 it
        // goes from x = 9 to -1 and paints 9 down to 0.
        canvas.LineTo(rect.Left - 1, rect.Bottom - 1);
        rect = Rect(rect.Left + 1, rect.Top + 1, rect.Right - 1, rect.Bottom - 1);
    }
}

void DrawEdge(TCanvas& canvas, TRect& rect, unsigned edge) {
    // Raised wins if both flags of a ring are set.
    if ((edge & BDR_RAISEDOUTER) != 0) {
        Frame3D(canvas, rect, cl3DLight, cl3DDkShadow, 1);
    } else if ((edge & BDR_SUNKENOUTER) != 0) {
        Frame3D(canvas, rect, clBtnShadow, clBtnHighlight, 1);
    }
    if ((edge & BDR_RAISEDINNER) != 0) {
        Frame3D(canvas, rect, clBtnHighlight, clBtnShadow, 1);
    } else if ((edge & BDR_SUNKENINNER) != 0) {
        Frame3D(canvas, rect, cl3DDkShadow, cl3DLight, 1);
    }
}

TRect DrawButtonFace(TCanvas& canvas, const TRect& rect, bool pressed) {
    TRect inner = rect;
    DrawEdge(canvas, inner, pressed ? EDGE_SUNKEN : EDGE_RAISED);
    canvas.Brush().SetBitmap(nullptr);
    canvas.Brush().SetStyle(bsSolid);
    canvas.Brush().SetColor(clBtnFace);
    canvas.FillRect(inner);
    // Only the content rectangle moves, not the painted face: a pressed 20 by 20 button fills
    // 2,2,18,18 and returns 3,3,19,19.
    return pressed ? OffsetRect(inner, 1, 1) : inner;
}
