// The test program's application object (offscreen), made once for all tests of a
// GUI test program that links test_support_gui, and helpers that run the Qt event loop
// until something has happened, never for a time: a wait reaching the hang limit
// (tests/support/HangLimit.h) fails the test as a hang.
#pragma once

#include <QPoint>
#include <QTimer>
#include <condition_variable>
#include <functional>
#include <mutex>

class QWidget;

// Runs the event loop until `done`; answers `done()`.
bool RunEventsUntil(const std::function<bool()>& done);

// Lets the event loop handle what is pending, and what that posts in turn, for a check
// that something posted did not happen: a few passes that each handle every event posted
// so far and every timer due.
void RunPendingEvents();

// QTest's waits for a window, with the hang limit for their five seconds.
bool WaitForWindowActive(QWidget* window);
bool WaitForWindowExposed(QWidget* window);

// Moves a shown window (its frame) to `position` and waits until the platform has placed it
// there, which it does on the event loop.
bool MoveWindow(QWidget& window, QPoint position);

// A timer of the main loop that counts its ticks, for work on another thread that has to
// see the main loop run: waiting for ticks, the work can end only while the main loop goes
// on, on any machine under any load.
class MainLoopTicks {
public:
    // Starts at once; `onTick` runs on the main thread at each tick, before it is counted.
    explicit MainLoopTicks(std::function<void()> onTick = {});
    MainLoopTicks(const MainLoopTicks&) = delete;
    MainLoopTicks& operator=(const MainLoopTicks&) = delete;

    void Stop() { m_timer.stop(); }
    int Count() const;
    // Any thread but the main one (there the ticks cannot come while it waits, and the
    // test fails at once): waits until `count` ticks were counted.
    bool WaitFor(int count);

private:
    std::function<void()> m_onTick;
    QTimer m_timer;
    mutable std::mutex m_mutex;
    std::condition_variable m_ticked;
    int m_count = 0;
};
