// The file stream: the three modes, reading and writing through the stream routines,
// seeking and resizing, and failures that name the file and the system's reason.
#include "platform/core/FileStream.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <functional>

#include "platform/core/AnsiText.h"
#include "tests/platform/core/FileSizeLimit.h"
#include "tests/platform/core/TempFolder.h"

namespace {

// Gives each test a folder of its own and the name of a file in it that doesn't exist yet.
class FileStreamTest : public ::testing::Test {
protected:
    // Reads the whole file from the start whatever the position was, and leaves the position at
    // the end. ReadBuffer throws if fewer bytes come than Size() promised.
    std::string ReadAll(TFileStream& stream) {
        std::string bytes(static_cast<std::size_t>(stream.Size()), '\0');
        stream.SetPosition(0);
        stream.ReadBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
        return bytes;
    }

    TempFolder folder;
    // Declared after the folder because its initializer uses it; members are initialized in the
    // order of declaration.
    const std::string name = folder.File("report.qvp");
};

TEST_F(FileStreamTest, CreateWritesAndEmptiesAnExistingFile) {
    TempFolder::Write(name, "old contents that are longer");
    {
        TFileStream stream(name, fmCreate);
        EXPECT_EQ(stream.Size(), 0) << "emptied";
        // The length is given, so the zero byte in the middle counts as data: 3 + 1 + 3 = 7 bytes.
        stream.WriteBuffer("abc\0def", 7);
        EXPECT_EQ(stream.Position(), 7);
        EXPECT_EQ(ReadAll(stream), std::string("abc\0def", 7)) << "a created file is read too";
    }
    EXPECT_EQ(TempFolder::Read(name), std::string("abc\0def", 7));

    const std::string fresh = folder.File("new.qvp");
    TFileStream created(fresh, fmCreate);
    // The umask can only be read by setting it, so it is set to 0 and put back at once. It belongs
    // to the whole process.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    struct stat info {};
    ASSERT_EQ(::stat(fresh.c_str(), &info), 0);
    // The file is requested with 0666 and the system takes off the umask: 022 leaves 0644.
    EXPECT_EQ(info.st_mode & 0777, 0666u & ~mask);
}

// Read may return fewer bytes than asked for, but only at the end of the file; ReadBuffer treats
// the same shortage as an error.
TEST_F(FileStreamTest, ReadsInPiecesAndShortOnlyAtTheEnd) {
    std::string contents;
    for (int i = 0; i < 200000; ++i) {
        // The cast keeps the low 8 bits. As 7 and 256 share no factor, every byte value turns up
        // once in 256 steps, zero bytes included.
        contents += static_cast<char>(i * 7);
    }
    TempFolder::Write(name, contents);
    TFileStream stream(name, fmOpenRead);
    EXPECT_EQ(stream.Size(), 200000);
    std::string first(150000, '\0');
    EXPECT_EQ(stream.Read(first.data(), 150000), 150000);
    std::string rest(100000, '\0');
    // 200000 - 150000 leaves 50000 bytes for a request of 100000. At the end the next Read returns
    // 0 and doesn't throw.
    EXPECT_EQ(stream.Read(rest.data(), 100000), 50000);
    EXPECT_EQ(first + rest.substr(0, 50000), contents);
    EXPECT_EQ(stream.Read(rest.data(), 10), 0);
    // Two bytes are left from here, and four are demanded.
    stream.SetPosition(199998);
    char last[4];
    EXPECT_THROW(stream.ReadBuffer(last, 4), EReadError);
}

TEST_F(FileStreamTest, ReadWriteChangesInPlaceSeeksAndResizes) {
    TempFolder::Write(name, "0123456789");
    TFileStream stream(name, fmOpenReadWrite);
    // Three bytes before the end of ten is position 7; writing "XY" there replaces '7' and '8' and
    // moves the position to 9.
    EXPECT_EQ(stream.Seek(-3, soEnd), 7);
    stream.WriteBuffer("XY", 2);
    // 9 - 5 = 4, which shows that reading and writing share one position.
    EXPECT_EQ(stream.Seek(-5, soCurrent), 4);
    char four = 0;
    stream.ReadBuffer(&four, 1);
    EXPECT_EQ(four, '4');
    // Writing past the end leaves zeros in between.
    stream.SetPosition(12);
    stream.WriteBuffer("!", 1);
    // One byte written at position 12 makes the file 13 bytes long, with positions 10 and 11
    // filled with zeros.
    EXPECT_EQ(ReadAll(stream), std::string("0123456XY9\0\0!", 13));
    stream.SetPosition(5);
    // Cutting the file to 3 bytes leaves the position at 5, beyond the end. Growing it to 5 again
    // fills with zeros and doesn't bring back the old bytes '3' and '4'.
    stream.SetSize(3);
    EXPECT_EQ(stream.Size(), 3);
    EXPECT_EQ(stream.Position(), 5) << "the position stays";
    stream.SetSize(5);
    EXPECT_EQ(ReadAll(stream), std::string("012\0\0", 5));
    try {
        // Refused with EINVAL, and the file is unchanged afterwards.
        stream.Seek(-1, soBeginning);
        ADD_FAILURE() << "a negative position";
    } catch (const EFileStreamError& e) {
        EXPECT_EQ(e.ErrorCode(), EINVAL);
    }
    EXPECT_EQ(TempFolder::Read(name), std::string("012\0\0", 5));
}

TEST_F(FileStreamTest, FailuresNameTheFileAndTheSystemsReason) {
    // Neither the folder nor the file exists, so opening and creating both fail with ENOENT. The
    // Cyrillic letters make the conversion of the name in the message visible.
    const std::string missing = folder.File("нет/отчёт.qvp");
    // The name is shown as library text.
    const std::string shown = Utf8ToAnsi(missing);
    struct Case {
        const char* what;
        TFileMode mode;
        std::string fileName;
        int code;
        std::string text;
    };
    // The wording follows the mode: "create" for fmCreate and "open" for the other two. The last
    // row compares the folder's path unconverted, which fits as long as that path is plain ASCII.
    const Case cases[] = {
        {"open a missing file", fmOpenRead, missing, ENOENT,
         "Cannot open file \"" + shown + "\". " + std::strerror(ENOENT)},
        {"open a missing file for writing", fmOpenReadWrite, missing, ENOENT,
         "Cannot open file \"" + shown + "\". " + std::strerror(ENOENT)},
        {"create in a missing folder", fmCreate, missing, ENOENT,
         "Cannot create file \"" + shown + "\". " + std::strerror(ENOENT)},
        {"create over a folder", fmCreate, folder.Path(), EISDIR,
         "Cannot create file \"" + folder.Path() + "\". " + std::strerror(EISDIR)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            TFileStream stream(c.fileName, c.mode);
            ADD_FAILURE() << "opened";
        } catch (const EFileStreamError& e) {
            EXPECT_EQ(e.ErrorCode(), c.code);
            EXPECT_EQ(e.Message(), c.text);
            // Both exception types derive from EFileStreamError, so a caller may catch either the
            // precise one or the common one.
            EXPECT_EQ(dynamic_cast<const EFCreateError*>(&e) != nullptr, c.mode == fmCreate);
            EXPECT_EQ(dynamic_cast<const EFOpenError*>(&e) != nullptr, c.mode != fmCreate);
        }
    }

    TempFolder::Write(name, "read only");
    // Opening succeeds; only the write fails, with the EBADF the system gives for a descriptor
    // opened for reading.
    TFileStream reading(name, fmOpenRead);
    try {
        reading.WriteBuffer("x", 1);
        ADD_FAILURE() << "written";
    } catch (const EWriteError& e) {
        EXPECT_EQ(e.Message(), "Cannot write file \"" + name + "\". " + std::strerror(EBADF));
    }
    EXPECT_EQ(TempFolder::Read(name), "read only");
}

} // namespace

