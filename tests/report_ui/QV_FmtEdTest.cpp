// The display-format dialog: its texts, the variants of each category, a format word shown
// in the fields, and the word and format text made from them on OK.
#include "report_ui/QV_FmtEd.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "platform/core/AnsiText.h"
#include "platform/gui/Dialogs.h"
#include "report/QV_Locale.h"
#include "tests/support/gui/GuiTestApplication.h"

namespace {

// Reads the items in their order, so that a whole list can be compared at once.
QStringList Rows(const QListWidget& list) {
    QStringList rows;
    for (int i = 0; i < list.count(); ++i) {
        rows << list.item(i)->text();
    }
    return rows;
}

class FormatDialogTest : public ::testing::Test {
protected:
    // Shows the dialog for a format word and format text.
    void Open(std::int32_t format, const std::string& text) {
        // Both values are set before Show because showing the dialog is what fills its fields from
        // them.
        form.Format = format;
        form.FormatStr = text;
        form.Show();
    }

    TqvFmtForm form{nullptr};
};

} // namespace

// The fixture's form is built before any callback is set, so its caption and labels stay empty. A
// second form is needed for the localised texts, as they are fetched while a form is being
// constructed.
TEST_F(FormatDialogTest, ItsCaptionAndLabelsComeOnlyFromALocalisation) {
    EXPECT_EQ(form.windowTitle(), "");
    EXPECT_EQ(form.Label1->text(), "");
    EXPECT_EQ(form.Label2->text(), "");
    EXPECT_EQ(form.Label3->text(), "");
    EXPECT_EQ(form.Button1->text(), "OK");
    EXPECT_EQ(form.Button2->text(), "Cancel");
    for (const char* name : {"CatLB", "TypeLB", "Label1", "DecEdit", "Label2", "SplEdit", "Label3",
                             "FormatEdit", "Button1", "Button2"}) {
        EXPECT_NE(form.findChild<QWidget*>(name), nullptr) << name;
    }

    // The callback receives the text by reference. An id it does not handle keeps the text it came
    // with.
    EngineLocale().OnLocalize = [](int id, std::string& text) {
        switch (id) {
        case 53420:
            text = "Variable formatting";
            break;
        case 53422:
            text = "Decimal digits";
            break;
        case 53423:
            text = "Frac delimiter";
            break;
        case 53424:
            text = "Format";
            break;
        // This id is answered as well, but the OK button is expected to keep its caption.
        case 55000:
            text = Utf8ToAnsi("Да");
            break;
        default:
            break;
        }
    };
    TqvFmtForm localised(nullptr);
    // The locale object is shared, so the callback is removed before it can reach other forms. The
    // texts already fetched stay in the form.
    EngineLocale().OnLocalize = nullptr;
    EXPECT_EQ(localised.windowTitle(), "Variable formatting");
    EXPECT_EQ(localised.Label1->text(), "Decimal digits");
    EXPECT_EQ(localised.Label2->text(), "Frac delimiter");
    EXPECT_EQ(localised.Label3->text(), "Format");
    EXPECT_EQ(localised.Button1->text(), "OK");
}

TEST_F(FormatDialogTest, EachCategoryOffersItsVariantsAndStartsWithTheFirst) {
    Open(0x0204002C, "");
    EXPECT_EQ(Rows(*form.CatLB), (QStringList{"Text", "Number", "Date", "Time", "Boolean"}));
    const QStringList variants[] = {
        {"[None]"},
        {"1234,5", "1234,50", "1 234,5", "1 234,50", "Custom"},
        {"11.15.98", "11.15.1998", "15 nov 1998", "15 november 1998", "Custom"},
        {"02:43:35", "2:43:35", "02:43", "2:43", "Custom"},
        {"0;1", "No;Yes", "_;x", "False;True", "Custom"},
    };
    // The dialog opens on category 2, so the order starts elsewhere and comes back to it last. A
    // list sends no change signal when its current row is set again, so starting with 2 would test
    // nothing.
    for (int category : {1, 0, 4, 3, 2}) {
        SCOPED_TRACE(category);
        form.CatLB->setCurrentRow(category);
        EXPECT_EQ(Rows(*form.TypeLB), variants[category]);
        EXPECT_EQ(form.TypeLB->currentRow(), 0);
    }
}

