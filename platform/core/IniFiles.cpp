/*
 * Reads and writes INI files as a list of text lines, so that comments, blank lines and order
 * survive a change. Nothing is cached: each call loads the file, finds its section and key, and a
 * write then saves all the lines again. Writes hold one mutex from load to save, while reads take
 * no lock. Lookups use the first section of a name and the first matching key in it, whereas
 * erasing and deleting cover the duplicates too. Section and key names are compared without regard
 * to case or surrounding blanks.
 */
#include "platform/core/IniFiles.h"

#include <climits>
#include <mutex>
#include <vector>

#include "platform/core/AnsiText.h"
#include "platform/core/FileNames.h"
#include "platform/core/HexDigits.h"
#include "platform/core/SafeFile.h"

namespace {

constexpr std::string_view kBlanks = " \t";

std::string_view TrimBlanks(std::string_view s) {
    std::size_t first = s.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) {
        return {};
    }
    std::size_t last = s.find_last_not_of(kBlanks);
    return s.substr(first, last - first + 1);
}

// The file as lines without their line ends.
struct IniLines {
    std::vector<std::string> lines;

    static IniLines Load(const std::string& fileName) {
        IniLines result;
        std::string contents;
        try {
            // A false result counts as an empty file, so reads give their defaults and a write
            // starts from no lines.
            if (!ReadFileBytes(fileName, contents)) {
                return result;
            }
        } catch (const EOSError& e) {
            throw EIniFileException(e.Message());
        }
        std::size_t start = 0;
        // Empty lines are kept as empty entries, and a last line without a line end is kept too. A
        // line end at the very end of the file adds no extra entry.
        while (start < contents.size()) {
            std::size_t end = contents.find_first_of("\r\n", start);
            if (end == std::string::npos) {
                result.lines.push_back(contents.substr(start));
                break;
            }
            result.lines.push_back(contents.substr(start, end - start));
            // CR LF counts as one line end, a lone CR or LF as one each; otherwise each CR LF
            // would produce a false empty line.
            start = end + (contents.compare(end, 2, "\r\n") == 0 ? 2 : 1);
        }
        return result;
    }

    void Save(const std::string& fileName) const {
        std::string contents;
        for (const std::string& line : lines) {
            contents += line;
            contents += '\n';
        }
        try {
            WriteFileAtomically(fileName, contents);
        } catch (const EOSError& e) {
            throw EIniFileException("Unable to write to " + fileName + ": " + e.Message());
        }
    }
};

bool IsComment(std::string_view trimmed) {
    return !trimmed.empty() && trimmed[0] == ';';
}

// The name of a section header line, or false when the line is none.
bool SectionName(const std::string& line, std::string_view& name) {
    std::string_view trimmed = TrimBlanks(line);
    if (trimmed.empty() || trimmed[0] != '[') {
        return false;
    }
    std::size_t close = trimmed.find(']');
    // Text after the bracket is ignored. Without a closing bracket the rest of the line is the
    // name, so "[Main" still opens the section Main.
    name = TrimBlanks(trimmed.substr(1, close == std::string_view::npos ? close : close - 1));
    return true;
}

// The key and raw value of a key=value line, or false for any other line.
bool Entry(const std::string& line, std::string_view& key, std::string_view& value) {
    std::string_view trimmed = TrimBlanks(line);
    if (trimmed.empty() || IsComment(trimmed) || trimmed[0] == '[') {
        return false;
    }
    // The first "=" separates, so a value may hold more of them: "a=b=c" is key a with value
    // "b=c". Both results point into the line and are valid only while it is unchanged.
    std::size_t eq = line.find('=');
    if (eq == std::string::npos) {
        return false;
    }
    key = TrimBlanks(std::string_view(line).substr(0, eq));
    value = std::string_view(line).substr(eq + 1);
    return true;
}

// Removes one pair of matching quotes after trimming; blanks inside the quotes stay. A single
// quote character alone is left as it is, hence the length test.
std::string DecodeValue(std::string_view raw) {
    std::string_view value = TrimBlanks(raw);
    if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0]) {
        value = value.substr(1, value.size() - 2);
    }
    return std::string(value);
}

