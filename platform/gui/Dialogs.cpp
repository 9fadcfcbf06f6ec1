/*
 * Turns a dialog call into a TDialogRequest and passes it through Show, which moves to the main
 * thread, then lets the installed responder answer or runs the Qt dialog for the request's kind.
 * Strings in requests and results stay in the program's own text encoding; the Exec functions
 * convert them on the way into Qt and back. The caller's output is written only when the result is
 * mrOk, so a cancelled dialog leaves it as it was. The responder is process-wide state, read and
 * replaced under one mutex.
 */
#include "platform/gui/Dialogs.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFontMetrics>
#include <QInputDialog>
#include <QLayout>
#include <QMessageBox>
#include <QPushButton>
#include <algorithm>
#include <map>
#include <mutex>

#include "platform/core/AnsiText.h"
#include "platform/core/Exceptions.h"
#include "platform/core/FileNames.h"
#include "platform/core/MainThread.h"
#include "platform/gui/Application.h"
#include "platform/gui/QtText.h"

namespace {

std::mutex& ResponderMutex() {
    static std::mutex mutex;
    return mutex;
}

// Built on first use, so it can be set during static initialisation too. Hold ResponderMutex while
// touching the returned reference.
TDialogResponder& Responder() {
    static TDialogResponder responder;
    return responder;
}

// Captions are UTF-8 literals, unlike the request's text, so callers decode them with fromUtf8.
// The default branch serves mrYesToAll.
const char* ButtonCaption(int result) {
    switch (result) {
    case mrOk:
        return "ОК";
    case mrCancel:
        return "Отмена";
    case mrAbort:
        return "Прервать";
    case mrRetry:
        return "Повторить";
    case mrIgnore:
        return "Пропустить";
    case mrYes:
        return "Да";
    case mrNo:
        return "Нет";
    case mrAll:
        return "Все";
    case mrNoToAll:
        return "Нет для всех";
    default:
        return "Да для всех";
    }
}

// Qt places buttons by role and the desktop's own layout, so the order on screen can differ from
// the request's. mrYes, mrAll and mrYesToAll share the default branch.
QMessageBox::ButtonRole ButtonRole(int result) {
    switch (result) {
    case mrOk:
    case mrRetry:
    case mrIgnore:
        return QMessageBox::AcceptRole;
    case mrCancel:
    case mrAbort:
        return QMessageBox::RejectRole;
    case mrNo:
    case mrNoToAll:
        return QMessageBox::NoRole;
    default:
        return QMessageBox::YesRole;
    }
}

QMessageBox::Icon DialogIcon(TMsgDlgType type) {
    switch (type) {
    case mtWarning:
        return QMessageBox::Warning;
    case mtError:
        return QMessageBox::Critical;
    case mtInformation:
        return QMessageBox::Information;
    case mtConfirmation:
        return QMessageBox::Question;
    default:
        return QMessageBox::NoIcon;
    }
}

bool Offers(const TDialogRequest& request, int result) {
    return std::find(request.buttons.begin(), request.buttons.end(), result) !=
           request.buttons.end();
}

// Esc and the window's close box press Cancel, else No, else OK.
int EscapeResult(const TDialogRequest& request) {
    // The order of this list is the priority. Abort, Retry, Ignore holds none of the three, so
    // mrCancel comes back although the box has no such button.
    for (int result : {mrCancel, mrNo, mrOk}) {
        if (Offers(request, result)) {
            return result;
        }
    }
    return mrCancel;
}

// The width a window needs for the desktop to show its title whole: the title in a bold
// font a quarter larger than Qt's title-bar font, and six lines of that font for the
// window's icon, up to three buttons and the frame's padding. Qt gives a message box the
// title in the plain font and 50 pixels, and the desktop cut "Подтверждение" short.
int TitledWidth(const QString& title) {
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    // A font sized in pixels reports a point size of -1, so it is scaled in the other branch.
    // There the multiplication comes first to keep the integer division close: 13 pixels give 65 /
    // 4 = 16.
    if (font.pointSizeF() > 0) {
        font.setPointSizeF(font.pointSizeF() * 1.25);
    } else {
        font.setPixelSize(font.pixelSize() * 5 / 4);
    }
    const QFontMetrics metrics(font);
    return metrics.horizontalAdvance(title) + 6 * metrics.height();
}

// The box sizes itself to its layout's minimum width when shown: its row of buttons,
// which spans the layout, holds the title's width.
void FitTitle(QMessageBox& box) {
    auto* buttons = box.findChild<QDialogButtonBox*>();
    if (buttons == nullptr || box.layout() == nullptr) {
        return;
    }
    // The layout adds its margins around the row, so they are taken off here: a title needing 300
    // pixels with margins of 10 on both sides asks 280 of the row.
    const QMargins margins = box.layout()->contentsMargins();
    buttons->setMinimumWidth(TitledWidth(box.windowTitle()) - margins.left() - margins.right());
}

// Runs the box modally and translates the pressed button back to its mr... value through a map
// keyed by button pointer, since Qt reports custom buttons only as pointers.
int ExecMessageBox(const TDialogRequest& request) {
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(ToQString(request.caption));
    box.setText(ToQString(request.text));
    box.setIcon(DialogIcon(request.type));
    std::map<QAbstractButton*, int> results;
    for (int result : request.buttons) {
        QPushButton* button =
            box.addButton(QString::fromUtf8(ButtonCaption(result)), ButtonRole(result));
        results[button] = result;
        if (result == request.defaultResult) {
            box.setDefaultButton(button);
        }
        // When no button matches, none is set here and Qt's own choice applies, such as a single
        // button with the reject role.
        if (result == EscapeResult(request)) {
            box.setEscapeButton(button);
        }
    }
    // Must follow setWindowTitle, whose text it measures, and precede exec, which lays the box
    // out.
    FitTitle(box);
    box.exec();
    // A box closed with no known button clicked counts as Esc.
    auto found = results.find(box.clickedButton());
    return found != results.end() ? found->second : EscapeResult(request);
}

// Leaves `value` alone unless the user accepts; request.value is only the initial text.
int ExecInputBox(const TDialogRequest& request, std::string& value) {
    QInputDialog dialog(QApplication::activeWindow());
    dialog.setWindowTitle(ToQString(request.caption));
    dialog.setLabelText(ToQString(request.text));
    dialog.setTextValue(ToQString(request.value));
    dialog.setOkButtonText(QString::fromUtf8(ButtonCaption(mrOk)));
    dialog.setCancelButtonText(QString::fromUtf8(ButtonCaption(mrCancel)));
    if (dialog.exec() != QDialog::Accepted) {
        return mrCancel;
    }
    value = FromQString(dialog.textValue());
    return mrOk;
}

// "description|mask;mask|..." as Qt's name filters "description (mask mask)". A
// description that ends in its masks already ("Report file (*.qvp)") is shown as it is:
// Qt filters by the last parenthesised masks, and a second copy would only be read.
QString NameFilters(const std::string& filter) {
    QStringList parts = ToQString(filter).split(QLatin1Char('|'));
    QStringList filters;
    // Steps over pairs; a last part without a partner is dropped. "Logs|*.log;*.txt|Rest" gives
    // just "Logs (*.log *.txt)", and an empty filter gives an empty string.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString masks = parts[i + 1];
        masks.replace(QLatin1Char(';'), QLatin1Char(' '));
        const QString suffix = QStringLiteral("(") + masks + QLatin1Char(')');
        filters << (parts[i].endsWith(suffix) ? parts[i] : parts[i] + QLatin1Char(' ') + suffix);
    }
    return filters.join(QStringLiteral(";;"));
}

