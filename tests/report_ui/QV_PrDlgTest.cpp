// The print dialog: its texts, the printer list and the choice undone unless confirmed,
// the PDF file in place of the virtual printer, the copies buttons, the page range's
// focus, the collate label and picture.
#include "report_ui/QV_PrDlg.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFocusEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPageLayout>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

#include "platform/gui/Dialogs.h"
#include "platform/gui/ExtCtrls.h"
#include "report/QV_Prntr.h"
#include "report_ui/QV_Ctrls.h"
#include "tests/report_ui/ReportUiTestSupport.h"
#include "tests/support/gui/GuiTestApplication.h"
#include "tests/support/gui/PrintTestSupport.h"

namespace {

QString TextOf(const QWidget* widget) {
    if (auto* label = qobject_cast<const QLabel*>(widget)) {
        return label->text();
    }
    if (auto* button = qobject_cast<const QAbstractButton*>(widget)) {
        return button->text();
    }
    if (auto* box = qobject_cast<const QGroupBox*>(widget)) {
        return box->title();
    }
    if (auto* edit = qobject_cast<const QLineEdit*>(widget)) {
        return edit->text();
    }
    // Some expected texts are empty, so returning an empty string without a failure would let a
    // widget of an unknown kind pass.
    ADD_FAILURE() << "no text on " << widget->objectName().toStdString();
    return {};
}

// PB1 as it should look: the button face with the picture at its place, its silver left out.
QImage CopiesPicture(const TqvPrintForm& form, bool collate) {
    // The two pictures have different sizes and places: 74 x 53 at (8, 0) when collating, 92 x 40
    // at (0, 8) when not.
    const QImage picture = (collate ? form.CollateImg : form.NonCollateImg).Image();
    const QPoint at = collate ? QPoint(8, 0) : QPoint(0, 8);
    QImage expected(form.PB1->size(), QImage::Format_RGB32);
    expected.fill(Rgb(clBtnFace));
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            if (picture.pixel(x, y) != Rgb(clSilver)) {
                expected.setPixel(at + QPoint(x, y), picture.pixel(x, y));
            }
        }
    }
    return expected;
}

// A double click as the window system delivers it to a widget: press, release, press, the
// double click, release.
void DoubleClick(QWidget& widget) {
    const QPoint at(2, 2);
    // This first click counts once. The second press, the double-click event and the last release
    // together may add only one click more.
    QTest::mouseClick(&widget, Qt::LeftButton, {}, at);
    QTest::mousePress(&widget, Qt::LeftButton, {}, at);
    QMouseEvent dblClick(QEvent::MouseButtonDblClick, at, widget.mapToGlobal(QPointF(at)),
                         Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &dblClick);
    QTest::mouseRelease(&widget, Qt::LeftButton, {}, at);
}

class PrintDialogTest : public ::testing::Test {
protected:
    // Two described printers take the place of the system's, so the tests do not depend on the
    // machine they run on.
    PrintDialogTest() {
        UsePrinters({TestPrinterDescription("Alpha"), TestPrinterDescription("Beta")});
    }
    // The printers and the page setup runner are shared by the whole program and are put back
    // here. Binding comes last, so that the engine printer is bound to the restored list.
    ~PrintDialogTest() override {
        SetPageSetupRunner(nullptr);
        Printer().SetOutputFileName("");
        Printer().UseSystemPrinters();
        EnginePrinter().BindPrinter(&Printer());
    }

    static void UsePrinters(std::vector<TPrinterDescription> printers) {
        Printer().SetPrinterDescriptions(std::move(printers));
        // The engine printer is bound again after the change so that it works with the new list.
        EnginePrinter().BindPrinter(&Printer());
    }

    // Shows the dialog modally; `act` runs once its window is active.
    static int ShowModal(TqvPrintForm& form, const std::function<void()>& act) {
        // The timer must be started before ShowModal, which blocks until the dialog ends; it fires
        // inside the dialog's own event loop. `act` has to close the form, or the call would not
        // return.
        QTimer::singleShot(0, &form, [&] {
            EXPECT_TRUE(WaitForWindowActive(&form));
            act();
        });
        return form.ShowModal();
    }

    // Chooses the printer list's next entry as the keyboard does.
    static void ChooseNext(TqvPrintForm& form) { QTest::keyClick(form.CB1->Edit(), Qt::Key_Down); }
};

} // namespace

