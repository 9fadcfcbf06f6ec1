/*
 * Moves bytes between memory and an open descriptor, and puts whole files under a name. The
 * stream's reads and writes share one loop that carries on after partial transfers, and both use
 * the descriptor's own position, which Seek changes. System errors become exceptions that carry
 * the file's name. The two ways to write a whole file share WritePendingFile and differ in the
 * last step: CreateNewFile leaves a taken name alone, ReplaceFile takes it over.
 */
#include "platform/core/FileStream.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/core/Exceptions.h"
#include "platform/core/FileNameText.h"
#include "platform/core/SafeFile.h"

std::string FileErrorText(const char* what, const std::filesystem::path& fileName, int code) {
    return std::string(what) + " \"" + FileNameToAnsi(fileName.string()) + "\". " +
           std::strerror(code);
}

namespace {

// Runs `step` (a read or a write of `size` bytes at offset `at`) until `count` bytes have
// moved or a step moves none (the end of the file), going on after interruptions and
// short transfers. Answers the bytes moved, or -1 with errno set.
template <class Step> std::int64_t Repeat(std::int64_t count, Step step) {
    // Serves as the step's offset into the caller's buffer too: with a count of 10 and a first
    // step that moves 6, the next step gets offset 6 and size 4. A count of zero or less runs no
    // step and answers 0.
    std::int64_t done = 0;
    while (done < count) {
        const ssize_t moved = step(done, static_cast<std::size_t>(count - done));
        if (moved < 0) {
            // An interrupted call moved nothing, so the same offset and size are tried again.
            if (errno == EINTR) {
                continue;
            }
            return -1;
        }
        // Without this stop a read at the end of the file would repeat for ever.
        if (moved == 0) {
            break;
        }
        done += moved;
    }
    return done;
}

} // namespace

TFileStream::TFileStream(const std::filesystem::path& fileName, TFileMode mode)
    : m_fileName(fileName) {
    // Keeps the descriptor from passing to a program that this process starts through exec.
    int flags = O_CLOEXEC;
    switch (mode) {
    case fmOpenRead:
        flags |= O_RDONLY;
        break;
    case fmOpenReadWrite:
        flags |= O_RDWR;
        break;
    case fmCreate:
        flags |= O_RDWR | O_CREAT | O_TRUNC;
        break;
    }
    do {
        m_fd = ::open(m_fileName.c_str(), flags, 0666);
    } while (m_fd < 0 && errno == EINTR);
    if (m_fd < 0) {
        // Copied first, because building the message makes calls that may change errno.
        const int code = errno;
        if (mode == fmCreate) {
            throw EFCreateError(FileErrorText("Cannot create file", m_fileName, code), code);
        }
        throw EFOpenError(FileErrorText("Cannot open file", m_fileName, code), code);
    }
}

std::unique_ptr<TFileStream> TFileStream::CreateUnnamed(const std::filesystem::path& beside) {
    // Names the folder for the error text and for the stream's FileName, since the file itself has
    // no name to show.
    const std::filesystem::path where = beside.empty()
                                            ? std::filesystem::temp_directory_path()
                                            : std::filesystem::path(FolderOf(beside.string()));
    const int fd =
        beside.empty() ? OpenUnnamedFile(where.string()) : OpenUnnamedFileBeside(beside.string());
    if (fd < 0) {
        const int code = errno;
        throw EFCreateError(FileErrorText("Cannot create a file in", where, code), code);
    }
    return std::make_unique<TFileStream>(fd, where);
}

TFileStream::~TFileStream() {
    ::close(m_fd);
}

std::string TFileStream::ErrorText(const char* what, int code) const {
    return FileErrorText(what, m_fileName, code);
}

std::int64_t TFileStream::Read(void* buffer, std::int64_t count) {
    auto* bytes = static_cast<char*>(buffer);
    const std::int64_t done = Repeat(
        count, [&](std::int64_t at, std::size_t size) { return ::read(m_fd, bytes + at, size); });
    if (done < 0) {
        throw EReadError(ErrorText("Cannot read file", errno));
    }
    return done;
}

