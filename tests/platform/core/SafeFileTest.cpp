// Files made beside a name, for writers that give their work the name at the end: a file
// without a name until then (or, where the file system has none, one named beside it), what
// killed writers left there, and the mode of the file replaced.
#include "platform/core/SafeFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/core/Exceptions.h"
#include "tests/platform/core/EndedProcess.h"
#include "tests/platform/core/TempFolder.h"

// Both files exist at once, so the second call has to find another free name. The names extend the
// full target path, which keeps the files in its folder and so on its file system, where a rename
// can later give them the name.
TEST(FileBeside, EachCallMakesANewEmptyFileInTheSameFolder) {
    TempFolder folder;
    const std::string name = folder.File("report.xlsx");
    TempFolder::Write(name, "kept");
    std::string first;
    std::string second;
    TFileDescriptor a(CreateTempFileBeside(name, 0666, first));
    TFileDescriptor b(CreateTempFileBeside(name, 0666, second));
    EXPECT_GE(a.Get(), 0);
    EXPECT_GE(b.Get(), 0);
    EXPECT_NE(first, second);
    for (const std::string& made : {first, second}) {
        SCOPED_TRACE(made);
        EXPECT_EQ(made.rfind(name + ".", 0), 0U);
        EXPECT_EQ(made.substr(made.size() - 4), ".tmp");
        EXPECT_EQ(std::filesystem::file_size(made), 0U);
    }
    // Writing by descriptor and reading by name shows that the two returned values belong to the
    // same file, while the report itself stays as it was.
    EXPECT_EQ(::write(a.Get(), "x", 1), 1);
    EXPECT_EQ(TempFolder::Read(first), "x");
    EXPECT_EQ(TempFolder::Read(name), "kept");
}

