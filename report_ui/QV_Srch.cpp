/*
 * Builds the search dialog in the constructor: the controls first, with texts loaded by number,
 * then the nested Qt layouts that place them. The form does no searching of its own; whoever shows
 * it reads the edit box, the check box and the radio buttons once OK has closed it. When the form
 * is shown, the text is focused and selected, so that typing replaces it.
 */
#include "report_ui/QV_Srch.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "platform/gui/Dialogs.h"
#include "platform/gui/WindowKit.h"
#include "report_ui/QV_Dialogs.h"

namespace {

constexpr int kStrCaption = 53000;
constexpr int kStrTextToFind = 53001;
constexpr int kStrOptions = 53002;
constexpr int kStrCaseSensitive = 53003;
constexpr int kStrOrigin = 53004;
constexpr int kStrFirstPage = 53005;
constexpr int kStrCurrentPage = 53006;

} // namespace

TqvPreviewSearchForm::TqvPreviewSearchForm(TComponent* owner) : TForm(owner) {
    SetName("qvPreviewSearchForm");
    setWindowTitle(EngineText(kStrCaption));
    Label1 = Named(new QLabel(EngineText(kStrTextToFind), this), "Label1");
    Edit1 = Named(new QLineEdit(this), "Edit1");
    Edit1->setMinimumWidth(260);
    Label1->setBuddy(Edit1);
    GroupBox1 = Named(new QGroupBox(EngineText(kStrOptions), this), "GroupBox1");
    CB1 = Named(new QCheckBox(EngineText(kStrCaseSensitive), GroupBox1), "CB1");
    GroupBox2 = Named(new QGroupBox(EngineText(kStrOrigin), this), "GroupBox2");
    RB1 = Named(new QRadioButton(EngineText(kStrFirstPage), GroupBox2), "RB1");
    RB2 = Named(new QRadioButton(EngineText(kStrCurrentPage), GroupBox2), "RB2");
    // Both radio buttons have GroupBox2 as parent, which makes them exclude each other in Qt;
    // checking one here means the dialog starts with a choice made.
    RB1->setChecked(true);
    Button1 = MakeModalButton(this, this, "Button1", EngineText(kStrOK), mrOk);
    Button2 = MakeModalButton(this, this, "Button2", EngineText(kStrCancel), mrCancel);
    SetDialogKeys(this, Button1, Button2);

    auto* options = new QVBoxLayout(GroupBox1);
    options->addWidget(CB1);
    // Holds CB1 at the top when the neighbouring box, with its two rows, makes this one taller.
    options->addStretch();
    auto* origin = new QVBoxLayout(GroupBox2);
    origin->addWidget(RB1);
    origin->addWidget(RB2);
    auto* boxes = new QHBoxLayout;
    boxes->addWidget(GroupBox1);
    boxes->addWidget(GroupBox2);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(Edit1);
    layout->addLayout(boxes);
    layout->addLayout(ButtonRow(Button1, Button2));
    MakeDialogWindow(this);
}

void TqvPreviewSearchForm::FormShow() {
    Edit1->setFocus();
    Edit1->selectAll();
}
