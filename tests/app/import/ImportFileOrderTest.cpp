// The order of a run's file calls, which the kill trials cannot see (a killed process keeps
// the page cache; a power loss does not): the run's renames must be on disk before its
// commit, or a committed run could find its files back in the log folder after the loss.
#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>

#include "tests/support/TempDatabase.h"
#include "tests/support/import/ImportChildProcess.h"

namespace {

std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

TEST(ImportFileOrder, EveryMoveOfARunIsOnDiskBeforeItsCommit) {
    TempDatabase database;
    TempFolder folder;
    WriteNumberedFolder(folder, 3, 50);
    TempFolder watched;
    const std::string record = watched.File("calls");
    ASSERT_EQ(ImportChild(database.Path(), folder.Path(), {.environment = FileCallWatcher(record)})
                  .Wait(),
              0);

    const std::vector<std::string> calls = LinesOf(TempFolder::Read(record));
    const auto commit = std::find(calls.begin(), calls.end(), "commit");
    ASSERT_NE(commit, calls.end()) << "the watcher saw no commit";
    // The run's moves: each log file into processed/.
    auto lastMove = calls.end();
    int moves = 0;
    for (auto call = calls.begin(); call != calls.end(); ++call) {
        if (call->starts_with("rename " + folder.Path() + "/log") &&
            call->find(" " + folder.Path() + "/processed/log") != std::string::npos) {
            ++moves;
            lastMove = call;
        }
    }
    ASSERT_EQ(moves, 3) << testing::PrintToString(calls);
    ASSERT_LT(lastMove, commit);
    // Flushed after the last of them and before the commit: the log folder, which lost the
    // names, and processed/, which got them.
    const std::string logFolder = std::filesystem::canonical(folder.Path()).string();
    for (const std::string& synced : {logFolder, logFolder + "/processed"}) {
        EXPECT_NE(std::find(lastMove, commit, "fsync " + synced), commit)
            << synced << " not flushed between the last move and the commit:\n"
            << testing::PrintToString(std::vector<std::string>(lastMove, commit + 1));
    }
}

} // namespace
