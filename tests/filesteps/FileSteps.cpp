// Preloaded into a child process (LD_PRELOAD) that a test kills between two of its file
// steps. A file step is a call that changes a file or a name below the folder
// TRAFFIC_STEPS_FOLDER: making, writing, flushing, linking, renaming, removing, a mode. Each
// step is announced on standard output before it runs, as a line
//   "-- step <n>\t<call>\t<name>[\t<second name>]"
// (n from 0; a file without a name is "<folder>/<unnamed>"), and at the step numbered
// TRAFFIC_STEPS_HOLD the process writes "-- held --" and waits, before the step, until its
// standard input ends: the test kills it there. With TRAFFIC_NO_TMPFILE set, every open with
// O_TMPFILE fails with EOPNOTSUPP, as on a file system that has no files without a name. With
// TRAFFIC_FAIL_CLOSE set, every close of a descriptor on a file below the folder closes it and
// answers EIO, as a network file system does when it cannot write the file's data back.
// The wrappers below stand in for the library's own functions, which fortified headers would
// define inline.
#undef _FORTIFY_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

struct TSteps {
    TSteps() {
        if (const char* folder = std::getenv("TRAFFIC_STEPS_FOLDER")) {
            Folder = folder;
            while (Folder.size() > 1 && Folder.back() == '/') {
                Folder.pop_back();
            }
        }
        if (const char* hold = std::getenv("TRAFFIC_STEPS_HOLD")) {
            Hold = std::atol(hold);
        }
        NoTmpFile = std::getenv("TRAFFIC_NO_TMPFILE") != nullptr;
        FailClose = std::getenv("TRAFFIC_FAIL_CLOSE") != nullptr;
    }

    std::string Folder;
    long Hold = -1;
    bool NoTmpFile = false;
    bool FailClose = false;
    std::recursive_mutex Lock;
    long Count = 0;
    // The name of each descriptor open on a file below the folder, by its number.
    std::vector<std::string> Files;
};

TSteps& Steps() {
    static TSteps* steps = new TSteps;
    return *steps;
}

template <class F> F Real(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

void Say(const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const long written =
            ::syscall(SYS_write, STDOUT_FILENO, text.data() + done, text.size() - done);
        if (written <= 0) {
            if (written < 0 && errno == EINTR) {
                continue;
            }
            return;
        }
        done += static_cast<std::size_t>(written);
    }
}

// `name` as a path from the root: relative to the folder of `dirfd`.
std::string Absolute(int dirfd, const char* name) {
    if (name == nullptr) {
        return {};
    }
    if (name[0] == '/') {
        return name;
    }
    char base[PATH_MAX];
    if (dirfd == AT_FDCWD) {
        if (::getcwd(base, sizeof base) == nullptr) {
            return name;
        }
    } else {
        const std::string link = "/proc/self/fd/" + std::to_string(dirfd);
        const ssize_t length = ::readlink(link.c_str(), base, sizeof base - 1);
        if (length < 0) {
            return name;
        }
        base[length] = '\0';
    }
    return std::string(base) + "/" + name;
}

bool Below(const std::string& path) {
    const std::string& folder = Steps().Folder;
    return !folder.empty() && path.compare(0, folder.size(), folder) == 0 &&
           (path.size() == folder.size() || path[folder.size()] == '/');
}

std::string FileOf(int fd) {
    const std::vector<std::string>& files = Steps().Files;
    return fd >= 0 && static_cast<std::size_t>(fd) < files.size() ? files[fd] : std::string();
}

void Remember(int fd, const std::string& name) {
    std::vector<std::string>& files = Steps().Files;
    if (fd < 0) {
        return;
    }
    if (static_cast<std::size_t>(fd) >= files.size()) {
        files.resize(static_cast<std::size_t>(fd) + 1);
    }
    files[fd] = name;
}

// Announces a step on `name` (and `second`) when it lies below the folder, and holds there
// when it is the step to hold at.
void Step(const char* call, const std::string& name, const std::string& second = {}) {
    TSteps& steps = Steps();
    if (!Below(name) && !Below(second)) {
        return;
    }
    const long number = steps.Count++;
    std::string line = "-- step " + std::to_string(number) + "\t" + call + "\t" + name;
    if (!second.empty()) {
        line += "\t" + second;
    }
    Say(line + "\n");
    if (number == steps.Hold) {
        Say("-- held --\n");
        char buffer[64];
        while (::syscall(SYS_read, STDIN_FILENO, buffer, sizeof buffer) != 0) {
        }
    }
}