TEST_F(PrintDialogTest, ShowsTheEngineTextsAndTheEnginePrintersPrinters) {
    TqvPrintForm form(nullptr);
    EXPECT_EQ(form.windowTitle(), "Print");
    struct Case {
        const char* name;
        const char* text;
    } cases[] = {
        {"GroupBox1", "Printer"},
        {"Label4", "&Name:"},
        {"PropButton", "Properties"},
        {"GroupBox2", "Page range"},
        {"RB1", "&All"},
        {"RB2", "Current pa&ge"},
        {"RB3", "&Pages:"},
        {"E2", ""},
        {"Label2",
         "Enter page numbers and/or page ranges, separated by commas. For example, 1,3,5-12"},
        {"GroupBox3", "Copies"},
        {"Label1", "Number of &copies:"},
        {"E1", "1"},
        {"CollateCB", ""},
        {"Label3", "Co&llate"},
        {"Label5", "P&rint"},
        {"Button1", "OK"},
        {"Button2", "Cancel"},
    };
    // The texts are compared with their ampersands, which mark the access keys.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* widget = form.findChild<QWidget*>(c.name);
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(TextOf(widget), QString::fromLatin1(c.text));
    }
    EXPECT_TRUE(form.RB1->isChecked());
    EXPECT_TRUE(form.CollateCB->isChecked());
    EXPECT_EQ(form.findChild<QWidget*>("CB1"), form.CB1);
    EXPECT_EQ(form.findChild<QWidget*>("CB2"), form.CB2);
    EXPECT_EQ(form.findChild<QWidget*>("PB1"), form.PB1);
    EXPECT_EQ(form.findChild<QWidget*>("qvSpeedButton1"), form.qvSpeedButton1);
    EXPECT_EQ(form.findChild<QWidget*>("qvSpeedButton2"), form.qvSpeedButton2);
    EXPECT_EQ(form.CB2->Items().Text(), "All pages\r\nOdd pages\r\nEven pages\r\n");
    EXPECT_EQ(form.CB2->ItemIndex(), 0);
    // The list's place depends on the width of the label's text, so it is checked against the
    // label and not as a fixed number.
    EXPECT_EQ(form.CB2->x(), form.Label5->x() + form.Label5->width() + 11);
    // The PDF entry follows the printers, so with two printers it has index 2.
    EXPECT_EQ(form.CB1->Items().Text(),
              std::string("Alpha\r\nBeta\r\n") + kPdfPrinterEntry + "\r\n");
    EXPECT_EQ(form.CB1->ItemIndex(), 0);
    EXPECT_EQ(form.OldIndex, 0);
    EXPECT_EQ(QSize(form.Image1.Width(), form.Image1.Height()), QSize(18, 16));
    EXPECT_EQ(QSize(form.CollateImg.Width(), form.CollateImg.Height()), QSize(74, 53));
    EXPECT_EQ(QSize(form.NonCollateImg.Width(), form.NonCollateImg.Height()), QSize(92, 40));

    // The second form is made after the engine printer has moved to Beta, which shows that the
    // selection is taken from there and does not simply start at the first entry.
    EnginePrinter().SetPrinterIndex(1);
    TqvPrintForm onBeta(nullptr);
    EXPECT_EQ(onBeta.CB1->ItemIndex(), 1);
    EXPECT_EQ(onBeta.OldIndex, 1);
}

