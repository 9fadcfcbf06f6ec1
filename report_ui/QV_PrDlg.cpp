/*
 * Builds the print dialog and links it to the engine's shared printer. Choosing an entry switches
 * that printer at once, so the index found at the start is kept and put back when the form closes
 * without OK. OK on the PDF entry first asks for a file name and returns to the dialog if that is
 * cancelled. The small pictures are painted once into bitmaps over a key colour, which is left out
 * when they are drawn. Pages, copies and collation stay in their controls.
 */
#include "report_ui/QV_PrDlg.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdint>
#include <utility>

#include "platform/core/FileNameText.h"
#include "platform/core/NumberText.h"
#include "platform/core/ScopeGuard.h"
#include "platform/gui/Canvas.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/QtText.h"
#include "platform/gui/WindowKit.h"
#include "report/QV_Prntr.h"
#include "report/QV_Utils.h"
#include "report_ui/QV_Ctrls.h"
#include "report_ui/QV_Dialogs.h"

namespace {

constexpr int kStrCaption = 53040;
constexpr int kStrPrinter = 53041;
constexpr int kStrProperties = 53042;
constexpr int kStrCopies = 53043;
constexpr int kStrPageRange = 53044;
constexpr int kStrAll = 53045;
constexpr int kStrCurrentPage = 53046;
constexpr int kStrPages = 53047;
constexpr int kStrRangeHint = 53048;
constexpr int kStrName = 53049;
constexpr int kStrNumberOfCopies = 53050;
constexpr int kStrCollate = 53051;
constexpr int kStrPrint = 53052;
constexpr int kStrPrintModes = 53053; // all, odd, even pages

// The gap between "Print" and its list.
constexpr int kPrintModeGap = 11;
// A page of the copies pictures.
constexpr int kPageWidth = 22;
constexpr int kPageHeight = 31;

// A page with its number in the top right corner, which the pages in front leave free.
void DrawPage(TCanvas& canvas, int x, int y, int number) {
    canvas.Pen().SetColor(clBlack);
    canvas.Brush().SetColor(clWhite);
    // The white fill covers whatever lies beneath, so callers draw the rearmost page first.
    canvas.Rectangle(x, y, x + kPageWidth, y + kPageHeight);
    const std::string digit = IntToStr(number);
    canvas.SetBkMode(bkTransparent);
    // Right-aligned, 2 pixels from the edge: a digit 5 pixels wide starts at x + 15.
    canvas.TextOut(x + kPageWidth - 2 - canvas.TextWidth(digit), y + 1, digit);
}

void PrepareCopiesPicture(TBitmap& bitmap) {
    TCanvas& canvas = bitmap.Canvas();
    // Silver is the colour PB1Paint leaves out, so the two must change together. The font set
    // below is the one DrawPage measures and writes with, hence this runs before any page is
    // drawn.
    canvas.Brush().SetColor(clSilver);
    canvas.FillRect(Rect(0, 0, bitmap.Width(), bitmap.Height()));
    canvas.Font().SetName("Arial");
    canvas.Font().SetSize(8);
}

// Two copies, each a pile of pages 3, 2, 1 with page 1 in front, each page 7 pixels left of
// and 11 below the one behind it: 74 x 53.
void DrawCollatePicture(TBitmap& bitmap) {
    PrepareCopiesPicture(bitmap);
    for (int copy = 0; copy < 2; ++copy) {
        // Counts down so that page 1 is painted last and ends up in front. Page 3 of the second
        // copy starts at x = 38 + 14 = 52 and ends at 74, the picture's full width.
        for (int page = 3; page >= 1; --page) {
            DrawPage(bitmap.Canvas(), copy * 38 + (page - 1) * 7, (3 - page) * 11, page);
        }
    }
}

// Three piles of two copies of one page each, the front copy 6 pixels left of and 9 below
// the other: 92 x 40.
void DrawNonCollatePicture(TBitmap& bitmap) {
    PrepareCopiesPicture(bitmap);
    for (int page = 1; page <= 3; ++page) {
        // The rear copy goes first. For page 3 it spans x 70 to 92, and the front copy then covers
        // its lower left part, ending at y = 9 + 31 = 40.
        DrawPage(bitmap.Canvas(), (page - 1) * 32 + 6, 0, page);
        DrawPage(bitmap.Canvas(), (page - 1) * 32, 9, page);
    }
}

// A spin arrow 7 x 4 on olive, pointing up or down.
TBitmap ArrowGlyph(bool up) {
    TBitmap glyph(7, 4);
    TCanvas& canvas = glyph.Canvas();
    canvas.Brush().SetColor(clOlive);
    canvas.FillRect(Rect(0, 0, 7, 4));
    canvas.Pen().SetColor(clBlack);
    for (int row = 0; row < 4; ++row) {
        const int y = up ? row : 3 - row;
        // LineTo stops short of its end point, so the rows are 1, 3, 5 and 7 pixels wide from the
        // tip to the base.
        canvas.MoveTo(3 - row, y);
        canvas.LineTo(4 + row, y);
    }
    return glyph;
}

TqvSpeedButton* SpinButton(TForm* form, QWidget* parent, const char* name, bool up) {
    auto* button = new TqvSpeedButton(form);
    button->SetName(name);
    button->SetParent(parent);
    button->SetGlyph(ArrowGlyph(up));
    button->setFixedSize(16, 11);
    return button;
}

// Widened to 64 bits so that adding 1 to the largest int does not overflow. Text that is no number
// raises an error from StrToInt.
std::int64_t Copies(const QLineEdit& edit) {
    return StrToInt(FromQString(edit.text()));
}

// The cast is unchecked: pass mouse events alone.
bool IsLeftButton(QEvent* event) {
    return static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
}

} // namespace