// Quotes a value that the reader would otherwise change.
std::string EncodeValue(std::string_view value) {
    // Outer blanks would be trimmed and an outer pair of quotes removed on reading. A value that
    // is itself "a" in quotes gets a second pair, of which DecodeValue takes off just one.
    bool needsQuotes =
        !value.empty() &&
        (kBlanks.find(value.front()) != std::string_view::npos ||
         kBlanks.find(value.back()) != std::string_view::npos ||
         (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0]));
    return needsQuotes ? "\"" + std::string(value) + "\"" : std::string(value);
}

bool SameName(std::string_view a, std::string_view b) {
    return AnsiSameText(TrimBlanks(a), TrimBlanks(b));
}

// The line range [first, last) of the body of each section with that name.
struct SectionRange {
    std::size_t header;
    std::size_t first;
    std::size_t last;
};

// Ranges come in file order and do not overlap; EraseSection and DeleteKey rely on that when they
// work from the back. A body runs to the next header of any name, comments and blank lines
// included.
std::vector<SectionRange> FindSections(const IniLines& ini, std::string_view section) {
    std::vector<SectionRange> result;
    const auto& lines = ini.lines;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string_view name;
        if (!SectionName(lines[i], name) || !SameName(name, section)) {
            continue;
        }
        std::size_t end = i + 1;
        std::string_view next;
        while (end < lines.size() && !SectionName(lines[end], next)) {
            ++end;
        }
        result.push_back({i, i + 1, end});
        // The loop's increment then lands on the next header, which may open another section of
        // the same name.
        i = end - 1;
    }
    return result;
}

// Index of the first line of the key in the first section of that name.
bool FindKey(const IniLines& ini, std::string_view section, std::string_view ident,
             std::size_t& index) {
    std::vector<SectionRange> sections = FindSections(ini, section);
    if (sections.empty()) {
        return false;
    }
    for (std::size_t i = sections[0].first; i < sections[0].last; ++i) {
        std::string_view key;
        std::string_view value;
        if (Entry(ini.lines[i], key, value) && SameName(key, ident)) {
            index = i;
            return true;
        }
    }
    return false;
}

// Refuses names that would read back as something else: a "]" would end the section name early, a
// "=" would split the key, and a leading ";" or "[" would turn the line into a comment or a
// header.
void CheckNames(const std::string& fileName, std::string_view section, std::string_view ident) {
    auto fail = [&](std::string_view what, std::string_view name) {
        throw EIniFileException("Unable to write to " + fileName + ": invalid " +
                                std::string(what) + " name \"" + std::string(name) + "\"");
    };
    if (section.find_first_of("\r\n]") != std::string_view::npos) {
        fail("section", section);
    }
    std::string_view key = TrimBlanks(ident);
    if (key.empty() || key.find_first_of("\r\n=") != std::string_view::npos || key[0] == ';' ||
        key[0] == '[') {
        fail("key", ident);
    }
}

// Accepts an optional sign, then decimal digits or hexadecimal ones after "0x" or "$". The result
// is set only on success, and the whole text must be a number, so "12 px" fails.
bool ParseInteger(std::string_view text, int& result) {
    bool negative = false;
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    unsigned base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    } else if (text.size() > 1 && text[0] == '$') {
        base = 16;
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return false;
    }
    long long value = 0;
    for (char c : text) {
        const int digit = HexDigitValue(c);
        if (digit < 0 || digit >= static_cast<int>(base)) {
            return false;
        }
        value = value * base + digit;
        // Stopping just above 32 bits keeps the next multiplication far from overflowing, however
        // long the text is.
        if (value > 0x1'0000'0000LL) {
            return false;
        }
    }
    // Hexadecimal may spell the bit pattern of a negative number (0xFFFFFFFF is -1).
    if (base == 16 && !negative && value > INT_MAX && value <= UINT_MAX) {
        value -= 0x1'0000'0000LL;
    }
    if (negative) {
        value = -value;
    }
    // Checked after the sign is applied, so -2147483648 passes while 2147483648 in decimal fails.
    if (value < INT_MIN || value > INT_MAX) {
        return false;
    }
    result = static_cast<int>(value);
    return true;
}

// Serialises the read-change-write of every write, so that two objects (or two
// threads) writing the same file never lose each other's change.
std::mutex& WriteMutex() {
    static std::mutex mutex;
    return mutex;
}

