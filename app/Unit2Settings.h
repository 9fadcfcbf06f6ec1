// The program's INI file (see ProgramIniFileName): every key, its default, and the
// conversion of a network path into the database server's notation. Each call
// opens the file, reads or writes, and lets it go; nothing keeps it open.
//
// Text is Windows-1251, paths included (see FileNameText.h for the file system).
#pragma once

#include <string>

// [Main] BasePath when absent: the program's folder + "Traffic.fdb".
std::string DefaultBasePath();
// [Main] ScriptPath when absent: the program's folder + "RUN/Sarvel/BIN/Start.cmd".
std::string DefaultScriptPath();
// [Import] LogPath when absent: the hint "Выберете путь к файлам лога".
std::string DefaultLogPath();

// [Main] BasePath: the database the program connects to at start-up.
std::string ReadBasePath();
// [Main] ScriptPath: the import script.
std::string ReadScriptPath();
// [Main] Password: the password of the database connection; empty when absent (the
// embedded engine needs none). The settings window neither shows nor writes it.
std::string ReadPassword();
// [Import] LogPath: the import window's log folder.
std::string ReadLogPath();
void WriteLogPath(const std::string& logPath);

// What the settings window reads when it is created.
struct TSetupSettings {
    std::string BasePath;
    std::string ScriptPath;
    int Left = 100;       // [Form] Left: the window's left edge
    bool InitMax = false; // [Form] InitMax: the window is maximised
};
TSetupSettings ReadSetupSettings();
// Writes [Main] BasePath, [Main] ScriptPath, [Form] Left, [Form] Caption (the
// window's caption, which nobody reads) and [Form] InitMax, in that order. Raises
// EIniFileException when the file cannot be written.
void WriteSetupSettings(const TSetupSettings& settings, const std::string& caption);

// A path that contains "//" names a file on another computer: "//srv/data/db/x.fdb".
bool IsNetworkPath(const std::string& path);
// Such a path in the server's notation, computer + ":" + drive + the path on the
// computer: "//srv/data/db/x.fdb" with the drive "d:" gives "srv:d:/data/db/x.fdb",
// and with an empty drive (a Linux server) "srv:/data/db/x.fdb". Text from the
// third character on is taken as computer and path, wherever the "//" was found.
std::string ServerPathOfNetworkPath(const std::string& path, const std::string& drive);
