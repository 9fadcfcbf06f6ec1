// Runs every file of a fuzz target's corpus through the target, as libFuzzer replays an
// input it found: each file must pass (no crash, no sanitizer report, no abort) within a
// generous time bound. An empty or missing corpus fails, since it would test nothing.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

// Far above what any corpus file takes, even on a loaded machine under the sanitizers; a
// file over it is a reader stuck in a loop that the file drives.
constexpr std::chrono::seconds kBoundPerFile{30};

std::vector<std::filesystem::path> CorpusFiles(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CORPUS_FOLDER\n", argv[0]);
        return 2;
    }
    std::vector<std::filesystem::path> files;
    try {
        files = CorpusFiles(argv[1]);
    } catch (const std::filesystem::filesystem_error& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    if (files.empty()) {
        std::fprintf(stderr, "The corpus %s holds no file\n", argv[1]);
        return 1;
    }
    int slow = 0;
    for (const std::filesystem::path& file : files) {
        std::ifstream in(file, std::ios::binary);
        std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
        std::printf("%s (%zu bytes)\n", file.filename().c_str(), bytes.size());
        std::fflush(stdout);
        auto start = std::chrono::steady_clock::now();
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        auto spent = std::chrono::steady_clock::now() - start;
        if (spent > kBoundPerFile) {
            std::fprintf(stderr, "%s took %lld s (%lld s at most)\n", file.filename().c_str(),
                         static_cast<long long>(
                             std::chrono::duration_cast<std::chrono::seconds>(spent).count()),
                         static_cast<long long>(kBoundPerFile.count()));
            ++slow;
        }
    }
    std::printf("%zu files\n", files.size());
    return slow == 0 ? 0 : 1;
}
