/*
 * Checks a worker thread class and the queue through which other threads hand calls to the main
 * thread. A worker's body posts calls with Queue, which does not wait, or Synchronize, which does,
 * and they run when the main thread calls CheckSynchronize or waits in WaitFor. The tests run on
 * the main thread, so they have to serve that queue themselves, or a synchronizing worker would
 * stay blocked. OnTerminate comes the same way, after the calls the worker made.
 */
#include "platform/core/Thread.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/core/MainThread.h"
#include "tests/support/HangLimit.h"

namespace {

// A worker whose Execute is a function, so each test states its own.
class FnThread : public TThread {
public:
    // `destroyed` lets a test learn of the deletion once the object itself may no longer be
    // touched.
    explicit FnThread(std::function<void(FnThread&)> body, bool* destroyed = nullptr)
        : m_body(std::move(body)), m_destroyed(destroyed) {}
    ~FnThread() override {
        if (m_destroyed != nullptr) {
            *m_destroyed = true;
        }
    }

    using TThread::Queue;
    using TThread::SetReturnValue;
    using TThread::Synchronize;

protected:
    // The body gets the thread object, so it can reach the calls made public by the
    // using-declarations above.
    void Execute() override { m_body(*this); }

private:
    std::function<void(FnThread&)> m_body;
    bool* m_destroyed;
};

// Runs queued calls until `done`.
bool DrainUntil(const std::function<bool()>& done) {
    // The wait itself has to run CheckSynchronize: sleeping alone would never let the worker's
    // calls or OnTerminate through.
    return WaitUntil(done, "the worker's calls", [] { CheckSynchronize(5); });
}

// Runs queued calls until one raises; its message.
std::string DrainUntilRaised() {
    std::string thrown;
    // The wait ends on a non-empty message, so the exception waited for must carry one.
    WaitUntil([&] { return !thrown.empty(); }, "a queued call's exception",
              [&] {
                  try {
                      CheckSynchronize(5);
                  } catch (const Exception& e) {
                      thrown = e.Message();
                  }
              });
    return thrown;
}

} // namespace

TEST(MainThreadQueue, WorkerCallsRunOnTheMainThreadInTheOrderTheyWereMade) {
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    bool ended = false;
    FnThread worker([&](FnThread& self) {
        for (int i = 0; i < 200; ++i) {
            // `i` is captured by value because a queued call may run after the loop has moved on;
            // by reference it would record a later number.
            auto record = [&, i] {
                order.push_back(i);
                threads.push_back(std::this_thread::get_id());
            };
            // Every tenth call waits for the main thread; the rest do not.
            if (i % 10 == 9) {
                // At i = 9, 19 and so on the worker blocks until the call has run. Mixing both
                // kinds shows that they share one order, and that a waiting call does not overtake
                // the nine queued before it.
                self.Synchronize(record);
            } else {
                self.Queue(record);
            }
        }
    });
    // Set before Start, so that the worker cannot end before the handler is in place.
    worker.OnTerminate = [&](TObject* sender) {
        EXPECT_EQ(sender, &worker);
        EXPECT_TRUE(IsMainThread());
        // Every call the worker made ran before its end is reported.
        EXPECT_EQ(order.size(), 200u);
        ended = true;
    };
    EXPECT_TRUE(worker.Suspended());
    worker.Start();
    EXPECT_FALSE(worker.Suspended());
    ASSERT_TRUE(DrainUntil([&] { return ended; }));
    // `ended` is set inside OnTerminate; WaitFor then makes sure that the thread itself is over
    // before Finished is checked.
    worker.WaitFor();
    ASSERT_EQ(order.size(), 200u);
    for (int i = 0; i < 200; ++i) {
        EXPECT_EQ(order[i], i);
        EXPECT_EQ(threads[i], MainThreadId());
    }
    EXPECT_TRUE(worker.Finished());
}

TEST(MainThreadQueue, CallsFromTheMainThreadRunAtOnce) {
    int ran = 0;
    TThread::Queue(nullptr, [&] { ++ran; });
    EXPECT_EQ(ran, 1);
    TThread::Synchronize(nullptr, [&] { ++ran; });
    EXPECT_EQ(ran, 2);
    // Nothing was left in the queue: calls made on the main thread bypass it.
    EXPECT_FALSE(CheckSynchronize());
}