// The class and the functions report the same failure differently: the constructor throws with the
// system's error code and text, while the functions return -1 and leave the cause in errno.
TEST(FileBeside, AFolderThatIsNotThereIsReported) {
    TempFolder folder;
    const std::string name = folder.File("missing/report.xlsx");
    try {
        TPendingFile file(name);
        FAIL() << "made a file for " << name;
    } catch (const EOSError& e) {
        EXPECT_EQ(e.Message(), "Cannot create file \"" + name + "\". " + std::strerror(ENOENT));
        EXPECT_EQ(e.ErrorCode(), ENOENT);
    }
    std::string made;
    EXPECT_EQ(CreateTempFileBeside(name, 0666, made), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(OpenUnnamedFileBeside(name), -1);
    EXPECT_EQ(errno, ENOENT);
    // The missing folder was not created along the way either.
    EXPECT_EQ(folder.Listing(), "");
}

// A temporary name has the form report.csv.<process id>.<number>.tmp. The id tells whether the
// writer still runs: leftovers of an ended process are removed, while those of a running one may
// still be in use and have to stay.
TEST(FileBeside, WhatEndedWritersOfTheNameLeftGoesWithTheNextFileAndNothingElse) {
    // A file written alone lists the folder for itself; one of many written into a folder
    // listed once finds the same in that listing, also after another file was written.
    struct Writer {
        const char* name;
        std::function<void(const std::string& folder)> write;
        // Another file this writer leaves in the folder, to be expected in the listing, or null.
        const char* alsoMade;
    };
    const Writer writers[] = {
        {"alone",
         [](const std::string& folder) { WriteFileAtomically(folder + "/report.csv", "new"); },
         nullptr},
        {"one of many",
         [](const std::string& folder) {
             TStaleTempNames stale(folder);
             TPendingFile first(folder + "/first.csv", stale);
             ASSERT_EQ(first.Create(), 0);
             TPendingFile file(folder + "/report.csv", stale);
             ASSERT_EQ(WriteFully(file.Descriptor(), "new", 3), 0);
             ASSERT_EQ(file.Replace(), 0);
         },
         "first.csv"},
    };
    const std::string ended = std::to_string(EndedProcessId());
    // The parent process stands for another writer that is still at work.
    const std::string running = std::to_string(::getppid());
    const std::string own = std::to_string(::getpid());
    struct Left {
        std::string name;
        // Made as a folder with a file inside, so removing it takes more than deleting an empty
        // folder.
        bool folder;
        bool stays;
    };
    // Each entry that stays misses the pattern in some way: a running owner, another report's
    // name, the ending .set, letters in place of the process id, no number, or no report name at
    // all.
    const Left left[] = {
        {"report.csv." + ended + ".0.tmp", false, false},
        {"report.csv." + ended + ".3.tmp", true, false},
        {"report.csv." + running + ".0.tmp", false, true},
        {"report.csv." + own + ".99.tmp", false, true},
        {"other.csv." + ended + ".0.tmp", false, true},
        {"report.csv." + ended + ".1.set", true, true},
        {"report.csv.x.0.tmp", false, true},
        {"report.csv." + ended + ".tmp", false, true},
        {"." + ended + ".0.tmp", false, true},
    };
    for (const Writer& writer : writers) {
        SCOPED_TRACE(writer.name);
        // Each writer needs the leftovers made anew, since the one before has removed some of
        // them.
        TempFolder folder;
        for (const Left& l : left) {
            if (l.folder) {
                std::filesystem::create_directory(folder.File(l.name));
                TempFolder::Write(folder.File(l.name + "/page_1.jpg"), "page");
            } else {
                TempFolder::Write(folder.File(l.name), "left");
            }
        }
        writer.write(folder.Path());
        std::vector<std::string> expected = {"report.csv"};
        if (writer.alsoMade != nullptr) {
            expected.push_back(writer.alsoMade);
        }
        for (const Left& l : left) {
            if (l.stays) {
                expected.push_back(l.name);
            }
        }
        // Sorted, with a semicolon after each name, to match the form in which Listing() returns
        // the folder.
        std::sort(expected.begin(), expected.end());
        std::string listing;
        for (const std::string& each : expected) {
            listing += each + ";";
        }
        EXPECT_EQ(folder.Listing(), listing);
        EXPECT_EQ(TempFolder::Read(folder.File("report.csv")), "new");
    }
}

// A replacement is a new file, so the old file's mode has to be carried over to it. The temporary
// file is held to that mode too, or the text of a private report could be read by others while it
// is written.
TEST(FileBeside, AReplacedFileKeepsItsModeAndItsTemporaryFileIsNoMoreReadableThanIt) {
    struct Writer {
        const char* name;
        std::function<void(const std::string& fileName)> write;
    };
    const Writer writers[] = {
        {"atomically", [](const std::string& f) { WriteFileAtomically(f, "new"); }},
        {"by a pending file",
         [](const std::string& f) {
             TPendingFile file(f);
             ASSERT_EQ(WriteFully(file.Descriptor(), "new", 3), 0);
             ASSERT_EQ(file.Replace(), 0);
         }},
    };
    for (const Writer& writer : writers) {
        // 0444 shows that a read-only file can be replaced, since taking over a name needs write
        // permission on the folder, not on the file. 0666 shows that the usual umask does not cut
        // the mode carried over.
        for (mode_t mode : {0600, 0640, 0444, 0666}) {
            SCOPED_TRACE(std::string(writer.name) + ", mode " + std::to_string(mode));
            TempFolder folder;
            const std::string name = folder.File("report.rtf");
            TempFolder::Write(name, "old");
            ASSERT_EQ(::chmod(name.c_str(), mode), 0);
            writer.write(name);
            EXPECT_EQ(TempFolder::Read(name), "new");
            struct stat written {};
            ASSERT_EQ(::stat(name.c_str(), &written), 0);
            EXPECT_EQ(written.st_mode & 07777, mode);
            EXPECT_EQ(folder.Listing(), "report.rtf;");

            std::string temporary;
            // Asks for 0666 but gets the existing file's mode, plus read and write for the owner
            // so that the file can be filled: 0444 gives 0644, while 0640 stays 0640.
            TFileDescriptor file(CreateTempFileBeside(name, 0666, temporary));
            ASSERT_EQ(::fstat(file.Get(), &written), 0);
            EXPECT_EQ(written.st_mode & 0777, mode | S_IRUSR | S_IWUSR);
            ::unlink(temporary.c_str());
        }
    }
    TempFolder folder;
    const std::string fresh = folder.File("new.rtf");
    // The umask belongs to the whole process, so it is set to a known value for one call and put
    // back before the assertions, which could leave the test early. 0666 less 022 is 0644.
    const mode_t mask = ::umask(022);
    WriteFileAtomically(fresh, "new");
    ::umask(mask);
    struct stat written {};
    ASSERT_EQ(::stat(fresh.c_str(), &written), 0);
    EXPECT_EQ(written.st_mode & 07777, 0644U) << "a new file: the default less the umask";
}

namespace {

// Whether the file system of `folder` makes files without a name (O_TMPFILE).
bool UnnamedFilesIn(const std::string& folder) {
    // Tries it rather than asking for the file system's type. The probe has no name, so nothing is
    // left in the folder once its descriptor is closed.
    TFileDescriptor probe(::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    return probe.Get() >= 0;
}

} // namespace

// Covers the three ways a pending file can end. Replace takes the name whether or not it is in
// use; Create takes only a free name and otherwise returns EEXIST, leaving the earlier file alone;
// a file destroyed without either disappears.
TEST(PendingFile, HasNoNameUntilItTakesOneAndLeavesNothingElse) {
    enum TEnd { kReplace, kCreate, kDrop };
    struct Case {
        const char* what;
        bool earlier;
        TEnd end;
        int result;
        // What the name holds afterwards, or null when the folder has to be empty.
        const char* contents;
    } cases[] = {
        {"replacing an earlier file", true, kReplace, 0, "new"},
        {"replacing under a new name", false, kReplace, 0, "new"},
        {"created under a free name", false, kCreate, 0, "new"},
        {"created under a taken name", true, kCreate, EEXIST, "earlier"},
        {"dropped beside an earlier file", true, kDrop, 0, "earlier"},
        {"dropped", false, kDrop, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        const std::string name = folder.File("report.htm");
        if (c.earlier) {
            TempFolder::Write(name, "earlier");
        }
        const std::string before = folder.Listing();
        {
            // Lives in a block of its own, so its destructor has run and cleaned up before the
            // folder is checked below.
            TPendingFile file(name);
            ASSERT_EQ(WriteFully(file.Descriptor(), "new", 3), 0);
            if (UnnamedFilesIn(folder.Path())) {
                EXPECT_EQ(folder.Listing(), before) << "nothing named while it is written";
            } else {
                // The file system's way: one name of this process's beside the file.
                std::size_t temporary = 0;
                for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
                    // The comparison counts as 1 for a temporary name that carries this process's
                    // id, so the sum is the number of such names.
                    temporary += TempNameOwner(entry.path().filename().string(), "report.htm",
                                               ".tmp") == ::getpid();
                }
                EXPECT_EQ(temporary, 1U);
            }
            // A kDrop case calls neither method and leaves the end to the destructor.
            if (c.end == kReplace) {
                EXPECT_EQ(file.Replace(), c.result);
            } else if (c.end == kCreate) {
                EXPECT_EQ(file.Create(), c.result);
            }
        }
        if (c.contents == nullptr) {
            EXPECT_EQ(folder.Listing(), "");
        } else {
            EXPECT_EQ(folder.Listing(), "report.htm;");
            EXPECT_EQ(TempFolder::Read(name), c.contents);
        }
    }
}

// If the link itself were replaced, it would turn into a plain file and the file it names would
// keep its old text. So the link is followed first, and the temporary file, the removal of
// leftovers and the mode all go by the folder and file it leads to.
TEST(PendingFile, ANameThatIsASymbolicLinkStaysOneAndTheFileItNamesIsReplacedWhereItLies) {
    const std::string ended = std::to_string(EndedProcessId());
    struct Case {
        const char* what;
        // The link's target, given the folder of the file it names ("" for a loop), and
        // whether a second link stands between them.
        std::function<std::string(const TempFolder& elsewhere)> target;
        bool between;
        bool earlier;
    };
    const Case cases[] = {
        {"absolute", [](const TempFolder& e) { return e.File("real.rtf"); }, false, true},
        {"relative",
         [](const TempFolder& e) {
             // A relative target is resolved from the link's own folder: one level up, then into
             // the other folder by its name. This works because both temporary folders have the
             // same parent.
             return "../" + std::filesystem::path(e.Path()).filename().string() + "/real.rtf";
         },
         false, true},
        {"through a second link", [](const TempFolder& e) { return e.File("real.rtf"); }, true,
         true},
        {"to a file not there yet", [](const TempFolder& e) { return e.File("real.rtf"); }, false,
         false},
    };
    const bool oneOfMany[] = {false, true};
    for (const Case& c : cases) {
        for (const bool many : oneOfMany) {
            SCOPED_TRACE(std::string(c.what) + (many ? ", one of many" : ", alone"));
            TempFolder folder;
            TempFolder elsewhere;
            const std::string real = elsewhere.File("real.rtf");
            if (c.earlier) {
                TempFolder::Write(real, "earlier");
                ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
            }
            // What a killed writer of the file left beside it.
            TempFolder::Write(elsewhere.File("real.rtf." + ended + ".0.tmp"), "left");
            const std::string target = c.target(elsewhere);
            const std::string name = folder.File("report.rtf");
            if (c.between) {
                std::filesystem::create_symlink(target, folder.File("middle.rtf"));
                // The chain is report.rtf to middle.rtf to the real file, so following one link is
                // not enough.
                std::filesystem::create_symlink("middle.rtf", name);
            } else {
                std::filesystem::create_symlink(target, name);
            }
            {
                // This is given the link's folder, while the leftover lies in the other one; it
                // has to be removed all the same.
                TStaleTempNames stale(folder.Path());
                std::unique_ptr<TPendingFile> file =
                    many ? std::make_unique<TPendingFile>(name, stale)
                         : std::make_unique<TPendingFile>(name);
                ASSERT_EQ(WriteFully(file->Descriptor(), "new", 3), 0);
                EXPECT_EQ(folder.Listing(), c.between ? "middle.rtf;report.rtf;" : "report.rtf;")
                    << "written where the file lies";
                ASSERT_EQ(file->Replace(), 0);
            }
            EXPECT_TRUE(std::filesystem::is_symlink(name));
            // read_symlink returns the stored target without following it, so a link that was made
            // anew with another target would show here.
            EXPECT_EQ(std::filesystem::read_symlink(name), c.between ? "middle.rtf" : target);
            EXPECT_EQ(folder.Listing(), c.between ? "middle.rtf;report.rtf;" : "report.rtf;");
            EXPECT_EQ(elsewhere.Listing(), "real.rtf;");
            EXPECT_EQ(TempFolder::Read(real), "new");
            struct stat written {};
            ASSERT_EQ(::stat(real.c_str(), &written), 0);
            // Without an earlier file there is no mode to carry over, so nothing is checked then.
            if (c.earlier) {
                EXPECT_EQ(written.st_mode & 07777, 0640U) << "the mode of the file replaced";
            }
        }
    }

    TempFolder folder;
    const std::string loop = folder.File("loop.rtf");
    // A link to itself leads to no file, and the system gives up on it with ELOOP. The constructor
    // has to pass that on with the link's own name in the message.
    std::filesystem::create_symlink("loop.rtf", loop);
    try {
        TPendingFile file(loop);
        // ADD_FAILURE does not leave the test as FAIL would, so the listing below is still
        // checked.
        ADD_FAILURE() << "a file for a link to itself";
    } catch (const EOSError& e) {
        EXPECT_EQ(e.ErrorCode(), ELOOP);
        EXPECT_EQ(e.Message(), "Cannot create file \"" + loop + "\". " + std::strerror(ELOOP));
    }
    EXPECT_EQ(folder.Listing(), "loop.rtf;");
}
