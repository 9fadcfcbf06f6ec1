// A waiting room for files written before they get their names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Files written before they get their names: their bytes wait in one file without a name
// beside `anchor` (OpenUnnamedFileBeside), so that a writer killed meanwhile leaves nothing
// in the folder, and each is copied out when it is to take its name. Not for two threads.
class TStagedFiles {
public:
    // Raises EFCreateError naming `anchor` when its folder takes no file.
    explicit TStagedFiles(const std::string& anchor);
    TStagedFiles(const TStagedFiles&) = delete;
    TStagedFiles& operator=(const TStagedFiles&) = delete;
    ~TStagedFiles();

    // Keeps `contents` as the file `name`, in place of an earlier file of that name: 0, or
    // the errno of the failure.
    int Add(const std::string& name, std::string_view contents);
    // The names kept, in the order they came.
    const std::vector<std::string>& Names() const { return m_names; }
    // Writes the file `name` (one kept) to the descriptor at its position: 0, or the errno
    // of the failure.
    int CopyTo(const std::string& name, int fd) const;

private:
    struct TPlace {
        std::int64_t At = 0;
        std::size_t Size = 0;
    };

    int m_fd = -1;
    std::int64_t m_end = 0;
    std::vector<std::string> m_names;
    std::vector<TPlace> m_places;
};