void DrawPrinterPicture(TBitmap& bitmap) {
    TCanvas& canvas = bitmap.Canvas();
    // Olive is the key colour that SetPicture masks out; it must not be used for the printer
    // itself.
    canvas.Brush().SetColor(clOlive);
    canvas.FillRect(Rect(0, 0, 18, 16));
    canvas.Pen().SetColor(clBlack);
    canvas.Brush().SetColor(clWhite);
    // The sheet of paper is drawn before the printer body, which starts at row 6 and hides the
    // sheet's lower edge.
    canvas.Rectangle(5, 1, 13, 8);
    canvas.Brush().SetColor(clSilver);
    canvas.Rectangle(1, 6, 17, 13);
    canvas.MoveTo(4, 9);
    canvas.LineTo(14, 9);
    canvas.SetPixels(14, 11, clLime);
    canvas.Pen().SetColor(clGray);
    canvas.MoveTo(2, 13);
    canvas.LineTo(17, 13);
}

TqvPrinterComboBox::TqvPrinterComboBox(TComponent* owner) : TqvCustomComboBox(owner) {
    SetReadOnly(true);
    // The picture is drawn from x = 2 and is 18 pixels wide, so it ends at 20 and the text clears
    // it.
    SetEditOffset(22);
    FontChanged();
}

void TqvPrinterComboBox::SetPicture(const TBitmap& picture) {
    // The image list holds a single picture, shared by all entries at index 0. The first call adds
    // it and later calls replace it, so the list does not grow.
    if (m_picture.Count() == 0) {
        m_picture.AddMasked(picture, clOlive);
    } else {
        m_picture.ReplaceMasked(0, picture, clOlive);
    }
    Invalidate();
}

// Keeps a row from cutting off the picture when the font is small.
int TqvPrinterComboBox::FontItemHeight() {
    return std::max(TqvCustomComboBox::FontItemHeight(), m_picture.Height());
}

void TqvPrinterComboBox::DrawItem(TCanvas& canvas, int index, const TRect& rect,
                                  TOwnerDrawState /*state*/) {
    canvas.FillRect(rect);
    if (m_picture.Count() > 0) {
        m_picture.Draw(canvas, rect.Left + 2, rect.Top, 0);
    }
    // Without this the text would paint its own background over the row.
    canvas.SetBkMode(bkTransparent);
    canvas.TextOut(rect.Left + 24, rect.Top + 1, Items().Get(index));
}