int ExecSelectDirectory(const TDialogRequest& request, std::string& value) {
    QString chosen = QFileDialog::getExistingDirectory(
        QApplication::activeWindow(), ToQString(request.caption), ToQString(request.value));
    // Qt reports a cancelled chooser as an empty string.
    if (chosen.isEmpty()) {
        return mrCancel;
    }
    value = FromQString(QDir::toNativeSeparators(chosen));
    return mrOk;
}

int ExecFileDialog(const TDialogRequest& request, std::string& value, int& filterIndex) {
    // Both static functions have the same signature, so one pointer serves either kind and the
    // call below is shared.
    const auto exec = request.kind == TDialogKind::dkSaveDialog ? QFileDialog::getSaveFileName
                                                                : QFileDialog::getOpenFileName;
    const QString filters = NameFilters(request.text);
    const QStringList entries = filters.split(QStringLiteral(";;"));
    // FilterIndex counts from 1 and the list from 0. An index outside the list leaves the
    // selection empty, so no entry is preselected by name.
    QString selected = request.filterIndex >= 1 && request.filterIndex <= entries.size()
                           ? entries[request.filterIndex - 1]
                           : QString();
    QString chosen = exec(QApplication::activeWindow(), ToQString(request.caption),
                          ToQString(request.value), filters, &selected, {});
    if (chosen.isEmpty()) {
        return mrCancel;
    }
    // Qt returns the chosen filter as text, which is looked up among the entries: the second one
    // has index 1 and gives 2. Text not found gives -1 + 1 = 0.
    filterIndex = static_cast<int>(entries.indexOf(selected)) + 1;
    value = FromQString(QDir::toNativeSeparators(chosen));
    return mrOk;
}

