#include "tests/support/TempDatabase.h"

TempDatabase::TempDatabase() : m_file(m_folder.File("test.fdb")) {
    std::filesystem::copy_file(TRAFFIC_TEMPLATE_DB, m_file);
}
