// The display-format dialog of a report designer: a view's format word (category,
// variant, decimals, decimal separator) and its format text.
#pragma once

#include <cstdint>
#include <string>

#include "platform/gui/Forms.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

// The caller sets Format and FormatStr, shows the dialog and reads both back after OK.
// The digit and separator fields count only for numbers, the format text only for the
// variant "Custom" (4).
class TqvFmtForm : public TForm {
public:
    explicit TqvFmtForm(TComponent* owner);

    std::int32_t Format = 0;
    std::string FormatStr;

    QListWidget* CatLB;
    QListWidget* TypeLB;
    QLabel* Label1;
    QLineEdit* DecEdit;
    QLabel* Label2;
    QLineEdit* SplEdit;
    QLabel* Label3;
    QLineEdit* FormatEdit;
    QPushButton* Button1;
    QPushButton* Button2;

    // A category chosen: its variants, the first one chosen.
    void CatLBClick();
    // A variant chosen: the format text's fields.
    void TypeLBClick();
    // Makes Format (and FormatStr when the format text counts) from the fields and
    // closes the dialog with mrOk.
    void Button1Click();

protected:
    // Shows Format: its category, variant, decimals and separator, and FormatStr.
    void FormShow() override;

private:
    // Enables the digit and separator fields for numbers, showing Format's.
    void ShowNumberFields();
};
