// The spreadsheet export's options dialog and the export's ShowModal, which fills it from
// the filter and reads every control back.
#include "report_ui/qvOLEExl_Set.h"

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
#include "report_ui/qvOLEExl.h"
#include "tests/support/gui/GuiTestApplication.h"

namespace {

// Runs `act` on the options dialog once it shows modally, while the next call shows it.
void OnDialog(const std::function<void(TqvOLEExcelSet&)>& act) {
    // The zero timer only queues the call, so OnDialog returns before anything is shown and has to
    // stand before ShowModal, whose modal event loop then fires it. The lambda copies `act`,
    // because the parameter may be gone by then; what `act` captures by reference is still alive,
    // as the test body is waiting inside ShowModal.
    QTimer::singleShot(0, [act] {
        auto* dialog = dynamic_cast<TqvOLEExcelSet*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        act(*dialog);
    });
}

// The eleven boxes that Better and Faster set. CB_OpenExcel is left out because neither button may
// touch it. The order matters: the export test below compares the collected states by position.
std::vector<QCheckBox*> QualityBoxes(const TqvOLEExcelSet& d) {
    return {d.CB_Merged,    d.CB_Align,      d.CB_FillColor, d.CB_Borders,
            d.CB_WrapWords, d.CB_FontName,   d.CB_FontSize,  d.CB_FontStyle,
            d.CB_FontColor, d.CB_PageBreaks, d.CB_Pictures};
}

} // namespace

TEST(ExcelOptionsDialog, ShowsTheEngineTextsUnderTheControlsNames) {
    TqvOLEExcelSet dialog(nullptr);
    EXPECT_EQ(dialog.windowTitle(), "Export to Excel");
    struct Case {
        const char* name;
        QString text;
    } cases[] = {
        {"GroupPageSettings", dialog.GroupPageSettings->title()},
        {"TopM", dialog.TopM->text()},
        {"LeftM", dialog.LeftM->text()},
        {"ScX", dialog.ScX->text()},
        {"ScY", dialog.ScY->text()},
        {"GroupPageRange", dialog.GroupPageRange->title()},
        {"Pages", dialog.Pages->text()},
        {"Descr", dialog.Descr->text()},
        {"GroupCellProp", dialog.GroupCellProp->title()},
        {"CB_Merged", dialog.CB_Merged->text()},
        {"CB_Align", dialog.CB_Align->text()},
        {"CB_FillColor", dialog.CB_FillColor->text()},
        {"CB_Borders", dialog.CB_Borders->text()},
        {"CB_WrapWords", dialog.CB_WrapWords->text()},
        {"CB_FontName", dialog.CB_FontName->text()},
        {"CB_FontSize", dialog.CB_FontSize->text()},
        {"CB_FontStyle", dialog.CB_FontStyle->text()},
        {"CB_FontColor", dialog.CB_FontColor->text()},
        {"CB_PageBreaks", dialog.CB_PageBreaks->text()},
        {"CB_Pictures", dialog.CB_Pictures->text()},
        {"Better", dialog.Better->text()},
        {"Faster", dialog.Faster->text()},
        {"CB_OpenExcel", dialog.CB_OpenExcel->text()},
        {"OK", dialog.OK->text()},
        {"Cancel", dialog.Cancel->text()},
    };
    // Paired with `cases` by index, so an entry added to one needs its partner at the same place
    // in the other. The blanks around two of the group titles are part of the text, the & is Qt's
    // shortcut marker, which text() returns too, and the page hint's two literals join into one
    // entry.
    const char* texts[] = {" Page properties ",
                           "Top margin",
                           "Left margin",
                           "Scale on X",
                           "Scale on Y",
                           "Page range",
                           "&Pages:",
                           "Enter page numbers and/or page ranges, separated by commas. For "
                           "example, 1,3,5-12",
                           " Quality settings ",
                           "Merged",
                           "Align",
                           "Fill color",
                           "Borders",
                           "Words wrap",
                           "Font name",
                           "Font size",
                           "Font style",
                           "Font color",
                           "Page breaks",
                           "Pictures",
                           "Better",
                           "Faster",
                           "Open Excel after export",
                           "OK",
                           "Cancel"};
    ASSERT_EQ(std::size(cases), std::size(texts));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(cases[i].text, texts[i]);
        // findChild goes by object name, so this checks the name set on the widget, not the C++
        // member.
        EXPECT_NE(dialog.findChild<QWidget*>(cases[i].name), nullptr);
    }
    for (const char* edit : {"E_TMargin", "E_LMargin", "E_ScaleX", "E_ScaleY", "E_Range"}) {
        EXPECT_NE(dialog.findChild<QLineEdit*>(edit), nullptr) << edit;
    }
}

