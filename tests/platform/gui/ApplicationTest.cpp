/*
 * Runs the application object on a real Qt event loop and checks what reaches the main thread:
 * timer ticks, errors escaping event handlers, and calls handed over by worker threads. Most tests
 * set up some work, turn the loop with RunEventsUntil until a local flag or counter shows the work
 * is done, and then check what was recorded. Errors are read back as the dialog requests held by
 * ScriptedDialogs. The Application object is shared by the tests, so a handler that captures a
 * test's locals has to be taken off again before that test returns. The last test ends the main
 * loop and checks that it stays ended.
 */
#include "platform/gui/Application.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QEvent>
#include <QObject>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/AnsiText.h"
#include "platform/core/MainThread.h"
#include "platform/core/Thread.h"
#include "platform/core/Timer.h"
#include "tests/support/gui/GuiTestApplication.h"

namespace {

// Raises whatever it is told to from its event handler.
class ThrowingObject : public QObject {
public:
    // Must be set before a User event arrives, as calling an empty std::function throws an error
    // of its own. It is read at delivery, so a posted event uses whatever function is set by then.
    std::function<void()> raise;

protected:
    bool event(QEvent* event) override {
        if (event->type() == QEvent::User) {
            raise();
            return true;
        }
        return QObject::event(event);
    }
};

// A thread whose body is a function given by the test. The flag set by the destructor lets a test
// see that a self-freeing thread is gone without touching the deleted object, so the flag has to
// outlive the thread.
class FnThread : public TThread {
public:
    explicit FnThread(std::function<void(FnThread&)> body, bool* destroyed)
        : m_body(std::move(body)), m_destroyed(destroyed) {}
    ~FnThread() override { *m_destroyed = true; }
    using TThread::Queue;
    using TThread::Synchronize;

protected:
    // The body receives the thread itself, since Queue and Synchronize are called on it.
    void Execute() override { m_body(*this); }

private:
    std::function<void(FnThread&)> m_body;
    bool* m_destroyed;
};

} // namespace

TEST(Application, TimersRunOnTheQtEventLoop) {
    // Counted relative to the start, so timers armed elsewhere don't matter. A new timer without a
    // handler must not add to the count.
    int armedBefore = ManualTimerLoop::ArmedCount();
    TTimer timer;
    EXPECT_EQ(ManualTimerLoop::ArmedCount(), armedBefore);
    int ticks = 0;
    timer.SetInterval(10);
    timer.OnTimer = [&](TObject* sender) {
        EXPECT_EQ(sender, &timer);
        // The timer is disabled from inside its own handler, so a tick already on its way would
        // show up as a fourth.
        if (++ticks == 3) {
            timer.SetEnabled(false);
        }
    };
    EXPECT_TRUE(RunEventsUntil([&] { return ticks >= 3; }));
    // A timer of the same interval ticks several times more; the disabled one would have too.
    QTimer witness;
    int witnessTicks = 0;
    witness.callOnTimeout([&] { ++witnessTicks; });
    witness.start(10);
    EXPECT_TRUE(RunEventsUntil([&] { return witnessTicks >= 5; }));
    EXPECT_EQ(ticks, 3);
}

TEST(Application, AnExceptionFromAnEventHandlerIsShownAndTheLoopGoesOn) {
    ScriptedDialogs dialogs;
    TTimer timer;
    timer.SetInterval(5);
    int ticks = 0;
    timer.OnTimer = [&](TObject*) {
        ++ticks;
        // Tick 1 raises an error, tick 2 a silent abort. Reaching tick 3 proves that neither one
        // stopped the timer or the loop.
        if (ticks == 1) {
            throw Exception(Utf8ToAnsi("Ошибка в обработчике"));
        }
        if (ticks == 2) {
            Abort();
        }
    };
    EXPECT_TRUE(RunEventsUntil([&] { return ticks >= 3; }));
    timer.SetEnabled(false);
    // The first tick's error was shown; the abort of the second was not.
    ASSERT_EQ(dialogs.Shown().size(), 1u);
    const TDialogRequest& shown = dialogs.Shown()[0];
    EXPECT_EQ(shown.kind, TDialogKind::dkMessageBox);
    EXPECT_EQ(shown.text, Utf8ToAnsi("Ошибка в обработчике"));
    EXPECT_EQ(shown.caption, Application->Title());
    EXPECT_EQ(shown.type, mtError);
    EXPECT_EQ(shown.buttons, std::vector<int>{IDOK});

    // Any event, delivered at once or posted, and any exception type.
    ThrowingObject target;
    // A standard exception, not the library's own type. sendEvent runs the handler before it
    // returns, so the error has to be caught on the way or it would leave the test here.
    target.raise = [] { throw std::runtime_error("runtime failure"); };
    QEvent sent(QEvent::User);
    QCoreApplication::sendEvent(&target, &sent);
    // The event is on the heap because postEvent takes ownership of it, while the one given to
    // sendEvent stays with the caller.
    QCoreApplication::postEvent(&target, new QEvent(QEvent::User));
    target.raise = [] { throw std::runtime_error("runtime failure"); };
    RunEventsUntil([&] { return dialogs.Shown().size() == 3; });
    ASSERT_EQ(dialogs.Shown().size(), 3u);
    EXPECT_EQ(dialogs.Shown()[1].text, "runtime failure");
    EXPECT_EQ(dialogs.Shown()[2].text, "runtime failure");
}

