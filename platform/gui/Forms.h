// Windows in the platform's manner: a top-level Qt widget that is also a named
// component with an owner, shown modally or not, with the platform's close,
// activation and key-preview hooks.
#pragma once

#include <QWidget>
#include <string>

#include "platform/core/Component.h"

class QEventLoop;

// Raised for an operation the window's state does not allow.
class EInvalidOperation : public Exception {
public:
    using Exception::Exception;
};

enum TWindowState { wsNormal, wsMinimized, wsMaximized };
// What closing does: nothing (the window stays), or hide the window (the default).
enum TCloseAction { caNone, caHide };

using TShiftState = unsigned;
constexpr TShiftState ssShift = 1;
constexpr TShiftState ssAlt = 2;
constexpr TShiftState ssCtrl = 4;

// The keys of Qt's modifiers.
TShiftState ShiftStateOf(Qt::KeyboardModifiers modifiers);

// The platform's key codes as FormKeyDown receives them: letters and digits are
// their upper-case characters, F1..F12 are 112..123.
constexpr unsigned short VK_BACK = 8;
constexpr unsigned short VK_TAB = 9;
constexpr unsigned short VK_RETURN = 13;
constexpr unsigned short VK_ESCAPE = 27;
constexpr unsigned short VK_SPACE = 32;
constexpr unsigned short VK_PRIOR = 33;
constexpr unsigned short VK_NEXT = 34;
constexpr unsigned short VK_END = 35;
constexpr unsigned short VK_HOME = 36;
constexpr unsigned short VK_LEFT = 37;
constexpr unsigned short VK_UP = 38;
constexpr unsigned short VK_RIGHT = 39;
constexpr unsigned short VK_DOWN = 40;
constexpr unsigned short VK_F1 = 112;
constexpr unsigned short VK_F3 = 114;

// The platform's code of a Qt key; 0 for keys it has none for.
unsigned short KeyCodeOf(int qtKey);

// A window. The owner (usually Application) destroys it; without one its creator
// does, never while its ShowModal runs. It needs the Qt application. It starts hidden. Its text
// (Caption) is Windows-1251 like all library text. Every window is a global component
// (FindGlobalComponent finds it by name) for its lifetime.
//
// Closing (Close, the close box, or a ModalResult while modal) calls FormClose,
// which may refuse with caNone; otherwise the window hides. ShowModal runs a local
// event loop until then. FormShow runs each time the window is shown, FormActivate
// each time it becomes active (also on returning from a dialog or another program).
// With KeyPreview the window's FormKeyDown sees every key pressed in it before the
// control that has the focus; setting the key to 0 keeps it from that control.
class TForm : public QWidget, public TComponent {
public:
    explicit TForm(TComponent* owner);
    ~TForm() override;

    // Also the Qt object name, so that tests and style sheets find the window.
    void SetName(const std::string& name) override;

    std::string Caption() const;
    void SetCaption(const std::string& caption);
    // The left edge of the window's frame on the screen.
    int Left() const { return x(); }
    void SetLeft(int left);
    TWindowState WindowState() const;
    void SetWindowState(TWindowState state);
    bool KeyPreview() const { return m_keyPreview; }
    void SetKeyPreview(bool keyPreview) { m_keyPreview = keyPreview; }

    // Shows the window modal to the whole application and returns its ModalResult
    // when it closes (mrCancel when closed otherwise). Raises EInvalidOperation when
    // the window is visible already.
    int ShowModal();
    // Shows the window without making it modal and brings it to the front.
    void Show();
    void Close();
    bool Modal() const { return m_modalLoop != nullptr; }
    int ModalResult() const { return m_modalResult; }
    // A value other than mrNone closes a modal window.
    void SetModalResult(int modalResult);

protected:
    virtual void FormShow() {}
    virtual void FormActivate() {}
    virtual void FormClose(TCloseAction& action);
    virtual void FormKeyDown(unsigned short& key, TShiftState shift);

    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QEventLoop* m_modalLoop = nullptr;
    int m_modalResult = 0;
    bool m_keyPreview = false;
};
