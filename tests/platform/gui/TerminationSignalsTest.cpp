/*
 * Checks how TTerminationSignals turns SIGTERM, SIGINT and SIGHUP into a call on the main loop.
 * The first test raises each signal in this process and follows the object's life: handlers
 * installed, the call made once events run, default actions back after destruction. The second
 * test expects death by a signal, so each pair runs in a child process.
 */
#include "platform/gui/TerminationSignals.h"

#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>

#include "tests/support/gui/GuiTestApplication.h"

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

bool HasDefaultEnd(int signal) {
    // With a null new action, sigaction only reports the current one, so asking changes nothing.
    struct sigaction current {};
    ::sigaction(signal, nullptr, &current);
    return current.sa_handler == SIG_DFL;
}

TEST(TerminationSignals, TheFirstSignalBecomesACallOnTheMainLoopUntilTheObjectGoes) {
    for (int signal : kSignals) {
        SCOPED_TRACE(signal);
        int calls = 0;
        {
            TTerminationSignals terminationSignals([&] { ++calls; });
            // One object at a time: a second is refused, and the loop below shows that the refusal
            // left the first one's handlers in place.
            EXPECT_THROW(TTerminationSignals([] {}), std::logic_error);
            for (int each : kSignals) {
                EXPECT_FALSE(HasDefaultEnd(each));
            }
            ASSERT_EQ(::raise(signal), 0);
            EXPECT_EQ(calls, 0) << "the call waits for the main loop";
            EXPECT_TRUE(RunEventsUntil([&] { return calls == 1; }));
        }
        for (int each : kSignals) {
            EXPECT_TRUE(HasDefaultEnd(each));
        }
    }
}

TEST(TerminationSignals, ASecondSignalEndsTheProcessAtOnceByItsDefaultAction) {
    // A child that runs this test alone: a fork of a process with Qt's threads could not
    // run an event loop.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Nine pairs, equal ones included. Exit code 1 would mean the callback ran, 2 that the child
    // outlived both signals; neither passes as KilledBySignal.
    for (int first : kSignals) {
        for (int second : kSignals) {
            SCOPED_TRACE(std::to_string(first) + " then " + std::to_string(second));
            EXPECT_EXIT(
                {
                    TTerminationSignals terminationSignals([] { std::exit(1); });
                    ::raise(first);
                    ::raise(second);
                    std::exit(2);
                },
                testing::KilledBySignal(second), "");
        }
    }
}

} // namespace
