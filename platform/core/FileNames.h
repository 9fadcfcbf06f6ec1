// File names taken apart and changed as the platform's routines do, over
// std::filesystem::path (on Linux a path is its bytes: "/" separates, nothing is
// converted), folder creation, and where the running program's file is.
#pragma once

#include <filesystem>
#include <string>
#include <sys/types.h>

// The folder of a file name without a trailing "/": "/a/b.txt" gives "/a", "/b.txt"
// gives "/", a name without a folder gives "".
std::string ExtractFileDir(const std::filesystem::path& fileName);
// The folder with its trailing "/": "/a/b.txt" gives "/a/", a name without a folder "".
std::string ExtractFilePath(const std::filesystem::path& fileName);
// The part after the last "/": "/a/b.txt" gives "b.txt".
std::string ExtractFileName(const std::filesystem::path& fileName);
// The extension with its dot: "b.tar.gz" gives ".gz"; a name without one ("b", or a
// name whose only dot leads it, ".profile") gives "".
std::string ExtractFileExt(const std::filesystem::path& fileName);
// The name without its extension: "/a/b.txt" gives "b".
std::string ExtractFileBaseName(const std::filesystem::path& fileName);
// The file name with its extension replaced by `extension` (with its dot), or with
// `extension` appended when it has none.
std::string ChangeFileExt(const std::filesystem::path& fileName, const std::string& extension);

// Creates the folder and every missing parent with `mode` (less the umask). Raises
// EOSError naming the part that cannot be created or exists as a non-folder.
void ForceDirectories(const std::filesystem::path& dir, mode_t mode = 0777);

// The full path of the program file (where /proc/self/exe leads), read once. Raises
// EOSError when the system cannot tell.
const std::string& ProgramFileName();
// The folder of the program file with a trailing "/".
std::string ProgramDir();
