#include "app/import/ImportJournal.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <thread>

#include "platform/core/AnsiText.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Streams.h"
#include "tests/platform/core/TempFolder.h"
#include "tests/support/HangLimit.h"

namespace {

// A log folder with its processed folder.
struct LogFolder {
    LogFolder() { std::filesystem::create_directory(folder.File("processed")); }
    std::string Log(const std::string& name) const { return folder.File(name); }
    std::string Processed(const std::string& name) const {
        return folder.File("processed/" + name);
    }
    TempFolder folder;
};

const auto kNeverCommitted = [](const TImportJournalContents&) { return false; };
const auto kCommitted = [](const TImportJournalContents&) { return true; };

const TImportDatabase kDatabase{"/data/traffic.fdb", "host file created"};

// The move of `name` to the file `processedName` of `log`'s processed folder, which exists.
TImportMove MoveOf(const LogFolder& log, const std::string& name,
                   const std::string& processedName) {
    struct stat info {};
    EXPECT_EQ(::lstat(log.Processed(processedName).c_str(), &info), 0) << processedName;
    return {name, processedName, info.st_dev, info.st_ino, info.st_size};
}

// The record of that move, as a journal holds it.
std::string MoveRecord(const LogFolder& log, const std::string& name,
                       const std::string& processedName) {
    const TImportMove move = MoveOf(log, name, processedName);
    return "move " + name + " " + processedName + " " + std::to_string(move.device) + " " +
           std::to_string(move.inode) + " " + std::to_string(*move.size) + "\n";
}

TEST(ImportJournal, RecordsReadBackAsWritten) {
    LogFolder log;
    const std::string runId = "0123456789abcdef0123456789abcdef";
    // Names with blanks, percent signs, line breaks and Cyrillic bytes stay exact.
    const TImportDatabase database{"host:C:\\Базы\\100% traffic.fdb", "h\n 1 2"};
    TImportJournal journal(log.folder.Path(), database, 41, runId);
    journal.RecordMove({"a b.txt", "a b(12-12-26 101500).txt", 2049, 123456789012345, 0});
    journal.RecordMove({"100%\n\xD1\x8F.txt", "x.txt", 0, 1, 987654321098});
    journal.RecordStop({"x.txt", 1234567890123, "r(12-12-26 101501).txt"});
    journal.RecordCommitted();

    auto contents = ReadImportJournal(log.folder.Path());
    ASSERT_TRUE(contents);
    EXPECT_EQ(contents->database, database);
    EXPECT_EQ(contents->generatorAtStart, 41);
    EXPECT_EQ(contents->runId, runId);
    EXPECT_EQ(contents->moves, journal.Contents().moves);
    ASSERT_EQ(contents->moves.size(), 2u);
    EXPECT_EQ(contents->moves[1].name, "100%\n\xD1\x8F.txt");
    EXPECT_EQ(contents->stop, journal.Contents().stop);
    EXPECT_TRUE(contents->committed);

    journal.Remove();
    EXPECT_FALSE(ReadImportJournal(log.folder.Path()));
}

TEST(ImportJournal, ARecordCutByACrashIsAStepNeverTaken) {
    struct Case {
        const char* name;
        std::string text;
        std::size_t moves;
    };
    const std::string start = "traffic import journal 1\ngenerator 7\n";
    const std::string current = "traffic import journal 2\ndatabase d i\ngenerator 7\n";
    const Case cases[] = {
        {"empty file", "", 0},
        {"cut header", "traffic imp", 0},
        {"cut move", start + "move a.txt b.txt 1 2\nmove c.t", 1},
        {"cut committed", start + "move a.txt b.txt 1 2\ncommit", 1},
        {"cut database", "traffic import journal 2\ndatabase d", 0},
        {"cut move of the current format", current + "move a.txt b.txt 1 2 3\nmove a", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogFolder log;
        TempFolder::Write(ImportJournalFileName(log.folder.Path()), c.text);
        auto contents = ReadImportJournal(log.folder.Path());
        ASSERT_TRUE(contents);
        EXPECT_EQ(contents->moves.size(), c.moves);
        EXPECT_FALSE(contents->committed);
    }
}

// The names in `folder` with their sizes, sorted.
std::string Names(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string() + " " +
                        std::to_string(entry.is_regular_file() ? entry.file_size() : 0));
    }
    std::sort(names.begin(), names.end());
    std::string listing;
    for (const std::string& name : names) {
        listing += name + ";";
    }
    return listing;
}

