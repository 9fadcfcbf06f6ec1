// A stream over a file of the file system: prepared-report files, templates and exports
// read and write through it.
#pragma once

#include <filesystem>
#include <memory>
#include <string_view>
#include <utility>

#include "platform/core/Streams.h"

class TStaleTempNames;

// The platform's wording of a failure on a file: what failed, the file's name (in the ANSI
// code page) in quotes, the system's reason for `code`.
std::string FileErrorText(const char* what, const std::filesystem::path& fileName, int code);

// A file stream's failure with the system's error number (0 where there is none).
class EFileStreamError : public EStreamError {
public:
    EFileStreamError(std::string message, int errorCode)
        : EStreamError(std::move(message)), m_errorCode(errorCode) {}
    int ErrorCode() const noexcept { return m_errorCode; }

private:
    int m_errorCode;
};
// "Cannot open file "<name>". <the system's reason>"
class EFOpenError : public EFileStreamError {
public:
    using EFileStreamError::EFileStreamError;
};
// "Cannot create file "<name>". <the system's reason>"
class EFCreateError : public EFileStreamError {
public:
    using EFileStreamError::EFileStreamError;
};

enum TFileMode {
    fmOpenRead,      // an existing file, for reading only
    fmOpenReadWrite, // an existing file, for reading and writing
    fmCreate,        // a new file, or an existing one emptied; reading and writing
};

// The file is open from construction to destruction and belongs to the stream alone.
// Writes go straight to the file (a failure half-way leaves what was written; callers
// that must not leave half a file write a temporary one and rename it). Every failure
// raises with the file's name (as library text, see FileNameToAnsi) and the system's
// reason: EFOpenError or EFCreateError from the constructor, EReadError and EWriteError
// from reading and writing, EFileStreamError from seeking and resizing. Not for use by
// two threads at once.
class TFileStream : public TStream {
public:
    // fmCreate makes a new file with mode 0666 less the umask.
    TFileStream(const std::filesystem::path& fileName, TFileMode mode);
    // A new file without a name beside the file `beside`, in its folder (in the system's
    // temporary folder when empty), for reading and writing: no other program finds it, and
    // it is gone when the stream is destroyed or the process ends, so a crash leaves nothing
    // behind (OpenUnnamedFileBeside). For data too large to keep in memory. EFCreateError (the
    // folder and the system's reason) when none can be made there.
    static std::unique_ptr<TFileStream> CreateUnnamed(const std::filesystem::path& beside);
    // A stream over the open descriptor `fd`, which it closes; `name` names the file in its
    // errors.
    TFileStream(int fd, std::filesystem::path name) : m_fileName(std::move(name)), m_fd(fd) {}
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;
    ~TFileStream() override;

    // Fewer bytes than asked only at the end of the file.
    std::int64_t Read(void* buffer, std::int64_t count) override;
    // All bytes, or an error; a stream opened for reading only refuses.
    std::int64_t Write(const void* buffer, std::int64_t count) override;
    // A position may lie past the end (writing there leaves a gap of zeros); a negative
    // one is refused.
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
    // Cuts or extends the file (with zeros); the position stays.
    void SetSize(std::int64_t size) override;
    std::int64_t Size() override;

    const std::filesystem::path& FileName() const { return m_fileName; }

private:
    std::string ErrorText(const char* what, int code) const;

    std::filesystem::path m_fileName;
    int m_fd = -1;
};

// Writes `contents` as the new file `fileName`: the bytes go to a file that takes the name
// only when complete and while no file has it (TPendingFile), so a file there (also one that
// appears meanwhile) is never replaced and no half-written file is ever seen under the name.
// False, leaving nothing behind, when the name is taken; EFCreateError (the name and the
// system's reason) for any other failure, leaving no temporary file.
bool CreateNewFile(const std::filesystem::path& fileName, std::string_view contents);
// Writes `contents` as the file `fileName`, replacing a file of that name: the bytes go to a
// file that takes the name once complete (TPendingFile), so the name shows either the old
// file or the whole new one; the file keeps the old one's permission bits.
// EFCreateError (the name and the system's reason) for any failure, leaving an old file as
// it was and no temporary file.
void ReplaceFile(const std::filesystem::path& fileName, std::string_view contents);
// The same for one of many files written into the folder that `stale` listed.
void ReplaceFile(const std::filesystem::path& fileName, std::string_view contents,
                 TStaleTempNames& stale);
