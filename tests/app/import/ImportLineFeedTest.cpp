#include "app/import/ImportLineFeed.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/core/Exceptions.h"
#include "tests/platform/core/TempFolder.h"

namespace {

// A record line and a line of another kind, numbered.
std::string RecordLine(int n) {
    return "[2010-12-15 14:56:" + std::to_string(n % 60) + "] event=conn_close rule=r" +
           std::to_string(n) + " origsent=1 termsent=" + std::to_string(n);
}

std::string OtherLine(int n) {
    return "-- MARK " + std::to_string(n) + " --";
}

// The file of `count` lines, every third a record, ending as `lastEnd` says.
std::string Contents(int count, const std::string& lineEnd, const std::string& lastEnd) {
    std::string contents;
    for (int n = 0; n < count; ++n) {
        contents +=
            (n % 3 == 0 ? RecordLine(n) : OtherLine(n)) + (n + 1 < count ? lineEnd : lastEnd);
    }
    return contents;
}

int OpenForReading(const std::string& fileName) {
    const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    return fd;
}

TEST(ImportLineFeed, GivesEveryLineAsTheReaderReadsItWithRecordsParsed) {
    struct Case {
        const char* name;
        int lines;
        std::string lineEnd;
        std::string lastEnd;
    };
    // The feed reads ahead in batches of 256 lines: files that end inside a batch, at its
    // end, and a little after it.
    const Case cases[] = {
        {"empty", 0, "\n", ""},
        {"one line without its end", 1, "\n", ""},
        {"CR LF, inside the first batch", 7, "\r\n", "\r\n"},
        {"two whole batches", 512, "\n", "\n"},
        {"past two batches, the last line without its end", 600, "\r", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const std::string fileName = folder.File("f.txt");
        TempFolder::Write(fileName, Contents(c.lines, c.lineEnd, c.lastEnd));

        TTextFileReader reader(fileName);
        TImportLineFeed feed(OpenForReading(fileName), fileName);
        int given = 0;
        while (const TImportLine* line = feed.Next()) {
            ASSERT_FALSE(reader.Eof()) << "a line more than the file holds";
            std::string expected;
            reader.ReadLine(expected);
            EXPECT_EQ(line->offsetAfter, reader.Offset()) << "line " << given;
            EXPECT_EQ(line->record, given % 3 == 0) << "line " << given;
            if (line->record) {
                EXPECT_EQ(line->text, expected);
                EXPECT_EQ(line->values, ParseLogLine(expected));
            }
            ++given;
        }
        EXPECT_EQ(given, c.lines);
        EXPECT_EQ(feed.Next(), nullptr) << "the end stays the end";
    }
}

TEST(ImportLineFeed, AReadErrorComesAfterEveryWholeLineBeforeIt) {
    // A socket without blocking fails its read with EAGAIN once its data are taken: a file
    // that fails in its middle, after two and a half batches and a line cut short.
    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    const std::string contents = Contents(640, "\n", "\n") + "cut short";
    ASSERT_EQ(::write(ends[1], contents.data(), contents.size()),
              static_cast<ssize_t>(contents.size()));
    ASSERT_EQ(::fcntl(ends[0], F_SETFL, O_NONBLOCK), 0);

    TImportLineFeed feed(ends[0], "socket");
    int given = 0;
    std::int64_t offset = 0;
    try {
        while (const TImportLine* line = feed.Next()) {
            offset = line->offsetAfter;
            ++given;
        }
        ADD_FAILURE() << "the read error was not raised";
    } catch (const EOSError& e) {
        EXPECT_NE(std::string(e.what()).find("socket"), std::string::npos) << e.what();
    }
    EXPECT_EQ(given, 640);
    EXPECT_EQ(offset, static_cast<std::int64_t>(contents.size() - 9));
    EXPECT_EQ(feed.Next(), nullptr) << "after its error the feed has ended";
    ::close(ends[1]);
}

TEST(ImportLineFeed, ALargeFileLeftAfterItsFirstLineEndsTheReading) {
    TempFolder folder;
    const std::string fileName = folder.File("f.txt");
    TempFolder::Write(fileName, Contents(200000, "\n", "\n"));
    auto feed = std::make_unique<TImportLineFeed>(OpenForReading(fileName), fileName);
    const TImportLine* first = feed->Next();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->record);
    // The reading thread waits with its batches full; destroying the feed must end it.
    feed.reset();
}

} // namespace
