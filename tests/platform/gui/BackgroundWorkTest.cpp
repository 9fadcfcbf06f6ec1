// Work on a thread of its own while the main thread goes on with its events.
#include "platform/gui/BackgroundWork.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

#include "platform/core/Exceptions.h"
#include "platform/core/MainThread.h"
#include "platform/gui/Application.h"
#include "tests/support/gui/GuiTestApplication.h"

namespace {

using namespace std::chrono_literals;

TEST(BackgroundWork, TimersFireAndWorkerCallsRunWhileTheWorkRuns) {
    QElapsedTimer clock;
    std::vector<qint64> ticks;
    QTimer timer;
    timer.callOnTimeout([&] { ticks.push_back(clock.elapsed()); });
    std::thread::id workThread;
    bool synchronized = false;
    clock.start();
    timer.start(10);
    RunOffMainThread([&] {
        workThread = std::this_thread::get_id();
        std::this_thread::sleep_for(150ms);
        // A call the work waits for is served by the waiting main thread.
        SynchronizeOnMainThread([&] { synchronized = IsMainThread(); });
        std::this_thread::sleep_for(150ms);
    });
    const qint64 took = clock.elapsed();
    timer.stop();
    EXPECT_NE(workThread, std::this_thread::get_id());
    EXPECT_TRUE(synchronized);
    EXPECT_GE(took, 300);
    ASSERT_GE(ticks.size(), 10u);
    qint64 longestGap = ticks.front();
    for (std::size_t i = 1; i < ticks.size(); ++i) {
        longestGap = std::max(longestGap, ticks[i] - ticks[i - 1]);
    }
    EXPECT_LT(longestGap, 100);
}

TEST(BackgroundWork, TheWorksErrorIsRaisedOnceTheWorkHasEnded) {
    std::atomic<bool> ended{false};
    EXPECT_THROW(RunOffMainThread([&] {
                     std::this_thread::sleep_for(50ms);
                     ended = true;
                     throw EConvertError("bad value");
                 }),
                 EConvertError);
    EXPECT_TRUE(ended);
}

TEST(BackgroundWork, EndingTheApplicationMeanwhileDoesNotEndTheWait) {
    std::atomic<bool> ended{false};
    QTimer::singleShot(20, [] { Application->Terminate(); });
    RunOffMainThread([&] {
        std::this_thread::sleep_for(200ms);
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
