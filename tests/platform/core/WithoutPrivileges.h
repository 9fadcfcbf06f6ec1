// Runs a check as a user without special rights, so that file permissions hold even when
// the tests run as root.
#pragma once

#include <functional>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

// Runs `check` (which may use EXPECT_...) in a child process that gives up root's rights
// when the test runs as root (the child's failures fail the test), else directly. The child
// should do no more than the check needs: other threads of the test program do not exist
// in it.
inline void RunWithoutPrivileges(const std::function<void()>& check) {
    if (::geteuid() != 0) {
        check();
        return;
    }
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        constexpr uid_t kNobody = 65534;
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) {
            ::_exit(2);
        }
        check();
        ::_exit(testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the unprivileged check failed (see its output above)";
}
