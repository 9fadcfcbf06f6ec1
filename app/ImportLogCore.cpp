#include "app/ImportLogCore.h"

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

constexpr int kSourcePortKey = 5;
constexpr int kDestPortKey = 8;

// The report's texts, in the program's code page.
std::string Text(const char* utf8) {
    return Utf8ToAnsi(utf8);
}

std::optional<std::string> KeyValue(std::string_view line, std::string_view key) {
    std::size_t found = line.find(key);
    if (found == std::string_view::npos) {
        return std::nullopt;
    }
    // One separator character ("=") follows the key.
    std::size_t start = found + key.size() + 1;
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
    for (int i = 1; i < kImportFieldCount; ++i) {
        std::string_view key = kImportKeys[static_cast<std::size_t>(i)];
        if (i == kDestPortKey && line.find(key) == std::string_view::npos) {
            key = "conndesid";
        } else if (i == kSourcePortKey && line.find(key) == std::string_view::npos) {
            key = "connsrcid";
        }
        values[static_cast<std::size_t>(i)] = KeyValue(line, key);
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
