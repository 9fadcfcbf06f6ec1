/*
 * Keeps an append-only text file in the log folder's "processed" subfolder, from which an import
 * cut short can be completed or undone. During a run each record is flushed to disk and then
 * mirrored in m_contents; the step it announces must come after it. Recovery reads the records
 * back and decides whether the run was committed. It then writes the rest of a stopped file or
 * moves the files back. The journal is deleted last, so a recovery that fails can be repeated.
 */
#include "app/ImportJournal.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/ImportLogFiles.h"
#include "platform/core/Exceptions.h"
#include "platform/core/FileNameText.h"
#include "platform/core/FileNames.h"
#include "platform/core/NumberText.h"
#include "platform/core/SafeFile.h"
#include "platform/core/Streams.h"

namespace {

constexpr const char* kJournalName = ".import-journal";
constexpr const char* kProcessedFolder = "/processed/";
// The first line of a journal must equal this text exactly, so changing it makes journals left by
// earlier runs count as damaged.
constexpr const char* kHeader = "traffic import journal 1";

// Makes the folder's entries (a created, renamed or removed name) durable.
void SyncFolder(const std::string& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        RaiseFileError("Cannot open folder", folder, errno);
    }
    TFileDescriptor handle(fd);
    // EINVAL is what fsync gives for a descriptor that does not support syncing; such a file
    // system is accepted as it is.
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
    // lstat looks at the name itself, so a symbolic link counts as present even when its target is
    // gone.
    struct stat info {};
    return ::lstat(fileName.c_str(), &info) == 0;
}

