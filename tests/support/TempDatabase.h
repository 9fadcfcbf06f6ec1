// A throw-away copy of the LOG database in a temporary folder, removed afterwards.
// Opened through the embedded engine: the path has no host name.
#pragma once

#include <filesystem>
#include <string>

// A fresh empty temporary folder, removed with the object.
class TempFolder {
public:
    TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder();
    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

class TempDatabase {
public:
    TempDatabase();
    TempDatabase(const TempDatabase&) = delete;
    TempDatabase& operator=(const TempDatabase&) = delete;

    // The database file's path, as a connection string.
    std::string Path() const { return m_file.string(); }
    const std::filesystem::path& Folder() const { return m_folder.Path(); }

private:
    TempFolder m_folder;
    std::filesystem::path m_file;
};
