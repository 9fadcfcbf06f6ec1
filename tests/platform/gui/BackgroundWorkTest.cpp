// Work on a thread of its own while the main thread goes on with its events.
#include "platform/gui/BackgroundWork.h"

#include <QCoreApplication>
#include <QTimer>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

#include "platform/core/Exceptions.h"
#include "platform/core/MainThread.h"
#include "platform/gui/Application.h"
#include "tests/support/HangLimit.h"
#include "tests/support/gui/GuiTestApplication.h"

namespace {

// The work waits for the main loop's timer before and after its call to the main thread:
// it can end only if the main loop runs on meanwhile.
TEST(BackgroundWork, TimersFireAndWorkerCallsRunWhileTheWorkRuns) {
    constexpr int kTicks = 5;
    MainLoopTicks ticks;
    std::thread::id workThread;
    bool ticksBefore = false;
    bool ticksAfter = false;
    bool synchronized = false;
    RunOffMainThread([&] {
        workThread = std::this_thread::get_id();
        ticksBefore = ticks.WaitFor(kTicks);
        // A call the work waits for is served by the waiting main thread.
        SynchronizeOnMainThread([&] { synchronized = IsMainThread(); });
        ticksAfter = ticks.WaitFor(ticks.Count() + kTicks);
    });
    EXPECT_NE(workThread, std::this_thread::get_id());
    EXPECT_TRUE(ticksBefore) << "the timer fired while the work ran";
    EXPECT_TRUE(synchronized);
    EXPECT_TRUE(ticksAfter) << "the timer fired after the work's call to the main thread";
}

TEST(BackgroundWork, TheWorksErrorIsRaisedOnceTheWorkHasEnded) {
    MainLoopTicks ticks;
    std::atomic<bool> ended{false};
    EXPECT_THROW(RunOffMainThread([&] {
                     // The main loop turns meanwhile: the wait goes on while the work does.
                     ticks.WaitFor(3);
                     ended = true;
                     throw EConvertError("bad value");
                 }),
                 EConvertError);
    EXPECT_TRUE(ended);
}

TEST(BackgroundWork, EndingTheApplicationMeanwhileDoesNotEndTheWait) {
    MainLoopTicks ticks;
    std::atomic<int> ticksAtTheEnd{-1};
    std::atomic<bool> ended{false};
    QTimer::singleShot(0, [&] {
        Application->Terminate();
        ticksAtTheEnd = ticks.Count();
    });
    RunOffMainThread([&] {
        // The work goes on until the main loop has turned a few times after the end.
        WaitUntil([&] { return ticksAtTheEnd >= 0; }, "the application's end");
        ticks.WaitFor(ticksAtTheEnd + 3);
        ended = true;
    });
    EXPECT_TRUE(ended);
}

TEST(BackgroundWork, IsForTheMainThreadOnly) {
    bool refused = false;
    std::thread([&] {
        try {
            RunOffMainThread([] {});
        } catch (const Exception&) {
            refused = true;
        }
    }).join();
    EXPECT_TRUE(refused);
}

} // namespace
