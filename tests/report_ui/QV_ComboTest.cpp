// The flat combo box: its parts' places, the drop-down list's size, place and scrolling,
// choosing items by mouse and keys, and the frame and button as painted.
#include "report_ui/QV_Combo.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QListView>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

#include "platform/gui/FontFaces.h"
#include "tests/report_ui/ReportUiTestSupport.h"
#include "tests/support/gui/GuiTestApplication.h"

namespace {

// Drives the combo box in a real, exposed window, since where its list opens is measured in screen
// coordinates. The fixture puts an empty combo at (10, 20) in that window. A test fills it, opens
// the list through code, mouse or keys, and then reads back the geometry, the selection, the
// handlers called or the rendered pixels. Input aimed at an open list goes to the view inside the
// list's own window, not to the combo. Loops reuse one combo, so a case must close the list before
// the next one starts.
class ComboBoxTest : public ::testing::Test {
protected:
    ComboBoxTest() {
        m_window.setGeometry(100, 100, 300, 200);
        m_combo.SetParent(&m_window);
        m_combo.SetLeft(10);
        m_combo.SetTop(20);
        m_window.show();
        // A constructor cannot use the ASSERT macros, as they return a value-less result from the
        // function, so a failed exposure is recorded and the test still runs.
        EXPECT_TRUE(WaitForWindowExposed(&m_window));
    }

    // Appends and does not clear: a second call numbers again from "item 0" behind the old items,
    // which is why the size table empties the list before each case.
    void Fill(int count) {
        for (int i = 0; i < count; ++i) {
            m_combo.Items().Add("item " + std::to_string(i));
        }
    }
    // The view is searched for anew at each call and dereferenced at once, so the list window has
    // to exist and hold a QListView.
    QListView& View() { return *m_combo.ListWindow()->findChild<QListView*>(); }
    // For a window of its own, geometry() is in screen coordinates and can be compared with
    // ComboOnScreen().
    QRect ListGeometry() { return m_combo.ListWindow()->geometry(); }
    QPoint ComboOnScreen() { return m_combo.mapToGlobal(QPoint(0, 0)); }
    QRect Area() { return QGuiApplication::primaryScreen()->availableGeometry(); }

    QWidget m_window;
    // Declared after the window and so destroyed before it. A QWidget deletes the children it
    // still has, which would be fatal for a member that was never allocated with new.
    TqvComboBox m_combo{nullptr};
};

} // namespace

TEST_F(ComboBoxTest, ItsPartsFollowTheFont) {
    const int textHeight = FontFaceOf(m_combo.Font())->Height();
    EXPECT_EQ(m_combo.ItemHeight(), textHeight);
    EXPECT_EQ(m_combo.Width(), 100);
    // The edit starts 3 pixels down and is the text height plus 2, which leaves 3 pixels below it:
    // 3 + (textHeight + 2) + 3.
    EXPECT_EQ(m_combo.Height(), textHeight + 8);
    EXPECT_EQ(m_combo.ButtonWidth(), 11);
    EXPECT_EQ(m_combo.EditOffset(), 0);
    // Across, the edit gets what the 11 pixel button and 7 pixels of frame and gaps leave: 100 -
    // 11 - 7 = 82.
    EXPECT_EQ(m_combo.Edit()->geometry(), QRect(3, 3, 100 - 11 - 7, textHeight + 2));

    TFont font = m_combo.Font();
    font.SetSize(16);
    m_combo.SetFont(font);
    const int bigger = FontFaceOf(font)->Height();
    // Guards the checks below: with equal heights they would pass even if the combo ignored the
    // new font.
    EXPECT_GT(bigger, textHeight);
    EXPECT_EQ(m_combo.ItemHeight(), bigger);
    EXPECT_EQ(m_combo.Height(), bigger + 8);
    // The width stays 82 because only heights depend on the font.
    EXPECT_EQ(m_combo.Edit()->geometry(), QRect(3, 3, 82, bigger + 2));

    EXPECT_FALSE(m_combo.Edit()->isReadOnly());
    m_combo.SetReadOnly(true);
    EXPECT_TRUE(m_combo.ReadOnly());
    EXPECT_TRUE(m_combo.Edit()->isReadOnly());
}