// Shows the dialog (or asks the responder) on the main thread; `value` receives
// the input box's text or the chosen file or folder on OK, `filterIndex` a file dialog's
// entry of its filter chosen (0 when it did not say).
int Show(const TDialogRequest& request, std::string* value = nullptr, int* filterIndex = nullptr) {
    // Runs itself again on the main thread. The lambda refers to this frame's locals and the
    // caller's pointers, so the call has to wait until the dialog is answered before result is
    // read.
    if (!IsMainThread()) {
        int result = mrNone;
        SynchronizeOnMainThread([&] { result = Show(request, value, filterIndex); });
        return result;
    }
    TDialogResponder responder;
    {
        // The copy is made under the lock but called after its release. A responder may therefore
        // show another dialog or replace itself without locking this non-recursive mutex twice,
        // and it stays alive while it runs.
        std::lock_guard lock(ResponderMutex());
        responder = Responder();
    }
    if (!responder) {
        // A plain QCoreApplication fails this cast as well, because widgets need a QApplication.
        if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
            throw Exception("No application object to show the dialog \"" + request.text + "\"");
        }
        // The dialogs work on this copy, and it reaches the caller only on mrOk.
        std::string text = request.value;
        int chosenFilter = 0;
        int result = 0;
        switch (request.kind) {
        case TDialogKind::dkInputBox:
            result = ExecInputBox(request, text);
            break;
        case TDialogKind::dkOpenDialog:
        case TDialogKind::dkSaveDialog:
            result = ExecFileDialog(request, text, chosenFilter);
            break;
        case TDialogKind::dkSelectDirectory:
            result = ExecSelectDirectory(request, text);
            break;
        default:
            result = ExecMessageBox(request);
        }
        if (value != nullptr && result == mrOk) {
            *value = text;
        }
        if (filterIndex != nullptr && result == mrOk) {
            *filterIndex = chosenFilter;
        }
        return result;
    }
    TDialogAnswer answer = responder(request);
    // Checked before any output is written. Answering mrYes to ShowMessage, whose only button is
    // mrOk, throws and so exposes a test script that no longer fits the dialogs.
    if (!Offers(request, answer.result)) {
        throw Exception("The dialog \"" + request.text + "\" has no button for the answer " +
                        std::to_string(answer.result));
    }
    if (value != nullptr && answer.result == mrOk) {
        *value = answer.value;
    }
    if (filterIndex != nullptr && answer.result == mrOk) {
        *filterIndex = answer.filterIndex;
    }
    return answer.result;
}

