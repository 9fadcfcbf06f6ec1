/*
 * Takes file names apart through std::filesystem::path by their text alone, without touching the
 * disk. Folder creation and the program's own path do ask the system and turn its failures into
 * EOSError.
 */
#include "platform/core/FileNames.h"

#include <cerrno>
#include <sys/stat.h>
#include <system_error>

#include "platform/core/Exceptions.h"

namespace fs = std::filesystem;

std::string ExtractFileDir(const fs::path& fileName) {
    return fileName.parent_path().string();
}

std::string ExtractFilePath(const fs::path& fileName) {
    if (!fileName.has_parent_path()) {
        return std::string();
    }
    std::string dir = fileName.parent_path().string();
    // A root parent already ends in "/": "/b.txt" must give "/", not "//".
    if (dir.back() != '/') {
        dir += '/';
    }
    return dir;
}

std::string ExtractFileName(const fs::path& fileName) {
    return fileName.filename().string();
}

std::string ExtractFileExt(const fs::path& fileName) {
    return fileName.extension().string();
}

std::string ExtractFileBaseName(const fs::path& fileName) {
    return fileName.stem().string();
}

std::string ChangeFileExt(const fs::path& fileName, const std::string& extension) {
    return fs::path(fileName).replace_extension(extension).string();
}

void ForceDirectories(const fs::path& dir, mode_t mode) {
    fs::path part;
    for (const fs::path& element : dir) {
        part /= element;
        // The root and the empty element of a trailing "/" are no folders to make.
        if (element.empty() || element == part.root_path()) {
            continue;
        }
        // An existing entry passes even when it is no folder; the next mkdir or the final stat
        // check then reports it.
        if (::mkdir(part.c_str(), mode) != 0 && errno != EEXIST) {
            throw EOSError("Cannot create folder \"" + part.string() + "\"", errno);
        }
    }
    struct stat info {};
    // stat follows links, so a link to a folder is accepted. An empty `dir` makes nothing above
    // and fails here.
    if (::stat(dir.c_str(), &info) != 0) {
        throw EOSError("Cannot create folder \"" + dir.string() + "\"", errno);
    }
    if (!S_ISDIR(info.st_mode)) {
        throw EOSError("Cannot create folder \"" + dir.string() + "\"", ENOTDIR);
    }
}

const std::string& ProgramFileName() {
    // Initialized once even when several threads call; if the lambda throws, the next call tries
    // again.
    static const std::string name = [] {
        std::error_code error;
        fs::path program = fs::read_symlink("/proc/self/exe", error);
        if (error) {
            RaiseOSError(error.value());
        }
        return program.string();
    }();
    return name;
}

std::string ProgramDir() {
    return ExtractFilePath(ProgramFileName());
}
