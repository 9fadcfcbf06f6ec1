#include "platform/core/SafeFile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "platform/core/Exceptions.h"
#include "platform/core/FileStream.h"

namespace {

[[noreturn]] void Fail(const char* what, const std::string& fileName, int code) {
    throw EOSError(FileErrorText(what, fileName, code), code);
}

// Links followed to the file a name stands for, as the kernel's own limit.
constexpr int kMostLinks = 40;

// Sets `fileName` to the file it names: where it is a symbolic link, the file the link names
// (a relative target counts from the link's folder), through further links. 0, or ELOOP.
int FollowLinks(std::string& fileName) {
    for (int links = 0;; ++links) {
        std::error_code notALink;
        const std::filesystem::path target = std::filesystem::read_symlink(fileName, notALink);
        if (notALink) {
            return 0;
        }
        if (links == kMostLinks) {
            return ELOOP;
        }
        fileName = target.is_absolute()
                       ? target.string()
                       : (std::filesystem::path(FolderOf(fileName)) / target).string();
    }
}

// The errors of a file system (or a kernel) that makes no file without a name.
bool NoUnnamedFiles(int code) {
    return code == EOPNOTSUPP || code == EISDIR || code == EINVAL;
}

// A file without a name in `folder` (O_TMPFILE, which a name can be given later): the
// descriptor, or -1 with errno set.
int OpenTmpFile(const std::string& folder, mode_t mode) {
    int fd = -1;
    do {
        fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// CreateTempFileBeside without looking for what ended writers left.
int OpenTempFileBeside(const std::string& fileName, mode_t mode, std::string& tempName);

// Runs `make` with names from TempNameBeside(fileName) until one is free (it answers 0, and
// `tempName` is that name) or it fails otherwise (its errno).
int TakeFreeTempName(const std::string& fileName, std::string& tempName,
                     const std::function<int(const std::string&)>& make) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempName = TempNameBeside(fileName);
        if (const int code = make(tempName); code != EEXIST) {
            return code;
        }
    }
    return EEXIST;
}

} // namespace

std::string FolderOf(const std::string& fileName) {
    const std::filesystem::path path(fileName);
    return path.has_parent_path() ? path.parent_path().string() : ".";
}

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
    TPendingFile file(fileName, newFileMode);
    if (int code = WriteFully(file.Descriptor(), contents.data(), contents.size()); code != 0) {
        Fail("Cannot write file", fileName, code);
    }
    if (int code = file.Sync(); code != 0) {
        Fail("Cannot write file", fileName, code);
    }
    if (int code = file.Replace(); code != 0) {
        Fail("Cannot create file", fileName, code);
    }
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

std::string TempNameBase(std::string_view name) {
    constexpr std::string_view suffix = ".tmp";
    // The base ends before the second dot from the end of "<base>.<pid>.<n>".
    if (!name.ends_with(suffix)) {
        return {};
    }
    const std::size_t counter = name.rfind('.', name.size() - suffix.size() - 1);
    if (counter == std::string_view::npos || counter == 0) {
        return {};
    }
    const std::size_t pid = name.rfind('.', counter - 1);
    if (pid == std::string_view::npos || pid == 0) {
        return {};
    }
    const std::string_view base = name.substr(0, pid);
    return TempNameOwner(name, base, suffix) != 0 ? std::string(base) : std::string();
}

bool ProcessEnded(pid_t pid) {
    // Another user's process answers EPERM: it runs.
    return pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH;
}

void RemoveStaleTempFiles(const std::string& fileName) {
    TStaleTempNames(FolderOf(fileName)).RemoveBeside(fileName);
}

TStaleTempNames::TStaleTempNames(std::string folder) : m_folder(std::move(folder)) {
    std::error_code error;
    std::filesystem::directory_iterator entries(m_folder, error);
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        std::string name = entries->path().filename().string();
        if (std::string base = TempNameBase(name); !base.empty()) {
            m_names[std::move(base)].push_back(std::move(name));
        }
    }
}

void TStaleTempNames::RemoveBeside(const std::string& fileName) {
    if (FolderOf(fileName) != m_folder) {
        RemoveStaleTempFiles(fileName);
        return;
    }
    const auto found = m_names.find(std::filesystem::path(fileName).filename().string());
    if (found == m_names.end()) {
        return;
    }
    std::erase_if(found->second, [&](const std::string& name) {
        const pid_t owner = TempNameOwner(name, found->first, ".tmp");
        if (owner == ::getpid() || !ProcessEnded(owner)) {
            return false;
        }
        std::error_code ignored;
        std::filesystem::remove_all(std::filesystem::path(m_folder) / name, ignored);
        return true;
    });
}

int CreateTempFileBeside(const std::string& fileName, mode_t mode, std::string& tempName) {
    RemoveStaleTempFiles(fileName);
    return OpenTempFileBeside(fileName, mode, tempName);
}