// A file dialog starting at the dialog's FileName (else its InitialDir); true with the
// chosen file, and the entry of the filter chosen in the dialog's FilterIndex.
bool ExecuteFileDialog(TDialogKind kind, TOpenDialog& dialog, std::string& chosen) {
    TDialogRequest request;
    request.kind = kind;
    request.caption = dialog.Title;
    request.text = dialog.Filter;
    request.value = dialog.FileName.empty() ? dialog.InitialDir : dialog.FileName;
    request.filterIndex = dialog.FilterIndex;
    // The file dialog brings its own buttons; this list is what a responder's answer is checked
    // against.
    request.buttons = {mrOk, mrCancel};
    request.defaultResult = mrOk;
    int filterIndex = 0;
    // A responder may answer mrOk without a name, which counts as cancelled.
    if (Show(request, &chosen, &filterIndex) != mrOk || chosen.empty()) {
        return false;
    }
    // Zero means the chosen entry is unknown, so the preselected index stays.
    if (filterIndex > 0) {
        dialog.FilterIndex = filterIndex;
    }
    return true;
}

// The mask isolates the icon bits: MB_ICONWARNING with MB_YESNO is 0x34, which leaves 0x30 and
// gives mtWarning.
TMsgDlgType TypeOfFlags(int flags) {
    switch (flags & 0xF0) {
    case MB_ICONHAND:
        return mtError;
    case MB_ICONQUESTION:
        return mtConfirmation;
    case MB_ICONEXCLAMATION:
        return mtWarning;
    case MB_ICONASTERISK:
        return mtInformation;
    default:
        return mtCustom;
    }
}

} // namespace

// The request's type stays mtCustom, so the box has no icon.
void ShowMessage(const std::string& text) {
    TDialogRequest request;
    request.kind = TDialogKind::dkMessage;
    request.caption = ApplicationTitle();
    request.text = text;
    request.buttons = {mrOk};
    request.defaultResult = mrOk;
    Show(request);
}

int MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons,
               int /*helpContext*/) {
    // Indexed by TMsgDlgType, so the order must match the enum. mtCustom has no entry here and
    // takes the application title instead.
    static const char* const kCaptions[] = {"Предупреждение", "Ошибка", "Информация",
                                            "Подтверждение"};
    // The order of this table, not that of the caller's set, decides the order of the request's
    // buttons.
    static const std::pair<TMsgDlgBtn, int> kButtons[] = {
        {mbYes, mrYes},          {mbNo, mrNo},       {mbOK, mrOk},
        {mbCancel, mrCancel},    {mbAbort, mrAbort}, {mbRetry, mrRetry},
        {mbIgnore, mrIgnore},    {mbAll, mrAll},     {mbNoToAll, mrNoToAll},
        {mbYesToAll, mrYesToAll}};
    TDialogRequest request;
    request.kind = TDialogKind::dkMessageDlg;
    request.caption = type == mtCustom ? ApplicationTitle() : Utf8ToAnsi(kCaptions[type]);
    request.text = text;
    request.type = type;
    for (auto [button, result] : kButtons) {
        if (buttons.Contains(button)) {
            request.buttons.push_back(result);
        }
    }
    // An empty set still needs a way out of the box, and front() below needs an element.
    if (request.buttons.empty()) {
        request.buttons.push_back(mrOk);
    }
    request.defaultResult = request.buttons.front();
    // The loop does not stop at a match, so the last one present wins: OK over Yes over Retry.
    // Yes, No, Cancel defaults to Yes; No with Cancel has no match and keeps the first, No.
    for (int preferred : {mrRetry, mrYes, mrOk}) {
        if (Offers(request, preferred)) {
            request.defaultResult = preferred;
        }
    }
    return Show(request);
}

