/*
 * Asks for a password in a small modal dialog and returns the typed text as a std::string.
 * ShowPasswordDialog builds a form for a single call, runs it and reads E1 before the form is
 * destroyed.
 */
#include "report_ui/QV_passw.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/gui/Dialogs.h"
#include "platform/gui/QtText.h"
#include "platform/gui/WindowKit.h"
#include "report_ui/QV_Dialogs.h"

namespace {

constexpr int kStrCaption = 55653;
constexpr int kStrEnterPassword = 55654;
constexpr int kStrRetypePassword = 55655;

} // namespace

TqvPasswForm::TqvPasswForm(TComponent* owner) : TForm(owner) {
    SetName("qvPasswForm");
    setWindowTitle(EngineText(kStrCaption));
    L1 = Named(new QLabel(EngineText(kStrEnterPassword), this), "L1");
    L2 = Named(new QLabel(EngineText(kStrRetypePassword), this), "L2");
    // A hidden widget takes no room in a box layout, so a single prompt stands above the edit
    // although L2 is added too.
    L2->hide();
    E1 = Named(new QLineEdit(this), "E1");
    E1->setEchoMode(QLineEdit::Password);
    // 42 is the character code of "*"; the echo mode does the masking, this only picks the sign
    // shown.
    E1->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
    E1->setMinimumWidth(220);
    OK = MakeModalButton(this, this, "OK", EngineText(kStrOK), mrOk);
    Cancel = MakeModalButton(this, this, "Cancel", EngineText(kStrCancel), mrCancel);
    SetDialogKeys(this, OK, Cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(L1);
    layout->addWidget(L2);
    layout->addWidget(E1);
    layout->addLayout(ButtonRow(OK, Cancel));
    MakeDialogWindow(this);
}

void TqvPasswForm::FormShow() {
    E1->setFocus();
}

bool ShowPasswordDialog(std::string& password) {
    TqvPasswForm form(nullptr);
    if (form.ShowModal() != mrOk) {
        return false;
    }
    // Reached on mrOk only: after any other result the caller's string keeps its old value. An
    // empty edit confirmed with OK still answers true.
    password = FromQString(form.E1->text());
    return true;
}