namespace {

int OpenTempFileBeside(const std::string& fileName, mode_t mode, std::string& tempName) {
    // The kernel applies the umask to a new file's mode; O_EXCL refuses any file that is
    // there already.
    int fd = -1;
    const int code = TakeFreeTempName(fileName, tempName, [&](const std::string& name) {
        fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        return fd >= 0 ? 0 : errno;
    });
    if (code != 0) {
        errno = code;
        return -1;
    }
    // The contents of a file that others may not read must not be readable in the
    // temporary file meanwhile; its owner still writes it (a writer may reopen it by name).
    struct stat existing {};
    if (::stat(fileName.c_str(), &existing) == 0 &&
        ::fchmod(fd, (existing.st_mode & 0777) | S_IRUSR | S_IWUSR) != 0) {
        const int failure = errno;
        ::close(fd);
        ::unlink(tempName.c_str());
        errno = failure;
        return -1;
    }
    return fd;
}

} // namespace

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
    const int fd = OpenTmpFile(folder, 0600);
    if (fd >= 0 || !NoUnnamedFiles(errno)) {
        return fd;
    }
    std::string name = folder + "/.unnamed-XXXXXX";
    const int named = ::mkostemp(name.data(), O_CLOEXEC);
    if (named >= 0) {
        ::unlink(name.c_str());
    }
    return named;
}

int OpenUnnamedFileBeside(const std::string& fileName) {
    const int fd = OpenTmpFile(FolderOf(fileName), 0600);
    if (fd >= 0 || !NoUnnamedFiles(errno)) {
        return fd;
    }
    std::string name;
    const int named = CreateTempFileBeside(fileName, 0600, name);
    if (named >= 0) {
        ::unlink(name.c_str());
    }
    return named;
}

TPendingFile::TPendingFile(std::string fileName, mode_t mode)
    : TPendingFile(std::move(fileName), nullptr, mode) {}

TPendingFile::TPendingFile(std::string fileName, TStaleTempNames& stale, mode_t mode)
    : TPendingFile(std::move(fileName), &stale, mode) {}

TPendingFile::TPendingFile(std::string fileName, TStaleTempNames* stale, mode_t mode)
    : m_fileName(fileName) {
    if (const int code = FollowLinks(m_fileName); code != 0) {
        Fail("Cannot create file", fileName, code);
    }
    if (stale != nullptr) {
        stale->RemoveBeside(m_fileName);
    } else {
        RemoveStaleTempFiles(m_fileName);
    }
    // The file takes its name through /proc; without it only a named file can.
    if (::access("/proc/self/fd", X_OK) == 0) {
        m_fd = OpenTmpFile(FolderOf(m_fileName), mode);
        if (m_fd < 0 && !NoUnnamedFiles(errno)) {
            Fail("Cannot create file", fileName, errno);
        }
    }
    if (m_fd < 0) {
        m_fd = OpenTempFileBeside(m_fileName, mode, m_temporary);
        if (m_fd < 0) {
            Fail("Cannot create file", fileName, errno);
        }
    }
}

TPendingFile::~TPendingFile() {
    Close();
    if (!m_taken && !m_temporary.empty()) {
        ::unlink(m_temporary.c_str());
    }
}

int TPendingFile::Sync() {
    return ::fsync(m_fd) == 0 ? 0 : errno;
}

int TPendingFile::LinkTo(const std::string& name) const {
    const std::string self = "/proc/self/fd/" + std::to_string(m_fd);
    return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0
                                                                                            : errno;
}

int TPendingFile::CheckClose() const {
    const int copy = ::fcntl(m_fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) {
        return errno;
    }
    return ::close(copy) == 0 ? 0 : errno;
}

int TPendingFile::Close() {
    const int fd = std::exchange(m_fd, -1);
    return fd < 0 || ::close(fd) == 0 ? 0 : errno;
}

int TPendingFile::Replace() {
    if (m_temporary.empty()) {
        // Once the file has its name, a failure can no longer leave the old file as it was:
        // the last close, with nothing written since this one, is not asked.
        if (const int code = CheckClose(); code != 0) {
            return code;
        }
        struct stat existing {};
        if (::stat(m_fileName.c_str(), &existing) != 0) {
            if (errno != ENOENT) {
                return errno;
            }
            // A free name takes the file at once.
            const int code = LinkTo(m_fileName);
            if (code != EEXIST) {
                m_taken = code == 0;
                if (m_taken) {
                    Close();
                }
                return code;
            }
            if (::stat(m_fileName.c_str(), &existing) != 0) {
                return errno;
            }
        }
        // The name it passes through shows no more than the old file did.
        if (::fchmod(m_fd, existing.st_mode & 07777) != 0) {
            return errno;
        }
        std::string passing;
        if (const int code = TakeFreeTempName(
                m_fileName, passing, [this](const std::string& name) { return LinkTo(name); });
            code != 0) {
            return code;
        }
        m_temporary = passing;
        // One call from here to the name: the file has its mode already.
        if (::rename(m_temporary.c_str(), m_fileName.c_str()) != 0) {
            return errno;
        }
        m_taken = true;
        Close();
        return 0;
    }
    if (const int code = Close(); code != 0) {
        return code;
    }
    const int code = ReplaceKeepingMode(m_temporary, m_fileName);
    m_taken = code == 0;
    return code;
}

int TPendingFile::Create() {
    if (m_temporary.empty()) {
        int code = CheckClose();
        if (code == 0) {
            code = LinkTo(m_fileName);
        }
        m_taken = code == 0;
        if (m_taken) {
            Close();
        }
        return code;
    }
    if (const int code = Close(); code != 0) {
        return code;
    }
    const int code = RenameNoReplace(m_temporary, m_fileName);
    m_taken = code == 0;
    return code;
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