TEST(Application, OnExceptionReplacesTheMessageBox) {
    ScriptedDialogs dialogs;
    std::string heard;
    Application->OnException = [&](TObject* sender, const std::exception& e) {
        EXPECT_EQ(sender, nullptr);
        heard = e.what();
    };
    QTimer::singleShot(0, [] { throw EConvertError("bad number"); });
    RunEventsUntil([&] { return !heard.empty(); });
    // The handler refers to locals of this test and the application outlives them, so it is
    // removed before the test ends.
    Application->OnException = nullptr;
    EXPECT_EQ(heard, "bad number");
    EXPECT_TRUE(dialogs.Shown().empty());
}

TEST(Application, HandleExceptionForCallersThatCatch) {
    ScriptedDialogs dialogs;
    try {
        // HandleException takes no argument and works on the exception being handled, so it has to
        // be called inside the catch block. Of the three raised here, the abort shows nothing,
        // which leaves two boxes.
        throw EOSError("disk full", 28);
    } catch (...) {
        HandleException();
    }
    try {
        Abort();
    } catch (...) {
        HandleException();
    }
    try {
        // An int carries no message, so the box falls back to a fixed text.
        throw 42;
    } catch (...) {
        Application->HandleException();
    }
    HandleException(); // outside a catch block: nothing to show
    ASSERT_EQ(dialogs.Shown().size(), 2u);
    EXPECT_EQ(dialogs.Shown()[0].text, "disk full");
    EXPECT_EQ(dialogs.Shown()[1].text, "Unknown exception");
}

TEST(Application, WorkerCallsRunOnTheMainThreadThroughTheEventLoop) {
    std::vector<int> order;
    bool allOnMain = true;
    bool terminated = false;
    bool destroyed = false;
    auto* worker = new FnThread(
        [&](FnThread& self) {
            for (int i = 0; i < 100; ++i) {
                // The index is captured by value because a queued call may run after the loop has
                // moved on. The vector needs no lock as long as the calls run on the main thread,
                // which allOnMain checks.
                auto record = [&, i] {
                    order.push_back(i);
                    allOnMain = allOnMain && IsMainThread();
                };
                // Calls 24, 49, 74 and 99 make the worker wait, the rest don't. The order 0 to 99
                // holds only if a waiting call lets the queued ones before it go first. As the
                // last call waits, all 100 are recorded before the body returns.
                if (i % 25 == 24) {
                    self.Synchronize(record);
                } else {
                    self.Queue(record);
                }
            }
        },
        &destroyed);
    // The thread deletes itself when done, so the pointer is not used after Start and everything
    // is configured before it.
    worker->SetFreeOnTerminate(true);
    worker->SetPriority(tpLower);
    worker->OnTerminate = [&](TObject*) {
        terminated = true;
        EXPECT_EQ(order.size(), 100u);
    };
    worker->Start();
    // Nobody drains the queue by hand: the Qt loop does.
    ASSERT_TRUE(RunEventsUntil([&] { return destroyed; }));
    EXPECT_TRUE(terminated);
    EXPECT_TRUE(allOnMain);
    ASSERT_EQ(order.size(), 100u);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(order[i], i);
    }
}

