#include "platform/core/SafeFile.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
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

    struct stat existing {};
    if (::stat(fileName.c_str(), &existing) == 0 && ::fchmod(fd, existing.st_mode & 07777) != 0) {
        Fail("Cannot create file", fileName, errno);
    }

    if (int code = WriteFully(fd, contents.data(), contents.size()); code != 0) {
        Fail("Cannot write file", fileName, code);
    }
    if (::fsync(fd) != 0 || guard.Close() != 0) {
        Fail("Cannot write file", fileName, errno);
    }
    if (::rename(tempName.c_str(), fileName.c_str()) != 0) {
        Fail("Cannot create file", fileName, errno);
    }
    guard.Release();
}

int CreateTempFileBeside(const std::string& fileName, mode_t mode, std::string& tempName) {
    // The kernel applies the umask to a new file's mode; the name is unique per
    // process and call, and O_EXCL refuses any file that is there already.
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempName = fileName + "." + std::to_string(::getpid()) + "." +
                   std::to_string(counter.fetch_add(1)) + ".tmp";
        int fd = ::open(tempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    errno = EEXIST;
    return -1;
}

int CreateFileBeside(const std::string& fileName, std::string& tempName, mode_t newFileMode) {
    const int fd = CreateTempFileBeside(fileName, newFileMode, tempName);
    if (fd < 0) {
        Fail("Cannot create file", fileName, errno);
    }
    return fd;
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
