// Program entry: the application object, then the windows in their order, then
// the message loop until the main window closes.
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
        // The application owns the windows and destroys them in reverse order.
        // The first one is the main window; the settings and import windows read
        // the INI file as they are created.
        Form1 = new TForm1(&application);
        FormSetup = new TFormSetup(&application);
        FormHelp = new TFormHelp(&application);
        FormImport = new TFormImport(&application);
        // The connection data module comes last, once the extended database
        // component exists: dmConnection = new TdmConnection(&application). Its
        // creation connects to [Main] BasePath or shows the settings window and
        // terminates the application; it also gives FormImport its
        // InsertSinkFactory (the window's qInsBulk and wUpdate on its database).
    } catch (...) {
        // As an exception leaving the main block: its text is shown, the program ends.
        application.HandleException();
        return 1;
    }
    Form1->Show();
    application.Run();
    return 0;
}
