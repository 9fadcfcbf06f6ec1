/*
 * Lets the user edit a packed format word through two dependent lists and three text fields.
 * Showing the form unpacks Format: the chosen category fills the variant list and the number
 * fields, and the chosen variant decides whether the format text can be edited. Until OK, Format
 * and FormatStr are just read, so Cancel leaves both as the caller set them, and a change of
 * category brings the stored decimals and separator back.
 */
#include "report_ui/QV_FmtEd.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <array>

#include "platform/core/NumberText.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/QtText.h"
#include "platform/gui/WindowKit.h"
#include "report/QV_Class_Format.h"
#include "report/QV_Utils.h"
#include "report/QV_Utils_Controls.h"
#include "report_ui/QV_Dialogs.h"

namespace {

constexpr int kStrCaption = 53420;
constexpr int kStrDecimalDigits = 53422;
constexpr int kStrFracDelimiter = 53423;
constexpr int kStrFormat = 53424;
constexpr int kStrCategories = 55130;
constexpr int kCategories = 5;
// Five texts per category from here; the empty ones are no variants.
constexpr int kStrVariants = 55150;
constexpr int kVariantsPerCategory = 5;

// The mask also drops the sign bits that shifting a negative word brings in. 0x0203022E splits
// into category 2, variant 3, 2 decimals and the separator '.' (0x2E).
constexpr int CategoryOf(std::int32_t format) {
    return (format >> 24) & 0x0F;
}

constexpr int VariantOf(std::int32_t format) {
    return (format >> 16) & 0xFF;
}

// An index of the list when it has one, else its first row.
int RowOrFirst(const QListWidget& list, int index) {
    return index >= 0 && index < list.count() ? index : 0;
}

} // namespace

TqvFmtForm::TqvFmtForm(TComponent* owner) : TForm(owner) {
    SetName("qvFmtForm");
    setWindowTitle(EngineText(kStrCaption));
    CatLB = Named(new QListWidget(this), "CatLB");
    TypeLB = Named(new QListWidget(this), "TypeLB");
    for (QListWidget* list : {CatLB, TypeLB}) {
        list->setFixedSize(130, 110);
    }
    Label1 = Named(new QLabel(EngineText(kStrDecimalDigits), this), "Label1");
    DecEdit = Named(new QLineEdit(this), "DecEdit");
    Label2 = Named(new QLabel(EngineText(kStrFracDelimiter), this), "Label2");
    SplEdit = Named(new QLineEdit(this), "SplEdit");
    // The separator has one byte in the format word.
    SplEdit->setMaxLength(1);
    Label3 = Named(new QLabel(EngineText(kStrFormat), this), "Label3");
    FormatEdit = Named(new QLineEdit(this), "FormatEdit");
    // The buttons keep their own captions: no engine text is set on them.
    Button1 = Named(new QPushButton(Text("OK"), this), "Button1");
    Button2 = MakeModalButton(this, this, "Button2", Text("Cancel"), mrCancel);
    SetDialogKeys(this, Button1, Button2);

    Connect(CatLB, &QListWidget::currentRowChanged, this, &TqvFmtForm::CatLBClick);
    Connect(TypeLB, &QListWidget::currentRowChanged, this, &TqvFmtForm::TypeLBClick);
    Connect(Button1, &QPushButton::clicked, this, &TqvFmtForm::Button1Click);
    ConnectEvent(SplEdit, QEvent::FocusIn, [this](QEvent*) { SplEdit->selectAll(); });

    auto* lists = new QHBoxLayout;
    lists->addWidget(CatLB);
    lists->addWidget(TypeLB);
    auto* fields = new QGridLayout;
    fields->addWidget(Label1, 0, 0);
    fields->addWidget(DecEdit, 0, 1);
    fields->addWidget(Label2, 1, 0);
    fields->addWidget(SplEdit, 1, 1);
    fields->addWidget(Label3, 2, 0);
    fields->addWidget(FormatEdit, 2, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(lists);
    layout->addLayout(fields);
    layout->addLayout(ButtonRow(Button1, Button2));
    MakeDialogWindow(this);
}

void TqvFmtForm::FormShow() {
    // Filling the list changes its current row, which would run CatLBClick on a half-filled list.
    // It is called once by hand below instead.
    const QSignalBlocker blocker(CatLB);
    CatLB->clear();
    for (int c = 0; c < kCategories; ++c) {
        CatLB->addItem(EngineText(kStrCategories + c));
    }
    CatLB->setCurrentRow(RowOrFirst(*CatLB, CategoryOf(Format)));
    // Must come before the variant is chosen: it refills TypeLB and picks row 0. TypeLB is not
    // blocked here, so moving on to another row runs TypeLBClick through the signal.
    CatLBClick();
    TypeLB->setCurrentRow(RowOrFirst(*TypeLB, VariantOf(Format)));
}

void TqvFmtForm::CatLBClick() {
    const int category = CatLB->currentRow();
    {
        const QSignalBlocker blocker(TypeLB);
        TypeLB->clear();
        for (int v = 0; category >= 0 && v < kVariantsPerCategory; ++v) {
            // Category 2, variant 1 is text 55150 + 5 * 2 + 1 = 55161. The row later serves as the
            // variant number, so a category's empty texts have to follow its real ones.
            QString text = EngineText(kStrVariants + kVariantsPerCategory * category + v);
            if (!text.isEmpty()) {
                TypeLB->addItem(text);
            }
        }
    }
    ShowNumberFields();
    TypeLB->setCurrentRow(0);
    // Called directly as well, because an empty list has no row 0 to select and so sends no
    // signal.
    TypeLBClick();
}

void TqvFmtForm::ShowNumberFields() {
    const bool number = CatLB->currentRow() == kFormatNumber;
    const std::array<QWidget*, 4> fields{Label1, DecEdit, Label2, SplEdit};
    SetControlsEnabled(fields, number);
    const char separator = static_cast<char>(Format & 0xFF);
    DecEdit->setText(number ? QString::number((Format >> 8) & 0xFF) : QString());
    // A word without a separator byte shows none (not a NUL character).
    SplEdit->setText(number && separator != 0 ? ToQString(std::string(1, separator)) : QString());
}

void TqvFmtForm::TypeLBClick() {
    const bool custom = TypeLB->currentRow() == kFormatCustom;
    const std::array<QWidget*, 2> fields{Label3, FormatEdit};
    SetControlsEnabled(fields, custom);
    // Leaving the custom variant empties the field but not FormatStr, so choosing it again shows
    // the stored text.
    FormatEdit->setText(custom ? ToQString(FormatStr) : QString());
}

void TqvFmtForm::Button1Click() {
    // The decimals have eight bits of the word; more would spill into the variant.
    const int digits = std::clamp(StrToIntDef(FromQString(DecEdit->text()), 0), 0, 0xFF);
    const std::string separator = FromQString(SplEdit->text());
    // Decimals that are no number count as 0, and 300 becomes 255. Outside the number category
    // both fields are empty, which gives 0 and a comma. The cast keeps a separator byte above 127
    // from turning negative and setting higher bits of the word.
    Format = MakeFormatWord(CatLB->currentRow(), TypeLB->currentRow(), digits,
                            separator.empty() ? ',' : static_cast<unsigned char>(separator[0]));
    // TypeLBClick enables this field for the custom variant; for the others the old FormatStr
    // stays.
    if (FormatEdit->isEnabled()) {
        FormatStr = FromQString(FormatEdit->text());
    }
    SetModalResult(mrOk);
}
