#include "app/ImportLogCore.h"

#include <cstring>
#include <exception>
#include <sys/stat.h>

#include "app/ImportLogFiles.h"
#include "platform/core/AnsiText.h"
#include "platform/core/DateTimeText.h"
#include "platform/core/FileNameText.h"
#include "platform/core/NumberText.h"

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
constexpr std::size_t kSearchedKeys = kImportFieldCount + 2;

using TKeyPositions = std::array<std::size_t, kSearchedKeys>;

std::string_view SearchedKey(std::size_t slot) {
    if (slot == kSourceIdKey) {
        return "connsrcid";
    }
    if (slot == kDestIdKey) {
        return "conndesid";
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

} // namespace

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
            slot = kDestIdKey;
        } else if (i == kSourcePortKey && first[i] == std::string_view::npos) {
            slot = kSourceIdKey;
        }
        values[i] = KeyValue(line, first[slot], SearchedKey(slot).size());
    }
    return values;
}

TSyslogImporter::TSyslogImporter(TImportInsertSink& inserts, TImportReport& report,
                                 TImportControl& control)
    : m_inserts(inserts), m_report(report), m_control(control) {}

void TSyslogImporter::Run(const std::string& logPath) {
    // An existing folder is what we want; any other failure shows when a move fails.
    ::mkdir((logPath + "/processed").c_str(), 0777);
    m_movedFiles = 0;
    m_loadedFiles = 0;

    m_inserts.StartTransaction();
    std::exception_ptr failure;
    try {
        TDateTime start = Clock();
        m_report.ClearLines();
        m_report.AddLine(Text("Начало загрузки ") + DateTimeToStr(start));
        m_report.AddLine("");
        for (const std::string& name : ListLogFiles(logPath)) {
            if (m_control.StopRequested()) {
                break;
            }
            ImportFile(logPath, name);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    m_inserts.Commit();
    m_report.AddLine(Text("Окончание импорта ") + DateTimeToStr(Clock()));
    m_report.AddLine("");
    m_report.AddLine(" " + IntToStr(m_movedFiles) + Text(" файлов перемещено в папку Processed"));
    if (failure) {
        std::rethrow_exception(failure);
    }
}

void TSyslogImporter::ImportFile(const std::string& logPath, const std::string& name) {
    std::string fullName = logPath + "/" + name;
    std::string newName = ProcessedFileName(fullName, Clock());
    std::string shownName = FileNameToAnsi(name);
    if (!MoveLogFile(fullName, newName)) {
        m_report.AddLine(Text("Файл ") + shownName +
                         Text(" занят или уже обрабатывался, загрузка отменена"));
        m_report.AddLine("");
        return;
    }
    ++m_movedFiles;
    TTextFileReader reader(newName);
    m_report.AddLine(Text("Загружается файл № ") + IntToStr(m_loadedFiles + 1) + " " + shownName);
    m_report.StartGauge(CountTextLines(newName));

    std::int64_t lineNumber = -1;
    std::int64_t loadedLines = 0;
    std::string line;
    while (!reader.Eof() && !m_control.StopRequested()) {
        ++lineNumber;
        reader.ReadLine(line);
        m_report.StepGauge(1);
        if (IsConnectionRecord(line)) {
            ImportRecord(line, lineNumber, loadedLines);
        }
    }
    ++m_loadedFiles;
    m_report.AddLine(Text("Обработано ") + IntToStr(lineNumber + 1) + Text(" строк"));
    m_report.AddLine(Text("Загружено ") + IntToStr(loadedLines) + Text(" строк"));
    m_report.AddLine(Text("Окончание загрузки файла ") + shownName + " " + DateTimeToStr(Clock()));
    m_report.AddLine("");
}

void TSyslogImporter::ImportRecord(const std::string& line, std::int64_t lineNumber,
                                   std::int64_t& loadedLines) {
    TImportValues values = ParseLogLine(line);
    if (m_control.ShowLineNumbers()) {
        m_report.AddLine(IntToStr(lineNumber));
    }
    try {
        m_inserts.Insert(values);
        ++loadedLines;
    } catch (const std::exception&) {
        m_report.AddLine(Text("Ошибка в строке ") + IntToStr(lineNumber));
        m_report.AddLine(line);
    }
}
