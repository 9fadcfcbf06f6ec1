// Program entry: the application object, the start-up (windows, then the data module),
// then the message loop until the main window closes, then the program's closing.
#include <QApplication>

#include "app/Startup.h"
#include "app/Unit1.h"
#include "dbclient/IB_Intf.h"
#include "platform/gui/Application.h"
#include "platform/gui/TerminationSignals.h"
#include "report/QV_Globals.h"

namespace {

// Closes the modal windows open now (forms, dialogs, message boxes), the innermost first, as
// their close boxes would: each one's closing runs and its loop ends once control returns to
// it. Stops at a window that refuses to close.
void CloseModalWindows() {
    // A window that stayed in the modal stack after closing would be met again: bounded.
    for (qsizetype left = QApplication::topLevelWidgets().size(); left > 0; --left) {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || !modal->close()) {
            return;
        }
    }
}

} // namespace

int main(int argc, char* argv[]) {
    TApplication application(argc, argv);
    application.LoadQtTranslations();
    // A log-out, Ctrl+C or a closed terminal ends the program as closing its windows does:
    // the modal ones first (the import window asks its import to stop at a line, a report's
    // progress window cancels the build), then the main window; the import commits before
    // the connection goes. Before the main window shows (a start-up message waiting for its
    // answer), closing it would do nothing: the application ends, which also ends every
    // modal loop that follows.
    TTerminationSignals terminationSignals([&application] {
        CloseModalWindows();
        if (Form1 != nullptr && Form1->isVisible()) {
            Form1->Close();
        } else {
            application.Terminate();
        }
    });
    // Else the client library would close the connections on its own at the same signals.
    LeaveTerminationSignalsToTheProgram();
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
    // The closing: the data module goes first (a running import commits, the connection
    // closes), then the windows. A signal meanwhile finds the program closing already, and a
    // second one ends it at once.
    application.DestroyComponents();
    // The engine's own objects go when the last of its users has ended it.
    EndReportEngine();
    return result;
}
