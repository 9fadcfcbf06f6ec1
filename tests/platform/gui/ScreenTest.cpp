/*
 * Checks that the cursor kept by Screen and Qt's stack of override cursors stay in step. Each test
 * changes the cursor through Screen or ScopedScreenCursor and reads the result back through
 * Shown(), which asks QApplication and not Screen. Both tests end with no override cursor set,
 * since that stack is shared by the whole process.
 */
#include "platform/gui/Screen.h"

#include <QApplication>
#include <QCursor>
#include <gtest/gtest.h>

namespace {

// The shape the program shows, or -1 when no override cursor is set.
int Shown() {
    const QCursor* cursor = QApplication::overrideCursor();
    return cursor != nullptr ? cursor->shape() : -1;
}

} // namespace

TEST(Screen, CursorScopesNestAndRestoreTheNormalCursor) {
    ASSERT_EQ(Screen->Cursor(), crDefault);
    ASSERT_EQ(Shown(), -1);
    {
        ScopedScreenCursor busy(crHourGlass);
        EXPECT_EQ(Screen->Cursor(), crHourGlass);
        EXPECT_EQ(Shown(), Qt::WaitCursor);
        {
            ScopedScreenCursor hand(crHandPoint);
            EXPECT_EQ(Shown(), Qt::PointingHandCursor);
            {
                // crSQLWait and crHourGlass give the same Qt shape, so the hand between them is
                // what makes entering and leaving this scope visible.
                ScopedScreenCursor sql(crSQLWait);
                EXPECT_EQ(Shown(), Qt::WaitCursor);
            }
            EXPECT_EQ(Shown(), Qt::PointingHandCursor);
        }
        EXPECT_EQ(Screen->Cursor(), crHourGlass);
        EXPECT_EQ(Shown(), Qt::WaitCursor);
    }
    EXPECT_EQ(Screen->Cursor(), crDefault);
    EXPECT_EQ(Shown(), -1);

    // Set and reset in the platform's manner; setting the same cursor twice needs
    // one reset only.
    Screen->SetCursor(crHourGlass);
    Screen->SetCursor(crHourGlass);
    Screen->SetCursor(crDefault);
    EXPECT_EQ(Shown(), -1);
}

TEST(Screen, AnOverrideCursorOfSomeoneElseIsLeftAlone) {
    QApplication::setOverrideCursor(QCursor(Qt::CrossCursor));
    Screen->SetCursor(crHourGlass);
    EXPECT_EQ(Shown(), Qt::WaitCursor);
    Screen->SetCursor(crDefault);
    EXPECT_EQ(Shown(), Qt::CrossCursor);
    // Takes off the cross that this test pushed itself; left there, it would break a later check
    // for -1.
    QApplication::restoreOverrideCursor();
    EXPECT_EQ(Shown(), -1);
}
