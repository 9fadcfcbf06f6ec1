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
    if (!ReadFileBytes(folder / kOldNames, oldNames)) {
        oldNames.clear();
    }
    std::error_code error;
    const std::vector<std::string> newNames = NamesIn(folder / kFiles, error);
    if (error && error != std::errc::no_such_file_or_directory) {
        Fail("Cannot read folder", folder / kFiles, error.value());
    }
    for (std::size_t at = 0; at < oldNames.size();) {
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
    for (const std::string& name : newNames) {
        if (::rename((folder / kFiles / name).c_str(), (destination / name).c_str()) != 0) {
            Fail("Cannot create file", destination / name, errno);
        }
    }
    fs::remove_all(folder, error);
}

} // namespace

TFileSetWriter::TFileSetWriter(const std::string& anchor) {
    const fs::path path(anchor);
    m_destination = path.has_parent_path() ? path.parent_path().string() : ".";
    const std::string base = path.filename().string();
    RemoveStaleTempFiles(anchor);
    // A folder that cannot be listed cannot take the new set either: making it says why.
    std::error_code error;
    for (const std::string& name : NamesIn(m_destination, error)) {
        const pid_t owner = TempNameOwner(name, base, ".set");
        if (owner != 0 && owner != ::getpid() && ProcessEnded(owner)) {
            FinishSet(fs::path(m_destination) / name, m_destination);
        }
    }
    m_folder = TempNameBeside(anchor);
    if (::mkdir(m_folder.c_str(), 0700) != 0 ||
        ::mkdir((fs::path(m_folder) / kFiles).c_str(), 0700) != 0) {
        const int code = errno;
        fs::remove_all(m_folder, error);
        throw EFCreateError(FileErrorText("Cannot create file", anchor, code), code);
    }
}

TFileSetWriter::~TFileSetWriter() {
    if (!m_committed) {
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }
}

void TFileSetWriter::Add(const std::string& name, std::string_view contents) {
    const fs::path target = fs::path(m_destination) / name;
    const fs::path staged = fs::path(m_folder) / kFiles / name;
    const int fd = ::open(staged.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        throw EFCreateError(FileErrorText("Cannot create file", target, errno), errno);
    }
    TFileDescriptor file(fd);
    if (const int code = WriteFully(fd, contents.data(), contents.size()); code != 0) {
        throw EFCreateError(FileErrorText("Cannot create file", target, code), code);
    }
    if (std::find(m_names.begin(), m_names.end(), name) == m_names.end()) {
        m_names.push_back(name);
    }
}

void TFileSetWriter::Commit(const std::vector<std::string>& old) {
    if (m_names.empty()) {
        return;
    }
    const std::set<std::string> added(m_names.begin(), m_names.end());
    std::string oldNames;
    for (const std::string& name : old) {
        if (added.count(name) == 0) {
            oldNames += name + "\n";
        }
    }
    for (const std::string& name : m_names) {
        struct stat existing {};
        const fs::path target = fs::path(m_destination) / name;
        if (::stat(target.c_str(), &existing) == 0 &&
            ::chmod((fs::path(m_folder) / kFiles / name).c_str(), existing.st_mode & 07777) != 0) {
            Fail("Cannot create file", target, errno);
        }
    }
    WriteFileAtomically((fs::path(m_folder) / kOldNames).string(), oldNames, 0600);
    std::string complete = m_folder;
    complete.replace(complete.size() - 4, 4, ".set");
    if (::rename(m_folder.c_str(), complete.c_str()) != 0) {
        // Nothing has moved: the user's remedy is for the folder the files were to go to.
        const fs::path first = fs::path(m_destination) / m_names.front();
        throw EFCreateError(FileErrorText("Cannot create file", first, errno), errno);
    }
    m_folder = complete;
    m_committed = true;
    FinishSet(m_folder, m_destination);
}
