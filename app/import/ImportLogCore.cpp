#include "app/import/ImportLogCore.h"

#include <cerrno>
#include <cstring>
#include <exception>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "app/import/ImportJournal.h"
#include "app/import/ImportLineFeed.h"
#include "app/import/ImportLogFiles.h"
#include "platform/core/AnsiText.h"
#include "platform/core/DateTimeText.h"
#include "platform/core/FileNameText.h"
#include "platform/core/FileNames.h"
#include "platform/core/HexDigits.h"
#include "platform/core/NumberText.h"
#include "platform/core/SafeFile.h"

const std::array<std::string_view, kImportFieldCount> kImportKeys = {
    "date",       "rule",       "connipproto",  "connrecvif", "connsrcip", "connsrcport",
    "conndestif", "conndestip", "conndestport", "origsent",   "termsent"};

namespace {

constexpr std::size_t kSourcePortKey = 5;
constexpr std::size_t kDestPortKey = 8;
// The keys that stand in for the two ports when a line lacks them, searched beside
// the keys of kImportKeys (whose slot 0, the stamp, is never searched).
constexpr std::size_t kSourceIdKey = kImportFieldCount;
constexpr std::size_t kDestIdKey = kImportFieldCount + 1;
// ICMP lines name the destination's id so; searched when the two above are missing.
constexpr std::size_t kDestIcmpIdKey = kImportFieldCount + 2;
constexpr std::size_t kSearchedKeys = kImportFieldCount + 3;

using TKeyPositions = std::array<std::size_t, kSearchedKeys>;

std::string_view SearchedKey(std::size_t slot) {
    if (slot == kSourceIdKey) {
        return "connsrcid";
    }
    if (slot == kDestIdKey) {
        return "conndesid";
    }
    if (slot == kDestIcmpIdKey) {
        return "conndestid";
    }
    return kImportKeys[slot];
}

// The beginning that most keys share.
constexpr std::string_view kConn = "conn";

// The first position of `key` in `line`, npos when none. glibc's memmem is several
// times faster than a search by the first character, which is common in these lines.
std::size_t Find(std::string_view line, std::string_view key) {
    const void* found = ::memmem(line.data(), line.size(), key.data(), key.size());
    return found != nullptr
               ? static_cast<std::size_t>(static_cast<const char*>(found) - line.data())
               : std::string_view::npos;
}

// Whether `key`, which begins with kConn, stands in `line` at `at`, where kConn stands.
bool ConnKeyAt(std::string_view line, std::size_t at, std::string_view key) {
    if (line.size() - at < key.size()) {
        return false;
    }
    for (std::size_t i = kConn.size(); i < key.size(); ++i) {
        if (line[at + i] != key[i]) {
            return false;
        }
    }
    return true;
}

// The slots of kImportKeys (the stamp's excepted) by whether their key begins with kConn.
struct TKeyGroups {
    std::array<std::size_t, kImportFieldCount> conn{};
    std::size_t connCount = 0;
    std::array<std::size_t, kImportFieldCount> other{};
    std::size_t otherCount = 0;
};

const TKeyGroups& KeyGroups() {
    static const TKeyGroups groups = [] {
        TKeyGroups g;
        for (std::size_t slot = 1; slot < kImportFieldCount; ++slot) {
            if (kImportKeys[slot].starts_with(kConn)) {
                g.conn[g.connCount++] = slot;
            } else {
                g.other[g.otherCount++] = slot;
            }
        }
        return g;
    }();
    return groups;
}

// Where each key of kImportKeys first occurs in the line (npos where it does not), and
// where the stand-ins of the ports occur when the port keys do not. This runs for every
// record of logs of millions, so the keys that begin with kConn are found in one walk
// over the occurrences of kConn, which ends once all of them are found.
TKeyPositions FirstOccurrences(std::string_view line) {
    const TKeyGroups& groups = KeyGroups();
    TKeyPositions first;
    first.fill(std::string_view::npos);
    for (std::size_t i = 0; i < groups.otherCount; ++i) {
        first[groups.other[i]] = Find(line, kImportKeys[groups.other[i]]);
    }
    std::size_t pending = groups.connCount;
    for (std::size_t at = line.find(kConn); at != std::string_view::npos && pending > 0;
         at = line.find(kConn, at + 1)) {
        for (std::size_t i = 0; i < groups.connCount; ++i) {
            const std::size_t slot = groups.conn[i];
            if (first[slot] == std::string_view::npos && ConnKeyAt(line, at, kImportKeys[slot])) {
                first[slot] = at;
                --pending;
            }
        }
    }
    if (first[kSourcePortKey] == std::string_view::npos) {
        first[kSourceIdKey] = Find(line, SearchedKey(kSourceIdKey));
    }
    if (first[kDestPortKey] == std::string_view::npos) {
        first[kDestIdKey] = Find(line, SearchedKey(kDestIdKey));
        if (first[kDestIdKey] == std::string_view::npos) {
            first[kDestIcmpIdKey] = Find(line, SearchedKey(kDestIcmpIdKey));
        }
    }
    return first;
}

// The report's texts, in the program's code page.
std::string Text(const char* utf8) {
    return Utf8ToAnsi(utf8);
}

// The value of the key found at `found`: from one character after the key (the "=")
// to the next blank or the end of the line.
std::optional<std::string> KeyValue(std::string_view line, std::size_t found, std::size_t keySize) {
    if (found == std::string_view::npos) {
        return std::nullopt;
    }
    std::size_t start = found + keySize + 1;
    if (start >= line.size()) {
        return std::string();
    }
    std::size_t end = line.find(' ', start);
    if (end == std::string_view::npos) {
        end = line.size();
    }
    return std::string(line.substr(start, end - start));
}

// A log line as the memo shows a refused one: at most 500 characters, then "…" (a line
// of hundreds of megabytes would otherwise take gigabytes in the window).
std::string ShownLogLine(const std::string& line) {
    constexpr std::size_t kShownLength = 500;
    if (line.size() <= kShownLength) {
        return line;
    }
    return line.substr(0, kShownLength) + "\x85";
}

// The non-empty lines of an error message (server messages come with CR LF).
std::vector<std::string> MessageLines(const std::string& message) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < message.size()) {
        std::size_t end = message.find_first_of("\r\n", start);
        if (end == std::string::npos) {
            end = message.size();
        }
        if (end > start) {
            lines.push_back(message.substr(start, end - start));
        }
        start = end + 1;
    }
    return lines;
}

