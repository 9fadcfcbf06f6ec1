// The import's file handling: which log files a folder offers, their names in the
// processed folder, moving a file only when nobody else holds it, and reading its
// lines in constant memory.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/DateTime.h"

// File names here are the file system's bytes (see FileNameText.h for showing them).

// Raises EOSError "<what> "<name>". <the system's reason>" with `code` (an errno).
[[noreturn]] void RaiseFileError(const char* what, const std::string& fileName, int code);

// Reads the open descriptor from byte `offset` to its end in chunks of a fixed buffer
// (its own offset untouched), handing each to `chunk`. Raises EOSError naming
// `fileName` when a read fails.
void ReadChunks(int fd, std::int64_t offset, const std::string& fileName,
                const std::function<void(const char* data, std::size_t size)>& chunk);

// What a "*.txt" entry of the log folder is. Only regular files are imported: a link
// (even to a log file of the same folder, whose lines would load twice), a FIFO, a
// device or a folder is reported and left where it is.
enum class TLogFileKind { Regular, Link, Folder, Other };

struct TLogFolderEntry {
    std::string name;
    TLogFileKind kind;

    friend bool operator==(const TLogFolderEntry&, const TLogFolderEntry&) = default;
};

// The entries of `folder` whose names end in ".txt" in any letter case, hidden ones
// (leading ".") excepted, as the folder holds them (links are not followed). Sorted as a
// case-insensitive file system lists them (letters a-z folded, then byte order), so the
// files of a day-stamped series load oldest first. Raises EOSError when the folder
// cannot be read.
std::vector<TLogFolderEntry> ListLogFolder(const std::string& folder);

// The import's time stamp of `moment` in names: "dd-mm-yy hhmmss".
std::string ImportStamp(TDateTime moment);
// `name` with `stamp` in parentheses before its extension: "a.txt" gives "a(stamp).txt".
std::string StampedFileName(const std::string& name, const std::string& stamp);
// `name` when `folder` holds no entry of that name, else the first free of `name` with
// " 2", " 3", ... " 999" before its extension. Raises EOSError when all are taken, or when
// `name` is empty or holds a NUL byte or a "/".
std::string FreeFileName(const std::string& folder, const std::string& name);

// Where the log file `fullName` goes: its folder + "/processed/" + its base name +
// "(" + `moment` as "dd-mm-yy hhmmss" + ")" + its extension.
std::string ProcessedFileName(const std::string& fullName, TDateTime moment);

// Whether another open file description refers to the file: another process (or
// another part of this one) writing or reading it. Found with a write lease, which
// the kernel grants only to a file that is open nowhere else; where leases are
// refused (file system without them, a file of another user without CAP_LEASE) the
// open files of the processes listed in /proc are compared instead, which cannot
// see processes of other users. A file that cannot be examined counts as not open.
bool FileOpenElsewhere(const std::string& fileName);
// The /proc comparison alone (the fallback of FileOpenElsewhere).
bool FileOpenInAnyProcess(const std::string& fileName);

// Moves a log file to `to` if no other process holds it open and `to` does not
// exist; false ("busy") otherwise. The lease that proves the file unused is held
// across the rename, so a writer cannot open the file between check and move.
bool MoveLogFile(const std::string& from, const std::string& to);

// A log file opened for the import before it is moved, so that the file that was
// checked is the file that is moved and read: a name swapped for a link or a FIFO in
// between is refused instead of followed.
class TLogFile {
public:
    enum TOutcome { Opened, Link, NotRegular, Failed };

    // Opens `fileName` for reading without following a link and without waiting on a
    // FIFO; Outcome tells how it went (Failed with the system's Error()).
    explicit TLogFile(std::string fileName);
    TLogFile(const TLogFile&) = delete;
    TLogFile& operator=(const TLogFile&) = delete;
    ~TLogFile();

    TOutcome Outcome() const { return m_outcome; }
    int Error() const { return m_error; }
    // The file's identity, which a rename keeps.
    std::uint64_t Device() const { return m_device; }
    std::uint64_t Inode() const { return m_inode; }
    // The opened file's size now. Raises EOSError when the system cannot tell.
    std::int64_t Size() const;

    // Moves the opened file to `to` as MoveLogFile does (false: busy, or `to` exists),
    // calling `beforeRename` once the file is known to be unused, just before the rename
    // (a raise from it cancels the move).
    bool MoveTo(const std::string& to, const std::function<void()>& beforeRename);
    // Hands the descriptor over (to a TTextFileReader); the object then holds none.
    int Release();

private:
    std::string m_fileName;
    int m_fd = -1;
    TOutcome m_outcome = Failed;
    int m_error = 0;
    std::uint64_t m_device = 0;
    std::uint64_t m_inode = 0;
};

// Reads a text file line by line through a fixed buffer: memory does not grow with
// the file, only with its longest line. A line ends at LF, CR LF or CR, which are
// not part of it; the last line needs no end. Raises EOSError when the file cannot
// be opened or read.
class TTextFileReader {
public:
    explicit TTextFileReader(const std::string& fileName);
    // Reads from the start of the open descriptor `fd`, which it then owns; `fileName`
    // names it in errors.
    TTextFileReader(int fd, std::string fileName);
    TTextFileReader(const TTextFileReader&) = delete;
    TTextFileReader& operator=(const TTextFileReader&) = delete;
    ~TTextFileReader();

    // No line is left.
    bool Eof();
    // The next line into `line` (empty at the end of the file).
    void ReadLine(std::string& line);
    // The bytes of the file consumed by the lines read so far, their line ends included:
    // where the unread rest begins.
    std::int64_t Offset() const { return m_consumed + static_cast<std::int64_t>(m_pos); }

private:
    // Refills the buffer when it is used up; false at the end of the file.
    bool Fill();

    std::string m_fileName;
    int m_fd = -1;
    std::vector<char> m_buffer;
    std::size_t m_pos = 0;
    std::size_t m_end = 0;
    // Bytes of the buffers read before the current one.
    std::int64_t m_consumed = 0;
};

// The number of lines TTextFileReader gives for the file (an empty file has none),
// counted through the same fixed buffer. Raises EOSError as the reader does.
std::int64_t CountTextLines(const std::string& fileName);
// The same for the open descriptor `fd` (read from its start; its offset is untouched).
std::int64_t CountTextLines(int fd, const std::string& fileName);
