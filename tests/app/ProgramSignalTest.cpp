// The program itself, as a process, ended by the signals of a log-out (SIGTERM), a closed
// terminal (SIGHUP) or Ctrl+C (SIGINT) at any moment: while its start-up message waits,
// idle, while a report builds and during an import, which commits the lines it read and
// leaves the rest of its file for the next import. A second signal while it closes ends it
// at once; the next start then finishes or undoes the import, so no line is lost. So does the
// next start after a kill, also of a folder typed into the import window.
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "app/import/ImportJournal.h"
#include "dbclient/pDVXDatabase.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/ProgramProcess.h"
#include "tests/support/HangLimit.h"
#include "tests/support/ImportData.h"
#include "tests/support/TempDatabase.h"
#include "tests/support/import/ImportChildProcess.h"
#include "tests/support/import/ImportTestSupport.h"
#include "tests/support/import/LogDatabase.h"

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Each signal run is a start of the program (a second or two on a loaded machine): a few
// runs in the suite, as many as TRAFFIC_SIGNAL_RUNS says by hand (tests/app/signal-runs.sh).
int Runs(int inTheSuite) {
    const char* runs = std::getenv("TRAFFIC_SIGNAL_RUNS");
    return runs != nullptr ? std::max(1, std::atoi(runs)) : inTheSuite;
}

std::string SignalName(int signal) {
    return signal == SIGTERM ? "SIGTERM" : signal == SIGINT ? "SIGINT" : "SIGHUP";
}

// A log file of `count` record lines whose origsent numbers them from 0.
void WriteNumberedLog(const std::string& fileName, int count) {
    std::string text;
    for (int number = 0; number < count; ++number) {
        text += "2010-12-15 15:00:25\tLocal0.Info\t192.168.20.254\t[2010-12-15 14:56:37] "
                "EFW: CONN: event=conn_close rule=lan_to_wan connipproto=TCP origsent=" +
                std::to_string(number) + " termsent=7\r\n";
    }
    TempFolder::Write(fileName, text);
}

// The origsent numbers of a log file's lines, in their order.
std::vector<int> NumbersInFile(const std::string& fileName) {
    const std::string text = TempFolder::Read(fileName);
    std::vector<int> numbers;
    const std::string key = "origsent=";
    for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at)) {
        at += key.size();
        numbers.push_back(std::stoi(text.substr(at, text.find(' ', at) - at)));
    }
    return numbers;
}

// The numbers of the lines stored in `database` and of those waiting in `folder`, sorted.
std::vector<int> StoredOrWaiting(const TempDatabase& database, const TempFolder& folder) {
    std::vector<int> every = StoredNumbers(database.Path());
    for (const std::string& name : WaitingFiles(folder)) {
        const std::vector<int> numbers = NumbersInFile(folder.File(name));
        every.insert(every.end(), numbers.begin(), numbers.end());
    }
    std::sort(every.begin(), every.end());
    return every;
}

// Starts the program and ends it, as a log-out does, once its main window shows (its start-up
// has then finished an unfinished import).
void StartAndEnd(const ProgramCopy& copy) {
    RunningProgram program(copy, "idle");
    ASSERT_TRUE(program.WaitForLine("main window"));
    ::kill(program.Pid(), SIGTERM);
    ASSERT_EQ(program.WaitForExit(), 0);
}

TEST(ProgramSignals, EndTheProgramWhileItsStartUpMessageWaits) {
    ProgramCopy copy;
    TempFolder folder;
    copy.Configure(folder.File("missing.fdb"));
    for (int signal : kSignals) {
        SCOPED_TRACE(SignalName(signal));
        RunningProgram program(copy, "idle");
        // Signalled only once its own handler stands, so that an end by the signal's default
        // action (which skips the program's closing) does not count as an answer.
        ASSERT_TRUE(WaitUntil([&] { return CatchesSignal(program.Pid(), signal); },
                              "the program's signal handler"));
        ::kill(program.Pid(), signal);
        EXPECT_EQ(program.WaitForExit(), 0) << "the program ends through its own closing";
    }
}

// Each moment: what the driver does, the line that says the program is there, the rows the
// database holds.
struct Moment {
    const char* script;
    const char* reached;
    int rows;
};

TEST(ProgramSignals, EndTheProgramAsClosingItsWindowDoesIdleAndWhileAReportBuilds) {
    const Moment moments[] = {{"idle", "main window", 0}, {"report", "building", 30000}};
    const int runsEach = Runs(3);
    ProgramCopy copy;
    for (const Moment& moment : moments) {
        TempDatabase database;
        if (moment.rows > 0) {
            TpDVXDatabase connection;
            ConnectLikeTheProgram(connection, database.Path());
            Execute(connection, {FillLogSQL(moment.rows)});
        }
        copy.Configure(database.Path());
        for (int run = 0; run < runsEach; ++run) {
            const int signal = kSignals[run % 3];
            SCOPED_TRACE(std::string(moment.script) + " run " + std::to_string(run) + ", " +
                         SignalName(signal));
            RunningProgram program(copy, moment.script);
            ASSERT_TRUE(program.WaitForLine(moment.reached));
            ::kill(program.Pid(), signal);
            EXPECT_EQ(program.WaitForExit(), 0) << "the program ends through its own closing";
        }
    }
}

