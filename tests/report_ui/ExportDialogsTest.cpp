// The options dialogs of the exports, shown by the filters' ShowModal: their texts, the
// filters' settings shown, and what is read back after OK and after Cancel.
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

#include "platform/core/Exceptions.h"
#include "platform/gui/Dialogs.h"
#include "report_ui/QV_E_CSV.h"
#include "report_ui/QV_E_HTM.h"
#include "report_ui/QV_E_RTF.h"
#include "report_ui/qvRtfExp.h"
#include "report_ui/qvexpimg.h"
#include "tests/support/gui/GuiTestApplication.h"

namespace {

// Runs `act` on the filter's dialog once it is shown modally; the dialog must close.
template <class Form> void WhenShown(std::function<void(Form&)> act) {
    // ShowModal blocks until the dialog closes, so the action is queued beforehand and runs from
    // the dialog's own event loop. WhenShown must therefore come before ShowModal. `act` is
    // captured by value because WhenShown has returned by the time the timer fires.
    QTimer::singleShot(0, [act] {
        // The timer may fire before the dialog is up, so events are processed until a modal widget
        // exists.
        RunEventsUntil([] { return QApplication::activeModalWidget() != nullptr; });
        auto* form = dynamic_cast<Form*>(QApplication::activeModalWidget());
        if (form == nullptr) {
            ADD_FAILURE() << "no dialog of the expected class";
            // A dialog of another class is closed here, as otherwise ShowModal would not return
            // and the test would hang instead of failing.
            if (QWidget* other = QApplication::activeModalWidget()) {
                other->close();
            }
            return;
        }
        // The action has to end by pressing a button. Checks inside it should be EXPECT, not
        // ASSERT: a failing ASSERT returns from the action at once and leaves the dialog open.
        act(*form);
    });
}

QString TextOf(const QWidget& form, const char* name) {
    // The lookup goes by Qt object name and searches nested children too, so controls inside group
    // boxes are found.
    const auto* widget = form.findChild<QWidget*>(name);
    if (widget == nullptr) {
        ADD_FAILURE() << "no control " << name;
        return {};
    }
    if (const auto* label = qobject_cast<const QLabel*>(widget)) {
        return label->text();
    }
    // QAbstractButton covers both push buttons and check boxes. The text comes back with its "&"
    // shortcut mark, so expected texts must contain it.
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
        return button->text();
    }
    if (const auto* box = qobject_cast<const QGroupBox*>(widget)) {
        return box->title();
    }
    // What is left is taken to be a line edit; a control of a further class needs its own branch
    // above.
    return qobject_cast<const QLineEdit*>(widget)->text();
}

// A control's object name and the text it should show.
struct Named {
    const char* name;
    const char* text;
};

// Compares the window title and the listed controls only; a control missing from the list goes
// unnoticed. The name is added to the message so that a failure tells which control differs.
void ExpectTexts(const QWidget& form, const char* caption, std::initializer_list<Named> controls) {
    EXPECT_EQ(form.windowTitle(), caption);
    for (const Named& control : controls) {
        EXPECT_EQ(TextOf(form, control.name), control.text) << control.name;
    }
}