// A name already taken is an expected outcome and returns false; other failures throw. The listing
// shows that neither the successful nor the refused call leaves a second file behind.
TEST_F(FileStreamTest, CreateNewFileNeverReplacesAFileAndLeavesNoTemporary) {
    const std::string image = folder.File("htm0.jpg");
    ASSERT_TRUE(CreateNewFile(image, std::string("\xFF\xD8 new\0", 7)));
    EXPECT_EQ(TempFolder::Read(image), std::string("\xFF\xD8 new\0", 7));
    EXPECT_FALSE(CreateNewFile(image, "other")) << "the name is taken";
    EXPECT_EQ(TempFolder::Read(image), std::string("\xFF\xD8 new\0", 7));
    EXPECT_EQ(folder.Listing(), "htm0.jpg;");
}

TEST_F(FileStreamTest, CreateNewFileRemovesItsTemporaryWhenWritingFails) {
    const std::string image = folder.File("htm0.bmp");
    {
        // The system accepts the first 64 of the 1000 bytes and refuses the rest, so the failure
        // comes with a part already written. The inner scope lifts the limit again before the
        // checks.
        FileSizeLimit limit(64);
        EXPECT_THROW(CreateNewFile(image, std::string(1000, 'x')), EFCreateError);
    }
    EXPECT_EQ(folder.Listing(), "");
}

