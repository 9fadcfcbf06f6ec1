// Fuzz target of the import journal's reader: the bytes are the journal of a log folder,
// read as the start-up recovery reads it. What it accepts must keep the reader's promise:
// names that stay inside the folder, no move of a journal of the current format that
// could be judged without the database it names, and the records a journal is made with
// (a journal without them lost the records of its run's moves).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <unistd.h>

#include "app/import/ImportJournal.h"
#include "platform/core/Streams.h"

namespace {

void ExpectPlainName(const std::string& name) {
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos) {
        std::fprintf(stderr, "The journal names a file outside its folder\n");
        std::abort();
    }
}

// Whether `text` begins with the records a journal is made with: its header, the database in
// the current format, and the generator.
bool MadeWhole(std::string_view text) {
    constexpr std::string_view kEarlier = "traffic import journal 1\n";
    constexpr std::string_view kCurrent = "traffic import journal 2\n";
    if (text.starts_with(kEarlier)) {
        text.remove_prefix(kEarlier.size());
    } else if (text.starts_with(kCurrent) &&
               text.substr(kCurrent.size()).starts_with("database ")) {
        text.remove_prefix(kCurrent.size());
        const std::size_t end = text.find('\n');
        if (end == std::string_view::npos) {
            return false;
        }
        text.remove_prefix(end + 1);
    } else {
        return false;
    }
    return text.starts_with("generator ") && text.find('\n') != std::string_view::npos;
}

// A log folder with its "processed" folder for the process's inputs, removed at the exit.
struct TLogFolder {
    TLogFolder() { std::filesystem::create_directories(Path + "/processed"); }
    TLogFolder(const TLogFolder&) = delete;
    TLogFolder& operator=(const TLogFolder&) = delete;
    ~TLogFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(Path, ignored);
    }
    const std::string Path = (std::filesystem::temp_directory_path() /
                              ("traffic_fuzz_journal_" + std::to_string(::getpid())))
                                 .string();
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const TLogFolder folder;
    std::ofstream(ImportJournalFileName(folder.Path), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    try {
        std::optional<TImportJournalContents> contents = ReadImportJournal(folder.Path);
        if (contents) {
            const std::string_view text(reinterpret_cast<const char*>(data), size);
            if (!MadeWhole(text)) {
                std::fprintf(stderr, "The journal lacks the records it is made with\n");
                std::abort();
            }
            if (text.starts_with("traffic import journal 2\n") && !contents->database &&
                (!contents->moves.empty() || contents->stop || contents->committed)) {
                std::fprintf(stderr, "The journal names no database for its steps\n");
                std::abort();
            }
            for (const TImportMove& move : contents->moves) {
                ExpectPlainName(move.name);
                ExpectPlainName(move.processedName);
            }
            if (contents->stop) {
                ExpectPlainName(contents->stop->processedName);
                ExpectPlainName(contents->stop->remainderName);
            }
        }
    } catch (const EReadError&) {
        // A damaged journal is refused.
    }
    return 0;
}
