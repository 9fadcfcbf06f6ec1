#include "app/import/ImportLogFiles.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/core/DateTimeText.h"
#include "platform/core/Exceptions.h"
#include "platform/core/FileNameText.h"
#include "platform/core/FileNames.h"
#include "platform/core/SafeFile.h"

namespace {

constexpr std::size_t kReadBufferSize = 64 * 1024;

char FoldAsciiLetter(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool FileListOrder(const std::string& a, const std::string& b) {
    auto folded = [](const std::string& s) {
        std::string result = s;
        std::transform(result.begin(), result.end(), result.begin(), FoldAsciiLetter);
        return result;
    };
    std::string fa = folded(a);
    std::string fb = folded(b);
    return fa != fb ? fa < fb : a < b;
}

bool HasLogExtension(const std::string& name) {
    std::string ext = ExtractFileExt(name);
    std::transform(ext.begin(), ext.end(), ext.begin(), FoldAsciiLetter);
    return ext == ".TXT";
}

// The first CR or LF in [begin, end), or end; memchr keeps long files fast.
const char* FindLineEnd(const char* begin, const char* end) {
    const auto* lf = static_cast<const char*>(std::memchr(begin, '\n', end - begin));
    const char* limit = lf != nullptr ? lf : end;
    const auto* cr = static_cast<const char*>(std::memchr(begin, '\r', limit - begin));
    return cr != nullptr ? cr : limit;
}

bool IsDigits(const char* text) {
    if (*text == '\0') {
        return false;
    }
    for (; *text != '\0'; ++text) {
        if (*text < '0' || *text > '9') {
            return false;
        }
    }
    return true;
}

// Whether any descriptor in /proc/<pid>/fd other than `ignoredFd` refers to the file
// (device, inode).
bool ProcessHoldsFile(const std::string& fdFolder, const struct stat& file,
                      const std::string& ignoredFd) {
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(fdFolder.c_str()), ::closedir);
    if (!dir) {
        return false;
    }
    while (const dirent* entry = ::readdir(dir.get())) {
        if (!IsDigits(entry->d_name) || ignoredFd == entry->d_name) {
            continue;
        }
        struct stat target {};
        std::string link = fdFolder + "/" + entry->d_name;
        if (::stat(link.c_str(), &target) == 0 && target.st_dev == file.st_dev &&
            target.st_ino == file.st_ino) {
            return true;
        }
    }
    return false;
}

// The outcome of trying to lease a file for writing.
enum class LeaseProbe { Held, OpenElsewhere, Unavailable };

// Takes a write lease on the open descriptor, which the kernel grants only when no other
// open file description refers to the file.
LeaseProbe LeaseDescriptor(int fd) {
    if (::fcntl(fd, F_SETLEASE, F_WRLCK) == 0) {
        return LeaseProbe::Held;
    }
    // EAGAIN: open elsewhere (or mapped); EACCES/EPERM: not our file and no
    // CAP_LEASE; EINVAL: the file system or the system settings refuse leases.
    return errno == EAGAIN || errno == EBUSY ? LeaseProbe::OpenElsewhere : LeaseProbe::Unavailable;
}

// Opens the file and takes a write lease on it; `leasedFd` is the open, leased
// descriptor when the result is Held, else -1.
LeaseProbe TakeWriteLease(const std::string& fileName, int& leasedFd) {
    leasedFd = -1;
    // O_NONBLOCK: an open that would wait for someone else's lease to break fails instead.
    int handle = ::open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (handle < 0) {
        return errno == EWOULDBLOCK ? LeaseProbe::OpenElsewhere : LeaseProbe::Unavailable;
    }
    LeaseProbe probe = LeaseDescriptor(handle);
    if (probe == LeaseProbe::Held) {
        leasedFd = handle;
    } else {
        ::close(handle);
    }
    return probe;
}

// Gives the lease back and closes the descriptor.
void ReleaseLease(int fd) {
    ::fcntl(fd, F_SETLEASE, F_UNLCK);
    ::close(fd);
}

} // namespace

void ReadChunks(int fd, std::int64_t offset, const std::string& fileName,
                const std::function<void(const char* data, std::size_t size)>& chunk) {
    std::vector<char> buffer(kReadBufferSize);
    for (off_t position = static_cast<off_t>(offset);;) {
        ssize_t count = ::pread(fd, buffer.data(), buffer.size(), position);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            RaiseFileError("Cannot read file", fileName, errno);
        }
        if (count == 0) {
            return;
        }
        chunk(buffer.data(), static_cast<std::size_t>(count));
        position += count;
    }
}

void RaiseFileError(const char* what, const std::string& fileName, int code) {
    throw EOSError(
        std::string(what) + " \"" + FileNameToAnsi(fileName) + "\". " + std::strerror(code), code);
}