// Ends the import's transaction after a failure; a rollback that fails too (a lost
// connection) leaves the server to drop the transaction, which never commits.
void TryRollback(TImportInsertSink& inserts) {
    try {
        inserts.Rollback();
    } catch (const std::exception&) {
    }
}

// A random id of 128 bits: no two runs, of this program or another, share one.
std::string RandomHex(std::size_t bytes) {
    std::string random(bytes, '\0');
    for (std::size_t got = 0; got < bytes;) {
        ssize_t count = ::getrandom(random.data() + got, bytes - got, 0);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw EOSError(std::string("Cannot make a run id. ") + std::strerror(errno), errno);
        }
        got += static_cast<std::size_t>(count);
    }
    return HexText(random);
}

std::string WaitingFileLine(const std::string& name, std::int64_t lines) {
    return Text("Файл ") + FileNameToAnsi(name) + Text(" ждёт следующей загрузки: ") +
           IntToStr(lines) + Text(" строк");
}

// The line of a log file that a stopped run did not reach, counted as the import would read
// it while `countable` bytes are left to read for it (they are taken off), else named by its
// size; none for an entry the import does not take (a link, a FIFO, a folder).
std::optional<std::string> UnreachedFileLine(const std::string& logPath,
                                             const TLogFolderEntry& entry,
                                             std::int64_t& countable) {
    if (entry.kind != TLogFileKind::Regular) {
        return std::nullopt;
    }
    const std::string fullName = logPath + "/" + entry.name;
    TLogFile file(fullName);
    std::string reason;
    switch (file.Outcome()) {
    case TLogFile::Opened:
        try {
            const std::int64_t size = file.Size();
            if (size > countable) {
                constexpr std::int64_t kMegabyte = 1024 * 1024;
                return Text("Файл ") + FileNameToAnsi(entry.name) +
                       Text(" ждёт следующей загрузки: ") +
                       IntToStr((size + kMegabyte - 1) / kMegabyte) + Text(" МБ");
            }
            countable -= size;
            TFileDescriptor fd(file.Release());
            return WaitingFileLine(entry.name, CountTextLines(fd.Get(), fullName));
        } catch (const std::exception& e) {
            reason = e.what();
        }
        break;
    case TLogFile::Failed:
        reason = std::strerror(file.Error());
        break;
    case TLogFile::Link:
    case TLogFile::NotRegular:
        return std::nullopt;
    }
    return Text("Файл ") + FileNameToAnsi(entry.name) +
           Text(" ждёт следующей загрузки, его строки не удалось сосчитать: ") + reason;
}