// The number of rows is the smaller of item count and drop-down count, but at least one, and the
// edge adds 4 pixels. So 20 items with a count of 8 give 8 * h + 4, while no items, or a count of
// 0, still give h + 4.
TEST_F(ComboBoxTest, TheListOpensBelowAsHighAsItsItems) {
    const int h = m_combo.ItemHeight();
    struct Case {
        int items;
        int dropDownCount;
        int height;
    } cases[] = {
        {0, 8, h + 4}, {3, 8, 3 * h + 4}, {20, 8, 8 * h + 4}, {20, 0, h + 4}, {1, 1, h + 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.items << " items, " << c.dropDownCount);
        m_combo.Items().Clear();
        Fill(c.items);
        m_combo.SetDropDownCount(c.dropDownCount);
        m_combo.SetDroppedDown(true);
        ASSERT_TRUE(m_combo.ListWindow()->isVisible());
        const QPoint corner = ComboOnScreen();
        // The list touches the combo's lower side and is one pixel narrower than the combo, 99
        // against 100.
        EXPECT_EQ(ListGeometry(), QRect(corner.x(), corner.y() + m_combo.Height(), 99, c.height));
        EXPECT_FALSE(m_combo.ListUpwards());
        m_combo.SetDroppedDown(false);
        EXPECT_FALSE(m_combo.ListWindow()->isVisible());
    }
}

TEST_F(ComboBoxTest, NearTheScreensBottomTheListOpensAbove) {
    Fill(5);
    const QRect area = Area();
    // The combo sits 20 pixels down in the window, so this leaves its lower side 10 pixels above
    // the end of the usable screen area, too little for five rows. The window must really have
    // moved before the list opens, hence the ASSERT.
    ASSERT_TRUE(
        MoveWindow(m_window, QPoint(m_window.x(), area.bottom() - 20 - m_combo.Height() - 10)));
    m_combo.SetDroppedDown(true);
    const int height = 5 * m_combo.ItemHeight() + 4;
    EXPECT_TRUE(m_combo.ListUpwards());
    // Opening upwards leaves a gap of 2 pixels between list and combo; opening downwards leaves
    // none.
    EXPECT_EQ(ListGeometry(),
              QRect(ComboOnScreen().x(), ComboOnScreen().y() - height - 2, 99, height));
}

TEST_F(ComboBoxTest, TheListScrollsToTheSelectionOnlyBeyondItsFirstPage) {
    Fill(30);
    struct Case {
        int itemIndex;
        int top;
    } cases[] = {{-1, 0}, {5, 0}, {7, 0}, {8, 1}, {9, 9}, {20, 20}, {29, 22}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.itemIndex);
        m_combo.SetItemIndex(c.itemIndex);
        m_combo.SetDroppedDown(true);
        EXPECT_EQ(m_combo.ListItemIndex(), c.itemIndex);
        EXPECT_EQ(m_combo.ListTopIndex(), c.top);
        m_combo.SetDroppedDown(false);
    }
}

TEST_F(ComboBoxTest, ChoosingInTheListSetsTheItem) {
    Fill(10);
    std::vector<std::string> events;
    // Recording the text inside the handler proves that the new item is already in place when
    // OnClick runs.
    m_combo.OnClick = [&](TObject*) { events.push_back("click " + m_combo.Text()); };
    m_combo.OnChange = [&](TObject*) { events.push_back("change"); };
    m_combo.OnCloseUp = [&](TObject*) { events.push_back("closeup"); };
    m_combo.OnDropDown = [&](TObject*) { events.push_back("dropdown"); };

    m_combo.SetItemIndex(3);
    // The button covers x 87 to 97 in a combo 100 wide, so a click at 92 hits it and not the edit.
    QTest::mouseClick(&m_combo, Qt::LeftButton, {}, QPoint(m_combo.Width() - 8, 8));
    ASSERT_TRUE(m_combo.DroppedDown());
    QTest::keyClick(&View(), Qt::Key_Down);
    QTest::keyClick(&View(), Qt::Key_Return);
    EXPECT_FALSE(m_combo.DroppedDown());
    EXPECT_EQ(m_combo.ItemIndex(), 4);
    EXPECT_EQ(m_combo.Text(), "item 4");
    // The order counts as much as the content: choosing reports the click, then the change, and
    // the closing last.
    EXPECT_EQ(events, (std::vector<std::string>{"dropdown", "click item 4", "change", "closeup"}));

    events.clear();
    m_combo.SetDroppedDown(true);
    QTest::keyClick(&View(), Qt::Key_Down);
    QTest::keyClick(&View(), Qt::Key_Escape);
    // Down moved only the list's own row; Escape drops it, so neither a click nor a change is
    // reported.
    EXPECT_EQ(m_combo.ItemIndex(), 4);
    EXPECT_EQ(events, (std::vector<std::string>{"dropdown", "closeup"}));

    events.clear();
    m_combo.SetDroppedDown(true);
    // Ten items with item 4 chosen open at the top, so row 7 is on the first page and its
    // rectangle can be clicked.
    QRect item = View().visualRect(View().model()->index(7, 0));
    QTest::mouseClick(View().viewport(), Qt::LeftButton, {}, item.center());
    EXPECT_EQ(m_combo.ItemIndex(), 7);
    EXPECT_EQ(events, (std::vector<std::string>{"dropdown", "click item 7", "change", "closeup"}));

    // Closed from outside, as a click elsewhere does.
    events.clear();
    m_combo.SetDroppedDown(true);
    m_combo.ListWindow()->close();
    EXPECT_FALSE(m_combo.DroppedDown());
    EXPECT_EQ(events, (std::vector<std::string>{"dropdown", "closeup"}));
}

