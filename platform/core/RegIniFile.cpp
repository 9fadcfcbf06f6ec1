/*
 * Maps sections and value names onto registry keys, with a new TRegistry for each read or write,
 * so the object keeps only the key path. Integers and Booleans go through ReadString and
 * WriteString, which alone touch the registry.
 */
#include "platform/core/RegIniFile.h"

#include "platform/core/NumberText.h"
#include "platform/core/SettingsStore.h"

TRegIniFile::TRegIniFile(std::string fileName) : m_fileName(std::move(fileName)) {}

// An empty section gives the file's own key: "\Software\Quorvel", against "\Software\Quorvel\Main"
// for the section "Main".
std::string TRegIniFile::SectionKey(std::string_view section) const {
    std::string key = "\\" + m_fileName;
    if (!section.empty()) {
        key += "\\";
        key += section;
    }
    return key;
}

std::string TRegIniFile::ReadString(std::string_view section, std::string_view ident,
                                    const std::string& def) const {
    TRegistry reg;
    if (!reg.OpenKeyReadOnly(SectionKey(section))) {
        return def;
    }
    switch (reg.GetDataType(ident)) {
    case TRegDataType::rdString:
        return reg.ReadString(ident);
    case TRegDataType::rdInteger:
        return IntToStr(reg.ReadInteger(ident));
    default:
        return def;
    }
}

void TRegIniFile::WriteString(std::string_view section, std::string_view ident,
                              std::string_view value) {
    TRegistry reg;
    std::string key = SectionKey(section);
    if (!reg.OpenKey(key, true)) {
        throw ERegistryException("Failed to create key " + key);
    }
    reg.WriteString(ident, value);
}

int TRegIniFile::ReadInteger(std::string_view section, std::string_view ident, int def) const {
    // A stored integer becomes text here and is parsed back; text that is no integer gives `def`.
    return StrToIntDef(ReadString(section, ident, {}), def);
}

void TRegIniFile::WriteInteger(std::string_view section, std::string_view ident, int value) {
    WriteString(section, ident, IntToStr(value));
}

bool TRegIniFile::ReadBool(std::string_view section, std::string_view ident, bool def) const {
    // The default travels as 1 or 0, so a stored "True", which is no integer, gives `def` and not
    // false.
    return ReadInteger(section, ident, def ? 1 : 0) != 0;
}

void TRegIniFile::WriteBool(std::string_view section, std::string_view ident, bool value) {
    WriteString(section, ident, value ? "1" : "0");
}
