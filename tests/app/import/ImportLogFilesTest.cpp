/*
 * Checks the text file reader, the line counter and the log folder helpers against real files,
 * links, a FIFO and open descriptors. Tests that touch the disk build their own TempFolder, so
 * none relies on what another left behind. The reader tests hold ReadLine, Offset and
 * CountTextLines to one idea of where a line ends. The folder tests cover a log file's way:
 * listed, probed for being open, given a name that is free, and moved without replacing anything.
 * Failures come in two forms: EOSError from the reader, the listing and the name search, and a
 * return value from RenameNoReplace and MoveLogFile.
 */
#include "app/import/ImportLogFiles.h"

#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/core/Exceptions.h"
#include "platform/core/SafeFile.h"
#include "tests/support/import/ImportTestSupport.h"

namespace {

// Eof is asked before each ReadLine, so an empty file gives no lines at all, and a line end at the
// very end of the file does not add an empty line: "a\n" gives one line, "\n\n" gives two.
std::vector<std::string> ReadAll(const std::string& fileName) {
    std::vector<std::string> lines;
    TTextFileReader reader(fileName);
    std::string line;
    while (!reader.Eof()) {
        reader.ReadLine(line);
        lines.push_back(line);
    }
    return lines;
}

TEST(TextFileReader, LinesEndAtLfCrLfOrCr) {
    struct Case {
        std::string contents;
        std::vector<std::string> lines;
    };
    // Longer than the 65536-byte buffer that the cases with 65535 bytes aim at, so the line has to
    // be joined from more than one fill.
    const std::string longLine(100000, 'x');
    const Case cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\n", {"a"}},
        {"a\nb", {"a", "b"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\rb\r", {"a", "b"}},
        {"a\r\r\nb", {"a", "", "b"}},
        {"\n\n", {"", ""}},
        {"\r\n\r\n", {"", ""}},
        {"a\n\rb", {"a", "", "b"}},
        {longLine + "\r\n" + longLine, {longLine, longLine}},
        // The CR of a CR LF is the last byte of the first buffer.
        {std::string(65535, 'y') + "\r\nz", {std::string(65535, 'y'), "z"}},
        {std::string(65535, 'y') + "\rz", {std::string(65535, 'y'), "z"}},
    };
    for (const Case& c : cases) {
        // Only the first 12 bytes and the size are shown, which keeps a failure of the long cases
        // readable.
        SCOPED_TRACE(testing::PrintToString(c.contents.substr(0, 12)) + " of " +
                     std::to_string(c.contents.size()));
        TempFolder folder;
        std::string fileName = folder.File("f.txt");
        TempFolder::Write(fileName, c.contents);
        EXPECT_EQ(ReadAll(fileName), c.lines);
        // The counter must agree with the reader in each case, so a change to the line end rules
        // has to reach both.
        EXPECT_EQ(CountTextLines(fileName), static_cast<std::int64_t>(c.lines.size()));
        if (!c.lines.empty()) {
            // The rest after the first line, as a stop there leaves it, holds the other lines.
            TTextFileReader reader(fileName);
            std::string line;
            // After the first line Offset must stand behind its whole line end. For "a\r\nb\r\n"
            // that is 3, and the rest is "b\r\n"; an offset of 2 would leave "\nb\r\n" and add an
            // empty line.
            reader.ReadLine(line);
            const std::string rest = folder.File("rest.txt");
            TempFolder::Write(rest, c.contents.substr(static_cast<std::size_t>(reader.Offset())));
            EXPECT_EQ(ReadAll(rest), std::vector<std::string>(c.lines.begin() + 1, c.lines.end()));
        }
    }
}

TEST(TextFileReader, AMissingFileRaises) {
    TempFolder folder;
    // The constructor itself has to throw; neither Eof nor ReadLine is called here.
    EXPECT_THROW(TTextFileReader(folder.File("none.txt")), EOSError);
    EXPECT_THROW(CountTextLines(folder.File("none.txt")), EOSError);
}

TEST(TextFileReader, CountingDoesNotLoadTheFile) {
    TempFolder folder;
    std::string fileName = folder.File("big.txt");
    // 128 MiB of one sparse line: cheap on disk, plain to see if it were loaded.
    int fd = ::open(fileName.c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    // Growing the file this way leaves a hole that reads as zero bytes.
    ASSERT_EQ(::ftruncate(fd, 128L * 1024 * 1024), 0);
    // The line feed at offset 1024 ends a first line of 1024 zero bytes. The zero bytes after it
    // have no line end and still count as the second line.
    ASSERT_EQ(::pwrite(fd, "\n", 1, 1024), 1);
    ::close(fd);
    // ru_maxrss is the peak of the process and does not fall again, so the difference shows growth
    // beyond the earlier peak.
    rusage before{};
    ::getrusage(RUSAGE_SELF, &before);
    EXPECT_EQ(CountTextLines(fileName), 2);
    rusage after{};
    ::getrusage(RUSAGE_SELF, &after);
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 32 * 1024) << "peak resident size grew, KiB";
}

TEST(LogFiles, TheFolderListsItsTextEntriesInFileSystemOrderWithTheirKinds) {
    TempFolder folder;
    // Three of these must stay out of the list: "a.log", the hidden name, and "txt", which has no
    // dot. The extension matches in any case, and B.TXT sorts between a.txt and c.txt, where plain
    // byte order would put it first.
    for (const char* name : {"c.txt", "B.TXT", "a.txt", "a.log", ".hidden.txt", "d.Txt", "txt"}) {
        TempFolder::Write(folder.File(name), "x\n");
    }
    std::filesystem::create_directory(folder.File("e.txt"));
    std::filesystem::create_symlink("a.txt", folder.File("link.txt"));
    // A link is reported as a link whether its target is a file, a folder or missing, so the
    // listing must not fail on this one.
    std::filesystem::create_symlink("missing", folder.File("dangling.txt"));
    std::filesystem::create_symlink("e.txt", folder.File("f.txt"));
    // Opening a FIFO to read can block until a writer comes, so its kind has to be found without
    // opening it.
    ASSERT_EQ(::mkfifo(folder.File("pipe.txt").c_str(), 0600), 0);
    using Kind = TLogFileKind;
    EXPECT_EQ(ListLogFolder(folder.Path()),
              (std::vector<TLogFolderEntry>{{"a.txt", Kind::Regular},
                                            {"B.TXT", Kind::Regular},
                                            {"c.txt", Kind::Regular},
                                            {"d.Txt", Kind::Regular},
                                            {"dangling.txt", Kind::Link},
                                            {"e.txt", Kind::Folder},
                                            {"f.txt", Kind::Link},
                                            {"link.txt", Kind::Link},
                                            {"pipe.txt", Kind::Other}}));
    EXPECT_THROW(ListLogFolder(folder.File("none")), EOSError);
}

TEST(LogFiles, ProcessedNamesCarryTheTimeStamp) {
    TDateTime moment = EncodeDateTime(2026, 12, 10, 10, 15, 0, 0);
    EXPECT_EQ(ProcessedFileName("/logs/a.txt", moment), "/logs/processed/a(10-12-26 101500).txt");
    // Only the last extension is split off and its case is kept. The day comes before the month,
    // and the 600 milliseconds are dropped, not rounded up to 06.
    EXPECT_EQ(ProcessedFileName("/logs/x.y.TXT", EncodeDateTime(2011, 1, 2, 3, 4, 5, 600)),
              "/logs/processed/x.y(02-01-11 030405).TXT");
}

TEST(LogFiles, AFreeNameIsFoundAmongABoundedNumberOfCandidates) {
    TempFolder folder;
    EXPECT_EQ(FreeFileName(folder.Path(), "a.txt"), "a.txt");
    TempFolder::Write(folder.File("a.txt"), "");
    TempFolder::Write(folder.File("a 2.txt"), "");
    // Numbering starts at 2 and takes the first gap: "a.txt" and "a 2.txt" exist, so 3 is next.
    EXPECT_EQ(FreeFileName(folder.Path(), "a.txt"), "a 3.txt");
    for (int number = 3; number <= 999; ++number) {
        TempFolder::Write(folder.File("a " + std::to_string(number) + ".txt"), "");
    }
    // With the plain name and the numbers 2 to 999 all taken, the search gives up with an error.
    EXPECT_THROW(FreeFileName(folder.Path(), "a.txt"), EOSError);
    // The system would see the folder itself ("folder/") or another folder: never free,
    // so these were tried without end.
    for (const std::string& name : {std::string(), std::string("\0", 1), std::string("x\0.txt", 6),
                                    std::string("../a.txt")}) {
        SCOPED_TRACE(testing::PrintToString(name));
        EXPECT_THROW(FreeFileName(folder.Path(), name), EOSError);
    }
}

TEST(LogFiles, AFileOpenInAnotherProcessIsSeenByBothProbes) {
    TempFolder folder;
    std::string fileName = folder.File("today.txt");
    TempFolder::Write(fileName, "x\n");
    EXPECT_FALSE(FileOpenElsewhere(fileName));
    EXPECT_FALSE(FileOpenInAnyProcess(fileName));
    {
        // The holder keeps the file open until the end of this block, so the same probes must
        // answer differently inside and after it.
        FileHolder holder(fileName);
        EXPECT_TRUE(FileOpenElsewhere(fileName));
        EXPECT_TRUE(FileOpenInAnyProcess(fileName));
        // A file in use is refused through the return value, not an exception, and stays where it
        // was.
        EXPECT_FALSE(MoveLogFile(fileName, folder.File("moved.txt")));
        EXPECT_TRUE(std::filesystem::exists(fileName));
    }
    EXPECT_FALSE(FileOpenElsewhere(fileName));
    EXPECT_TRUE(MoveLogFile(fileName, folder.File("moved.txt")));
    EXPECT_EQ(TempFolder::Read(folder.File("moved.txt")), "x\n");
}

TEST(LogFiles, ADescriptorOfThisProcessCountsToo) {
    TempFolder folder;
    std::string fileName = folder.File("f.txt");
    TempFolder::Write(fileName, "x\n");
    int fd = ::open(fileName.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // Despite the name, a read-only descriptor of the calling process is enough, so a caller must
    // close its own before it relies on this probe.
    EXPECT_TRUE(FileOpenElsewhere(fileName));
    EXPECT_TRUE(FileOpenInAnyProcess(fileName));
    ::close(fd);
    EXPECT_FALSE(FileOpenElsewhere(fileName));
}

TEST(LogFiles, RenamingNeverReplacesATarget) {
    TempFolder folder;
    TempFolder::Write(folder.File("a"), "new");
    TempFolder::Write(folder.File("b"), "old");
    // The error number is the return value. MoveLogFile turns the same refusal into false, and
    // both files must keep their contents.
    EXPECT_EQ(RenameNoReplace(folder.File("a"), folder.File("b")), EEXIST);
    EXPECT_FALSE(MoveLogFile(folder.File("a"), folder.File("b")));
    EXPECT_EQ(TempFolder::Read(folder.File("b")), "old");
    EXPECT_EQ(TempFolder::Read(folder.File("a")), "new");
    EXPECT_EQ(RenameNoReplace(folder.File("a"), folder.File("c")), 0);
    EXPECT_EQ(TempFolder::Read(folder.File("c")), "new");
    EXPECT_EQ(RenameNoReplace(folder.File("missing"), folder.File("d")), ENOENT);
}

} // namespace
