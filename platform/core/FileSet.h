// Files written as one set (the pages of an image export) and put in place of the old set
// together: whenever the writer is killed, the folder holds files of the old set or of the
// new one, never of both, and the next set of the same name finishes or removes what the
// killed one left. Also the files' waiting room: files written before they get their names.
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

// The set is known by `anchor`, the name the user chose; its files go beside it, in its
// folder. They wait without a name (TStagedFiles) until Commit, which makes a staging folder
// "<anchor>.<pid>.<n>.tmp" there (see TempNameBeside), copies the files and the names of the
// old files into it and renames it to "<anchor>.<pid>.<n>.set": from then on the set is
// complete. It then removes the old files, every one before any new file moves in, moves the
// new files in and removes the folder. A writer killed before Commit leaves nothing; a staging
// folder of a process that no longer runs is removed while ".tmp" (the old set stays) and
// finished while ".set", by the next writer of the same anchor.
class TFileSetWriter {
public:
    // Removes or finishes what ended writers of `anchor` left. Raises EFCreateError naming
    // the anchor when its folder takes no file, or EOSError naming the file when a left set
    // cannot be finished.
    explicit TFileSetWriter(const std::string& anchor);
    TFileSetWriter(const TFileSetWriter&) = delete;
    TFileSetWriter& operator=(const TFileSetWriter&) = delete;
    // A set that was not committed goes with its waiting files (and its staging folder): the
    // old files stay as they were.
    ~TFileSetWriter();

    // Writes a file of the set: `name` is its name beside the anchor (no folder part).
    // Raises EFCreateError naming the file's final path.
    void Add(const std::string& name, std::string_view contents);
    // Names added so far, in their order.
    const std::vector<std::string>& Names() const { return m_files.Names(); }

    // Puts the set in place of the old files `old` (names beside the anchor; those of the
    // new set among them or not). Each new file keeps the permission bits of the old file
    // of its name. Nothing happens when no file was added. Raises EFCreateError naming the
    // first new file (or the file that could not be staged) when the folder refuses the set
    // before anything moved (the old files stay as they were), and EOSError naming the file
    // that could not be removed or moved later on; such a set is finished by the next writer
    // of the anchor once this process has ended.
    void Commit(const std::vector<std::string>& old);

private:
    // Makes the staging folder and copies the new files into it.
    void Stage();

    std::string m_anchor;
    std::string m_destination;
    TStagedFiles m_files;
    std::string m_folder;
    bool m_committed = false;
};
