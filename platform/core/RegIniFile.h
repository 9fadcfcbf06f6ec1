// The registry read and written like an INI file: a key under the current user
// stands for the file, its sub-keys for the sections, their values for the keys.
#pragma once

#include <string>
#include <string_view>

#include "platform/core/Object.h"

// Every value is written as a string: integers in decimal, Booleans as "1" and "0".
// Reads answer the default when the section or the value is missing or cannot be
// read as asked; an integer value written by other code reads too. Writes create
// the key and the section when missing and raise ERegistryException on failure.
class TRegIniFile : public TObject {
public:
    // `fileName` is the key's path from the current user's root ("Software\Quorvel").
    explicit TRegIniFile(std::string fileName);

    const std::string& FileName() const { return m_fileName; }

    std::string ReadString(std::string_view section, std::string_view ident,
                           const std::string& def) const;
    void WriteString(std::string_view section, std::string_view ident, std::string_view value);
    // A decimal text (or an integer value); `def` for anything else.
    int ReadInteger(std::string_view section, std::string_view ident, int def) const;
    void WriteInteger(std::string_view section, std::string_view ident, int value);
    // An integer other than 0 is true.
    bool ReadBool(std::string_view section, std::string_view ident, bool def) const;
    void WriteBool(std::string_view section, std::string_view ident, bool value);

private:
    std::string SectionKey(std::string_view section) const;

    std::string m_fileName;
};
