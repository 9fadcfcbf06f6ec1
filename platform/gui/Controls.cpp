/*
 * Connects Qt widgets to the platform's control model. Qt events arrive in the protected event
 * methods, are translated to platform buttons, shift states and points, and go on to methods such
 * as MouseDown, Click and Paint, which call the assigned handlers or draw. Fonts and hint settings
 * flow down from parent to child until a control has its own. Changes of bounds, alignment,
 * visibility or parent flow up, to make the parent control lay out its aligned children again. The
 * control's canvas exists only while paintEvent runs.
 */
#include "platform/gui/Controls.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>

#include "platform/core/AnsiText.h"
#include "platform/core/ScopeGuard.h"
#include "platform/gui/Canvas.h"
#include "platform/gui/QtText.h"
#include "platform/gui/WindowKit.h"

namespace {

TShiftState ShiftOf(const QMouseEvent& event) {
    TShiftState shift = ShiftStateOf(event.modifiers());
    // These are the buttons held after the event, so on a release the released button is not among
    // them.
    Qt::MouseButtons buttons = event.buttons();
    if (buttons & Qt::LeftButton) {
        shift |= ssLeft;
    }
    if (buttons & Qt::RightButton) {
        shift |= ssRight;
    }
    if (buttons & Qt::MiddleButton) {
        shift |= ssMiddle;
    }
    return shift;
}

// Leaves `button` untouched when it returns false, so callers must check the result before using
// it.
bool ButtonOf(Qt::MouseButton qtButton, TMouseButton& button) {
    switch (qtButton) {
    case Qt::LeftButton:
        button = mbLeft;
        return true;
    case Qt::RightButton:
        button = mbRight;
        return true;
    case Qt::MiddleButton:
        button = mbMiddle;
        return true;
    default:
        return false;
    }
}

QPoint PointOf(const QMouseEvent& event) {
    return event.position().toPoint();
}

} // namespace

// Each '&' is dropped and the character after it kept, so "Save && E&xit" gives "Save & Exit" with
// Accel 8, the byte index of the x. The first accelerator wins and later marks just vanish. An '&'
// at the very end has nothing to mark and stays as text.
TPrefixText ParsePrefix(std::string_view caption) {
    TPrefixText result;
    for (std::size_t i = 0; i < caption.size(); ++i) {
        if (caption[i] == '&' && i + 1 < caption.size()) {
            ++i;
            if (caption[i] != '&' && result.Accel < 0) {
                result.Accel = static_cast<int>(result.Text.size());
            }
        }
        result.Text += caption[i];
    }
    return result;
}

bool IsAccel(char key, std::string_view caption) {
    TPrefixText text = ParsePrefix(caption);
    // A caption without an accelerator matches no key. Otherwise Accel points at a character that
    // was appended, so substr stays in range.
    return text.Accel >= 0 &&
           AnsiSameText(std::string_view(&key, 1), std::string_view(text.Text).substr(
                                                       static_cast<std::size_t>(text.Accel), 1));
}

TSize PrefixTextExtent(TCanvas& canvas, std::string_view caption) {
    return canvas.TextExtent(ParsePrefix(caption).Text);
}

void DrawPrefixText(TCanvas& canvas, int x, int y, std::string_view caption) {
    TPrefixText text = ParsePrefix(caption);
    canvas.TextOut(x, y, text.Text);
    if (text.Accel < 0) {
        return;
    }
    // The accelerator again, underlined, over its own place.
    std::string_view all(text.Text);
    auto accel = static_cast<std::size_t>(text.Accel);
    TFontStyles style = canvas.Font().Style();
    TBkMode mode = canvas.BkMode();
    // Include is applied to a copy, so `style` keeps the value to restore afterwards.
    canvas.Font().SetStyle(TFontStyles(style).Include(fsUnderline));
    // The second pass must not fill its cell, or it could cover parts of the neighbouring letters.
    canvas.SetBkMode(bkTransparent);
    canvas.TextOut(x + canvas.TextWidth(all.substr(0, accel)), y, all.substr(accel, 1));
    canvas.Font().SetStyle(style);
    canvas.SetBkMode(mode);
}

TControl::TControl(TComponent* owner) : QWidget(nullptr), TComponent(owner) {
    // Hints are shown only where ShowHint says so.
    ApplyHint();
}

TControl::~TControl() {
    Destroying();
    // The owned components go while the widgets they may refer to still exist.
    DestroyComponents();
}

