// The database library's GUI seams, filled from the platform's GUI layer.
#include "dbclient/gui/DVXGuiHooks.h"

#include "dbclient/DVXSQLMonitor.h"
#include "dbclient/gui/DVXDBLoginDlg.h"
#include "dbclient/pDVXDatabase.h"
#include "platform/gui/Application.h"
#include "platform/gui/Dialogs.h"

// Fills the library's hook variables with functions of the GUI layer, so the library can call them
// without depending on it.
void InstallDVXGuiHooks() {
    InstallDVXDBLoginDlg();
    DVXShowMessageHook = [](const std::string& text) { ShowMessage(text); };
    DVXApplicationTitleHook = [] { return ApplicationTitle(); };
    DVXTerminateApplicationHook = [] {
        // Tested when the hook runs, not at installation.
        if (Application != nullptr) {
            Application->Terminate();
        }
    };
}
