/*
 * Reads and writes the program's settings by section and key, and rewrites network paths for the
 * database server. The functions share no state: each gets its own TIniFile from ProgramIni, and a
 * reader hands over the default to use when its key is absent. The default paths are built on the
 * program's folder, so they follow the program when it is moved.
 */
#include "app/Unit2Settings.h"

#include "platform/core/AnsiText.h"
#include "platform/core/FileNameText.h"
#include "platform/core/FileNames.h"
#include "platform/core/IniFiles.h"

namespace {

TIniFile ProgramIni() {
    return TIniFile(ProgramIniFileName());
}

// The defaults append a file name directly, so the folder must come with its closing slash.
std::string ProgramFolder() {
    return FileNameToAnsi(ProgramDir());
}

} // namespace

std::string DefaultBasePath() {
    return ProgramFolder() + "Traffic.fdb";
}

std::string DefaultScriptPath() {
    return ProgramFolder() + "RUN/Sarvel/BIN/Start.cmd";
}

std::string DefaultLogPath() {
    return Utf8ToAnsi("Выберете путь к файлам лога");
}

std::string ReadBasePath() {
    return ProgramIni().ReadString("Main", "BasePath", DefaultBasePath());
}

std::string ReadScriptPath() {
    return ProgramIni().ReadString("Main", "ScriptPath", DefaultScriptPath());
}

std::string ReadPassword() {
    return ProgramIni().ReadString("Main", "Password", "");
}

std::string ReadLogPath() {
    return ProgramIni().ReadString("Import", "LogPath", DefaultLogPath());
}

void WriteLogPath(const std::string& logPath) {
    ProgramIni().WriteString("Import", "LogPath", logPath);
}

// One TIniFile serves all four keys. The defaults for the paths must stay those of ReadBasePath
// and ReadScriptPath, or the window would show another path than the program uses.
TSetupSettings ReadSetupSettings() {
    TIniFile ini = ProgramIni();
    TSetupSettings settings;
    settings.BasePath = ini.ReadString("Main", "BasePath", DefaultBasePath());
    settings.ScriptPath = ini.ReadString("Main", "ScriptPath", DefaultScriptPath());
    settings.Left = ini.ReadInteger("Form", "Left", 100);
    settings.InitMax = ini.ReadBool("Form", "InitMax", false);
    return settings;
}

// Leaves the password and the log folder alone, as they are not part of the structure.
void WriteSetupSettings(const TSetupSettings& settings, const std::string& caption) {
    TIniFile ini = ProgramIni();
    ini.WriteString("Main", "BasePath", settings.BasePath);
    ini.WriteString("Main", "ScriptPath", settings.ScriptPath);
    ini.WriteInteger("Form", "Left", settings.Left);
    ini.WriteString("Form", "Caption", caption);
    ini.WriteBool("Form", "InitMax", settings.InitMax);
}

bool IsNetworkPath(const std::string& path) {
    return path.find("//") != std::string::npos;
}

// Drops the two leading slashes and splits at the next one. For "//srv/base/t.fdb" the rest is
// "srv/base/t.fdb" with the slash at 3, so "srv", ":", the drive and "/base/t.fdb" are joined. The
// length check keeps substr from throwing on a path shorter than two characters.
std::string ServerPathOfNetworkPath(const std::string& path, const std::string& drive) {
    std::string rest = path.size() > 2 ? path.substr(2) : std::string();
    std::size_t slash = rest.find('/');
    // With no further slash there is no computer name to split off, and the result begins with the
    // colon: "//t.fdb" with "c:" gives ":c:t.fdb".
    if (slash == std::string::npos) {
        return ":" + drive + rest;
    }
    return rest.substr(0, slash) + ":" + drive + rest.substr(slash);
}
