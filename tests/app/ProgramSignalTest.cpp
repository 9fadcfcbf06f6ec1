// The program itself, as a process, ended by the signals of a log-out or Ctrl+C while its
// start-up message (a database that cannot be opened) waits for an answer nobody gives.
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "tests/platform/core/TempFolder.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;

// Whether the process has a handler of its own for the signal (its "SigCgt" mask).
bool CatchesSignal(pid_t pid, int signal) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("SigCgt:", 0) == 0) {
            const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
            return ((mask >> (signal - 1)) & 1U) != 0;
        }
    }
    return false;
}

// Sends the signal every 200 ms until the process ends, at most `limit`; its exit status,
// or -1 when it did not end (it is killed then).
int SignalUntilEnded(pid_t pid, int signal, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        ::kill(pid, signal);
        for (int i = 0; i < 20; ++i) {
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(10ms);
        }
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return -1;
}

TEST(ProgramSignals, EndTheProgramWhileItsStartUpMessageWaits) {
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        TempFolder folder;
        // The program reads its INI file beside itself.
        const std::string program = folder.File("traffic");
        std::filesystem::copy_file(TRAFFIC_PROGRAM, program);
        TempFolder::Write(folder.File("traffic.INI"),
                          "[Main]\r\nBasePath=" + folder.File("missing.fdb") + "\r\n");
        const char* const argv[] = {program.c_str(), nullptr};
        pid_t pid = -1;
        ASSERT_EQ(::posix_spawn(&pid, program.c_str(), nullptr, nullptr,
                                const_cast<char* const*>(argv), environ),
                  0);
        // Signalled only once its own handler stands, so that an end by the signal's default
        // action (which skips the program's closing) does not count as an answer.
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (!CatchesSignal(pid, signal) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(10ms);
        }
        ASSERT_TRUE(CatchesSignal(pid, signal));
        EXPECT_EQ(SignalUntilEnded(pid, signal, 15s), 0)
            << "the program ends through its own closing";
    }
}

} // namespace
