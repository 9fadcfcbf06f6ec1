// Message boxes, the input box, the file dialogs and the folder chooser: ShowMessage,
// MessageDlg,
// the Windows-style message box with its flag and result values,
// InputBox/InputQuery, TOpenDialog, TSaveDialog, and the responder seam through which
// tests answer dialogs without a human.
//
// All text is Windows-1251 bytes; conversion happens here, at the Qt boundary.
// Dialogs are modal to the active window; a message box is wide enough for the desktop to
// show its whole title. Called from another thread, a dialog is
// shown through the main thread (which must be draining its call queue). Without
// a Qt application (and without a responder) a dialog raises Exception.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/Component.h"

// Modal results.
constexpr int mrNone = 0;
constexpr int mrOk = 1;
constexpr int mrCancel = 2;
constexpr int mrAbort = 3;
constexpr int mrRetry = 4;
constexpr int mrIgnore = 5;
constexpr int mrYes = 6;
constexpr int mrNo = 7;
constexpr int mrAll = 8;
constexpr int mrNoToAll = 9;
constexpr int mrYesToAll = 10;

// The Windows message box: button sets, icons, default button; results.
constexpr int MB_OK = 0x00;
constexpr int MB_OKCANCEL = 0x01;
constexpr int MB_ABORTRETRYIGNORE = 0x02;
constexpr int MB_YESNOCANCEL = 0x03;
constexpr int MB_YESNO = 0x04;
constexpr int MB_RETRYCANCEL = 0x05;
constexpr int MB_ICONHAND = 0x10;
constexpr int MB_ICONERROR = MB_ICONHAND;
constexpr int MB_ICONSTOP = MB_ICONHAND;
constexpr int MB_ICONQUESTION = 0x20;
constexpr int MB_ICONEXCLAMATION = 0x30;
constexpr int MB_ICONWARNING = MB_ICONEXCLAMATION;
constexpr int MB_ICONASTERISK = 0x40;
constexpr int MB_ICONINFORMATION = MB_ICONASTERISK;
constexpr int MB_DEFBUTTON1 = 0x000;
constexpr int MB_DEFBUTTON2 = 0x100;
constexpr int MB_DEFBUTTON3 = 0x200;
constexpr int MB_APPLMODAL = 0x0000;
constexpr int MB_SYSTEMMODAL = 0x1000;
constexpr int MB_TASKMODAL = 0x2000;
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum TMsgDlgBtn {
    mbYes,
    mbNo,
    mbOK,
    mbCancel,
    mbAbort,
    mbRetry,
    mbIgnore,
    mbAll,
    mbNoToAll,
    mbYesToAll
};

// A set of buttons, written as {mbYes, mbNo}.
class TMsgDlgButtons {
public:
    constexpr TMsgDlgButtons(std::initializer_list<TMsgDlgBtn> buttons) {
        for (TMsgDlgBtn button : buttons) {
            m_bits |= 1u << button;
        }
    }
    constexpr bool Contains(TMsgDlgBtn button) const { return (m_bits & (1u << button)) != 0; }

private:
    unsigned m_bits = 0;
};

inline constexpr TMsgDlgButtons mbYesNoCancel{mbYes, mbNo, mbCancel};
inline constexpr TMsgDlgButtons mbOKCancel{mbOK, mbCancel};
inline constexpr TMsgDlgButtons mbAbortRetryIgnore{mbAbort, mbRetry, mbIgnore};

// A message box with the program's title as caption and an OK button.
void ShowMessage(const std::string& text);
// A message box captioned by its type ("Подтверждение" for mtConfirmation...),
// with the buttons in the platform's order (Yes, No, OK, Cancel, Abort, Retry,
// Ignore, All, No to all, Yes to all); answers the mr... value of the button
// pressed. Esc or closing gives Cancel, else No, else OK when present.
int MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons,
               int helpContext = 0);