// A choice in the list takes effect at once, before the dialog is closed. Each way out other than
// OK therefore has to set the former printer again, while OK leaves the choice alone.
TEST_F(PrintDialogTest, APrinterChosenStaysOnlyWhenTheDialogEndsWithOK) {
    struct Case {
        const char* name;
        std::function<void(TqvPrintForm&)> close;
        int result;
        int printer;
    } cases[] = {
        {"OK", [](TqvPrintForm& f) { f.Button1->click(); }, mrOk, 1},
        {"Enter", [](TqvPrintForm& f) { QTest::keyClick(f.CB1->Edit(), Qt::Key_Return); }, mrOk, 1},
        {"Cancel", [](TqvPrintForm& f) { f.Button2->click(); }, mrCancel, 0},
        {"Escape", [](TqvPrintForm& f) { QTest::keyClick(f.CB1->Edit(), Qt::Key_Escape); },
         mrCancel, 0},
        {"the close box", [](TqvPrintForm& f) { f.close(); }, mrCancel, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the first printer and a known output file, because the case before
        // may have changed both.
        EnginePrinter().SetPrinterIndex(0);
        Printer().SetOutputFileName("/tmp/earlier.pdf");
        TqvPrintForm form(nullptr);
        int chosen = -1;
        EXPECT_EQ(ShowModal(form,
                            [&] {
                                ChooseNext(form);
                                // The index is noted while the dialog is still open, since
                                // cancelling sets it back.
                                chosen = EnginePrinter().PrinterIndex;
                                c.close(form);
                            }),
                  c.result);
        EXPECT_EQ(chosen, 1);
        EXPECT_EQ(EnginePrinter().PrinterIndex, c.printer);
        // The engine printer and the program's printer must agree after either ending.
        EXPECT_EQ(Printer().PrinterIndex(), c.printer);
        // OK with a printer sends the output to it.
        EXPECT_EQ(Printer().OutputFileName(), c.result == mrOk ? "" : "/tmp/earlier.pdf");
    }
}

// An entry the printer cannot take: its error reaches the caller, the list shows the printer
// still chosen.
TEST_F(PrintDialogTest, AChoiceThePrinterRefusesShowsThePrinterKept) {
    EnginePrinter().SetPrinterIndex(1);
    TqvPrintForm form(nullptr);
    form.CB1->Items().Add("Not a printer");
    // The entry is the fourth, after two printers and the PDF entry. Setting the index moves the
    // list without choosing a printer; the handler called next does that, and its error is the one
    // expected.
    form.CB1->SetItemIndex(3);
    EXPECT_THROW(form.CB1Click(), EPrinter);
    EXPECT_EQ(EnginePrinter().PrinterIndex, 1);
    EXPECT_EQ(form.CB1->ItemIndex(), 1);
    EXPECT_EQ(form.CB1->Text(), "Beta");
    // The engine printer outlives this test, so the first printer is selected again.
    EnginePrinter().SetPrinterIndex(0);
}

TEST_F(PrintDialogTest, ThePdfEntryAsksForTheFileOnOK) {
    TempFolder folder;
    ScriptedDialogs dialogs;
    // The answers are used in order: the first question for a file is cancelled, the second is
    // given a name without an extension.
    dialogs.Answer(mrCancel);
    dialogs.Answer({mrOk, folder.File("report")});
    TqvPrintForm form(nullptr);
    bool openAfterCancelledQuestion = false;
    EXPECT_EQ(ShowModal(form,
                        [&] {
                            // Two steps lead from Alpha past Beta to the PDF entry.
                            ChooseNext(form);
                            ChooseNext(form);
                            form.Button1->click();
                            // This is noted inside the modal run, because the second OK closes the
                            // form. A cancelled question must leave the print dialog open for
                            // another try.
                            openAfterCancelledQuestion = form.isVisible();
                            form.Button1->click();
                        }),
              mrOk);
    EXPECT_TRUE(openAfterCancelledQuestion);
    EXPECT_TRUE(EnginePrinter().IsVirtual());
    // The extension is added because the name given has none. A name that already ends in it, as
    // in the next test, is used as it stands.
    EXPECT_EQ(form.PdfFileName, folder.File("report") + ".pdf");
    EXPECT_EQ(Printer().OutputFileName(), form.PdfFileName);
    ASSERT_EQ(dialogs.Shown().size(), 2u);
    const TDialogRequest& question = dialogs.Shown()[1];
    EXPECT_EQ(question.kind, TDialogKind::dkSaveDialog);
    EXPECT_EQ(question.caption, kPdfPrinterEntry);
    EXPECT_EQ(question.text, "PDF (*.pdf)|*.pdf");
}

TEST_F(PrintDialogTest, WithoutPrintersThePagesGoToAPdfFile) {
    // The printers are removed before the form is made, as it fills its list while being
    // constructed.
    UsePrinters({});
    TempFolder folder;
    ScriptedDialogs dialogs;
    dialogs.Answer({mrOk, folder.File("out.pdf")});
    TqvPrintForm form(nullptr);
    EXPECT_EQ(form.CB1->Items().Text(), std::string(kPdfPrinterEntry) + "\r\n");
    EXPECT_EQ(form.CB1->ItemIndex(), 0);
    EXPECT_EQ(ShowModal(form, [&] { form.Button1->click(); }), mrOk);

    // A document is really printed, to show that the file chosen in the dialog receives the pages.
    // The list compared below also requires exactly one page.
    Printer().BeginDoc();
    Printer().Canvas().TextOut(100, 100, "page");
    Printer().EndDoc();
    EXPECT_EQ(PdfPageSizes(folder.File("out.pdf")), (std::vector<std::pair<int, int>>{{595, 842}}));
}

TEST_F(PrintDialogTest, SetupIsThePrintersPageSetupReadBackByTheEnginePrinter) {
    int runs = 0;
    // The runner stands in for the system's page setup window, which would wait for a user. It
    // changes only the QPrinter, so the engine printer can learn the orientation solely by reading
    // it back.
    SetPageSetupRunner([&](QPrinter& printer) {
        ++runs;
        printer.setPageOrientation(QPageLayout::Landscape);
        return true;
    });
    TqvPrintForm form(nullptr);
    // The start must be portrait, or landscape at the end would prove nothing.
    ASSERT_EQ(EnginePrinter().Orientation, kPortrait);
    form.PropButton->click();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(EnginePrinter().Orientation, kLandscape);
}

// The down button does not go below one and raises 0 or -3 to it. The up button only adds one, so
// -3 becomes -2. A leading blank is accepted, and 2147483647 counts on to 2147483648, so the sum
// must be wider than 32 bits.
TEST_F(PrintDialogTest, TheSpinButtonsCountCopiesButNotBelowOne) {
    TqvPrintForm form(nullptr);
    form.Show();
    struct Case {
        const char* copies;
        bool up;
        const char* result;
    } cases[] = {{"1", true, "2"},   {"1", false, "1"}, {"5", false, "4"},
                 {"2", false, "1"},  {"0", false, "1"}, {"-3", false, "1"},
                 {"-3", true, "-2"}, {" 7", true, "8"}, {"2147483647", true, "2147483648"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.copies) + (c.up ? " up" : " down"));
        form.E1->setText(QString::fromLatin1(c.copies));
        QTest::mouseClick(c.up ? form.qvSpeedButton1 : form.qvSpeedButton2, Qt::LeftButton, {},
                          QPoint(5, 5));
        EXPECT_EQ(form.E1->text(), QString::fromLatin1(c.result));
    }
    for (TqvSpeedButton* button : {form.qvSpeedButton1, form.qvSpeedButton2}) {
        SCOPED_TRACE(button->Name());
        // A text that is no number is answered with a message. The script catches it, so no real
        // window waits for a click, and a new script for each button keeps the count at one.
        ScriptedDialogs dialogs;
        form.E1->setText("abc");
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(5, 5));
        EXPECT_EQ(form.E1->text(), "abc");
        ASSERT_EQ(dialogs.Shown().size(), 1u);
        EXPECT_EQ(dialogs.Shown()[0].text, "'abc' is not a valid integer value");
    }
}

