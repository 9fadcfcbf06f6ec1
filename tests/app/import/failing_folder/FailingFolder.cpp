// Preloaded into a process (LD_PRELOAD) to make one folder fail as a file system that refuses
// it does: a network share that is down (EIO, ESTALE, EHOSTDOWN), a folder the user may not
// search (EACCES, which root would not otherwise meet).
// - TRAFFIC_FAILING_FOLDER=<absolute path>: every call that names that path or a path below it
//   fails, before the system sees it, with the errno TRAFFIC_FAILING_ERRNO gives (a number).
// Only absolute names are compared; the process names its folders so.
#undef _FORTIFY_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

template <typename Function> Function Real(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// Whether `name` is the failing folder or below it; errno is then set to the failure.
bool Fails(const char* name) {
    static const char* const folder = std::getenv("TRAFFIC_FAILING_FOLDER");
    static const int error = [] {
        const char* number = std::getenv("TRAFFIC_FAILING_ERRNO");
        return number == nullptr ? EIO : std::atoi(number);
    }();
    if (folder == nullptr || name == nullptr) {
        return false;
    }
    const std::string_view path(name);
    const std::string_view failing(folder);
    if (!path.starts_with(failing) ||
        (path.size() > failing.size() && path[failing.size()] != '/')) {
        return false;
    }
    errno = error;
    return true;
}

// The mode argument of an open that creates.
mode_t ModeOf(int flags, va_list arguments) {
    return (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
}

} // namespace

extern "C" {

#define TRAFFIC_PATH_CALL(name, signature, arguments, path)                                        \
    int name signature {                                                                           \
        static const auto real = Real<int(*) signature>(#name);                                    \
        return Fails(path) ? -1 : real arguments;                                                  \
    }

TRAFFIC_PATH_CALL(stat, (const char* p, struct stat* s), (p, s), p)
TRAFFIC_PATH_CALL(stat64, (const char* p, struct stat64* s), (p, s), p)
TRAFFIC_PATH_CALL(lstat, (const char* p, struct stat* s), (p, s), p)
TRAFFIC_PATH_CALL(lstat64, (const char* p, struct stat64* s), (p, s), p)
TRAFFIC_PATH_CALL(fstatat, (int d, const char* p, struct stat* s, int f), (d, p, s, f), p)
TRAFFIC_PATH_CALL(fstatat64, (int d, const char* p, struct stat64* s, int f), (d, p, s, f), p)
TRAFFIC_PATH_CALL(statx, (int d, const char* p, int f, unsigned m, struct statx* s),
                  (d, p, f, m, s), p)
TRAFFIC_PATH_CALL(access, (const char* p, int m), (p, m), p)
TRAFFIC_PATH_CALL(faccessat, (int d, const char* p, int m, int f), (d, p, m, f), p)
TRAFFIC_PATH_CALL(mkdir, (const char* p, mode_t m), (p, m), p)
TRAFFIC_PATH_CALL(mkdirat, (int d, const char* p, mode_t m), (d, p, m), p)

#undef TRAFFIC_PATH_CALL

int open(const char* path, int flags, ...) {
    static const auto real = Real<int (*)(const char*, int, ...)>("open");
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = ModeOf(flags, arguments);
    va_end(arguments);
    return Fails(path) ? -1 : real(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    static const auto real = Real<int (*)(const char*, int, ...)>("open64");
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = ModeOf(flags, arguments);
    va_end(arguments);
    return Fails(path) ? -1 : real(path, flags, mode);
}

int openat(int folder, const char* path, int flags, ...) {
    static const auto real = Real<int (*)(int, const char*, int, ...)>("openat");
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = ModeOf(flags, arguments);
    va_end(arguments);
    return Fails(path) ? -1 : real(folder, path, flags, mode);
}

int openat64(int folder, const char* path, int flags, ...) {
    static const auto real = Real<int (*)(int, const char*, int, ...)>("openat64");
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = ModeOf(flags, arguments);
    va_end(arguments);
    return Fails(path) ? -1 : real(folder, path, flags, mode);
}

DIR* opendir(const char* path) {
    static const auto real = Real<DIR* (*)(const char*)>("opendir");
    return Fails(path) ? nullptr : real(path);
}

} // extern "C"
