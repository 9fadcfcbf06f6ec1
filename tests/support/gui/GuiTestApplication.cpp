/*
 * Creates the application once for the whole test program through a GoogleTest environment, and
 * lets tests wait on the Qt event loop. Waits on the main thread keep the loop running while they
 * check a condition. The tick counter serves other threads: its timer fires on the main loop,
 * raises a count under a mutex and wakes waiters through a condition variable. Window and tick
 * waits that run out of time record a failure and answer false.
 */
#include "tests/support/gui/GuiTestApplication.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>

#include "platform/core/MainThread.h"
#include "platform/gui/Application.h"
#include "tests/support/HangLimit.h"

namespace {

class GuiEnvironment : public ::testing::Environment {
public:
    // The platform must be set before the application is constructed, because Qt reads it then;
    // the last argument 0 keeps a value already in the environment.
    void SetUp() override {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        m_application = std::make_unique<TApplication>(m_argc, m_argv);
    }
    void TearDown() override { m_application.reset(); }

private:
    // Qt needs argc and argv to stay valid as long as its application object lives, so they are
    // members declared before it and destroyed after it.
    int m_argc = 1;
    char m_name[12] = "traffic_gui";
    char* m_argv[2] = {m_name, nullptr};
    std::unique_ptr<TApplication> m_application;
};

// GoogleTest owns the registered environment and deletes it itself.
[[maybe_unused]] const ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

constexpr int kHangLimitMs = static_cast<int>(kHangLimit.count() * 1000);

} // namespace

bool RunEventsUntil(const std::function<bool()>& done) {
    return WaitUntil(done, "the event the test waits for", [] {
        // The 5 ms timer ends the loop even when no event arrives, so the condition is checked
        // again soon without spinning.
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    });
}

void RunPendingEvents() {
    for (int pass = 0; pass < 3; ++pass) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

bool WaitForWindowActive(QWidget* window) {
    if (!QTest::qWaitForWindowActive(window, kHangLimitMs)) {
        ADD_FAILURE() << HangMessage("the window to become active");
        return false;
    }
    return true;
}

bool WaitForWindowExposed(QWidget* window) {
    if (!QTest::qWaitForWindowExposed(window, kHangLimitMs)) {
        ADD_FAILURE() << HangMessage("the window to show");
        return false;
    }
    return true;
}

bool MoveWindow(QWidget& window, QPoint position) {
    window.move(position);
    return RunEventsUntil([&] {
        return window.pos() == position && window.windowHandle()->framePosition() == position;
    });
}

MainLoopTicks::MainLoopTicks(std::function<void()> onTick) : m_onTick(std::move(onTick)) {
    // Often, so that work waiting for a few ticks ends soon; nothing depends on the interval.
    m_timer.setInterval(10);
    m_timer.callOnTimeout([this] {
        // The callback runs outside the lock, so it may call Count() without deadlock.
        if (m_onTick) {
            m_onTick();
        }
        {
            std::lock_guard lock(m_mutex);
            ++m_count;
        }
        m_ticked.notify_all();
    });
    m_timer.start();
}

int MainLoopTicks::Count() const {
    std::lock_guard lock(m_mutex);
    return m_count;
}

bool MainLoopTicks::WaitFor(int count) {
    if (IsMainThread()) {
        ADD_FAILURE() << "waiting on the main thread for the main loop's ticks, which cannot "
                         "come while it waits";
        return false;
    }
    std::unique_lock lock(m_mutex);
    // Counts from construction, not from this call: after 12 ticks, WaitFor(10) returns at once.
    if (!m_ticked.wait_for(lock, kHangLimit, [&] { return m_count >= count; })) {
        ADD_FAILURE() << HangMessage("tick " + std::to_string(count) + " of the main loop");
        return false;
    }
    return true;
}
