// Program entry: the application object, the start-up (windows, then the data module),
// then the message loop until the main window closes.
#include "app/Startup.h"
#include "app/Unit1.h"
#include "platform/gui/Application.h"
#include "platform/gui/TerminationSignals.h"
#include "report/QV_Globals.h"

int main(int argc, char* argv[]) {
    TApplication application(argc, argv);
    application.LoadQtTranslations();
    // A log-out or Ctrl+C ends the program as closing its main window does: a running
    // import stops at a line and commits before the connection goes. Before the main window
    // shows (a start-up message waiting for its answer), closing it would do nothing: the
    // application ends, which also ends the message's loop and every window that follows.
    TTerminationSignals terminationSignals([&application] {
        if (Form1 != nullptr && Form1->isVisible()) {
            Form1->Close();
        } else {
            application.Terminate();
        }
    });
    InstallProgramHooks();
    StartReportEngine();
    int result = 0;
    try {
        CreateProgram(&application);
        if (!application.Terminated()) {
            Form1->Show();
            application.Run();
        }
    } catch (...) {
        // As an exception leaving the main block: its text is shown, the program ends.
        application.HandleException();
        result = 1;
    }
    // The windows, which use the engine too, go with the application object; the engine's
    // own objects go when the last of them has ended it.
    EndReportEngine();
    return result;
}
