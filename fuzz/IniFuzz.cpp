// Fuzz target of the INI reader: every section and key of the file is read by every
// typed reader; a value written into the file must then read back as written.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "platform/core/IniFiles.h"
#include "platform/core/Strings.h"

namespace {

void Expect(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "%s\n", what);
        std::abort();
    }
}

void RunInput(const std::string& fileName, std::string_view bytes) {
    std::ofstream(fileName, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    TIniFile ini(fileName);
    TStringList sections;
    ini.ReadSections(sections);
    for (int i = 0; i < sections.Count(); ++i) {
        const std::string section = sections[i];
        Expect(ini.SectionExists(section), "A section listed does not exist");
        TStringList keys;
        ini.ReadSection(section, keys);
        TStringList values;
        ini.ReadSectionValues(section, values);
        for (int k = 0; k < keys.Count(); ++k) {
            const std::string key = keys[k];
            Expect(ini.ValueExists(section, key), "A key listed does not exist");
            ini.ReadString(section, key, "");
            ini.ReadInteger(section, key, 0);
            ini.ReadBool(section, key, false);
        }
    }
    // The bytes up to the first line break (which no value can hold) as a value, in the
    // file's first section.
    const std::string value(bytes.substr(0, bytes.find_first_of("\r\n")));
    const std::string section = sections.Count() > 0 ? sections[0] : std::string("Fuzz");
    if (!section.empty()) {
        ini.WriteString(section, "Value", value);
        Expect(ini.ReadString(section, "Value", "\x01") == value,
               "A value written does not read back as written");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string fileName = (std::filesystem::temp_directory_path() /
                                         ("traffic_fuzz_" + std::to_string(::getpid()) + ".ini"))
                                            .string();
    RunInput(fileName, std::string_view(reinterpret_cast<const char*>(data), size));
    std::filesystem::remove(fileName);
    return 0;
}
