// A folder of its own for the embedded engine's lock files (FIREBIRD_LOCK), made under the
// temporary folder and removed with the object. The engine's shared files there hold mutexes
// that a process killed while it holds one never gives back: every process that later uses
// the same folder waits for ever. A database file is still opened by one process at a time
// whatever folders they use, since the engine locks the file itself.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

class TEngineLockFolder {
public:
    TEngineLockFolder() {
        const char* temp = std::getenv("TMPDIR");
        std::string folder = std::string(temp != nullptr && *temp != '\0' ? temp : "/tmp") +
                             "/traffic-engine-locks-XXXXXX";
        if (::mkdtemp(folder.data()) != nullptr) {
            m_path = folder;
        }
    }
    TEngineLockFolder(const TEngineLockFolder&) = delete;
    TEngineLockFolder& operator=(const TEngineLockFolder&) = delete;
    ~TEngineLockFolder() {
        if (!m_path.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(m_path, ignored);
        }
    }

    // Empty when the folder could not be made.
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};
