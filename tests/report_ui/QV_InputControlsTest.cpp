// The control objects of dialog pages: their picture where they stand and their records in
// the template stream.
#include <QImage>
#include <functional>
#include <gtest/gtest.h>

#include "platform/core/AnsiText.h"
#include "platform/gui/Bitmaps.h"
#include "platform/gui/Dialogs.h"
#include "report_ui/QV_InputControls.h"
#include "tests/report/BuildTestSupport.h"
#include "tests/report_ui/ReportUiTestSupport.h"

namespace {

class InputControls : public ProgramDialogs, public BuildFixture {};

// The control drawn at (20, 10), 120 x 30, on white.
QImage Drawn(TqvControl& control) {
    // The bitmap is larger than the control on every side, so paint outside its rectangle would
    // show on the white.
    TBitmap bitmap(200, 100);
    bitmap.Canvas().Brush().SetColor(clWhite);
    bitmap.Canvas().FillRect(Rect(0, 0, 200, 100));
    control.SetBounds(20, 10, 120, 30);
    control.Draw(&bitmap.Canvas());
    return bitmap.Image();
}

struct DrawCase {
    const char* name;
    // A factory and not a finished control, because the test draws one control without text and a
    // second one with it.
    std::function<std::unique_ptr<TqvControl>(const std::string& text)> make;
};

const DrawCase kDrawCases[] = {
    {"InputLine",
     [](const std::string& text) {
         auto line = std::make_unique<TqvInputLine>();
         line->SetText(text);
         return line;
     }},
    {"AnswerButton",
     [](const std::string& text) {
         auto button = std::make_unique<TqvAnswerButton>();
         button->SetCaption(text);
         return button;
     }},
};

} // namespace

// The painted area is 121 x 31 pixels, columns 20 to 140 and rows 10 to 40. The control's own
// picture ends at column 139 and row 39, so column 140 and row 40 must show the plain button face.
TEST_F(InputControls, DrawPaintsTheControlIntoItsRectangleOnTheButtonFace) {
    const QRgb white = qRgb(255, 255, 255);
    for (const DrawCase& c : kDrawCases) {
        SCOPED_TRACE(c.name);
        // The two pictures differ in nothing but the caption or text, so the pixels that differ
        // are the written characters.
        QImage empty = Drawn(*c.make(""));
        QImage written = Drawn(*c.make(Utf8ToAnsi("Жёлтый Wg")));
        // The bitmap is one pixel wider and higher than the control, which leaves the
        // button face in its last column and row.
        EXPECT_EQ(InkBounds(written, white, written.rect()), QRect(20, 10, 121, 31));
        for (int y = 10; y <= 40; ++y) {
            EXPECT_EQ(written.pixel(140, y), Rgb(clBtnFace)) << y;
        }
        for (int x = 20; x <= 140; ++x) {
            EXPECT_EQ(written.pixel(x, 40), Rgb(clBtnFace)) << x;
        }
        QRect differing;
        for (int y = 0; y < written.height(); ++y) {
            for (int x = 0; x < written.width(); ++x) {
                if (written.pixel(x, y) != empty.pixel(x, y)) {
                    // Uniting the single pixels gives their bounding rectangle. It stays empty if
                    // the two pictures are equal.
                    differing |= QRect(x, y, 1, 1);
                }
            }
        }
        EXPECT_FALSE(differing.isEmpty()) << "the control's own text is painted";
        EXPECT_TRUE(QRect(20, 10, 120, 30).contains(differing))
            << differing.x() << " " << differing.width();
    }
}

// Saves a report, loads it into an emptied page list and saves it again. Checking the fields shows
// what was read, and comparing the two streams also covers values that are not checked one by one.
TEST_F(InputControls, ADialogPageWithControlsSurvivesTheTemplateStream) {
    AddBand(btReportTitle, "Title", 0, 30);
    TqvPage& dialog = Page(1);
    dialog.PageType = ptDialog;
    auto line = std::make_unique<TqvInputLine>();
    line->Name = "Input1";
    line->SetBounds(16, 12, 200, 24);
    line->SetText(Utf8ToAnsi("Отчёт за май"));
    // The line is hidden and the button left as created, so the two values read back must differ.
    line->Visible = 0;
    auto button = std::make_unique<TqvAnswerButton>();
    button->Name = "OkButton";
    button->SetBounds(16, 60, 90, 28);
    button->SetCaption(Utf8ToAnsi("Готово"));
    button->ModalResult = mrOk;
    dialog.Objects.push_back(std::move(line));
    dialog.Objects.push_back(std::move(button));

    std::string first = Saved();
    // With the pages removed, whatever is found after loading can only come from the stream.
    report->Pages().Clear();
    Load(first);
    ASSERT_EQ(report->Pages().Count(), 2);
    TqvPage& read = *report->Pages().Pages(1);
    EXPECT_EQ(read.PageType, ptDialog);
    ASSERT_EQ(read.Objects.size(), 2U);
    // The cast succeeds only if the stream recorded the class of the control and the reader
    // created that class again.
    auto* readLine = dynamic_cast<TqvInputLine*>(read.Objects[0].get());
    ASSERT_NE(readLine, nullptr);
    EXPECT_EQ(readLine->Name, "Input1");
    EXPECT_EQ(QRect(readLine->Left, readLine->Top, readLine->Width, readLine->Height),
              QRect(16, 12, 200, 24));
    EXPECT_EQ(readLine->Text(), Utf8ToAnsi("Отчёт за май"));
    EXPECT_EQ(readLine->Visible, 0);
    auto* readButton = dynamic_cast<TqvAnswerButton*>(read.Objects[1].get());
    ASSERT_NE(readButton, nullptr);
    EXPECT_EQ(readButton->Name, "OkButton");
    EXPECT_EQ(readButton->Caption(), Utf8ToAnsi("Готово"));
    EXPECT_EQ(readButton->ModalResult, mrOk);
    EXPECT_NE(readButton->Visible, 0);

    std::string second = Saved();
    // The sizes must agree first, as both streams are then cut by the same eight bytes at their
    // end.
    ASSERT_EQ(second.size(), first.size());
    // Only the time of writing at the end differs.
    EXPECT_EQ(second.substr(0, second.size() - 8), first.substr(0, first.size() - 8));
}
