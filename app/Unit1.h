// The main window's frame: its pages, its menus and the actions with their
// shortcuts, through which every other window and operation is reached.
#pragma once

#include "platform/gui/Forms.h"

class QAction;
class QMenu;
class QMenuBar;
class QTabWidget;

// The actions whose operations belong to the filter, report and clearing pages
// (Analyze, Filtering, Report, EraseBase) stay disabled until those pages are
// built; Reslove and its page are disabled by design, and Import (the import
// script) is on no menu, button or key.
class TForm1 : public TForm {
public:
    explicit TForm1(TComponent* owner);

    QMenuBar* MainMenu1;
    QMenu* OperationsMenu;
    QMenu* HelpMenu;
    QTabWidget* PageControl1;
    QWidget* TabSheet1;
    QWidget* TabSheet2;
    QWidget* DNSRESolve;

    // ActionList1
    QAction* Help;
    QAction* NativeImport;
    QAction* Analyze;
    QAction* Filtering;
    QAction* Reslove;
    QAction* Report;
    QAction* EraseBase;
    QAction* Import;
    // The menu item of the settings window.
    QAction* Setup;

    // Makes the filter page the active one.
    void FormCreate();
    // F1: the help window, modally.
    void HelpExecute();
    // F2: the import window, modally.
    void NativeImportExecute();
    // "Настройка программы": the settings window, modally.
    void SetupClick();

protected:
    // Closing the main window ends the program.
    void FormClose(TCloseAction& action) override;
};

extern TForm1* Form1;