TEST_F(ComboBoxTest, KeysInTheEditStepThroughTheItems) {
    Fill(3);
    int clicks = 0;
    m_combo.OnClick = [&](TObject*) { ++clicks; };
    // The steps build on each other and must keep their order. Nothing is chosen at first, so the
    // first Down lands on 0. At either end the index stays and OnClick is not called: the fourth
    // Down leaves 2 and 3 clicks.
    struct Step {
        Qt::Key key;
        int itemIndex;
        int clicks;
    } steps[] = {{Qt::Key_Down, 0, 1}, {Qt::Key_Down, 1, 2}, {Qt::Key_Down, 2, 3},
                 {Qt::Key_Down, 2, 3}, {Qt::Key_Up, 1, 4},   {Qt::Key_Up, 0, 5},
                 {Qt::Key_Up, 0, 5}};
    for (const Step& step : steps) {
        QTest::keyClick(m_combo.Edit(), step.key);
        EXPECT_EQ(m_combo.ItemIndex(), step.itemIndex);
        EXPECT_EQ(clicks, step.clicks);
    }
    EXPECT_EQ(m_combo.Text(), "item 0");
    QTest::keyClick(m_combo.Edit(), Qt::Key_Down, Qt::AltModifier);
    EXPECT_TRUE(m_combo.DroppedDown());
    // The open list takes the keys, so F4 is sent to its view.
    QTest::keyClick(&View(), Qt::Key_F4);
    EXPECT_FALSE(m_combo.DroppedDown());
}

TEST_F(ComboBoxTest, ItemsKeepTheSelectionWhenOthersMove) {
    Fill(5);
    m_combo.SetItemIndex(2);
    m_combo.Items().Insert(0, "new");
    EXPECT_EQ(m_combo.ItemIndex(), 3);
    // The chosen item itself moves from 3 to 0 and the index goes with it; the next move shifts
    // two other places and leaves it alone.
    m_combo.Items().Move(3, 0);
    EXPECT_EQ(m_combo.ItemIndex(), 0);
    m_combo.Items().Move(1, 4);
    EXPECT_EQ(m_combo.ItemIndex(), 0);
    m_combo.Items().Delete(0);
    // Deleting the chosen item clears the selection instead of passing it to a neighbour.
    EXPECT_EQ(m_combo.ItemIndex(), -1);
    // Five items are left, so 9 is out of range; it means no selection and is not cut down to the
    // last item.
    m_combo.SetItemIndex(9);
    EXPECT_EQ(m_combo.ItemIndex(), -1);
    EXPECT_EQ(m_combo.Text(), "");
}