int Open(const char* call, int dirfd, const char* name, int flags, mode_t mode) {
    using OpenAt = int (*)(int, const char*, int, ...);
    static const auto real = Real<OpenAt>("openat");
    TSteps& steps = Steps();
    const bool unnamed = (flags & O_TMPFILE) == O_TMPFILE;
    if (unnamed && steps.NoTmpFile) {
        errno = EOPNOTSUPP;
        return -1;
    }
    std::lock_guard<std::recursive_mutex> lock(steps.Lock);
    const std::string path = Absolute(dirfd, name);
    const std::string file = unnamed ? path + "/<unnamed>" : path;
    if (unnamed || (flags & (O_CREAT | O_TRUNC)) != 0) {
        Step(call, file);
    }
    const int fd = real(dirfd, name, flags, mode);
    Remember(fd, Below(path) ? file : std::string());
    return fd;
}

mode_t ModeOf(int flags, va_list arguments) {
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE
               ? static_cast<mode_t>(va_arg(arguments, int))
               : 0;
}

// A step on the file of a descriptor.
template <class Call> auto OnDescriptor(const char* call, int fd, Call run) {
    std::lock_guard<std::recursive_mutex> lock(Steps().Lock);
    Step(call, FileOf(fd));
    return run();
}

// A step on a name.
template <class Call>
auto OnName(const char* call, int dirfd, const char* name, Call run, int seconddirfd = AT_FDCWD,
            const char* second = nullptr) {
    std::lock_guard<std::recursive_mutex> lock(Steps().Lock);
    Step(call, Absolute(dirfd, name), Absolute(seconddirfd, second));
    return run();
}

int Duplicated(int from, int to) {
    if (to >= 0) {
        std::lock_guard<std::recursive_mutex> lock(Steps().Lock);
        Remember(to, FileOf(from));
    }
    return to;
}

} // namespace

