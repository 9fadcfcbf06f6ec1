/*
 * Checks that a scope guard runs its action and that a kept value is put back whether the scope
 * ends normally or by an exception, and which exception the caller then sees. The table rows each
 * drive one scope through Escaped, which turns the exception that leaves into its message, while
 * EndScope picks how the scope ends. An action's own exception gets out only when no other
 * exception is already unwinding the guard's scope.
 */
#include "platform/core/ScopeGuard.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

namespace {

// What leaves a guarded scope: nothing, or the message of the exception that does.
std::string Escaped(const std::function<void()>& scope) {
    try {
        scope();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

enum class TEnd { Normally, ByException };

void EndScope(TEnd end) {
    if (end == TEnd::ByException) {
        throw std::runtime_error("scope failed");
    }
}

// A destructor that runs a guarded scope of its own while another exception unwinds it: the
// guard's scope there ends normally, so the action's exception is the destructor's to handle.
struct TCleanupDuringUnwinding {
    // The result goes to a string outside the object, because the object is gone by the time the
    // test can look.
    std::string& seen;
    ~TCleanupDuringUnwinding() {
        try {
            // The guard dies at the end of this try block, so its throw lands in the catch below.
            // The catch has to be inside the destructor: an exception that left it during
            // unwinding would call std::terminate.
            TOnExit guard([] { throw std::runtime_error("action failed"); });
        } catch (const std::exception& e) {
            seen = e.what();
        }
    }
};

} // namespace

TEST(ScopeGuard, OnExitRunsItsActionHoweverTheScopeEnds) {
    struct Case {
        const char* what;
        TEnd end;
        bool actionThrows;
        const char* escapes;
    };
    const Case cases[] = {
        {"last statement", TEnd::Normally, false, ""},
        {"exception", TEnd::ByException, false, "scope failed"},
        {"failing action at a normal end", TEnd::Normally, true, "action failed"},
        {"failing action while unwinding", TEnd::ByException, true, "scope failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int runs = 0;
        std::string escaped = Escaped([&] {
            TOnExit guard([&] {
                // Counted before the throw, so a failing action still shows as one run.
                ++runs;
                if (c.actionThrows) {
                    throw std::runtime_error("action failed");
                }
            });
            EndScope(c.end);
        });
        EXPECT_EQ(runs, 1);
        EXPECT_EQ(escaped, c.escapes);
    }
}

TEST(ScopeGuard, OnExitInsideADestructorDuringUnwindingHandsTheActionsErrorToIt) {
    std::string seen;
    // The cleanup object is destroyed while "scope failed" is in flight. A guard that merely asked
    // whether some exception is active would swallow "action failed" here and leave `seen` empty.
    EXPECT_EQ(Escaped([&] {
                  TCleanupDuringUnwinding cleanup{seen};
                  throw std::runtime_error("scope failed");
              }),
              "scope failed");
    EXPECT_EQ(seen, "action failed");
}

TEST(ScopeGuard, KeepValuePutsTheKeptValueBack) {
    struct Case {
        const char* what;
        TEnd end;
        bool assignsInside;
        const char* escapes;
    };
    const Case cases[] = {
        {"last statement", TEnd::Normally, false, ""},
        {"exception", TEnd::ByException, false, "scope failed"},
        {"assigned inside the scope", TEnd::Normally, true, ""},
        {"assigned inside, then an exception", TEnd::ByException, true, "scope failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string value = "kept";
        std::string inside;
        std::string escaped = Escaped([&] {
            TKeepValue<std::string> keep(value, "temporary");
            // Copied while the guard is alive, since the value is back to "kept" once the lambda
            // has ended.
            inside = value;
            if (c.assignsInside) {
                value = "assigned";
            }
            EndScope(c.end);
        });
        EXPECT_EQ(inside, "temporary");
        EXPECT_EQ(value, "kept");
        EXPECT_EQ(escaped, c.escapes);
    }
}