TEST_F(ComboBoxTest, TheFrameLightsUpUnderTheMouseWithTheFocusOrTheListOpen) {
    Fill(3);
    const int w = m_combo.Width();
    const int h = m_combo.Height();
    const int buttonLeft = w - 11 - 2;
    // Top left pixel of the arrow when not pressed: x is 5 + 100 - 11 - 4 = 90. Its rows are 5, 3
    // and 1 pixels wide.
    const QPoint arrow(11 / 2 + w - 11 - 4, (h - 4) / 2 + 1);
    struct Look {
        QRgb corner;
        QRgb oppositeCorner;
        QRgb buttonTopLeft;
        QRgb buttonBottomRight;
        int arrowShift;
    };
    const Look flat{Rgb(clBtnFace), Rgb(clBtnFace), Rgb(clWhite), Rgb(clWhite), 0};
    const Look lit{Rgb(clBtnShadow), Rgb(clBtnHighlight), Rgb(clBtnHighlight), Rgb(clBtnShadow), 0};
    const Look pressed{Rgb(clBtnShadow), Rgb(clBtnHighlight), Rgb(clBtnShadow), Rgb(clBtnHighlight),
                       1};
    auto check = [&](const Look& look) {
        QImage image = Render(m_combo);
        EXPECT_EQ(image.pixel(0, 0), look.corner);
        EXPECT_EQ(image.pixel(w - 1, h - 1), look.oppositeCorner);
        EXPECT_EQ(image.pixel(buttonLeft, 2), look.buttonTopLeft);
        EXPECT_EQ(image.pixel(w - 3, h - 3), look.buttonBottomRight);
        // A pressed button moves its arrow one pixel right and down, so all the arrow probes move
        // along.
        QPoint tip = arrow + QPoint(look.arrowShift, look.arrowShift);
        EXPECT_EQ(image.pixel(tip), Rgb(clBlack));
        EXPECT_EQ(image.pixel(tip + QPoint(4, 0)), Rgb(clBlack));
        EXPECT_EQ(image.pixel(tip + QPoint(2, 2)), Rgb(clBlack));
        EXPECT_EQ(image.pixel(tip + QPoint(5, 0)), Rgb(clBtnFace));
        // Counting only within the button keeps any black text in the edit out of the total of
        // nine.
        EXPECT_EQ(CountColor(image, Rgb(clBlack), QRect(buttonLeft, 0, 11, h)), 5 + 3 + 1);
    };
    // The window's activation gave the edit the focus; the mouse may be anywhere.
    m_combo.Edit()->clearFocus();
    SendLeave(m_combo);
    {
        SCOPED_TRACE("flat");
        check(flat);
    }
    {
        SCOPED_TRACE("mouse over");
        SendEnter(m_combo);
        check(lit);
        SendLeave(m_combo);
        check(flat);
    }
    {
        SCOPED_TRACE("edit focused");
        // Sent by hand, the focus events reach the edit at once and do not depend on which window
        // the desktop has active.
        QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
        QCoreApplication::sendEvent(m_combo.Edit(), &in);
        EXPECT_TRUE(m_combo.EditFocused());
        check(lit);
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QCoreApplication::sendEvent(m_combo.Edit(), &out);
        check(flat);
    }
    {
        SCOPED_TRACE("dropped down");
        m_combo.SetDroppedDown(true);
        check(pressed);
        m_combo.SetDroppedDown(false);
    }
    {
        SCOPED_TRACE("disabled");
        m_combo.SetEnabled(false);
        QImage image = Render(m_combo);
        EXPECT_EQ(image.pixel(0, 0), Rgb(clBtnFace));
        EXPECT_EQ(image.pixel(1, 1), Rgb(clBtnFace));
        EXPECT_EQ(image.pixel(2, 2), Rgb(clWhite));
        EXPECT_EQ(image.pixel(w - 3, h - 3), Rgb(clWhite));
        // Disabling takes the frame's light away but leaves the arrow black and unshifted.
        EXPECT_EQ(image.pixel(arrow), Rgb(clBlack));
    }
}

TEST_F(ComboBoxTest, TheListHasARaisedEdge) {
    Fill(4);
    m_combo.SetDroppedDown(true);
    QImage image = Render(*m_combo.ListWindow());
    const int w = image.width();
    const int h = image.height();
    // The edge is two pixels thick on each side, which makes up the 4 added to the list's height.
    // Probing at 5 keeps clear of the corners, where the sides meet.
    EXPECT_EQ(image.pixel(0, 5), Rgb(cl3DLight));
    EXPECT_EQ(image.pixel(1, 5), Rgb(clBtnHighlight));
    EXPECT_EQ(image.pixel(w - 1, 5), Rgb(cl3DDkShadow));
    EXPECT_EQ(image.pixel(w - 2, 5), Rgb(clBtnShadow));
    EXPECT_EQ(image.pixel(5, h - 1), Rgb(cl3DDkShadow));
    // The items start inside the edge; the first is the selection's colour when chosen.
    m_combo.SetListItemIndex(0);
    image = Render(*m_combo.ListWindow());
    EXPECT_EQ(image.pixel(3, 3), Rgb(clHighlight));
    // The second item starts at 2 + ItemHeight(); one pixel further down is surely past the
    // selected row.
    EXPECT_EQ(image.pixel(3, 2 + m_combo.ItemHeight() + 1), Rgb(clWindow));
}
