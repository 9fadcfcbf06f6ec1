// Files made beside a name, for writers that rename their work over it at the end.
#include "platform/core/SafeFile.h"

#include <cerrno>
#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/core/Exceptions.h"
#include "tests/platform/core/TempFolder.h"

TEST(FileBeside, EachCallMakesANewEmptyFileInTheSameFolder) {
    TempFolder folder;
    const std::string name = folder.File("report.xlsx");
    TempFolder::Write(name, "kept");
    std::string first;
    std::string second;
    TFileDescriptor a(CreateFileBeside(name, first));
    TFileDescriptor b(CreateFileBeside(name, second));
    EXPECT_GE(a.Get(), 0);
    EXPECT_GE(b.Get(), 0);
    EXPECT_NE(first, second);
    for (const std::string& made : {first, second}) {
        SCOPED_TRACE(made);
        EXPECT_EQ(made.rfind(name + ".", 0), 0U);
        EXPECT_EQ(made.substr(made.size() - 4), ".tmp");
        EXPECT_EQ(std::filesystem::file_size(made), 0U);
    }
    EXPECT_EQ(::write(a.Get(), "x", 1), 1);
    EXPECT_EQ(TempFolder::Read(first), "x");
    EXPECT_EQ(TempFolder::Read(name), "kept");
}

TEST(FileBeside, AFolderThatIsNotThereIsReported) {
    TempFolder folder;
    const std::string name = folder.File("missing/report.xlsx");
    std::string made;
    try {
        CreateFileBeside(name, made);
        FAIL() << "made " << made;
    } catch (const EOSError& e) {
        EXPECT_EQ(e.Message(), "Cannot create file \"" + name + "\"");
        EXPECT_EQ(e.ErrorCode(), ENOENT);
    }
    EXPECT_EQ(folder.Listing(), "");
}