std::string RecoveryLine(const TImportRecovery& recovery) {
    return Text("Восстановлено после прерванной загрузки: ") + IntToStr(recovery.files) +
           Text(" файлов");
}

} // namespace

std::string ImportFolderBusyLine(const std::string& logFolder) {
    return Text("Папку ") + FileNameToAnsi(logFolder) +
           Text(" сейчас загружает другая копия программы, загрузка отменена");
}

std::string ImportFolderUnreadableLine(const std::string& logFolder, int error) {
    return Text("Папку ") + FileNameToAnsi(logFolder) + Text(" не удалось прочитать: ") +
           std::strerror(error) +
           Text(". Прерванная загрузка этой папки, если она была, будет завершена, когда папка "
                "станет доступна");
}

bool ImportRunCommitted(TImportInsertSink& inserts, const TImportJournalContents& contents) {
    // Another database would answer no for a run that committed, and its files would be
    // loaded a second time.
    if (contents.database &&
        !SameImportDatabase(contents.database->identity, inserts.Database().identity)) {
        const std::string name = FileNameToAnsi(contents.database->name);
        throw Exception(Text("Прерванная загрузка этой папки шла в базу данных ") + name +
                        Text(", а открыта другая; её журнал и файлы оставлены как есть\n"
                             "Загрузку завершит программа, открывшая базу данных ") +
                        name + Text(", до тех пор папка не загружается"));
    }
    return contents.runId.empty() ? inserts.CommittedRowsAbove(contents.generatorAtStart)
                                  : inserts.RunMarked(contents.runId);
}

std::string NewImportRunId() {
    return RandomHex(16);
}

bool IsConnectionRecord(std::string_view line) {
    return line.find("conn_close") != std::string_view::npos;
}

TImportValues ParseLogLine(std::string_view line) {
    TImportValues values;
    std::size_t open = line.find('[');
    std::size_t close = line.find(']');
    std::size_t start = open == std::string_view::npos ? 0 : open + 1;
    values[0] = close != std::string_view::npos && close > start
                    ? std::string(line.substr(start, close - start))
                    : std::string();
    const TKeyPositions first = FirstOccurrences(line);
    for (std::size_t i = 1; i < kImportFieldCount; ++i) {
        std::size_t slot = i;
        if (i == kDestPortKey && first[i] == std::string_view::npos) {
            slot = first[kDestIdKey] != std::string_view::npos ? kDestIdKey : kDestIcmpIdKey;
        } else if (i == kSourcePortKey && first[i] == std::string_view::npos) {
            slot = kSourceIdKey;
        }
        values[i] = KeyValue(line, first[slot], SearchedKey(slot).size());
    }
    return values;
}

void TImportReport::AddLines(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        AddLine(line);
    }
}

TSyslogImporter::TSyslogImporter(TImportInsertSink& inserts, TImportReport& report,
                                 TImportControl& control)
    : m_inserts(inserts), m_report(report), m_control(control) {}

TSyslogImporter::~TSyslogImporter() = default;

bool TSyslogImporter::Run(const std::string& logPath) {
    m_movedFiles = 0;
    m_loadedFiles = 0;
    m_stopped = false;
    m_loadedLines = 0;
    m_restLines = 0;
    m_unreached.clear();
    m_stop.reset();
    m_journal.reset();
    m_report.ClearLines();
    m_report.AddLine(Text("Начало загрузки ") + DateTimeToStr(Clock()));
    if (std::optional<std::string> problem = CheckLogFolder(logPath)) {
        m_report.AddLine(*problem);
        m_report.AddLine("");
        Closing();
        return false;
    }
    // Held to the run's end, its recovery of an earlier run included.
    std::optional<TImportFolderLock> lock;
    try {
        lock.emplace(logPath);
    } catch (const std::exception& e) {
        ReportFailure(Text("Загрузка отменена:"), e.what());
        m_report.AddLine("");
        Closing();
        return false;
    }
    if (!lock->Taken()) {
        m_report.AddLine(ImportFolderBusyLine(logPath));
        m_report.AddLine("");
        Closing();
        return false;
    }
    try {
        m_inserts.StartTransaction();
    } catch (const std::exception& e) {
        ReportFailure(Text("Не удалось начать транзакцию, загрузка отменена:"), e.what());
        Closing();
        return false;
    }
    bool stored = Import(logPath);
    if (m_stopped) {
        ReportStop(logPath, stored);
    }
    Closing();
    return stored;
}

