#include "report_ui/QV_progr.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <utility>

#include "platform/gui/Dialogs.h"
#include "platform/gui/QtText.h"
#include "platform/gui/WindowKit.h"
#include "report/QV_Class.h"
#include "report_ui/QV_Dialogs.h"

namespace {

// Wide enough for "Performing 1st pass:  123 from 456".
constexpr int kLineWidth = 260;

QLabel* CentredLine(QWidget* parent, const char* name) {
    auto* label = Named(new QLabel(parent), name);
    label->setAlignment(Qt::AlignCenter);
    label->setFixedWidth(kLineWidth);
    return label;
}

} // namespace

TqvProgressForm::TqvProgressForm(TComponent* owner) : TForm(owner) {
    SetName("qvProgressForm");
    Label1 = CentredLine(this, "Label1");
    Label2 = CentredLine(this, "Label2");
    Button1 = Named(new QPushButton(EngineText(kStrCancel), this), "Button1");
    Connect(Button1, &QPushButton::clicked, this, &TqvProgressForm::Button1Click);
    SetDialogKeys(this, nullptr, Button1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(Label2);
    layout->addWidget(Button1, 0, Qt::AlignHCenter);
    MakeDialogWindow(this);
    // Only Cancel ends the work: the title bar offers no close box.
    setWindowFlag(Qt::WindowCloseButtonHint, false);
    m_unpainted.setSingleShot(true);
    m_unpainted.callOnTimeout(this, &TqvProgressForm::StartWork);
}

void TqvProgressForm::SetFirstCaption(const std::string& text) {
    Label1->setText(ToQString(text));
}

void TqvProgressForm::SetSecondCaption(const std::string& text) {
    Label2->setText(ToQString(text));
}

int TqvProgressForm::RunModal(TqvReport* report) {
    if (isVisible()) {
        throw EInvalidOperation("Cannot make a visible window modal");
    }
    Button1->setText(EngineText(kStrCancel));
    Report = report;
    Label2->clear();
    m_workError = nullptr;
    m_painted = false;
    m_workWaiting = true;
    QMetaObject::invokeMethod(
        this, [this] { DoShown(); }, Qt::QueuedConnection);
    const int result = ShowModal();
    m_workWaiting = false;
    m_unpainted.stop();
    Report = nullptr;
    if (m_workError) {
        std::rethrow_exception(std::exchange(m_workError, nullptr));
    }
    return result;
}

void TqvProgressForm::DoShown() {
    if (m_painted) {
        StartWork();
    } else if (m_workWaiting) {
        m_unpainted.start(UnpaintedWait);
    }
}

void TqvProgressForm::paintEvent(QPaintEvent* event) {
    TForm::paintEvent(event);
    if (!std::exchange(m_painted, true) && m_unpainted.isActive()) {
        // Not from inside the paint: the lines and Cancel are painted after the window, and
        // all of it reaches the screen when this pass of painting ends.
        QMetaObject::invokeMethod(
            this, [this] { StartWork(); }, Qt::QueuedConnection);
    }
}

void TqvProgressForm::StartWork() {
    m_unpainted.stop();
    if (!std::exchange(m_workWaiting, false) || !Modal() || !OnShown) {
        return;
    }
    try {
        OnShown();
    } catch (...) {
        // Handed to RunModal's caller, which knows what the work left behind.
        m_workError = std::current_exception();
        TForm::SetModalResult(mrCancel);
    }
}

void TqvProgressForm::Button1Click() {
    if (Report != nullptr) {
        Report->Terminated = true;
    }
    TForm::SetModalResult(mrCancel);
}

void TqvProgressForm::FormClose(TCloseAction& /*action*/) {
    // Closed otherwise than by a result: as Cancel.
    if (ModalResult() == mrNone && Report != nullptr) {
        Report->Terminated = true;
    }
}
