// The rich-text editor's ruler: painting of the scale and the markers, and their moves.
#include "report_ui/QV_RichRuler.h"

#include <algorithm>
#include <cmath>

#include "platform/gui/Canvas.h"

namespace {

// The scale's step: the editor's tab stops, every half inch.
constexpr int kTabStep = 48;
// A marker is caught this far from its point.
constexpr int kCatch = 4;

// Rounds to the nearest pixel at 96 pixels to 72 points: 10 points give 13.
int PointsToPixels(double points) {
    return static_cast<int>(std::lround(points * 4 / 3));
}

// Exact, so a dragged position survives the way back: 13 pixels are 9.75 points, which give 13
// again.
double PixelsToPoints(int pixels) {
    return pixels * 3.0 / 4;
}

} // namespace

TqvRichRuler::TqvRichRuler(TComponent* owner) : TGraphicControl(owner) {
    // Holds because Paint fills the whole client area first.
    SetControlStyle(ControlStyle() | csOpaque);
    setFixedHeight(26);
}

void TqvRichRuler::SetIndents(double first, double left, double right) {
    // The first-line position is stored from the inset, not from the left indent: first -18 and
    // left 36 are kept as 18 and 36. The order must match the TMarker values, which index this
    // array.
    m_points = {left + first, left, right};
    Invalidate();
}

int TqvRichRuler::MarkerX(TMarker marker) const {
    int offset = PointsToPixels(m_points[marker]);
    return marker == rmRight ? Width() - kInset - offset : kInset + offset;
}

void TqvRichRuler::Paint() {
    TCanvas& canvas = Canvas();
    canvas.Brush().SetColor(clBtnFace);
    canvas.FillRect(ClientRect());
    canvas.Brush().SetColor(clWindow);
    canvas.FillRect(Rect(kInset, 4, Width() - kInset, Height() - 4));
    canvas.Pen().SetColor(clBtnShadow);
    int x = kInset;
    for (char c : Caption()) {
        // Only the bars count; the tabs between them are passed over.
        if (c == '|') {
            x += kTabStep;
            canvas.MoveTo(x, 8);
            canvas.LineTo(x, Height() - 8);
        }
    }
    canvas.Pen().SetColor(clBlack);
    canvas.Brush().SetColor(clBtnFace);
    auto triangle = [&](int at, bool down) {
        // Rows of 7, 5, 3 and 1 pixels, narrowing away from the edge the marker sits on.
        for (int row = 0; row < 4; ++row) {
            int y = down ? row : Height() - 1 - row;
            canvas.MoveTo(at - 3 + row, y);
            canvas.LineTo(at + 4 - row, y);
        }
    };
    triangle(MarkerX(rmFirst), true);
    triangle(MarkerX(rmLeft), false);
    triangle(MarkerX(rmRight), false);
}

void TqvRichRuler::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    TGraphicControl::MouseDown(button, shift, x, y);
    if (button != mbLeft) {
        return;
    }
    // The first-line marker hangs from the top, the others stand on the bottom.
    std::array<TMarker, 3> order = y < Height() / 2
                                       ? std::array<TMarker, 3>{rmFirst, rmLeft, rmRight}
                                       : std::array<TMarker, 3>{rmLeft, rmRight, rmFirst};
    // With no first-line indent two markers share one x, and the half pressed decides which is
    // taken. A marker standing alone is caught from either half.
    for (TMarker marker : order) {
        if (std::abs(x - MarkerX(marker)) <= kCatch) {
            m_dragged = marker;
            return;
        }
    }
}

void TqvRichRuler::MouseMove(TShiftState shift, int x, int y) {
    TGraphicControl::MouseMove(shift, x, y);
    if (m_dragged >= 0) {
        MoveMarker(x);
    }
}

void TqvRichRuler::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    TGraphicControl::MouseUp(button, shift, x, y);
    if (m_dragged < 0 || button != mbLeft) {
        return;
    }
    MoveMarker(x);
    // Ends the drag before the callback runs, so the handler finds the ruler at rest.
    m_dragged = -1;
    if (OnIndentsChanged) {
        OnIndentsChanged();
    }
}

void TqvRichRuler::MoveMarker(int x) {
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp
    // forbids, when the ruler is narrower than two insets.
    x = std::clamp(x, kInset, std::max(kInset, Width() - kInset));
    if (m_dragged == rmRight) {
        m_points[rmRight] = PixelsToPoints(Width() - kInset - x);
    } else {
        // Moving the left marker leaves the first-line marker in place, as both are stored from
        // the inset.
        m_points[static_cast<std::size_t>(m_dragged)] = PixelsToPoints(x - kInset);
    }
    Invalidate();
}
