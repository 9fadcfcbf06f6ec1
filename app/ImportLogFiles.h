// The import's file handling: which log files a folder offers, their names in the
// processed folder, moving a file only when nobody else holds it, and reading its
// lines in constant memory.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/DateTime.h"

// File names here are the file system's bytes (see FileNameText.h for showing them).

// The names (without folder) of the log files in `folder`: regular files whose
// extension is ".txt" in any letter case, hidden files (leading ".") excepted.
// Sorted as a case-insensitive file system lists them (letters a-z folded, then
// byte order), so the files of a day-stamped series load oldest first. A folder
// that cannot be read has no files.
std::vector<std::string> ListLogFiles(const std::string& folder);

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

// Renames `from` to `to` unless `to` exists, atomically (RENAME_NOREPLACE; on a
// file system without it a hard link and an unlink). False when `to` exists or the
// rename fails for any other reason.
bool RenameNoReplace(const std::string& from, const std::string& to);

// Moves a log file to `to` if no other process holds it open and `to` does not
// exist; false ("busy") otherwise. The lease that proves the file unused is held
// across the rename, so a writer cannot open the file between check and move.
bool MoveLogFile(const std::string& from, const std::string& to);

// Reads a text file line by line through a fixed buffer: memory does not grow with
// the file, only with its longest line. A line ends at LF, CR LF or CR, which are
// not part of it; the last line needs no end. Raises EOSError when the file cannot
// be opened or read.
class TTextFileReader {
public:
    explicit TTextFileReader(const std::string& fileName);
    TTextFileReader(const TTextFileReader&) = delete;
    TTextFileReader& operator=(const TTextFileReader&) = delete;
    ~TTextFileReader();

    // No line is left.
    bool Eof();
    // The next line into `line` (empty at the end of the file).
    void ReadLine(std::string& line);

private:
    // Refills the buffer when it is used up; false at the end of the file.
    bool Fill();

    std::string m_fileName;
    int m_fd = -1;
    std::vector<char> m_buffer;
    std::size_t m_pos = 0;
    std::size_t m_end = 0;
};

// The number of lines TTextFileReader gives for the file (an empty file has none),
// counted through the same fixed buffer. Raises EOSError as the reader does.
std::int64_t CountTextLines(const std::string& fileName);
