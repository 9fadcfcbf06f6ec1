/*
 * Checks the journal an import keeps in the log folder, from which a run that was cut short is
 * undone or finished. TImportJournal writes the records, ReadImportJournal parses them, and
 * RecoverImport or FinishImportJournal acts on them. An uncommitted run gets its moved files back
 * in the log folder; a committed one leaves them in the processed folder and only has the rest of
 * its stop file written out. A run counts as committed through the journal's own mark or through a
 * callback that is asked about the generator value at the start.
 */
#include "app/ImportJournal.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/core/Exceptions.h"
#include "platform/core/Streams.h"
#include "tests/platform/core/TempFolder.h"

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

// Denies a commit for any starting generator, which leaves the journal's own mark as the only
// possible proof of one.
const auto kNeverCommitted = [](std::int64_t) { return false; };

// The move of `name` to the file `processedName` of `log`'s processed folder, which exists.
TImportMove MoveOf(const LogFolder& log, const std::string& name,
                   const std::string& processedName) {
    // Recovery recognises a moved file by device and inode, so both are taken from the file on
    // disk. EXPECT is used because ASSERT cannot stand in a function that returns a value; after a
    // failure both numbers stay zero.
    struct stat info {};
    EXPECT_EQ(::lstat(log.Processed(processedName).c_str(), &info), 0) << processedName;
    return {name, processedName, info.st_dev, info.st_ino};
}

TEST(ImportJournal, RecordsReadBackAsWritten) {
    LogFolder log;
    TImportJournal journal(log.folder.Path(), 41);
    // Names with blanks, percent signs, line breaks and Cyrillic bytes stay exact.
    journal.RecordMove({"a b.txt", "a b(12-12-26 101500).txt", 2049, 123456789012345});
    // Records are lines with fields split by blanks, so a raw line break in a name would end its
    // record early.
    journal.RecordMove({"100%\n\xD1\x8F.txt", "x.txt", 0, 1});
    journal.RecordStop({"x.txt", 1234567890123, "r(12-12-26 101501).txt"});
    journal.RecordCommitted();

    // The journal object is still open, so this also shows that records reach the file without
    // waiting for it to be closed.
    auto contents = ReadImportJournal(log.folder.Path());
    ASSERT_TRUE(contents);
    EXPECT_EQ(contents->generatorAtStart, 41);
    EXPECT_EQ(contents->moves, journal.Contents().moves);
    ASSERT_EQ(contents->moves.size(), 2u);
    EXPECT_EQ(contents->moves[1].name, "100%\n\xD1\x8F.txt");
    EXPECT_EQ(contents->stop, journal.Contents().stop);
    EXPECT_TRUE(contents->committed);

    journal.Remove();
    // No journal file gives an empty result, not an error.
    EXPECT_FALSE(ReadImportJournal(log.folder.Path()));
}

