// The preview's search dialog: the text, case sensitivity and where the search starts.
#pragma once

#include "platform/gui/Forms.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// After OK the preview reads Edit1, CB1 (case sensitive) and RB1 (from the first page;
// else RB2, from the current page).
class TqvPreviewSearchForm : public TForm {
public:
    explicit TqvPreviewSearchForm(TComponent* owner);

    QLabel* Label1;
    QLineEdit* Edit1;
    QGroupBox* GroupBox1;
    QCheckBox* CB1;
    QGroupBox* GroupBox2;
    QRadioButton* RB1;
    QRadioButton* RB2;
    QPushButton* Button1;
    QPushButton* Button2;

protected:
    // Edit1 takes the focus with its text selected.
    void FormShow() override;
};
