#include "platform/gui/TerminationSignals.h"

#include <csignal>
#include <gtest/gtest.h>

#include "tests/support/gui/GuiTestApplication.h"

namespace {

bool HasDefaultEnd(int signal) {
    struct sigaction current {};
    ::sigaction(signal, nullptr, &current);
    return current.sa_handler == SIG_DFL;
}

TEST(TerminationSignals, EachSignalBecomesACallOnTheMainLoopUntilTheObjectGoes) {
    int calls = 0;
    {
        TTerminationSignals terminationSignals([&] { ++calls; });
        EXPECT_FALSE(HasDefaultEnd(SIGTERM));
        EXPECT_THROW(TTerminationSignals([] {}), std::logic_error);
        for (int signal : {SIGTERM, SIGINT}) {
            SCOPED_TRACE(signal);
            const int before = calls;
            ASSERT_EQ(::raise(signal), 0);
            EXPECT_EQ(calls, before) << "the call waits for the main loop";
            EXPECT_TRUE(RunEventsUntil([&] { return calls == before + 1; }));
        }
    }
    EXPECT_TRUE(HasDefaultEnd(SIGTERM));
    EXPECT_TRUE(HasDefaultEnd(SIGINT));
}

} // namespace
