/*
 * Runs the program under test as a separate process and follows it through its standard output and
 * its exit. A copy of the executable gets a temporary folder with its settings file beside it, and
 * is then spawned with a driver library preloaded and its output tied to a pipe. Waiting for a
 * line or for the exit is bounded by the hang limit, so a stuck program becomes a test failure.
 * Once the exit has been collected, the process id is not used again.
 */
#include "tests/app/ProgramProcess.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <string_view>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "tests/support/HangLimit.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Never negative, because poll takes a negative timeout as "wait for ever"; a deadline already
// passed gives 0, a mere look at what is ready.
int MillisecondsLeft(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

} // namespace

ProgramCopy::ProgramCopy() : m_program(m_folder.File("traffic")) {
    std::filesystem::copy_file(TRAFFIC_PROGRAM, m_program);
}

void ProgramCopy::Configure(const std::string& database, const std::string& logFolder,
                            const std::string& password) const {
    // The password has to precede the [Import] heading to stay in [Main]. An empty password or log
    // folder leaves its key out altogether.
    std::string ini = "[Main]\r\nBasePath=" + database + "\r\n";
    if (!password.empty()) {
        ini += "Password=" + password + "\r\n";
    }
    if (!logFolder.empty()) {
        ini += "[Import]\r\nLogPath=" + logFolder + "\r\n";
    }
    TempFolder::Write(m_folder.File("traffic.INI"), ini);
}

RunningProgram::RunningProgram(const ProgramCopy& copy, const std::string& script,
                               const std::vector<std::string>& environment) {
    // Close-on-exec keeps both ends out of other spawned processes; a stray copy of the write end
    // would hold back the end of the output.
    int output[2];
    if (::pipe2(output, O_CLOEXEC) != 0) {
        throw std::runtime_error("no pipe for the program's output");
    }
    // A sanitized build's runtime would want to come before the driver.
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    // The variable can be given only once, so a caller's library is joined to the driver's:
    // "LD_PRELOAD=" then driver, colon, library.
    std::string preload = std::string("LD_PRELOAD=") + PROGRAM_DRIVER;
    std::vector<std::string> settings = {
        "TRAFFIC_DRIVER=" + script,
        "ASAN_OPTIONS=" + (sanitizer != nullptr ? std::string(sanitizer) + ":" : std::string()) +
            "verify_asan_link_order=0"};
    if (!m_engineLocks.Path().empty()) {
        settings.push_back("FIREBIRD_LOCK=" + m_engineLocks.Path());
    }
    for (const std::string& setting : environment) {
        if (setting.starts_with("LD_PRELOAD=")) {
            preload += ":" + setting.substr(setting.find('=') + 1);
        } else {
            settings.push_back(setting);
        }
    }
    settings.push_back(preload);
    // The name is compared with its "=", so setting "A=1" replaces an inherited "A=2" but leaves
    // "AB=2" alone. Every setting therefore needs an "=".
    auto setHere = [&](std::string_view variable) {
        return std::ranges::any_of(settings, [&](const std::string& setting) {
            return variable.starts_with(setting.substr(0, setting.find('=') + 1));
        });
    };
    // These pointers lead into the strings of settings, which must not change from here until the
    // spawn.
    std::vector<char*> variables;
    for (std::string& setting : settings) {
        variables.push_back(setting.data());
    }
    for (char** variable = environ; *variable != nullptr; ++variable) {
        if (!setHere(*variable)) {
            variables.push_back(*variable);
        }
    }
    variables.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The duplicate on standard output does not inherit close-on-exec, so it alone survives into
    // the program.
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    const char* const argv[] = {copy.Program().c_str(), nullptr};
    const int result = ::posix_spawn(&m_pid, copy.Program().c_str(), &actions, nullptr,
                                     const_cast<char* const*>(argv), variables.data());
    // The write end is closed here whether or not the spawn worked; while this process held it,
    // reading would never reach the end of the output.
    posix_spawn_file_actions_destroy(&actions);
    ::close(output[1]);
    m_output = output[0];
    // The spawn returns its error instead of setting errno. A constructor that throws gets no
    // destructor call, so the pipe is closed by hand.
    if (result != 0) {
        ::close(m_output);
        throw std::runtime_error("cannot start the program");
    }
    // This descriptor becomes readable when the process ends, which lets the exit be awaited with
    // a time limit, as waitpid alone cannot.
    m_pidfd = static_cast<int>(::syscall(SYS_pidfd_open, m_pid, 0));
    if (m_pidfd < 0) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
        ::close(m_output);
        throw std::runtime_error("cannot watch the program's end");
    }
}

RunningProgram::~RunningProgram() {
    // After a collected exit the id may belong to another process, so it must not be signalled.
    if (!m_ended) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    ::close(m_pidfd);
    ::close(m_output);
}

// Lines read on the way to the wanted one are dropped, so waits must follow the order of printing.
// Output that ends first gives false without a failure of its own; running out of time adds one.
bool RunningProgram::WaitForLine(const std::string& line) {
    const Clock::time_point deadline = Clock::now() + kHangLimit;
    for (;;) {
        for (std::size_t end; (end = m_pending.find('\n')) != std::string::npos;) {
            const std::string got = m_pending.substr(0, end);
            m_pending.erase(0, end + 1);
            if (got == line) {
                return true;
            }
        }
        pollfd output{m_output, POLLIN, 0};
        if (::poll(&output, 1, MillisecondsLeft(deadline)) <= 0) {
            ADD_FAILURE() << HangMessage("the program's line \"" + line + "\"");
            return false;
        }
        char buffer[256];
        const ssize_t got = ::read(m_output, buffer, sizeof buffer);
        if (got <= 0) {
            return false;
        }
        // A read may stop in the middle of a line; the rest stays pending until its line end
        // arrives, also across calls.
        m_pending.append(buffer, static_cast<std::size_t>(got));
    }
}

// The exit can be collected once: a second call gives -1, as does a timeout, after which the
// destructor still kills the process.
int RunningProgram::WaitForExit() {
    if (m_ended) {
        return -1;
    }
    pollfd ended{m_pidfd, POLLIN, 0};
    if (::poll(&ended, 1, static_cast<int>(kHangLimit.count() * 1000)) <= 0) {
        ADD_FAILURE() << HangMessage("the program's end");
        return -1;
    }
    int status = 0;
    if (::waitpid(m_pid, &status, 0) != m_pid) {
        return -1;
    }
    m_ended = true;
    // A death by signal is reported as shells do: SIGKILL, 9, gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool CatchesSignal(pid_t pid, int signal) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("SigCgt:", 0) == 0) {
            // The mask is hexadecimal with signal n at bit n-1, so SIGTERM, 15, is bit 14, or
            // 4000.
            const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
            return ((mask >> (signal - 1)) & 1U) != 0;
        }
    }
    return false;
}
