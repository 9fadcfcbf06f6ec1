/*
 * Drives TTimer through the manual loop by advancing its clock in fixed steps and counting OnTimer
 * calls, so no test waits for real time. The loop is shared by the tests, which is why the armed
 * count is compared with its earlier value.
 */
#include "platform/core/Timer.h"

#include <gtest/gtest.h>

TEST(TTimer, ManualLoopFiresEnabledTimersAtTheirInterval) {
    TTimer timer;
    int ticks = 0;
    timer.OnTimer = [&](TObject* sender) {
        EXPECT_EQ(sender, &timer);
        ++ticks;
    };
    timer.SetInterval(100);
    ManualTimerLoop::Advance(99);
    EXPECT_EQ(ticks, 0);
    ManualTimerLoop::Advance(1);
    EXPECT_EQ(ticks, 1);
    // The clock goes from 100 to 350, passing 200 and 300, so two ticks are added.
    ManualTimerLoop::Advance(250);
    EXPECT_EQ(ticks, 3);
    timer.SetEnabled(false);
    ManualTimerLoop::Advance(1000);
    EXPECT_EQ(ticks, 3);
    // Re-enabling starts a full interval from now.
    timer.SetEnabled(true);
    ManualTimerLoop::Advance(99);
    EXPECT_EQ(ticks, 3);
    ManualTimerLoop::Advance(1);
    EXPECT_EQ(ticks, 4);
}

TEST(TTimer, DestroyedTimersLeaveTheLoop) {
    int before = ManualTimerLoop::ArmedCount();
    {
        TTimer timer;
        EXPECT_EQ(ManualTimerLoop::ArmedCount(), before + 1);
    }
    EXPECT_EQ(ManualTimerLoop::ArmedCount(), before);
    ManualTimerLoop::Advance(5000);
}

TEST(TTimer, AHandlerMayDisableItsOwnTimer) {
    TTimer a;
    TTimer b;
    int aTicks = 0;
    int bTicks = 0;
    a.SetInterval(10);
    b.SetInterval(15);
    a.OnTimer = [&](TObject*) {
        ++aTicks;
        a.SetEnabled(false);
    };
    b.OnTimer = [&](TObject*) { ++bTicks; };
    // b fires at 15, 30 and 45.
    ManualTimerLoop::Advance(45);
    EXPECT_EQ(aTicks, 1);
    EXPECT_EQ(bTicks, 3);
}