TEST(MainThreadQueue, ExceptionsReachTheRightThread) {
    std::string caughtInWorker;
    int afterFailure = 0;
    FnThread worker([&](FnThread& self) {
        try {
            // Caught in the worker by its own type, so the exception crosses threads without being
            // reduced to a base class.
            self.Synchronize([] { throw EConvertError("bad value"); });
        } catch (const EConvertError& e) {
            caughtInWorker = e.Message();
        }
        self.Queue([] { throw Exception("queued failure"); });
        self.Queue([&] { ++afterFailure; });
    });
    worker.Start();
    // The synchronized call's exception goes back to the worker; the queued one
    // leaves CheckSynchronize on the main thread and the call behind it waits.
    EXPECT_EQ(DrainUntilRaised(), "queued failure");
    EXPECT_EQ(afterFailure, 0);
    // Waiting on the main thread also serves the queue, so the call left behind runs here and the
    // count goes from 0 to 1.
    worker.WaitFor();
    EXPECT_EQ(caughtInWorker, "bad value");
    EXPECT_EQ(afterFailure, 1);

    // Only the main thread drains the queue.
    bool refused = false;
    // The exception is caught inside the thread, since one that leaves a std::thread's function
    // ends the program.
    std::thread([&] {
        try {
            CheckSynchronize();
        } catch (const Exception&) {
            refused = true;
        }
    }).join();
    EXPECT_TRUE(refused);
}

TEST(MainThreadQueue, RemovedQueuedCallsNeverRun) {
    int ran = 0;
    int kept = 0;
    int marker = 0;
    std::thread([&] {
        // Only the address of `marker` matters: it is the tag by which RemoveQueuedEvents finds
        // the calls. The join below makes sure that all three are queued before the removal.
        QueueOnMainThread([&] { ++ran; }, &marker);
        QueueOnMainThread([&] { ++kept; }, nullptr);
        QueueOnMainThread([&] { ++ran; }, &marker);
    }).join();
    RemoveQueuedEvents(&marker);
    EXPECT_TRUE(CheckSynchronize());
    EXPECT_EQ(ran, 0);
    EXPECT_EQ(kept, 1);
}

TEST(MainThreadQueue, TheWakeHookHearsOfWorkForTheMainThread) {
    std::atomic<int> wakes{0};
    std::thread::id wakingThread;
    SetWakeMainThread([&] {
        ++wakes;
        wakingThread = std::this_thread::get_id();
    });
    std::thread::id workerId;
    std::thread worker([&] {
        workerId = std::this_thread::get_id();
        QueueOnMainThread([] {});
        QueueOnMainThread([] {});
    });
    worker.join();
    // The hook refers to locals of this test, so it has to be cleared before they go out of scope.
    SetWakeMainThread(nullptr);
    // One wake for the arrival in the empty queue; the second call joined it.
    EXPECT_EQ(wakes, 1);
    EXPECT_EQ(wakingThread, workerId);
    EXPECT_TRUE(CheckSynchronize());
    EXPECT_FALSE(CheckSynchronize());
}