// A worker's call that hands the rest of its work back to the queue (the import's report, a
// slice at a time) lets the loop turn first: what the slice posted (the memo's repaint) runs
// before the next slice.
TEST(Application, ACallQueuedFromTheMainThreadRunsAfterTheEventsPostedBeforeIt) {
    constexpr int kSlices = 8;
    std::vector<std::string> order;
    // The function captures itself by reference and must live until the last slice has run. The
    // wait for 16 entries, two for each of 8 slices, ensures that.
    std::function<void(int)> slice = [&](int n) {
        order.push_back("slice " + std::to_string(n));
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [&, n] { order.push_back("posted " + std::to_string(n)); }, Qt::QueuedConnection);
        if (n + 1 < kSlices) {
            // Draining the queue until it is empty would run slices 0 to 7 in a row and put the
            // posted entries after them. The expected order is slice 0, posted 0, slice 1, posted
            // 1 and so on.
            PostToMainThread([&, n] { slice(n + 1); });
        }
    };
    // The join can return only because queuing does not wait: the main thread is blocked here and
    // could not serve the call.
    std::thread([&] { QueueOnMainThread([&] { slice(0); }); }).join();
    ASSERT_TRUE(RunEventsUntil([&] { return order.size() == 2 * kSlices; }));
    std::vector<std::string> expected;
    for (int n = 0; n < kSlices; ++n) {
        expected.push_back("slice " + std::to_string(n));
        expected.push_back("posted " + std::to_string(n));
    }
    EXPECT_EQ(order, expected);
}

TEST(Application, AFailingQueuedCallIsShownAndTheCallsAfterItStillRun) {
    ScriptedDialogs dialogs;
    bool destroyed = false;
    bool lastRan = false;
    auto* worker = new FnThread(
        [&](FnThread& self) {
            self.Queue([] { throw Exception("queued call failed"); });
            self.Queue([&] { lastRan = true; });
        },
        &destroyed);
    worker->SetFreeOnTerminate(true);
    worker->Start();
    ASSERT_TRUE(RunEventsUntil([&] { return destroyed; }));
    EXPECT_TRUE(lastRan);
    ASSERT_EQ(dialogs.Shown().size(), 1u);
    EXPECT_EQ(dialogs.Shown()[0].text, "queued call failed");
}

TEST(Application, ProcessMessagesRunsWaitingWorkerCalls) {
    bool ran = false;
    // The join makes sure the call is waiting before the first ProcessMessages. The bounded loop
    // below turns a lost call into a failed check instead of a hang.
    std::thread([&] { QueueOnMainThread([&] { ran = true; }); }).join();
    for (int i = 0; i < 100 && !ran; ++i) {
        Application->ProcessMessages();
    }
    EXPECT_TRUE(ran);
}

TEST(Application, QtsOwnTextsAreRussianOnceTheTranslationsAreLoaded) {
    ASSERT_TRUE(Application->LoadQtTranslations());
    EXPECT_TRUE(Application->LoadQtTranslations()) << "once is enough";
    QDialogButtonBox buttons(QDialogButtonBox::Cancel | QDialogButtonBox::Yes |
                             QDialogButtonBox::No | QDialogButtonBox::Save);
    const std::pair<QDialogButtonBox::StandardButton, const char*> texts[] = {
        {QDialogButtonBox::Cancel, "Отмена"},
        {QDialogButtonBox::Yes, "Да"},
        {QDialogButtonBox::No, "Нет"},
        {QDialogButtonBox::Save, "Сохранить"},
    };
    for (auto [button, text] : texts) {
        SCOPED_TRACE(text);
        // Button texts may carry an ampersand that marks the shortcut letter, so it is removed
        // before comparing.
        EXPECT_EQ(buttons.button(button)->text().remove(QLatin1Char('&')), QString::fromUtf8(text));
    }
}

TEST(Application, TerminateEndsTheMainLoop) {
    EXPECT_FALSE(Application->Terminated());
    bool ranInLoop = false;
    // The zero timer fires once the loop turns, so Terminate is called from within Run, which then
    // has to return.
    QTimer::singleShot(0, [&] {
        ranInLoop = true;
        Application->Terminate();
    });
    Application->Run();
    EXPECT_TRUE(ranInLoop);
    EXPECT_TRUE(Application->Terminated());
    // Once terminated, the loop does not start again (the failed start-up path).
    // (The guard drops the call with the test, as the loop never runs it.)
    QObject guard;
    bool ranAgain = false;
    QTimer::singleShot(0, &guard, [&] { ranAgain = true; });
    Application->Run();
    EXPECT_FALSE(ranAgain);
}
