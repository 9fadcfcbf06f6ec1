// Files written as one set (the pages of an image export) and put in place of the old set
// together: whenever the writer is killed, the folder holds files of the old set or of the
// new one, never of both, and the next set of the same name finishes or removes what the
// killed one left.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The set is known by `anchor`, the name the user chose; its files go beside it, in its
// folder. They are written into a staging folder "<anchor>.<pid>.<n>.tmp" there (see
// TempNameBeside). Commit writes the names of the old files into it and renames it to
// "<anchor>.<pid>.<n>.set": from then on the set is complete. It then removes the old files,
// every one before any new file moves in, moves the new files in and removes the folder. A
// staging folder of a process that no longer runs is removed while ".tmp" (the old set
// stays) and finished while ".set", by the next writer of the same anchor.
class TFileSetWriter {
public:
    // Removes or finishes what ended writers of `anchor` left, then makes the staging folder
    // (mode 0700). Raises EFCreateError naming the anchor when the folder cannot be made,
    // or EOSError naming the file when a left set cannot be finished.
    explicit TFileSetWriter(const std::string& anchor);
    TFileSetWriter(const TFileSetWriter&) = delete;
    TFileSetWriter& operator=(const TFileSetWriter&) = delete;
    // A set that was not committed goes with its staging folder: the old files stay as they
    // were.
    ~TFileSetWriter();

    // Writes a file of the set: `name` is its name beside the anchor (no folder part).
    // Raises EFCreateError naming the file's final path.
    void Add(const std::string& name, std::string_view contents);
    // Names added so far, in their order.
    const std::vector<std::string>& Names() const { return m_names; }

    // Puts the set in place of the old files `old` (names beside the anchor; those of the
    // new set among them or not). Each new file keeps the permission bits of the old file
    // of its name. Nothing happens when no file was added. Raises EFCreateError naming the
    // first new file when the folder refuses the set before anything moved (the old files
    // stay as they were), and EOSError naming the file that could not be removed or moved
    // later on; such a set is finished by the next writer of the anchor once this process
    // has ended.
    void Commit(const std::vector<std::string>& old);

private:
    std::string m_folder;
    std::string m_destination;
    std::vector<std::string> m_names;
    bool m_committed = false;
};
