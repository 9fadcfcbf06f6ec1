// How long a stop takes when gigabytes of log files wait behind it: the import of a folder
// stopped on its first line, with files of the given size waiting, from the stop to the end of
// the run (its report names every waiting file). Beside it, what counting the waiting files'
// lines, as a stop once did, takes on the same files. The stop must end within a second.
//
// Usage: bench_import_stop [mebibytes waiting] [files] [rounds]; defaults 2048 MiB in 4 files,
// 5 rounds. The files are written once, into a folder beside the build (kept in the page
// cache, as files the syslog server just wrote are); the result is the median of the rounds.
#include <cstdio>
#include <string>
#include <vector>

#include "app/import/ImportLogCore.h"
#include "app/import/ImportLogFiles.h"
#include "bench/BenchRounds.h"
#include "tests/platform/core/TempFolder.h"
#include "tests/support/import/ImportTestSupport.h"

namespace {

// A record line of a realistic length.
const std::string kLine = "2010-12-15 15:00:25\tLocal0.Info\t192.168.20.254\t[2010-12-15 14:56:37] "
                          "EFW: CONN: event=conn_close rule=lan_to_wan connipproto=TCP "
                          "connrecvif=lan connsrcip=10.0.0.5 connsrcport=50001 conndestif=wan "
                          "conndestip=1.2.3.4 conndestport=80 origsent=10 termsent=20\r\n";

void WriteLog(const std::string& fileName, std::int64_t bytes) {
    std::string block;
    while (block.size() < 4 * 1024 * 1024) {
        block += kLine;
    }
    std::FILE* file = std::fopen(fileName.c_str(), "wb");
    Require(file != nullptr, "the log file is made");
    for (std::int64_t written = 0; written < bytes;
         written += static_cast<std::int64_t>(block.size())) {
        Require(std::fwrite(block.data(), 1, block.size(), file) == block.size(),
                "the log file is written");
    }
    Require(std::fclose(file) == 0, "the log file is closed");
}

} // namespace

int main(int argc, char** argv) {
    const auto [mebibytes, files, rounds] =
        PositiveArguments<3>(argc, argv, {2048, 4, 5}, "[mebibytes waiting] [files] [rounds]");
    TempFolder folder;
    // The file the run reads first ("a" sorts before the waiting files), and the waiting ones.
    TempFolder::Write(folder.File("a.txt"), kLine + kLine);
    std::vector<std::string> waiting;
    for (int i = 0; i < files; ++i) {
        waiting.push_back(folder.File("w" + std::to_string(i) + ".txt"));
        WriteLog(waiting.back(), static_cast<std::int64_t>(mebibytes) * 1024 * 1024 / files);
    }

    std::vector<double> stops;
    std::vector<double> counts;
    for (int round = 0; round <= rounds; ++round) {
        RecordingInserts inserts;
        RecordingReport report;
        ScriptedControl control;
        // Question 0 comes before the first file, 1 before its first line.
        control.stopAt = 1;
        TSyslogImporter importer(inserts, report, control);
        const Clock::time_point start = Clock::now();
        importer.Run(folder.Path());
        const double stop = Seconds(start);
        // The stopped file's rest goes back into the folder as a new file: gone for the next
        // round, which stops on a.txt again.
        for (const std::string& name : WaitingFiles(folder)) {
            if (name != "a.txt" && !name.starts_with("w")) {
                std::remove(folder.File(name).c_str());
            }
        }
        TempFolder::Write(folder.File("a.txt"), kLine + kLine);

        const Clock::time_point countStart = Clock::now();
        std::int64_t lines = 0;
        for (const std::string& name : waiting) {
            lines += CountTextLines(name);
        }
        const double count = Seconds(countStart);
        Require(lines > 0, "the waiting files hold lines");
        // The first round warms the page cache.
        if (round > 0) {
            stops.push_back(stop);
            counts.push_back(count);
        }
    }
    TBounds bounds;
    const double stop = Median(stops);
    std::printf("%d MiB in %d files waiting: the stop's run %.3f s %s; counting their lines "
                "%.3f s\n",
                mebibytes, files, stop, bounds.AtMost(stop, 1.0).c_str(), Median(counts));
    return bounds.Result();
}