// A name as one blank-free token: bytes outside '!'..'~' and '%' as %XX.
std::string EncodeName(const std::string& name) {
    static const char* const kHex = "0123456789ABCDEF";
    std::string encoded;
    // The unsigned type keeps `c >> 4` within 0..15 for bytes above 0x7F. For example "a b%.txt"
    // becomes "a%20b%25.txt", which holds no blank to split a record at.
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

// Accepts only the upper-case digits that EncodeName writes; other characters give -1.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

std::optional<std::string> DecodeName(const std::string& token) {
    std::string name;
    for (std::size_t i = 0; i < token.size(); ++i) {
        if (token[i] != '%') {
            name += token[i];
            continue;
        }
        // Both digits must still be there: in "%4" i + 2 is 2, equal to the size, so the token is
        // refused, while "%41" passes.
        if (i + 2 >= token.size()) {
            return std::nullopt;
        }
        int high = HexDigit(token[i + 1]);
        int low = HexDigit(token[i + 2]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        name += static_cast<char>(high * 16 + low);
        i += 2;
    }
    // Checked after decoding, so an escaped slash is caught too. The callers append the name to a
    // folder, and it must stay a plain entry of that folder.
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") {
        return std::nullopt;
    }
    return name;
}

// Gives at least one token, even for an empty line, so the caller may read tokens[0]. Adjacent
// blanks yield an empty token, which changes the count and makes the record fail.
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
    // Eighteen nines are below the 64-bit limit of about 9.22e18, so the multiplication below
    // cannot overflow. A sign is refused as a non-digit.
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

[[noreturn]] void RaiseDamaged(const std::string& fileName) {
    throw EReadError("The import journal \"" + FileNameToAnsi(fileName) + "\" is damaged");
}

// Applies one complete record line to `contents`; false when the line is no record.
bool ApplyRecord(const std::string& line, TImportJournalContents& contents) {
    // The kind and the exact number of tokens must both match. Moves accumulate in file order,
    // which the undo relies on, while a repeated "generator" or "stop" replaces the earlier value.
    std::vector<std::string> tokens = Tokens(line);
    const std::string& kind = tokens[0];
    if (kind == "generator" && tokens.size() == 2) {
        auto value = ParseCount(tokens[1]);
        if (!value) {
            return false;
        }
        contents.generatorAtStart = *value;
        return true;
    }
    if (kind == "move" && tokens.size() == 5) {
        auto name = DecodeName(tokens[1]);
        auto processedName = DecodeName(tokens[2]);
        auto device = ParseCount(tokens[3]);
        auto inode = ParseCount(tokens[4]);
        if (!name || !processedName || !device || !inode) {
            return false;
        }
        contents.moves.push_back({*name, *processedName, static_cast<std::uint64_t>(*device),
                                  static_cast<std::uint64_t>(*inode)});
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
    // Comparing device and inode tells the moved file from another one that has since taken the
    // same name.
    struct stat info {};
    return ::lstat(fileName.c_str(), &info) == 0 && info.st_dev == move.device &&
           info.st_ino == move.inode;
}

} // namespace

std::string ImportJournalFileName(const std::string& logFolder) {
    return logFolder + kProcessedFolder + kJournalName;
}

// O_EXCL makes this fail when a journal already exists, so the journal of an unfinished run is not
// overwritten; it has to be recovered first. The "processed" folder must exist.
TImportJournal::TImportJournal(std::string logFolder, std::int64_t generatorAtStart)
    : m_logFolder(std::move(logFolder)), m_fileName(ImportJournalFileName(m_logFolder)) {
    m_fd = ::open(m_fileName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0600);
    if (m_fd < 0) {
        RaiseFileError("Cannot create file", m_fileName, errno);
    }
    m_contents.generatorAtStart = generatorAtStart;
    // The folder is synced as well, since flushing the file alone does not make its new name
    // durable. A constructor that throws gets no destructor call, so the descriptor is closed and
    // the file removed here.
    try {
        Append(std::string(kHeader) + "\ngenerator " + IntToStr(generatorAtStart));
        SyncFolder(m_logFolder + "/processed");
    } catch (...) {
        ::close(m_fd);
        m_fd = -1;
        ::unlink(m_fileName.c_str());
        throw;
    }
}

// Closes the file but leaves it on disk: a journal that was not taken away by Remove is what the
// next recovery finds.
TImportJournal::~TImportJournal() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

// The line feed goes out with the record, because the reader counts only lines that have one. The
// record is on disk when this returns, so the caller may then take the announced step.
void TImportJournal::Append(const std::string& record) {
    std::string line = record + "\n";
    WriteAll(m_fd, line.data(), line.size(), m_fileName);
    if (::fdatasync(m_fd) != 0) {
        RaiseFileError("Cannot flush file", m_fileName, errno);
    }
}

// Writes a line such as "move a%20b.txt a%20b.txt 2049 131". The copy in memory follows only after
// the write has succeeded.
void TImportJournal::RecordMove(const TImportMove& move) {
    Append("move " + EncodeName(move.name) + " " + EncodeName(move.processedName) + " " +
           std::to_string(move.device) + " " + std::to_string(move.inode));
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

// Ends the journal: the descriptor is closed, so no record can be appended afterwards. A file that
// is already gone is no error.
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

// An empty result means there is no journal, which differs from a journal without records.
// O_NOFOLLOW makes a symbolic link in its place an error.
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
    char buffer[4096];
    for (;;) {
        ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            RaiseFileError("Cannot read file", fileName, errno);
        }
        if (count == 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(count));
    }
    TImportJournalContents contents;
    std::size_t start = 0;
    bool first = true;
    // Only complete lines count: a crash may cut the last record, whose step never began.
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        std::string line = text.substr(start, end - start);
        if (first) {
            if (line != kHeader) {
                RaiseDamaged(fileName);
            }
            first = false;
        } else if (!ApplyRecord(line, contents)) {
            RaiseDamaged(fileName);
        }
    }
    if (first) {
        // Killed while the journal was created: no step of that run was taken.
        if (text.empty() || std::string_view(kHeader).starts_with(text)) {
            return contents;
        }
        RaiseDamaged(fileName);
    }
    return contents;
}