TEST(TextExportDialog, ShowsTheSettingsAndReadsThemBackAfterEitherButton) {
    TqvTextExport filter;
    filter.KillEmptyLines = false;
    filter.UsePseudographic = true;
    // Two different scales show the number format: 1.5 appears with a decimal comma as "1,5", and
    // 2 without decimals as "2".
    filter.ScaleX = 1.5;
    filter.ScaleY = 2;
    WhenShown<TqvTXTExportForm>([](TqvTXTExportForm& form) {
        ExpectTexts(form, "TXT export options",
                    {{"CB1", "&Kill empty lines"},
                     {"CB2", "Convert to &DOS"},
                     {"CB3", "Export &frames"},
                     {"CB4", "Use DOS &pseudographic"},
                     {"CB5", "Insert page &breaks"},
                     {"Label1", "Scaling factor"},
                     {"Label2", "X"},
                     {"E1", "1,5"},
                     {"Label3", "Y"},
                     {"E2", "2"},
                     {"Button1", "OK"},
                     {"Button2", "Cancel"}});
        EXPECT_FALSE(form.CB1->isChecked());
        EXPECT_FALSE(form.CB2->isChecked());
        EXPECT_TRUE(form.CB4->isChecked());
        EXPECT_TRUE(form.CB5->isChecked());
        // CB4 follows CB3: it is enabled only while frames are on, yet keeps its check mark while
        // disabled.
        EXPECT_FALSE(form.CB4->isEnabled()) << "frames are off";
        form.CB3->click();
        EXPECT_TRUE(form.CB4->isEnabled());
        form.CB3->click();
        EXPECT_FALSE(form.CB4->isEnabled());
        // This third click leaves frames on, which the ExportFrames check below relies on. CB4
        // itself is never clicked, so UsePseudographic must come back as it was set.
        form.CB3->click();
        form.CB1->click();
        form.CB5->click();
        // The decimal point is accepted as well as the comma. Text that is no number gives a scale
        // of 1, not the previous value, which was 2.
        form.E1->setText("2.5");
        form.E2->setText("abc");
        form.Button1->click();
    });
    EXPECT_EQ(filter.ShowModal(), mrOk);
    EXPECT_EQ(filter.ScaleX, 2.5);
    EXPECT_EQ(filter.ScaleY, 1.0) << "no number";
    EXPECT_TRUE(filter.KillEmptyLines);
    EXPECT_TRUE(filter.ExportFrames);
    EXPECT_TRUE(filter.UsePseudographic);
    EXPECT_FALSE(filter.PageBreaks);

    // The second run starts from what the first one stored: frames are now on, so CB4 is enabled
    // from the start. It ends with Cancel, and the edits must reach the filter all the same.
    WhenShown<TqvTXTExportForm>([](TqvTXTExportForm& form) {
        EXPECT_TRUE(form.CB4->isEnabled());
        // Zero parses but is replaced by 1, while " 0,25 " is read as 0.25 despite the spaces and
        // the comma.
        form.E1->setText("0");
        form.E2->setText(" 0,25 ");
        form.CB2->click();
        form.Button2->click();
    });
    EXPECT_EQ(filter.ShowModal(), mrCancel);
    EXPECT_EQ(filter.ScaleX, 1.0) << "no usable scale";
    EXPECT_EQ(filter.ScaleY, 0.25);
    EXPECT_TRUE(filter.ConvertToOEM);
}

TEST(TextExportDialog, WithoutShowDialogNothingIsShown) {
    TqvTextExport text;
    TqvCSVExport csv;
    TqvHTMExport htm;
    TqvRTFExport rtf;
    for (TqvExportFilter* filter :
         std::initializer_list<TqvExportFilter*>{&text, &csv, &htm, &rtf}) {
        // The dialog is on by default. No action is queued with WhenShown here, so a dialog that
        // appeared against expectation would stay open and block the test.
        EXPECT_TRUE(filter->ShowDialog);
        filter->ShowDialog = false;
        EXPECT_EQ(filter->ShowModal(), mrOk);
    }
}

TEST(CSVExportDialog, TheDelimiterIsTheFirstCharacterOfUsableText) {
    TqvCSVExport filter;
    WhenShown<TqvCSVExportForm>([](TqvCSVExportForm& form) {
        ExpectTexts(form, "CSV export options",
                    {{"CB1", "&Kill empty lines"},
                     {"CB2", "Convert to &DOS"},
                     {"Label1", "Scaling factor"},
                     {"E1", "1"},
                     {"E2", "1"},
                     {"Label4", "&CSV delimiter"},
                     {"E3", ";"},
                     {"Button1", "OK"},
                     {"Button2", "Cancel"}});
        // The buddy link is what makes the "&" shortcut of the label move the focus to the
        // delimiter edit.
        EXPECT_EQ(form.Label4->buddy(), form.E3);
        EXPECT_TRUE(form.CB1->isChecked());
        form.Button1->click();
    });
    EXPECT_EQ(filter.ShowModal(), mrOk);
    // The cases share one filter and depend on their order. "|x" stores '|', and the empty text
    // and the quote that follow are not usable, so they must leave that '|' in place; the tab then
    // replaces it.
    struct Case {
        const char* typed;
        char delimiter;
    } cases[] = {{",", ','}, {"|x", '|'}, {"", '|'}, {"\"", '|'}, {"\t", '\t'}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Capturing `c` by reference works because ShowModal runs the action before this iteration
        // ends.
        WhenShown<TqvCSVExportForm>([&c](TqvCSVExportForm& form) {
            form.E3->setText(c.typed);
            form.E1->setText("3");
            // Cancel is pressed in each case, so the checks below also show that the delimiter and
            // the scale are read back after it.
            form.Button2->click();
        });
        EXPECT_EQ(filter.ShowModal(), mrCancel);
        EXPECT_EQ(filter.Delimiter, c.delimiter);
        EXPECT_EQ(filter.ScaleX, 3.0);
    }
}

