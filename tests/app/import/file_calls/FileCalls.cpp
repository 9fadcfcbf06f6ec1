// Preloaded into an import process (LD_PRELOAD) to watch its file calls, which a kill cannot
// show the order of, and to show it what another mount or another machine would:
// - TRAFFIC_FILE_CALLS=<file>: every rename the process makes ("rename <from> <to>", when
//   it succeeds) and every flush of a file or folder ("fsync <path>", "fdatasync <path>",
//   the path the descriptor has) is appended to <file> as a line, in the order the process
//   makes them. The process under test may add lines of its own (import_child writes
//   "commit" before its COMMIT).
// - TRAFFIC_KILL_AT_WRITE=<text>: the process kills itself (SIGKILL) when it is about to write
//   the line <text> (its bytes and a line end), before any of it is written.
// - TRAFFIC_KILL_AT_WRITE_OF=<text>: the same, for a write whose bytes begin with <text>.
// - TRAFFIC_FILE_IDS_FOLDER=<folder> (a path from the root without links): the stat calls
//   (stat, lstat, fstat, fstatat, their 64-bit names, statx) give the files in <folder> and
//   the folder itself the device number TRAFFIC_FILE_DEVICE=<number>, where set, and their
//   inode number plus TRAFFIC_FILE_INODE_BASE=<number>, where set: the numbers of another
//   mount of the folder, or of a network share.
// - TRAFFIC_HOST_NAME=<name>: gethostname and uname give <name> as the machine's name.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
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

// The variable's value; empty when it is not set.
std::string Variable(const char* name) {
    const char* text = std::getenv(name);
    return text == nullptr ? std::string() : std::string(text);
}

const std::string& KillLine() {
    static const std::string line = [] {
        const std::string text = Variable("TRAFFIC_KILL_AT_WRITE");
        return text.empty() ? text : text + "\n";
    }();
    return line;
}

const std::string& KillPrefix() {
    static const std::string prefix = Variable("TRAFFIC_KILL_AT_WRITE_OF");
    return prefix;
}

std::optional<unsigned long long> NumberFrom(const char* variable) {
    const char* text = std::getenv(variable);
    if (text == nullptr) {
        return std::nullopt;
    }
    return std::strtoull(text, nullptr, 10);
}

// The numbers the stat calls give the files of one folder instead of the file system's.
struct FileIds {
    std::string folder = Variable("TRAFFIC_FILE_IDS_FOLDER");
    std::optional<unsigned long long> device = NumberFrom("TRAFFIC_FILE_DEVICE");
    unsigned long long inodeBase = NumberFrom("TRAFFIC_FILE_INODE_BASE").value_or(0);
};

const FileIds& Ids() {
    static const FileIds ids;
    return ids;
}

// The path from the root of `name` relative to the folder `dirFd` (the descriptor's own path
// for an empty name).
std::string FullPathAt(int dirFd, const char* name) {
    if (name[0] == '/') {
        return name;
    }
    if (dirFd != AT_FDCWD) {
        return name[0] == '\0' ? PathOf(dirFd) : PathOf(dirFd) + "/" + name;
    }
    char folder[4096];
    return ::getcwd(folder, sizeof folder) == nullptr ? name : std::string(folder) + "/" + name;
}

bool HasOtherIds(const std::string& path) {
    const std::string& folder = Ids().folder;
    return !folder.empty() && path.starts_with(folder) &&
           (path.size() == folder.size() || path[folder.size()] == '/');
}

// `info` of the file at `path` as the stat calls give it.
template <typename Info> void GiveIds(const std::string& path, Info& info) {
    if (HasOtherIds(path)) {
        info.st_dev = Ids().device.value_or(info.st_dev);
        info.st_ino += Ids().inodeBase;
    }
}

// The `result` of a real stat call that filled `info` for the file `path()` names, with the
// numbers the test asks for; errno as the call left it.
template <typename Info, typename Path> int Given(int result, Info* info, const Path& path) {
    const int code = errno;
    if (result == 0) {
        GiveIds(path(), *info);
    }
    errno = code;
    return result;
}

} // namespace

extern "C" {

int stat(const char* name, struct stat* info) {
    static const auto real = Real<int (*)(const char*, struct stat*)>("stat");
    return Given(real(name, info), info, [&] { return FullPathAt(AT_FDCWD, name); });
}

int lstat(const char* name, struct stat* info) {
    static const auto real = Real<int (*)(const char*, struct stat*)>("lstat");
    return Given(real(name, info), info, [&] { return FullPathAt(AT_FDCWD, name); });
}

int fstat(int fd, struct stat* info) {
    static const auto real = Real<int (*)(int, struct stat*)>("fstat");
    return Given(real(fd, info), info, [&] { return PathOf(fd); });
}

int fstatat(int dirFd, const char* name, struct stat* info, int flags) {
    static const auto real = Real<int (*)(int, const char*, struct stat*, int)>("fstatat");
    return Given(real(dirFd, name, info, flags), info, [&] { return FullPathAt(dirFd, name); });
}

int stat64(const char* name, struct stat64* info) {
    static const auto real = Real<int (*)(const char*, struct stat64*)>("stat64");
    return Given(real(name, info), info, [&] { return FullPathAt(AT_FDCWD, name); });
}

int lstat64(const char* name, struct stat64* info) {
    static const auto real = Real<int (*)(const char*, struct stat64*)>("lstat64");
    return Given(real(name, info), info, [&] { return FullPathAt(AT_FDCWD, name); });
}

int fstat64(int fd, struct stat64* info) {
    static const auto real = Real<int (*)(int, struct stat64*)>("fstat64");
    return Given(real(fd, info), info, [&] { return PathOf(fd); });
}

int fstatat64(int dirFd, const char* name, struct stat64* info, int flags) {
    static const auto real = Real<int (*)(int, const char*, struct stat64*, int)>("fstatat64");
    return Given(real(dirFd, name, info, flags), info, [&] { return FullPathAt(dirFd, name); });
}

int statx(int dirFd, const char* name, int flags, unsigned int mask, struct statx* info) {
    static const auto real =
        Real<int (*)(int, const char*, int, unsigned int, struct statx*)>("statx");
    const int result = real(dirFd, name, flags, mask, info);
    const int code = errno;
    if (result == 0 && HasOtherIds(FullPathAt(dirFd, name))) {
        if (Ids().device) {
            info->stx_dev_major = major(*Ids().device);
            info->stx_dev_minor = minor(*Ids().device);
        }
        info->stx_ino += Ids().inodeBase;
    }
    errno = code;
    return result;
}

int gethostname(char* name, size_t size) {
    static const auto real = Real<int (*)(char*, size_t)>("gethostname");
    const char* host = std::getenv("TRAFFIC_HOST_NAME");
    if (host == nullptr) {
        return real(name, size);
    }
    if (std::strlen(host) >= size) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::strcpy(name, host);
    return 0;
}

int uname(struct utsname* info) {
    static const auto real = Real<int (*)(struct utsname*)>("uname");
    const int result = real(info);
    const char* host = std::getenv("TRAFFIC_HOST_NAME");
    if (result == 0 && host != nullptr) {
        std::snprintf(info->nodename, sizeof info->nodename, "%s", host);
    }
    return result;
}

ssize_t write(int fd, const void* data, size_t size) {
    const std::string& kill = KillLine();
    const std::string& prefix = KillPrefix();
    if ((!kill.empty() && size == kill.size() && std::memcmp(data, kill.data(), size) == 0) ||
        (!prefix.empty() && size >= prefix.size() &&
         std::memcmp(data, prefix.data(), prefix.size()) == 0)) {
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