void TqvPrinterComboBox::DrawImage(TCanvas& canvas, int index, const TRect& rect) {
    TqvCustomComboBox::DrawImage(canvas, index, rect);
    // With nothing chosen the index is negative and no picture is shown. Otherwise it is centred
    // vertically: a 16 pixel picture in a 22 pixel box starts 3 pixels down.
    if (index >= 0 && m_picture.Count() > 0) {
        m_picture.Draw(canvas, rect.Left + 2, rect.Top + (rect.Height() - m_picture.Height()) / 2,
                       0);
    }
}

TqvPrintForm::TqvPrintForm(TComponent* owner) : TForm(owner) {
    SetName("qvPrintForm");
    setWindowTitle(EngineText(kStrCaption));
    // The pictures come first because CB1 is given Image1 further down.
    DrawPrinterPicture(Image1);
    DrawCollatePicture(CollateImg);
    DrawNonCollatePicture(NonCollateImg);

    GroupBox1 = Named(new QGroupBox(EngineText(kStrPrinter), this), "GroupBox1");
    Label4 = Named(new QLabel(EngineText(kStrName), GroupBox1), "Label4");
    CB1 = new TqvPrinterComboBox(this);
    CB1->SetName("CB1");
    CB1->SetParent(GroupBox1);
    CB1->SetPicture(Image1);
    CB1->setFixedSize(260, CB1->Height());
    Label4->setBuddy(CB1->Edit());
    PropButton = Named(new QPushButton(EngineText(kStrProperties), GroupBox1), "PropButton");

    GroupBox2 = Named(new QGroupBox(EngineText(kStrPageRange), this), "GroupBox2");
    RB1 = Named(new QRadioButton(EngineText(kStrAll), GroupBox2), "RB1");
    RB2 = Named(new QRadioButton(EngineText(kStrCurrentPage), GroupBox2), "RB2");
    RB3 = Named(new QRadioButton(EngineText(kStrPages), GroupBox2), "RB3");
    RB1->setChecked(true);
    E2 = Named(new QLineEdit(GroupBox2), "E2");
    Label2 = Named(new QLabel(EngineText(kStrRangeHint), GroupBox2), "Label2");
    Label2->setWordWrap(true);
    Label2->setFixedWidth(200);

    GroupBox3 = Named(new QGroupBox(EngineText(kStrCopies), this), "GroupBox3");
    Label1 = Named(new QLabel(EngineText(kStrNumberOfCopies), GroupBox3), "Label1");
    E1 = Named(new QLineEdit(QStringLiteral("1"), GroupBox3), "E1");
    E1->setFixedWidth(50);
    Label1->setBuddy(E1);
    qvSpeedButton1 = SpinButton(this, GroupBox3, "qvSpeedButton1", true);
    qvSpeedButton2 = SpinButton(this, GroupBox3, "qvSpeedButton2", false);
    CollateCB = Named(new QCheckBox(GroupBox3), "CollateCB");
    CollateCB->setChecked(true);
    Label3 = Named(new QLabel(EngineText(kStrCollate), GroupBox3), "Label3");
    Label3->setBuddy(CollateCB);
    PB1 = new TPaintBox(this);
    PB1->SetName("PB1");
    PB1->SetParent(GroupBox3);
    // Wide enough for the separate piles and high enough for the collated ones, 92 x 53, so that
    // switching between them does not move the layout.
    PB1->setFixedSize(NonCollateImg.Width(), CollateImg.Height());

    Label5 = Named(new QLabel(EngineText(kStrPrint), this), "Label5");
    Label5->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    CB2 = new TqvComboBox(this);
    CB2->SetName("CB2");
    CB2->SetParent(this);
    CB2->SetReadOnly(true);
    CB2->setFixedSize(130, CB2->Height());
    for (int mode = 0; mode < 3; ++mode) {
        CB2->Items().Add(LoadLocalizedStr(kStrPrintModes + mode));
    }
    CB2->SetItemIndex(0);
    Label5->setBuddy(CB2->Edit());
    Button1 = Named(new QPushButton(EngineText(kStrOK), this), "Button1");
    Button2 = MakeModalButton(this, this, "Button2", EngineText(kStrCancel), mrCancel);
    SetDialogKeys(this, Button1, Button2);

    TqvPrinter& printer = EnginePrinter();
    // Entries are added in the printer's own order, so a row of CB1 is also a printer index.
    // PdfChosen and CB1Click rely on that; sorting or skipping entries would break both. The
    // virtual printer keeps its place and just gets another caption.
    for (int i = 0; i < printer.Printers.Count(); ++i) {
        CB1->Items().Add(i == printer.VirtualPrinterIndex ? std::string(kPdfPrinterEntry)
                                                          : printer.Printers.Get(i));
    }
    CB1->SetItemIndex(printer.PrinterIndex);
    // Kept for FormClose, which goes back to it unless the dialog ends with OK.
    OldIndex = printer.PrinterIndex;

    // Connected after the starting values are set, so that setting them up does not run the
    // handlers.
    ConnectHandlers();
    LayOut();
    MakeDialogWindow(this);
}

