#include "tests/support/import/ImportChildProcess.h"

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <numeric>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>

#include "dbclient/pDVXDatabase.h"
#include "tests/support/LogDatabase.h"

extern char** environ;

namespace {

constexpr const char* kHeldLine = "-- held --";
// Only a bound for a child that hangs: every wait ends with an event long before.
constexpr int kDeadlineMs = 120000;

} // namespace

int WriteNumberedFolder(const TempFolder& folder, int files, int linesPerFile, int first) {
    int number = first;
    for (int file = 0; file < files; ++file) {
        std::string text;
        for (int line = 0; line < linesPerFile; ++line) {
            if (line % 5 == 4) {
                text += "2010-12-15 15:00:25\tLocal0.Info\t192.168.20.254\t-- MARK --\r\n";
                continue;
            }
            text += "2010-12-15 15:00:25\tLocal0.Info\t192.168.20.254\t[2010-12-15 14:56:37] "
                    "EFW: CONN: event=conn_close rule=lan_to_wan connipproto=TCP connrecvif=lan "
                    "connsrcip=10.0.0.1 connsrcport=1024 conndestif=wan conndestip=1.2.3.4 "
                    "conndestport=80 origsent=" +
                    std::to_string(number++) + " termsent=7\r\n";
        }
        TempFolder::Write(folder.File("log" + std::to_string(file) + ".txt"), text);
    }
    return number - first;
}

std::vector<int> NumbersFrom(int first, int count) {
    std::vector<int> numbers(static_cast<std::size_t>(count));
    std::iota(numbers.begin(), numbers.end(), first);
    return numbers;
}

ImportChild::ImportChild(const std::string& database, const std::string& folder, Options options) {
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
    std::vector<std::string> args = {IMPORT_CHILD, database, folder};
    if (options.report) {
        args.push_back("--report");
    }
    if (options.holdAt >= 0) {
        args.push_back("--hold");
        args.push_back(std::to_string(options.holdAt));
    }
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    // An added entry replaces the inherited one of its name, but an inherited preload (the
    // moved clock of a test run) stays in front of the added one.
    std::vector<std::string> added = options.environment;
    std::vector<char*> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view inherited(*entry);
        const std::string_view name = inherited.substr(0, inherited.find('=') + 1);
        const auto replaced = std::find_if(added.begin(), added.end(), [&](const std::string& a) {
            return !name.empty() && a.starts_with(name);
        });
        if (replaced == added.end()) {
            environment.push_back(*entry);
        } else if (name == "LD_PRELOAD=") {
            *replaced = std::string(inherited) + ":" + replaced->substr(name.size());
        }
    }
    for (std::string& entry : added) {
        environment.push_back(entry.data());
    }
    environment.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    const int result =
        ::posix_spawn(&m_pid, IMPORT_CHILD, &actions, nullptr, argv.data(), environment.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    ::close(output[1]);
    m_input = input[1];
    m_output = output[0];
    if (result != 0) {
        ::close(m_input);
        ::close(m_output);
        throw std::runtime_error("cannot start " + std::string(IMPORT_CHILD));
    }
}

ImportChild::~ImportChild() {
    if (m_status < 0) {
        Kill();
        Wait();
    }
    if (m_input >= 0) {
        ::close(m_input);
    }
    ::close(m_output);
}

bool ImportChild::ReadOutput() {
    pollfd ready{m_output, POLLIN, 0};
    if (::poll(&ready, 1, kDeadlineMs) <= 0) {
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

bool ImportChild::WaitUntilHeld() {
    while (!m_held) {
        if (!ReadOutput()) {
            return false;
        }
    }
    return true;
}

void ImportChild::Release() {
    if (m_input >= 0) {
        ::close(m_input);
        m_input = -1;
    }
}

void ImportChild::Kill() {
    if (m_status < 0) {
        ::kill(m_pid, SIGKILL);
    }
}

int ImportChild::Wait() {
    if (m_status >= 0) {
        return m_status;
    }
    while (ReadOutput()) {
    }
    if (!m_outputEnded) {
        Kill(); // hangs: the deadline passed
    }
    int status = 0;
    if (::waitpid(m_pid, &status, 0) != m_pid) {
        return -1;
    }
    m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return m_status;
}

std::vector<std::string> FileCallWatcher(const std::string& record,
                                         const std::string& killAtWrite) {
    std::vector<std::string> environment = {std::string("LD_PRELOAD=") + FILE_CALL_WATCHER};
    if (!record.empty()) {
        environment.push_back("TRAFFIC_FILE_CALLS=" + record);
    }
    if (!killAtWrite.empty()) {
        environment.push_back("TRAFFIC_KILL_AT_WRITE=" + killAtWrite);
    }
    return environment;
}

bool SaysTheFolderIsBusy(const ImportChild& child, const std::string& folder) {
    const std::string busy =
        "Папку " + folder + " сейчас загружает другая копия программы, загрузка отменена";
    return std::find(child.Lines().begin(), child.Lines().end(), busy) != child.Lines().end();
}
