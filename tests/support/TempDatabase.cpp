/*
 * Copies a database file into a folder the object owns; the default constructor passes the
 * template's path.
 */
#include "tests/support/TempDatabase.h"

TempDatabase::TempDatabase() : TempDatabase(Template()) {}

TempDatabase::TempDatabase(const std::filesystem::path& source)
    : m_file(m_folder.File("test.fdb")) {
    std::filesystem::copy_file(source, m_file);
}

std::filesystem::path TempDatabase::Template() {
    return TRAFFIC_TEMPLATE_DB;
}
