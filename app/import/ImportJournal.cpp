#include "app/import/ImportJournal.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>

#include "app/import/ImportLogFiles.h"
#include "platform/core/AnsiText.h"
#include "platform/core/Exceptions.h"
#include "platform/core/FileNameText.h"
#include "platform/core/FileNames.h"
#include "platform/core/HexDigits.h"
#include "platform/core/NumberText.h"
#include "platform/core/SafeFile.h"
#include "platform/core/Streams.h"

namespace {

constexpr const char* kJournalName = ".import-journal";
constexpr const char* kLockName = ".import-lock";
constexpr const char* kProcessedFolder = "/processed/";
// Added to a moved file's name for the part that a recovery sets apart from it (GrownPartName).
constexpr const char* kGrownPartSuffix = ".rest";
// The current format names the run's database and the size of each moved file; a journal
// of the earlier one, which a program of that version may have left, is read all the same.
constexpr std::string_view kHeader = "traffic import journal 2";
constexpr std::string_view kEarlierHeader = "traffic import journal 1";

// Makes the folder's entries (a created, renamed or removed name) durable.
void SyncFolder(const std::string& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        RaiseFileError("Cannot open folder", folder, errno);
    }
    TFileDescriptor handle(fd);
    if (::fsync(fd) != 0 && errno != EINVAL) {
        RaiseFileError("Cannot flush folder", folder, errno);
    }
}

void WriteAll(int fd, const char* data, std::size_t size, const std::string& fileName) {
    if (int code = WriteFully(fd, data, size); code != 0) {
        RaiseFileError("Cannot write file", fileName, code);
    }
}

bool Exists(const std::string& fileName) {
    struct stat info {};
    return ::lstat(fileName.c_str(), &info) == 0;
}

// A name as one blank-free token: bytes outside '!'..'~' and '%' as %XX.
std::string EncodeName(const std::string& name) {
    static const char* const kHex = "0123456789ABCDEF";
    std::string encoded;
    for (unsigned char c : name) {
        if (c > ' ' && c < 0x7F && c != '%') {
            encoded += static_cast<char>(c);
        } else {
            encoded += '%';
            encoded += kHex[c >> 4];
            encoded += kHex[c & 15];
        }
    }
    return encoded;
}

// The text an EncodeName token spells; nullopt when an escape is malformed or nothing is left.
std::optional<std::string> DecodeText(const std::string& token) {
    std::string text;
    for (std::size_t i = 0; i < token.size(); ++i) {
        if (token[i] != '%') {
            text += token[i];
            continue;
        }
        if (i + 2 >= token.size()) {
            return std::nullopt;
        }
        const int byte = HexByteValue(token[i + 1], token[i + 2]);
        if (byte < 0) {
            return std::nullopt;
        }
        text += static_cast<char>(byte);
        i += 2;
    }
    if (text.empty()) {
        return std::nullopt;
    }
    return text;
}

std::optional<std::string> DecodeName(const std::string& token) {
    std::optional<std::string> name = DecodeText(token);
    // A name that is no entry of one folder (a NUL would cut the path the system sees).
    if (!name || name->find('/') != std::string::npos || name->find('\0') != std::string::npos ||
        *name == "." || *name == "..") {
        return std::nullopt;
    }
    return name;
}

bool IsRunId(const std::string& token) {
    return token.size() == 32 && token.find_first_not_of("0123456789abcdef") == std::string::npos;
}

std::vector<std::string> Tokens(const std::string& line) {
    std::vector<std::string> tokens;
    std::size_t start = 0;
    while (start <= line.size()) {
        std::size_t blank = line.find(' ', start);
        if (blank == std::string::npos) {
            blank = line.size();
        }
        tokens.push_back(line.substr(start, blank - start));
        start = blank + 1;
    }
    return tokens;
}

// A number as the writer writes it (std::to_string, IntToStr): decimal digits, with a "-" only
// where `Number` is signed; nullopt for anything else, or a value beyond `Number`.
template <typename Number> std::optional<Number> ParseNumber(const std::string& token) {
    Number value{};
    const char* const end = token.data() + token.size();
    const auto [stop, error] = std::from_chars(token.data(), end, value);
    if (token.empty() || error != std::errc() || stop != end) {
        return std::nullopt;
    }
    return value;
}

