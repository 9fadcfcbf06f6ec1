// Two programs on one log folder: a second one, started while the first imports, leaves
// the first one's files and journal alone (its start-up recovery and its import), and
// every line ends up stored once.
#include <QLineEdit>
#include <QPlainTextEdit>
#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>

#include "app/ImportLog.h"
#include "app/import/ImportJournal.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/LogDatabase.h"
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

} // namespace