std::int64_t TFileStream::Write(const void* buffer, std::int64_t count) {
    const auto* bytes = static_cast<const char*>(buffer);
    const std::int64_t done = Repeat(
        count, [&](std::int64_t at, std::size_t size) { return ::write(m_fd, bytes + at, size); });
    if (done < 0) {
        throw EWriteError(ErrorText("Cannot write file", errno));
    }
    return done;
}

std::int64_t TFileStream::Seek(std::int64_t offset, TSeekOrigin origin) {
    // An origin other than soBeginning and soCurrent counts from the end.
    const int whence = origin == soBeginning ? SEEK_SET : origin == soCurrent ? SEEK_CUR : SEEK_END;
    // The system answers the new position from the start of the file, so Seek(0, soCurrent) tells
    // the position without moving it.
    const off_t position = ::lseek(m_fd, static_cast<off_t>(offset), whence);
    if (position < 0) {
        const int code = errno;
        throw EFileStreamError(ErrorText("Cannot seek in file", code), code);
    }
    return static_cast<std::int64_t>(position);
}

void TFileStream::SetSize(std::int64_t size) {
    // A negative size is refused before the system is asked. In the loop, an interruption puts the
    // code back to 0, which leads to another try, while another error ends it.
    int code = size < 0 ? EINVAL : 0;
    while (code == 0 && ::ftruncate(m_fd, static_cast<off_t>(size)) != 0) {
        code = errno == EINTR ? 0 : errno;
    }
    if (code != 0) {
        throw EFileStreamError(ErrorText("Cannot change the size of file", code), code);
    }
}

std::int64_t TFileStream::Size() {
    // Asks for the descriptor's status rather than seeking to the end, so the position stays where
    // it is.
    struct stat info {};
    if (::fstat(m_fd, &info) != 0) {
        const int code = errno;
        throw EFileStreamError(ErrorText("Cannot read file", code), code);
    }
    return static_cast<std::int64_t>(info.st_size);
}

namespace {

[[noreturn]] void CreateFailed(const std::filesystem::path& fileName, int code) {
    throw EFCreateError(FileErrorText("Cannot create file", fileName, code), code);
}

// `contents` written to a new file that is to take the name `fileName`, after the left
// temporary names of `stale` or of its own listing.
std::unique_ptr<TPendingFile> WritePendingFile(const std::filesystem::path& fileName,
                                               std::string_view contents,
                                               TStaleTempNames* stale = nullptr) {
    // Declared outside the try block because the pending file must outlive it: the caller still
    // has to give it its name.
    std::unique_ptr<TPendingFile> file;
    try {
        file = stale != nullptr ? std::make_unique<TPendingFile>(fileName.string(), *stale)
                                : std::make_unique<TPendingFile>(fileName.string());
    } catch (const EOSError& e) {
        // Reports the failure under the name the caller asked for and as the type that the header
        // promises.
        CreateFailed(fileName, e.ErrorCode());
    }
    // The contents must be complete before the caller names the file; a failure throws here,
    // before Create or Replace can run.
    if (int code = WriteFully(file->Descriptor(), contents.data(), contents.size()); code != 0) {
        CreateFailed(fileName, code);
    }
    return file;
}

void Replace(TPendingFile& file, const std::filesystem::path& fileName) {
    if (int code = file.Replace(); code != 0) {
        CreateFailed(fileName, code);
    }
}

} // namespace

bool CreateNewFile(const std::filesystem::path& fileName, std::string_view contents) {
    const int code = WritePendingFile(fileName, contents)->Create();
    // A taken name is an answer and not an error, so it is sorted out before the other codes
    // raise.
    if (code == EEXIST) {
        return false;
    }
    if (code != 0) {
        CreateFailed(fileName, code);
    }
    return true;
}

void ReplaceFile(const std::filesystem::path& fileName, std::string_view contents) {
    // The temporary pending file lives until the end of this whole expression, so it is still
    // there while Replace works on it.
    Replace(*WritePendingFile(fileName, contents), fileName);
}

void ReplaceFile(const std::filesystem::path& fileName, std::string_view contents,
                 TStaleTempNames& stale) {
    Replace(*WritePendingFile(fileName, contents, &stale), fileName);
}
