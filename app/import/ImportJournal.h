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
// The file's inode tells it apart from another file that may hold that name when the
// move never happened (a name taken, the program killed before the rename); its size when
// it moved tells the bytes of the run from those written on since a rename that a power loss
// undid. The device number is recorded but not compared: it may change from one mount of the
// folder to the next.
struct TImportMove {
    std::string name;
    std::string processedName;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    // Absent in a journal of the earlier format.
    std::optional<std::int64_t> size;

    friend bool operator==(const TImportMove&, const TImportMove&) = default;
};

// The database a run writes to. `name` is the program's name for it (the path or
// "host:path" of its settings), shown to the user; `identity` is what the engine tells of
// the database file (its machine's name, the file's identity on its file system, its
// creation, as words: see DatabaseIdentity), the part that is compared (SameImportDatabase):
// the same file reached under another name is the same database, a copy of it or another file
// put under its name is not.
struct TImportDatabase {
    std::string name;
    std::string identity;

    friend bool operator==(const TImportDatabase&, const TImportDatabase&) = default;
};

// Whether two database identities tell the same database: equal, or equal but for the name of
// the machine (renamed since) where the engine gives the file's identity on its file system.
// Where it gives the file's path instead ("<machine> name <path> <creation>"), the machine
// counts: the same path on another machine is another file.
bool SameImportDatabase(const std::string& identity, const std::string& other);

// What a journal file holds. A record whose line was cut short by a crash is absent:
// the step it announces was never taken, since each record is on disk before its step.
struct TImportJournalContents {
    // The database the run wrote to; absent in a journal of the earlier format, which names
    // none.
    std::optional<TImportDatabase> database;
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
    // (32 hexadecimal digits, or empty) into `database` that started when the LOG_ID
    // generator stood at `generatorAtStart`. Raises EOSError, also when a journal is already
    // there (an unfinished run comes first).
    TImportJournal(std::string logFolder, const TImportDatabase& database,
                   std::int64_t generatorAtStart, const std::string& runId = "");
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
// journal or a record is damaged: an unknown record, a malformed number or one beyond what
// the writer writes, a file name that is empty, ".", "..", or holds a NUL byte or a "/", a
// journal of the current format whose first record does not name its database, and a journal
// that ends before its generator (emptied or cut: the records a journal is made with are on
// disk before it has its name). Reads nothing else and changes nothing.
TImportJournalContents ParseImportJournal(std::string_view text, const std::string& fileName);

// Reads the journal of `logFolder`; nullopt when there is none. Raises EOSError when the
// file cannot be read, and EReadError as ParseImportJournal does, the journal named by its
// full path, with what the user can do: the folder's imports wait until the journal is
// moved away, and the files of processed/ that its readable records name (still the files
// moved) are listed, with the files that came into processed/ after the journal was made and
// that it does not name (all of them for a journal damaged before its generator), since only
// the user can tell whether their lines were stored. Raises EReadError so also for a journal
// of whole lines that does not name such a file: a run records each move before it makes it,
// so the journal lost records of moved files (a damaged disk cut it at a line's end). What a
// recovery makes of a named move (a moved file's part set apart, "<processed name>.rest") and
// the names beginning with "." (the journal, the lock) count as named.
std::optional<TImportJournalContents> ReadImportJournal(const std::string& logFolder);

// What finishing a journal did: whether the run had committed, and how many files it put
// back into the log folder (a run undone), wrote there (a stop's remainder) or moved on
// into processed/ (a committed run's rename that a power loss undid).
struct TImportRecovery {
    bool committed = false;
    int files = 0;
};

// Asks the database whether the run of a journal committed (see ImportRunCommitted).
using TImportCommitQuestion = std::function<bool(const TImportJournalContents& contents)>;

// Finishes what the journal `contents` of `logFolder` describes. A run that committed
// (`contents.committed`, else `runCommitted(contents)`) only needs its stop's remainder
// written, and the moves that a power loss undid made again: a file still in the log folder
// under its old name with the inode the journal gives it and at least its size goes into
// processed/ (the lines it held are stored). What such a file got after that size goes back
// into the log folder as a new file named with `restoreStamp`, as a stop's remainder does,
// and processed/ keeps the part the run read. Any other run is undone: each moved file goes
// back into the log folder (under its old name, or with `restoreStamp` added when that name
// was taken meanwhile). The journal itself is left alone. Nothing is touched before
// `runCommitted` has answered (it may raise to leave the journal to another database).
// Raises (leaving the files as far as it got, for another try to finish) when a file cannot
// be moved.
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

// Makes the moves between the log folder `logFolder` and its processed folder durable: the
// entries of both folders are on disk when it returns. Raises EOSError.
void SyncImportFolders(const std::string& logFolder);

// Writes bytes [offset, end) of `source` as the new file `target` (through a temporary
// file flushed and renamed into place, never replacing an existing file). Nothing when
// `target` exists already (an earlier try wrote it). Raises EOSError.
void WriteFileRemainder(const std::string& source, std::int64_t offset, const std::string& target);