// A device or an inode number: all 64 bits (network file systems give numbers of 20 digits).
std::optional<std::uint64_t> ParseFileNumber(const std::string& token) {
    return ParseNumber<std::uint64_t>(token);
}

// An offset or a size in a file.
std::optional<std::int64_t> ParseCount(const std::string& token) {
    std::optional<std::int64_t> value = ParseNumber<std::int64_t>(token);
    if (!value || token[0] == '-') {
        return std::nullopt;
    }
    return value;
}

std::string DamagedLine(const std::string& fileName, int lineNumber) {
    return Utf8ToAnsi("Журнал загрузки \"") + FileNameToAnsi(fileName) +
           Utf8ToAnsi("\" повреждён (строка ") + std::to_string(lineNumber) +
           Utf8ToAnsi("); он оставлен как есть, файлы, которые он называет, не тронуты");
}

// Where the reading of a journal stands: its format, and whether the records it is made with
// (the header, the database in the current format, the generator) were read.
struct TJournalReading {
    bool current = false;
    bool headRead = false;
};

// Applies one complete record line to `contents`; false when the line is no record or comes
// out of order. The current format names the database first, so that no step of a run can be
// judged without it, and both formats give the generator before any step.
bool ApplyRecord(const std::string& line, TJournalReading& reading,
                 TImportJournalContents& contents) {
    std::vector<std::string> tokens = Tokens(line);
    const std::string& kind = tokens[0];
    if (kind == "database") {
        if (!reading.current || contents.database || tokens.size() != 3) {
            return false;
        }
        auto name = DecodeText(tokens[1]);
        auto identity = DecodeText(tokens[2]);
        if (!name || !identity) {
            return false;
        }
        contents.database = TImportDatabase{*name, *identity};
        return true;
    }
    if (reading.current && !contents.database) {
        return false;
    }
    if (kind == "generator") {
        // The generator may stand below zero: the database's owner may set it so.
        auto value = tokens.size() == 2 ? ParseNumber<std::int64_t>(tokens[1]) : std::nullopt;
        if (reading.headRead || !value) {
            return false;
        }
        contents.generatorAtStart = *value;
        reading.headRead = true;
        return true;
    }
    if (!reading.headRead) {
        return false;
    }
    if (kind == "run" && tokens.size() == 2 && IsRunId(tokens[1])) {
        contents.runId = tokens[1];
        return true;
    }
    if (kind == "move" && (tokens.size() == 5 || tokens.size() == 6)) {
        auto name = DecodeName(tokens[1]);
        auto processedName = DecodeName(tokens[2]);
        auto device = ParseFileNumber(tokens[3]);
        auto inode = ParseFileNumber(tokens[4]);
        std::optional<std::int64_t> size;
        if (tokens.size() == 6 && !(size = ParseCount(tokens[5]))) {
            return false;
        }
        if (!name || !processedName || !device || !inode) {
            return false;
        }
        contents.moves.push_back({*name, *processedName, *device, *inode, size});
        return true;
    }
    if (kind == "stop" && tokens.size() == 4) {
        auto processedName = DecodeName(tokens[1]);
        auto offset = ParseCount(tokens[2]);
        auto remainderName = DecodeName(tokens[3]);
        if (!processedName || !offset || !remainderName) {
            return false;
        }
        contents.stop = TImportStop{*processedName, *offset, *remainderName};
        return true;
    }
    if (kind == "committed" && tokens.size() == 1) {
        contents.committed = true;
        return true;
    }
    return false;
}

