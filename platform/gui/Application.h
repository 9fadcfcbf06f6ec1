// The application object: the Qt application and its main loop behind the core
// seams (timers, calls from worker threads), the message box, and the top-level
// exception handler that shows an escaped exception's text and keeps running.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "platform/core/Component.h"
#include "platform/gui/Dialogs.h"

class QApplication;
class QTranslator;

using TExceptionEvent = std::function<void(TObject* sender, const std::exception& e)>;

// One per program, created first in main and destroyed last (after every timer
// and window). It creates the Qt application unless one exists; an exception
// escaping any event handler (timer, queued call, widget event) then reaches
// HandleException instead of ending the program. While it lives, TTimer objects
// created from then on run on Qt timers and the main-thread call queue is
// drained by the Qt event loop.
class TApplication : public TComponent {
public:
    TApplication(int& argc, char** argv);
    ~TApplication() override;

    // Gives Qt's own texts (standard buttons, the file dialog) in Russian, the program's
    // language whatever the desktop's, from Qt's translations (Debian's
    // qt6-translations-l10n); false, and Qt's texts stay English, when they are missing.
    bool LoadQtTranslations();
    // Runs the main loop until Terminate (or the last window closes); returns at
    // once when Terminate was called before.
    void Run();
    // Ends the main loop at its next turn, modal loops included.
    void Terminate();
    bool Terminated() const { return m_terminated; }
    // Handles the events waiting now (queued worker calls included) and returns.
    void ProcessMessages();

    // The Windows message box (see ShowMessageBox).
    int MessageBox(const std::string& text, const std::string& caption, int flags = MB_OK);

    // To be called in a catch block: EAbort is ignored, any other exception goes
    // to OnException when set, else to ShowException.
    void HandleException(TObject* sender = nullptr);
    // A message box with the exception's text, the title as caption, and the
    // stop icon.
    void ShowException(const std::exception& e);
    TExceptionEvent OnException;

    // Caption of ShowMessage and of exception boxes; the program file's name
    // without its extension unless set.
    const std::string& Title() const { return m_title; }
    void SetTitle(std::string title) { m_title = std::move(title); }

    QApplication* QtApplication() const { return m_qtApp; }

private:
    std::unique_ptr<QApplication> m_ownedQtApp;
    QApplication* m_qtApp = nullptr;
    std::unique_ptr<QTranslator> m_qtTranslator;
    std::string m_title;
    bool m_terminated = false;
};

// The application object while one exists, else null.
extern TApplication* Application;

// To be called in a catch block: passes the exception to Application's handler,
// or, without an application object, shows it the same way (EAbort silent).
void HandleException();

// Application->Title(), or the program's name while there is no application object.
std::string ApplicationTitle();
