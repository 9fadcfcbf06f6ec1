#include "platform/gui/Forms.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QPointer>
#include <QWindow>

#include "platform/core/GlobalComponents.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/QtText.h"
#include "platform/gui/WindowKit.h"

unsigned short KeyCodeOf(int key) {
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9)) {
        return static_cast<unsigned short>(key);
    }
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12) {
        return static_cast<unsigned short>(VK_F1 + (key - Qt::Key_F1));
    }
    switch (key) {
    case Qt::Key_Backspace:
        return VK_BACK;
    case Qt::Key_Tab:
        return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return VK_RETURN;
    case Qt::Key_Escape:
        return VK_ESCAPE;
    case Qt::Key_Space:
        return VK_SPACE;
    case Qt::Key_PageUp:
        return VK_PRIOR;
    case Qt::Key_PageDown:
        return VK_NEXT;
    case Qt::Key_End:
        return VK_END;
    case Qt::Key_Home:
        return VK_HOME;
    case Qt::Key_Left:
        return VK_LEFT;
    case Qt::Key_Up:
        return VK_UP;
    case Qt::Key_Right:
        return VK_RIGHT;
    case Qt::Key_Down:
        return VK_DOWN;
    default:
        return 0;
    }
}

TShiftState ShiftStateOf(Qt::KeyboardModifiers modifiers) {
    TShiftState shift = 0;
    if (modifiers & Qt::ShiftModifier) {
        shift |= ssShift;
    }
    if (modifiers & Qt::AltModifier) {
        shift |= ssAlt;
    }
    if (modifiers & Qt::ControlModifier) {
        shift |= ssCtrl;
    }
    return shift;
}

TForm::TForm(TComponent* owner) : QWidget(nullptr), TComponent(owner) {
    // Key preview sees the keys of the window's controls before they do.
    qApp->installEventFilter(this);
    RegisterGlobalComponent(this);
}

TForm::~TForm() {
    UnregisterGlobalComponent(this);
    qApp->removeEventFilter(this);
    // The owned components go while the widgets they may refer to still exist.
    DestroyComponents();
}

void TForm::SetName(const std::string& name) {
    TComponent::SetName(name);
    setObjectName(QString::fromStdString(name));
}

std::string TForm::Caption() const {
    return FromQString(windowTitle());
}

void TForm::SetCaption(const std::string& caption) {
    setWindowTitle(ToQString(caption));
}

void TForm::SetLeft(int left) {
    move(left, y());
}

TWindowState TForm::WindowState() const {
    Qt::WindowStates state = windowState();
    if (state & Qt::WindowMinimized) {
        return wsMinimized;
    }
    return state & Qt::WindowMaximized ? wsMaximized : wsNormal;
}

void TForm::SetWindowState(TWindowState state) {
    switch (state) {
    case wsNormal:
        setWindowState(windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
        break;
    case wsMinimized:
        setWindowState((windowState() & ~Qt::WindowMaximized) | Qt::WindowMinimized);
        break;
    case wsMaximized:
        setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
        break;
    }
}

int TForm::ShowModal() {
    if (isVisible() || m_modalLoop != nullptr) {
        throw EInvalidOperation("Cannot make a visible window modal");
    }
    m_modalResult = mrNone;
    QPointer<QWidget> previous = QApplication::activeWindow();
    setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    m_modalLoop = &loop;
    Show();
    if (isVisible()) {
        loop.exec(QEventLoop::DialogExec);
    }
    m_modalLoop = nullptr;
    // The loop also ends when the application terminates; the window goes then too.
    if (isVisible()) {
        hide();
    }
    setWindowModality(Qt::NonModal);
    // The window that was active before takes the keyboard back.
    if (previous != nullptr && previous->isVisible()) {
        previous->activateWindow();
    }
    return m_modalResult == mrNone ? mrCancel : m_modalResult;
}

void TForm::Show() {
    // A window shown while another is modal works beside it, as a transient of the
    // modal window, instead of being blocked by it until that closes.
    QWidget* modal = QApplication::activeModalWidget();
    if (modal != nullptr && modal != this && m_modalLoop == nullptr) {
        winId();
        windowHandle()->setTransientParent(modal->windowHandle());
    } else if (windowHandle() != nullptr && m_modalLoop == nullptr) {
        windowHandle()->setTransientParent(nullptr);
    }
    show();
    raise();
    activateWindow();
}

void TForm::Close() {
    if (isVisible()) {
        close();
    }
}

void TForm::SetModalResult(int modalResult) {
    m_modalResult = modalResult;
    if (modalResult != mrNone && m_modalLoop != nullptr) {
        Close();
    }
}

void TForm::FormClose(TCloseAction& /*action*/) {}

void TForm::FormKeyDown(unsigned short& /*key*/, TShiftState /*shift*/) {}

bool TForm::event(QEvent* event) {
    if (event->type() == QEvent::Show) {
        RunGuarded([&] { FormShow(); });
    } else if (event->type() == QEvent::WindowActivate) {
        RunGuarded([&] { FormActivate(); });
    }
    return QWidget::event(event);
}

void TForm::closeEvent(QCloseEvent* event) {
    TCloseAction action = caHide;
    RunGuarded([&] { FormClose(action); });
    if (action == caNone) {
        event->ignore();
        if (m_modalLoop != nullptr) {
            m_modalResult = mrNone;
        }
        return;
    }
    event->accept();
    if (m_modalLoop != nullptr) {
        if (m_modalResult == mrNone) {
            m_modalResult = mrCancel;
        }
        m_modalLoop->exit();
    }
}

bool TForm::eventFilter(QObject* watched, QEvent* event) {
    if (!m_keyPreview || event->type() != QEvent::KeyPress || !watched->isWidgetType()) {
        return false;
    }
    // A key travels from the focused control up through its parents, passing this
    // filter at each step; the window sees it once, at the first. That is the window's
    // own focus control: the application's may have changed meanwhile, while a dialog
    // that FormKeyDown opened had the keyboard (the window itself would then see the
    // key a second time).
    auto* widget = static_cast<QWidget*>(watched);
    QWidget* first = focusWidget() != nullptr ? focusWidget() : this;
    if (widget != first || widget->window() != this) {
        return false;
    }
    auto* keyEvent = static_cast<QKeyEvent*>(event);
    unsigned short key = KeyCodeOf(keyEvent->key());
    if (key == 0) {
        return false;
    }
    RunGuarded([&] { FormKeyDown(key, ShiftStateOf(keyEvent->modifiers())); });
    return key == 0;
}