// The size of `fileName` when it is the file of the move, else nullopt. The log folder and
// processed/ are on one file system and a rename keeps the file's inode; its device number may
// change from one mount to the next (network shares, btrfs subvolumes, LVM), so it is not
// compared. The size the file had when it moved tells it from a file that took the inode after
// the moved one was deleted; more bytes were written after a rename that a power loss undid.
std::optional<std::int64_t> MovedFileSize(const std::string& fileName, const TImportMove& move) {
    struct stat info {};
    if (::lstat(fileName.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
        info.st_ino != move.inode || (move.size && info.st_size < *move.size)) {
        return std::nullopt;
    }
    return info.st_size;
}

bool IsMovedFile(const std::string& fileName, const TImportMove& move) {
    return MovedFileSize(fileName, move).has_value();
}

// Whether the two names are links of one file.
bool SameFile(const std::string& first, const std::string& second) {
    struct stat one {};
    struct stat other {};
    return ::lstat(first.c_str(), &one) == 0 && ::lstat(second.c_str(), &other) == 0 &&
           one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

// A journal's records as far as they can be read, the line where that ended (0: all), and
// whether the records the journal is made with were among them.
struct TParsedJournal {
    TImportJournalContents contents;
    int damagedLine = 0;
    bool headRead = false;
};

TParsedJournal ParseRecords(std::string_view text) {
    TParsedJournal parsed;
    TJournalReading reading;
    std::size_t start = 0;
    int lineNumber = 0;
    // Only complete lines count: a crash may cut the last record, whose step never began.
    for (std::size_t end; (end = text.find('\n', start)) != std::string_view::npos;
         start = end + 1) {
        const std::string line(text.substr(start, end - start));
        if (++lineNumber == 1) {
            reading.current = line == kHeader;
            if (reading.current || line == kEarlierHeader) {
                continue;
            }
        } else if (ApplyRecord(line, reading, parsed.contents)) {
            continue;
        }
        parsed.damagedLine = lineNumber;
        break;
    }
    parsed.headRead = reading.headRead;
    // A journal takes its name with its first records on disk (see TImportJournal): one that
    // ends before them was cut by a damaged disk, not by a crash, and the records of the run's
    // moves may have gone with the rest.
    if (parsed.damagedLine == 0 && !reading.headRead) {
        parsed.damagedLine = lineNumber + 1;
    }
    return parsed;
}

// `fileName` from the root, as the user finds it in a file manager.
std::string FullPath(const std::string& fileName) {
    std::error_code error;
    std::string full = std::filesystem::absolute(fileName, error).lexically_normal().string();
    if (error) {
        return fileName;
    }
    // "folder/." becomes "folder/".
    if (full.size() > 1 && full.back() == '/') {
        full.pop_back();
    }
    return full;
}

// Whether the moment `time` comes before `since`.
bool Before(const statx_timestamp& time, const statx_timestamp& since) {
    return time.tv_sec != since.tv_sec ? time.tv_sec < since.tv_sec : time.tv_nsec < since.tv_nsec;
}

// The files of processed/ that came there after the journal of `logFolder` was made (a rename
// sets the status change time of the file it moves), sorted: those a run of a journal that
// lost its records may have moved. The journal's birth time where the file system keeps one;
// elsewhere its last change stands in, and files moved before it are not found.
std::vector<std::string> FilesNewerThanTheJournal(const std::string& logFolder) {
    struct statx journal {};
    if (::statx(AT_FDCWD, ImportJournalFileName(logFolder).c_str(), AT_SYMLINK_NOFOLLOW,
                STATX_BTIME | STATX_MTIME, &journal) != 0) {
        return {};
    }
    const statx_timestamp since =
        (journal.stx_mask & STATX_BTIME) != 0 ? journal.stx_btime : journal.stx_mtime;
    std::vector<std::string> names;
    std::error_code error;
    for (std::filesystem::directory_iterator entry(logFolder + "/processed", error), end;
         !error && entry != end; entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        struct statx file {};
        if (!name.starts_with(".") &&
            ::statx(AT_FDCWD, entry->path().c_str(), AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_CTIME,
                    &file) == 0 &&
            S_ISREG(file.stx_mode) && !Before(file.stx_ctime, since)) {
            names.push_back(name);
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string NameList(const std::vector<std::string>& names) {
    std::string list;
    for (const std::string& name : names) {
        list += (list.empty() ? "" : ", ") + FileNameToAnsi(name);
    }
    return list;
}

// The files of processed/ newer than the journal of `logFolder` that `contents` does not name:
// neither a move's file nor the part a recovery sets apart from one. A run records each move
// before it makes it, so these were moved by records that the journal lost (a damaged disk may
// cut it at the end of a line too), or put there by another hand.
std::vector<std::string> UnnamedNewerFiles(const std::string& logFolder,
                                           const TImportJournalContents& contents) {
    std::unordered_set<std::string> named;
    for (const TImportMove& move : contents.moves) {
        named.insert(move.processedName);
        named.insert(move.processedName + kGrownPartSuffix);
    }
    std::vector<std::string> files = FilesNewerThanTheJournal(logFolder);
    std::erase_if(files, [&](const std::string& name) { return named.contains(name); });
    return files;
}

// The first line of the message of a journal whose lines are whole but do not name every file
// that came into processed/ after it was made.
std::string IncompleteLine(const std::string& fileName) {
    return Utf8ToAnsi("Журнал загрузки \"") + FileNameToAnsi(fileName) +
           Utf8ToAnsi("\" неполон: в папке processed есть файлы новее него, которых он не "
                      "называет; журнал оставлен как есть, файлы не тронуты");
}

// What the user can do about the journal of `logFolder`, read as `parsed`, that the program
// cannot finish: a damaged one, or one that does not name the files `unnamed`
// (UnnamedNewerFiles). The program itself cannot go on without risking a line: the lost part
// may name more moves, a stop or the commit. The files of processed/ that may hold the run's
// lines are listed: those that the readable records name, and those that came there after the
// journal was made and it does not name (all of them when the journal lost even the records it
// is made with).
std::string KeptJournalAdvice(const std::string& logFolder, const TParsedJournal& parsed,
                              const std::vector<std::string>& unnamed) {
    std::string advice = Utf8ToAnsi("Загрузки из папки ") + FileNameToAnsi(FullPath(logFolder)) +
                         Utf8ToAnsi(" отменяются, пока журнал не перенесён из неё в другое место");
    std::vector<std::string> named;
    for (const TImportMove& move : parsed.contents.moves) {
        if (IsMovedFile(logFolder + kProcessedFolder + move.processedName, move)) {
            named.push_back(move.processedName);
        }
    }
    std::string listed;
    if (!named.empty()) {
        listed = Utf8ToAnsi(parsed.damagedLine > 0
                                ? "В папке processed лежат файлы, которые журнал называет до "
                                  "повреждения: "
                                : "В папке processed лежат файлы, которые журнал называет: ") +
                 NameList(named) + ".";
    }
    if (!unnamed.empty()) {
        // A journal that lost the records it is made with names no file at all.
        listed += Utf8ToAnsi(named.empty() ? "В папке processed лежат " : " Там же лежат ") +
                  Utf8ToAnsi(parsed.headRead ? "файлы новее журнала, которых он не называет: "
                                             : "файлы новее журнала: ") +
                  NameList(unnamed) + ".";
    }
    if (!listed.empty()) {
        advice += "\n" + listed +
                  Utf8ToAnsi(" Сохранены ли их строки, журнал не говорит: прежде чем вернуть "
                             "такой файл в папку лог-файлов, найдите его строки в базе данных");
    }
    return advice;
}

// Makes the move again when a power loss undid it: the file is still in the log folder under
// its old name, with the inode the journal gives it and at least the size it had, and nobody
// holds it. Bytes beyond that size were written on it since; CutGrownFile sets them apart.
// Answers whether it moved the file. A journal of the earlier format keeps no size: its files
// stay.
bool FinishLostMove(const std::string& logFolder, const TImportMove& move) {
    if (!move.size) {
        return false;
    }
    const std::string from = logFolder + "/" + move.name;
    TLogFile file(from);
    if (file.Outcome() != TLogFile::Opened || file.Inode() != move.inode ||
        file.Size() < *move.size) {
        return false;
    }
    const std::string to = logFolder + kProcessedFolder + move.processedName;
    if (file.MoveTo(to, [] {})) {
        return true;
    }
    // Both names on disk: the rename was a link and an unlink, and the unlink was lost.
    if (SameFile(from, to)) {
        if (::unlink(from.c_str()) != 0) {
            RaiseFileError("Cannot delete file", from, errno);
        }
        return true;
    }
    RaiseFileError("Cannot move file", from, Exists(to) ? EEXIST : EBUSY);
}

// Writes bytes [offset, end) of the regular file `source` into `target` (made, or emptied) and
// flushes them to the disk.
void CopyFileTail(const std::string& source, std::int64_t offset, const std::string& target) {
    // O_NONBLOCK: a FIFO put in the file's place would wait for a writer for ever.
    int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (in < 0) {
        RaiseFileError("Cannot open file", source, errno);
    }
    TFileDescriptor input(in);
    struct stat info {};
    if (::fstat(in, &info) != 0 || !S_ISREG(info.st_mode)) {
        RaiseFileError("Cannot read file", source, EINVAL);
    }
    int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (out < 0) {
        RaiseFileError("Cannot create file", target, errno);
    }
    TFileDescriptor output(out);
    ReadChunks(in, offset, source,
               [&](const char* data, std::size_t size) { WriteAll(out, data, size, target); });
    if (::fsync(out) != 0) {
        RaiseFileError("Cannot flush file", target, errno);
    }
}

// Cuts the file `fileName` to its first `size` bytes, on disk when it returns.
void CutFile(const std::string& fileName, std::int64_t size) {
    int fd = ::open(fileName.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        RaiseFileError("Cannot open file", fileName, errno);
    }
    TFileDescriptor handle(fd);
    if (::ftruncate(fd, size) != 0) {
        RaiseFileError("Cannot write file", fileName, errno);
    }
    if (::fsync(fd) != 0) {
        RaiseFileError("Cannot flush file", fileName, errno);
    }
}

// A committed run's file that was written on after a rename that a power loss undid (and that
// FinishLostMove made again) holds, beyond the size it had when it moved, lines that no run
// read. They go back into the log folder as a new file, as the rest of a stopped file does,
// and the file in processed/ keeps what the run read. On the way they are the file
// "<processed name>.rest" in processed/, written before the file is cut (CutGrownFile) and
// given its name in the log folder after the stop's rest has its own (NameGrownPart), so that
// a try cut short by a crash is finished by the next: a file still too long is copied again,
// a part still there is named.
std::string GrownPartName(const std::string& logFolder, const TImportMove& move) {
    return logFolder + kProcessedFolder + move.processedName + kGrownPartSuffix;
}

void CutGrownFile(const std::string& logFolder, const TImportMove& move) {
    const std::string moved = logFolder + kProcessedFolder + move.processedName;
    if (std::optional<std::int64_t> size = MovedFileSize(moved, move);
        move.size && size && *size > *move.size) {
        CopyFileTail(moved, *move.size, GrownPartName(logFolder, move));
        SyncFolder(logFolder + "/processed");
        CutFile(moved, *move.size);
    }
}

// Names the part CutGrownFile set apart into the log folder, with `stamp`; answers whether
// there was one.
bool NameGrownPart(const std::string& logFolder, const TImportMove& move,
                   const std::string& stamp) {
    const std::string part = GrownPartName(logFolder, move);
    if (!Exists(part)) {
        return false;
    }
    const std::string name = FreeFileName(logFolder, StampedFileName(move.name, stamp));
    if (int code = RenameNoReplace(part, logFolder + "/" + name); code != 0) {
        RaiseFileError("Cannot move file", part, code);
    }
    SyncImportFolders(logFolder);
    return true;
}

} // namespace

bool SameImportDatabase(const std::string& identity, const std::string& other) {
    if (identity == other) {
        return true;
    }
    // The identity less the machine's name, its first word; nullopt where the file is known by
    // its path, which names a file only on its machine.
    auto fileAndCreation = [](const std::string& text) -> std::optional<std::string> {
        const std::size_t blank = text.find(' ');
        if (blank == std::string::npos || text.compare(blank + 1, 5, "name ") == 0) {
            return std::nullopt;
        }
        return text.substr(blank + 1);
    };
    const std::optional<std::string> file = fileAndCreation(identity);
    return file && file == fileAndCreation(other);
}

std::string ImportJournalFileName(const std::string& logFolder) {
    return logFolder + kProcessedFolder + kJournalName;
}

TImportJournal::TImportJournal(std::string logFolder, const TImportDatabase& database,
                               std::int64_t generatorAtStart, const std::string& runId)
    : m_logFolder(std::move(logFolder)), m_fileName(ImportJournalFileName(m_logFolder)) {
    if (!runId.empty() && !IsRunId(runId)) {
        throw Exception("Not an import run id: " + runId);
    }
    if (database.name.empty() || database.identity.empty()) {
        throw Exception("An import journal names its database");
    }
    m_contents.database = database;
    m_contents.generatorAtStart = generatorAtStart;
    m_contents.runId = runId;
    const std::string head = std::string(kHeader) + "\ndatabase " + EncodeName(database.name) +
                             " " + EncodeName(database.identity) + "\ngenerator " +
                             IntToStr(generatorAtStart) + (runId.empty() ? "" : "\nrun " + runId) +
                             "\n";
    {
        // Written and flushed before it takes its name, which it takes only while no journal has
        // it: a kill or a power loss leaves the whole head or no journal, so a journal that lacks
        // it was damaged afterwards.
        TPendingFile file(m_fileName, 0600);
        WriteAll(file.Descriptor(), head.data(), head.size(), m_fileName);
        if (int code = file.Sync(); code != 0) {
            RaiseFileError("Cannot flush file", m_fileName, code);
        }
        if (int code = file.Create(); code != 0) {
            RaiseFileError("Cannot create file", m_fileName, code);
        }
    }
    try {
        m_fd = ::open(m_fileName.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
        if (m_fd < 0) {
            RaiseFileError("Cannot open file", m_fileName, errno);
        }
        SyncFolder(m_logFolder + "/processed");
    } catch (...) {
        if (m_fd >= 0) {
            ::close(m_fd);
            m_fd = -1;
        }
        ::unlink(m_fileName.c_str());
        throw;
    }
}

TImportJournal::~TImportJournal() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

void TImportJournal::Append(const std::string& record) {
    std::string line = record + "\n";
    WriteAll(m_fd, line.data(), line.size(), m_fileName);
    if (::fdatasync(m_fd) != 0) {
        RaiseFileError("Cannot flush file", m_fileName, errno);
    }
}

void TImportJournal::RecordMove(const TImportMove& move) {
    Append("move " + EncodeName(move.name) + " " + EncodeName(move.processedName) + " " +
           std::to_string(move.device) + " " + std::to_string(move.inode) +
           (move.size ? " " + IntToStr(*move.size) : ""));
    m_contents.moves.push_back(move);
}

void TImportJournal::RecordStop(const TImportStop& stop) {
    Append("stop " + EncodeName(stop.processedName) + " " + IntToStr(stop.offset) + " " +
           EncodeName(stop.remainderName));
    m_contents.stop = stop;
}

void TImportJournal::RecordCommitted() {
    Append("committed");
    m_contents.committed = true;
}

void TImportJournal::Remove() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (::unlink(m_fileName.c_str()) != 0 && errno != ENOENT) {
        RaiseFileError("Cannot delete file", m_fileName, errno);
    }
    SyncFolder(m_logFolder + "/processed");
}

TImportJournalContents ParseImportJournal(std::string_view text, const std::string& fileName) {
    TParsedJournal parsed = ParseRecords(text);
    if (parsed.damagedLine > 0) {
        throw EReadError(DamagedLine(fileName, parsed.damagedLine));
    }
    return std::move(parsed.contents);
}

std::optional<TImportJournalContents> ReadImportJournal(const std::string& logFolder) {
    std::string fileName = ImportJournalFileName(logFolder);
    int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        if (errno == ENOENT) {
            return std::nullopt;
        }
        RaiseFileError("Cannot open file", fileName, errno);
    }
    TFileDescriptor handle(fd);
    std::string text;
    ReadChunks(fd, 0, fileName,
               [&](const char* data, std::size_t size) { text.append(data, size); });
    TParsedJournal parsed = ParseRecords(text);
    const std::vector<std::string> unnamed = UnnamedNewerFiles(logFolder, parsed.contents);
    if (parsed.damagedLine > 0) {
        throw EReadError(DamagedLine(FullPath(fileName), parsed.damagedLine) + "\n" +
                         KeptJournalAdvice(logFolder, parsed, unnamed));
    }
    // Whole lines that tell of fewer moves than the run made: the journal lost its end to a
    // damaged disk, with records of moved files that no recovery would then put back.
    if (!unnamed.empty()) {
        throw EReadError(IncompleteLine(FullPath(fileName)) + "\n" +
                         KeptJournalAdvice(logFolder, parsed, unnamed));
    }
    return std::move(parsed.contents);
}

void SyncImportFolders(const std::string& logFolder) {
    SyncFolder(logFolder);
    SyncFolder(logFolder + "/processed");
}

TImportRecovery FinishImportJournal(const std::string& logFolder,
                                    const TImportJournalContents& contents,
                                    const TImportCommitQuestion& runCommitted,
                                    const std::string& restoreStamp) {
    const std::string processed = logFolder + "/processed/";
    TImportRecovery result;
    result.committed = contents.committed || (!contents.moves.empty() && runCommitted(contents));
    if (result.committed) {
        for (const TImportMove& move : contents.moves) {
            result.files += FinishLostMove(logFolder, move) ? 1 : 0;
        }
        if (result.files > 0) {
            SyncImportFolders(logFolder);
        }
        // Before the stop's rest is read: the file stopped in may be one of them.
        for (const TImportMove& move : contents.moves) {
            CutGrownFile(logFolder, move);
        }
        if (contents.stop) {
            const std::string target = logFolder + "/" + contents.stop->remainderName;
            if (!Exists(target)) {
                WriteFileRemainder(processed + contents.stop->processedName, contents.stop->offset,
                                   target);
                ++result.files;
            }
        }
        // After the stop's rest has its name, which they must not take.
        for (const TImportMove& move : contents.moves) {
            result.files += NameGrownPart(logFolder, move, restoreStamp) ? 1 : 0;
        }
        return result;
    }
    for (auto move = contents.moves.rbegin(); move != contents.moves.rend(); ++move) {
        const std::string from = processed + move->processedName;
        if (!IsMovedFile(from, *move)) {
            continue; // the move was announced but never made
        }
        // Both names on disk: the rename was a link and an unlink, and a kill came between.
        if (SameFile(from, logFolder + "/" + move->name)) {
            if (::unlink(from.c_str()) != 0) {
                RaiseFileError("Cannot delete file", from, errno);
            }
            ++result.files;
            continue;
        }
        std::string name = move->name;
        if (Exists(logFolder + "/" + name)) {
            name = FreeFileName(logFolder, StampedFileName(name, restoreStamp));
        }
        if (int code = RenameNoReplace(from, logFolder + "/" + name); code != 0) {
            RaiseFileError("Cannot move file back", from, code);
        }
        ++result.files;
    }
    if (result.files > 0) {
        SyncImportFolders(logFolder);
    }
    return result;
}

TImportRecovery RecoverImport(const std::string& logFolder,
                              const TImportCommitQuestion& runCommitted,
                              const std::string& restoreStamp) {
    std::optional<TImportJournalContents> contents = ReadImportJournal(logFolder);
    if (!contents) {
        return {};
    }
    TImportRecovery result = FinishImportJournal(logFolder, *contents, runCommitted, restoreStamp);
    std::string fileName = ImportJournalFileName(logFolder);
    if (::unlink(fileName.c_str()) != 0 && errno != ENOENT) {
        RaiseFileError("Cannot delete file", fileName, errno);
    }
    SyncFolder(logFolder + "/processed");
    return result;
}

void WriteFileRemainder(const std::string& source, std::int64_t offset, const std::string& target) {
    if (Exists(target)) {
        return;
    }
    const std::string folder = ExtractFileDir(target).empty() ? "." : ExtractFileDir(target);
    // Not "*.txt": an import never takes the unfinished copy.
    const std::string temporary = target + ".part";
    try {
        CopyFileTail(source, offset, temporary);
        if (int code = RenameNoReplace(temporary, target); code != 0) {
            RaiseFileError("Cannot rename file", temporary, code);
        }
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
    SyncFolder(folder);
}

TImportFolderLock::TImportFolderLock(const std::string& logFolder)
    : m_fileName(logFolder + kProcessedFolder + kLockName) {
    // The file goes when a run ends; a run that opened it just before locks a file without
    // a name and must try the file that has the name now. Two tries suffice unless runs
    // start and end all the time.
    constexpr int kTries = 16;
    for (int attempt = 0; attempt < kTries; ++attempt) {
        const int fd =
            ::open(m_fileName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0666);
        if (fd < 0) {
            RaiseFileError("Cannot open file", m_fileName, errno);
        }
        // An open file description's lock: not shared with other descriptors of this
        // process, and dropped by the kernel with the last descriptor of the description.
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        if (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
            const int code = errno;
            ::close(fd);
            if (code == EAGAIN || code == EACCES) {
                return; // another run holds it
            }
            RaiseFileError("Cannot lock file", m_fileName, code);
        }
        struct stat locked {};
        struct stat named {};
        if (::fstat(fd, &locked) == 0 && ::lstat(m_fileName.c_str(), &named) == 0 &&
            locked.st_dev == named.st_dev && locked.st_ino == named.st_ino) {
            m_fd = fd;
            return;
        }
        ::close(fd);
    }
    RaiseFileError("Cannot lock file", m_fileName, EAGAIN);
}

TImportFolderLock::~TImportFolderLock() {
    if (m_fd >= 0) {
        // Removed while still held, so that nobody locks the file after this run lets go.
        ::unlink(m_fileName.c_str());
        ::close(m_fd);
    }
}