// Guards the override name below; both functions that use it take this lock first.
std::mutex& ProgramIniMutex() {
    static std::mutex mutex;
    return mutex;
}

std::string& ProgramIniOverride() {
    static std::string name;
    return name;
}

} // namespace

TIniFile::TIniFile(std::string fileName) : m_fileName(std::move(fileName)) {}

std::string TIniFile::ReadString(std::string_view section, std::string_view ident,
                                 const std::string& def) const {
    IniLines ini = IniLines::Load(m_fileName);
    std::size_t index = 0;
    if (!FindKey(ini, section, ident, index)) {
        return def;
    }
    std::string_view key;
    std::string_view value;
    // FindKey returned only the line's index, so the line is split again to get the value.
    Entry(ini.lines[index], key, value);
    return DecodeValue(value);
}

void TIniFile::WriteString(std::string_view section, std::string_view ident,
                           std::string_view value) {
    // Names and value are checked before the file is touched, so a refused write leaves it as it
    // was. A line break in the value would otherwise start a new line, even a new section.
    CheckNames(m_fileName, section, ident);
    if (value.find_first_of("\r\n") != std::string_view::npos) {
        throw EIniFileException("Unable to write to " + m_fileName + ": the value of \"" +
                                std::string(ident) + "\" holds a line break");
    }
    // Taken before loading: a change saved by another thread between this load and the save would
    // otherwise be overwritten.
    std::lock_guard lock(WriteMutex());
    IniLines ini = IniLines::Load(m_fileName);
    std::string line = std::string(TrimBlanks(ident)) + "=" + EncodeValue(value);
    std::size_t index = 0;
    std::vector<SectionRange> sections = FindSections(ini, section);
    if (FindKey(ini, section, ident, index)) {
        // The whole line is replaced, so the key takes the caller's spelling and old blanks around
        // "=" go.
        ini.lines[index] = line;
    } else if (!sections.empty()) {
        // After the section's last key, so blank lines and comments before the next
        // section stay with it.
        std::size_t at = sections[0].first;
        for (std::size_t i = sections[0].first; i < sections[0].last; ++i) {
            std::string_view key;
            std::string_view raw;
            if (Entry(ini.lines[i], key, raw)) {
                at = i + 1;
            }
        }
        ini.lines.insert(ini.lines.begin() + static_cast<std::ptrdiff_t>(at), line);
    } else {
        // Sets a new section off with one blank line, unless the file is empty or already ends in
        // one.
        if (!ini.lines.empty() && !TrimBlanks(ini.lines.back()).empty()) {
            ini.lines.emplace_back();
        }
        ini.lines.push_back("[" + std::string(TrimBlanks(section)) + "]");
        ini.lines.push_back(line);
    }
    ini.Save(m_fileName);
}

int TIniFile::ReadInteger(std::string_view section, std::string_view ident, int def) const {
    int result = def;
    // An empty text does not parse, so a missing key, an empty value and a text that is no number
    // or out of range give the default alike.
    return ParseInteger(ReadString(section, ident, ""), result) ? result : def;
}

void TIniFile::WriteInteger(std::string_view section, std::string_view ident, int value) {
    WriteString(section, ident, std::to_string(value));
}

bool TIniFile::ReadBool(std::string_view section, std::string_view ident, bool def) const {
    // A number other than 0 is true. Words such as "true" do not parse and give the default.
    return ReadInteger(section, ident, def ? 1 : 0) != 0;
}

void TIniFile::WriteBool(std::string_view section, std::string_view ident, bool value) {
    WriteString(section, ident, value ? "1" : "0");
}

void TIniFile::ReadSection(std::string_view section, TStrings& strings) const {
    // Loaded before BeginUpdate, so a read error leaves the caller's list as it was and no update
    // open.
    IniLines ini = IniLines::Load(m_fileName);
    strings.BeginUpdate();
    strings.Clear();
    std::vector<SectionRange> sections = FindSections(ini, section);
    if (!sections.empty()) {
        for (std::size_t i = sections[0].first; i < sections[0].last; ++i) {
            std::string_view key;
            std::string_view value;
            if (Entry(ini.lines[i], key, value)) {
                // A key that occurs twice in the section is listed twice.
                strings.Add(std::string(key));
            }
        }
    }
    strings.EndUpdate();
}