std::optional<std::string> TSyslogImporter::CheckLogFolder(const std::string& logPath) {
    const std::string shown = FileNameToAnsi(logPath);
    if (logPath.empty()) {
        return Text("Не указана папка с лог-файлами, загрузка отменена");
    }
    struct stat info {};
    if (::stat(logPath.c_str(), &info) != 0 && errno != ENOENT && errno != ENOTDIR) {
        return Text("Нет доступа к папке ") + shown + ": " + std::strerror(errno) +
               Text(", загрузка отменена");
    }
    if (!S_ISDIR(info.st_mode)) {
        return Text("Папка ") + shown + Text(" не найдена, загрузка отменена");
    }
    if (::access(logPath.c_str(), R_OK | W_OK | X_OK) != 0) {
        return Text("Нет доступа к папке ") + shown + ": " + std::strerror(errno) +
               Text(", загрузка отменена");
    }
    const std::string processed = logPath + "/processed";
    if (::mkdir(processed.c_str(), 0777) != 0 && errno != EEXIST) {
        return Text("Не удалось создать папку ") + FileNameToAnsi(processed) + ": " +
               std::strerror(errno) + Text(", загрузка отменена");
    }
    if (::stat(processed.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        return Text("Не удалось создать папку ") + FileNameToAnsi(processed) +
               Text(": на её месте файл, загрузка отменена");
    }
    if (::access(processed.c_str(), W_OK | X_OK) != 0) {
        return Text("Нет доступа к папке ") + FileNameToAnsi(processed) + ": " +
               std::strerror(errno) + Text(", загрузка отменена");
    }
    return std::nullopt;
}

bool TSyslogImporter::Import(const std::string& logPath) {
    const TImportCommitQuestion runCommitted = [this](const TImportJournalContents& contents) {
        return ImportRunCommitted(m_inserts, contents);
    };
    std::vector<TLogFolderEntry> entries;
    try {
        TImportRecovery recovered = RecoverImport(logPath, runCommitted, ImportStamp(Clock()));
        if (recovered.files > 0) {
            m_report.AddLine(RecoveryLine(recovered));
        }
        m_report.AddLine("");
        const std::string runId = m_inserts.MarksRuns() ? NewImportRunId() : std::string();
        m_journal = std::make_unique<TImportJournal>(logPath, m_inserts.Database(),
                                                     m_inserts.GeneratorValue(), runId);
        entries = ListLogFolder(logPath);
    } catch (const std::exception& e) {
        m_report.AddLine("");
        ReportFailure(Text("Загрузка отменена:"), e.what());
        m_journal.reset();
        TryRollback(m_inserts);
        return false;
    }

    try {
        for (auto entry = entries.begin(); entry != entries.end(); ++entry) {
            if (m_control.StopRequested()) {
                m_stopped = true;
                m_unreached.assign(entry, entries.end());
                break;
            }
            ImportFile(logPath, *entry);
        }
        // A commit must not outlive a rename: after a power loss the journal would say the
        // run committed while its file stood in the log folder, to be loaded again.
        if (m_movedFiles > 0) {
            SyncImportFolders(logPath);
        }
        if (m_stop) {
            m_journal->RecordStop(*m_stop);
        }
        if (!m_journal->Contents().runId.empty()) {
            m_inserts.MarkRun(m_journal->Contents().runId);
        }
    } catch (const std::exception& e) {
        TryRollback(m_inserts);
        ReportFailure(Text("Загрузка прервана из-за ошибки, загруженные строки не сохранены:"),
                      e.what());
        UndoMoves(logPath);
        return false;
    }

    try {
        m_inserts.Commit();
    } catch (const std::exception& e) {
        TryRollback(m_inserts);
        ReportFailure(Text("Не удалось сохранить загруженные строки:"), e.what());
        // Whether the server stored them after all is for the journal to find out.
        try {
            TImportRecovery recovery = FinishImportJournal(logPath, m_journal->Contents(),
                                                           runCommitted, ImportStamp(Clock()));
            m_journal->Remove();
            m_journal.reset();
            if (recovery.committed) {
                m_report.AddLine(Text("Загруженные строки всё же сохранены"));
                m_report.AddLine("");
                return true;
            }
            m_movedFiles -= recovery.files;
            m_report.AddLine(Text("Файлы возвращены в папку лог-файлов"));
        } catch (const std::exception& unknown) {
            m_journal.reset();
            // Neither stored nor returned yet: the closing line counts no file as moved.
            m_movedFiles = 0;
            ReportFailure(Text("Сохранены ли строки, выяснит следующая загрузка; если нет, "
                               "она вернёт файлы в папку лог-файлов:"),
                          unknown.what());
        }
        m_report.AddLine("");
        return false;
    }
    return FinishAfterCommit(logPath);
}

bool TSyslogImporter::FinishAfterCommit(const std::string& logPath) {
    bool restWritten = !m_stop;
    try {
        m_journal->RecordCommitted();
        if (m_stop) {
            WriteFileRemainder(logPath + "/processed/" + m_stop->processedName, m_stop->offset,
                               logPath + "/" + m_stop->remainderName);
            restWritten = true;
        }
        m_journal->Remove();
    } catch (const std::exception& e) {
        // Stored: the journal, which the next import finishes, holds what is left to do.
        ReportFailure(restWritten ? Text("Загруженные строки сохранены; журнал загрузки будет "
                                         "удалён при следующей загрузке:")
                                  : Text("Остаток файла будет записан при следующей загрузке:"),
                      e.what());
        m_report.AddLine("");
    }
    m_journal.reset();
    return true;
}

void TSyslogImporter::UndoMoves(const std::string& logPath) {
    try {
        TImportJournalContents contents = m_journal->Contents();
        contents.committed = false;
        contents.stop.reset();
        m_movedFiles -= FinishImportJournal(
                            logPath, contents, [](const TImportJournalContents&) { return false; },
                            ImportStamp(Clock()))
                            .files;
        m_journal->Remove();
        m_journal.reset();
        m_report.AddLine(Text("Файлы возвращены в папку лог-файлов"));
    } catch (const std::exception& e) {
        ReportFailure(Text("Файлы будут возвращены при следующей загрузке:"), e.what());
        m_journal.reset();
        // Every file of the run goes back: none counts as moved.
        m_movedFiles = 0;
    }
    m_report.AddLine("");
}

void TSyslogImporter::ReportFailure(const std::string& what, const std::string& reason) {
    m_report.AddLine(what);
    for (const std::string& line : MessageLines(reason)) {
        m_report.AddLine(line);
    }
}

void TSyslogImporter::Closing() {
    m_report.AddLine(Text("Окончание импорта ") + DateTimeToStr(Clock()));
    m_report.AddLine("");
    m_report.AddLine(" " + IntToStr(m_movedFiles) + Text(" файлов перемещено в папку Processed"));
}

void TSyslogImporter::ReportStop(const std::string& logPath, bool stored) {
    if (!stored) {
        // The failure's lines above say what became of the run's lines and files.
        m_report.AddLine(Text("Импорт остановлен"));
        m_report.AddLine("");
        return;
    }
    m_report.AddLine(Text("Импорт остановлен, сохранено ") + IntToStr(m_loadedLines) +
                     Text(" строк"));
    if (m_stop) {
        m_report.AddLine(WaitingFileLine(m_stop->remainderName, m_restLines));
    }
    std::int64_t countable = kStopCountedBytes;
    for (const TLogFolderEntry& entry : m_unreached) {
        if (std::optional<std::string> line = UnreachedFileLine(logPath, entry, countable)) {
            m_report.AddLine(*line);
        }
    }
    m_report.AddLine("");
}

void TSyslogImporter::ImportFile(const std::string& logPath, const TLogFolderEntry& entry) {
    const std::string fullName = logPath + "/" + entry.name;
    const std::string shownName = FileNameToAnsi(entry.name);
    auto skipped = [&](const char* why) {
        m_report.AddLine(Text("Файл ") + shownName + Text(" пропущен: ") + Text(why));
        m_report.AddLine("");
    };
    switch (entry.kind) {
    case TLogFileKind::Regular:
        break;
    case TLogFileKind::Link:
        return skipped("это символическая ссылка");
    case TLogFileKind::Folder:
        return skipped("это папка");
    case TLogFileKind::Other:
        return skipped("это не обычный файл");
    }
    TLogFile file(fullName);
    switch (file.Outcome()) {
    case TLogFile::Opened:
        break;
    case TLogFile::Link:
        return skipped("это символическая ссылка");
    case TLogFile::NotRegular:
        return skipped("это не обычный файл");
    case TLogFile::Failed:
        m_report.AddLine(Text("Файл ") + shownName + Text(" не удалось открыть: ") +
                         std::strerror(file.Error()) + Text(", файл оставлен в папке"));
        m_report.AddLine("");
        return;
    }
    const std::string newName = ProcessedFileName(fullName, Clock());
    TImportMove move{entry.name, ExtractFileName(newName), file.Device(), file.Inode(),
                     std::nullopt};
    if (!file.MoveTo(newName, [&] {
            // Taken once nobody can write to the file any more.
            move.size = file.Size();
            m_journal->RecordMove(move);
        })) {
        m_report.AddLine(Text("Файл ") + shownName +
                         Text(" занят или уже обрабатывался, загрузка отменена"));
        m_report.AddLine("");
        return;
    }
    ++m_movedFiles;
    m_report.AddLine(Text("Загружается файл № ") + IntToStr(m_loadedFiles + 1) + " " + shownName);
    const int fd = file.Release();
    const std::int64_t lineCount = CountTextLines(fd, newName);
    m_report.StartGauge(lineCount);
    TImportLineFeed feed(fd, newName);

    std::int64_t lineNumber = -1;
    std::int64_t loadedLines = 0;
    // Where the rest of the file begins: after the last line taken.
    std::int64_t offset = 0;
    bool stopped = false;
    while (const TImportLine* line = feed.Next()) {
        if (m_control.StopRequested()) {
            stopped = true;
            break;
        }
        ++lineNumber;
        m_report.StepGauge(1);
        if (line->record) {
            ImportRecord(*line, lineNumber, loadedLines);
        }
        offset = line->offsetAfter;
    }
    m_loadedLines += loadedLines;
    if (stopped) {
        m_stopped = true;
        m_restLines = lineCount - (lineNumber + 1);
        m_stop =
            TImportStop{move.processedName, offset,
                        FreeFileName(logPath, StampedFileName(entry.name, ImportStamp(Clock())))};
    }
    ++m_loadedFiles;
    m_report.AddLine(Text("Обработано ") + IntToStr(lineNumber + 1) + Text(" строк"));
    m_report.AddLine(Text("Загружено ") + IntToStr(loadedLines) + Text(" строк"));
    // Read to its end short of the size it had when it moved: another program cut it while it
    // was read, and the user must hear of the lines that went with the cut.
    if (!stopped && move.size && offset < *move.size) {
        m_report.AddLine(Text("Файл ") + shownName +
                         Text(" стал короче, пока читался: не прочитано ") +
                         IntToStr(*move.size - offset) + Text(" байт"));
    }
    m_report.AddLine(Text("Окончание загрузки файла ") + shownName + " " + DateTimeToStr(Clock()));
    m_report.AddLine("");
}

void TSyslogImporter::ImportRecord(const TImportLine& line, std::int64_t lineNumber,
                                   std::int64_t& loadedLines) {
    const TImportValues& values = line.values;
    if (m_control.ShowLineNumbers()) {
        m_report.AddLine(IntToStr(lineNumber));
    }
    // The firewall ends every record with its byte counts; a line without the last one was
    // cut (a truncated file), and its fields would be stored as NULLs.
    if (!values[kImportFieldCount - 1]) {
        return RefuseRecord(line.text, lineNumber,
                            Text("строка оборвана: в ней нет поля ") +
                                std::string(kImportKeys[kImportFieldCount - 1]));
    }
    try {
        m_inserts.Insert(values);
        ++loadedLines;
    } catch (const EImportRecordRefused& e) {
        RefuseRecord(line.text, lineNumber, e.what());
    }
}

void TSyslogImporter::RefuseRecord(const std::string& line, std::int64_t lineNumber,
                                   const std::string& reason) {
    m_report.AddLine(Text("Ошибка в строке ") + IntToStr(lineNumber));
    m_report.AddLine(ShownLogLine(line));
    m_report.AddLine(reason);
}
