// The program with a log folder that the file system refuses: a name too long for it, and,
// through a preloaded shim, a folder the user may not search and a network share that is
// down. The program starts, its start-up recovery of the folder waits and the import window
// says why; an import of the folder says it too and changes nothing.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "tests/app/ProgramProcess.h"
#include "tests/support/TempDatabase.h"
#include "tests/support/import/ImportChildProcess.h"
#include "tests/support/import/LogDatabase.h"

namespace {

struct RefusedFolder {
    const char* name;
    // The error the shim gives every call on the folder; 0 for the real name too long.
    int error;
};

void PrintTo(const RefusedFolder& c, std::ostream* out) {
    *out << c.name;
}

class ProgramWithARefusedLogFolder : public ::testing::TestWithParam<RefusedFolder> {
protected:
    ProgramWithARefusedLogFolder() {
        if (GetParam().error == 0) {
            logFolder = outside.File(std::string(300, 'x')) + "/logs";
        } else {
            logFolder = outside.File("share");
            environment = {std::string("LD_PRELOAD=") + FAILING_FOLDER,
                           "TRAFFIC_FAILING_FOLDER=" + logFolder,
                           "TRAFFIC_FAILING_ERRNO=" + std::to_string(GetParam().error)};
        }
    }

    // The system's words for the folder's error.
    std::string Reason() const {
        return std::strerror(GetParam().error == 0 ? ENAMETOOLONG : GetParam().error);
    }

    TempDatabase database;
    TempFolder outside;
    std::string logFolder;
    std::vector<std::string> environment;
};

TEST_P(ProgramWithARefusedLogFolder, StartsAndItsImportWindowSaysWhyTheFolderWaits) {
    ProgramCopy copy;
    copy.Configure(database.Path(), logFolder);
    RunningProgram program(copy, "look", environment);
    ASSERT_TRUE(program.WaitForLine("main window")) << "the program started";
    EXPECT_TRUE(program.WaitForLine("memo: Папку " + logFolder +
                                    " не удалось прочитать: " + Reason() +
                                    ". Прерванная загрузка этой папки, если она была, будет "
                                    "завершена, когда папка станет доступна"));
    ASSERT_TRUE(program.WaitForLine("import window"));
    ::kill(program.Pid(), SIGTERM);
    EXPECT_EQ(program.WaitForExit(), 0);
}

TEST_P(ProgramWithARefusedLogFolder, AnImportOfTheFolderSaysWhyAndStoresNothing) {
    ImportChild import(database.Path(), logFolder, {.report = true, .environment = environment});
    EXPECT_EQ(import.Wait(), 1);
    const std::vector<std::string>& lines = import.Lines();
    EXPECT_NE(
        std::find(lines.begin(), lines.end(),
                  "Нет доступа к папке " + logFolder + ": " + Reason() + ", загрузка отменена"),
        lines.end())
        << testing::PrintToString(lines);
    EXPECT_TRUE(StoredNumbers(database.Path()).empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, ProgramWithARefusedLogFolder,
                         ::testing::Values(RefusedFolder{"NameTooLong", 0},
                                           RefusedFolder{"NoRightToSearch", EACCES},
                                           RefusedFolder{"ShareFailing", EIO},
                                           RefusedFolder{"ShareStale", ESTALE},
                                           RefusedFolder{"ShareHostDown", EHOSTDOWN}),
                         [](const ::testing::TestParamInfo<RefusedFolder>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
