// The import's promise under real failures: a child process importing a folder is killed
// at random moments (before, during and after its commit), and a database on a full file
// system refuses to grow; afterwards every record line is stored exactly once or still
// waiting in the log folder.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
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