// A last line without its line break counts as unwritten. In "cut move" the a.txt line is complete
// and kept while "move c.t" is dropped, which leaves one move. A move is announced before the
// rename, so a dropped record stands for a file that has not moved yet.
TEST(ImportJournal, ARecordCutByACrashIsAStepNeverTaken) {
    struct Case {
        const char* name;
        std::string text;
        std::size_t moves;
    };
    const std::string start = "traffic import journal 1\ngenerator 7\n";
    const Case cases[] = {
        {"empty file", "", 0},
        {"cut header", "traffic imp", 0},
        {"cut move", start + "move a.txt b.txt 1 2\nmove c.t", 1},
        {"cut committed", start + "move a.txt b.txt 1 2\ncommit", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogFolder log;
        TempFolder::Write(ImportJournalFileName(log.folder.Path()), c.text);
        auto contents = ReadImportJournal(log.folder.Path());
        // Even an empty file yields contents, unlike a journal that does not exist.
        ASSERT_TRUE(contents);
        EXPECT_EQ(contents->moves.size(), c.moves);
        EXPECT_FALSE(contents->committed);
    }
}

TEST(ImportJournal, ADamagedJournalIsRefusedAndKept) {
    const std::string start = "traffic import journal 1\n";
    // These lines all end in a line break, so none can pass as a cut record. They lack fields,
    // hold a negative generator, name a file outside the processed folder, or have a letter inside
    // a number.
    for (const std::string& text :
         {std::string("something else\n"), start + "move onlyone\n", start + "generator -1\n",
          start + "move a.txt ../b.txt 1 2\n", start + "move a.txt b.txt 1\n",
          start + "stop a.txt 1x r.txt\n"}) {
        SCOPED_TRACE(text);
        LogFolder log;
        const std::string journal = ImportJournalFileName(log.folder.Path());
        TempFolder::Write(journal, text);
        EXPECT_THROW(RecoverImport(log.folder.Path(), kNeverCommitted, "s"), EReadError);
        // The bytes must be unchanged, so that the evidence of what was moved is not lost.
        EXPECT_EQ(TempFolder::Read(journal), text);
    }
}

TEST(ImportJournal, ASecondJournalIsNotStartedOverAnUnfinishedOne) {
    LogFolder log;
    TImportJournal first(log.folder.Path(), 1);
    // The first journal has recorded nothing yet, but its file already exists and blocks the
    // second.
    EXPECT_THROW(TImportJournal(log.folder.Path(), 2), EOSError);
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
        // The block ends without RecordCommitted or Remove, which leaves the file behind as a
        // killed program would.
        TImportJournal journal(log.folder.Path(), 10);
        journal.RecordMove(MoveOf(log, "a.txt", "a(1).txt"));
        journal.RecordMove(MoveOf(log, "b.txt", "b(1).txt"));
        TImportMove neverMade = MoveOf(log, "c.txt", "c(1).txt");
        // The changed inode no longer fits the older c(1).txt, so recovery must not take that file
        // for the one announced here.
        ++neverMade.inode;
        journal.RecordMove(neverMade);
        // An uncommitted run returns b whole, so the remainder b(2).txt must not appear; it would
        // repeat lines already in b.
        journal.RecordStop({"b(1).txt", 1, "b(2).txt"});
    }
    std::int64_t asked = -1;
    TImportRecovery recovery = RecoverImport(
        log.folder.Path(),
        [&](std::int64_t generator) {
            asked = generator;
            return false;
        },
        "restored");
    EXPECT_EQ(asked, 10);
    EXPECT_FALSE(recovery.committed);
    // Only a and b went back; c had never left the log folder.
    EXPECT_EQ(recovery.files, 2);
    EXPECT_EQ(TempFolder::Read(log.Log("a.txt")), "a");
    EXPECT_EQ(TempFolder::Read(log.Log("b.txt")), "new b");
    // The name b.txt is taken by the new file, so the returning one gets the stamp before its
    // extension.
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
    // Either proof of a commit is enough alone: the mark in the journal, or the callback's answer
    // when the program died before writing that mark.
    for (const Case& c : {Case{"marked", true, false}, Case{"rows above the start", false, true}}) {
        SCOPED_TRACE(c.name);
        LogFolder log;
        TempFolder::Write(log.Processed("a(1).txt"), "line0\r\nline1\r\nline2");
        TImportJournalContents contents;
        contents.generatorAtStart = 5;
        contents.moves = {MoveOf(log, "a.txt", "a(1).txt")};
        // The offset counts bytes: "line0" and its line break take 5 + 2 = 7, so the remainder
        // starts at "line1".
        contents.stop = TImportStop{"a(1).txt", 7, "a(2).txt"};
        contents.committed = c.markedCommitted;
        auto rowsAbove = [&](std::int64_t) { return c.rowsAbove; };
        TImportRecovery recovery = FinishImportJournal(log.folder.Path(), contents, rowsAbove, "s");
        EXPECT_TRUE(recovery.committed);
        EXPECT_EQ(recovery.files, 1);
        EXPECT_EQ(TempFolder::Read(log.Log("a(2).txt")), "line1\r\nline2");
        // The processed file keeps its full text; the remainder is a copy of its tail.
        EXPECT_EQ(TempFolder::Read(log.Processed("a(1).txt")), "line0\r\nline1\r\nline2");
        // A second finish (killed before the journal went) writes nothing again.
        EXPECT_EQ(FinishImportJournal(log.folder.Path(), contents, rowsAbove, "s").files, 0);
        EXPECT_EQ(log.folder.Listing(), "a(2).txt;processed;");
    }
}

// The name has 247 + 4 = 251 bytes, within the common limit of 255, but "(restored)" adds 10 and
// makes 261. With both names unusable the file has to stay in the processed folder, and the
// journal with it, as the only record of where it belongs.
TEST(ImportJournal, AFileThatCannotGoBackKeepsTheJournal) {
    LogFolder log;
    // Its old name is taken, and the name with the stamp is longer than a name may be.
    const std::string name = std::string(247, 'x') + ".txt";
    TempFolder::Write(log.Processed("a(1).txt"), "a");
    TempFolder::Write(log.Log(name), "new");
    {
        TImportJournal journal(log.folder.Path(), 0);
        journal.RecordMove(MoveOf(log, name, "a(1).txt"));
    }
    EXPECT_THROW(RecoverImport(log.folder.Path(), kNeverCommitted, "restored"), EOSError);
    EXPECT_TRUE(std::filesystem::exists(ImportJournalFileName(log.folder.Path())));
    EXPECT_TRUE(std::filesystem::exists(log.Processed("a(1).txt")));

    // Once the old name is free, the kept journal lets a repeated recovery finish the move.
    std::filesystem::remove(log.Log(name));
    EXPECT_EQ(RecoverImport(log.folder.Path(), kNeverCommitted, "restored").files, 1);
    EXPECT_EQ(TempFolder::Read(log.Log(name)), "a");
}

} // namespace
