// The settings window: the database path (with the conversion of a network path
// into the server's notation), saved to the program's INI file.
#pragma once

#include "platform/gui/Dialogs.h"
#include "platform/gui/Forms.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTextEdit;

class TFormSetup : public TForm {
public:
    // Reads the INI file (FormCreate).
    explicit TFormSetup(TComponent* owner);

    QLabel* Label2;
    QTextEdit* RichEdit1;
    QLabel* Label1;
    QLineEdit* BasePath;
    QPushButton* OpenBase;
    // Hidden: the script path passes through the window unchanged.
    QLabel* Label3;
    QLineEdit* ScriptPath;
    QPushButton* OpenScript;
    QPushButton* SaveOptions;
    QPushButton* Cancel;
    QPushButton* ButtonHelp;
    TOpenDialog* OpenDialog1;

    void FormCreate();
    // Writes the settings, tells the user to restart, and closes the window.
    void SaveOptionsClick();
    void CancelClick();
    // Shows the help window, not modally.
    void ButtonHelpClick();
    // Takes a database file from the file dialog; a network path is rewritten
    // for the server after asking on which drive the server keeps it.
    void OpenBaseClick();
};

extern TFormSetup* FormSetup;
