#include "platform/gui/WindowKit.h"

#include <QAction>
#include <QPushButton>

#include "platform/gui/Application.h"

QPushButton* MakeButton(QWidget* parent, const char* name, const char* caption) {
    return Named(new QPushButton(Text(caption), parent), name);
}

QPushButton* MakeButton(QWidget* parent, const char* name, QAction* action,
                        const QString& caption) {
    auto* button = Named(new QPushButton(caption, parent), name);
    button->setEnabled(action->isEnabled());
    QObject::connect(button, &QPushButton::clicked, action, &QAction::trigger);
    QObject::connect(action, &QAction::enabledChanged, button, &QPushButton::setEnabled);
    return button;
}

void HandleEscapedException() noexcept {
    try {
        HandleException();
    } catch (...) {
        // Showing the error failed too; the event loop must go on regardless.
    }
}
