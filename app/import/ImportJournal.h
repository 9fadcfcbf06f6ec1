// The import's journal: what a run has moved out of the log folder, written to disk
// before each move, so that a run that ends abnormally (killed, power lost, a failed
// commit) can be finished or undone and every record line ends up stored once or still
// waiting in the log folder.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// File names here are the file system's bytes. The journal keeps names relative to the
// log folder (moves go from the log folder into its "processed" folder), so it holds
// also when the folder is reached under another path later.

// Where a run stopped in the middle of a file: the unread rest of the moved file, from
// byte `offset`, belongs in the log folder as `remainderName`.
struct TImportStop {
    std::string processedName;
    std::int64_t offset = 0;
    std::string remainderName;

    friend bool operator==(const TImportStop&, const TImportStop&) = default;
};

// A move of a log file `name` (in the log folder) to `processedName` (in processed/).
// The file's identity tells it apart from another file that may hold that name when the
// move never happened (a name taken, the program killed before the rename).
struct TImportMove {
    std::string name;
    std::string processedName;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;

    friend bool operator==(const TImportMove&, const TImportMove&) = default;
};

// What a journal file holds. A record whose line was cut short by a crash is absent:
// the step it announces was never taken, since each record is on disk before its step.
struct TImportJournalContents {
    std::int64_t generatorAtStart = 0;
    // The run's id, which its commit stores in the database in the same transaction as
    // its rows (see TImportInsertSink::MarkRun); empty for a run on a database that keeps
    // no such marks.
    std::string runId;
    std::vector<TImportMove> moves;
    std::optional<TImportStop> stop;
    bool committed = false;
};

// The journal file of the log folder `logFolder`.
std::string ImportJournalFileName(const std::string& logFolder);

// The journal of a running import. Every Record... call is on disk (fdatasync) when it
// returns; each raises EOSError naming the journal when it cannot be written, before the
// step it announces is taken.
class TImportJournal {
public:
    // Creates the journal in `logFolder`/processed (which must exist) for the run `runId`
    // (32 hexadecimal digits, or empty) that started when the LOG_ID generator stood at
    // `generatorAtStart`. Raises EOSError, also when a journal is already there (an
    // unfinished run comes first).
    TImportJournal(std::string logFolder, std::int64_t generatorAtStart,
                   const std::string& runId = "");
    TImportJournal(const TImportJournal&) = delete;
    TImportJournal& operator=(const TImportJournal&) = delete;
    // Closes the file; a journal not removed stays for the recovery.
    ~TImportJournal();

    void RecordMove(const TImportMove& move);
    void RecordStop(const TImportStop& stop);
    void RecordCommitted();
    // The run has ended: the journal goes (and its removal is on disk).
    void Remove();

    const TImportJournalContents& Contents() const { return m_contents; }

private:
    void Append(const std::string& record);

    std::string m_logFolder;
    std::string m_fileName;
    int m_fd = -1;
    TImportJournalContents m_contents;
};

// The contents of the journal text `text` (the bytes of a journal file, which
// `fileName` names in the error). Only complete lines count: a last line without its line
// end is a record cut by a crash. Raises EReadError, naming the line, when the text is no
// journal or a record is damaged: an unknown record, a malformed number, or a file name
// that is empty, ".", "..", or holds a NUL byte or a "/". Reads nothing else and changes
// nothing.
TImportJournalContents ParseImportJournal(std::string_view text, const std::string& fileName);

// Reads the journal of `logFolder`; nullopt when there is none. Raises EReadError as
// ParseImportJournal does and EOSError when the file cannot be read.
std::optional<TImportJournalContents> ReadImportJournal(const std::string& logFolder);

// What finishing a journal did: whether the run had committed, and how many files it put
// back into the log folder (a run undone) or wrote there (a stop's remainder).
struct TImportRecovery {
    bool committed = false;
    int files = 0;
};

// Asks the database whether the run of a journal committed (see ImportRunCommitted).
using TImportCommitQuestion = std::function<bool(const TImportJournalContents& contents)>;

// Finishes what the journal `contents` of `logFolder` describes. A run that committed
// (`contents.committed`, else `runCommitted(contents)`) only needs its stop's remainder
// written; any other run is undone: each moved file goes back into the log folder (under
// its old name, or with `restoreStamp` added when that name was taken meanwhile).
// The journal itself is left alone. Raises (leaving the files as far as it got) when a
// file cannot be put back.
TImportRecovery FinishImportJournal(const std::string& logFolder,
                                    const TImportJournalContents& contents,
                                    const TImportCommitQuestion& runCommitted,
                                    const std::string& restoreStamp);

// Reads and finishes an unfinished journal of `logFolder`, then removes it; nothing to
// do when there is none. Raises as the two above, keeping the journal for a later try.
// The caller holds the folder's TImportFolderLock.
TImportRecovery RecoverImport(const std::string& logFolder,
                              const TImportCommitQuestion& runCommitted,
                              const std::string& restoreStamp);

// The mark of a live import of a log folder: an advisory lock on a file in its processed
// folder, which the kernel drops when the process ends, however it ends. A run holds it
// from before the recovery of an unfinished journal to its end, so that a second program
// (on the same database or another) leaves the files and the journal of a running import
// alone.
class TImportFolderLock {
public:
    // Takes the lock of `logFolder` (whose processed folder exists) unless another run
    // holds it: Taken() tells. Raises EOSError when the lock file cannot be made or locked.
    explicit TImportFolderLock(const std::string& logFolder);
    TImportFolderLock(const TImportFolderLock&) = delete;
    TImportFolderLock& operator=(const TImportFolderLock&) = delete;
    // Removes the lock file, then releases the lock.
    ~TImportFolderLock();

    bool Taken() const { return m_fd >= 0; }

private:
    std::string m_fileName;
    int m_fd = -1;
};

// Writes bytes [offset, end) of `source` as the new file `target` (through a temporary
// file flushed and renamed into place, never replacing an existing file). Nothing when
// `target` exists already (an earlier try wrote it). Raises EOSError.
void WriteFileRemainder(const std::string& source, std::int64_t offset, const std::string& target);