TEST(ExcelOptionsDialog, BetterChecksEveryQualityBoxAndFasterKeepsOnlyThree) {
    TqvOLEExcelSet dialog(nullptr);
    for (bool open : {false, true}) {
        SCOPED_TRACE(open);
        dialog.CB_OpenExcel->setChecked(open);
        // Only two boxes start checked, so Better has nine to change and Faster then eight to
        // clear; a button that did nothing would fail.
        for (QCheckBox* box : QualityBoxes(dialog)) {
            box->setChecked(box == dialog.CB_FontSize || box == dialog.CB_Pictures);
        }
        dialog.Better->click();
        for (QCheckBox* box : QualityBoxes(dialog)) {
            EXPECT_TRUE(box->isChecked()) << box->objectName().toStdString();
        }
        dialog.Faster->click();
        for (QCheckBox* box : QualityBoxes(dialog)) {
            const bool kept = box == dialog.CB_Merged || box == dialog.CB_WrapWords ||
                              box == dialog.CB_PageBreaks;
            EXPECT_EQ(box->isChecked(), kept) << box->objectName().toStdString();
        }
        EXPECT_EQ(dialog.CB_OpenExcel->isChecked(), open);
    }
}

TEST(ExcelOptionsDialog, TheExportFillsTheDialogAndReadsEveryControlBack) {
    // Cancel is held to the same expectations as OK: the controls are read back into the filter
    // whichever button closes the dialog, and only the return value tells the two apart.
    for (int button : {mrOk, mrCancel}) {
        SCOPED_TRACE(button);
        TqvOLEExcelExport filter;
        filter.CellsAlign = false;
        filter.ScaleX = 1.3;
        // 0.29 * 100 is 28.999999999999996 in a double, so the 29 expected in the field needs
        // rounding; cutting off the fraction would show 28.
        filter.ScaleY = 0.29;
        filter.TopMargin = 1.5;
        filter.LeftMargin = 0;
        std::vector<bool> shown;
        QStringList fields;
        QString focused;
        // Runs inside ShowModal and records the controls before overwriting them, so one pass
        // covers both directions: filter to dialog and dialog to filter.
        OnDialog([&](TqvOLEExcelSet& dialog) {
            focused = dialog.focusWidget() != nullptr ? dialog.focusWidget()->objectName() : "";
            for (QCheckBox* box : QualityBoxes(dialog)) {
                shown.push_back(box->isChecked());
            }
            shown.push_back(dialog.CB_OpenExcel->isChecked());
            fields = {dialog.E_ScaleX->text(), dialog.E_ScaleY->text(), dialog.E_TMargin->text(),
                      dialog.E_LMargin->text(), dialog.E_Range->text()};
            dialog.CB_Merged->setChecked(false);
            dialog.CB_Align->setChecked(true);
            dialog.CB_OpenExcel->setChecked(true);
            dialog.E_ScaleX->setText("150");
            dialog.E_ScaleY->setText("75");
            dialog.E_TMargin->setText("2,25");
            dialog.E_LMargin->setText("-1");
            dialog.E_Range->setText("1, 3, 5-12");
            (button == mrOk ? dialog.OK : dialog.Cancel)->click();
        });
        EXPECT_EQ(filter.ShowModal(), button);
        EXPECT_EQ(focused, "OK");
        // The quality boxes in the order of QualityBoxes, then CB_OpenExcel. The first false is
        // CB_Align, from CellsAlign set above; the last is CB_OpenExcel, which starts off.
        EXPECT_EQ(shown, (std::vector<bool>{true, false, true, true, true, true, true, true, true,
                                            true, true, false}));
        // Scales appear as percentages, 1.3 as 130, and margins with a decimal comma, 1.5 as 1,5.
        // The entries are read back the same way: 150 becomes 1.5 and 2,25 becomes 2.25.
        EXPECT_EQ(fields, (QStringList{"130", "29", "1,5", "0", ""}));
        EXPECT_FALSE(filter.CellsMerged);
        EXPECT_TRUE(filter.CellsAlign);
        EXPECT_TRUE(filter.OpenExcelAfterExport);
        EXPECT_DOUBLE_EQ(filter.ScaleX, 1.5);
        EXPECT_DOUBLE_EQ(filter.ScaleY, 0.75);
        EXPECT_DOUBLE_EQ(filter.TopMargin, 2.25);
        EXPECT_DOUBLE_EQ(filter.LeftMargin, -1);
        // Both ends of a range belong to it: 5-12 selects 5 and 12 but not 13. The blanks after
        // the commas do no harm.
        for (int page : {1, 3, 5, 10, 12}) {
            EXPECT_TRUE(filter.PageSelected(page)) << page;
        }
        for (int page : {2, 4, 13}) {
            EXPECT_FALSE(filter.PageSelected(page)) << page;
        }
    }
}

