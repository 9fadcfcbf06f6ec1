// The ruler of the rich-text editor: a scale and the markers of a paragraph's first-line,
// left and right indents, which the mouse moves.
#pragma once

#include <array>
#include <functional>

#include "platform/gui/Controls.h"

// Indents are points; on the ruler a point is 4/3 of a pixel, counted from the text area,
// which lies kInset pixels in from both ends (the right indent from the right end). The
// scale marks every "|" of the caption at the next half inch. Dropping a marker calls
// OnIndentsChanged; the first-line marker stands at the left indent plus the first-line
// indent, and a moved left marker keeps it where it was.
class TqvRichRuler : public TGraphicControl {
public:
    enum TMarker { rmFirst, rmLeft, rmRight };
    static constexpr int kInset = 6;

    explicit TqvRichRuler(TComponent* owner);

    // The first line's indent relative to the left indent, the left and the right indent.
    double FirstIndent() const { return m_points[rmFirst] - m_points[rmLeft]; }
    double LeftIndent() const { return m_points[rmLeft]; }
    double RightIndent() const { return m_points[rmRight]; }
    void SetIndents(double first, double left, double right);
    // Where a marker stands, in ruler pixels.
    int MarkerX(TMarker marker) const;

    std::function<void()> OnIndentsChanged;

protected:
    void Paint() override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseMove(TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;

private:
    void MoveMarker(int x);

    // Absolute positions from the text area's edges, in points.
    std::array<double, 3> m_points{};
    int m_dragged = -1;
};