void TControl::SetName(const std::string& name) {
    TComponent::SetName(name);
    // Runs after the component accepted the name, so an exception there leaves the object name as
    // it was.
    setObjectName(QString::fromStdString(name));
}

void TControl::SetParent(QWidget* parent) {
    if (parent == parentWidget()) {
        return;
    }
    // Read before setParent, since afterwards ParentControl would return the new parent. The old
    // one then closes the gap left behind.
    TWinControl* oldParent = ParentControl();
    setParent(parent);
    if (oldParent != nullptr) {
        oldParent->AlignControls();
    }
    // Without a parent the widget stays hidden; showing it would open it as a window of its own.
    if (parent == nullptr) {
        return;
    }
    if (TControl* control = ParentControl(); control != nullptr && m_parentFont) {
        ParentFontChanged(control->Font());
    }
    ApplyHint();
    // QWidget::setParent hides the widget, so the stored visibility has to be applied again.
    setVisible(m_visible);
    RealignParent();
}

TWinControl* TControl::ParentControl() const {
    // Null for windows and for controls placed on a plain QWidget, so inherited settings and
    // realigning stop there.
    return isWindow() ? nullptr : dynamic_cast<TWinControl*>(parentWidget());
}

void TControl::SetBounds(int left, int top, int width, int height) {
    setGeometry(left, top, std::max(width, 0), std::max(height, 0));
    // For an aligned control the parent may override the bounds just set.
    RealignParent();
}

void TControl::RealignParent() {
    if (TWinControl* parent = ParentControl()) {
        parent->AlignControls();
    }
}

void TControl::SetAlign(TAlign align) {
    if (align != m_align) {
        m_align = align;
        RealignParent();
    }
}

void TControl::SetEnabled(bool enabled) {
    // Compares with the control's own flag, because Qt's isEnabled is also false when just an
    // ancestor is disabled.
    if (enabled == m_enabled) {
        return;
    }
    m_enabled = enabled;
    setEnabled(enabled);
    EnabledChanged();
}

void TControl::SetVisible(bool visible) {
    if (visible == m_visible) {
        return;
    }
    m_visible = visible;
    // Without a parent the wish is only stored, and SetParent applies it later.
    if (parentWidget() != nullptr) {
        setVisible(visible);
    }
    RealignParent();
}

void TControl::SetCaption(const std::string& caption) {
    if (caption != m_caption) {
        m_caption = caption;
        TextChanged();
    }
}

void TControl::SetFont(const TFont& font) {
    m_font.Assign(font);
    // A font of its own ends the inheritance from the parent. The children that follow their
    // parent's font still get the new one.
    m_parentFont = false;
    FontChanged();
    for (QObject* child : children()) {
        if (auto* control = dynamic_cast<TControl*>(child); control && control->m_parentFont) {
            control->ParentFontChanged(m_font);
        }
    }
}

// Unlike SetFont this keeps m_parentFont, so the control goes on following its parent. The
// recursion stops at controls with their own font, and their descendants are left alone too.
void TControl::ParentFontChanged(const TFont& font) {
    m_font.Assign(font);
    FontChanged();
    for (QObject* child : children()) {
        if (auto* control = dynamic_cast<TControl*>(child); control && control->m_parentFont) {
            control->ParentFontChanged(m_font);
        }
    }
}

void TControl::SetParentFont(bool parentFont) {
    m_parentFont = parentFont;
    // Turning the flag off keeps the current font. Turning it on without a parent control has no
    // effect on the font until SetParent finds one.
    if (TControl* parent = ParentControl(); parent != nullptr && parentFont) {
        ParentFontChanged(parent->Font());
    }
}

void TControl::SetColor(TColor color) {
    if (color != m_color) {
        m_color = color;
        Invalidate();
    }
}

void TControl::SetHint(const std::string& hint) {
    m_hint = hint;
    ApplyHint();
}

// Climbs until a control has its own setting; when the chain ends without one, hints are shown.
bool TControl::ShowHint() const {
    if (!m_parentShowHint) {
        return m_showHint;
    }
    TControl* parent = ParentControl();
    return parent == nullptr || parent->ShowHint();
}

void TControl::SetShowHint(bool showHint) {
    m_showHint = showHint;
    m_parentShowHint = false;
    ApplyHint();
}

void TControl::SetParentShowHint(bool parentShowHint) {
    m_parentShowHint = parentShowHint;
    ApplyHint();
}