void TIniFile::ReadSections(TStrings& strings) const {
    IniLines ini = IniLines::Load(m_fileName);
    strings.BeginUpdate();
    strings.Clear();
    std::vector<std::string> seen;
    for (const std::string& line : ini.lines) {
        std::string_view name;
        if (!SectionName(line, name)) {
            continue;
        }
        bool known = false;
        // Names that differ only in case count as one section, listed with the spelling and at the
        // place of its first header.
        for (const std::string& s : seen) {
            known = known || AnsiSameText(s, name);
        }
        if (!known) {
            seen.emplace_back(name);
            strings.Add(std::string(name));
        }
    }
    strings.EndUpdate();
}

// Lists the entries as key=value with the quotes already removed, so the values equal those of
// ReadString for keys that occur once.
void TIniFile::ReadSectionValues(std::string_view section, TStrings& strings) const {
    IniLines ini = IniLines::Load(m_fileName);
    strings.BeginUpdate();
    strings.Clear();
    std::vector<SectionRange> sections = FindSections(ini, section);
    if (!sections.empty()) {
        for (std::size_t i = sections[0].first; i < sections[0].last; ++i) {
            std::string_view key;
            std::string_view value;
            if (Entry(ini.lines[i], key, value)) {
                strings.Add(std::string(key) + "=" + DecodeValue(value));
            }
        }
    }
    strings.EndUpdate();
}

bool TIniFile::SectionExists(std::string_view section) const {
    return !FindSections(IniLines::Load(m_fileName), section).empty();
}

// A key with an empty value exists too, which ReadString with an empty default could not tell from
// a missing one.
bool TIniFile::ValueExists(std::string_view section, std::string_view ident) const {
    std::size_t index = 0;
    return FindKey(IniLines::Load(m_fileName), section, ident, index);
}

void TIniFile::EraseSection(std::string_view section) {
    std::lock_guard lock(WriteMutex());
    IniLines ini = IniLines::Load(m_fileName);
    std::vector<SectionRange> sections = FindSections(ini, section);
    if (sections.empty()) {
        return;
    }
    for (auto it = sections.rbegin(); it != sections.rend(); ++it) {
        ini.lines.erase(ini.lines.begin() + static_cast<std::ptrdiff_t>(it->header),
                        ini.lines.begin() + static_cast<std::ptrdiff_t>(it->last));
    }
    ini.Save(m_fileName);
}

// Deletes each copy of the key in each section of that name; if only the first went, the next read
// would find a duplicate and return its old value.
void TIniFile::DeleteKey(std::string_view section, std::string_view ident) {
    std::lock_guard lock(WriteMutex());
    IniLines ini = IniLines::Load(m_fileName);
    std::vector<SectionRange> sections = FindSections(ini, section);
    bool changed = false;
    for (auto it = sections.rbegin(); it != sections.rend(); ++it) {
        // Counts down from the last line to the first, so an erased line does not shift those
        // still to be tested. The test comes before the decrement takes effect, so the unsigned
        // index cannot run below the start.
        for (std::size_t i = it->last; i-- > it->first;) {
            std::string_view key;
            std::string_view value;
            if (Entry(ini.lines[i], key, value) && SameName(key, ident)) {
                ini.lines.erase(ini.lines.begin() + static_cast<std::ptrdiff_t>(i));
                changed = true;
            }
        }
    }
    // A key that was not found leaves the file unwritten.
    if (changed) {
        ini.Save(m_fileName);
    }
}

// A name set by SetProgramIniFileName wins; otherwise the program's own file name is used with the
// extension .INI.
std::string ProgramIniFileName() {
    {
        std::lock_guard lock(ProgramIniMutex());
        if (!ProgramIniOverride().empty()) {
            // The copy is made while the lock is held, so another thread cannot change the name
            // midway.
            return ProgramIniOverride();
        }
    }
    return ChangeFileExt(ProgramFileName(), ".INI");
}

// An empty name removes the override, and the default applies again. TIniFile objects that already
// exist keep the name they were built with.
void SetProgramIniFileName(std::string fileName) {
    std::lock_guard lock(ProgramIniMutex());
    ProgramIniOverride() = std::move(fileName);
}
