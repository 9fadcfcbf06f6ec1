#include "tests/support/TempDatabase.h"

#include <cstdlib>
#include <stdexcept>

namespace fs = std::filesystem;

TempFolder::TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "traffic-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create a temporary folder");
    }
    m_path = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    fs::remove_all(m_path, ignored);
}

TempDatabase::TempDatabase() : m_file(m_folder.Path() / "test.fdb") {
    fs::copy_file(TRAFFIC_TEMPLATE_DB, m_file);
}