TEST_F(PrintDialogTest, EnteringTheRangeChoosesItAndChoosingItMovesTheFocusThere) {
    TqvPrintForm form(nullptr);
    form.Show();
    ASSERT_TRUE(WaitForWindowActive(&form));
    QTest::mouseClick(form.E2, Qt::LeftButton);
    EXPECT_TRUE(form.RB3->isChecked());
    EXPECT_TRUE(form.E2->hasFocus());

    // Another range is chosen and the focus moved away, so that the click on RB3 has both to
    // change.
    form.RB2->setChecked(true);
    form.E1->setFocus();
    QTest::mouseClick(form.RB3, Qt::LeftButton);
    EXPECT_TRUE(form.RB3->isChecked());
    EXPECT_EQ(QApplication::focusWidget(), form.E2);

    // Coming back to the window does not enter the field.
    form.RB2->setChecked(true);
    // A field also gets a focus event when its window becomes active again. With that reason the
    // user has not entered the field, and the range chosen before must stay.
    QFocusEvent back(QEvent::FocusIn, Qt::ActiveWindowFocusReason);
    QCoreApplication::sendEvent(form.E2, &back);
    EXPECT_TRUE(form.RB2->isChecked());
}

TEST_F(PrintDialogTest, TheCollateLabelTogglesTheBoxAndThePictureFollows) {
    TqvPrintForm form(nullptr);
    form.Show();
    ASSERT_TRUE(WaitForWindowExposed(&form));
    // Both pictures must hold white pixels; otherwise the comparisons below could pass with empty
    // pictures.
    EXPECT_GT(CountColor(form.CollateImg.Image(), Rgb(clWhite)), 0);
    EXPECT_GT(CountColor(form.NonCollateImg.Image(), Rgb(clWhite)), 0);
    EXPECT_TRUE(SamePixels(Render(*form.PB1), CopiesPicture(form, true)));
    // Toggles are counted because two of them leave the box as it was, so its state alone could
    // not show that a double click had worked.
    int toggles = 0;
    QObject::connect(form.CollateCB, &QCheckBox::toggled, [&] { ++toggles; });

    // The box has no text of its own; its label is a separate widget that has to pass the click
    // on.
    QTest::mouseClick(form.Label3, Qt::LeftButton);
    EXPECT_EQ(toggles, 1);
    EXPECT_FALSE(form.CollateCB->isChecked());
    EXPECT_TRUE(SamePixels(Render(*form.PB1), CopiesPicture(form, false)));

    // A double click is two clicks.
    DoubleClick(*form.Label3);
    EXPECT_EQ(toggles, 3);
    EXPECT_FALSE(form.CollateCB->isChecked());

    // A release away from the label is no click.
    QTest::mousePress(form.Label3, Qt::LeftButton, {}, QPoint(2, 2));
    QTest::mouseRelease(form.Label3, Qt::LeftButton, {}, QPoint(-20, 2));
    EXPECT_EQ(toggles, 3);

    // The box is set directly here and not through the label, and the picture must follow this as
    // well.
    form.CollateCB->setChecked(true);
    EXPECT_TRUE(SamePixels(Render(*form.PB1), CopiesPicture(form, true)));
}

