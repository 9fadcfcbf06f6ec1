/*
 * Wraps a Qt line edit and a Qt push button as report controls that can be streamed, scripted
 * through properties and, for the button, used to close a dialog. Each object places its widget in
 * a host that keeps it at full size, and holds a guarded pointer, since the Qt parent may delete
 * the widget first. Text and caption live in the widget alone: streams and properties go through
 * the same accessors, which cope with a widget that is gone.
 */
#include "report_ui/QV_InputControls.h"

#include <QLineEdit>
#include <QPushButton>

#include "platform/core/AnsiText.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/Forms.h"
#include "platform/gui/QtText.h"
#include "platform/gui/WindowKit.h"
#include "report/QV_Class_Factory.h"
#include "report/QV_Utils.h"

// Qt's parent link makes the host the widget's owner, so the plain pointer stays valid as long as
// the host does, unless the widget is deleted separately.
TqvWidgetHost::TqvWidgetHost(QWidget* widget) : TWinControl(nullptr), m_widget(widget) {
    m_widget->setParent(this);
    m_widget->setGeometry(rect());
}

void TqvWidgetHost::SetBounds(int left, int top, int width, int height) {
    TWinControl::SetBounds(left, top, width, height);
    // A hidden control hears of its new size only once it shows; its picture is painted
    // before that.
    m_widget->setGeometry(rect());
}

// Catches size changes that do not come through SetBounds.
void TqvWidgetHost::resizeEvent(QResizeEvent* event) {
    TWinControl::resizeEvent(event);
    m_widget->setGeometry(rect());
}

TqvInputLine::TqvInputLine() : m_edit(new QLineEdit) {
    BaseName = "Input";
    SetControl(new TqvWidgetHost(m_edit));
}

QLineEdit* TqvInputLine::Edit() const {
    return m_edit.data();
}

std::string TqvInputLine::Text() const {
    return m_edit ? FromQString(m_edit->text()) : std::string();
}

void TqvInputLine::SetText(const std::string& text) {
    if (m_edit) {
        m_edit->setText(ToQString(text));
    }
}

// Reads in the order SaveToStream writes: the view's record, then the text. A change to one side
// alone would shift everything read after it.
void TqvInputLine::LoadFromStream(TStream& stream) {
    TqvView::LoadFromStream(stream);
    SetText(ReadStreamString(stream));
}

void TqvInputLine::SaveToStream(TStream& stream) {
    TqvView::SaveToStream(stream);
    WriteStreamString(stream, Text());
}

void TqvInputLine::SetPropertyValue(const std::string& propName, const Variant& value) {
    TqvControl::SetPropertyValue(propName, value);
    // The base class sees each name first; the comparison ignores case, so "text" and "Text" reach
    // the same property.
    if (AnsiUpperCase(propName) == "TEXT") {
        SetText(VarToStr(value));
    }
}

void TqvInputLine::GetPropertyValue(const std::string& propName, Variant& value) {
    TqvControl::GetPropertyValue(propName, value);
    if (AnsiUpperCase(propName) == "TEXT") {
        value = Variant(Text());
    }
}

void TqvInputLine::RegisterProperties() {
    TqvControl::RegisterProperties();
    AddProperty("Text", pkText);
}

TqvAnswerButton::TqvAnswerButton() : m_button(new QPushButton) {
    BaseName = "Button";
    auto* host = new TqvWidgetHost(m_button);
    SetControl(host);
    Connect(m_button.data(), &QPushButton::clicked, host, [this] { Pressed(); });
}

QPushButton* TqvAnswerButton::Button() const {
    return m_button.data();
}

std::string TqvAnswerButton::Caption() const {
    return m_button ? FromQString(m_button->text()) : std::string();
}

void TqvAnswerButton::SetCaption(const std::string& caption) {
    if (m_button) {
        m_button->setText(ToQString(caption));
    }
}

// Looks up the window at the time of the click, so the button works on whatever form its control
// is on then. A window that is no TForm is left alone.
void TqvAnswerButton::Pressed() {
    if (ModalResult == mrNone || Control() == nullptr) {
        return;
    }
    if (auto* form = dynamic_cast<TForm*>(Control()->window())) {
        form->SetModalResult(ModalResult);
    }
}

void TqvAnswerButton::LoadFromStream(TStream& stream) {
    TqvView::LoadFromStream(stream);
    SetCaption(ReadStreamString(stream));
    // The result follows the caption, as in SaveToStream; swapping them would read the caption's
    // bytes as a number.
    ModalResult = ReadStreamInt(stream);
}

void TqvAnswerButton::SaveToStream(TStream& stream) {
    TqvView::SaveToStream(stream);
    WriteStreamString(stream, Caption());
    WriteStreamInt(stream, ModalResult);
}

void TqvAnswerButton::SetPropertyValue(const std::string& propName, const Variant& value) {
    TqvControl::SetPropertyValue(propName, value);
    std::string name = AnsiUpperCase(propName);
    if (name == "CAPTION") {
        SetCaption(VarToStr(value));
    } else if (name == "MODALRESULT") {
        ModalResult = value.AsInteger();
    }
}

void TqvAnswerButton::GetPropertyValue(const std::string& propName, Variant& value) {
    TqvControl::GetPropertyValue(propName, value);
    std::string name = AnsiUpperCase(propName);
    if (name == "CAPTION") {
        value = Variant(Caption());
    } else if (name == "MODALRESULT") {
        value = Variant(ModalResult);
    }
}

void TqvAnswerButton::RegisterProperties() {
    TqvControl::RegisterProperties();
    AddProperty("Caption", pkText);
    // The names and the values pair up by position, so both lists must keep the same order.
    AddEnumProperty("ModalResult", "mrNone;mrOk;mrCancel",
                    {Variant(mrNone), Variant(mrOk), Variant(mrCancel)});
}

void RegisterInputControls() {
    RegisterObject<TqvInputLine>();
    RegisterObject<TqvAnswerButton>();
}