// Unlike CreateNewFile this takes over an existing name, but the old contents must stay until the
// new ones are complete.
TEST_F(FileStreamTest, ReplaceFileShowsTheOldFileOrTheWholeNewOne) {
    const std::string image = folder.File("sales_2.jpg");
    ReplaceFile(image, std::string("\xFF\xD8 first\0", 9));
    EXPECT_EQ(TempFolder::Read(image), std::string("\xFF\xD8 first\0", 9));
    ReplaceFile(image, "second");
    EXPECT_EQ(TempFolder::Read(image), "second") << "an existing file is replaced";
    {
        FileSizeLimit limit(64);
        // A failed write is reported as a failed creation, the type callers of both routines have
        // to catch.
        EXPECT_THROW(ReplaceFile(image, std::string(1000, 'x')), EFCreateError);
    }
    EXPECT_EQ(TempFolder::Read(image), "second") << "a failed write keeps the old file";
    EXPECT_EQ(folder.Listing(), "sales_2.jpg;");
}

TEST_F(FileStreamTest, FilesWrittenBesideANameNameItAndTheReasonWhenTheFolderIsMissing) {
    struct Case {
        const char* writer;
        // The lambdas give both writers one signature; the bool that CreateNewFile returns is
        // dropped, as only the exception matters here.
        std::function<void(const std::string&)> write;
    } cases[] = {
        {"CreateNewFile", [](const std::string& name) { CreateNewFile(name, "x"); }},
        {"ReplaceFile", [](const std::string& name) { ReplaceFile(name, "x"); }},
    };
    const std::string missing = folder.File("no/such/folder/sales_1.jpg");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.writer);
        try {
            c.write(missing);
            ADD_FAILURE() << "created in a folder that does not exist";
        } catch (const EFCreateError& e) {
            EXPECT_EQ(e.ErrorCode(), ENOENT);
            // The message has to name the file the caller asked for, not the temporary one that
            // couldn't be made.
            EXPECT_EQ(std::string(e.what()),
                      "Cannot create file \"" + missing + "\". " + std::strerror(ENOENT));
        }
        EXPECT_EQ(folder.Listing(), "");
    }
}

TEST_F(FileStreamTest, AnUnnamedFileIsWrittenAndReadAndLeavesNothingInItsFolder) {
    {
        // The name passed only picks the folder: no "report.rtf" appears there, neither while the
        // stream is open nor after it is closed.
        std::unique_ptr<TFileStream> unnamed =
            TFileStream::CreateUnnamed(folder.File("report.rtf"));
        unnamed->WriteBuffer("body of a document", 18);
        EXPECT_EQ(ReadAll(*unnamed), "body of a document");
        EXPECT_EQ(folder.Listing(), "") << "no name in the folder";
    }
    EXPECT_EQ(folder.Listing(), "");
    // Without a name there is no folder to take, so the choice falls to the system.
    std::unique_ptr<TFileStream> temporary = TFileStream::CreateUnnamed({});
    temporary->WriteBuffer("x", 1);
    EXPECT_EQ(temporary->Size(), 1) << "in the system's temporary folder";

    const std::string missing = folder.File("нет");
    try {
        TFileStream::CreateUnnamed(missing + "/report.rtf");
        ADD_FAILURE() << "made in a folder that does not exist";
    } catch (const EFCreateError& e) {
        EXPECT_EQ(e.ErrorCode(), ENOENT);
        // The message names the folder and not the file, since the file would never have had a
        // name.
        EXPECT_EQ(e.Message(), "Cannot create a file in \"" + Utf8ToAnsi(missing) + "\". " +
                                   std::strerror(ENOENT));
    }
}