TEST(ProgramSignals, AnImportEndedBySignalCommitsTheLinesItReadAndLeavesTheRest) {
    constexpr int kLines = 100000;
    const int runs = Runs(3);
    int crashed = 0;
    int undone = 0;
    int committed = 0;
    ProgramCopy copy;
    TempFolder originals;
    WriteNumberedLog(originals.File("log.txt"), kLines);
    for (int run = 0; run < runs; ++run) {
        const int signal = kSignals[run % 3];
        SCOPED_TRACE("run " + std::to_string(run) + ", " + SignalName(signal));
        TempDatabase database;
        TempFolder folder;
        std::filesystem::copy_file(originals.File("log.txt"), folder.File("log.txt"));
        copy.Configure(database.Path(), folder.Path());
        RunningProgram program(copy, "import");
        ASSERT_TRUE(program.WaitForLine("importing"));
        ::kill(program.Pid(), signal);
        const int end = program.WaitForExit();
        EXPECT_EQ(end, 0) << "the program ends through its own closing";

        const std::vector<int> stored = StoredNumbers(database.Path());
        const int read = static_cast<int>(stored.size());
        const std::vector<std::string> waiting = WaitingFiles(folder);
        const std::vector<int> rest =
            waiting.size() == 1 ? NumbersInFile(folder.File(waiting[0])) : std::vector<int>();
        EXPECT_FALSE(stored.empty()) << "the lines read are committed";
        EXPECT_EQ(stored, NumbersFrom(0, read));
        EXPECT_EQ(waiting.size(), 1U) << "the rest of the file waits for the next import";
        EXPECT_EQ(rest, NumbersFrom(read, kLines - read));
        EXPECT_FALSE(std::filesystem::exists(ImportJournalFileName(folder.Path())));
        // The window says so: what was stored, and the file that holds the rest.
        EXPECT_TRUE(program.WaitForLine("memo: " + StoppedLines(read, {})[0]));
        if (waiting.size() == 1) {
            EXPECT_TRUE(program.WaitForLine("memo: " + WaitingLine(waiting[0], kLines - read)));
        }
        crashed += end != 0;
        undone += stored.empty();
        committed +=
            read > 0 && stored == NumbersFrom(0, read) && rest == NumbersFrom(read, kLines - read);
    }
    std::printf("%d signals during an import: %d ended otherwise than by the program's closing, "
                "%d undid the import, %d committed the lines read and left the rest\n",
                runs, crashed, undone, committed);
}

TEST(ProgramSignals, ASecondSignalWhileTheProgramClosesEndsItAndTheNextStartLosesNoLine) {
    constexpr int kLines = 100000;
    ProgramCopy copy;
    TempDatabase database;
    TempFolder folder;
    WriteNumberedLog(folder.File("log.txt"), kLines);
    copy.Configure(database.Path(), folder.Path());
    {
        RunningProgram program(copy, "import");
        ASSERT_TRUE(program.WaitForLine("importing"));
        // Held while both signals arrive, so the second comes before the closing is over.
        ::kill(program.Pid(), SIGSTOP);
        ::kill(program.Pid(), SIGTERM);
        ::kill(program.Pid(), SIGINT);
        ::kill(program.Pid(), SIGCONT);
        const int end = program.WaitForExit();
        EXPECT_TRUE(end == 128 + SIGTERM || end == 128 + SIGINT)
            << "ended at once by the second signal: " << end;
    }
    // The next start finishes or undoes the import from its journal.
    StartAndEnd(copy);
    EXPECT_EQ(StoredOrWaiting(database, folder), NumbersFrom(0, kLines))
        << "every line stored once or waiting";
    EXPECT_FALSE(std::filesystem::exists(ImportJournalFileName(folder.Path())));
}

// A folder typed into the import window (the INI file names another) and the program killed
// while it imports it: the next start finishes or undoes that import, since the folder was kept
// when the import started.
TEST(ProgramKill, TheNextStartFinishesTheKilledImportOfATypedFolder) {
    constexpr int kLines = 100000;
    ProgramCopy copy;
    TempDatabase database;
    TempFolder saved;
    TempFolder typed;
    WriteNumberedLog(typed.File("log.txt"), kLines);
    copy.Configure(database.Path(), saved.Path());
    {
        RunningProgram program(copy, "import", {"TRAFFIC_IMPORT_FOLDER=" + typed.Path()});
        ASSERT_TRUE(program.WaitForLine("importing"));
        ::kill(program.Pid(), SIGKILL);
        ASSERT_EQ(program.WaitForExit(), 128 + SIGKILL);
    }
    ASSERT_TRUE(std::filesystem::exists(ImportJournalFileName(typed.Path())))
        << "the kill came before the import's end";
    StartAndEnd(copy);
    EXPECT_FALSE(std::filesystem::exists(ImportJournalFileName(typed.Path())));
    EXPECT_EQ(StoredOrWaiting(database, typed), NumbersFrom(0, kLines))
        << "every line stored once or waiting";
}

} // namespace
