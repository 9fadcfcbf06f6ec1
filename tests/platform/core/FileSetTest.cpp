// A set of files put in place of the old set together: replaced whole, modes kept, and a
// writer killed at any moment leaves files of one set only, which the next writer of the
// name makes whole.
#include "platform/core/FileSet.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/core/FileStream.h"
#include "tests/platform/core/TempFolder.h"

namespace {

// The name of one page in the test folder: Page(3) is "page_3.jpg".
std::string Page(int number) {
    return "page_" + std::to_string(number) + ".jpg";
}

// The names of pages 1 to count; a count of 0 gives an empty list, which WriteSet passes on when
// there is no old set.
std::vector<std::string> Pages(int count) {
    std::vector<std::string> names;
    for (int number = 1; number <= count; ++number) {
        names.push_back(Page(number));
    }
    return names;
}

// Writes `count` pages reading "<generation> <number>" as one set in place of `old` pages.
void WriteSet(const std::string& anchor, const std::string& generation, int count, int old) {
    // The anchor is only a name the set is kept under: the pages land in its folder, and no file
    // of the anchor's own name is made.
    TFileSetWriter set(anchor);
    for (int number = 1; number <= count; ++number) {
        set.Add(Page(number), generation + " " + std::to_string(number));
    }
    // Commit is told the names of the old set, so that it can remove those the new set doesn't
    // replace. With 3 new pages and 5 old ones, pages 4 and 5 go.
    set.Commit(Pages(old));
}

// Permission bits including set-id and sticky, or 0 when the file can't be examined.
mode_t ModeOf(const std::string& fileName) {
    struct stat info {};
    return ::stat(fileName.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

TEST(FileSet, ANewSetTakesThePlaceOfTheOldOneWholeAndKeepsTheModesOfThePagesItReplaces) {
    TempFolder folder;
    const std::string anchor = folder.File("page.jpg");
    WriteSet(anchor, "old", 5, 0);
    // Two different modes on two pages, so that a mode carried over to the wrong page would show.
    ASSERT_EQ(::chmod(folder.File(Page(1)).c_str(), 0600), 0);
    ASSERT_EQ(::chmod(folder.File(Page(2)).c_str(), 0640), 0);
    // This file bears the anchor's name but belongs to neither set, so it has to survive the
    // commit.
    TempFolder::Write(folder.File("page.jpg"), "the user's own");
    // Page 3 keeps the mode the writer gave it, which serves as the measure for a page nobody has
    // changed.
    const mode_t fresh = ModeOf(folder.File(Page(3)));

    WriteSet(anchor, "new", 3, 5);
    EXPECT_EQ(folder.Listing(), "page.jpg;page_1.jpg;page_2.jpg;page_3.jpg;");
    for (int number = 1; number <= 3; ++number) {
        EXPECT_EQ(TempFolder::Read(folder.File(Page(number))), "new " + std::to_string(number));
    }
    EXPECT_EQ(ModeOf(folder.File(Page(1))), 0600U);
    EXPECT_EQ(ModeOf(folder.File(Page(2))), 0640U);
    EXPECT_EQ(ModeOf(folder.File(Page(3))), fresh);
    EXPECT_EQ(TempFolder::Read(folder.File("page.jpg")), "the user's own");

    // A set without files changes nothing; one not committed leaves nothing.
    WriteSet(anchor, "none", 0, 3);
    {
        TFileSetWriter dropped(anchor);
        dropped.Add(Page(1), "dropped");
    }
    EXPECT_EQ(folder.Listing(), "page.jpg;page_1.jpg;page_2.jpg;page_3.jpg;");
    EXPECT_EQ(TempFolder::Read(folder.File(Page(1))), "new 1");
}

// The constructor already fails, before a page is added, so a caller learns of an unusable folder
// before it has produced the contents.
TEST(FileSet, AFolderThatTakesNoSetIsReportedByTheAnchorsName) {
    TempFolder folder;
    const std::string anchor = folder.File("missing/page.jpg");
    try {
        TFileSetWriter set(anchor);
        FAIL() << "a set in a folder that is not there";
    } catch (const EFCreateError& e) {
        EXPECT_EQ(e.ErrorCode(), ENOENT);
        // The message carries the anchor, the name the caller knows, and not that of some working
        // file.
        EXPECT_EQ(e.Message(), "Cannot create file \"" + anchor + "\". " + std::strerror(ENOENT));
    }
    EXPECT_EQ(folder.Listing(), "");
}

// The generation of each page in the folder ("old", "new"), by its contents.
std::map<int, std::string> Generations(const TempFolder& folder, int most) {
    std::map<int, std::string> found;
    for (int number = 1; number <= most; ++number) {
        const std::string fileName = folder.File(Page(number));
        if (std::filesystem::exists(fileName)) {
            const std::string text = TempFolder::Read(fileName);
            // "new 7" gives "new", the text before the blank.
            found[number] = text.substr(0, text.find(' '));
            // Comparing the whole text also catches a page cut short or one holding another page's
            // contents, which the generation alone would miss.
            EXPECT_EQ(text, found[number] + " " + std::to_string(number));
        }
    }
    return found;
}

// Each run forks a writer, kills it after a random delay, and looks at the folder twice: as the
// killed writer left it, and after a new writer has been opened on the same anchor. At the first
// look some pages may be missing but sets must not be mixed; at the second one set must be
// complete.
TEST(FileSet, WhereverItsWriterIsKilledTheFolderHoldsPagesOfOneSetAndTheNextWriterMakesItWhole) {
    // Many old pages: most kills then fall while the sets change places.
    constexpr int kOld = 400;
    // The size differs from kOld, so the number of pages alone tells the sets apart. A finished
    // change replaces 59 pages and removes the other 341.
    constexpr int kNew = 59;
    constexpr int kRuns = 40;
    // The child must not return from here, or it would run the rest of the test alongside the
    // parent; _exit also skips the exit handlers it inherited.
    const auto writeInChild = [](const std::string& anchor) {
        const pid_t child = ::fork();
        if (child == 0) {
            WriteSet(anchor, "new", kNew, kOld);
            ::_exit(0);
        }
        return child;
    };
    // A run to the end shows how long one takes.
    std::chrono::steady_clock::duration whole;
    {
        TempFolder folder;
        WriteSet(folder.File("page.jpg"), "old", kOld, 0);
        const auto start = std::chrono::steady_clock::now();
        const pid_t child = writeInChild(folder.File("page.jpg"));
        ASSERT_GT(child, 0);
        ASSERT_EQ(::waitpid(child, nullptr, 0), child);
        whole = std::chrono::steady_clock::now() - start;
    }
    // A fixed seed repeats the same random sequence, though the delays still scale with the time
    // measured above.
    std::mt19937 random(20261213);
    // Delays reach 6/5 of a whole run: if that took 10000 us, they lie between 0 and 12000, so
    // some writers get to finish before the signal.
    std::uniform_int_distribution<long> moment(
        0, std::chrono::duration_cast<std::chrono::microseconds>(whole).count() * 6 / 5);
    int oldWhole = 0;
    int newWhole = 0;
    int partial = 0;
    for (int run = 0; run < kRuns; ++run) {
        const long delay = moment(random);
        SCOPED_TRACE("run " + std::to_string(run) + ", killed after " + std::to_string(delay) +
                     " us");
        // Each run starts from a fresh folder, so leftovers of one kill can't affect the next.
        TempFolder folder;
        const std::string anchor = folder.File("page.jpg");
        WriteSet(anchor, "old", kOld, 0);
        const pid_t child = writeInChild(anchor);
        ASSERT_GT(child, 0);
        std::this_thread::sleep_for(std::chrono::microseconds(delay));
        ::kill(child, SIGKILL);
        // A child that has already ended stays a zombie until this wait, so its pid can't have
        // passed to another process when the signal was sent.
        ASSERT_EQ(::waitpid(child, nullptr, 0), child);

        std::map<int, std::string> left = Generations(folder, kOld);
        std::set<std::string> generations;
        for (const auto& [number, generation] : left) {
            generations.insert(generation);
        }
        // No pages at all is allowed too: the old ones may be gone before the first new one is in
        // place.
        EXPECT_LE(generations.size(), 1U) << "pages of one set only";
        if (left.size() == kOld && generations == std::set<std::string>{"old"}) {
            ++oldWhole;
        } else if (left.size() == kNew && generations == std::set<std::string>{"new"}) {
            ++newWhole;
        } else {
            ++partial;
        }

        // The next writer of the name first finishes or removes what the killed one left.
        { TFileSetWriter next(anchor); }
        // Opening the writer is enough for the repair; it adds nothing and commits nothing.
        left = Generations(folder, kOld);
        const std::string listing = folder.Listing();
        const bool isOld = left.size() == kOld &&
                           std::all_of(left.begin(), left.end(),
                                       [](const auto& page) { return page.second == "old"; });
        // 59 pages of which the highest is number 59 means that none between 1 and 59 is missing.
        // The size is compared first, so rbegin() is not reached on an empty map.
        const bool isNew = left.size() == kNew &&
                           std::all_of(left.begin(), left.end(),
                                       [](const auto& page) { return page.second == "new"; }) &&
                           left.rbegin()->first == kNew;
        // Either outcome is right, since the kill may have come before or after the point from
        // which the change is carried through.
        EXPECT_TRUE(isOld || isNew) << listing;
        EXPECT_EQ(listing.find(".tmp"), std::string::npos) << listing;
        EXPECT_EQ(listing.find(".set"), std::string::npos) << listing;
    }
    // The tally is printed and not checked, because it depends on the speed of the machine; it
    // shows whether the kills still hit the interesting moments.
    std::printf("killed with the old set whole %d times, the new one %d times, while "
                "replacing %d times\n",
                oldWhole, newWhole, partial);
}

} // namespace
