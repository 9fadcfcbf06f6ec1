#include "platform/core/SafeFile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/core/Exceptions.h"

namespace {

[[noreturn]] void Fail(const std::string& what, const std::string& fileName, int code) {
    throw EOSError(what + " \"" + fileName + "\"", code);
}

} // namespace

bool ReadFileBytes(const std::string& fileName, std::string& contents) {
    int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            return false;
        }
        Fail("Cannot open file", fileName, errno);
    }
    contents.clear();
    char buffer[8192];
    for (;;) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            int code = errno;
            ::close(fd);
            Fail("Cannot read file", fileName, code);
        }
        if (got == 0) {
            break;
        }
        contents.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return true;
}

void WriteFileAtomically(const std::string& fileName, std::string_view contents,
                         mode_t newFileMode) {
    std::string tempName;
    int fd = CreateTempFileBeside(fileName, newFileMode, tempName);
    if (fd < 0) {
        Fail("Cannot create file", fileName, errno);
    }
    TTempFileGuard guard(fd, tempName);

    if (int code = WriteFully(fd, contents.data(), contents.size()); code != 0) {
        Fail("Cannot write file", fileName, code);
    }
    if (::fsync(fd) != 0 || guard.Close() != 0) {
        Fail("Cannot write file", fileName, errno);
    }
    if (int code = ReplaceKeepingMode(tempName, fileName); code != 0) {
        Fail("Cannot create file", fileName, code);
    }
    guard.Release();
}

std::string TempNameBeside(const std::string& fileName) {
    static std::atomic<unsigned> counter{0};
    return fileName + "." + std::to_string(::getpid()) + "." +
           std::to_string(counter.fetch_add(1)) + ".tmp";
}

pid_t TempNameOwner(std::string_view name, std::string_view base, std::string_view suffix) {
    if (name.size() <= base.size() + suffix.size() + 4 || !name.starts_with(base) ||
        !name.ends_with(suffix) || name[base.size()] != '.') {
        return 0;
    }
    // "<pid>.<n>" between them, both decimal.
    const std::string_view middle =
        name.substr(base.size() + 1, name.size() - base.size() - 1 - suffix.size());
    const std::size_t dot = middle.find('.');
    const auto decimal = [](std::string_view digits) {
        return !digits.empty() && digits.size() <= 9 &&
               std::all_of(digits.begin(), digits.end(),
                           [](char c) { return c >= '0' && c <= '9'; });
    };
    if (dot == std::string_view::npos || !decimal(middle.substr(0, dot)) ||
        !decimal(middle.substr(dot + 1))) {
        return 0;
    }
    return static_cast<pid_t>(std::stol(std::string(middle.substr(0, dot))));
}

bool ProcessEnded(pid_t pid) {
    // Another user's process answers EPERM: it runs.
    return pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH;
}

void RemoveStaleTempFiles(const std::string& fileName) {
    const std::filesystem::path path(fileName);
    const std::string base = path.filename().string();
    std::error_code error;
    std::filesystem::directory_iterator entries(
        path.has_parent_path() ? path.parent_path() : std::filesystem::path("."), error);
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        const pid_t owner = TempNameOwner(entries->path().filename().string(), base, ".tmp");
        if (owner != 0 && owner != ::getpid() && ProcessEnded(owner)) {
            std::error_code ignored;
            std::filesystem::remove_all(entries->path(), ignored);
        }
    }
}

int CreateTempFileBeside(const std::string& fileName, mode_t mode, std::string& tempName) {
    RemoveStaleTempFiles(fileName);
    // The kernel applies the umask to a new file's mode; O_EXCL refuses any file that is
    // there already.
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        tempName = TempNameBeside(fileName);
        fd = ::open(tempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd < 0 && errno != EEXIST) {
            return -1;
        }
    }
    if (fd < 0) {
        errno = EEXIST;
        return -1;
    }
    // The contents of a file that others may not read must not be readable in the
    // temporary file meanwhile; its owner still writes it (a writer may reopen it by name).
    struct stat existing {};
    if (::stat(fileName.c_str(), &existing) == 0 &&
        ::fchmod(fd, (existing.st_mode & 0777) | S_IRUSR | S_IWUSR) != 0) {
        const int code = errno;
        ::close(fd);
        ::unlink(tempName.c_str());
        errno = code;
        return -1;
    }
    return fd;
}

int CreateFileBeside(const std::string& fileName, std::string& tempName, mode_t newFileMode) {
    const int fd = CreateTempFileBeside(fileName, newFileMode, tempName);
    if (fd < 0) {
        Fail("Cannot create file", fileName, errno);
    }
    return fd;
}

int ReplaceKeepingMode(const std::string& tempName, const std::string& fileName) {
    struct stat existing {};
    if (::stat(fileName.c_str(), &existing) == 0 &&
        ::chmod(tempName.c_str(), existing.st_mode & 07777) != 0) {
        return errno;
    }
    return ::rename(tempName.c_str(), fileName.c_str()) == 0 ? 0 : errno;
}

int RenameNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return 0;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return errno;
    }
    if (::link(from.c_str(), to.c_str()) == 0) {
        // A file left under both names would be taken twice.
        if (::unlink(from.c_str()) != 0) {
            const int code = errno;
            ::unlink(to.c_str());
            return code;
        }
        return 0;
    }
    if (errno != EPERM && errno != ENOTSUP) {
        return errno;
    }
    if (::access(to.c_str(), F_OK) == 0) {
        return EEXIST;
    }
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int OpenUnnamedFile(const std::string& folder) {
    int fd = -1;
    do {
        fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) {
        return fd;
    }
    std::string name = folder + "/.unnamed-XXXXXX";
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0) {
        ::unlink(name.c_str());
    }
    return fd;
}

int WriteFully(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return 0;
}

TFileDescriptor::~TFileDescriptor() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

TTempFileGuard::~TTempFileGuard() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
    if (!m_released) {
        ::unlink(m_name.c_str());
    }
}

int TTempFileGuard::Close() {
    int result = ::close(m_fd);
    m_fd = -1;
    return result;
}
