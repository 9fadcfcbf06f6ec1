/*
 * Fills the libraries' GUI hooks, creates the windows and gives the data module the callbacks
 * through which it acts on them.
 */
#include "app/Startup.h"

#include "app/Help.h"
#include "app/ImportLog.h"
#include "app/Unit1.h"
#include "app/Unit2.h"
#include "datasets/DVXDataSet.h"
#include "dbclient/gui/DVXGuiHooks.h"
#include "platform/gui/Screen.h"
#include "report/QV_Rich.h"
#include "report_ui/QV_Dialogs.h"
#include "report_ui/QV_RichForm.h"

void InstallProgramHooks() {
    InstallDVXGuiHooks();
    InstallReportDialogs();
    InitRichUnit();
    InstallRichEditor();
    // Returns the cursor that was set before, so that the caller can restore it.
    DVXScreenCursorHook = [](int cursor) {
        const TCursor previous = Screen->Cursor();
        Screen->SetCursor(cursor);
        return previous;
    };
}

TProgramWindows CreateProgramWindows(TComponent* owner) {
    TProgramWindows windows;
    // Each window is also stored in its global, which TForm1's handlers read.
    windows.Main = Form1 = new TForm1(owner);
    windows.Setup = FormSetup = new TFormSetup(owner);
    windows.Help = FormHelp = new TFormHelp(owner);
    windows.Import = FormImport = new TFormImport(owner);
    return windows;
}

TConnectionActions ConnectionActions(const TProgramWindows& windows) {
    TConnectionActions actions;
    // Captures the pointers by value, as the callback outlives the `windows` reference.
    actions.BindDatabase = [windows](TDVXDatabase* database) {
        windows.Main->SetDatabase(database);
        windows.Import->SetDatabase(database);
    };
    actions.ShowSettings = [setup = windows.Setup] { setup->ShowModal(); };
    actions.StopImport = [import = windows.Import] { import->StopImport(); };
    actions.RecoverImport = [import = windows.Import] { import->RecoverUnfinishedImport(); };
    return actions;
}

void CreateProgram(TComponent* owner) {
    // The windows come first because the data module connects, and may call them, while it is
    // being created.
    const TProgramWindows windows = CreateProgramWindows(owner);
    dmConnection = new TdmConnection(owner, ConnectionActions(windows));
}