// From the top, the bytes of the word are category, variant, digits and separator. 0x0102022E is
// category 1, variant 2, two digits and 2E, the point. Digits and separator are shown for numbers
// only, and the format text only for variant 4, "Custom", which is why the "0.00" of the first
// case stays hidden.
TEST_F(FormatDialogTest, ShowsTheWordsCategoryVariantDigitsAndSeparator) {
    struct Case {
        std::int32_t format;
        const char* formatStr;
        int category;
        int variant;
        const char* digits;
        const char* separator;
        const char* formatText;
    } cases[] = {
        {0x0102022E, "0.00", 1, 2, "2", ".", ""},
        {0x0104032C, "#,##0.000", 1, 4, "3", ",", "#,##0.000"},
        {0x0204002C, "dd.mm.yyyy", 2, 4, "", "", "dd.mm.yyyy"},
        {0x0401002C, "Off;On", 4, 1, "", "", ""},
        {0x00000000, "x", 0, 0, "", "", ""},
        // No separator byte shows no character.
        {0x01000000, "", 1, 0, "0", "", ""},
        // A category or variant the dialog does not know shows the first.
        {0x07090000, "", 0, 0, "", "", ""},
        {0x01090000, "", 1, 0, "0", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.format);
        // Hiding the form first makes each Open a new showing, which reads the word again.
        form.hide();
        Open(c.format, c.formatStr);
        EXPECT_EQ(form.CatLB->currentRow(), c.category);
        EXPECT_EQ(form.TypeLB->currentRow(), c.variant);
        EXPECT_EQ(form.DecEdit->text(), c.digits);
        EXPECT_EQ(form.SplEdit->text(), c.separator);
        EXPECT_EQ(form.FormatEdit->text(), c.formatText);
        // Digits and separator belong to category 1, whatever the variant. The format text depends
        // on the variant alone, so it is enabled for a custom date as well as for a custom number.
        const bool number = c.category == 1;
        for (QWidget* field :
             {static_cast<QWidget*>(form.Label1), static_cast<QWidget*>(form.DecEdit),
              static_cast<QWidget*>(form.Label2), static_cast<QWidget*>(form.SplEdit)}) {
            EXPECT_EQ(field->isEnabled(), number) << field->objectName().toStdString();
        }
        EXPECT_EQ(form.Label3->isEnabled(), c.variant == 4);
        EXPECT_EQ(form.FormatEdit->isEnabled(), c.variant == 4);
    }
}

// A field that cannot be used still gives a valid byte: digits that are no number or are negative
// become 0, 300 is held at FF, and a missing separator becomes 2C, the comma. So "text" ends as
// 0x0000002C although it started with two digits and a point. FormatStr changes only for the
// custom variant; the others keep "old".
TEST_F(FormatDialogTest, OKMakesTheWordFromTheFields) {
    struct Case {
        const char* name;
        std::int32_t start;
        int category;
        int variant;
        // Null differs from an empty string here: null leaves what the dialog shows, while ""
        // clears the field.
        const char* digits;    // set when not null
        const char* separator; // set when not null
        const char* formatText;
        std::int32_t format;
        const char* formatStr;
    } cases[] = {
        {"two decimals after a point", 0, 1, 2, "2", ".", nullptr, 0x0102022E, "old"},
        {"a date of its own format", 0, 2, 4, nullptr, nullptr, "dd.mm.yyyy", 0x0204002C,
         "dd.mm.yyyy"},
        {"a boolean variant", 0, 4, 1, nullptr, nullptr, nullptr, 0x0401002C, "old"},
        {"nothing changed", 0x0102022E, 1, 2, nullptr, nullptr, nullptr, 0x0102022E, "old"},
        {"no separator is a comma", 0, 1, 1, "4", "", nullptr, 0x0101042C, "old"},
        {"digits that are no number", 0, 1, 0, "abc", ",", nullptr, 0x0100002C, "old"},
        {"more digits than the word holds", 0, 1, 0, "300", ",", nullptr, 0x0100FF2C, "old"},
        {"negative digits", 0, 1, 0, "-1", ",", nullptr, 0x0100002C, "old"},
        {"a Cyrillic separator", 0, 1, 0, "1", "ж", nullptr, 0x010001E6, "old"},
        {"a number of its own format", 0, 1, 4, "0", ",", "#,##0", 0x0104002C, "#,##0"},
        {"text", 0x0102022E, 0, 0, nullptr, nullptr, nullptr, 0x0000002C, "old"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        form.hide();
        Open(c.start, "old");
        // The category must be set before the variant, because a change of category refills the
        // variant list and selects its first row.
        form.CatLB->setCurrentRow(c.category);
        form.TypeLB->setCurrentRow(c.variant);
        if (c.digits != nullptr) {
            form.DecEdit->setText(QString::fromUtf8(c.digits));
        }
        if (c.separator != nullptr) {
            form.SplEdit->setText(QString::fromUtf8(c.separator));
        }
        if (c.formatText != nullptr) {
            form.FormatEdit->setText(QString::fromUtf8(c.formatText));
        }
        form.Button1->click();
        EXPECT_EQ(form.Format, c.format) << std::hex << form.Format;
        EXPECT_EQ(form.FormatStr, c.formatStr);
        EXPECT_EQ(form.ModalResult(), mrOk);
    }
}

TEST_F(FormatDialogTest, EnteringTheSeparatorSelectsIt) {
    Open(0x0102022E, "");
    form.activateWindow();
    // Focus events reach a field only in the active window, so the test cannot go on without it.
    ASSERT_TRUE(WaitForWindowActive(&form));
    // The focus is put on another field first, so that moving to the separator is a real entry.
    form.DecEdit->setFocus();
    EXPECT_EQ(form.SplEdit->selectedText(), "");
    form.SplEdit->setFocus();
    EXPECT_EQ(form.SplEdit->selectedText(), ".");
}
