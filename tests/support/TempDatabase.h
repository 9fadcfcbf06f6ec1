// A throw-away copy of the LOG database in a temporary folder, removed afterwards.
// Opened through the embedded engine: the path has no host name.
#pragma once

#include <filesystem>
#include <string>

#include "tests/platform/core/TempFolder.h"

class TempDatabase {
public:
    TempDatabase();
    // A throw-away copy of the database file `source` instead.
    explicit TempDatabase(const std::filesystem::path& source);
    // The file the copies are made of by default: an empty LOG database from
    // resources/schema.sql.
    static std::filesystem::path Template();
    TempDatabase(const TempDatabase&) = delete;
    TempDatabase& operator=(const TempDatabase&) = delete;

    // The database file's path, as a connection string.
    std::string Path() const { return m_file; }
    std::filesystem::path Folder() const { return m_folder.Path(); }

private:
    TempFolder m_folder;
    std::string m_file;
};
