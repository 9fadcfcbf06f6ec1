// A throw-away folder for tests that write files, removed with its contents.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

// Owns one uniquely named directory from construction to destruction, so tests that run side by
// side do not meet in the same folder.
class TempFolder {
public:
    TempFolder() {
        // mkdtemp overwrites the six X's in place, so it needs a writable buffer, and afterwards
        // this string holds the real name.
        std::string pattern =
            (std::filesystem::temp_directory_path() / "traffic-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        m_path = pattern;
    }
    // A copy would name the same folder, and the first of the two to go would remove it under the
    // other.
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder() {
        // With an error_code, a failed removal is not thrown out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }

    const std::string& Path() const { return m_path; }
    // Only joins the names and creates nothing; a name with subfolders needs them made before a
    // file is written there.
    std::string File(const std::string& name) const { return m_path + "/" + name; }

    static std::string Read(const std::string& fileName) {
        // A file that cannot be opened reads as an empty string. Binary mode keeps line breaks as
        // they are on disk.
        std::ifstream in(fileName, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static void Write(const std::string& fileName, const std::string& contents) {
        std::ofstream(fileName, std::ios::binary) << contents;
    }
    // The names in the folder, sorted, to see that no temporary file was left.
    std::string Listing() const {
        std::string result;
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_path)) {
            names.push_back(entry.path().filename().string());
        }
        // The directory iterator has no fixed order, so without the sort a comparison with a fixed
        // text could fail at random.
        std::sort(names.begin(), names.end());
        for (const auto& name : names) {
            result += name + ";";
        }
        return result;
    }

private:
    std::string m_path;
};

// TMPDIR set to a folder for the scope, for tests that look at what work leaves there.
class TemporaryFolderSetTo {
public:
    explicit TemporaryFolderSetTo(const std::string& folder) {
        if (const char* old = std::getenv("TMPDIR")) {
            // Copied at once, because the setenv below may invalidate the pointer.
            m_old = old;
            m_had = true;
        }
        ::setenv("TMPDIR", folder.c_str(), 1);
    }
    TemporaryFolderSetTo(const TemporaryFolderSetTo&) = delete;
    TemporaryFolderSetTo& operator=(const TemporaryFolderSetTo&) = delete;
    ~TemporaryFolderSetTo() {
        // m_had tells a variable that was unset from one that was set but empty, so each is
        // restored as it was.
        if (m_had) {
            ::setenv("TMPDIR", m_old.c_str(), 1);
        } else {
            ::unsetenv("TMPDIR");
        }
    }

private:
    std::string m_old;
    bool m_had = false;
};
