/*
 * Runs a program with pipes on its standard input and output and cuts what it writes into lines.
 * Output is read only inside the waiting calls, which pull chunks through ReadOutput; the marker
 * line sets a flag there instead of joining the lines. Closing the input pipe lets a held child go
 * on. The exit status is stored once the child is reaped, and from then on neither a kill nor a
 * wait touches the process number, which the system may have given to another process.
 */
#include "tests/support/ChildProcess.h"

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/HangLimit.h"

extern char** environ;

namespace {

constexpr const char* kHeldLine = "-- held --";
constexpr int kHangLimitMs = static_cast<int>(kHangLimit.count() * 1000);

// The test's environment with `changes`: a name given there replaces the test's value, but
// for the lists that are added to.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& changes) {
    std::vector<std::string> result;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        result.emplace_back(*entry);
    }
    for (const std::string& change : changes) {
        // The name keeps its '=', so a change to "HOME=" cannot match an entry such as
        // "HOMEPAGE=x".
        const std::string name = change.substr(0, change.find('=') + 1);
        const bool list = name == "LD_PRELOAD=" || name == "ASAN_OPTIONS=";
        bool found = false;
        for (std::string& entry : result) {
            if (entry.compare(0, name.size(), name) == 0) {
                // "LD_PRELOAD=a.so" changed by "LD_PRELOAD=b.so" becomes "LD_PRELOAD=a.so:b.so".
                entry = list ? entry + ":" + change.substr(name.size()) : change;
                found = true;
            }
        }
        if (!found) {
            result.push_back(change);
        }
    }
    return result;
}

// The pointers lead into the strings' own buffers, so `texts` must outlive the result unchanged.
// The null at the end closes the list, as posix_spawn expects.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace

TChildProcess::TChildProcess(const std::vector<std::string>& arguments,
                             const std::vector<std::string>& environment) {
    int input[2];
    int output[2];
    // Close-on-exec: another child must not keep this one's input open.
    if (::pipe2(input, O_CLOEXEC) != 0) {
        throw std::runtime_error("cannot make a pipe");
    }
    if (::pipe2(output, O_CLOEXEC) != 0) {
        ::close(input[0]);
        ::close(input[1]);
        throw std::runtime_error("cannot make a pipe");
    }
    std::vector<std::string> args = arguments;
    std::vector<std::string> changes;
    if (!m_engineLocks.Path().empty()) {
        changes.push_back("FIREBIRD_LOCK=" + m_engineLocks.Path());
    }
    // The caller's changes are applied after the lock folder, so a FIREBIRD_LOCK among them wins.
    changes.insert(changes.end(), environment.begin(), environment.end());
    std::vector<std::string> variables = ChildEnvironment(changes);
    std::vector<char*> argv = Pointers(args);
    std::vector<char*> envp = Pointers(variables);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    // posix_spawn returns the error number rather than setting errno, hence strerror(result)
    // below.
    const int result =
        ::posix_spawn(&m_pid, args.front().c_str(), &actions, nullptr, argv.data(), envp.data());
    // The child's ends are closed here next: while this process held the write end, reading the
    // output would never come to an end.
    posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    ::close(output[1]);
    m_input = input[1];
    m_output = output[0];
    if (result != 0) {
        ::close(m_input);
        ::close(m_output);
        throw std::runtime_error("cannot start " + args.front() + ": " + std::strerror(result));
    }
}

TChildProcess::~TChildProcess() {
    // The kill comes first, because Wait reads until the output ends and a held child would keep
    // it open.
    if (m_status < 0) {
        Kill();
        Wait();
    }
    if (m_input >= 0) {
        ::close(m_input);
    }
    ::close(m_output);
}

// False means the end of the output or a hang; only the end sets m_outputEnded, by which Wait
// tells them apart. A chunk may stop inside a line: "ab\ncd" yields "ab" and keeps "cd" pending
// for the next chunk.
bool TChildProcess::ReadOutput() {
    pollfd ready{m_output, POLLIN, 0};
    if (::poll(&ready, 1, kHangLimitMs) <= 0) {
        ADD_FAILURE() << HangMessage("the child's output");
        return false;
    }
    char buffer[4096];
    const ssize_t count = ::read(m_output, buffer, sizeof buffer);
    if (count <= 0) {
        m_outputEnded = true;
        return false;
    }
    m_pending.append(buffer, static_cast<std::size_t>(count));
    for (std::size_t end; (end = m_pending.find('\n')) != std::string::npos;) {
        std::string line = m_pending.substr(0, end);
        m_pending.erase(0, end + 1);
        if (line == kHeldLine) {
            m_held = true;
        } else {
            m_lines.push_back(std::move(line));
        }
    }
    return true;
}

bool TChildProcess::WaitUntilHeld() {
    while (!m_held) {
        if (!ReadOutput()) {
            return false;
        }
    }
    return true;
}

void TChildProcess::Release() {
    if (m_input >= 0) {
        ::close(m_input);
        // The -1 makes a second Release do nothing and keeps the destructor from closing the
        // descriptor again.
        m_input = -1;
    }
}

void TChildProcess::Kill() {
    if (m_status < 0) {
        ::kill(m_pid, SIGKILL);
    }
}

int TChildProcess::Wait() {
    if (m_status >= 0) {
        return m_status;
    }
    while (ReadOutput()) {
    }
    if (!m_outputEnded) {
        // Without the kill, waitpid below could block for ever on a child that does not end.
        Kill(); // a hang
    }
    int status = 0;
    if (::waitpid(m_pid, &status, 0) != m_pid) {
        return -1;
    }
    // A child ended by SIGKILL (9) gives 137. The result is not negative, which marks the child as
    // reaped.
    m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return m_status;
}
