// File names taken apart and changed, folder creation, and the program's own path.
#include "platform/core/FileNames.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/core/Exceptions.h"
#include "tests/platform/core/TempFolder.h"

namespace {

// One path and what the name routines take from it. For "/x/archive.tar.gz" the folder is "/x",
// the path "/x/", the extension ".gz" and the base name "archive.tar".
struct NameCase {
    const char* name;
    const char* dir;
    const char* path;
    const char* fileName;
    const char* ext;
    const char* baseName;
    const char* changed; // ChangeFileExt(name, ".INI")
};

// Two rules hold in each row: path plus file name gives the whole name back, and base name plus
// extension gives the file name. The folder is the path without its last "/", except for the root,
// where both are "/".
TEST(FileNames, TakenApartAsThePlatformDoes) {
    const NameCase cases[] = {
        {"/logs/a.txt", "/logs", "/logs/", "a.txt", ".txt", "a", "/logs/a.INI"},
        {"/a.txt", "/", "/", "a.txt", ".txt", "a", "/a.INI"},
        {"a.txt", "", "", "a.txt", ".txt", "a", "a.INI"},
        {"/opt/traffic/traffic", "/opt/traffic", "/opt/traffic/", "traffic", "", "traffic",
         "/opt/traffic/traffic.INI"},
        {"/x/archive.tar.gz", "/x", "/x/", "archive.tar.gz", ".gz", "archive.tar",
         "/x/archive.tar.INI"},
        // A leading dot starts a hidden name, no extension.
        {"/home/u/.profile", "/home/u", "/home/u/", ".profile", "", ".profile",
         "/home/u/.profile.INI"},
        {"/x.d/name", "/x.d", "/x.d/", "name", "", "name", "/x.d/name.INI"},
        {"/data/folder/", "/data/folder", "/data/folder/", "", "", "", "/data/folder/.INI"},
        // Bytes of another code page pass unchanged.
        {"/\xf2\xf0\xe0\xf4\xe8\xea/\xeb\xee\xe3.txt", "/\xf2\xf0\xe0\xf4\xe8\xea",
         "/\xf2\xf0\xe0\xf4\xe8\xea/", "\xeb\xee\xe3.txt", ".txt", "\xeb\xee\xe3",
         "/\xf2\xf0\xe0\xf4\xe8\xea/\xeb\xee\xe3.INI"},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ExtractFileDir(c.name), c.dir);
        EXPECT_EQ(ExtractFilePath(c.name), c.path);
        EXPECT_EQ(ExtractFileName(c.name), c.fileName);
        EXPECT_EQ(ExtractFileExt(c.name), c.ext);
        EXPECT_EQ(ExtractFileBaseName(c.name), c.baseName);
        // Only the last extension is replaced, and a name without one gets the new one appended,
        // even after a closing "/".
        EXPECT_EQ(ChangeFileExt(c.name, ".INI"), c.changed);
    }
}

TEST(FileNames, ForceDirectoriesMakesEveryMissingFolderWithItsMode) {
    TempFolder folder;
    const std::string deep = folder.File("a/b/c");
    ForceDirectories(deep, 0700);
    ForceDirectories(deep + "/", 0700); // there already, a trailing "/" included
    // The folders made on the way get the mode too, not just the last one.
    for (const std::string& made : {folder.File("a"), folder.File("a/b"), deep}) {
        SCOPED_TRACE(made);
        struct stat info {};
        ASSERT_EQ(::stat(made.c_str(), &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        // 0700 has owner bits only, so a usual umask such as 022 takes nothing off it.
        EXPECT_EQ(info.st_mode & 0777, 0700u);
    }

    TempFolder::Write(folder.File("file"), "x");
    try {
        ForceDirectories(folder.File("file/sub"));
        ADD_FAILURE() << "a file stands in the way";
    } catch (const EOSError& e) {
        // The error names the whole folder asked for, though it is "file", one level up, that
        // stands in the way.
        EXPECT_EQ(e.ErrorCode(), ENOTDIR);
        EXPECT_EQ(e.Message(), "Cannot create folder \"" + folder.File("file/sub") + "\"");
    }
    // mkdir itself reports EEXIST for a file of that name; callers are to see ENOTDIR here as
    // well.
    try {
        ForceDirectories(folder.File("file"));
        ADD_FAILURE() << "a file is no folder";
    } catch (const EOSError& e) {
        EXPECT_EQ(e.ErrorCode(), ENOTDIR);
    }
}

TEST(FileNames, TheProgramFileIsTheRunningExecutable) {
    const std::string& program = ProgramFileName();
    EXPECT_EQ(program, std::filesystem::canonical("/proc/self/exe").string());
    // This ties the test to the name of its own executable, so renaming the build target breaks
    // it.
    EXPECT_EQ(ExtractFileName(program), "test_platform_core");
    EXPECT_EQ(ProgramDir(),
              std::filesystem::canonical("/proc/self/exe").parent_path().string() + "/");
}

} // namespace
