// Preloaded into an import process (LD_PRELOAD) to watch its file calls, which a kill cannot
// show the order of:
// - TRAFFIC_FILE_CALLS=<file>: every rename the process makes ("rename <from> <to>", when
//   it succeeds) and every flush of a file or folder ("fsync <path>", "fdatasync <path>",
//   the path the descriptor has) is appended to <file> as a line, in the order the process
//   makes them. The process under test may add lines of its own (import_child writes
//   "commit" before its COMMIT).
// - TRAFFIC_KILL_AT_WRITE=<text>: the process kills itself (SIGKILL) when it is about to write
//   the line <text> (its bytes and a line end), before any of it is written.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

template <typename Function> Function Real(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

using Write = ssize_t (*)(int, const void*, size_t);

Write RealWrite() {
    static const Write real = Real<Write>("write");
    return real;
}

// The record's descriptor, -1 when none is asked for.
int Record() {
    static const int fd = [] {
        const char* name = std::getenv("TRAFFIC_FILE_CALLS");
        return name == nullptr ? -1 : ::open(name, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    }();
    return fd;
}

// One line in one write, so that lines of two threads never mix. The caller's errno stays
// what the watched call left.
void Note(const std::string& line) {
    const int code = errno;
    if (Record() >= 0) {
        const std::string text = line + "\n";
        RealWrite()(Record(), text.data(), text.size());
    }
    errno = code;
}

std::string PathOf(int fd) {
    char path[4096];
    const ssize_t length =
        ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), path, sizeof path);
    return length < 0 ? "?" : std::string(path, static_cast<std::size_t>(length));
}

// A name relative to the folder `dirFd` as a path the test can compare.
std::string PathAt(int dirFd, const char* name) {
    if (name[0] == '/' || dirFd == AT_FDCWD) {
        return name;
    }
    return PathOf(dirFd) + "/" + name;
}

const std::string& KillLine() {
    static const std::string line = [] {
        const char* text = std::getenv("TRAFFIC_KILL_AT_WRITE");
        return text == nullptr ? std::string() : std::string(text) + "\n";
    }();
    return line;
}

} // namespace

extern "C" {

ssize_t write(int fd, const void* data, size_t size) {
    const std::string& kill = KillLine();
    if (!kill.empty() && size == kill.size() && std::memcmp(data, kill.data(), size) == 0) {
        ::kill(::getpid(), SIGKILL);
    }
    return RealWrite()(fd, data, size);
}

int rename(const char* from, const char* to) {
    static const auto real = Real<int (*)(const char*, const char*)>("rename");
    const int result = real(from, to);
    if (result == 0) {
        Note(std::string("rename ") + from + " " + to);
    }
    return result;
}

int renameat(int fromDir, const char* from, int toDir, const char* to) {
    static const auto real = Real<int (*)(int, const char*, int, const char*)>("renameat");
    const int result = real(fromDir, from, toDir, to);
    if (result == 0) {
        Note("rename " + PathAt(fromDir, from) + " " + PathAt(toDir, to));
    }
    return result;
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned int flags) {
    static const auto real =
        Real<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2");
    const int result = real(fromDir, from, toDir, to, flags);
    if (result == 0) {
        Note("rename " + PathAt(fromDir, from) + " " + PathAt(toDir, to));
    }
    return result;
}

int fsync(int fd) {
    static const auto real = Real<int (*)(int)>("fsync");
    const int result = real(fd);
    Note("fsync " + PathOf(fd));
    return result;
}

int fdatasync(int fd) {
    static const auto real = Real<int (*)(int)>("fdatasync");
    const int result = real(fd);
    Note("fdatasync " + PathOf(fd));
    return result;
}

} // extern "C"
