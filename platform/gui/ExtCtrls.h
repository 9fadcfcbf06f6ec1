// Panels: a control that holds controls, with bevels, an optional single-line border and
// a caption centred in it; and the paint box, drawn by its owner.
#pragma once

#include "platform/gui/Controls.h"

enum TBevelCut { bvNone, bvLowered, bvRaised };
enum TBorderStyle { bsNone, bsSingle };

// Raised outer bevel, no inner bevel, no border and the button-face colour at first.
// The aligned controls share the area inside the border and the bevels.
class TCustomPanel : public TWinControl {
public:
    explicit TCustomPanel(TComponent* owner);

    TBevelCut BevelInner() const { return m_bevelInner; }
    void SetBevelInner(TBevelCut bevel);
    TBevelCut BevelOuter() const { return m_bevelOuter; }
    void SetBevelOuter(TBevelCut bevel);
    int BevelWidth() const { return m_bevelWidth; }
    void SetBevelWidth(int width);
    // bsSingle draws a one-pixel line in the window-frame colour around the panel.
    TBorderStyle BorderStyle() const { return m_borderStyle; }
    void SetBorderStyle(TBorderStyle style);

protected:
    void Paint() override;
    TRect AlignRect() const override;

private:
    void Changed();

    TBevelCut m_bevelInner = bvNone;
    TBevelCut m_bevelOuter = bvRaised;
    int m_bevelWidth = 1;
    TBorderStyle m_borderStyle = bsNone;
};

class TPanel : public TCustomPanel {
public:
    using TCustomPanel::TCustomPanel;
};

// A control its owner paints: OnPaint draws on Canvas(), which is valid only then.
class TPaintBox : public TGraphicControl {
public:
    explicit TPaintBox(TComponent* owner);

    using TControl::Canvas;

    TNotifyEvent OnPaint;

protected:
    void Paint() override;
};