TEST(TThread, TerminateStopsExecuteAndWaitForAnswersTheReturnValue) {
    // Atomic because the main thread reads it while the worker is still counting.
    std::atomic<int> steps{0};
    FnThread worker([&](FnThread& self) {
        while (!self.Terminated()) {
            ++steps;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        self.SetReturnValue(42);
    });
    worker.Start();
    ASSERT_TRUE(WaitUntil([&] { return steps >= 3; }, "the worker's steps"));
    worker.Terminate();
    EXPECT_EQ(worker.WaitFor(), 42);
    EXPECT_TRUE(worker.Finished());
    EXPECT_FALSE(worker.FatalException());
    // A thread that has finished cannot be started again.
    EXPECT_THROW(worker.Start(), EThread);

    // Terminated before it starts: Execute never runs, OnTerminate still does.
    bool executed = false;
    bool terminated = false;
    FnThread early([&](FnThread&) { executed = true; });
    early.OnTerminate = [&](TObject*) { terminated = true; };
    // Termination is requested first; Resume then lets the thread go through its end without
    // entering the body.
    early.Terminate();
    early.Resume();
    early.WaitFor();
    EXPECT_FALSE(executed);
    EXPECT_TRUE(terminated);
}

TEST(TThread, AnExceptionInExecuteEndsTheThreadAndIsKept) {
    bool terminated = false;
    FnThread worker([](FnThread&) { throw EConvertError("broken line"); });
    worker.OnTerminate = [&](TObject*) { terminated = true; };
    worker.Start();
    // WaitFor does not rethrow the worker's exception. It also runs OnTerminate on the way, so no
    // separate draining is needed.
    worker.WaitFor();
    EXPECT_TRUE(terminated);
    ASSERT_TRUE(worker.FatalException());
    EXPECT_THROW(std::rethrow_exception(worker.FatalException()), EConvertError);
}

TEST(TThread, AnExceptionInOnTerminateGoesToTheMainThread) {
    FnThread worker([](FnThread&) {});
    worker.OnTerminate = [](TObject*) { throw Exception("handler failed"); };
    worker.Start();
    EXPECT_EQ(DrainUntilRaised(), "handler failed");
    worker.WaitFor();
    // FatalException records only what Execute threw; the handler's failure has already been
    // raised on the main thread.
    EXPECT_FALSE(worker.FatalException());
}

TEST(TThread, FreeOnTerminateDeletesTheObjectOnTheMainThreadAfterItsCalls) {
    bool destroyed = false;
    std::vector<std::string> events;
    // Made with new because the object deletes itself after its end; a local variable would be
    // destroyed twice.
    auto* worker = new FnThread(
        [&](FnThread& self) {
            self.Queue([&] { events.push_back("line 1"); });
            self.Queue([&] { events.push_back("line 2"); });
        },
        &destroyed);
    worker->SetFreeOnTerminate(true);
    worker->OnTerminate = [&](TObject*) { events.push_back("terminate"); };
    EXPECT_THROW(worker->WaitFor(), EThread);
    worker->Start();
    // From Start on, the test watches the flag and not the pointer, since the object may be
    // deleted during any of these drains.
    ASSERT_TRUE(DrainUntil([&] { return destroyed; }));
    EXPECT_EQ(events, (std::vector<std::string>{"line 1", "line 2", "terminate"}));
}

TEST(TThread, WaitingOnTheMainThreadServesTheWorkersSynchronizeCalls) {
    int served = 0;
    FnThread worker([&](FnThread& self) {
        for (int i = 0; i < 5; ++i) {
            self.Synchronize([&] { ++served; });
        }
    });
    worker.Start();
    // With no DrainUntil here, WaitFor must run the five calls itself; merely joining would
    // deadlock with the worker blocked in Synchronize.
    worker.WaitFor();
    EXPECT_EQ(served, 5);

    FnThread never([](FnThread&) {});
    // A thread that was never started has no end to wait for, so the call throws instead of
    // hanging.
    EXPECT_THROW(never.WaitFor(), EThread);
}

// The worker's nice value in a child process started `extraNice` steps nicer than this one:
// a program run under `nice` must not get a lower priority worker above its main thread.
int WorkerNiceUnder(int extraNice, TThreadPriority priority) {
    // Done in a child process because an ordinary user cannot lower a nice value again, and a
    // raised one would carry over into the tests that follow. The child reports through its exit
    // status, which holds only 0 to 255, so it adds 20 to move -20..19 to 0..39.
    const pid_t child = ::fork();
    if (child == 0) {
        ::nice(extraNice);
        int workerNice = 1000;
        // On Linux the nice value belongs to the thread, and 0 means the calling one, so this has
        // to be asked inside the worker.
        FnThread worker([&](FnThread&) { workerNice = ::getpriority(PRIO_PROCESS, 0); });
        worker.SetPriority(priority);
        worker.Start();
        worker.WaitFor();
        ::_exit(workerNice + 20);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // Takes the 20 off again. A child that did not exit normally gives 1000, which no nice value
    // can equal.
    return WIFEXITED(status) ? WEXITSTATUS(status) - 20 : 1000;
}

TEST(TThread, LowerPriorityRaisesTheThreadsNiceValueAboveTheProgramsOwn) {
    const int mainNice = ::getpriority(PRIO_PROCESS, 0);
    int workerNice = 1000;
    FnThread worker([&](FnThread&) { workerNice = ::getpriority(PRIO_PROCESS, 0); });
    worker.SetPriority(tpLower);
    EXPECT_EQ(worker.Priority(), tpLower);
    worker.Start();
    worker.WaitFor();
    // Nice values end at 19, so a test run already at 17 expects 19 and not 22.
    EXPECT_EQ(workerNice, std::min(mainNice + 5, 19));

    // With a main nice value of 0, the rows expect 7 + 5 = 12, 7 + 10 = 17, 7 + 0 = 7, and 3 + 39
    // = 42 cut to 19.
    const struct {
        int extraNice;
        TThreadPriority priority;
        int offset;
    } cases[] = {{7, tpLower, 5}, {7, tpLowest, 10}, {7, tpNormal, 0}, {3, tpIdle, 39}};
    for (const auto& c : cases) {
        // The child's own nice value is capped first, before the offset for the priority is added.
        const int processNice = std::min(mainNice + c.extraNice, 19);
        EXPECT_EQ(WorkerNiceUnder(c.extraNice, c.priority), std::min(processNice + c.offset, 19))
            << "nice +" << c.extraNice << ", priority " << static_cast<int>(c.priority);
    }
}
