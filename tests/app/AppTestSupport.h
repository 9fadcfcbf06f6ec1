// Helpers shared by the application's window tests: a redirected INI file, the
// four windows as the program creates them, the connection on a throw-away database,
// the rows of LOG, and the memo's lines.
#pragma once

#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/Startup.h"
#include "platform/core/Component.h"
#include "platform/core/IniFiles.h"
#include "tests/platform/core/TempFolder.h"
#include "tests/support/TempDatabase.h"

class QPlainTextEdit;
class QWidget;
class TDVXDatabase;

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

// The program's windows as the start-up creates them (reading the redirected INI file),
// set as the global window variables; all gone with the object.
class ProgramWindows {
public:
    ProgramWindows();
    ProgramWindows(const ProgramWindows&) = delete;
    ProgramWindows& operator=(const ProgramWindows&) = delete;
    ~ProgramWindows();

    RedirectedIni ini;
    // Destroys the windows, last created first.
    TComponent owner;
    const TProgramWindows windows;
    TForm1* const main;
    TFormSetup* const setup;
    TFormHelp* const help;
    TFormImport* const import;
};

// Closes every window that is shown modally while it lives, recording which, so that a
// start-up that shows the settings window goes on instead of waiting for a user.
class ModalWindowCloser {
public:
    ModalWindowCloser();
    ModalWindowCloser(const ModalWindowCloser&) = delete;
    ModalWindowCloser& operator=(const ModalWindowCloser&) = delete;

    std::vector<QWidget*> closed;

private:
    QTimer m_timer;
};

// The program as it starts: its windows, then its data module with the start-up's
// actions, connected to a fresh copy of the LOG database that the INI file names; the data
// module goes first. Raises when the start-up did not connect.
class ConnectedProgram {
public:
    // `beforeConnecting` may set up the windows as the INI file would have (a log folder).
    explicit ConnectedProgram(const std::function<void(ProgramWindows&)>& beforeConnecting = {});
    ConnectedProgram(const ConnectedProgram&) = delete;
    ConnectedProgram& operator=(const ConnectedProgram&) = delete;
    ~ConnectedProgram();

    TempDatabase database;
    ProgramWindows windows;
    std::unique_ptr<TdmConnection> connection;
};

// Collects the text of every statement executed while it lives (the database library's
// trace hook; none is installed afterwards).
class ExecutedStatements {
public:
    ExecutedStatements();
    ExecutedStatements(const ExecutedStatements&) = delete;
    ExecutedStatements& operator=(const ExecutedStatements&) = delete;
    ~ExecutedStatements();

    std::vector<std::string> texts;
};

// Runs each statement in a transaction of its own, committed.
void Execute(TDVXDatabase& database, const std::vector<std::string>& statements);

// An INSERT of LOG with the import's eleven columns, their values as SQL text.
std::string Insert(const std::string& values);

// The rows of LOG in the order of their IDs, as read by a transaction of its own (so
// only what was committed): the import's eleven columns separated by blanks, DATE_TIME
// as "yyyy-mm-dd hh:nn:ss", NULL as "-".
std::vector<std::string> LogRows(TDVXDatabase& database);

// The first column of each row of `select`, read by a transaction of its own: text without
// trailing blanks, NULL as "-".
std::vector<std::string> Column(TDVXDatabase& database, const std::string& select);

// Application->Terminate outside the main loop makes Qt end every later event loop at
// once; a turn of the main loop that quits itself lets the test's loops run again.
void LetEventLoopsRunAgain();

// The memo's lines in UTF-8, with every "dd.mm.yyyy hh:nn:ss" as "<time>".
std::vector<std::string> MemoLines(const QPlainTextEdit& memo);
