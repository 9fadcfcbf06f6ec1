// Whole-file reading and crash-safe whole-file writing for small settings files, and the
// descriptor-level pieces that other careful writers share.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <utility>

// Reads the whole file into `contents`. Answers false when the file (or a folder
// on its path) does not exist; raises EOSError for any other failure.
bool ReadFileBytes(const std::string& fileName, std::string& contents);

// Replaces the file's contents so that readers (and the file after a crash) see
// either the old or the new contents, never a mixture: the bytes go to a temporary
// file in the same folder, are flushed to disk, and the temporary file is renamed
// over the target. An existing file keeps its permission bits; a new one gets
// `newFileMode` less the umask. Raises EOSError on failure, leaving the old file
// as it was and no temporary file behind.
void WriteFileAtomically(const std::string& fileName, std::string_view contents,
                         mode_t newFileMode = 0666);

// A name for temporary work beside `fileName`, unique to this process and call:
// "<fileName>.<pid>.<n>.tmp". The pid in it tells a later writer of the same name whether
// the work is another process's in progress or what a writer left when it was killed.
std::string TempNameBeside(const std::string& fileName);

// The pid of a name "<base>.<pid>.<n><suffix>" (`name` and `base` without folder), or 0
// when `name` is no such name.
pid_t TempNameOwner(std::string_view name, std::string_view base, std::string_view suffix);

// True when no process of that pid runs on this machine: its temporary files are left over.
bool ProcessEnded(pid_t pid);

// Removes the temporary files and folders that writers of `fileName` left beside it when
// they ended before finishing (killed, the power lost): the "<fileName>.<pid>.<n>.tmp" of
// processes that no longer run. Work of a running process, this one's included, stays. What
// cannot be listed or removed stays too: the writer that calls it goes on regardless.
void RemoveStaleTempFiles(const std::string& fileName);

// Opens a new temporary file for writing in the folder of `fileName`, named by
// TempNameBeside (O_EXCL: nothing there is taken over), after RemoveStaleTempFiles. Its
// mode is `mode` less the umask, or, when `fileName` exists, that file's permission bits
// with read and write for the owner. The descriptor, or -1 with errno set; `tempName` is its
// name.
int CreateTempFileBeside(const std::string& fileName, mode_t mode, std::string& tempName);
// CreateTempFileBeside for writers that rename the file over `fileName` at the end, raising
// EOSError "Cannot create file" when the folder refuses it.
int CreateFileBeside(const std::string& fileName, std::string& tempName, mode_t newFileMode = 0666);

// Renames the written temporary file `tempName` over `fileName`. The file keeps the
// permission bits of the file it replaces (a report readable by its owner alone stays so); a
// new name keeps the temporary file's. 0, or the errno of the failure.
int ReplaceKeepingMode(const std::string& tempName, const std::string& fileName);

// Renames `from` to `to` unless `to` exists: 0, or the errno of the failure (EEXIST when the
// name is taken). File systems without the kernel's no-replace rename go through a hard
// link, and those without hard links through a check just before the rename.
int RenameNoReplace(const std::string& from, const std::string& to);

// Opens a file without a name in `folder` for reading and writing: it goes with its
// descriptor, also when the process is killed. O_TMPFILE where the file system has it, else
// a unique name removed at once. The descriptor, or -1 with errno set.
int OpenUnnamedFile(const std::string& folder);

// Writes all `size` bytes of `data` to the descriptor, going on after interruptions and
// short writes; 0, or the errno of the failure.
int WriteFully(int fd, const char* data, std::size_t size);

// Closes a descriptor (if any) at the end of its scope.
class TFileDescriptor {
public:
    explicit TFileDescriptor(int fd) : m_fd(fd) {}
    TFileDescriptor(const TFileDescriptor&) = delete;
    TFileDescriptor& operator=(const TFileDescriptor&) = delete;
    ~TFileDescriptor();

    int Get() const { return m_fd; }

private:
    int m_fd;
};

// A temporary file being written: closes its descriptor and removes the file at the end of
// its scope unless released (renamed to its final name).
class TTempFileGuard {
public:
    TTempFileGuard(int fd, std::string name) : m_fd(fd), m_name(std::move(name)) {}
    // The file passes to the new guard; the old one is left with nothing to do.
    TTempFileGuard(TTempFileGuard&& other) noexcept
        : m_fd(std::exchange(other.m_fd, -1)), m_name(std::move(other.m_name)),
          m_released(std::exchange(other.m_released, true)) {}
    TTempFileGuard(const TTempFileGuard&) = delete;
    TTempFileGuard& operator=(const TTempFileGuard&) = delete;
    ~TTempFileGuard();

    // Closes now so that a failing close (a delayed write error) is seen.
    int Close();
    void Release() { m_released = true; }
    const std::string& Name() const { return m_name; }

private:
    int m_fd;
    std::string m_name;
    bool m_released = false;
};