std::vector<TLogFolderEntry> ListLogFolder(const std::string& folder) {
    std::vector<TLogFolderEntry> entries;
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
    if (!dir) {
        RaiseFileError("Cannot read folder", folder, errno);
    }
    errno = 0;
    while (const dirent* entry = ::readdir(dir.get())) {
        std::string name = entry->d_name;
        if (name.empty() || name[0] == '.' || !HasLogExtension(name)) {
            continue;
        }
        struct stat info {};
        std::string fullName = folder + "/" + name;
        if (::lstat(fullName.c_str(), &info) != 0) {
            continue; // gone since the folder was read
        }
        TLogFileKind kind = S_ISREG(info.st_mode)   ? TLogFileKind::Regular
                            : S_ISLNK(info.st_mode) ? TLogFileKind::Link
                            : S_ISDIR(info.st_mode) ? TLogFileKind::Folder
                                                    : TLogFileKind::Other;
        entries.push_back({std::move(name), kind});
        errno = 0;
    }
    if (errno != 0) {
        RaiseFileError("Cannot read folder", folder, errno);
    }
    std::sort(entries.begin(), entries.end(),
              [](const TLogFolderEntry& a, const TLogFolderEntry& b) {
                  return FileListOrder(a.name, b.name);
              });
    return entries;
}

std::string ImportStamp(TDateTime moment) {
    return FormatDateTime("dd-mm-yy hhmmss", moment);
}

std::string StampedFileName(const std::string& name, const std::string& stamp) {
    return ExtractFileBaseName(name) + "(" + stamp + ")" + ExtractFileExt(name);
}

std::string FreeFileName(const std::string& folder, const std::string& name) {
    // A name the system would see cut (NUL) or in another folder ("/") never becomes free.
    if (name.empty() || name.find('\0') != std::string::npos ||
        name.find('/') != std::string::npos) {
        throw EOSError("Not a file name: \"" + FileNameToAnsi(name) + "\"", EINVAL);
    }
    constexpr int kCandidates = 1000;
    struct stat info {};
    std::string candidate = name;
    for (int number = 2; number <= kCandidates; ++number) {
        if (::lstat((folder + "/" + candidate).c_str(), &info) != 0) {
            return candidate;
        }
        candidate = ExtractFileBaseName(name) + " " + std::to_string(number) + ExtractFileExt(name);
    }
    throw EOSError("No free name for \"" + FileNameToAnsi(name) + "\" in \"" +
                       FileNameToAnsi(folder) + "\"",
                   EEXIST);
}

std::string ProcessedFileName(const std::string& fullName, TDateTime moment) {
    std::string folder = ExtractFilePath(fullName);
    if (folder.empty()) {
        folder = "./";
    }
    return folder + "processed/" + StampedFileName(ExtractFileName(fullName), ImportStamp(moment));
}

namespace {

// FileOpenInAnyProcess, leaving out this process's descriptor `ownFd` (-1: none).
bool FileOpenInAnyProcessBesides(const std::string& fileName, int ownFd) {
    struct stat file {};
    if (::stat(fileName.c_str(), &file) != 0) {
        return false;
    }
    std::unique_ptr<DIR, int (*)(DIR*)> proc(::opendir("/proc"), ::closedir);
    if (!proc) {
        return false;
    }
    const std::string self = std::to_string(::getpid());
    const std::string ownFdName = ownFd >= 0 ? std::to_string(ownFd) : std::string();
    while (const dirent* entry = ::readdir(proc.get())) {
        if (IsDigits(entry->d_name) &&
            ProcessHoldsFile(std::string("/proc/") + entry->d_name + "/fd", file,
                             self == entry->d_name ? ownFdName : std::string())) {
            return true;
        }
    }
    return false;
}

} // namespace

bool FileOpenInAnyProcess(const std::string& fileName) {
    return FileOpenInAnyProcessBesides(fileName, -1);
}

bool FileOpenElsewhere(const std::string& fileName) {
    int fd = -1;
    switch (TakeWriteLease(fileName, fd)) {
    case LeaseProbe::Held:
        ReleaseLease(fd);
        return false;
    case LeaseProbe::OpenElsewhere:
        return true;
    case LeaseProbe::Unavailable:
        break;
    }
    return FileOpenInAnyProcess(fileName);
}

bool MoveLogFile(const std::string& from, const std::string& to) {
    int fd = -1;
    switch (TakeWriteLease(from, fd)) {
    case LeaseProbe::Held: {
        bool moved = RenameNoReplace(from, to) == 0;
        ReleaseLease(fd);
        return moved;
    }
    case LeaseProbe::OpenElsewhere:
        return false;
    case LeaseProbe::Unavailable:
        break;
    }
    return !FileOpenInAnyProcess(from) && RenameNoReplace(from, to) == 0;
}

