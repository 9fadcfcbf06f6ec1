// The spreadsheet export's options dialog: page properties (margins, scales in
// percent), the page range, the quality settings with "Better" and "Faster", and
// whether the workbook is opened after the export.
#pragma once

#include <array>

#include "platform/gui/Forms.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The filter fills the controls, shows the dialog and reads every control back after
// either button.
class TqvOLEExcelSet : public TForm {
public:
    explicit TqvOLEExcelSet(TComponent* owner);

    QGroupBox* GroupPageSettings;
    QLabel* TopM;
    QLineEdit* E_TMargin;
    QLabel* LeftM;
    QLineEdit* E_LMargin;
    QLabel* ScX;
    QLineEdit* E_ScaleX;
    QLabel* ScY;
    QLineEdit* E_ScaleY;
    QGroupBox* GroupPageRange;
    QLabel* Pages;
    QLineEdit* E_Range;
    QLabel* Descr;
    QGroupBox* GroupCellProp;
    QCheckBox* CB_Merged;
    QCheckBox* CB_Align;
    QCheckBox* CB_FillColor;
    QCheckBox* CB_Borders;
    QCheckBox* CB_WrapWords;
    QCheckBox* CB_FontName;
    QCheckBox* CB_FontSize;
    QCheckBox* CB_FontStyle;
    QCheckBox* CB_FontColor;
    QCheckBox* CB_PageBreaks;
    QCheckBox* CB_Pictures;
    QPushButton* Better;
    QPushButton* Faster;
    QCheckBox* CB_OpenExcel;
    QPushButton* OK;
    QPushButton* Cancel;

    // Checks all eleven quality boxes.
    void BetterClick();
    // Checks Merged, Words wrap and Page breaks, clears the other eight.
    void FasterClick();

protected:
    void FormShow() override;

private:
    // The eleven quality boxes in the dialog's order.
    std::array<QCheckBox*, 11> QualityBoxes() const;
};
