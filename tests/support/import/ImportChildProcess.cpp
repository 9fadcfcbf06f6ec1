/*
 * Writes numbered log files and starts the import child with arguments and environment built from
 * the options. The record numbers run on across files, so NumbersFrom with the same first number
 * and the returned count gives the numbers written. What FileCallWatcher returns is meant for the
 * environment option.
 */
#include "tests/support/import/ImportChildProcess.h"

#include <algorithm>
#include <numeric>

int WriteNumberedFolder(const TempFolder& folder, int files, int linesPerFile, int first) {
    int number = first;
    for (int file = 0; file < files; ++file) {
        std::string text;
        for (int line = 0; line < linesPerFile; ++line) {
            if (line % 5 == 4) {
                text += "2010-12-15 15:00:25\tLocal0.Info\t192.168.20.254\t-- MARK --\r\n";
                continue;
            }
            text += "2010-12-15 15:00:25\tLocal0.Info\t192.168.20.254\t[2010-12-15 14:56:37] "
                    "EFW: CONN: event=conn_close rule=lan_to_wan connipproto=TCP connrecvif=lan "
                    "connsrcip=10.0.0.1 connsrcport=1024 conndestif=wan conndestip=1.2.3.4 "
                    "conndestport=80 origsent=" +
                    std::to_string(number++) + " termsent=7\r\n";
        }
        TempFolder::Write(folder.File("log" + std::to_string(file) + ".txt"), text);
    }
    return number - first;
}

// The count must not be negative: the cast would turn it into a huge size.
std::vector<int> NumbersFrom(int first, int count) {
    std::vector<int> numbers(static_cast<std::size_t>(count));
    std::iota(numbers.begin(), numbers.end(), first);
    return numbers;
}

namespace {

std::vector<std::string> ImportArguments(const std::string& database, const std::string& folder,
                                         ImportChild::Options options) {
    std::vector<std::string> args = {IMPORT_CHILD, database, folder};
    if (options.report) {
        args.push_back("--report");
    }
    // Question 0 is a valid place to hold, so only negative values leave the option out.
    if (options.holdAt >= 0) {
        args.push_back("--hold");
        args.push_back(std::to_string(options.holdAt));
    }
    return args;
}

} // namespace

ImportChild::ImportChild(const std::string& database, const std::string& folder, Options options)
    : m_process(ImportArguments(database, folder, options), options.environment) {}

std::vector<std::string> FileCallWatcher(const std::string& record,
                                         const std::string& killAtWrite) {
    // LD_PRELOAD makes the dynamic loader load the watcher ahead of the other libraries, so its
    // functions are found first.
    std::vector<std::string> environment = {std::string("LD_PRELOAD=") + FILE_CALL_WATCHER};
    if (!record.empty()) {
        environment.push_back("TRAFFIC_FILE_CALLS=" + record);
    }
    if (!killAtWrite.empty()) {
        environment.push_back("TRAFFIC_KILL_AT_WRITE=" + killAtWrite);
    }
    return environment;
}

// Compares whole lines among those read so far, so the child needs the report option and its
// output must have been read, for instance by Wait().
bool SaysTheFolderIsBusy(const ImportChild& child, const std::string& folder) {
    const std::string busy =
        "Папку " + folder + " сейчас загружает другая копия программы, загрузка отменена";
    return std::find(child.Lines().begin(), child.Lines().end(), busy) != child.Lines().end();
}