// The two kinds of number differ: 1,5 is a valid margin but no valid scale, and 1.5 with a point
// is no valid margin. An empty field is an error too, not a zero.
TEST(ExcelOptionsDialog, AFieldThatIsNoNumberStopsTheExportWithAConversionError) {
    struct Case {
        const char* what;
        std::function<void(TqvOLEExcelSet&)> edit;
    } cases[] = {
        {"scale", [](TqvOLEExcelSet& d) { d.E_ScaleX->setText("1,5"); }},
        {"scale", [](TqvOLEExcelSet& d) { d.E_ScaleY->setText(""); }},
        {"margin", [](TqvOLEExcelSet& d) { d.E_TMargin->setText("x"); }},
        {"margin", [](TqvOLEExcelSet& d) { d.E_LMargin->setText("1.5"); }},
        {"range", [](TqvOLEExcelSet& d) { d.E_Range->setText("1-x"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TqvOLEExcelExport filter;
        OnDialog([&](TqvOLEExcelSet& dialog) {
            c.edit(dialog);
            dialog.OK->click();
        });
        EXPECT_THROW(filter.ShowModal(), EConvertError);
    }
}

TEST(ExcelOptionsDialog, AScaleOfZeroIsRefused) {
    TqvOLEExcelExport filter;
    // Zero converts without trouble, unlike the entries of the test above; here it is the value
    // that is refused.
    OnDialog([](TqvOLEExcelSet& dialog) {
        dialog.E_ScaleY->setText("0");
        dialog.OK->click();
    });
    EXPECT_THROW(filter.ShowModal(), Exception);
}

TEST(ExcelOptionsDialog, WithoutTheDialogEveryPageIsExported) {
    TqvOLEExcelExport filter;
    // With no dialog to close, ShowModal returns mrOk by itself, and a page list set before it no
    // longer limits anything: pages 1 and 7 are selected although the list named only 2.
    filter.PageList.SetText("2");
    filter.ShowDialog = false;
    EXPECT_EQ(filter.ShowModal(), mrOk);
    EXPECT_TRUE(filter.PageSelected(1));
    EXPECT_TRUE(filter.PageSelected(7));
}