TLogFile::TLogFile(std::string fileName) : m_fileName(std::move(fileName)) {
    // O_NONBLOCK: neither a FIFO without a writer nor someone else's lease makes us wait.
    m_fd = ::open(m_fileName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (m_fd < 0) {
        m_error = errno;
        m_outcome = m_error == ELOOP ? Link : Failed;
        return;
    }
    struct stat info {};
    if (::fstat(m_fd, &info) != 0) {
        m_error = errno;
    } else if (!S_ISREG(info.st_mode)) {
        m_outcome = NotRegular;
    } else {
        m_outcome = Opened;
        m_device = info.st_dev;
        m_inode = info.st_ino;
        // Reads of a regular file never wait anyway; the flag would only confuse a reader.
        ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) & ~O_NONBLOCK);
        return;
    }
    ::close(m_fd);
    m_fd = -1;
}

TLogFile::~TLogFile() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

std::int64_t TLogFile::Size() const {
    struct stat info {};
    if (::fstat(m_fd, &info) != 0) {
        RaiseFileError("Cannot read file", m_fileName, errno);
    }
    return info.st_size;
}

bool TLogFile::MoveTo(const std::string& to, const std::function<void()>& beforeRename) {
    if (m_fd < 0) {
        return false;
    }
    switch (LeaseDescriptor(m_fd)) {
    case LeaseProbe::Held: {
        // The lease goes whatever happens, or a writer opening the file later would wait.
        struct LeaseRelease {
            int fd;
            ~LeaseRelease() { ::fcntl(fd, F_SETLEASE, F_UNLCK); }
        } release{m_fd};
        beforeRename();
        return RenameNoReplace(m_fileName, to) == 0;
    }
    case LeaseProbe::OpenElsewhere:
        return false;
    case LeaseProbe::Unavailable:
        break;
    }
    // Our own descriptor counts among the holders that /proc shows: look for another.
    if (FileOpenInAnyProcessBesides(m_fileName, m_fd)) {
        return false;
    }
    beforeRename();
    return RenameNoReplace(m_fileName, to) == 0;
}

int TLogFile::Release() {
    int fd = m_fd;
    m_fd = -1;
    return fd;
}

TTextFileReader::TTextFileReader(const std::string& fileName)
    : m_fileName(fileName), m_buffer(kReadBufferSize) {
    m_fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (m_fd < 0) {
        RaiseFileError("Cannot open file", fileName, errno);
    }
}

TTextFileReader::TTextFileReader(int fd, std::string fileName)
    : m_fileName(std::move(fileName)), m_fd(fd), m_buffer(kReadBufferSize) {}

TTextFileReader::~TTextFileReader() {
    ::close(m_fd);
}

bool TTextFileReader::Fill() {
    if (m_pos < m_end) {
        return true;
    }
    for (;;) {
        ssize_t count = ::read(m_fd, m_buffer.data(), m_buffer.size());
        if (count >= 0) {
            m_consumed += static_cast<std::int64_t>(m_end);
            m_pos = 0;
            m_end = static_cast<std::size_t>(count);
            return count > 0;
        }
        if (errno != EINTR) {
            RaiseFileError("Cannot read file", m_fileName, errno);
        }
    }
}

bool TTextFileReader::Eof() {
    return !Fill();
}

void TTextFileReader::ReadLine(std::string& line) {
    line.clear();
    while (Fill()) {
        const char* begin = m_buffer.data() + m_pos;
        const char* end = m_buffer.data() + m_end;
        const char* stop = FindLineEnd(begin, end);
        line.append(begin, stop);
        m_pos += static_cast<std::size_t>(stop - begin);
        if (stop == end) {
            continue;
        }
        char ending = *stop;
        ++m_pos;
        // CR LF is one line end, also when the LF starts the next buffer.
        if (ending == '\r' && Fill() && m_buffer[m_pos] == '\n') {
            ++m_pos;
        }
        return;
    }
}

std::int64_t CountTextLines(const std::string& fileName) {
    int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        RaiseFileError("Cannot open file", fileName, errno);
    }
    TFileDescriptor file(fd);
    return CountTextLines(fd, fileName);
}

std::int64_t CountTextLines(int fd, const std::string& fileName) {
    std::int64_t lines = 0;
    bool afterCr = false;
    bool lineOpen = false; // bytes of a line whose end has not been seen
    ReadChunks(fd, 0, fileName, [&](const char* begin, std::size_t count) {
        // Every CR ends a line, and every LF that no CR precedes (also across two
        // reads): counted at memchr's pace, as Windows' CR LF files are the usual ones.
        const char* end = begin + count;
        for (const char* p = begin;
             (p = static_cast<const char*>(std::memchr(p, '\n', end - p))) != nullptr; ++p) {
            if (!(p == begin ? afterCr : p[-1] == '\r')) {
                ++lines;
            }
        }
        for (const char* p = begin;
             (p = static_cast<const char*>(std::memchr(p, '\r', end - p))) != nullptr; ++p) {
            ++lines;
        }
        afterCr = end[-1] == '\r';
        lineOpen = end[-1] != '\n' && end[-1] != '\r';
    });
    return lines + (lineOpen ? 1 : 0);
}
