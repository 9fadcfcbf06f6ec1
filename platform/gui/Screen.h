// The screen object: the mouse cursor shown over every window of the program.
#pragma once

using TCursor = int;

constexpr TCursor crDefault = 0;
constexpr TCursor crNone = -1;
constexpr TCursor crArrow = -2;
constexpr TCursor crCross = -3;
constexpr TCursor crIBeam = -4;
constexpr TCursor crSizeNESW = -6;
constexpr TCursor crSizeNS = -7;
constexpr TCursor crSizeNWSE = -8;
constexpr TCursor crSizeWE = -9;
constexpr TCursor crUpArrow = -10;
constexpr TCursor crHourGlass = -11;
constexpr TCursor crDrag = -12;
constexpr TCursor crNoDrop = -13;
constexpr TCursor crHSplit = -14;
constexpr TCursor crVSplit = -15;
constexpr TCursor crMultiDrag = -16;
constexpr TCursor crSQLWait = -17;
constexpr TCursor crNo = -18;
constexpr TCursor crAppStart = -19;
constexpr TCursor crHelp = -20;
constexpr TCursor crHandPoint = -21;
constexpr TCursor crSizeAll = -22;

class QWidget;

// Shows `cursor` over the widget (crDefault: the widget's parent's).
void SetWidgetCursor(QWidget* widget, TCursor cursor);

// Main thread only. A cursor other than crDefault is shown as the Qt application's
// override cursor (one level of Qt's stack, changed in place); crDefault removes
// it. Without a Qt application the value is only kept.
class TScreen {
public:
    TCursor Cursor() const { return m_cursor; }
    void SetCursor(TCursor cursor);

private:
    TCursor m_cursor = crDefault;
    bool m_overriding = false;
};

extern TScreen* const Screen;

// Sets the screen cursor for a scope and puts the previous one back at its end,
// so scopes nest.
class ScopedScreenCursor {
public:
    explicit ScopedScreenCursor(TCursor cursor) : m_previous(Screen->Cursor()) {
        Screen->SetCursor(cursor);
    }
    ScopedScreenCursor(const ScopedScreenCursor&) = delete;
    ScopedScreenCursor& operator=(const ScopedScreenCursor&) = delete;
    ~ScopedScreenCursor() { Screen->SetCursor(m_previous); }

private:
    TCursor m_previous;
};
