// Controls in the platform's manner: widgets that are also components, with the
// platform's bounds, alignment inside their parent, font, colour, Enabled and Caption
// with change notifications, mouse events in its terms, and painting through a canvas.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Geometry.h"
#include "platform/core/Strings.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Graphics.h"

class TCanvas;

// Where a control sits in its parent: along an edge at full length, filling what the
// other aligned controls leave, or where its bounds say (alNone).
enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };

enum TMouseButton { mbLeft, mbRight, mbMiddle };

// Mouse buttons held and a double click, beside the keys of Forms.h.
constexpr TShiftState ssLeft = 8;
constexpr TShiftState ssRight = 16;
constexpr TShiftState ssMiddle = 32;
constexpr TShiftState ssDouble = 64;

using TMouseEvent =
    std::function<void(TObject* sender, TMouseButton button, TShiftState shift, int x, int y)>;
using TMouseMoveEvent = std::function<void(TObject* sender, TShiftState shift, int x, int y)>;

// How a control handles the mouse and paints. csClickEvents: a press and release of the
// left button inside make a Click; csDoubleClicks: a double click is one (else it is a
// second press); csOpaque: Paint covers the whole control, nothing is painted under it.
enum TControlStyleFlag : unsigned {
    csClickEvents = 1u << 0,
    csDoubleClicks = 1u << 1,
    csOpaque = 1u << 2,
};

// A caption with "&" marking its accelerator: "&&" stands for "&", "&x" underlines x.
struct TPrefixText {
    std::string Text;
    // The position of the underlined character in Text, -1 for none.
    int Accel = -1;
};
TPrefixText ParsePrefix(std::string_view caption);
// Whether `key` is the caption's accelerator (case-insensitive).
bool IsAccel(char key, std::string_view caption);
// The size of the caption's text as DrawPrefixText draws it with the canvas's font.
TSize PrefixTextExtent(TCanvas& canvas, std::string_view caption);
// Draws the caption's text with the cell's top-left corner at (x, y) and its accelerator
// underlined, with the canvas's font and background mode.
void DrawPrefixText(TCanvas& canvas, int x, int y, std::string_view caption);

class TWinControl;

// A control: a child widget that is also a component. Its owner (or its Qt parent,
// whichever goes first) destroys it; the control removes itself from the other.
// It is visible by default and shows once it has a parent. Left, Top, Width and
// Height are its place in the parent. Enabled, Caption and Font are the control's own
// (a child of a disabled parent keeps its Enabled); their setters call the change
// handlers below. With ParentFont the control takes its parent control's font, and
// follows its changes, until a font of its own is set. Text is Windows-1251.
class TControl : public QWidget, public TComponent {
public:
    explicit TControl(TComponent* owner);
    ~TControl() override;

    // Also the Qt object name, so that tests find the control.
    void SetName(const std::string& name) override;

    QWidget* Parent() const { return parentWidget(); }
    // Places the control on `parent` (null removes it from its parent).
    virtual void SetParent(QWidget* parent);
    // The parent as a control, null when it is none.
    TWinControl* ParentControl() const;

    int Left() const { return x(); }
    int Top() const { return y(); }
    int Width() const { return width(); }
    int Height() const { return height(); }
    void SetLeft(int left) { SetBounds(left, Top(), Width(), Height()); }
    void SetTop(int top) { SetBounds(Left(), top, Width(), Height()); }
    void SetWidth(int width) { SetBounds(Left(), Top(), width, Height()); }
    void SetHeight(int height) { SetBounds(Left(), Top(), Width(), height); }
    // The parent lays its aligned controls out again afterwards.
    virtual void SetBounds(int left, int top, int width, int height);
    TRect ClientRect() const { return Rect(0, 0, width(), height()); }

    TAlign Align() const { return m_align; }
    void SetAlign(TAlign align);
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool enabled);
    bool Visible() const { return m_visible; }
    void SetVisible(bool visible);
    const std::string& Caption() const { return m_caption; }
    void SetCaption(const std::string& caption);
    const TFont& Font() const { return m_font; }
    // Clears ParentFont.
    void SetFont(const TFont& font);
    bool ParentFont() const { return m_parentFont; }
    void SetParentFont(bool parentFont);
    TColor Color() const { return m_color; }
    void SetColor(TColor color);
    const std::string& Hint() const { return m_hint; }
    void SetHint(const std::string& hint);
    // The hint shows as a tool tip when ShowHint is in effect: the control's own, or
    // with ParentShowHint its parent control's (a window shows hints).
    bool ShowHint() const;
    void SetShowHint(bool showHint);
    bool ParentShowHint() const { return m_parentShowHint; }
    void SetParentShowHint(bool parentShowHint);
    unsigned ControlStyle() const { return m_controlStyle; }
    void SetControlStyle(unsigned style);

    // Paints again later / at once.
    void Invalidate() { update(); }
    void Repaint() { repaint(); }

    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseUp;
    TMouseMoveEvent OnMouseMove;

protected:
    // The canvas of the paint in progress; ECanvasError outside Paint.
    TCanvas& Canvas();
    // Paints the control on Canvas(); the default fills it with Color.
    virtual void Paint();

    virtual void Click();
    virtual void DblClick();
    // Each fires its event.
    virtual void MouseDown(TMouseButton button, TShiftState shift, int x, int y);
    virtual void MouseMove(TShiftState shift, int x, int y);
    virtual void MouseUp(TMouseButton button, TShiftState shift, int x, int y);
    // A double click of the left button with csDoubleClicks: DblClick (with
    // csClickEvents) and a MouseDown with ssDouble.
    virtual void MouseDoubleClick(TShiftState shift, int x, int y);
    // The mouse came over the control / went away from it.
    virtual void MouseEnter() {}
    virtual void MouseLeave() {}
    // After the value changed; the defaults repaint.
    virtual void EnabledChanged();
    virtual void FontChanged();
    virtual void TextChanged();
    // A control of the same parent (or this one) announced that it went down in the
    // button group `groupIndex`.
    virtual void ButtonPressed(int /*groupIndex*/, TControl* /*sender*/) {}
    // Tells every control of the parent, this one included, ButtonPressed.
    void BroadcastButtonPressed(int groupIndex);

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void ParentFontChanged(const TFont& font);
    void ApplyHint();
    void RealignParent();

    TAlign m_align = alNone;
    bool m_enabled = true;
    bool m_visible = true;
    std::string m_caption;
    TFont m_font;
    bool m_parentFont = true;
    TColor m_color = clBtnFace;
    std::string m_hint;
    bool m_showHint = false;
    bool m_parentShowHint = true;
    unsigned m_controlStyle = csClickEvents | csDoubleClicks;
    bool m_clicking = false;
    TCanvas* m_canvas = nullptr;

    friend class TWinControl;
};

// A control drawn by its parent's window: no focus, no children.
class TGraphicControl : public TControl {
public:
    explicit TGraphicControl(TComponent* owner);
};

// A control that holds controls and lays out the aligned ones: alTop and alBottom
// controls in the order they were placed, then alLeft and alRight ones, then alClient
// ones fill the rest; each at full length of what is left.
class TWinControl : public TControl {
public:
    explicit TWinControl(TComponent* owner);

    // The child controls in the order they were placed.
    int ControlCount() const;
    TControl* Controls(int index) const;
    void AlignControls();

    // Lays the aligned controls out at once, shown or not.
    void SetBounds(int left, int top, int width, int height) override;

protected:
    // The part of the client area the aligned controls share; the default is all of it.
    virtual TRect AlignRect() const { return ClientRect(); }

    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    std::vector<TControl*> ControlList() const;
};
