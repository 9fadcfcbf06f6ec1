// INI files with the platform's semantics: [section] headers and key=value lines,
// names compared without regard to case, Booleans stored as 1 and 0.
#pragma once

#include <string>
#include <string_view>

#include "platform/core/Exceptions.h"
#include "platform/core/Object.h"
#include "platform/core/Strings.h"

class EIniFileException : public Exception {
public:
    using Exception::Exception;
};

// Every call works on the file itself: reads load it (a missing file reads as
// empty), writes change it at once and replace it atomically (see
// WriteFileAtomically), so no other object needs flushing and a failed write
// leaves the previous file. Lines the object does not change (comments, other
// keys, their order) stay as they are.
//
// Text is kept as bytes (Windows-1251). Section and key names are compared
// case-insensitively after trimming blanks. A read value loses the blanks around
// it and one pair of matching surrounding quotes, as the platform reads INI
// files; the writer quotes a value that would otherwise lose something, so every
// value reads back as written. Written lines end with LF; any line end is read.
//
// Failures to write raise EIniFileException; names that cannot be stored
// (line breaks, "=" in a key, "]" in a section) raise it before the file is touched.
class TIniFile : public TObject {
public:
    explicit TIniFile(std::string fileName);

    const std::string& FileName() const { return m_fileName; }

    // The value of the first key of that name in the first section of that name;
    // `def` when either is absent. A present but empty value reads as "".
    std::string ReadString(std::string_view section, std::string_view ident,
                           const std::string& def) const;
    void WriteString(std::string_view section, std::string_view ident, std::string_view value);
    // Decimal, or hexadecimal with "0x" or "$"; `def` for anything else or when
    // the value does not fit an int.
    int ReadInteger(std::string_view section, std::string_view ident, int def) const;
    void WriteInteger(std::string_view section, std::string_view ident, int value);
    // An integer value: 0 is false, any other is true; `def` when not an integer.
    bool ReadBool(std::string_view section, std::string_view ident, bool def) const;
    // Writes "1" or "0".
    void WriteBool(std::string_view section, std::string_view ident, bool value);

    // These clear `strings` first. The keys of a section in file order; the
    // section names in file order, each once; the section's lines as key=value.
    void ReadSection(std::string_view section, TStrings& strings) const;
    void ReadSections(TStrings& strings) const;
    void ReadSectionValues(std::string_view section, TStrings& strings) const;

    bool SectionExists(std::string_view section) const;
    bool ValueExists(std::string_view section, std::string_view ident) const;

    // Removes every section of that name with all its lines; nothing when absent.
    void EraseSection(std::string_view section);
    // Removes every key of that name from the section; nothing when absent.
    void DeleteKey(std::string_view section, std::string_view ident);

    // Writes reach the disk when they are made, so there is nothing left to
    // flush; kept for callers written against the buffered kind of INI object.
    void UpdateFile() {}

private:
    std::string m_fileName;
};

// The program's own INI file: the program file's name with its extension replaced
// by ".INI", beside the program (a program file without an extension gets ".INI"
// appended). SetProgramIniFileName redirects it for the whole process (tests);
// an empty name restores the default.
std::string ProgramIniFileName();
void SetProgramIniFileName(std::string fileName);
