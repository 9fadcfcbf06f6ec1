// Program entry: the application object, then the windows in their order, then
// the message loop until the main window closes.
#include "app/ConnectionDM.h"
#include "app/Help.h"
#include "app/ImportLog.h"
#include "app/Unit1.h"
#include "app/Unit2.h"
#include "platform/gui/Application.h"

#include "dbclient/gui/DVXGuiHooks.h"

int main(int argc, char* argv[]) {
    TApplication application(argc, argv);
    InstallDVXGuiHooks();
    try {
        // The application owns the windows and destroys them in reverse order, so
        // the connection goes first. The first one is the main window; the settings
        // and import windows read the INI file as they are created.
        Form1 = new TForm1(&application);
        FormSetup = new TFormSetup(&application);
        FormHelp = new TFormHelp(&application);
        FormImport = new TFormImport(&application);
        // Binds the windows' statements to its database and connects; when that
        // fails it shows the settings window and ends the application.
        dmConnection = new TdmConnection(&application);
    } catch (...) {
        // As an exception leaving the main block: its text is shown, the program ends.
        application.HandleException();
        return 1;
    }
    if (!application.Terminated()) {
        Form1->Show();
        application.Run();
    }
    return 0;
}