void TControl::ApplyHint() {
    setToolTip(ShowHint() ? ToQString(m_hint) : QString());
    // The children's effective setting may depend on this control, so their tooltips are refreshed
    // as well. Windows are skipped because they do not inherit it.
    for (QObject* child : children()) {
        if (auto* control = dynamic_cast<TControl*>(child); control && !control->isWindow()) {
            control->ApplyHint();
        }
    }
}

void TControl::SetControlStyle(unsigned style) {
    m_controlStyle = style;
    // With this attribute Qt does not erase the background first, so Paint of a control with
    // csOpaque has to cover its whole area.
    setAttribute(Qt::WA_OpaquePaintEvent, (style & csOpaque) != 0);
}

TCanvas& TControl::Canvas() {
    if (m_canvas == nullptr) {
        throw ECanvasError("Canvas does not allow drawing outside painting");
    }
    return *m_canvas;
}

void TControl::Paint() {
    Canvas().Brush().SetStyle(bsSolid);
    Canvas().Brush().SetColor(m_color);
    Canvas().FillRect(ClientRect());
}

void TControl::Click() {
    if (OnClick) {
        OnClick(this);
    }
}

void TControl::DblClick() {
    if (OnDblClick) {
        OnDblClick(this);
    }
}

void TControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    if (OnMouseDown) {
        OnMouseDown(this, button, shift, x, y);
    }
}

void TControl::MouseMove(TShiftState shift, int x, int y) {
    if (OnMouseMove) {
        OnMouseMove(this, shift, x, y);
    }
}

void TControl::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    if (OnMouseUp) {
        OnMouseUp(this, button, shift, x, y);
    }
}

void TControl::MouseDoubleClick(TShiftState shift, int x, int y) {
    // DblClick comes before the MouseDown that carries ssDouble. m_clicking is not set on this
    // path, so the release that follows gives no second Click.
    if ((m_controlStyle & csClickEvents) != 0) {
        DblClick();
    }
    MouseDown(mbLeft, shift | ssDouble, x, y);
}

void TControl::EnabledChanged() {
    Invalidate();
}

void TControl::FontChanged() {
    Invalidate();
}

void TControl::TextChanged() {
    Invalidate();
}

void TControl::BroadcastButtonPressed(int groupIndex) {
    QWidget* parent = parentWidget();
    if (parent == nullptr) {
        return;
    }
    // The siblings include this control itself, which receivers can recognise by the sender passed
    // along.
    for (QObject* child : parent->children()) {
        if (auto* control = dynamic_cast<TControl*>(child)) {
            control->ButtonPressed(groupIndex, this);
        }
    }
}

void TControl::paintEvent(QPaintEvent* /*event*/) {
    RunGuarded([&] {
        QPainter painter(this);
        TPainterCanvas canvas(painter);
        canvas.Font().Assign(m_font);
        m_canvas = &canvas;
        // Declared after the canvas and so destroyed before it: m_canvas is cleared while the
        // canvas still exists, also when Paint raises.
        TOnExit painted([this] { m_canvas = nullptr; });
        Paint();
    });
}

void TControl::mousePressEvent(QMouseEvent* event) {
    RunGuarded([&] {
        TMouseButton button;
        if (!ButtonOf(event->button(), button)) {
            return;
        }
        // Set before MouseDown, so the press is already armed as a click when its handler runs.
        m_clicking = button == mbLeft && (m_controlStyle & csClickEvents) != 0;
        QPoint p = PointOf(*event);
        MouseDown(button, ShiftOf(*event), p.x(), p.y());
    });
}

void TControl::mouseMoveEvent(QMouseEvent* event) {
    RunGuarded([&] {
        QPoint p = PointOf(*event);
        MouseMove(ShiftOf(*event), p.x(), p.y());
    });
}

void TControl::mouseReleaseEvent(QMouseEvent* event) {
    RunGuarded([&] {
        TMouseButton button;
        if (!ButtonOf(event->button(), button)) {
            return;
        }
        QPoint p = PointOf(*event);
        // A click needs the left press and its release inside the control; dragging out and
        // releasing there cancels it. This is decided before m_clicking is cleared, and Click
        // follows MouseUp.
        bool click = button == mbLeft && m_clicking && rect().contains(p);
        if (button == mbLeft) {
            m_clicking = false;
        }
        MouseUp(button, ShiftOf(*event), p.x(), p.y());
        if (click) {
            Click();
        }
    });
}

