// The spool: what is written comes back in order across its buffer's edges, a record cut
// short is an error, the file has no name in the temporary folder, and the folder's or the
// disk's refusal is an error of its own.
#include "platform/core/SpoolFile.h"

#include <gtest/gtest.h>

#include "platform/core/FileStream.h"
#include "tests/platform/core/FileSizeLimit.h"
#include "tests/platform/core/TempFolder.h"

TEST(SpoolFile, GivesBackWhatWasWrittenInOrderAcrossItsBuffer) {
    TempFolder folder;
    TemporaryFolderSetTo temporary(folder.Path());
    TSpoolFile spool;
    // Texts of every length up to past the buffer's 64 KiB, each after a number.
    std::string letters(70000, 'x');
    for (std::size_t i = 0; i < letters.size(); ++i) {
        letters[i] = static_cast<char>('a' + i % 26);
    }
    for (int i = 0; i < 300; ++i) {
        spool.WriteInt(i - 150);
        spool.WriteText(std::string_view(letters).substr(0, static_cast<std::size_t>(i) * 233));
    }
    EXPECT_EQ(folder.Listing(), "") << "the spool has no name";
    spool.Rewind();
    for (int i = 0; i < 300; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(spool.ReadInt(), i - 150);
        ASSERT_EQ(spool.ReadText(), letters.substr(0, static_cast<std::size_t>(i) * 233));
    }
    char byte = 0;
    EXPECT_FALSE(spool.Read(&byte, 1)) << "the end";
    // A second reading starts again.
    spool.Rewind();
    EXPECT_EQ(spool.ReadInt(), -150);
}

TEST(SpoolFile, ARecordCutShortAndWritingWhileReadingAreErrors) {
    TSpoolFile spool;
    spool.WriteInt(10);
    spool.Write("abc", 3);
    spool.Rewind();
    EXPECT_THROW(spool.ReadText(), EReadError);
    spool.Rewind();
    EXPECT_THROW(spool.WriteInt(1), EWriteError);
    spool.Rewind();
    std::int32_t number = 0;
    ASSERT_TRUE(spool.Read(&number, sizeof number));
    char rest[4];
    EXPECT_THROW(spool.Read(rest, sizeof rest), EReadError);
}

TEST(SpoolFile, AFolderOrDiskThatRefusesIsAnError) {
    TempFolder folder;
    {
        TemporaryFolderSetTo missing(folder.File("missing"));
        EXPECT_THROW(TSpoolFile(), EFCreateError);
    }
    TemporaryFolderSetTo temporary(folder.Path());
    TSpoolFile spool;
    FileSizeLimit limit(100000);
    const std::string block(1 << 16, 'b');
    EXPECT_THROW(
        {
            for (int i = 0; i < 4; ++i) {
                spool.WriteText(block);
            }
            spool.Rewind();
        },
        EWriteError);
}
