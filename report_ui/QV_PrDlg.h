// The preview's print dialog: the printer, which pages, how many copies (collated or
// not, with a picture of the order) and whether all, odd or even pages.
#pragma once

#include <string>

#include "platform/gui/Bitmaps.h"
#include "platform/gui/Forms.h"
#include "platform/gui/ImgList.h"
#include "report_ui/QV_Combo.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TPaintBox;
class TqvSpeedButton;

// The printer picture, 18 x 16 on olive (which is left out when drawn).
void DrawPrinterPicture(TBitmap& bitmap);

// The entry that stands for the engine's virtual printer: the pages go to a PDF file.
inline constexpr char kPdfPrinterEntry[] = "Print to file (PDF)";

// A read-only list of printers, each drawn as the printer picture 2 pixels from the left
// and the name 24 pixels from the left, one pixel down; the chosen one's picture stands
// before the edit.
class TqvPrinterComboBox : public TqvCustomComboBox {
public:
    explicit TqvPrinterComboBox(TComponent* owner);

    // The printer picture: 18 x 16 on olive, which is left out.
    void SetPicture(const TBitmap& picture);

protected:
    void DrawItem(TCanvas& canvas, int index, const TRect& rect, TOwnerDrawState state) override;
    void DrawImage(TCanvas& canvas, int index, const TRect& rect) override;
    // At least the picture's height.
    int FontItemHeight() override;

private:
    TImageList m_picture{18, 16};
};

// Made for one printing. The list shows the engine printer's printers with the current
// one chosen; choosing one selects it in the engine printer, and closing the dialog
// otherwise than with OK selects the printer of OldIndex again. The last entry stands for
// the virtual printer: OK then asks for a PDF file (a cancelled question keeps the dialog
// open) and sends the platform printer's output there; OK with a printer sends it to the
// printer. After OK the preview reads RB1, RB2, E2, E1, CollateCB and CB2's index (0 all
// pages, 1 odd, 2 even).
class TqvPrintForm : public TForm {
public:
    explicit TqvPrintForm(TComponent* owner);

    // The engine printer's printer when the dialog was made.
    int OldIndex = 0;
    // The PDF file chosen on OK (Windows-1251), empty after OK with a printer.
    std::string PdfFileName;

    QGroupBox* GroupBox1;
    QLabel* Label4;
    TqvPrinterComboBox* CB1;
    QPushButton* PropButton;
    // The printer picture, 18 x 16.
    TBitmap Image1{18, 16};
    QGroupBox* GroupBox2;
    QRadioButton* RB1;
    QRadioButton* RB2;
    QRadioButton* RB3;
    QLineEdit* E2;
    QLabel* Label2;
    QGroupBox* GroupBox3;
    QLabel* Label1;
    QLineEdit* E1;
    TqvSpeedButton* qvSpeedButton1;
    TqvSpeedButton* qvSpeedButton2;
    QCheckBox* CollateCB;
    QLabel* Label3;
    TPaintBox* PB1;
    // The order of collated and of uncollated copies.
    TBitmap CollateImg{74, 53};
    TBitmap NonCollateImg{92, 40};
    QLabel* Label5;
    TqvComboBox* CB2;
    QPushButton* Button1;
    QPushButton* Button2;

    void CB1Click();
    void PropButtonClick();
    // One copy more; raises EConvertError when E1 holds no number.
    void qvSpeedButton1Click();
    // One copy fewer, never below 1; raises EConvertError when E1 holds no number.
    void qvSpeedButton2Click();
    void E2Enter();
    void RB3Click();
    void Label3Click();
    void PB1Paint();
    void Button1Click();

protected:
    void FormClose(TCloseAction& action) override;

private:
    void ConnectHandlers();
    void LayOut();
    // Whether the chosen entry is the virtual printer's, the PDF file.
    bool PdfChosen() const;

    // A left press on Label3 waits for its release to be a click.
    bool m_label3Pressed = false;
};
