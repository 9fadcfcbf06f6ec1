/*
 * Builds toolbar pieces that pick their alignment from the panel they are put on, and keeps a
 * window's bounds in the registry between runs. Each piece starts aligned left, and its SetParent
 * realigns it before passing the parent on to the base class. SaveFormPosition and
 * RestoreFormPosition share one registry section per window class, so both must use the same value
 * names. Restoring settles the window state first, then fits the bounds to a screen and applies
 * them.
 */
#include "report_ui/QV_Dock.h"

#include <QGuiApplication>
#include <QScreen>

#include "platform/core/ClassName.h"
#include "platform/core/RegIniFile.h"
#include "platform/gui/Canvas.h"
#include "platform/gui/ExtCtrls.h"

namespace {

// Along a vertical toolbar (a panel on a panel docked left or right) pieces stack from
// the top; elsewhere from the left. Decided before the piece joins the panel, so that it
// is laid out once, at its own size along the toolbar.
void AlignByToolbar(TControl& control, QWidget* parent) {
    // A parent that is not a TPanel, null included, leaves the alignment as it was.
    if (dynamic_cast<TPanel*>(parent) == nullptr) {
        return;
    }
    TWinControl* dock = static_cast<TPanel*>(parent)->ParentControl();
    bool vertical = dock != nullptr && (dock->Align() == alLeft || dock->Align() == alRight);
    control.SetAlign(vertical ? alTop : alLeft);
}

// The class name is the key, so two windows of one class share a section and the last one saved
// wins.
std::string FormSection(const TForm& form) {
    return "Form\\" + ClassNameOf(form);
}

} // namespace

TqvTBButton::TqvTBButton(TComponent* owner) : TqvSpeedButton(owner) {
    SetAlign(alLeft);
    SetFlat(true);
}

void TqvTBButton::SetParent(QWidget* parent) {
    AlignByToolbar(*this, parent);
    TqvSpeedButton::SetParent(parent);
}

TqvTBSeparator::TqvTBSeparator(TComponent* owner) : TGraphicControl(owner) {
    SetAlign(alLeft);
    SetBounds(0, 0, 8, 8);
}

void TqvTBSeparator::SetDrawBevel(bool drawBevel) {
    if (drawBevel != m_drawBevel) {
        m_drawBevel = drawBevel;
        Invalidate();
    }
}

void TqvTBSeparator::SetParent(QWidget* parent) {
    AlignByToolbar(*this, parent);
    TGraphicControl::SetParent(parent);
}

void TqvTBSeparator::Paint() {
    TCanvas& canvas = Canvas();
    canvas.Brush().SetColor(clBtnFace);
    canvas.FillRect(ClientRect());
    if (!m_drawBevel) {
        return;
    }
    const int w = Width();
    const int h = Height();
    auto line = [&canvas](TColor color, int x1, int y1, int x2, int y2) {
        canvas.Pen().SetColor(color);
        canvas.MoveTo(x1, y1);
        canvas.LineTo(x2, y2);
    };
    // The groove runs across the direction of stacking: at the initial 8 x 8 an alTop piece has
    // its shadow at y = 3 and its highlight at y = 4. Under other alignments only the background
    // is filled.
    if (Align() == alTop || Align() == alBottom) {
        line(clBtnShadow, 2, h / 2 - 1, w - 2, h / 2 - 1);
        line(clBtnHighlight, 2, h / 2, w - 2, h / 2);
    } else if (Align() == alLeft || Align() == alRight) {
        line(clBtnShadow, w / 2 - 1, 2, w / 2 - 1, h - 2);
        line(clBtnHighlight, w / 2, 2, w / 2, h - 2);
    }
}

void SaveFormPosition(TForm& form) {
    TRegIniFile ini(kQvRegRootKey);
    const std::string section = FormSection(form);
    ini.WriteInteger(section, "XPosition", form.x());
    ini.WriteInteger(section, "YPosition", form.y());
    ini.WriteInteger(section, "Width", form.width());
    ini.WriteInteger(section, "Height", form.height());
    ini.WriteBool(section, "Maximized", form.WindowState() == wsMaximized);
}

void RestoreFormPosition(TForm& form) {
    TRegIniFile ini(kQvRegRootKey);
    const std::string section = FormSection(form);
    // The default of true makes a window that was never saved take the same path as one saved
    // maximised.
    if (!ini.ReadBool(section, "Maximized", true)) {
        form.SetWindowState(wsNormal);
    }
    int left = ini.ReadInteger(section, "XPosition", form.x());
    int top = ini.ReadInteger(section, "YPosition", form.y());
    int width = ini.ReadInteger(section, "Width", form.width());
    int height = ini.ReadInteger(section, "Height", form.height());
    if (width <= 0) {
        width = form.width();
    }
    if (height <= 0) {
        height = form.height();
    }
    // The centre decides the screen, so a window lying across two goes to the one holding its
    // middle; a centre on no screen, as after a monitor is unplugged, falls back to the primary.
    QScreen* screen = QGuiApplication::screenAt(QPoint(left + width / 2, top + height / 2));
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    if (screen != nullptr) {
        const QRect area = screen->availableGeometry();
        // Shrinking comes before clamping, because std::clamp needs its upper bound not below its
        // lower. On an area 1920 wide starting at 0, a width of 2500 becomes 1920 and left can
        // only be 0.
        width = std::min(width, area.width());
        height = std::min(height, area.height());
        left = std::clamp(left, area.left(), area.left() + area.width() - width);
        top = std::clamp(top, area.top(), area.top() + area.height() - height);
    }
    // Qt drops the maximised state of a hidden window given new bounds: set it again, so
    // the bounds serve when the window is restored.
    const bool maximized = form.WindowState() == wsMaximized;
    form.move(left, top);
    form.resize(width, height);
    if (maximized) {
        form.SetWindowState(wsMaximized);
    }
}
