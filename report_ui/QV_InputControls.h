// The control objects a dialog page offers: a line the user types a text into and a
// button that answers the dialog. Each hosts a Qt widget in a control of the engine.
#pragma once

#include <QPointer>
#include <string>

#include "platform/gui/Controls.h"
#include "report/QV_Class.h"

class QLineEdit;
class QPushButton;

// A control whose one child, a Qt widget, always fills it.
class TqvWidgetHost : public TWinControl {
public:
    // Takes `widget` as its child.
    explicit TqvWidgetHost(QWidget* widget);

    void SetBounds(int left, int top, int width, int height) override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* m_widget;
};

// A line of text on a dialog page. Expressions and scripts read and set it as the
// property "Text" (Windows-1251); its record adds the text after the view's.
class TqvInputLine : public TqvControl {
public:
    TqvInputLine();

    // The edit; nil once the window it was on has deleted it.
    QLineEdit* Edit() const;
    // Empty once the edit is gone.
    std::string Text() const;
    void SetText(const std::string& text);

    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) override;
    void SetPropertyValue(const std::string& propName, const Variant& value) override;
    void GetPropertyValue(const std::string& propName, Variant& value) override;
    void RegisterProperties() override;

private:
    QPointer<QLineEdit> m_edit;
};

// A push button on a dialog page. Pressing it closes the window it is on with
// ModalResult, unless that is mrNone. Properties "Caption" (Windows-1251) and
// "ModalResult"; its record adds both after the view's.
class TqvAnswerButton : public TqvControl {
public:
    TqvAnswerButton();

    // The button; nil once the window it was on has deleted it.
    QPushButton* Button() const;
    // Empty once the button is gone.
    std::string Caption() const;
    void SetCaption(const std::string& caption);

    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) override;
    void SetPropertyValue(const std::string& propName, const Variant& value) override;
    void GetPropertyValue(const std::string& propName, Variant& value) override;
    void RegisterProperties() override;

    int ModalResult = 0;

private:
    void Pressed();

    QPointer<QPushButton> m_button;
};

// Makes both classes known to the template reader (once; later calls do nothing).
void RegisterInputControls();
