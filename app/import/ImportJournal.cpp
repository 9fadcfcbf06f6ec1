#include "app/import/ImportJournal.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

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

// A whole number of at most 18 digits (device and inode numbers, offsets, generator values).
std::optional<std::int64_t> ParseCount(const std::string& token) {
    if (token.empty() || token.size() > 18) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    for (char c : token) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
    }
    return value;
}

std::string DamagedLine(const std::string& fileName, int lineNumber) {
    return Utf8ToAnsi("Журнал загрузки \"") + FileNameToAnsi(fileName) +
           Utf8ToAnsi("\" повреждён (строка ") + std::to_string(lineNumber) +
           Utf8ToAnsi("); он оставлен как есть, файлы, которые он называет, не тронуты");
}

// Applies one complete record line to `contents` of a journal of the current format
// (`current`) or the earlier one; false when the line is no record. The current format
// names the database first, so that no step of a run can be judged without it.
bool ApplyRecord(const std::string& line, bool current, TImportJournalContents& contents) {
    std::vector<std::string> tokens = Tokens(line);
    const std::string& kind = tokens[0];
    if (kind == "database") {
        if (!current || contents.database || tokens.size() != 3) {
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
    if (current && !contents.database) {
        return false;
    }
    if (kind == "generator" && tokens.size() == 2) {
        auto value = ParseCount(tokens[1]);
        if (!value) {
            return false;
        }
        contents.generatorAtStart = *value;
        return true;
    }
    if (kind == "run" && tokens.size() == 2 && IsRunId(tokens[1])) {
        contents.runId = tokens[1];
        return true;
    }
    if (kind == "move" && (tokens.size() == 5 || tokens.size() == 6)) {
        auto name = DecodeName(tokens[1]);
        auto processedName = DecodeName(tokens[2]);
        auto device = ParseCount(tokens[3]);
        auto inode = ParseCount(tokens[4]);
        std::optional<std::int64_t> size;
        if (tokens.size() == 6 && !(size = ParseCount(tokens[5]))) {
            return false;
        }
        if (!name || !processedName || !device || !inode) {
            return false;
        }
        contents.moves.push_back({*name, *processedName, static_cast<std::uint64_t>(*device),
                                  static_cast<std::uint64_t>(*inode), size});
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

// Whether `fileName` is the file of the move (a rename keeps its identity).
bool IsMovedFile(const std::string& fileName, const TImportMove& move) {
    struct stat info {};
    return ::lstat(fileName.c_str(), &info) == 0 && info.st_dev == move.device &&
           info.st_ino == move.inode;
}

// A journal's records as far as they can be read, and the line where that ended (0: all).
struct TParsedJournal {
    TImportJournalContents contents;
    int damagedLine = 0;
};

TParsedJournal ParseRecords(std::string_view text) {
    TParsedJournal parsed;
    std::size_t start = 0;
    int lineNumber = 0;
    bool current = false;
    // Only complete lines count: a crash may cut the last record, whose step never began.
    for (std::size_t end; (end = text.find('\n', start)) != std::string_view::npos;
         start = end + 1) {
        const std::string line(text.substr(start, end - start));
        if (++lineNumber == 1) {
            current = line == kHeader;
            if (current || line == kEarlierHeader) {
                continue;
            }
        } else if (ApplyRecord(line, current, parsed.contents)) {
            continue;
        }
        parsed.damagedLine = lineNumber;
        return parsed;
    }
    // Killed while the journal was created: no step of that run was taken.
    if (lineNumber == 0 && !kHeader.starts_with(text) && !kEarlierHeader.starts_with(text)) {
        parsed.damagedLine = 1;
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

// What the user can do about the damaged journal of `logFolder` whose records could be read
// as `readable`. The program itself cannot go on without risking a line: the damaged part
// may name more moves, a stop or the commit.
std::string DamagedJournalAdvice(const std::string& logFolder,
                                 const TImportJournalContents& readable) {
    std::string advice = Utf8ToAnsi("Загрузки из папки ") + FileNameToAnsi(FullPath(logFolder)) +
                         Utf8ToAnsi(" отменяются, пока журнал не перенесён из неё в другое место");
    std::string named;
    for (const TImportMove& move : readable.moves) {
        if (IsMovedFile(logFolder + kProcessedFolder + move.processedName, move)) {
            named += (named.empty() ? "" : ", ") + FileNameToAnsi(move.processedName);
        }
    }
    if (!named.empty()) {
        advice += Utf8ToAnsi("\nВ папке processed лежат файлы, которые журнал называет до "
                             "повреждения: ") +
                  named +
                  Utf8ToAnsi(". Сохранены ли их строки, журнал не говорит: прежде чем вернуть "
                             "такой файл в папку лог-файлов, найдите его строки в базе данных");
    }
    return advice;
}

// Makes the move again when a power loss undid it: the file is still in the log folder under
// its old name, with the identity and the size the journal gives it, and nobody holds it.
// Answers whether it did. A journal of the earlier format keeps no size: its files stay.
bool FinishLostMove(const std::string& logFolder, const TImportMove& move) {
    if (!move.size) {
        return false;
    }
    const std::string from = logFolder + "/" + move.name;
    TLogFile file(from);
    if (file.Outcome() != TLogFile::Opened || file.Device() != move.device ||
        file.Inode() != move.inode || file.Size() != *move.size) {
        return false;
    }
    const std::string to = logFolder + kProcessedFolder + move.processedName;
    if (file.MoveTo(to, [] {})) {
        return true;
    }
    // Both names on disk: the rename was a link and an unlink, and the unlink was lost.
    if (IsMovedFile(to, move)) {
        if (::unlink(from.c_str()) != 0) {
            RaiseFileError("Cannot delete file", from, errno);
        }
        return true;
    }
    RaiseFileError("Cannot move file", from, Exists(to) ? EEXIST : EBUSY);
}

} // namespace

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
    m_fd = ::open(m_fileName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0600);
    if (m_fd < 0) {
        RaiseFileError("Cannot create file", m_fileName, errno);
    }
    m_contents.database = database;
    m_contents.generatorAtStart = generatorAtStart;
    m_contents.runId = runId;
    try {
        Append(std::string(kHeader) + "\ndatabase " + EncodeName(database.name) + " " +
               EncodeName(database.identity) + "\ngenerator " + IntToStr(generatorAtStart) +
               (runId.empty() ? "" : "\nrun " + runId));
        SyncFolder(m_logFolder + "/processed");
    } catch (...) {
        ::close(m_fd);
        m_fd = -1;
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
    if (parsed.damagedLine > 0) {
        throw EReadError(DamagedLine(FullPath(fileName), parsed.damagedLine) + "\n" +
                         DamagedJournalAdvice(logFolder, parsed.contents));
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
        if (contents.stop) {
            const std::string target = logFolder + "/" + contents.stop->remainderName;
            if (!Exists(target)) {
                WriteFileRemainder(processed + contents.stop->processedName, contents.stop->offset,
                                   target);
                ++result.files;
            }
        }
        return result;
    }
    for (auto move = contents.moves.rbegin(); move != contents.moves.rend(); ++move) {
        const std::string from = processed + move->processedName;
        if (!IsMovedFile(from, *move)) {
            continue; // the move was announced but never made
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
    const std::string folder = ExtractFileDir(target).empty() ? "." : ExtractFileDir(target);
    // Not "*.txt": an import never takes the unfinished copy.
    const std::string temporary = target + ".part";
    int out =
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (out < 0) {
        RaiseFileError("Cannot create file", temporary, errno);
    }
    try {
        TFileDescriptor output(out);
        ReadChunks(in, offset, source, [&](const char* data, std::size_t size) {
            WriteAll(out, data, size, temporary);
        });
        if (::fsync(out) != 0) {
            RaiseFileError("Cannot flush file", temporary, errno);
        }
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