extern "C" {

int open(const char* name, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = ModeOf(flags, arguments);
    va_end(arguments);
    return Open("open", AT_FDCWD, name, flags, mode);
}

int openat(int dirfd, const char* name, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = ModeOf(flags, arguments);
    va_end(arguments);
    return Open("open", dirfd, name, flags, mode);
}

int __open_2(const char* name, int flags) {
    return Open("open", AT_FDCWD, name, flags, 0);
}

int __openat_2(int dirfd, const char* name, int flags) {
    return Open("open", dirfd, name, flags, 0);
}

int creat(const char* name, mode_t mode) {
    return Open("open", AT_FDCWD, name, O_CREAT | O_WRONLY | O_TRUNC, mode);
}

int close(int fd) {
    static const auto real = Real<int (*)(int)>("close");
    bool below = false;
    {
        std::lock_guard<std::recursive_mutex> lock(Steps().Lock);
        below = !FileOf(fd).empty();
        Remember(fd, std::string());
    }
    const int result = real(fd);
    if (result == 0 && below && Steps().FailClose) {
        errno = EIO;
        return -1;
    }
    return result;
}

// Only the duplicating commands concern the steps; the argument of the others passes as it
// came.
int fcntl(int fd, int command, ...) {
    static const auto real = Real<int (*)(int, int, ...)>("fcntl");
    va_list arguments;
    va_start(arguments, command);
    void* argument = va_arg(arguments, void*);
    va_end(arguments);
    const int result = real(fd, command, argument);
    return command == F_DUPFD || command == F_DUPFD_CLOEXEC ? Duplicated(fd, result) : result;
}

int dup(int fd) {
    static const auto real = Real<int (*)(int)>("dup");
    return Duplicated(fd, real(fd));
}

int dup2(int fd, int to) {
    static const auto real = Real<int (*)(int, int)>("dup2");
    return Duplicated(fd, real(fd, to));
}

int dup3(int fd, int to, int flags) {
    static const auto real = Real<int (*)(int, int, int)>("dup3");
    return Duplicated(fd, real(fd, to, flags));
}

ssize_t write(int fd, const void* data, size_t size) {
    static const auto real = Real<ssize_t (*)(int, const void*, size_t)>("write");
    return OnDescriptor("write", fd, [&] { return real(fd, data, size); });
}

ssize_t pwrite(int fd, const void* data, size_t size, off_t at) {
    static const auto real = Real<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
    return OnDescriptor("write", fd, [&] { return real(fd, data, size, at); });
}

ssize_t writev(int fd, const iovec* parts, int count) {
    static const auto real = Real<ssize_t (*)(int, const iovec*, int)>("writev");
    return OnDescriptor("write", fd, [&] { return real(fd, parts, count); });
}

ssize_t copy_file_range(int from, off64_t* fromAt, int to, off64_t* toAt, size_t size,
                        unsigned int flags) {
    static const auto real =
        Real<ssize_t (*)(int, off64_t*, int, off64_t*, size_t, unsigned int)>("copy_file_range");
    return OnDescriptor("write", to, [&] { return real(from, fromAt, to, toAt, size, flags); });
}

int ftruncate(int fd, off_t size) {
    static const auto real = Real<int (*)(int, off_t)>("ftruncate");
    return OnDescriptor("truncate", fd, [&] { return real(fd, size); });
}

int fsync(int fd) {
    static const auto real = Real<int (*)(int)>("fsync");
    return OnDescriptor("sync", fd, [&] { return real(fd); });
}

int fdatasync(int fd) {
    static const auto real = Real<int (*)(int)>("fdatasync");
    return OnDescriptor("sync", fd, [&] { return real(fd); });
}

int fchmod(int fd, mode_t mode) {
    static const auto real = Real<int (*)(int, mode_t)>("fchmod");
    return OnDescriptor("mode", fd, [&] { return real(fd, mode); });
}

int chmod(const char* name, mode_t mode) {
    static const auto real = Real<int (*)(const char*, mode_t)>("chmod");
    return OnName("mode", AT_FDCWD, name, [&] { return real(name, mode); });
}

int fchmodat(int dirfd, const char* name, mode_t mode, int flags) {
    static const auto real = Real<int (*)(int, const char*, mode_t, int)>("fchmodat");
    return OnName("mode", dirfd, name, [&] { return real(dirfd, name, mode, flags); });
}

int mkdir(const char* name, mode_t mode) {
    static const auto real = Real<int (*)(const char*, mode_t)>("mkdir");
    return OnName("mkdir", AT_FDCWD, name, [&] { return real(name, mode); });
}

int mkdirat(int dirfd, const char* name, mode_t mode) {
    static const auto real = Real<int (*)(int, const char*, mode_t)>("mkdirat");
    return OnName("mkdir", dirfd, name, [&] { return real(dirfd, name, mode); });
}

int unlink(const char* name) {
    static const auto real = Real<int (*)(const char*)>("unlink");
    return OnName("unlink", AT_FDCWD, name, [&] { return real(name); });
}

int unlinkat(int dirfd, const char* name, int flags) {
    static const auto real = Real<int (*)(int, const char*, int)>("unlinkat");
    return OnName("unlink", dirfd, name, [&] { return real(dirfd, name, flags); });
}

int rmdir(const char* name) {
    static const auto real = Real<int (*)(const char*)>("rmdir");
    return OnName("unlink", AT_FDCWD, name, [&] { return real(name); });
}

int remove(const char* name) {
    static const auto real = Real<int (*)(const char*)>("remove");
    return OnName("unlink", AT_FDCWD, name, [&] { return real(name); });
}

int link(const char* from, const char* to) {
    static const auto real = Real<int (*)(const char*, const char*)>("link");
    return OnName("link", AT_FDCWD, to, [&] { return real(from, to); });
}

int linkat(int fromdirfd, const char* from, int todirfd, const char* to, int flags) {
    static const auto real = Real<int (*)(int, const char*, int, const char*, int)>("linkat");
    return OnName("link", todirfd, to, [&] { return real(fromdirfd, from, todirfd, to, flags); });
}

int rename(const char* from, const char* to) {
    static const auto real = Real<int (*)(const char*, const char*)>("rename");
    return OnName(
        "rename", AT_FDCWD, from, [&] { return real(from, to); }, AT_FDCWD, to);
}

int renameat(int fromdirfd, const char* from, int todirfd, const char* to) {
    static const auto real = Real<int (*)(int, const char*, int, const char*)>("renameat");
    return OnName(
        "rename", fromdirfd, from, [&] { return real(fromdirfd, from, todirfd, to); }, todirfd, to);
}

int renameat2(int fromdirfd, const char* from, int todirfd, const char* to, unsigned int flags) {
    static const auto real =
        Real<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2");
    return OnName(
        "rename", fromdirfd, from, [&] { return real(fromdirfd, from, todirfd, to, flags); },
        todirfd, to);
}

// The large-file names are the same calls here.
int open64(const char* name, int flags, ...) __attribute__((alias("open")));
int openat64(int dirfd, const char* name, int flags, ...) __attribute__((alias("openat")));
int __open64_2(const char* name, int flags) __attribute__((alias("__open_2")));
int __openat64_2(int dirfd, const char* name, int flags) __attribute__((alias("__openat_2")));
int creat64(const char* name, mode_t mode) __attribute__((alias("creat")));
int fcntl64(int fd, int command, ...) __attribute__((alias("fcntl")));
ssize_t pwrite64(int fd, const void* data, size_t size, off64_t at)
    __attribute__((alias("pwrite")));
int ftruncate64(int fd, off64_t size) __attribute__((alias("ftruncate")));

} // extern "C"
