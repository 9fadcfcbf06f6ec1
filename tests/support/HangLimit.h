// How long a test waits for an event before it calls the wait a hang. No test judges the
// machine's speed: the events waited for come far sooner on any machine, loaded or not, so
// only a hang reaches this limit; it keeps a broken test from holding the run.
#pragma once

#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <thread>

inline constexpr std::chrono::seconds kHangLimit{120};

// The failure text of a wait that reached kHangLimit.
inline std::string HangMessage(const std::string& awaited) {
    return "still waiting for " + awaited + " after " + std::to_string(kHangLimit.count()) +
           " s: a hang";
}

// Polls `done` on any thread, running `between` after each miss (a short sleep when empty),
// until it holds. A wait that reaches kHangLimit fails the test as a hang and answers false.
inline bool WaitUntil(const std::function<bool()>& done, const std::string& awaited,
                      const std::function<void()>& between = {}) {
    const auto limit = std::chrono::steady_clock::now() + kHangLimit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit) {
            ADD_FAILURE() << HangMessage(awaited);
            return false;
        }
        if (between) {
            between();
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    return true;
}