namespace {

// Makes the drawing of a single entry callable, so that it can be tested on a bitmap without
// showing the list.
class ExposedPrinterList : public TqvPrinterComboBox {
public:
    using TqvPrinterComboBox::DrawItem;
    using TqvPrinterComboBox::TqvPrinterComboBox;
};

} // namespace

TEST(PrinterList, EachEntryIsThePictureThenTheName) {
    // The test picture is olive with a red block of 10 x 8 pixels at (4, 4). Olive is the colour
    // that must not be drawn.
    TBitmap picture(18, 16);
    picture.Canvas().Brush().SetColor(clOlive);
    picture.Canvas().FillRect(Rect(0, 0, 18, 16));
    picture.Canvas().Brush().SetColor(clRed);
    picture.Canvas().FillRect(Rect(4, 4, 14, 12));
    ExposedPrinterList list(nullptr);
    list.SetPicture(picture);
    list.Items().Add("Alpha");
    EXPECT_GE(list.ItemHeight(), 16);

    TBitmap item(200, 20);
    item.Canvas().Brush().SetColor(clWhite);
    // The entry's rectangle starts at row 2 and the picture at column 2, so the red block must
    // appear at (2 + 4, 2 + 4) = (6, 6).
    list.DrawItem(item.Canvas(), 0, Rect(0, 2, 200, 18), 0);
    const QImage drawn = item.Image();
    // The picture 2 pixels in, without its olive.
    EXPECT_EQ(InkBounds(drawn.copy(0, 0, 24, 20), Rgb(clWhite)), QRect(6, 6, 10, 8));
    // 10 x 8 = 80 red pixels in the whole entry mean that the picture is drawn once and at its own
    // size.
    EXPECT_EQ(CountColor(drawn, Rgb(clRed)), 80);

    // The expected name is written with the same canvas calls and not stored as a picture, so the
    // test holds for whatever font the machine has.
    TBitmap name(200, 20);
    name.Canvas().Brush().SetColor(clWhite);
    name.Canvas().FillRect(Rect(0, 0, 200, 20));
    name.Canvas().SetBkMode(bkTransparent);
    name.Canvas().TextOut(24, 3, "Alpha");
    const QRect textArea(24, 0, 176, 20);
    // The expected text must have left some ink, or two blank areas would count as equal.
    EXPECT_FALSE(InkBounds(name.Image().copy(textArea), Rgb(clWhite)).isEmpty());
    EXPECT_TRUE(SamePixels(drawn.copy(textArea), name.Image().copy(textArea)));
}
