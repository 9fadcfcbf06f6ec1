// Whole-file reading and crash-safe whole-file writing for small settings files, and the
// descriptor-level pieces that other careful writers share. Every EOSError raised here names
// the file and the system's reason ("Cannot create file "<name>". <reason>", FileErrorText)
// and carries the error number.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <unordered_map>
#include <vector>

// The folder of `fileName`: its parent path, or "." for a name without one.
std::string FolderOf(const std::string& fileName);

// Reads the whole file into `contents`. Answers false when the file (or a folder
// on its path) does not exist; raises EOSError for any other failure.
bool ReadFileBytes(const std::string& fileName, std::string& contents);

// Replaces the file's contents so that readers (and the file after a crash) see either the
// old or the new contents, never a mixture: the bytes go to a new file that takes the name
// once complete and flushed to disk (TPendingFile). An existing file keeps its permission
// bits; a new one gets `newFileMode` less the umask. Raises EOSError on failure, leaving the
// old file as it was and no temporary file behind.
void WriteFileAtomically(const std::string& fileName, std::string_view contents,
                         mode_t newFileMode = 0666);

// A name for temporary work beside `fileName`, unique to this process and call:
// "<fileName>.<pid>.<n>.tmp". The pid in it tells a later writer of the same name whether
// the work is another process's in progress or what a writer left when it was killed.
std::string TempNameBeside(const std::string& fileName);

// The pid of a name "<base>.<pid>.<n><suffix>" (`name` and `base` without folder), or 0
// when `name` is no such name.
pid_t TempNameOwner(std::string_view name, std::string_view base, std::string_view suffix);

// The name that the temporary name `name` (no folder) stands beside: "<base>" of
// "<base>.<pid>.<n>.tmp", or "" when it is no such name.
std::string TempNameBase(std::string_view name);

// True when no process of that pid runs on this machine: its temporary files are left over.
bool ProcessEnded(pid_t pid);

// Removes the temporary files and folders that writers of `fileName` left beside it when
// they ended before finishing (killed, the power lost): the "<fileName>.<pid>.<n>.tmp" of
// processes that no longer run. Work of a running process, this one's included, stays. What
// cannot be listed or removed stays too: the writer that calls it goes on regardless. Lists
// the whole folder: a writer of many files there lists it once (TStaleTempNames).
void RemoveStaleTempFiles(const std::string& fileName);

// The temporary names of one folder that RemoveStaleTempFiles would look at, listed once, so
// that writing many files there (an export's pages or images) costs one listing and not one
// a file. Names made after the listing are not seen: they go with a later writer.
class TStaleTempNames {
public:
    // Lists `folder`; a folder that cannot be listed holds nothing to remove.
    explicit TStaleTempNames(std::string folder);

    // RemoveStaleTempFiles(fileName) from the listing; a file of another folder has that
    // folder listed for it.
    void RemoveBeside(const std::string& fileName);

private:
    std::string m_folder;
    // The temporary names by the name they stand beside.
    std::unordered_map<std::string, std::vector<std::string>> m_names;
};

// Opens a new temporary file for reading and writing in the folder of `fileName`, named by
// TempNameBeside (O_EXCL: nothing there is taken over), after RemoveStaleTempFiles. Its
// mode is `mode` less the umask, or, when `fileName` exists, that file's permission bits
// with read and write for the owner. The descriptor, or -1 with errno set; `tempName` is its
// name.
int CreateTempFileBeside(const std::string& fileName, mode_t mode, std::string& tempName);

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
// The same in the folder of `fileName`, whose writers clean up after it: where the file
// system has no O_TMPFILE, the file is made under TempNameBeside's name and removed at once,
// so that a kill in between leaves a name that RemoveStaleTempFiles knows.
int OpenUnnamedFileBeside(const std::string& fileName);

// A new file for the name `fileName`, written before it takes the name, so that the name
// shows the old file or the whole new one and a writer killed at any moment leaves nothing
// else. While it is written the file has no name (O_TMPFILE in the name's folder) and goes
// with its descriptor; it takes the name through /proc/self/fd. Where the file system has no
// such files, or /proc is not mounted, it is written under TempNameBeside's name instead, which
// a kill leaves beside the name until its next writer (RemoveStaleTempFiles). Replacing a file
// of the name, the new one passes through such a name between two calls, as the kernel
// links a file to a free name only: a kill exactly there leaves it too. A name that is a
// symbolic link stays one: the file it names (through further links) is the one written, in
// that file's folder. Not for two threads.
class TPendingFile {
public:
    // Opens the file for reading and writing, after RemoveStaleTempFiles(fileName); its mode
    // is `mode` less the umask until it takes the name. Raises EOSError "Cannot create file
    // "<fileName>". <reason>" with the system's error number when the folder refuses it.
    explicit TPendingFile(std::string fileName, mode_t mode = 0666);
    // The same for one of many files written into the folder that `stale` listed.
    TPendingFile(std::string fileName, TStaleTempNames& stale, mode_t mode = 0666);
    TPendingFile(const TPendingFile&) = delete;
    TPendingFile& operator=(const TPendingFile&) = delete;
    // Closes the file; one that has not taken its name goes.
    ~TPendingFile();

    int Descriptor() const { return m_fd; }
    // Flushes the contents to the disk: 0, or the errno of the failure.
    int Sync();
    // Gives the file its name in place of a file of that name, whose permission bits it
    // takes (under a new name it keeps its own), and closes it. 0, or the errno of the failure,
    // an old file then as it was. A failure that the file system reports only when a file is
    // closed (network file systems write the contents back then) is seen before the name is
    // given.
    int Replace();
    // Gives the file its name only while no file has it, and closes it, seeing failures as
    // Replace does. 0, EEXIST when the name is taken, or the errno of another failure.
    int Create();

private:
    TPendingFile(std::string fileName, TStaleTempNames* stale, mode_t mode);
    // Closes a second descriptor of the unnamed file, for the failures a close reports: 0, or
    // the errno of the failure.
    int CheckClose() const;
    // Links the unnamed file to `name`: 0, or the errno of the failure.
    int LinkTo(const std::string& name) const;
    // Closes the descriptor: 0, or the errno of a failing close.
    int Close();

    // The name the file takes: the file a symbolic link names in place of the link.
    std::string m_fileName;
    // The name the file is written under, or the name it passes through; empty while it has
    // none.
    std::string m_temporary;
    int m_fd = -1;
    // The file has taken its name.
    bool m_taken = false;
};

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
