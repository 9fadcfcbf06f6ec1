// Helpers shared by the application's window tests: a redirected INI file, the
// four windows as the program creates them, and the memo's lines.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/core/IniFiles.h"
#include "tests/platform/core/TempFolder.h"

class QPlainTextEdit;
class TForm1;
class TFormHelp;
class TFormImport;
class TFormSetup;

// Points the program's INI file into a fresh temporary folder for its lifetime.
class RedirectedIni {
public:
    RedirectedIni() { SetProgramIniFileName(FileName()); }
    RedirectedIni(const RedirectedIni&) = delete;
    RedirectedIni& operator=(const RedirectedIni&) = delete;
    ~RedirectedIni() { SetProgramIniFileName(""); }

    std::string FileName() const { return m_folder.File("traffic.INI"); }

private:
    TempFolder m_folder;
};

// The program's windows, created in the program's order (reading the redirected
// INI file) and set as the global window variables; all gone with the object.
class ProgramWindows {
public:
    ProgramWindows();
    ProgramWindows(const ProgramWindows&) = delete;
    ProgramWindows& operator=(const ProgramWindows&) = delete;
    ~ProgramWindows();

    RedirectedIni ini;
    std::unique_ptr<TForm1> main;
    std::unique_ptr<TFormSetup> setup;
    std::unique_ptr<TFormHelp> help;
    std::unique_ptr<TFormImport> import;
};

// The memo's lines in UTF-8, with every "dd.mm.yyyy hh:nn:ss" as "<time>".
std::vector<std::string> MemoLines(const QPlainTextEdit& memo);