// The Windows message box: MB_... flags in, ID... values out. Esc or closing
// gives Cancel, else No, else OK when present.
int ShowMessageBox(const std::string& text, const std::string& caption, int flags);
// A line editor under `prompt`: the text entered, or `defaultValue` when cancelled.
std::string InputBox(const std::string& caption, const std::string& prompt,
                     const std::string& defaultValue);
// As InputBox; `value` is the initial text and, on OK (true), the text entered.
bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value);

// The file-open dialog. `Filter` is the platform's list of "description|mask"
// pairs joined by "|" (several masks in one pair joined by ";"), e.g.
// "*.txt|*.txt|*.log|*.log"; file names are text like any other (Windows-1251).
class TOpenDialog : public TComponent {
public:
    explicit TOpenDialog(TComponent* owner = nullptr) : TComponent(owner) {}

    // Shows the dialog, starting at FileName's folder (else InitialDir); true, with
    // FileName set to the chosen file, when the user chose one.
    virtual bool Execute();

    std::string Title;
    std::string Filter;
    // The entry of Filter chosen, from 1: preselected when shown, the user's afterwards.
    int FilterIndex = 1;
    std::string FileName;
    std::string InitialDir;
};

// The file-save dialog: as the open dialog, for a file to be written (the system's
// dialog asks before an existing file is replaced). A chosen name without an extension
// gets DefaultExt (given without its dot) when that is set.
class TSaveDialog : public TOpenDialog {
public:
    using TOpenDialog::TOpenDialog;

    bool Execute() override;

    std::string DefaultExt;
};

// The folder chooser, opened at `directory` (a folder name as text): true, with
// `directory` set to the folder chosen, when the user chose one. An empty caption leaves
// the toolkit's own.
bool SelectDirectory(const std::string& caption, std::string& directory);

// The test seam: with a responder set, no dialog appears; the responder gets the
// request and answers with one of its buttons (anything else raises Exception).
enum class TDialogKind {
    dkMessage,
    dkMessageDlg,
    dkMessageBox,
    dkInputBox,
    dkOpenDialog,
    dkSaveDialog,
    dkSelectDirectory
};

struct TDialogRequest {
    TDialogKind kind = TDialogKind::dkMessage;
    std::string caption;
    std::string text;            // the message, the input box's prompt, a file dialog's filter
    TMsgDlgType type = mtCustom; // for message boxes, from the icon flag
    std::vector<int> buttons;    // the buttons' results (mr... = ID...), in display order
    int defaultResult = mrNone;  // the button that Enter presses
    std::string value;   // the input box's initial text, a file dialog's file name, the folder
    int filterIndex = 0; // a file dialog's preselected entry of its filter, from 1
};

struct TDialogAnswer {
    // Implicit: most answers are only a button.
    TDialogAnswer(int result) : result(result) {}
    TDialogAnswer(int result, std::string value, int filterIndex = 0)
        : result(result), value(std::move(value)), filterIndex(filterIndex) {}
    int result;
    std::string value;   // the input box's text, the chosen file or folder when result is mrOk
    int filterIndex = 0; // a file dialog's entry of its filter chosen; 0 keeps the preselected
};

using TDialogResponder = std::function<TDialogAnswer(const TDialogRequest&)>;

// Process-wide; an empty responder brings the real dialogs back.
void SetDialogResponder(TDialogResponder responder);

// For tests: answers dialogs in turn from a script, records every dialog shown,
// and answers with the default button (the input box: OK, text unchanged; the
// file dialogs and the folder chooser: Cancel) once the script is used up. Installs
// itself for its lifetime.
class ScriptedDialogs {
public:
    ScriptedDialogs();
    ScriptedDialogs(const ScriptedDialogs&) = delete;
    ScriptedDialogs& operator=(const ScriptedDialogs&) = delete;
    ~ScriptedDialogs();

    void Answer(TDialogAnswer answer) { m_script.push_back(std::move(answer)); }
    const std::vector<TDialogRequest>& Shown() const { return m_shown; }
    void Clear() { m_shown.clear(); }

private:
    std::vector<TDialogAnswer> m_script;
    std::vector<TDialogRequest> m_shown;
};