void TControl::mouseDoubleClickEvent(QMouseEvent* event) {
    RunGuarded([&] {
        // Without csDoubleClicks the second press counts as an ordinary one, so a quick double
        // press gives two clicks.
        if (event->button() != Qt::LeftButton || (m_controlStyle & csDoubleClicks) == 0) {
            mousePressEvent(event);
            return;
        }
        QPoint p = PointOf(*event);
        MouseDoubleClick(ShiftOf(*event), p.x(), p.y());
    });
}

void TControl::enterEvent(QEnterEvent* /*event*/) {
    RunGuarded([&] { MouseEnter(); });
}

void TControl::leaveEvent(QEvent* /*event*/) {
    RunGuarded([&] { MouseLeave(); });
}

TGraphicControl::TGraphicControl(TComponent* owner) : TControl(owner) {
    setFocusPolicy(Qt::NoFocus);
}

TWinControl::TWinControl(TComponent* owner) : TControl(owner) {}

std::vector<TControl*> TWinControl::ControlList() const {
    std::vector<TControl*> controls;
    // The order is that of Qt's child list, which changes when widgets are raised or lowered. It
    // sets both the index in Controls and which of two equally aligned controls is placed first.
    for (QObject* child : children()) {
        if (auto* control = dynamic_cast<TControl*>(child); control && !control->isWindow()) {
            controls.push_back(control);
        }
    }
    return controls;
}

int TWinControl::ControlCount() const {
    return static_cast<int>(ControlList().size());
}

TControl* TWinControl::Controls(int index) const {
    // The list is built anew on each call, so a loop over all controls is cheaper over one
    // ControlList.
    std::vector<TControl*> controls = ControlList();
    if (index < 0 || index >= static_cast<int>(controls.size())) {
        throw EStringListError("Control index out of bounds (" + std::to_string(index) + ")");
    }
    return controls[static_cast<std::size_t>(index)];
}

// Each pass cuts its strip from what is left, so top and bottom span the full width and the sides
// fit between them. In an area of 200 by 100, a top control 20 high gets (0, 0, 200, 20), a left
// one 50 wide gets (0, 20, 50, 80) and the client one the rest, (50, 20, 150, 80).
void TWinControl::AlignControls() {
    TRect rest = AlignRect();
    const std::vector<TControl*> controls = ControlList();
    auto place = [&](TAlign align) {
        for (TControl* control : controls) {
            if (control->Align() != align || !control->Visible()) {
                continue;
            }
            int w = control->width();
            int h = control->height();
            QRect r;
            switch (align) {
            case alTop:
                r = QRect(rest.Left, rest.Top, rest.Width(), h);
                rest.Top += h;
                break;
            case alBottom:
                r = QRect(rest.Left, rest.Bottom - h, rest.Width(), h);
                rest.Bottom -= h;
                break;
            case alLeft:
                r = QRect(rest.Left, rest.Top, w, rest.Height());
                rest.Left += w;
                break;
            case alRight:
                r = QRect(rest.Right - w, rest.Top, w, rest.Height());
                rest.Right -= w;
                break;
            default:
                // The remaining area is not reduced, so several client-aligned controls lie on top
                // of each other.
                r = QRect(rest.Left, rest.Top, rest.Width(), rest.Height());
                break;
            }
            // Uses setGeometry rather than SetBounds, which would call back into this method. Once
            // the strips use up the area, sizes are held at 0.
            control->setGeometry(r.x(), r.y(), std::max(r.width(), 0), std::max(r.height(), 0));
        }
    };
    for (TAlign align : {alTop, alBottom, alLeft, alRight, alClient}) {
        place(align);
    }
}

void TWinControl::SetBounds(int left, int top, int width, int height) {
    TControl::SetBounds(left, top, width, height);
    // Qt postpones the resize event of a hidden widget until it is shown, so the children are
    // aligned here at once.
    AlignControls();
}

void TWinControl::resizeEvent(QResizeEvent* event) {
    RunGuarded([&] {
        TControl::resizeEvent(event);
        AlignControls();
    });
}

bool TWinControl::event(QEvent* event) {
    bool result = TControl::event(event);
    // Sent when a child is deleted or moved elsewhere. It has already left the child list, so the
    // others can take its space.
    if (event->type() == QEvent::ChildRemoved) {
        AlignControls();
    }
    return result;
}