// Completes a committed run or undoes an uncommitted one. Repeating it after a failure is
// possible, since steps already done are recognised and skipped.
TImportRecovery FinishImportJournal(const std::string& logFolder,
                                    const TImportJournalContents& contents,
                                    const std::function<bool(std::int64_t)>& committedRowsAbove,
                                    const std::string& restoreStamp) {
    const std::string processed = logFolder + "/processed/";
    TImportRecovery result;
    // The journal may lack the "committed" record, so the callback is asked about the generator
    // value noted at the start. Without moves it is not called and the run counts as uncommitted.
    result.committed = contents.committed ||
                       (!contents.moves.empty() && committedRowsAbove(contents.generatorAtStart));
    if (result.committed) {
        if (contents.stop) {
            const std::string target = logFolder + "/" + contents.stop->remainderName;
            // A target that exists is left alone, so a repeated recovery neither rewrites it nor
            // counts it again.
            if (!Exists(target)) {
                WriteFileRemainder(processed + contents.stop->processedName, contents.stop->offset,
                                   target);
                result.files = 1;
            }
        }
        return result;
    }
    // The last move is undone first. If "a.txt" was moved twice in one run, the later file gets
    // that name back and the earlier one, finding it taken, gets a stamped name.
    for (auto move = contents.moves.rbegin(); move != contents.moves.rend(); ++move) {
        const std::string from = processed + move->processedName;
        if (!IsMovedFile(from, *move)) {
            continue; // the move was announced but never made
        }
        std::string name = move->name;
        if (Exists(logFolder + "/" + name)) {
            name = FreeFileName(logFolder, StampedFileName(name, restoreStamp));
        }
        // If another file takes the name after the check above, the resulting error ends the
        // recovery with the journal still in place. Files already moved back are then skipped by
        // IsMovedFile on the next attempt.
        if (int code = RenameNoReplace(from, logFolder + "/" + name); code != 0) {
            RaiseFileError("Cannot move file back", from, code);
        }
        ++result.files;
    }
    // The moves changed entries in both folders, so both are flushed before the caller deletes the
    // journal.
    if (result.files > 0) {
        SyncFolder(logFolder);
        SyncFolder(processed);
    }
    return result;
}

// Without a journal the result is empty and nothing is touched. An exception from the finishing
// step leaves the journal for another attempt, because the deletion comes after it.
TImportRecovery RecoverImport(const std::string& logFolder,
                              const std::function<bool(std::int64_t)>& committedRowsAbove,
                              const std::string& restoreStamp) {
    std::optional<TImportJournalContents> contents = ReadImportJournal(logFolder);
    if (!contents) {
        return {};
    }
    TImportRecovery result =
        FinishImportJournal(logFolder, *contents, committedRowsAbove, restoreStamp);
    std::string fileName = ImportJournalFileName(logFolder);
    if (::unlink(fileName.c_str()) != 0 && errno != ENOENT) {
        RaiseFileError("Cannot delete file", fileName, errno);
    }
    SyncFolder(logFolder + "/processed");
    return result;
}

// Copies the source from `offset` on into a temporary file and renames it when complete, so the
// target's name does not stand for a partial copy. An existing target ends the call at once.
void WriteFileRemainder(const std::string& source, std::int64_t offset, const std::string& target) {
    if (Exists(target)) {
        return;
    }
    int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (in < 0) {
        RaiseFileError("Cannot open file", source, errno);
    }
    TFileDescriptor input(in);
    // A target without a folder part lies in the current folder; an empty name could not be opened
    // for syncing.
    const std::string folder = ExtractFileDir(target).empty() ? "." : ExtractFileDir(target);
    // Not "*.txt": an import never takes the unfinished copy.
    const std::string temporary = target + ".part";
    // O_TRUNC discards what an interrupted earlier attempt may have left under the temporary name.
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
        // The data must reach the disk before the rename; otherwise a crash could keep the final
        // name with incomplete contents.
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
