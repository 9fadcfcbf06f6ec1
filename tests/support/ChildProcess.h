// A program run as a child process for the tests that kill it or run a second program beside
// it: its standard output comes through a pipe as lines, and it can hold in the middle of its
// work (it writes "-- held --" and waits until its standard input ends) until the test lets
// it go on or kills it.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

#include "tests/support/EngineLockFolder.h"

class TChildProcess {
public:
    // Starts `arguments` (the program first) with the test's environment and `environment`
    // ("NAME=value" each; LD_PRELOAD and ASAN_OPTIONS values are added to the test's own),
    // its engine's lock files in a folder of its own unless `environment` names one.
    // Raises std::runtime_error when it cannot be started.
    explicit TChildProcess(const std::vector<std::string>& arguments,
                           const std::vector<std::string>& environment = {});
    TChildProcess(const TChildProcess&) = delete;
    TChildProcess& operator=(const TChildProcess&) = delete;
    // Kills a child that still runs, and reaps it.
    ~TChildProcess();

    // Reads the child's output until it holds; false when it ended first, or (failing the
    // test as a hang) when the hang limit passed.
    bool WaitUntilHeld();
    // Lets a held child go on.
    void Release();
    void Kill();
    // Reads the rest of the output and waits for the end: the exit code, or 128 + the
    // signal that ended it.
    int Wait();

    // The output lines read so far.
    const std::vector<std::string>& Lines() const { return m_lines; }
    pid_t Pid() const { return m_pid; }

private:
    // Reads one chunk of output into m_lines; false at its end or at the hang limit.
    bool ReadOutput();

    // Goes after the child has been reaped.
    TEngineLockFolder m_engineLocks;
    pid_t m_pid = -1;
    int m_input = -1;
    int m_output = -1;
    std::string m_pending;
    std::vector<std::string> m_lines;
    bool m_held = false;
    bool m_outputEnded = false;
    int m_status = -1;
};
