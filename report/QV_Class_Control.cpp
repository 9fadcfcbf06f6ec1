// The control object's base: ownership of the hosted control, its visibility, and its
// picture drawn where the object stands.
#include <QImage>
#include <QPainter>

#include "platform/core/AnsiText.h"
#include "platform/gui/Bitmaps.h"
#include "platform/gui/Controls.h"
#include "platform/gui/Forms.h"
#include "report/QV_Class.h"
#include "report/QV_Globals.h"

TqvControl::TqvControl() {
    ObjectType = kObjectAddIn;
    FillColor = clBtnFace;
    FrameTyp = 0;
}

TqvControl::~TqvControl() {
    delete m_control.data();
}

TControl* TqvControl::Control() const {
    return m_control.data();
}

void TqvControl::SetControl(TControl* control) {
    delete m_control.data();
    m_control = control;
    if (control != nullptr && ReportEngineStarted() && Globals().DialogForm != nullptr) {
        control->SetParent(Globals().DialogForm.get());
    }
}

void TqvControl::Draw(TCanvas* canvas) {
    ApplyBandAlign(canvas);
    if (TControl* control = Control()) {
        control->SetBounds(control->Left(), control->Top(), Width, Height);
    }
    ScaleCoords();
    PaintControl();
    RestoreCoords();
}

void TqvControl::PaintControl() {
    TControl* control = Control();
    if (control == nullptr || Canvas == nullptr || Width < 0 || Height < 0) {
        return;
    }
    // Qt paints a widget into an image whether it shows or not, so the control needs
    // neither a window nor a move to the image's corner.
    QImage image(Width + 1, Height + 1, QImage::Format_RGB32);
    image.fill(ToQColor(clBtnFace));
    {
        QPainter painter(&image);
        control->render(&painter);
    }
    TBitmap bitmap;
    bitmap.SetImage(image);
    Canvas->Draw(Left, Top, bitmap);
}

void TqvControl::SetPropertyValue(const std::string& propName, const Variant& value) {
    TqvView::SetPropertyValue(propName, value);
    if (Control() != nullptr && AnsiUpperCase(propName) == "VISIBLE") {
        Control()->SetVisible(Visible != 0);
    }
}

void TqvControl::RegisterProperties() {
    ClearPropList();
    AddProperty("Name", pkText | pkOneObject);
    for (const char* name : {"Left", "Top", "Width", "Height"}) {
        AddProperty(name, pkLength);
    }
    AddProperty("Visible", pkBoolean);
    AddProperty("Restrictions", pkEditor);
}