TEST(HTMExportDialog, HasOnlyTheVerticalScale) {
    TqvHTMExport filter;
    filter.ScaleY = 0.5;
    WhenShown<TqvHTMExportForm>([](TqvHTMExportForm& form) {
        ExpectTexts(form, "HTML export options",
                    {{"CB1", "&Kill empty lines"},
                     {"CB2", "Export &pictures"},
                     {"Label1", "Scaling factor"},
                     {"Label3", "Y"},
                     {"E2", "0,5"},
                     {"Button1", "OK"},
                     {"Button2", "Cancel"}});
        // The lookup is made directly because TextOf would report the missing edit as a failure.
        EXPECT_EQ(form.findChild<QLineEdit*>("E1"), nullptr);
        EXPECT_FALSE(form.CB2->isChecked());
        // Each click inverts the state shown: pictures go from off to on, and the removal of empty
        // lines ends up off.
        form.CB2->click();
        form.CB1->click();
        form.E2->setText("4");
        form.Button1->click();
    });
    EXPECT_EQ(filter.ShowModal(), mrOk);
    EXPECT_EQ(filter.ScaleY, 4.0);
    EXPECT_TRUE(filter.ExportPictures);
    EXPECT_FALSE(filter.KillEmptyLines);
}

TEST(RTFExportDialog, ShowsAndReadsItsFourOptionsAndTheScales) {
    TqvRTFExport filter;
    WhenShown<TqvRTFExportForm>([](TqvRTFExportForm& form) {
        ExpectTexts(form, "RTF export options",
                    {{"CB1", "&Kill empty lines"},
                     {"CB2", "Export &pictures"},
                     {"CB3", "Convert to &table"},
                     {"CB5", "Insert page &breaks"},
                     {"Label1", "Scaling factor"},
                     {"E1", "1,3"},
                     {"E2", "1"},
                     {"Button1", "OK"},
                     {"Button2", "Cancel"}});
        EXPECT_TRUE(form.CB1->isChecked());
        EXPECT_FALSE(form.CB2->isChecked());
        EXPECT_FALSE(form.CB3->isChecked());
        EXPECT_TRUE(form.CB5->isChecked());
        form.CB2->click();
        form.CB3->click();
        form.CB5->click();
        // "1e3" is understood as 1000 and then rejected for its size. The result is 1, not the 1.3
        // that the dialog showed.
        form.E1->setText("1e3");
        form.E2->setText("0.75");
        form.Button1->click();
    });
    EXPECT_EQ(filter.ShowModal(), mrOk);
    EXPECT_EQ(filter.ScaleX, 1.0) << "1000 is out of range";
    EXPECT_EQ(filter.ScaleY, 0.75);
    EXPECT_TRUE(filter.ExportBitmaps);
    EXPECT_TRUE(filter.ConvertToTable);
    EXPECT_FALSE(filter.PageBreaks);
    // CB1 was left alone, so this checks that an untouched option survives the round trip.
    EXPECT_TRUE(filter.KillEmptyLines);
}

// Gives each test a new TqvRtfAdvExport with its default settings, and a way to fill in the
// dialog. Unlike the text export dialog, this one takes scales in percent and refuses bad input
// with an exception.
class GridExportDialogTest : public ::testing::Test {
protected:
    // Types into the dialog's edits (nullptr: left as shown) and presses OK.
    static void TypeAndConfirm(const char* scaleX, const char* scaleY, const char* top,
                               const char* left, const char* range) {
        // The pointers are copied because the action runs after this function has returned; the
        // texts they point to must last until then, as string literals do.
        WhenShown<TqvRtfExpSet>([=](TqvRtfExpSet& form) {
            const std::pair<QLineEdit*, const char*> edits[] = {{form.E_ScaleX, scaleX},
                                                                {form.E_ScaleY, scaleY},
                                                                {form.E_TMargin, top},
                                                                {form.E_LMargin, left},
                                                                {form.E_Range, range}};
            for (const auto& [edit, text] : edits) {
                // nullptr leaves an edit as shown, whereas "" would empty it.
                if (text != nullptr) {
                    edit->setText(text);
                }
            }
            form.OK->click();
        });
    }

    TqvRtfAdvExport filter;
};

