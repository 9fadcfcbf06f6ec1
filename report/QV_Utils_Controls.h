// Two helpers of the engine's dialogs over Qt widgets.
#pragma once

#include <QPoint>
#include <span>

class QWidget;

// Enables or disables every control; labels take the window-text colour (enabled) or the
// grey-text colour, other controls the window colour or the button-face colour.
void SetControlsEnabled(std::span<QWidget* const> controls, bool enabled);
// The last-created visible child of `parent` that contains `point` (in the parent's
// coordinates); a child holding controls of its own is searched in turn and skipped when
// none of them contains the point. Nil when none does.
QWidget* FindControlAtPoint(QWidget* parent, QPoint point);
