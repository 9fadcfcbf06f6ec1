// Two programs on one log folder: a second one, started while the first imports or after
// the first was killed, leaves the first one's files and journal alone (its start-up
// recovery and its import), and every line ends up stored once.
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <algorithm>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>

#include "app/ImportLog.h"
#include "app/import/ImportJournal.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/import/LogDatabase.h"
#include "tests/support/gui/GuiTestApplication.h"
#include "tests/support/import/ImportChildProcess.h"
#include "tests/support/import/ImportTestSupport.h"

namespace {

using Strings = std::vector<std::string>;

TEST(ImportTwoPrograms, ASecondProgramNeitherRecoversNorImportsARunningImport) {
    TempDatabase running;
    TempDatabase other;
    TempFolder folder;
    const int records = WriteNumberedFolder(folder, 3, 50);
    // Held in its first file: log0.txt moved, four rows inserted, nothing committed.
    ImportChild first(running.Path(), folder.Path(), {.holdAt = 5});
    ASSERT_TRUE(first.WaitUntilHeld());
    const std::string journalFile = ImportJournalFileName(folder.Path());
    const std::string journal = TempFolder::Read(journalFile);
    ASSERT_NE(journal, "");
    const Strings waiting = {"log1.txt", "log2.txt"};
    ASSERT_EQ(WaitingFiles(folder), waiting);

    // The second program's start-up, in this process, on a database of its own.
    {
        ConnectedProgram program([&](ProgramWindows& windows) {
            windows.import->LogPath->setText(QString::fromStdString(folder.Path()));
        });
        program.windows.import->Show();
        EXPECT_EQ(MemoLines(*program.windows.import->Memo1),
                  Strings{"Папку " + folder.Path() +
                          " сейчас загружает другая копия программы: её файлы и журнал загрузки "
                          "оставлены как есть"});
        program.windows.import->Close();
    }
    // Its import.
    ImportChild second(other.Path(), folder.Path(), {.report = true});
    EXPECT_EQ(second.Wait(), 1);
    EXPECT_TRUE(SaysTheFolderIsBusy(second, folder.Path()))
        << testing::PrintToString(second.Lines());
    EXPECT_EQ(TempFolder::Read(journalFile), journal);
    EXPECT_EQ(WaitingFiles(folder), waiting);

    first.Release();
    EXPECT_EQ(first.Wait(), 0);
    EXPECT_EQ(ImportChild(running.Path(), folder.Path()).Wait(), 0);
    Strings noFiles;
    EXPECT_EQ(WaitingFiles(folder), noFiles);
    std::vector<int> stored = StoredNumbers(running.Path());
    const std::vector<int> storedByTheOther = StoredNumbers(other.Path());
    stored.insert(stored.end(), storedByTheOther.begin(), storedByTheOther.end());
    std::sort(stored.begin(), stored.end());
    EXPECT_EQ(stored, NumbersFrom(0, records));
    EXPECT_FALSE(std::filesystem::exists(journalFile));
}

// Program A commits and is killed at its journal's record of the commit; program B, on a
// database of its own (a copy of the same empty database), starts first and imports: it must
// leave A's run to A's database, where it is finished once A's database is opened again.
TEST(ImportTwoPrograms, AnUnfinishedRunIsFinishedOnlyByItsOwnDatabase) {
    TempDatabase first;
    TempFolder folder;
    const int records = WriteNumberedFolder(folder, 3, 50);
    ASSERT_EQ(
        ImportChild(first.Path(), folder.Path(), {.environment = FileCallWatcher("", "committed")})
            .Wait(),
        128 + SIGKILL);
    ASSERT_EQ(StoredNumbers(first.Path()), NumbersFrom(0, records));
    const std::string journalFile = ImportJournalFileName(folder.Path());
    const std::string journal = TempFolder::Read(journalFile);
    ASSERT_NE(journal, "");
    ASSERT_EQ(journal.find("committed"), std::string::npos);
    ASSERT_EQ(WaitingFiles(folder), Strings{});

    const Strings leftToIt = {"Прерванная загрузка этой папки шла в базу данных " + first.Path() +
                                  ", а открыта другая; её журнал и файлы оставлены как есть",
                              "Загрузку завершит программа, открывшая базу данных " + first.Path() +
                                  ", до тех пор папка не загружается"};
    {
        ConnectedProgram second([&](ProgramWindows& windows) {
            windows.import->LogPath->setText(QString::fromStdString(folder.Path()));
        });
        TFormImport& form = *second.windows.import;
        form.Show();
        Strings expected = {"Не удалось восстановить прерванную загрузку:"};
        expected.insert(expected.end(), leftToIt.begin(), leftToIt.end());
        EXPECT_EQ(MemoLines(*form.Memo1), expected);
        form.BtnImport->click();
        ASSERT_TRUE(RunEventsUntil([&] { return form.Worker() == nullptr; }));
        const Strings memo = MemoLines(*form.Memo1);
        EXPECT_NE(std::search(memo.begin(), memo.end(), leftToIt.begin(), leftToIt.end()),
                  memo.end())
            << testing::PrintToString(memo);
        form.Close();
        EXPECT_EQ(StoredNumbers(second.database.Path()), std::vector<int>{});
    }
    EXPECT_EQ(TempFolder::Read(journalFile), journal);
    EXPECT_EQ(WaitingFiles(folder), Strings{});

    EXPECT_EQ(ImportChild(first.Path(), folder.Path()).Wait(), 0);
    EXPECT_FALSE(std::filesystem::exists(journalFile));
    EXPECT_EQ(StoredNumbers(first.Path()), NumbersFrom(0, records));
    EXPECT_EQ(WaitingFiles(folder), Strings{});
}

} // namespace
