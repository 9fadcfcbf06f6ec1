// The program's one wiring place: the windows in their order, the data module bound to
// them, and the hooks through which the libraries reach the GUI. main runs it; tests
// build the program from the same pieces.
#pragma once

#include "app/ConnectionDM.h"

class TComponent;
class TForm1;
class TFormHelp;
class TFormImport;
class TFormSetup;

// The program's windows; their owner destroys them.
struct TProgramWindows {
    TForm1* Main = nullptr;
    TFormSetup* Setup = nullptr;
    TFormHelp* Help = nullptr;
    TFormImport* Import = nullptr;
};

// Fills the hooks of the database library (login dialog, messages and end of the main
// loop after a lost connection, the title in the SQL monitor's messages), of the data
// sets (the screen cursor of long operations) and of the report engine (every window it
// asks for: progress, password question, message and input boxes, dialog pages, page
// set-up, links, previews; the rich-text object's class and its editor window). Once, after the
// TApplication exists and before the report engine starts.
void InstallProgramHooks();

// Creates the windows owned by `owner` in the program's order (the first is the main
// window; the settings and import windows read the INI file as they are created) and
// sets the global window variables.
TProgramWindows CreateProgramWindows(TComponent* owner);

// What the data module does to `windows`: binds the main and import windows' statements
// to its database, finishes an unfinished import of the import window's folder once
// connected, shows the settings window after a failed connection, and stops a running
// import before the connection goes.
TConnectionActions ConnectionActions(const TProgramWindows& windows);

// The whole start-up: the windows and then the data module (dmConnection) owned by
// `owner`, which destroys them in reverse order, so the connection goes first. The data
// module connects as it is created; when that fails the application is terminated.
// Raises what creating them raises (a missing client library).
void CreateProgram(TComponent* owner);
