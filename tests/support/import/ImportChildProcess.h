// The import as a process of its own (tests/app/import/import_child), for the tests that kill it
// or run a second program beside it: its report lines come through a pipe, and it can be
// held in the middle of a run until the test lets it go on (a TChildProcess, killed and reaped
// with the object).
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

#include "tests/platform/core/TempFolder.h"
#include "tests/support/ChildProcess.h"

// Writes `files` files "log0.txt", "log1.txt"... of `linesPerFile` lines into `folder`; every
// fifth line is no record, the others carry their record's number (from `first` on) in
// origsent. Answers the number of records.
int WriteNumberedFolder(const TempFolder& folder, int files, int linesPerFile, int first = 0);
// first, first + 1, ..., first + count - 1.
std::vector<int> NumbersFrom(int first, int count);

class ImportChild {
public:
    struct Options {
        // The child writes its report lines (UTF-8), which Lines() collects.
        bool report = false;
        // The importer's question (0-based; one before each file and each line) at which
        // the child waits until Release; -1: never.
        int holdAt = -1;
        // "NAME=value" entries added to the child's environment.
        std::vector<std::string> environment = {};
    };

    // Starts import_child on the LOG database `database` (a path, or a server's name, whose
    // password the environment's ISC_PASSWORD gives) and the log folder `folder`. Raises
    // std::runtime_error when it cannot be started.
    ImportChild(const std::string& database, const std::string& folder, Options options);
    ImportChild(const std::string& database, const std::string& folder)
        : ImportChild(database, folder, Options{}) {}
    ImportChild(const ImportChild&) = delete;
    ImportChild& operator=(const ImportChild&) = delete;

    // Reads the child's output until it holds; false when it ended first, or (failing the
    // test as a hang) when the hang limit passed.
    bool WaitUntilHeld() { return m_process.WaitUntilHeld(); }
    // Lets a held child go on.
    void Release() { m_process.Release(); }
    void Kill() { m_process.Kill(); }
    // Reads the rest of the output and waits for the end: the exit code, or 128 + the
    // signal that ended it.
    int Wait() { return m_process.Wait(); }

    // The report lines read so far.
    const std::vector<std::string>& Lines() const { return m_process.Lines(); }

private:
    TChildProcess m_process;
};

// The environment that preloads the tests' file-call watcher (tests/app/import/file_calls)
// into a child: it records the child's renames and flushes, and its commit, in the file
// `record` (none when empty), and kills the child at the write of the line `killAtWrite`
// (never when empty).
std::vector<std::string> FileCallWatcher(const std::string& record,
                                         const std::string& killAtWrite = "");

// Whether the report lines of a child say that another program imports `folder`.
bool SaysTheFolderIsBusy(const ImportChild& child, const std::string& folder);
