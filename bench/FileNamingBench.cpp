// Files written into one folder as an export writes its pages: each one whole under its
// name or not at all (ReplaceFile with the folder's left temporary names listed once), N =
// 200 and N = 2,000 files in a new folder. The time per file must stay flat: that of 2,000
// files within 1.5 times that of 200. Plain writes of the same files (open, write, close)
// show what a file costs without the care.
//
// Usage: bench_file_naming [rounds] [bytes]. Each way and count gets a warm-up run and then
// `rounds` runs, the order of the two counts alternating; medians.
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "bench/BenchRounds.h"
#include "platform/core/FileStream.h"
#include "platform/core/SafeFile.h"
#include "tests/platform/core/TempFolder.h"

namespace {

constexpr int kFew = 200;
constexpr int kMany = 2000;

std::string PageName(const TempFolder& folder, int page) {
    return folder.File("report_" + std::to_string(page) + ".jpg");
}

// Seconds per file for `count` files written carefully into a new folder.
double Careful(int count, const std::string& contents) {
    TempFolder folder;
    const auto start = Clock::now();
    TStaleTempNames left(folder.Path());
    for (int page = 1; page <= count; ++page) {
        ReplaceFile(PageName(folder, page), contents, left);
    }
    return Seconds(start) / count;
}

// Seconds per file for `count` files written in place into a new folder.
double Plain(int count, const std::string& contents) {
    TempFolder folder;
    const auto start = Clock::now();
    for (int page = 1; page <= count; ++page) {
        const TFileDescriptor file(
            ::open(PageName(folder, page).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
        Require(file.Get() >= 0, "a plain file made");
        Require(WriteFully(file.Get(), contents.data(), contents.size()) == 0,
                "a plain file written");
    }
    return Seconds(start) / count;
}

} // namespace

int main(int argc, char** argv) {
    const auto [rounds, bytes] = PositiveArguments<2>(argc, argv, {7, 4096}, "[rounds] [bytes]");
    const std::string contents(static_cast<std::size_t>(bytes), 'x');
    TBounds bounds;
    const auto [carefulFew, carefulMany] = AlternatingMedians(
        rounds, [&] { return Careful(kFew, contents); }, [&] { return Careful(kMany, contents); });
    const auto [plainFew, plainMany] = AlternatingMedians(
        rounds, [&] { return Plain(kFew, contents); }, [&] { return Plain(kMany, contents); });
    std::printf("rounds %d, files of %d bytes\n", rounds, bytes);
    std::printf("named whole:  %5d files %7.1f us a file, %5d files %7.1f us a file: "
                "ratio %.2f %s\n",
                kFew, carefulFew * 1e6, kMany, carefulMany * 1e6, carefulMany / carefulFew,
                bounds.AtMost(carefulMany / carefulFew, 1.5).c_str());
    std::printf("plain writes: %5d files %7.1f us a file, %5d files %7.1f us a file: "
                "ratio %.2f\n",
                kFew, plainFew * 1e6, kMany, plainMany * 1e6, plainMany / plainFew);
    return bounds.Result();
}
