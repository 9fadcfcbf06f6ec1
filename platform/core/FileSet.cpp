/*
 * Replaces a group of files in one folder so that an interrupted run can be completed later.
 * Contents first gather in one unnamed file; Commit copies them into a temporary folder, records
 * which old files must go, and renames that folder to end in ".set". Before this rename the
 * destination's files are untouched and the staging folder is discarded on failure; after it the
 * set is carried through, by FinishSet at once or by a later writer's constructor in another
 * process.
 */
#include "platform/core/FileSet.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/core/FileStream.h"
#include "platform/core/SafeFile.h"

namespace {

namespace fs = std::filesystem;

// Inside a staging folder: the new files, and the names of the old files to remove.
constexpr const char* kFiles = "files";
constexpr const char* kOldNames = "old";

[[noreturn]] void Fail(const char* what, const fs::path& fileName, int code) {
    throw EOSError(FileErrorText(what, fileName, code), code);
}

// A name read back from a staging folder names a file of the destination folder itself,
// whatever a damaged list says.
bool PlainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

// The names in `folder`, sorted; what could be read when `error` is set.
std::vector<std::string> NamesIn(const fs::path& folder, std::error_code& error) {
    std::vector<std::string> names;
    for (fs::directory_iterator entry(folder, error); !error && entry != fs::directory_iterator();
         entry.increment(error)) {
        names.push_back(entry->path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

void RemoveIfThere(const fs::path& fileName) {
    if (::unlink(fileName.c_str()) != 0 && errno != ENOENT) {
        Fail("Cannot delete file", fileName, errno);
    }
}

// Carries out a complete set's move from its staging folder `folder` into `destination`:
// every old file goes before any new one comes, so that a kill leaves files of one set only;
// repeated after a kill, it goes on where that one stopped.
void FinishSet(const fs::path& folder, const fs::path& destination) {
    std::string oldNames;
    // A list that cannot be read counts as empty; then only namesakes of the new files are
    // removed.
    if (!ReadFileBytes(folder / kOldNames, oldNames)) {
        oldNames.clear();
    }
    std::error_code error;
    const std::vector<std::string> newNames = NamesIn(folder / kFiles, error);
    // The folder of new files may be gone when an earlier run was killed while clearing up;
    // nothing is left to move then.
    if (error && error != std::errc::no_such_file_or_directory) {
        Fail("Cannot read folder", folder / kFiles, error.value());
    }
    for (std::size_t at = 0; at < oldNames.size();) {
        // A last name without a line feed runs to the end of the text. For "a\nb\n" the names span
        // 0 to 1 and 2 to 3, then `at` is 4 and the loop stops.
        const std::size_t end = std::min(oldNames.find('\n', at), oldNames.size());
        const std::string name = oldNames.substr(at, end - at);
        if (PlainName(name)) {
            RemoveIfThere(destination / name);
        }
        at = end + 1;
    }
    // A new file still staged has its old namesake (if any) in place yet.
    for (const std::string& name : newNames) {
        RemoveIfThere(destination / name);
    }
    // Each rename takes a name out of the staging folder, so a repeated run neither removes nor
    // moves the files already in place.
    for (const std::string& name : newNames) {
        if (::rename((folder / kFiles / name).c_str(), (destination / name).c_str()) != 0) {
            Fail("Cannot create file", destination / name, errno);
        }
    }
    // The new files are in place by now, so a failure to clear up is not reported.
    fs::remove_all(folder, error);
}

} // namespace

TStagedFiles::TStagedFiles(const std::string& anchor) : m_fd(OpenUnnamedFileBeside(anchor)) {
    if (m_fd < 0) {
        const int code = errno;
        throw EFCreateError(FileErrorText("Cannot create file", anchor, code), code);
    }
}

TStagedFiles::~TStagedFiles() {
    ::close(m_fd);
}

// Appends the contents to the shared file and returns 0 or an error number. A name added twice
// keeps its position in the list but points to the newer bytes; the earlier ones stay unused.
// Starting at m_end 0, "a" with 10 bytes and then "a" with 4 leaves its place at offset 10, size
// 4, and m_end at 14.
int TStagedFiles::Add(const std::string& name, std::string_view contents) {
    if (const int code = WriteFully(m_fd, contents.data(), contents.size()); code != 0) {
        // What a failed write left is written over by the next file.
        ::lseek(m_fd, static_cast<off_t>(m_end), SEEK_SET);
        return code;
    }
    const TPlace place{m_end, contents.size()};
    m_end += static_cast<std::int64_t>(contents.size());
    const auto known = std::find(m_names.begin(), m_names.end(), name);
    if (known != m_names.end()) {
        m_places[static_cast<std::size_t>(known - m_names.begin())] = place;
    } else {
        m_names.push_back(name);
        m_places.push_back(place);
    }
    return 0;
}

// Reads through its own offset `at`, so the position of m_fd, where Add appends, does not move;
// writing goes on at the current position of `fd`.
int TStagedFiles::CopyTo(const std::string& name, int fd) const {
    const auto known = std::find(m_names.begin(), m_names.end(), name);
    if (known == m_names.end()) {
        return ENOENT;
    }
    const TPlace& place = m_places[static_cast<std::size_t>(known - m_names.begin())];
    off_t at = static_cast<off_t>(place.At);
    std::size_t left = place.Size;
    // The kernel copies within a file system without the bytes passing through here.
    while (left > 0) {
        const ssize_t copied = ::copy_file_range(m_fd, &at, fd, nullptr, left, 0);
        if (copied > 0) {
            left -= static_cast<std::size_t>(copied);
            continue;
        }
        if (copied == 0) {
            return EIO;
        }
        if (errno == EINTR) {
            continue;
        }
        // With these codes the kernel cannot do this copy itself; the loop below goes on from
        // `at`, after whatever was already copied.
        if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP) {
            return errno;
        }
        std::string buffer(std::min<std::size_t>(left, std::size_t{1} << 20), '\0');
        while (left > 0) {
            const ssize_t got = ::pread(m_fd, buffer.data(), std::min(left, buffer.size()), at);
            if (got <= 0) {
                return got == 0 ? EIO : errno;
            }
            if (const int code = WriteFully(fd, buffer.data(), static_cast<std::size_t>(got));
                code != 0) {
                return code;
            }
            at += got;
            left -= static_cast<std::size_t>(got);
        }
    }
    return 0;
}

TFileSetWriter::TFileSetWriter(const std::string& anchor) : m_anchor(anchor), m_files(anchor) {
    m_destination = FolderOf(anchor);
    const std::string base = fs::path(anchor).filename().string();
    RemoveStaleTempFiles(anchor);
    std::error_code error;
    for (const std::string& name : NamesIn(m_destination, error)) {
        // Only sets whose process has ended are finished here: a live owner, this process
        // included, may still be moving its files.
        const pid_t owner = TempNameOwner(name, base, ".set");
        if (owner != 0 && owner != ::getpid() && ProcessEnded(owner)) {
            FinishSet(fs::path(m_destination) / name, m_destination);
        }
    }
}

TFileSetWriter::~TFileSetWriter() {
    // Once committed, the folder holds what is needed to finish the set, so it stays even when
    // FinishSet throws.
    if (!m_committed && !m_folder.empty()) {
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }
}

void TFileSetWriter::Add(const std::string& name, std::string_view contents) {
    if (const int code = m_files.Add(name, contents); code != 0) {
        const fs::path target = fs::path(m_destination) / name;
        throw EFCreateError(FileErrorText("Cannot create file", target, code), code);
    }
}

void TFileSetWriter::Stage() {
    const std::vector<std::string>& names = m_files.Names();
    // Nothing has moved yet: the user's remedy is for the folder the files were to go to.
    const auto refused = [&](const std::string& name, int code) {
        throw EFCreateError(
            FileErrorText("Cannot create file", fs::path(m_destination) / name, code), code);
    };
    // Stored before the folder is made, so that the destructor also clears a half-built one.
    // Commit ensures that there is a first name to report.
    m_folder = TempNameBeside(m_anchor);
    if (::mkdir(m_folder.c_str(), 0700) != 0 ||
        ::mkdir((fs::path(m_folder) / kFiles).c_str(), 0700) != 0) {
        refused(names.front(), errno);
    }
    for (const std::string& name : names) {
        const int fd = ::open((fs::path(m_folder) / kFiles / name).c_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            refused(name, errno);
        }
        TFileDescriptor file(fd);
        struct stat existing {};
        // A file about to be replaced passes its permission bits on to the new one; otherwise the
        // umask decides.
        if (::stat((fs::path(m_destination) / name).c_str(), &existing) == 0 &&
            ::fchmod(fd, existing.st_mode & 07777) != 0) {
            refused(name, errno);
        }
        if (const int code = m_files.CopyTo(name, fd); code != 0) {
            refused(name, code);
        }
    }
}

void TFileSetWriter::Commit(const std::vector<std::string>& old) {
    const std::vector<std::string>& names = m_files.Names();
    // With nothing added, the files in `old` are kept as well.
    if (names.empty()) {
        return;
    }
    Stage();
    const std::set<std::string> added(names.begin(), names.end());
    std::string oldNames;
    for (const std::string& name : old) {
        // A replaced name must stay off the list: in a repeated run its new file may already be in
        // place, and the list would delete it.
        if (added.count(name) == 0) {
            oldNames += name + "\n";
        }
    }
    // Must be written before the rename, since a ".set" folder is taken as complete.
    WriteFileAtomically((fs::path(m_folder) / kOldNames).string(), oldNames, 0600);
    std::string complete = m_folder;
    // The last four characters give way to the suffix the constructor looks for; the rest is kept,
    // as the owner is read from the name.
    complete.replace(complete.size() - 4, 4, ".set");
    if (::rename(m_folder.c_str(), complete.c_str()) != 0) {
        const int code = errno;
        const fs::path first = fs::path(m_destination) / names.front();
        throw EFCreateError(FileErrorText("Cannot create file", first, code), code);
    }
    m_folder = complete;
    m_committed = true;
    FinishSet(m_folder, m_destination);
}
