#include "app/import/ImportJournal.h"

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <thread>

#include "app/import/ImportLogFiles.h"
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

TEST(ImportJournal, EveryNumberTheWriterWritesReadsBack) {
    using File = std::numeric_limits<std::uint64_t>;
    using Count = std::numeric_limits<std::int64_t>;
    struct Case {
        const char* name;
        std::int64_t generator;
        std::uint64_t device;
        std::uint64_t inode;
        std::int64_t size;
    };
    const Case cases[] = {
        {"inode numbers of 19 and 20 digits, as network shares give them", 41, 1234567890123456789u,
         10000000000000000123u, 2000},
        {"the largest of each", Count::max(), File::max(), File::max(), Count::max()},
        {"a generator set below zero", Count::min(), 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogFolder log;
        const TImportMove move{"a.txt", "a(1).txt", c.device, c.inode, c.size};
        {
            // Left by a run that ended abnormally.
            TImportJournal journal(log.folder.Path(), kDatabase, c.generator);
            journal.RecordMove(move);
            journal.RecordStop({"a(1).txt", c.size, "a(2).txt"});
        }
        auto contents = ReadImportJournal(log.folder.Path());
        ASSERT_TRUE(contents);
        EXPECT_EQ(contents->generatorAtStart, c.generator);
        EXPECT_EQ(contents->moves, std::vector<TImportMove>{move});
        EXPECT_EQ(contents->stop, (TImportStop{"a(1).txt", c.size, "a(2).txt"}));
    }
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
        {"cut move", start + "move a.txt b.txt 1 2\nmove c.t", 1},
        {"cut committed", start + "move a.txt b.txt 1 2\ncommit", 1},
        {"cut move of the current format", current + "move a.txt b.txt 1 2 3\nmove a", 1},
        {"cut first move", current + "move a", 0},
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

// The status change time of `fileName` (a rename sets it), in nanoseconds.
std::int64_t ChangeTime(const std::string& fileName) {
    struct statx info {};
    EXPECT_EQ(::statx(AT_FDCWD, fileName.c_str(), AT_SYMLINK_NOFOLLOW, STATX_CTIME, &info), 0);
    return info.stx_ctime.tv_sec * std::int64_t{1000000000} + info.stx_ctime.tv_nsec;
}

// Returns once the file system's clock has moved on from the time of every file changed in
// `folder` so far, so that a file changed afterwards is newer than all of them.
void LetTheFileClockPass(const std::string& folder) {
    const std::string probe = folder + "/.clock";
    TempFolder::Write(probe, "");
    const std::int64_t start = ChangeTime(probe);
    do {
        ASSERT_EQ(::utimensat(AT_FDCWD, probe.c_str(), nullptr, 0), 0);
    } while (ChangeTime(probe) == start);
    std::filesystem::remove(probe);
}

// The message of a journal kept for the user: `journalLine`, what is wrong with it, then that
// the folder's imports wait for it to be moved away, and `listed`, the sentences that name the
// files of processed/ that may hold the run's lines, if any, with what to do about them.
std::string KeptMessage(const std::string& folder, const std::string& journalLine,
                        const std::string& listed) {
    std::string message = journalLine + "\nЗагрузки из папки " + folder +
                          " отменяются, пока журнал не перенесён из неё в другое место";
    if (!listed.empty()) {
        message += "\n" + listed +
                   " Сохранены ли их строки, журнал не говорит: прежде чем вернуть такой файл "
                   "в папку лог-файлов, найдите его строки в базе данных";
    }
    return message;
}

std::string DamagedLine(const std::string& folder, int line) {
    return "Журнал загрузки \"" + folder + "/processed/.import-journal\" повреждён (строка " +
           std::to_string(line) + "); он оставлен как есть, файлы, которые он называет, не тронуты";
}

// The message of a damaged journal that names `listed`, the files of processed/ that its
// readable part names, or, for a journal damaged before the records it is made with were read
// (`newer`), those that came into processed/ after it was made.
std::string DamagedMessage(const std::string& folder, int line, const std::string& listed,
                           bool newer = false) {
    return KeptMessage(folder, DamagedLine(folder, line),
                       listed.empty()
                           ? ""
                           : (newer ? "В папке processed лежат файлы новее журнала: "
                                    : "В папке processed лежат файлы, которые журнал называет до "
                                      "повреждения: ") +
                                 listed + ".");
}

TEST(ImportJournal, ADamagedJournalIsRefusedAndKept) {
    struct Case {
        std::string text;
        int line;
        // The files of processed/ the message names.
        std::string listed = "";
    };
    const std::string start = "traffic import journal 1\ngenerator 0\n";
    const std::string current = "traffic import journal 2\ndatabase d i\ngenerator 0\n";
    // "$A" and "$B" stand for the moves of a.txt and b.txt, whose files are in processed/;
    // "$GONE" for the move of a file that left it.
    const Case cases[] = {
        {"something else\n", 1},
        {"traffic import journal 1 and more", 1},
        {"traffic import journal 3\n", 1},
        // The generator is one of the records a journal is made with, before any step.
        {"traffic import journal 1\nmove onlyone\n", 2},
        {"traffic import journal 1\ngenerator 1x\n", 2},
        {"traffic import journal 1\ngenerator +1\n", 2},
        {"traffic import journal 1\ngenerator 9223372036854775808\n", 2},
        {start + "generator 1\n", 3},
        {start + "move onlyone\n", 3},
        {start + "run 0123\n", 3},
        {start + "move a.txt b.txt 1\n", 3},
        {start + "stop a.txt 1x r.txt\n", 3},
        // Numbers beyond what the writer writes.
        {start + "move a.txt b.txt 18446744073709551616 2\n", 3},
        {start + "move a.txt b.txt 1 -2\n", 3},
        {start + "stop a.txt -1 r.txt\n", 3},
        // Names that are no entry of one folder: a NUL cuts the name the system sees.
        {start + "move a.txt ../b.txt 1 2\n", 3},
        {start + "move a%2Fb.txt b.txt 1 2\n", 3},
        {start + "move %00 b.txt 1 2\n", 3},
        {start + "move a.txt b%00.txt 1 2\n", 3},
        {start + "move .. b.txt 1 2\n", 3},
        {start + "move %2E%2E b.txt 1 2\n", 3},
        {start + "move a.txt . 1 2\n", 3},
        {start + "stop b.txt 1 %00\n", 3},
        {start + "stop b.txt 1 a%2\n", 3},
        // The database: only in the current format, first and once, named and identified.
        {"traffic import journal 1\ndatabase d i\n", 2},
        {"traffic import journal 2\ngenerator 0\ndatabase d i\n", 2},
        {"traffic import journal 2\nmove a.txt b.txt 1 2 3\n", 2},
        {current + "database d i\n", 4},
        {"traffic import journal 2\ndatabase d\n", 2},
        {"traffic import journal 2\ndatabase d i j\n", 2},
        {"traffic import journal 2\ndatabase d %2\n", 2},
        {current + "move a.txt b.txt 1 2 -3\n", 4},
        {current + "move a.txt b.txt 1 2 9223372036854775808\n", 4},
        {current + "move a.txt b.txt 1 2 3 4\n", 4},
        // What the readable part names and processed/ still holds is listed.
        {current + "$A$B$GONEmove c.txt\n", 7, "a(1).txt, b(1).txt"},
        {start + "$GONE$Bcommitted\nx\n", 6, "b(1).txt"},
        {current + "$GONEstop b.txt 1 %00\n", 5},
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
        // Older than the journal: a journal damaged before its generator lists none of them.
        LetTheFileClockPass(log.folder.Path());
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

TEST(ImportJournal, AJournalThatLostTheRecordsItIsMadeWithIsDamaged) {
    // Emptied, or cut to a few bytes or after its database, by a damaged disk: a journal takes
    // its name with those records on disk, so no crash leaves it so, and the records of the
    // run's moves went with the rest.
    struct Case {
        std::string text;
        int line;
    };
    const Case cases[] = {
        {"", 1},
        {"traffic imp", 1},
        {"traffic import journal 1\n", 2},
        {"traffic import journal 2\n", 2},
        {"traffic import journal 2\ndatabase d", 2},
        {"traffic import journal 2\ndatabase d i\n", 3},
        {"traffic import journal 2\ndatabase d i\ngenerat", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        LogFolder log;
        auto move = [&](const std::string& name) {
            TempFolder::Write(log.Log(name + ".txt"), name);
            std::filesystem::rename(log.Log(name + ".txt"), log.Processed(name + "(1).txt"));
        };
        // Moved by a run that ended before this one began.
        move("old");
        LetTheFileClockPass(log.folder.Path());
        const std::string journal = ImportJournalFileName(log.folder.Path());
        TempFolder::Write(journal, c.text);
        // The run's moves.
        move("b");
        move("a");
        const std::string processed = Names(log.folder.File("processed"));
        try {
            RecoverImport(log.folder.Path(), kCommitted, "s");
            ADD_FAILURE() << "accepted";
        } catch (const EReadError& e) {
            EXPECT_EQ(AnsiToUtf8(e.what()),
                      DamagedMessage(log.folder.Path(), c.line, "a(1).txt, b(1).txt", true));
        }
        EXPECT_EQ(TempFolder::Read(journal), c.text);
        EXPECT_EQ(Names(log.folder.File("processed")), processed);
        EXPECT_EQ(log.folder.Listing(), "processed;");
        EXPECT_THROW(ParseImportJournal(c.text, journal), EReadError);
    }
}

std::string IncompleteLine(const std::string& folder) {
    return "Журнал загрузки \"" + folder +
           "/processed/.import-journal\" неполон: в папке processed есть файлы новее него, которых "
           "он не называет; журнал оставлен как есть, файлы не тронуты";
}

// A run that moved the files `names` of `log`'s folder ("a" for a.txt) into processed/ ("a" as
// a(1).txt) as the importer moves them, each move's record on disk first, and was killed: its
// journal stays.
void MoveAsAKilledRun(const LogFolder& log, const std::vector<std::string>& names) {
    TImportJournal journal(log.folder.Path(), kDatabase, 0, "0123456789abcdef0123456789abcdef");
    for (const std::string& name : names) {
        TLogFile file(log.Log(name + ".txt"));
        ASSERT_EQ(file.Outcome(), TLogFile::Opened) << name;
        const TImportMove move{name + ".txt", name + "(1).txt", file.Device(), file.Inode(),
                               file.Size()};
        ASSERT_TRUE(file.MoveTo(log.Processed(name + "(1).txt"), [&] { journal.RecordMove(move); }))
            << name;
    }
}

// A log folder whose a.txt, b.txt and c.txt wait, and whose processed/ holds old(1).txt, moved
// by a run that ended before the next one began.
void LeaveFilesAndAnEarlierRun(const LogFolder& log) {
    TempFolder::Write(log.Processed("old(1).txt"), "old");
    for (const std::string name : {"a", "b", "c"}) {
        TempFolder::Write(log.Log(name + ".txt"), name + " line\n");
    }
    LetTheFileClockPass(log.folder.Path());
}

TEST(ImportJournal, AJournalThatLostRecordsOfMovedFilesIsKeptAndNamesThem) {
    // The run moved a.txt, b.txt and c.txt; then a damaged disk cut its journal (also at the end
    // of a line, or before every move, where no crash cuts it) or put NULs or another byte in it.
    // The journal is damaged in place: it keeps its birth time.
    struct Case {
        const char* name;
        std::string (*damage)(std::string text);
        // The damaged line; 0 where the lines left are whole.
        int line;
        std::string listed;
    };
    const std::string lastLost = "В папке processed лежат файлы, которые журнал называет: "
                                 "a(1).txt, b(1).txt. Там же лежат файлы новее журнала, которых он "
                                 "не называет: c(1).txt.";
    const std::string allUnnamed = "В папке processed лежат файлы новее журнала, которых он не "
                                   "называет: a(1).txt, b(1).txt, c(1).txt.";
    const Case cases[] = {
        {"20 bytes off the last move line",
         [](std::string text) { return text.substr(0, text.size() - 20); }, 0, lastLost},
        {"its last line end lost", [](std::string text) { return text.substr(0, text.size() - 1); },
         0, lastLost},
        {"cut inside a name",
         [](std::string text) { return text.substr(0, text.find("b(1).txt") + 2); }, 0,
         "В папке processed лежат файлы, которые журнал называет: a(1).txt. Там же лежат файлы "
         "новее журнала, которых он не называет: b(1).txt, c(1).txt."},
        {"every move line gone", [](std::string text) { return text.substr(0, text.find("move")); },
         0, allUnnamed},
        // The head takes four lines: the format, the database, the generator, the run.
        {"a NUL in a move line",
         [](std::string text) {
             text[text.find("move b.txt") + 2] = '\0';
             return text;
         },
         6,
         "В папке processed лежат файлы, которые журнал называет до повреждения: a(1).txt. Там "
         "же лежат файлы новее журнала, которых он не называет: b(1).txt, c(1).txt."},
        {"a block of NULs over the move lines",
         [](std::string text) {
             std::fill(text.begin() + text.find("move a.txt"),
                       text.begin() + text.find("move c.txt") + 10, '\0');
             return text;
         },
         5, allUnnamed},
        {"a bad number in the last move line",
         [](std::string text) {
             text[text.rfind(' ') + 1] = 'x';
             return text;
         },
         7,
         "В папке processed лежат файлы, которые журнал называет до повреждения: a(1).txt, "
         "b(1).txt. Там же лежат файлы новее журнала, которых он не называет: c(1).txt."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogFolder log;
        LeaveFilesAndAnEarlierRun(log);
        MoveAsAKilledRun(log, {"a", "b", "c"});
        const std::string journal = ImportJournalFileName(log.folder.Path());
        const std::string text = c.damage(TempFolder::Read(journal));
        TempFolder::Write(journal, text);
        const std::string processed = Names(log.folder.File("processed"));
        bool asked = false;
        try {
            RecoverImport(
                log.folder.Path(),
                [&](const TImportJournalContents&) {
                    asked = true;
                    return false;
                },
                "s");
            ADD_FAILURE() << "accepted";
        } catch (const EReadError& e) {
            const std::string folder = log.folder.Path();
            EXPECT_EQ(AnsiToUtf8(e.what()),
                      KeptMessage(folder,
                                  c.line > 0 ? DamagedLine(folder, c.line) : IncompleteLine(folder),
                                  c.listed));
        }
        EXPECT_FALSE(asked) << "the database was asked";
        EXPECT_EQ(TempFolder::Read(journal), text);
        EXPECT_EQ(Names(log.folder.File("processed")), processed);
        EXPECT_EQ(log.folder.Listing(), "processed;");
    }
}

TEST(ImportJournal, AJournalACrashCutIsFinished) {
    // The run moved a.txt and b.txt, and c.txt waits. A crash cuts no more than the record being
    // written, whose step was never taken, and a recovery killed midway leaves only what it makes
    // of the moves the journal names.
    struct Case {
        const char* name;
        // What the journal has after the moves.
        std::string tail;
        bool committed;
        // A recovery of the committed run was killed before it named the part of a(1).txt that
        // the syslog server wrote after a power loss undid the move (a(1).txt.rest).
        bool partSetApart;
        std::string waiting;
        std::string processed;
    };
    const std::string bothMoved = "a(1).txt 7;b(1).txt 7;old(1).txt 3;";
    const Case cases[] = {
        {"the next move cut", "move c.txt c(1", false, false, "a.txt;b.txt;c.txt;processed;",
         "old(1).txt 3;"},
        {"the commit cut, the run committed", "commi", true, false, "c.txt;processed;", bothMoved},
        {"a recovery killed before it named the part it set apart", "committed\n", true, true,
         "a(s).txt;c.txt;processed;", bothMoved},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogFolder log;
        LeaveFilesAndAnEarlierRun(log);
        MoveAsAKilledRun(log, {"a", "b"});
        const std::string journal = ImportJournalFileName(log.folder.Path());
        std::ofstream(journal, std::ios::binary | std::ios::app) << c.tail;
        if (c.partSetApart) {
            TempFolder::Write(log.Processed("a(1).txt.rest"), "a later line\n");
        }
        RecoverImport(
            log.folder.Path(), [&](const TImportJournalContents&) { return c.committed; }, "s");
        EXPECT_FALSE(std::filesystem::exists(journal));
        EXPECT_EQ(log.folder.Listing(), c.waiting);
        EXPECT_EQ(Names(log.folder.File("processed")), c.processed);
        if (c.partSetApart) {
            EXPECT_EQ(TempFolder::Read(log.Log("a(s).txt")), "a later line\n");
        }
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
    const TImportJournalContents contents = ParseImportJournal(
        "traffic import journal 1\ngenerator 0\nmove a%2eb%d1%FF.txt x%20y.txt 1 2\n", "j");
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

TEST(ImportJournal, ADatabaseIsKnownByItsFileAndCreationWhateverItsMachineIsCalled) {
    struct Case {
        const char* name;
        std::string identity;
        std::string other;
        bool same;
    };
    // The engine's machine, the file's device and inode, the creation stamp.
    const std::string file = "vm 00fe000000000000e120a70000000000 cdef000098ad2a17";
    // Where the engine gives no file identity, its path of the file.
    const std::string path = "vm name /data/traffic.fdb cdef000098ad2a17";
    const Case cases[] = {
        {"the same", file, file, true},
        {"its machine renamed", file, "office-7 00fe000000000000e120a70000000000 cdef000098ad2a17",
         true},
        {"a copy of the file", file, "vm 00fe000000000000ff20a70000000000 cdef000098ad2a17", false},
        {"another database made in its place", file,
         "vm 00fe000000000000e120a70000000000 cdef000011112222", false},
        {"the same path", path, path, true},
        {"the same path on another machine", path, "db name /data/traffic.fdb cdef000098ad2a17",
         false},
        {"a file identity and a path", file,
         "vm name 00fe000000000000e120a70000000000 cdef000098ad2a17", false},
        {"one word each", "recording", "recorded", false},
        {"a machine alone", "vm", "db", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SameImportDatabase(c.identity, c.other), c.same);
        EXPECT_EQ(SameImportDatabase(c.other, c.identity), c.same);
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
    // The rename of d.txt was a link and an unlink, and the program was killed between them.
    TempFolder::Write(log.Processed("d(1).txt"), "d");
    std::filesystem::create_hard_link(log.Processed("d(1).txt"), log.Log("d.txt"));
    {
        TImportJournal journal(log.folder.Path(), kDatabase, 10);
        // Moved while the folder was mounted under another device number.
        TImportMove onAnotherMount = MoveOf(log, "a.txt", "a(1).txt");
        ++onAnotherMount.device;
        journal.RecordMove(onAnotherMount);
        journal.RecordMove(MoveOf(log, "b.txt", "b(1).txt"));
        TImportMove neverMade = MoveOf(log, "c.txt", "c(1).txt");
        ++neverMade.inode;
        journal.RecordMove(neverMade);
        journal.RecordMove(MoveOf(log, "d.txt", "d(1).txt"));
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
    EXPECT_EQ(recovery.files, 3);
    EXPECT_EQ(TempFolder::Read(log.Log("a.txt")), "a");
    EXPECT_EQ(TempFolder::Read(log.Log("b.txt")), "new b");
    EXPECT_EQ(TempFolder::Read(log.Log("b(restored).txt")), "b");
    EXPECT_EQ(TempFolder::Read(log.Log("c.txt")), "c");
    EXPECT_EQ(TempFolder::Read(log.Log("d.txt")), "d");
    EXPECT_FALSE(std::filesystem::exists(log.Log("b(2).txt")));
    EXPECT_FALSE(std::filesystem::exists(ImportJournalFileName(log.folder.Path())));
    EXPECT_EQ(Names(log.folder.File("processed")), "c(1).txt 7;");
    EXPECT_EQ(log.folder.Listing(), "a.txt;b(restored).txt;b.txt;c.txt;d.txt;processed;");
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
    enum class After {
        RenameLost,
        UnlinkOfTheLinkLost,
        // The syslog server wrote on the file after the lost rename.
        WrittenOnSince,
        LinkWrittenOnSince,
        // A recovery of that file cut short by a crash: before the file was cut, and after.
        MovedButNotCut,
        CutButNewPartNotNamed,
        Shrunk,
        AnotherFile,
    };
    struct Case {
        const char* name;
        After after;
        bool earlierFormat = false;
        bool stopped = false;
        bool otherDevice = false;
        // The recovery names the lines written since with the stamp of the stop's rest.
        bool stopsSecond = false;
    };
    const Case cases[] = {
        {"the rename was lost", After::RenameLost},
        {"the rename of the file stopped in was lost", After::RenameLost, false, true},
        {"the rename was lost, on another mount of the folder", After::RenameLost, false, false,
         true},
        {"both names stayed (a link, then a lost unlink)", After::UnlinkOfTheLinkLost},
        {"the file was written on since", After::WrittenOnSince},
        {"the file stopped in was written on since", After::WrittenOnSince, false, true},
        {"the file stopped in was written on since, recovered in the second of the stop",
         After::WrittenOnSince, false, true, false, true},
        {"both names stayed and the file was written on since", After::LinkWrittenOnSince},
        {"a recovery killed before the file was cut", After::MovedButNotCut, false, true},
        {"a recovery killed before the new part was named", After::CutButNewPartNotNamed, false,
         true},
        // Its first lines are not those that the run read.
        {"the file was cut since", After::Shrunk},
        {"another file took the name", After::AnotherFile},
        // It keeps no size to tell the file was not written on.
        {"a journal of the earlier format", After::RenameLost, true},
    };
    const std::string text = "line0\r\nline1\r\n";
    const std::string written = "line2\r\n";
    for (const Case& c : cases) {
        for (const bool journalSaysCommitted : {true, false}) {
            SCOPED_TRACE(std::string(c.name) +
                         (journalSaysCommitted ? "" : ", the database says so"));
            LogFolder log;
            TempFolder::Write(log.Processed("a(1).txt"), text);
            TImportMove move = MoveOf(log, "a.txt", "a(1).txt");
            const std::string rest = c.stopsSecond ? "a(s).txt" : "a(2).txt";
            const std::string since = c.stopsSecond ? "a(s) 2.txt" : "a(s).txt";
            if (c.otherDevice) {
                ++move.device;
            }
            auto append = [&](const std::string& fileName) {
                std::ofstream(fileName, std::ios::binary | std::ios::app) << written;
            };
            // What the log folder holds afterwards when the move is not made again.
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
                append(log.Log("a.txt"));
                break;
            case After::LinkWrittenOnSince:
                std::filesystem::create_hard_link(log.Processed("a(1).txt"), log.Log("a.txt"));
                append(log.Log("a.txt"));
                break;
            case After::MovedButNotCut:
                append(log.Processed("a(1).txt"));
                break;
            case After::CutButNewPartNotNamed:
                TempFolder::Write(log.Processed("a(1).txt.rest"), written);
                break;
            case After::Shrunk:
                std::filesystem::rename(log.Processed("a(1).txt"), log.Log("a.txt"));
                std::filesystem::resize_file(log.Log("a.txt"), 7);
                left = text.substr(0, 7);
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
                    journal.RecordStop({"a(1).txt", 7, rest});
                }
                if (journalSaysCommitted) {
                    journal.RecordCommitted();
                }
            }
            const TImportRecovery recovery = RecoverImport(
                log.folder.Path(), journalSaysCommitted ? kNeverCommitted : kCommitted, "s");
            EXPECT_TRUE(recovery.committed);
            EXPECT_FALSE(std::filesystem::exists(ImportJournalFileName(log.folder.Path())));
            const bool finished =
                !c.earlierFormat && c.after != After::Shrunk && c.after != After::AnotherFile;
            if (!finished) {
                EXPECT_EQ(recovery.files, 0);
                EXPECT_EQ(TempFolder::Read(log.Log("a.txt")), left);
                EXPECT_EQ(log.folder.Listing(), "a.txt;processed;");
                continue;
            }
            // The file's lines that the run read stay in processed/, the stop's rest and the
            // lines written since wait in the log folder, each once.
            const bool movedAgain =
                c.after != After::MovedButNotCut && c.after != After::CutButNewPartNotNamed;
            const bool newLines =
                c.after != After::RenameLost && c.after != After::UnlinkOfTheLinkLost;
            EXPECT_EQ(recovery.files,
                      (movedAgain ? 1 : 0) + (newLines ? 1 : 0) + (c.stopped ? 1 : 0));
            EXPECT_EQ(Names(log.folder.File("processed")), "a(1).txt 14;");
            EXPECT_EQ(TempFolder::Read(log.Processed("a(1).txt")), text);
            std::vector<std::string> waiting = {"processed"};
            if (c.stopped) {
                waiting.push_back(rest);
                EXPECT_EQ(TempFolder::Read(log.Log(rest)), "line1\r\n");
            }
            if (newLines) {
                waiting.push_back(since);
                EXPECT_EQ(TempFolder::Read(log.Log(since)), written);
            }
            std::sort(waiting.begin(), waiting.end());
            std::string listing;
            for (const std::string& name : waiting) {
                listing += name + ";";
            }
            EXPECT_EQ(log.folder.Listing(), listing);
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