TEST_F(GridExportDialogTest, ShowsItsTextsAndTheScalesInPercent) {
    // 0.29 is chosen because 0.29 * 100 is slightly below 29 in floating point: cutting off the
    // decimals would show 28. Dividing 29 by 100 gives exactly 0.29 again, so the check for
    // equality below can hold.
    filter.ScaleX = 0.29;
    WhenShown<TqvRtfExpSet>([](TqvRtfExpSet& form) {
        ExpectTexts(form, "Export to RTF",
                    {{"GroupPageSettings", " Page properties "},
                     {"TopM", "Top margin"},
                     {"E_TMargin", "0"},
                     {"LeftM", "Left margin"},
                     {"E_LMargin", "0"},
                     {"ScX", "Scale on X"},
                     {"E_ScaleX", "29"},
                     {"ScY", "Scale on Y"},
                     {"E_ScaleY", "100"},
                     {"GroupPageRange", "Page range"},
                     {"Pages", "&Pages:"},
                     {"E_Range", ""},
                     {"Descr", "Enter page numbers and/or page ranges, separated by commas. "
                               "For example, 1,3,5-12"},
                     {"GroupCellProp", " Quality settings "},
                     {"CB_PageBreaks", "Page breaks"},
                     {"CB_Pictures", "Pictures"},
                     {"OK", "OK"},
                     {"Cancel", "Cancel"}});
        EXPECT_TRUE(form.Descr->wordWrap());
        EXPECT_TRUE(form.CB_PageBreaks->isChecked());
        EXPECT_TRUE(form.CB_Pictures->isChecked());
        EXPECT_EQ(form.focusWidget(), form.OK);
        form.Cancel->click();
    });
    EXPECT_EQ(filter.ShowModal(), mrCancel);
    EXPECT_EQ(filter.ScaleX, 0.29) << "the percent shown is read back unchanged";
}

TEST_F(GridExportDialogTest, ReadsScalesMarginsPagesAndTheTwoOptions) {
    WhenShown<TqvRtfExpSet>([](TqvRtfExpSet& form) {
        // Scales are percentages, so 150 becomes 1.5 and " 75 " becomes 0.75. Margins are taken as
        // typed, with a decimal comma allowed.
        form.E_ScaleX->setText("150");
        form.E_ScaleY->setText(" 75 ");
        form.E_TMargin->setText("1,5");
        form.E_LMargin->setText("2");
        // Spaces around the dash are accepted; the range selects page 3 and leaves out page 1.
        form.E_Range->setText("2 - 3");
        form.CB_PageBreaks->click();
        form.CB_Pictures->click();
        form.OK->click();
    });
    EXPECT_EQ(filter.ShowModal(), mrOk);
    EXPECT_EQ(filter.ScaleX, 1.5);
    EXPECT_EQ(filter.ScaleY, 0.75);
    EXPECT_EQ(filter.TopMargin, 1.5);
    EXPECT_EQ(filter.LeftMargin, 2.0);
    EXPECT_FALSE(filter.PageList.Selected(1));
    EXPECT_TRUE(filter.PageList.Selected(3));
    EXPECT_FALSE(filter.PageBreaks);
    EXPECT_FALSE(filter.ExportPictures);

    // The page list from the dialog must not linger: without a dialog, page 1 is selected again
    // although "2 - 3" was typed before.
    filter.ShowDialog = false;
    EXPECT_EQ(filter.ShowModal(), mrOk);
    EXPECT_TRUE(filter.PageList.Selected(1)) << "all pages without a dialog";
}

TEST_F(GridExportDialogTest, ABadNumberRaisesTheConversionErrorAndChangesNothing) {
    // Each case spoils one field. A scale must be a whole percentage, so "1,5" is refused here
    // though a margin accepts it; "0" and "10001" are numbers but out of range.
    struct Case {
        const char* scaleX;
        const char* top;
        const char* range;
    } cases[] = {
        {"abc", nullptr, nullptr}, {"0", nullptr, nullptr}, {"10001", nullptr, nullptr},
        {"1,5", nullptr, nullptr}, {nullptr, "a", nullptr}, {nullptr, nullptr, "1-x"},
    };
    for (const Case& c : cases) {
        // Null pointers are replaced by "" because a std::string must not be built from a null
        // pointer.
        SCOPED_TRACE(std::string(c.scaleX ? c.scaleX : "") + (c.top ? c.top : "") +
                     (c.range ? c.range : ""));
        filter.PageList.SetText("4");
        // The vertical scale "50" is valid in each case. If values were stored one by one as they
        // are read, ScaleY could become 0.5 before the bad field is reached; it has to stay 1.
        TypeAndConfirm(c.scaleX, "50", c.top, nullptr, c.range);
        EXPECT_THROW(filter.ShowModal(), EConvertError);
        EXPECT_EQ(filter.ScaleY, 1.0);
        EXPECT_EQ(filter.TopMargin, 0.0);
        // The list set to "4" above must survive: page 4 is still selected and page 1 is not.
        EXPECT_FALSE(filter.PageList.Selected(1));
        EXPECT_TRUE(filter.PageList.Selected(4));
    }
}