int ShowMessageBox(const std::string& text, const std::string& caption, int flags) {
    // The position in this array is the MB_... button value, so MB_YESNO (4) finds Yes and No. The
    // ID... values equal the mr... ones, which lets Show and the captions use them unchanged.
    static const std::vector<int> kButtonSets[] = {
        {IDOK},        {IDOK, IDCANCEL},   {IDABORT, IDRETRY, IDIGNORE}, {IDYES, IDNO, IDCANCEL},
        {IDYES, IDNO}, {IDRETRY, IDCANCEL}};
    TDialogRequest request;
    request.kind = TDialogKind::dkMessageBox;
    request.caption = caption;
    request.text = text;
    request.type = TypeOfFlags(flags);
    // The low four bits can reach 15; values without a set fall back to the single OK button.
    int set = flags & 0x0F;
    request.buttons = kButtonSets[set < 6 ? set : 0];
    // MB_DEFBUTTON2 (0x100) becomes index 1. An index past the end is held to the last button:
    // MB_DEFBUTTON3 with MB_YESNO gives 2, cut to 1, so No.
    std::size_t defaultIndex = static_cast<std::size_t>((flags & 0xF00) >> 8);
    request.defaultResult = request.buttons[std::min(defaultIndex, request.buttons.size() - 1)];
    return Show(request);
}

bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) {
    TDialogRequest request;
    request.kind = TDialogKind::dkInputBox;
    request.caption = caption;
    request.text = prompt;
    request.value = value;
    request.buttons = {mrOk, mrCancel};
    request.defaultResult = mrOk;
    return Show(request, &value) == mrOk;
}

std::string InputBox(const std::string& caption, const std::string& prompt,
                     const std::string& defaultValue) {
    std::string value = defaultValue;
    return InputQuery(caption, prompt, value) ? value : defaultValue;
}

// The helper has already updated FilterIndex when it returns true; FileName changes only here, so
// a cancelled dialog keeps the old name.
bool TOpenDialog::Execute() {
    std::string chosen;
    if (!ExecuteFileDialog(TDialogKind::dkOpenDialog, *this, chosen)) {
        return false;
    }
    FileName = chosen;
    return true;
}

bool SelectDirectory(const std::string& caption, std::string& directory) {
    TDialogRequest request;
    request.kind = TDialogKind::dkSelectDirectory;
    request.caption = caption;
    request.value = directory;
    request.buttons = {mrOk, mrCancel};
    request.defaultResult = mrOk;
    std::string chosen;
    // An empty folder name counts as cancelled, whatever the button.
    if (Show(request, &chosen) != mrOk || chosen.empty()) {
        return false;
    }
    directory = chosen;
    return true;
}

bool TSaveDialog::Execute() {
    std::string chosen;
    if (!ExecuteFileDialog(TDialogKind::dkSaveDialog, *this, chosen)) {
        return false;
    }
    // Only a name without an extension is completed: "report" with DefaultExt "txt" becomes
    // "report.txt", while "report.log" stays.
    if (!DefaultExt.empty() && ExtractFileExt(chosen).empty()) {
        chosen += "." + DefaultExt;
    }
    FileName = chosen;
    return true;
}

// Waits only for the lock, not for a dialog under way, which goes on with the copy Show took.
void SetDialogResponder(TDialogResponder responder) {
    std::lock_guard lock(ResponderMutex());
    Responder() = std::move(responder);
}

ScriptedDialogs::ScriptedDialogs() {
    // The responder holds this object's address, which is why the class cannot be copied and the
    // destructor must uninstall it.
    SetDialogResponder([this](const TDialogRequest& request) {
        // Recorded before the answer is picked, so a request appears in Shown even when Show then
        // rejects the answer.
        m_shown.push_back(request);
        if (m_script.empty()) {
            switch (request.kind) {
            case TDialogKind::dkInputBox:
                return TDialogAnswer(mrOk, request.value);
            case TDialogKind::dkOpenDialog:
            case TDialogKind::dkSaveDialog:
            case TDialogKind::dkSelectDirectory:
                return TDialogAnswer(mrCancel);
            default:
                return TDialogAnswer(request.defaultResult);
            }
        }
        // Moved out before the erase, which destroys the element; answers are used in the order
        // they were added.
        TDialogAnswer answer = std::move(m_script.front());
        m_script.erase(m_script.begin());
        return answer;
    });
}

ScriptedDialogs::~ScriptedDialogs() {
    // Puts the real dialogs back; a responder that was installed before this object is not
    // restored.
    SetDialogResponder(nullptr);
}
