// The date picker: a date typed whole over the selected text, with real key events, taken
// or refused visibly; editing a section as before.
#include "platform/gui/DateTimePicker.h"

#include <QLineEdit>
#include <QTest>
#include <QToolTip>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "tests/support/gui/GuiTestApplication.h"

namespace {

// A window with the picker at 1 January 2008 and a field after it to take the focus.
class PickerWindow {
public:
    // The window is the picker's Qt parent and deletes it, so the plain pointer needs no cleanup.
    PickerWindow() : picker(new TDateTimePicker(QDate(2008, 1, 1), &window)) {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(picker);
        layout->addWidget(new QLineEdit(&window));
        window.show();
        // A field gets the keyboard focus only in an active window, so this wait must come before
        // setFocus.
        EXPECT_TRUE(WaitForWindowActive(&window));
        picker->setFocus();
    }

    // Has to stay before `picker`: members are built in this order, and the picker is created with
    // this window's address.
    QWidget window;
    TDateTimePicker* picker;
};

// The tip shown, or "" when none shows.
std::string Tip() {
    return QToolTip::isVisible() ? QToolTip::text().toStdString() : std::string();
}

} // namespace

// A date is taken at the fourth digit of its year, with or without leading zeros. An impossible
// one such as 31.02.2010 is refused at that same moment, and an unfinished one when Tab or Enter
// ends it. A refusal restores the old date and shows a tip; Escape restores it silently.
TEST(DateTimePicker, ADateTypedOverTheSelectionIsTakenWholeOrRefusedVisibly) {
    struct Case {
        const char* keys; // \b Backspace, \t Tab, \r Enter, \x1b Escape
        const char* shown;
        const char* tip;
    } cases[] = {
        {"12.12.2010", "12.12.2010", ""},
        {"1.2.2011", "01.02.2011", ""},
        {"12.13\b2.2010", "12.12.2010", ""},
        {"1.1.2008", "01.01.2008", ""},
        {"29.02.2012", "29.02.2012", ""},
        {"12.12.20\x1b", "01.01.2008", ""},
        {"31.02.2010", "01.01.2008", "'31.02.2010' is not a valid date"},
        {"12.12.20\t", "01.01.2008", "'12.12.20' is not a valid date"},
        {"12.1\r", "01.01.2008", "'12.1' is not a valid date"},
        {"00.01.2010", "01.01.2008", "'00.01.2010' is not a valid date"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        // A new window for each case, so every case starts from 1 January 2008.
        PickerWindow w;
        QTest::keyClick(w.picker, Qt::Key_A, Qt::ControlModifier);
        // Typing a whole date depends on all the text being selected first.
        ASSERT_EQ(w.picker->findChild<QLineEdit*>()->selectedText(), "01.01.2008");
        QTest::keyClicks(w.picker, QString::fromLatin1(c.keys));
        EXPECT_FALSE(w.picker->Typing());
        EXPECT_EQ(w.picker->text().toStdString(), c.shown);
        EXPECT_EQ(w.picker->date().toString("dd.MM.yyyy").toStdString(), c.shown);
        EXPECT_EQ(Tip(), c.tip);
        // A tip left up would be read as the next case's.
        QToolTip::hideText();
    }
}

TEST(DateTimePicker, TypingShowsWhatIsTypedUntilTheDateIsWhole) {
    PickerWindow w;
    QTest::keyClick(w.picker, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(w.picker, "12.12.2");
    EXPECT_TRUE(w.picker->Typing());
    // The raw text stays as typed while the date keeps its old value, so text and date differ for
    // a time.
    EXPECT_EQ(w.picker->text(), "12.12.2");
    EXPECT_EQ(w.picker->date(), QDate(2008, 1, 1)) << "nothing taken yet";
    QTest::keyClicks(w.picker, "010");
    EXPECT_FALSE(w.picker->Typing());
    EXPECT_EQ(w.picker->date(), QDate(2010, 12, 12));
    // The taken date is selected again, so another one can be typed over it directly.
    EXPECT_EQ(w.picker->findChild<QLineEdit*>()->selectedText(), "12.12.2010");
}

TEST(DateTimePicker, ASectionIsEditedAsInAnyDateEdit) {
    PickerWindow w;
    w.picker->setSelectedSection(QDateTimeEdit::MonthSection);
    QTest::keyClick(w.picker, Qt::Key_Up);
    EXPECT_EQ(w.picker->date(), QDate(2008, 2, 1));
    w.picker->setSelectedSection(QDateTimeEdit::DaySection);
    // Only the day is selected, so the digits go to that section and do not start a whole date.
    QTest::keyClicks(w.picker, "15");
    EXPECT_FALSE(w.picker->Typing());
    EXPECT_EQ(w.picker->date(), QDate(2008, 2, 15));
}
