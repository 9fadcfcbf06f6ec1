// The import's promise under real failures: a child process importing a folder is killed
// at random moments (before, during and after its commit) or while it makes its journal, it
// is killed and the next start sees the folder's files or the machine under other numbers or
// another name, and a database on a full file system refuses to grow; afterwards every record
// line is stored exactly once or still waiting in the log folder.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <random>
#include <sys/mount.h>
#include <thread>
#include <unistd.h>

#include "app/import/ImportJournal.h"
#include "app/import/ImportLogSink.h"
#include "dbclient/pDVXDatabase.h"
#include "dbclient/pDVXQuery.h"
#include "tests/support/import/LogDatabase.h"
#include "tests/support/TempDatabase.h"
#include "tests/support/import/ImportChildProcess.h"
#include "tests/support/import/ImportStatement.h"
#include "tests/support/import/ImportTestSupport.h"

namespace {

using Clock = std::chrono::steady_clock;

// Thirty kills in six groups of five, each group a test of its own, so that a loaded machine
// runs them side by side and no single test carries all thirty.
class ImportKill : public testing::TestWithParam<int> {};

TEST_P(ImportKill, EveryLineIsStoredOnceOrStillWaitingWheneverTheImportIsKilled) {
    constexpr int kFiles = 3;
    constexpr int kLinesPerFile = 3000;
    constexpr int kRuns = 5;

    // A run to the end shows how long one takes on this machine now.
    Clock::duration whole;
    {
        TempDatabase database;
        TempFolder folder;
        const int records = WriteNumberedFolder(folder, kFiles, kLinesPerFile);
        const Clock::time_point start = Clock::now();
        ASSERT_EQ(ImportChild(database.Path(), folder.Path()).Wait(), 0);
        whole = Clock::now() - start;
        ASSERT_EQ(StoredNumbers(database.Path()), NumbersFrom(0, records));
    }

    std::mt19937 random(20261212 + GetParam());
    std::uniform_int_distribution<long> moment(
        0, std::chrono::duration_cast<std::chrono::microseconds>(whole).count() * 6 / 5);
    int killedBeforeCommit = 0;
    int killedAfterCommit = 0;
    for (int run = 0; run < kRuns; ++run) {
        const long delay = moment(random);
        SCOPED_TRACE("run " + std::to_string(run) + ", killed after " + std::to_string(delay) +
                     " us");
        TempDatabase database;
        TempFolder folder;
        const int records = WriteNumberedFolder(folder, kFiles, kLinesPerFile);
        ImportChild child(database.Path(), folder.Path());
        // The sleep only picks the moment of the kill; nothing waits on it.
        std::this_thread::sleep_for(std::chrono::microseconds(delay));
        child.Kill();
        child.Wait();
        const std::size_t storedByTheKilled = StoredNumbers(database.Path()).size();
        (storedByTheKilled == 0 ? killedBeforeCommit : killedAfterCommit) += 1;
        EXPECT_TRUE(storedByTheKilled == 0 || storedByTheKilled == std::size_t(records))
            << "one transaction: all or nothing, " << storedByTheKilled;

        // The next import finishes or undoes the killed one, then loads what waits.
        ASSERT_EQ(ImportChild(database.Path(), folder.Path()).Wait(), 0);
        EXPECT_EQ(StoredNumbers(database.Path()), NumbersFrom(0, records));
        EXPECT_TRUE(WaitingFiles(folder).empty());
        EXPECT_FALSE(std::filesystem::exists(ImportJournalFileName(folder.Path())));
    }
    std::printf("killed before the commit %d times, after it %d times\n", killedBeforeCommit,
                killedAfterCommit);
}

INSTANTIATE_TEST_SUITE_P(Groups, ImportKill, testing::Range(0, 6));

// The environment of an import child that sees `variables` (see tests/app/import/file_calls).
std::vector<std::string> Seeing(std::vector<std::string> variables,
                                const std::string& killAtWrite = "") {
    std::vector<std::string> environment = FileCallWatcher("", killAtWrite);
    environment.insert(environment.end(), variables.begin(), variables.end());
    return environment;
}

// The number of "*.txt" files in the folder's processed/.
long ProcessedFiles(const TempFolder& folder) {
    return std::count_if(std::filesystem::directory_iterator(folder.File("processed")),
                         std::filesystem::directory_iterator(),
                         [](const auto& entry) { return entry.path().extension() == ".txt"; });
}

TEST(ImportAfterAKill, ARunKilledBeforeItsCommitIsUndoneWhateverNumbersTheFileSystemGives) {
    struct Case {
        const char* name;
        // What the stat calls give for the files of the folder, in the killed run and the next.
        std::vector<std::string> killed;
        std::vector<std::string> next;
        // Whether the killed run's journal holds a move as the killed run saw its file.
        bool (*recorded)(const TImportMove& move);
    };
    const std::string base = "TRAFFIC_FILE_INODE_BASE=10000000000000000000";
    const Case cases[] = {
        {"the folder mounted anew under another device number",
         {"TRAFFIC_FILE_DEVICE=1"},
         {"TRAFFIC_FILE_DEVICE=2"},
         [](const TImportMove& move) { return move.device == 1; }},
        {"inode numbers of 20 digits, as network shares give them",
         {base},
         {base},
         [](const TImportMove& move) { return move.inode >= 10000000000000000000u; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDatabase database;
        TempFolder created;
        const std::string folder = std::filesystem::canonical(created.Path()).string();
        const int records = WriteNumberedFolder(created, 3, 50);
        auto seeing = [&](std::vector<std::string> variables) {
            variables.push_back("TRAFFIC_FILE_IDS_FOLDER=" + folder);
            return Seeing(variables);
        };
        // Question 0 comes before log0.txt, 1..50 before its lines, 51 before log1.txt: held
        // in log1.txt, two files moved, nothing committed.
        ImportChild killed(database.Path(), folder,
                           {.holdAt = 53, .environment = seeing(c.killed)});
        ASSERT_TRUE(killed.WaitUntilHeld());
        killed.Kill();
        EXPECT_EQ(killed.Wait(), 128 + SIGKILL);
        const std::optional<TImportJournalContents> journal = ReadImportJournal(folder);
        ASSERT_TRUE(journal);
        ASSERT_EQ(journal->moves.size(), 2u);
        for (const TImportMove& move : journal->moves) {
            EXPECT_TRUE(c.recorded(move)) << move.device << " " << move.inode;
        }

        EXPECT_EQ(ImportChild(database.Path(), folder, {.environment = seeing(c.next)}).Wait(), 0);
        EXPECT_EQ(StoredNumbers(database.Path()), NumbersFrom(0, records));
        EXPECT_TRUE(WaitingFiles(created).empty());
        EXPECT_EQ(ProcessedFiles(created), 3);
        EXPECT_FALSE(std::filesystem::exists(ImportJournalFileName(folder)));
    }
}

// A run commits on a machine called "alpha" and is killed at its journal's record of the
// commit; the machine is renamed "beta" before the next start. The journal names the run's
// database as the engine tells it, with the machine's name.
TEST(ImportAfterAKill, ARunKilledBeforeItsMachineWasRenamedIsFinishedByItsDatabase) {
    TempDatabase database;
    TempFolder folder;
    const int records = WriteNumberedFolder(folder, 3, 50);
    ASSERT_EQ(ImportChild(database.Path(), folder.Path(),
                          {.environment = Seeing({"TRAFFIC_HOST_NAME=alpha"}, "committed")})
                  .Wait(),
              128 + SIGKILL);
    const std::string journalFile = ImportJournalFileName(folder.Path());
    const std::string journal = TempFolder::Read(journalFile);
    ASSERT_NE(journal.find("\ndatabase " + database.Path() + " alpha%20"), std::string::npos)
        << journal;
    ASSERT_EQ(journal.find("committed"), std::string::npos);
    const std::vector<std::string> renamed = Seeing({"TRAFFIC_HOST_NAME=beta"});

    // A copy of the database on the renamed machine is another database: it leaves the run.
    {
        TempDatabase copy;
        std::filesystem::copy_file(database.Path(), copy.Path(),
                                   std::filesystem::copy_options::overwrite_existing);
        EXPECT_EQ(ImportChild(copy.Path(), folder.Path(), {.environment = renamed}).Wait(), 1);
        EXPECT_EQ(TempFolder::Read(journalFile), journal);
    }
    EXPECT_EQ(ImportChild(database.Path(), folder.Path(), {.environment = renamed}).Wait(), 0);
    EXPECT_FALSE(std::filesystem::exists(journalFile));
    EXPECT_EQ(StoredNumbers(database.Path()), NumbersFrom(0, records));
    EXPECT_TRUE(WaitingFiles(folder).empty());
}

// Killed before the first bytes of its journal are written: no journal is left, empty or
// cut, for the next import to refuse as damaged.
TEST(ImportAfterAKill, ARunKilledWhileItMakesItsJournalLeavesNone) {
    TempDatabase database;
    TempFolder folder;
    const int records = WriteNumberedFolder(folder, 3, 50);
    ASSERT_EQ(
        ImportChild(database.Path(), folder.Path(),
                    {.environment = Seeing({"TRAFFIC_KILL_AT_WRITE_OF=traffic import journal"})})
            .Wait(),
        128 + SIGKILL);
    EXPECT_FALSE(std::filesystem::exists(ImportJournalFileName(folder.Path())));
    EXPECT_EQ(WaitingFiles(folder), (std::vector<std::string>{"log0.txt", "log1.txt", "log2.txt"}));

    EXPECT_EQ(ImportChild(database.Path(), folder.Path()).Wait(), 0);
    EXPECT_EQ(StoredNumbers(database.Path()), NumbersFrom(0, records));
    EXPECT_TRUE(WaitingFiles(folder).empty());
}

// A small file system of its own, mounted for the test's life (root only).
class SmallFileSystem {
public:
    explicit SmallFileSystem(const std::string& size) {
        m_mounted = ::geteuid() == 0 && ::mount("tmpfs", m_folder.Path().c_str(), "tmpfs", 0,
                                                ("size=" + size + ",mode=0700").c_str()) == 0;
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;
    ~SmallFileSystem() {
        if (m_mounted) {
            ::umount2(m_folder.Path().c_str(), MNT_DETACH);
        }
    }

    bool Mounted() const { return m_mounted; }
    std::string File(const std::string& name) const { return m_folder.File(name); }

private:
    TempFolder m_folder;
    bool m_mounted = false;
};

TEST(ImportDiskFull, ADatabaseThatCannotGrowEndsTheRunAndEveryFileGoesBack) {
    const std::uintmax_t databaseSize = std::filesystem::file_size(TempDatabase().Path());
    SmallFileSystem disk(std::to_string(databaseSize / 1024 + 256) + "k");
    if (!disk.Mounted()) {
        GTEST_SKIP() << "mounting a small file system needs root";
    }
    const std::string path = disk.File("full.fdb");
    std::filesystem::copy_file(TempDatabase().Path(), path);
    TempFolder folder;
    WriteNumberedFolder(folder, 2, 20000);
    const std::vector<std::string> files = {"log0.txt", "log1.txt"};
    {
        TpDVXDatabase database;
        ConnectLikeTheProgram(database, path);
        TImportStatement statement(database);
        TQueryInsertSink sink(statement.insert, statement.transaction);
        RecordingReport report;
        ScriptedControl control;
        TSyslogImporter importer(sink, report, control);
        EXPECT_FALSE(importer.Run(folder.Path()));
        const std::vector<std::string> lines = Utf8Lines(report.lines);
        const auto failure =
            std::find(lines.begin(), lines.end(),
                      "Загрузка прервана из-за ошибки, загруженные строки не сохранены:");
        ASSERT_NE(failure, lines.end());
        std::string reason;
        for (auto line = failure + 1; line != lines.end() && !line->empty(); ++line) {
            reason += *line + "\n";
        }
        EXPECT_NE(reason.find("No space left on device"), std::string::npos) << reason;
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [](const std::string& line) {
                                    return line.rfind("Ошибка в строке", 0) == 0;
                                }),
                  0)
            << "a full disk is no error of a line";
        EXPECT_EQ(lines.back(), " 0 файлов перемещено в папку Processed");
    }
    EXPECT_TRUE(StoredNumbers(path).empty());
    EXPECT_EQ(WaitingFiles(folder), files);
    EXPECT_TRUE(std::filesystem::is_empty(folder.File("processed")));
}

} // namespace
