#include "platform/gui/WindowKit.h"

#include <QAction>
#include <QKeySequence>
#include <QPushButton>
#include <QShortcut>

#include "platform/gui/Application.h"

namespace {

// Hands the events of one type of the object it watches (its parent) to a handler.
class TEventHook : public QObject {
public:
    TEventHook(QObject* watched, QEvent::Type type, std::function<void(QEvent*)> handler)
        : QObject(watched), m_type(type), m_handler(std::move(handler)) {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        if (event->type() == m_type) {
            RunGuarded([&] { m_handler(event); });
        }
        return false;
    }

private:
    QEvent::Type m_type;
    std::function<void(QEvent*)> m_handler;
};

void Press(QPushButton* button) {
    if (button->isEnabled() && button->isVisible()) {
        button->click();
    }
}

} // namespace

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

void SetDialogKeys(QWidget* window, QPushButton* defaultButton, QPushButton* cancelButton) {
    if (defaultButton != nullptr) {
        defaultButton->setDefault(true);
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
            auto* shortcut = new QShortcut(QKeySequence(key), window);
            Connect(shortcut, &QShortcut::activated, window, [window, defaultButton] {
                auto* focused = qobject_cast<QPushButton*>(window->focusWidget());
                Press(focused != nullptr ? focused : defaultButton);
            });
        }
    }
    if (cancelButton != nullptr) {
        auto* shortcut = new QShortcut(QKeySequence(Qt::Key_Escape), window);
        Connect(shortcut, &QShortcut::activated, window, [cancelButton] { Press(cancelButton); });
    }
}

void ConnectEvent(QObject* watched, QEvent::Type type, std::function<void(QEvent* event)> handler) {
    new TEventHook(watched, type, std::move(handler));
}

void HandleEscapedException() noexcept {
    try {
        HandleException();
    } catch (...) {
        // Showing the error failed too; the event loop must go on regardless.
    }
}
