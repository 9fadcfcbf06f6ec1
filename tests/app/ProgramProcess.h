// The program itself as a process of its own, for the tests that end it by real signals:
// its copy in a folder with its INI file, started with the test driver that works its
// windows, the driver's lines read as they come, and its end waited for.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

#include "tests/platform/core/TempFolder.h"
#include "tests/support/EngineLockFolder.h"

// The program copied into a folder of its own, since it reads its INI file beside itself.
class ProgramCopy {
public:
    ProgramCopy();

    // Writes the INI file: the database, and the import's log folder and the database's
    // password when not empty.
    void Configure(const std::string& database, const std::string& logFolder = "",
                   const std::string& password = "") const;
    const std::string& Program() const { return m_program; }

private:
    TempFolder m_folder;
    std::string m_program;
};

// One run of the program with the test driver doing `script` (see
// tests/app/program_driver), its engine's lock files in a folder of its own; killed and reaped
// when the object goes while it still runs.
class RunningProgram {
public:
    // `environment`: "NAME=value" entries added to the program's; an LD_PRELOAD there is
    // loaded after the driver.
    RunningProgram(const ProgramCopy& copy, const std::string& script,
                   const std::vector<std::string>& environment = {});
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;
    ~RunningProgram();

    pid_t Pid() const { return m_pid; }
    // Reads the driver's lines until `line` comes: false when the program ends first, or
    // (failing the test as a hang) when the hang limit passes.
    bool WaitForLine(const std::string& line);
    // Waits until the program ends: its exit code, 128 + the signal that ended it, or -1
    // (failing the test as a hang) when it still runs at the hang limit.
    int WaitForExit();

private:
    // Goes after the program has been reaped.
    TEngineLockFolder m_engineLocks;
    pid_t m_pid = -1;
    int m_pidfd = -1;
    int m_output = -1;
    std::string m_pending;
    bool m_ended = false;
};

// Whether the process has a handler of its own for the signal (its "SigCgt" mask).
bool CatchesSignal(pid_t pid, int signal);