// The message of a damaged journal: the journal's full path and line, that the folder's
// imports wait for it to be moved away, and the files of processed/ that its readable part
// names, if any.
std::string DamagedMessage(const std::string& folder, int line, const std::string& listed) {
    std::string message =
        "Журнал загрузки \"" + folder + "/processed/.import-journal\" повреждён (строка " +
        std::to_string(line) +
        "); он оставлен как есть, файлы, которые он называет, не тронуты\nЗагрузки из папки " +
        folder + " отменяются, пока журнал не перенесён из неё в другое место";
    if (!listed.empty()) {
        message +=
            "\nВ папке processed лежат файлы, которые журнал называет до повреждения: " + listed +
            ". Сохранены ли их строки, журнал не говорит: прежде чем вернуть такой файл "
            "в папку лог-файлов, найдите его строки в базе данных";
    }
    return message;
}

TEST(ImportJournal, ADamagedJournalIsRefusedAndKept) {
    struct Case {
        std::string text;
        int line;
        // The files of processed/ the message names.
        std::string listed = "";
    };
    const std::string start = "traffic import journal 1\n";
    const std::string current = "traffic import journal 2\ndatabase d i\n";
    // "$A" and "$B" stand for the moves of a.txt and b.txt, whose files are in processed/;
    // "$GONE" for the move of a file that left it.
    const Case cases[] = {
        {"something else\n", 1},
        {"traffic import journal 1 and more", 1},
        {"traffic import journal 3\n", 1},
        {start + "move onlyone\n", 2},
        {start + "generator -1\n", 2},
        {start + "generator 1\nrun 0123\n", 3},
        {start + "move a.txt b.txt 1\n", 2},
        {start + "stop a.txt 1x r.txt\n", 2},
        // Names that are no entry of one folder: a NUL cuts the name the system sees.
        {start + "move a.txt ../b.txt 1 2\n", 2},
        {start + "move a%2Fb.txt b.txt 1 2\n", 2},
        {start + "move %00 b.txt 1 2\n", 2},
        {start + "generator 0\nmove a.txt b%00.txt 1 2\n", 3},
        {start + "move .. b.txt 1 2\n", 2},
        {start + "move %2E%2E b.txt 1 2\n", 2},
        {start + "move a.txt . 1 2\n", 2},
        {start + "stop b.txt 1 %00\n", 2},
        {start + "stop b.txt 1 a%2\n", 2},
        // The database: only in the current format, first and once, named and identified.
        {start + "database d i\n", 2},
        {"traffic import journal 2\ngenerator 0\ndatabase d i\n", 2},
        {"traffic import journal 2\nmove a.txt b.txt 1 2 3\n", 2},
        {current + "database d i\n", 3},
        {"traffic import journal 2\ndatabase d\n", 2},
        {"traffic import journal 2\ndatabase d i j\n", 2},
        {"traffic import journal 2\ndatabase d %2\n", 2},
        {current + "move a.txt b.txt 1 2 -3\n", 3},
        {current + "move a.txt b.txt 1 2 3 4\n", 3},
        // What the readable part names and processed/ still holds is listed.
        {current + "generator 0\n$A$B$GONEmove c.txt\n", 7, "a(1).txt, b(1).txt"},
        {start + "$GONE$Bcommitted\nx\n", 5, "b(1).txt"},
        {current + "$GONEstop b.txt 1 %00\n", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        LogFolder log;
        std::string text = c.text;
        auto expand = [&](const std::string& mark, const std::string& name) {
            TempFolder::Write(log.Processed(name + "(1).txt"), name);
            const std::string record = MoveRecord(log, name + ".txt", name + "(1).txt");
            if (mark == "$GONE") {
                std::filesystem::remove(log.Processed(name + "(1).txt"));
            }
            if (const std::size_t at = text.find(mark); at != std::string::npos) {
                text.replace(at, mark.size(), record);
            }
        };
        expand("$A", "a");
        expand("$B", "b");
        expand("$GONE", "gone");
        const std::string journal = ImportJournalFileName(log.folder.Path());
        TempFolder::Write(journal, text);
        const std::string processed = Names(log.folder.File("processed"));
        try {
            RecoverImport(log.folder.Path(), kNeverCommitted, "s");
            ADD_FAILURE() << "accepted";
        } catch (const EReadError& e) {
            EXPECT_EQ(AnsiToUtf8(e.what()), DamagedMessage(log.folder.Path(), c.line, c.listed));
        }
        EXPECT_EQ(TempFolder::Read(journal), text);
        EXPECT_EQ(Names(log.folder.File("processed")), processed);
        EXPECT_EQ(log.folder.Listing(), "processed;");
        // The parser alone tells the same from the bytes.
        EXPECT_THROW(ParseImportJournal(text, journal), EReadError);
    }
}

TEST(ImportJournal, ADamagedJournalIsNamedByItsFullPath) {
    LogFolder log;
    TempFolder::Write(ImportJournalFileName(log.folder.Path()), "something else\n");
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(log.folder.Path());
    const std::string folder = std::filesystem::current_path().string();
    try {
        RecoverImport(".", kNeverCommitted, "s");
        ADD_FAILURE() << "accepted";
    } catch (const EReadError& e) {
        EXPECT_EQ(AnsiToUtf8(e.what()), DamagedMessage(folder, 1, ""));
    }
    std::filesystem::current_path(before);
}

TEST(ImportJournal, EscapesReadInEitherCase) {
    const TImportJournalContents contents =
        ParseImportJournal("traffic import journal 1\nmove a%2eb%d1%FF.txt x%20y.txt 1 2\n", "j");
    ASSERT_EQ(contents.moves.size(), 1u);
    EXPECT_EQ(contents.moves[0].name, "a.b\xD1\xFF.txt");
    EXPECT_EQ(contents.moves[0].processedName, "x y.txt");
}

// What recovering `folder` raised: "read error" (a damaged journal), "file error", or ""
// when it went through; nullopt when it had not ended by a deadline. On a thread of its
// own, so that a recovery that never ends fails the test instead of holding it.
std::optional<std::string> RecoveryOutcome(const std::string& folder) {
    auto outcome = std::make_shared<std::promise<std::string>>();
    std::future<std::string> ended = outcome->get_future();
    std::thread([outcome, folder] {
        try {
            RecoverImport(
                folder, [](const TImportJournalContents&) { return true; }, "s");
            outcome->set_value("");
        } catch (const EReadError&) {
            outcome->set_value("read error");
        } catch (const EOSError&) {
            outcome->set_value("file error");
        } catch (const std::exception& e) {
            outcome->set_value(e.what());
        }
    }).detach();
    if (ended.wait_for(kHangLimit) != std::future_status::ready) {
        return std::nullopt;
    }
    return ended.get();
}

TEST(ImportJournal, AJournalNamingAFileThatCannotServeIsRefusedAtOnce) {
    struct Case {
        const char* name;
        std::string record;
        const char* outcome;
    };
    const Case cases[] = {
        // The name the system sees is the folder's own: "folder/" exists under every number.
        {"a moved file's name with a NUL", "move %00 x.txt", "read error"},
        // Opening a FIFO waits for a writer.
        {"a stop's rest read from a FIFO", "move x.txt x.txt", "file error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogFolder log;
        TempFolder::Write(log.Processed("x.txt"), "x");
        ASSERT_EQ(::mkfifo(log.Processed("fifo.txt").c_str(), 0600), 0);
        const TImportMove moved = MoveOf(log, "x.txt", "x.txt");
        const std::string journal = ImportJournalFileName(log.folder.Path());
        const std::string text = "traffic import journal 1\ngenerator 0\n" + c.record + " " +
                                 std::to_string(moved.device) + " " + std::to_string(moved.inode) +
                                 "\nstop fifo.txt 0 rest.txt\n";
        TempFolder::Write(journal, text);
        EXPECT_EQ(RecoveryOutcome(log.folder.Path()), c.outcome);
        EXPECT_EQ(TempFolder::Read(journal), text);
        EXPECT_EQ(TempFolder::Read(log.Processed("x.txt")), "x");
        EXPECT_EQ(log.folder.Listing(), "processed;");
    }
}

TEST(ImportFolderLock, OneRunAtATimeHoldsTheLogFolder) {
    LogFolder log;
    {
        TImportFolderLock first(log.folder.Path());
        ASSERT_TRUE(first.Taken());
        {
            // Opened anew, as another program opens it.
            TImportFolderLock second(log.folder.Path());
            EXPECT_FALSE(second.Taken());
        }
        EXPECT_FALSE(TImportFolderLock(log.folder.Path()).Taken()) << "the one refused let go";
    }
    // Gone with its run; a lock file left by a killed run holds nothing.
    EXPECT_TRUE(std::filesystem::is_empty(log.folder.File("processed")));
    TempFolder::Write(log.Processed(".import-lock"), "");
    TImportFolderLock next(log.folder.Path());
    EXPECT_TRUE(next.Taken());
}

TEST(ImportJournal, ASecondJournalIsNotStartedOverAnUnfinishedOne) {
    LogFolder log;
    TImportJournal first(log.folder.Path(), kDatabase, 1);
    EXPECT_THROW(TImportJournal(log.folder.Path(), kDatabase, 2), EOSError);
}

TEST(ImportJournal, AnUncommittedRunGoesBackIntoTheLogFolder) {
    LogFolder log;
    TempFolder::Write(log.Processed("a(1).txt"), "a");
    TempFolder::Write(log.Processed("b(1).txt"), "b");
    // c.txt was announced, then the program died before the rename; an older c(1).txt of
    // a finished run holds the name it was to get.
    TempFolder::Write(log.Log("c.txt"), "c");
    TempFolder::Write(log.Processed("c(1).txt"), "older c");
    // A new b.txt arrived in the log folder after the move.
    TempFolder::Write(log.Log("b.txt"), "new b");
    {
        TImportJournal journal(log.folder.Path(), kDatabase, 10);
        journal.RecordMove(MoveOf(log, "a.txt", "a(1).txt"));
        journal.RecordMove(MoveOf(log, "b.txt", "b(1).txt"));
        TImportMove neverMade = MoveOf(log, "c.txt", "c(1).txt");
        ++neverMade.inode;
        journal.RecordMove(neverMade);
        journal.RecordStop({"b(1).txt", 1, "b(2).txt"});
    }
    std::int64_t asked = -1;
    TImportRecovery recovery = RecoverImport(
        log.folder.Path(),
        [&](const TImportJournalContents& contents) {
            asked = contents.generatorAtStart;
            return false;
        },
        "restored");
    EXPECT_EQ(asked, 10);
    EXPECT_FALSE(recovery.committed);
    EXPECT_EQ(recovery.files, 2);
    EXPECT_EQ(TempFolder::Read(log.Log("a.txt")), "a");
    EXPECT_EQ(TempFolder::Read(log.Log("b.txt")), "new b");
    EXPECT_EQ(TempFolder::Read(log.Log("b(restored).txt")), "b");
    EXPECT_EQ(TempFolder::Read(log.Log("c.txt")), "c");
    EXPECT_FALSE(std::filesystem::exists(log.Log("b(2).txt")));
    EXPECT_FALSE(std::filesystem::exists(ImportJournalFileName(log.folder.Path())));
    EXPECT_EQ(TempFolder::Read(log.Processed("c(1).txt")), "older c");
    EXPECT_EQ(log.folder.Listing(), "a.txt;b(restored).txt;b.txt;c.txt;processed;");
}

TEST(ImportJournal, ACommittedRunOnlyWritesItsStopsRemainderOnce) {
    struct Case {
        const char* name;
        bool markedCommitted;
        bool rowsAbove;
    };
    for (const Case& c : {Case{"marked", true, false}, Case{"the database says so", false, true}}) {
        SCOPED_TRACE(c.name);
        LogFolder log;
        TempFolder::Write(log.Processed("a(1).txt"), "line0\r\nline1\r\nline2");
        TImportJournalContents contents;
        contents.generatorAtStart = 5;
        contents.moves = {MoveOf(log, "a.txt", "a(1).txt")};
        contents.stop = TImportStop{"a(1).txt", 7, "a(2).txt"};
        contents.committed = c.markedCommitted;
        auto rowsAbove = [&](const TImportJournalContents&) { return c.rowsAbove; };
        TImportRecovery recovery = FinishImportJournal(log.folder.Path(), contents, rowsAbove, "s");
        EXPECT_TRUE(recovery.committed);
        EXPECT_EQ(recovery.files, 1);
        EXPECT_EQ(TempFolder::Read(log.Log("a(2).txt")), "line1\r\nline2");
        EXPECT_EQ(TempFolder::Read(log.Processed("a(1).txt")), "line0\r\nline1\r\nline2");
        // A second finish (killed before the journal went) writes nothing again.
        EXPECT_EQ(FinishImportJournal(log.folder.Path(), contents, rowsAbove, "s").files, 0);
        EXPECT_EQ(log.folder.Listing(), "a(2).txt;processed;");
    }
}

TEST(ImportJournal, ACommittedRunMakesAgainTheMovesThatAPowerLossUndid) {
    // After the loss, a.txt is where the run found it or processed/a(1).txt, where it took it.
    enum class After { RenameLost, UnlinkOfTheLinkLost, WrittenOnSince, AnotherFile };
    struct Case {
        const char* name;
        After after;
        bool earlierFormat;
        bool stopped;
        bool finished;
    };
    const Case cases[] = {
        {"the rename was lost", After::RenameLost, false, false, true},
        {"the rename of the file stopped in was lost", After::RenameLost, false, true, true},
        {"both names stayed (a link, then a lost unlink)", After::UnlinkOfTheLinkLost, false, false,
         true},
        // Its new lines are not stored: moved, they would never be.
        {"the file was written on since", After::WrittenOnSince, false, false, false},
        {"another file took the name", After::AnotherFile, false, false, false},
        // It keeps no size to tell the file was not written on.
        {"a journal of the earlier format", After::RenameLost, true, false, false},
    };
    const std::string text = "line0\r\nline1\r\n";
    for (const Case& c : cases) {
        for (const bool journalSaysCommitted : {true, false}) {
            SCOPED_TRACE(std::string(c.name) +
                         (journalSaysCommitted ? "" : ", the database says so"));
            LogFolder log;
            TempFolder::Write(log.Processed("a(1).txt"), text);
            const TImportMove move = MoveOf(log, "a.txt", "a(1).txt");
            std::string left = text;
            switch (c.after) {
            case After::RenameLost:
                std::filesystem::rename(log.Processed("a(1).txt"), log.Log("a.txt"));
                break;
            case After::UnlinkOfTheLinkLost:
                std::filesystem::create_hard_link(log.Processed("a(1).txt"), log.Log("a.txt"));
                break;
            case After::WrittenOnSince:
                std::filesystem::rename(log.Processed("a(1).txt"), log.Log("a.txt"));
                left += "line2\r\n";
                std::ofstream(log.Log("a.txt"), std::ios::binary | std::ios::app) << "line2\r\n";
                break;
            case After::AnotherFile:
                // Made while the moved file still has its inode, so that it gets another.
                TempFolder::Write(log.Log("a.txt"), text);
                std::filesystem::remove(log.Processed("a(1).txt"));
                break;
            }
            if (c.earlierFormat) {
                TempFolder::Write(ImportJournalFileName(log.folder.Path()),
                                  "traffic import journal 1\ngenerator 0\nmove a.txt a(1).txt " +
                                      std::to_string(move.device) + " " +
                                      std::to_string(move.inode) + "\n" +
                                      (journalSaysCommitted ? "committed\n" : ""));
            } else {
                TImportJournal journal(log.folder.Path(), kDatabase, 0);
                journal.RecordMove(move);
                if (c.stopped) {
                    journal.RecordStop({"a(1).txt", 7, "a(2).txt"});
                }
                if (journalSaysCommitted) {
                    journal.RecordCommitted();
                }
            }
            const TImportRecovery recovery = RecoverImport(
                log.folder.Path(), journalSaysCommitted ? kNeverCommitted : kCommitted, "s");
            EXPECT_TRUE(recovery.committed);
            EXPECT_FALSE(std::filesystem::exists(ImportJournalFileName(log.folder.Path())));
            if (c.finished) {
                EXPECT_EQ(recovery.files, c.stopped ? 2 : 1);
                EXPECT_EQ(TempFolder::Read(log.Processed("a(1).txt")), text);
                EXPECT_EQ(log.folder.Listing(), c.stopped ? "a(2).txt;processed;" : "processed;");
                if (c.stopped) {
                    EXPECT_EQ(TempFolder::Read(log.Log("a(2).txt")), "line1\r\n");
                }
            } else {
                EXPECT_EQ(recovery.files, 0);
                EXPECT_EQ(TempFolder::Read(log.Log("a.txt")), left);
                EXPECT_EQ(log.folder.Listing(), "a.txt;processed;");
            }
        }
    }
}

TEST(ImportJournal, AFileThatCannotGoBackKeepsTheJournal) {
    LogFolder log;
    // Its old name is taken, and the name with the stamp is longer than a name may be.
    const std::string name = std::string(247, 'x') + ".txt";
    TempFolder::Write(log.Processed("a(1).txt"), "a");
    TempFolder::Write(log.Log(name), "new");
    {
        TImportJournal journal(log.folder.Path(), kDatabase, 0);
        journal.RecordMove(MoveOf(log, name, "a(1).txt"));
    }
    EXPECT_THROW(RecoverImport(log.folder.Path(), kNeverCommitted, "restored"), EOSError);
    EXPECT_TRUE(std::filesystem::exists(ImportJournalFileName(log.folder.Path())));
    EXPECT_TRUE(std::filesystem::exists(log.Processed("a(1).txt")));

    std::filesystem::remove(log.Log(name));
    EXPECT_EQ(RecoverImport(log.folder.Path(), kNeverCommitted, "restored").files, 1);
    EXPECT_EQ(TempFolder::Read(log.Log(name)), "a");
}

} // namespace