void TqvPrintForm::ConnectHandlers() {
    CB1->OnClick = [this](TObject*) { CB1Click(); };
    qvSpeedButton1->OnClick = [this](TObject*) { qvSpeedButton1Click(); };
    qvSpeedButton2->OnClick = [this](TObject*) { qvSpeedButton2Click(); };
    PB1->OnPaint = [this](TObject*) { PB1Paint(); };
    Connect(PropButton, &QPushButton::clicked, this, &TqvPrintForm::PropButtonClick);
    // The signal also comes when the button is switched off by another choice, which must not pull
    // the focus into the page field.
    Connect(RB3, &QRadioButton::toggled, this, [this](bool checked) {
        if (checked) {
            RB3Click();
        }
    });
    Connect(CollateCB, &QCheckBox::toggled, this, [this] { PB1->Invalidate(); });
    Connect(Button1, &QPushButton::clicked, this, &TqvPrintForm::Button1Click);
    ConnectEvent(E2, QEvent::FocusIn, [this](QEvent* event) {
        // Coming back to the window is no entering of the field.
        if (static_cast<QFocusEvent*>(event)->reason() != Qt::ActiveWindowFocusReason) {
            E2Enter();
        }
    });
    // A label has no click signal, so a click is put together here: a left press on it, then a
    // left release still inside it. Dragging off before the release cancels it.
    ConnectEvent(Label3, QEvent::MouseButtonPress,
                 [this](QEvent* event) { m_label3Pressed = IsLeftButton(event); });
    ConnectEvent(Label3, QEvent::MouseButtonRelease, [this](QEvent* event) {
        const bool inside = Label3->rect().contains(static_cast<QMouseEvent*>(event)->pos());
        // The exchange stands first so that the flag is cleared on every release, also one that
        // does not count.
        if (std::exchange(m_label3Pressed, false) && IsLeftButton(event) && inside) {
            Label3Click();
        }
    });
    // The second press of a double click comes as the double click, a click of its own.
    ConnectEvent(Label3, QEvent::MouseButtonDblClick, [this](QEvent* event) {
        // Qt sends one more release after the double click. With the flag down it is ignored, so a
        // double click toggles twice, not three times.
        m_label3Pressed = false;
        if (IsLeftButton(event)) {
            Label3Click();
        }
    });
}

void TqvPrintForm::LayOut() {
    auto* printerBox = new QHBoxLayout(GroupBox1);
    printerBox->addWidget(Label4);
    printerBox->addWidget(CB1);
    printerBox->addWidget(PropButton);
    auto* pagesBox = new QGridLayout(GroupBox2);
    pagesBox->addWidget(RB1, 0, 0, 1, 2);
    pagesBox->addWidget(RB2, 1, 0, 1, 2);
    pagesBox->addWidget(RB3, 2, 0);
    pagesBox->addWidget(E2, 2, 1);
    pagesBox->addWidget(Label2, 3, 0, 1, 2);
    auto* spin = new QVBoxLayout;
    spin->setSpacing(0);
    spin->addWidget(qvSpeedButton1);
    spin->addWidget(qvSpeedButton2);
    auto* copiesRow = new QHBoxLayout;
    copiesRow->addWidget(Label1);
    copiesRow->addWidget(E1);
    copiesRow->addLayout(spin);
    copiesRow->addStretch();
    auto* collateRow = new QHBoxLayout;
    collateRow->addWidget(PB1);
    collateRow->addWidget(CollateCB);
    collateRow->addWidget(Label3);
    collateRow->addStretch();
    auto* copiesBox = new QVBoxLayout(GroupBox3);
    copiesBox->addLayout(copiesRow);
    copiesBox->addLayout(collateRow);
    auto* boxes = new QHBoxLayout;
    boxes->addWidget(GroupBox2);
    boxes->addWidget(GroupBox3);
    auto* printMode = new QHBoxLayout;
    printMode->setSpacing(kPrintModeGap);
    printMode->addWidget(Label5);
    printMode->addWidget(CB2);
    QHBoxLayout* bottom = ButtonRow(Button1, Button2);
    // Position 0 puts the print mode to the left of the buttons in the same row.
    bottom->insertLayout(0, printMode);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(GroupBox1);
    layout->addLayout(boxes);
    layout->addLayout(bottom);
}

