// Every test process keeps the embedded engine's lock files (FIREBIRD_LOCK) in a folder of
// its own, which the processes it starts inherit. The engine's shared files hold mutexes that
// a process killed while it holds one never gives back, and the tests kill processes on
// purpose: in the machine's shared folder that would hang every later process of the machine
// that opens a database, in a folder of its own only the test that killed it. A database
// file is still opened by one process at a time whatever folders they use: the engine locks
// the file itself.
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

class TEngineLockFolder {
public:
    TEngineLockFolder() {
        if (std::getenv("FIREBIRD_LOCK") != nullptr) {
            return;
        }
        const char* temp = std::getenv("TMPDIR");
        std::string folder = std::string(temp != nullptr && *temp != '\0' ? temp : "/tmp") +
                             "/traffic-engine-locks-XXXXXX";
        if (::mkdtemp(folder.data()) != nullptr) {
            m_folder = folder;
            ::setenv("FIREBIRD_LOCK", m_folder.c_str(), 1);
        }
    }
    TEngineLockFolder(const TEngineLockFolder&) = delete;
    TEngineLockFolder& operator=(const TEngineLockFolder&) = delete;
    ~TEngineLockFolder() {
        if (!m_folder.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(m_folder, ignored);
        }
    }

private:
    std::string m_folder;
};

const TEngineLockFolder lockFolder;

} // namespace
