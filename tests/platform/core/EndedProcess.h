// The pid of a process that has ended, as a killed writer leaves it in the names of its
// temporary files.
#pragma once

#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

// A child that ends at once, reaped: no process of its pid runs afterwards (until the
// system hands the pid out again, which takes it through every other pid first).
inline pid_t EndedProcessId() {
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(0);
    }
    if (child < 0 || ::waitpid(child, nullptr, 0) != child) {
        throw std::runtime_error("no child process");
    }
    return child;
}