// An image export of another format than JPEG.
class TBitmapExport : public TqvImgFltExport {
public:
    // These tests only show the dialog and never export an image, so there is nothing to save.
    void SaveBitmap() override {}
};

TEST(ImageExportDialog, ShowsItsTextsAndTheSettings) {
    TqvJPEGExport filter;
    filter.Quality = 75;
    filter.Monochrome = true;
    WhenShown<TqvImgFltSet>([](TqvImgFltSet& form) {
        ExpectTexts(form, "Export to picture",
                    {{"GroupPageRange", "Page range"},
                     {"Label7", "&Pages:"},
                     {"E_Range", ""},
                     {"Label1", "Enter page numbers and/or page ranges, separated by commas. "
                                "For example, 1,3,5-12"},
                     {"GroupBox1", "Image settings"},
                     {"Label2", "Quality (for JPEG)"},
                     {"Quality", "75"},
                     {"CropPage", "Crop pages"},
                     {"Mono", "Monochrome"},
                     {"OK", "OK"},
                     {"Cancel", "Cancel"}});
        EXPECT_TRUE(form.Quality->isEnabled());
        EXPECT_TRUE(form.CropPage->isChecked());
        EXPECT_TRUE(form.Mono->isChecked());
        EXPECT_EQ(form.focusWidget(), form.OK);
        form.Cancel->click();
    });
    EXPECT_EQ(filter.ShowModal(), mrCancel);

    // The same dialog serves a filter that is not the JPEG one, and then the quality edit must be
    // disabled.
    TBitmapExport other;
    WhenShown<TqvImgFltSet>([](TqvImgFltSet& form) {
        EXPECT_FALSE(form.Quality->isEnabled()) << "the quality is JPEG's";
        form.OK->click();
    });
    EXPECT_EQ(other.ShowModal(), mrOk);
}

TEST(ImageExportDialog, ReadsTheSettingsBackAfterEitherButton) {
    // Both buttons must give the same settings; only the result of ShowModal differs. Each pass
    // takes a new filter, so that the second does not start from the values of the first.
    for (const bool ok : {true, false}) {
        SCOPED_TRACE(ok);
        TqvJPEGExport filter;
        WhenShown<TqvImgFltSet>([ok](TqvImgFltSet& form) {
            form.Quality->setText(" 40 ");
            form.CropPage->click();
            form.Mono->click();
            form.E_Range->setText("2 - 3");
            (ok ? form.OK : form.Cancel)->click();
        });
        EXPECT_EQ(filter.ShowModal(), ok ? mrOk : mrCancel);
        EXPECT_EQ(filter.Quality, 40);
        EXPECT_FALSE(filter.CropImages);
        EXPECT_TRUE(filter.Monochrome);
        EXPECT_FALSE(filter.PageList.Selected(1));
        EXPECT_TRUE(filter.PageList.Selected(3));

        // Skipping the dialog resets the page selection only; the quality of 40 read earlier
        // stays.
        filter.ShowDialog = false;
        EXPECT_EQ(filter.ShowModal(), mrOk);
        EXPECT_TRUE(filter.PageList.Selected(1)) << "every page without a dialog";
        EXPECT_EQ(filter.Quality, 40);
    }
}

TEST(ImageExportDialog, AQualityOrRangeThatIsNoNumberRaisesAndChangesNothing) {
    // The first three qualities are not whole numbers. The last two cases pair a valid 80 with a
    // bad range: the quality must still be 90 afterwards, so nothing may be stored until both
    // texts have been read.
    struct Case {
        const char* quality;
        const char* range;
    } cases[] = {{"high", ""}, {"", ""}, {"9.5", ""}, {"80", "1-x"}, {"80", "-3"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.quality) + "|" + c.range);
        TqvJPEGExport filter;
        filter.PageList.SetText("4");
        WhenShown<TqvImgFltSet>([&c](TqvImgFltSet& form) {
            form.Quality->setText(c.quality);
            // This click is valid input too, and CropImages must nevertheless stay on when the
            // exception is raised.
            form.CropPage->click();
            form.E_Range->setText(c.range);
            form.OK->click();
        });
        EXPECT_THROW(filter.ShowModal(), EConvertError);
        EXPECT_EQ(filter.Quality, 90);
        EXPECT_TRUE(filter.CropImages);
        EXPECT_FALSE(filter.PageList.Selected(1));
        EXPECT_TRUE(filter.PageList.Selected(4));
    }
}

} // namespace