bool TqvPrintForm::PdfChosen() const {
    return CB1->ItemIndex() == EnginePrinter().VirtualPrinterIndex;
}

void TqvPrintForm::CB1Click() {
    TqvPrinter& printer = EnginePrinter();
    // A printer whose settings cannot be read leaves the virtual printer chosen.
    TOnExit shown([this, &printer] { CB1->SetItemIndex(printer.PrinterIndex); });
    printer.SetPrinterIndex(CB1->ItemIndex());
}

void TqvPrintForm::PropButtonClick() {
    TqvPrinter& printer = EnginePrinter();
    // Works on the engine's current printer, which CB1Click has already switched to the entry
    // shown.
    printer.PropertiesDlg();
    printer.Update();
}

void TqvPrintForm::qvSpeedButton1Click() {
    E1->setText(ToQString(IntToStr(Copies(*E1) + 1)));
}

void TqvPrintForm::qvSpeedButton2Click() {
    // The count does not go below 1: "1" stays 1, and "0" or a negative number becomes 1.
    E1->setText(ToQString(IntToStr(std::max<std::int64_t>(Copies(*E1) - 1, 1))));
}

void TqvPrintForm::E2Enter() {
    // Checking RB3 makes RB3Click focus this field again. The chain ends there, since checking a
    // button that is already checked sends no signal.
    RB3->setChecked(true);
}

void TqvPrintForm::RB3Click() {
    E2->setFocus();
}

void TqvPrintForm::Label3Click() {
    // The toggle also sends the signal that repaints the copies picture.
    CollateCB->toggle();
}

void TqvPrintForm::PB1Paint() {
    TCanvas& canvas = PB1->Canvas();
    canvas.Brush().SetColor(clBtnFace);
    // The pictures are drawn with their background left out, so the previous one would show
    // through if it were not wiped first.
    canvas.FillRect(PB1->ClientRect());
    if (CollateCB->isChecked()) {
        // The offsets centre each picture roughly in the 92 x 53 box: this one covers x 8 to 82,
        // the other y 8 to 48.
        DrawTransparent(canvas, 8, 0, CollateImg, clSilver);
    } else {
        DrawTransparent(canvas, 0, 8, NonCollateImg, clSilver);
    }
}

void TqvPrintForm::Button1Click() {
    TPrinter* output = EnginePrinter().Printer;
    if (PdfChosen()) {
        TSaveDialog dialog;
        dialog.Title = kPdfPrinterEntry;
        dialog.Filter = "PDF (*.pdf)|*.pdf";
        dialog.DefaultExt = "pdf";
        dialog.FileName = PdfFileName;
        if (!dialog.Execute()) {
            // The form stays open with the earlier file name, so the user can pick another printer
            // or try again.
            return;
        }
        PdfFileName = dialog.FileName;
    } else {
        // Drops the name left by an earlier PDF choice, so that it is not passed on as the output
        // file of a real printer.
        PdfFileName.clear();
    }
    if (output != nullptr) {
        output->SetOutputFileName(AnsiToFileName(PdfFileName));
    }
    SetModalResult(mrOk);
}

void TqvPrintForm::FormClose(TCloseAction& /*action*/) {
    if (ModalResult() != mrOk) {
        // Covers every way of closing without OK, as CB1Click has switched the shared printer
        // already. Switching back can fail just as choosing can, hence the guarded call.
        RunGuarded([this] { EnginePrinter().SetPrinterIndex(OldIndex); });
    }
}
