// The password question of a protected template.
#pragma once

#include <string>

#include "platform/gui/Forms.h"

class QLabel;
class QLineEdit;
class QPushButton;

// The password is typed into E1, shown as "*"; the second line (L2) stays hidden.
class TqvPasswForm : public TForm {
public:
    explicit TqvPasswForm(TComponent* owner);

    QLabel* L1;
    QLabel* L2;
    QLineEdit* E1;
    QPushButton* OK;
    QPushButton* Cancel;

protected:
    // The edit takes the focus.
    void FormShow() override;
};

// Shows the dialog modally; on OK answers true with the text typed (Windows-1251).
bool ShowPasswordDialog(std::string& password);
