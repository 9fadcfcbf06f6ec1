/*
 * Recolours and enables or disables groups of dialog widgets, and finds the innermost child under
 * a point by walking direct children recursively.
 */
#include "report/QV_Utils_Controls.h"

#include <QApplication>
#include <QLabel>
#include <QWidget>

namespace {

QList<QWidget*> ChildWidgets(QWidget* parent) {
    return parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
}

} // namespace

void SetControlsEnabled(std::span<QWidget* const> controls, bool enabled) {
    const QPalette system = QApplication::palette();
    for (QWidget* control : controls) {
        QPalette palette = control->palette();
        if (qobject_cast<QLabel*>(control) != nullptr) {
            palette.setColor(QPalette::WindowText,
                             enabled ? system.color(QPalette::Active, QPalette::WindowText)
                                     : system.color(QPalette::Disabled, QPalette::Text));
        } else {
            // Widgets other than labels show their state through the Base role, which fills entry
            // fields; the disabled look borrows the active Button colour so that the field blends
            // into the dialog.
            palette.setColor(QPalette::Base,
                             enabled ? system.color(QPalette::Active, QPalette::Base)
                                     : system.color(QPalette::Active, QPalette::Button));
        }
        control->setPalette(palette);
        control->setEnabled(enabled);
    }
}

QWidget* FindControlAtPoint(QWidget* parent, QPoint point) {
    const QList<QWidget*> children = ChildWidgets(parent);
    // Walked from last to first, so of two overlapping siblings the later one in the list wins.
    for (auto it = children.crbegin(); it != children.crend(); ++it) {
        QWidget* child = *it;
        if (child->isWindow() || child->isHidden() || !child->geometry().contains(point)) {
            continue;
        }
        if (ChildWidgets(child).isEmpty()) {
            return child;
        }
        // Subtracting pos() moves the point into the child's coordinates: (50, 40) over a child at
        // (30, 10) becomes (20, 30). When nothing inside is hit, the search goes on with the
        // earlier siblings.
        if (QWidget* inner = FindControlAtPoint(child, point - child->pos())) {
            return inner;
        }
    }
    return nullptr;
}
