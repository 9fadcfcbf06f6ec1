// The engine's shared objects (parser, script interpreter, script variables and
// constants, format tables, bitmaps, progress window, hidden dialog parent, installed
// function descriptions) and the engine's start and end, which make and free them.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Streams.h"
#include "platform/core/Strings.h"
#include "report/QV_Locale.h"

class TBitmap;
class TForm;
class TInterpretator;
class TqvInstalledFunctions;
class TqvParser;
class TqvReport;
class TqvVariables;
class TqvView;

// The compression hook of the prepared-report file; this program compresses nothing.
class TqvCompressor : public TObject {
public:
    virtual void Compress(TStream& source, TStream& destination);
    virtual void Decompress(TStream& source, TStream& destination);

    bool Enabled = false;
};

// The progress window as the engine drives it; the window belongs to the preview
// library, which installs the factory that makes it.
//
// Long work (building, printing, exporting) runs inside the window's modal loop: RunModal
// shows the window and, once its loop runs, calls OnShown, which does the work, writes
// the lines as it goes, processes pending events so that Cancel can be pressed, and ends
// by closing the window with SetModalResult. Cancel raises the report's Terminated.
class TqvProgressDialog {
public:
    virtual ~TqvProgressDialog() = default;
    virtual void SetCaption(const std::string& caption) = 0;
    // The window's first line (what is being done) and second line (a script's PROGRESS).
    virtual void SetFirstCaption(const std::string& text) = 0;
    virtual void SetSecondCaption(const std::string& text) = 0;
    // Shows the window modally for `report` (whose Terminated Cancel sets; may be nil)
    // and answers its modal result: the work's, or mrCancel when cancelled. An exception
    // that the work lets out closes the window and leaves RunModal. Raises
    // EInvalidOperation while the window is showing.
    virtual int RunModal(TqvReport* report) = 0;
    // Closes the window with this result (mrNone leaves it open).
    virtual void SetModalResult(int modalResult) = 0;
    // Whether the window shows. Hiding it (a dialog page shows in its place) leaves its
    // modal loop and the work running; showing it again brings it back as it was.
    virtual bool Visible() const = 0;
    virtual void SetVisible(bool visible) = 0;

    // The work, called once the window shows.
    std::function<void()> OnShown;
};
using TqvProgressDialogFactory = std::function<std::unique_ptr<TqvProgressDialog>()>;
// Used by the next engine start; empty, the engine has no progress window.
void SetProgressDialogFactory(TqvProgressDialogFactory factory);

// Asks for the password of a protected template: true with the text entered when the
// user confirmed it. The preview library installs the dialog.
using TqvPasswordDialog = std::function<bool(std::string& password)>;
// Empty removes the dialog.
void SetPasswordDialog(TqvPasswordDialog dialog);
// Asks through the installed dialog; false without one (nothing can be entered).
bool AskTemplatePassword(std::string& password);

// The other windows the engine asks for, which the preview library installs: the engine
// itself shows none, so that it works the same under any front end and in tests.
//
// A message box (the engine's errors, a script's MESSAGEBOX): the button pressed (IDOK, ...).
// `flags` are the platform's MB_ values.
using TqvMessageBox =
    std::function<int(const std::string& text, const std::string& caption, int flags)>;
// An input box (a script's INPUT): the text entered, or `value` when the user declined.
using TqvInputBox = std::function<std::string(const std::string& caption, const std::string& prompt,
                                              const std::string& value)>;
// A dialog page's form, built by the engine, shown modally: its modal result.
using TqvDialogPageShow = std::function<int(TForm& form)>;
// Empty removes the window.
void SetEngineMessageBox(TqvMessageBox box);
void SetEngineInputBox(TqvInputBox box);
void SetDialogPageShow(TqvDialogPageShow show);
// Ask through the installed windows. Without one: a message goes to the standard error
// output and answers 0 (no box was shown), an input box answers `value`, and a dialog
// page answers mrCancel, as no user confirmed its questions.
int EngineMessageBox(const std::string& text, const std::string& caption, int flags);
std::string EngineInputBox(const std::string& caption, const std::string& prompt,
                           const std::string& value);
int ShowDialogPage(TForm& form);

class TqvGlobals {
public:
    TqvGlobals();
    TqvGlobals(const TqvGlobals&) = delete;
    TqvGlobals& operator=(const TqvGlobals&) = delete;
    ~TqvGlobals();

    // Makes the objects in their order (see StartReportEngine).
    void Create();

    // The character set given to the fonts of new objects.
    std::uint8_t DefaultCharset = 0;
    std::array<std::string, 23> BandNames;
    std::array<std::string, 4> BooleanFormats;
    std::array<std::string, 4> DateFormats;
    std::array<std::string, 4> TimeFormats;
    std::unique_ptr<TStringList> EngineStrings;
    // 8 x 8: white where x + y is even, silver where odd.
    TqvBitmap HatchBitmap;
    // 8 x 8, white: its canvas measures text at 96 pixels per inch.
    std::unique_ptr<TBitmap> WorkBitmap;
    std::unique_ptr<TqvProgressDialog> ProgressDialog;
    std::unique_ptr<TqvInstalledFunctions> InstalledFunctions;
    std::unique_ptr<TqvParser> EngineParser;
    std::unique_ptr<TInterpretator> EngineInterpreter;
    // Sorted lists: variables that scripts create, and the constants they read.
    std::unique_ptr<TqvVariables> ScriptVariables;
    std::unique_ptr<TqvVariables> ScriptConstants;
    std::unique_ptr<TqvCompressor> EngineCompressor;
    // The objects told about every printed text object while a report is built.
    std::vector<TqvView*> HookList;
    // The hidden parent of dialog-page controls.
    std::unique_ptr<TForm> DialogForm;
};

// Starts the engine: the first call (after the Qt application exists) makes the
// globals, each later one only counts. EndReportEngine undoes one start; the last frees
// the globals (before the Qt application goes). Main thread only.
void StartReportEngine();
void EndReportEngine();
bool ReportEngineStarted();

// The engine's objects; raise Exception when the engine has not been started.
TqvGlobals& Globals();
TqvParser& EngineParser();
TInterpretator& EngineInterpreter();
TqvVariables& ScriptVariables();
TqvVariables& ScriptConstants();
