/*
 * Tests the dialogs in two ways. Most tests queue answers in a script, call the dialog function,
 * and then compare its result and the recorded request: kind, caption, text, buttons and default.
 * The others open the real Qt dialogs and work them from a timer, which must be set before the
 * call because the call blocks in its own event loop until the dialog closes. Program strings are
 * in the ANSI encoding and Qt's in Unicode, so expected texts are converted to the side on which
 * they are checked.
 */
#include "platform/gui/Dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QFontMetrics>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

#include "platform/core/AnsiText.h"
#include "platform/core/MainThread.h"
#include "platform/gui/Application.h"
#include "tests/platform/core/TempFolder.h"
#include "tests/support/gui/GuiTestApplication.h"

TEST(Dialogs, ShowMessageUsesTheProgramTitleAndAnOkButton) {
    // With no answer queued, a message is closed by its OK button.
    ScriptedDialogs dialogs;
    ShowMessage(Utf8ToAnsi("Не найден файл базы данных ") + "/x/Traffic.fdb");
    ASSERT_EQ(dialogs.Shown().size(), 1u);
    const TDialogRequest& shown = dialogs.Shown()[0];
    EXPECT_EQ(shown.kind, TDialogKind::dkMessage);
    // The program's title is the test program's name here.
    EXPECT_EQ(shown.caption, "test_platform_gui");
    EXPECT_EQ(shown.text, Utf8ToAnsi("Не найден файл базы данных /x/Traffic.fdb"));
    EXPECT_EQ(shown.buttons, std::vector<int>{mrOk});
}

TEST(Dialogs, MessageDlgOffersTheButtonsAndAnswersThePressedOne) {
    struct Case {
        TMsgDlgType type;
        TMsgDlgButtons buttons;
        const char* caption;
        // The buttons come in a fixed order whatever order the set lists them in: {mbCancel, mbOK}
        // is offered as OK, Cancel. The default is the first offered button, except for Abort,
        // Retry, Ignore, where it is Retry. A custom type has no caption of its own and uses the
        // program's title.
        std::vector<int> offered;
        int defaultResult;
        int answer;
    } cases[] = {
        {mtConfirmation, {mbYes, mbNo}, "Подтверждение", {mrYes, mrNo}, mrYes, mrNo},
        {mtConfirmation, {mbYes, mbNo}, "Подтверждение", {mrYes, mrNo}, mrYes, mrYes},
        {mtWarning, mbYesNoCancel, "Предупреждение", {mrYes, mrNo, mrCancel}, mrYes, mrCancel},
        {mtError, mbAbortRetryIgnore, "Ошибка", {mrAbort, mrRetry, mrIgnore}, mrRetry, mrIgnore},
        {mtInformation, {mbCancel, mbOK}, "Информация", {mrOk, mrCancel}, mrOk, mrOk},
        {mtCustom,
         {mbYesToAll, mbAll, mbNoToAll},
         "test_platform_gui",
         {mrAll, mrNoToAll, mrYesToAll},
         mrAll,
         mrNoToAll},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        // A new script for each case, so the first request shown is always this case's.
        ScriptedDialogs dialogs;
        dialogs.Answer(c.answer);
        EXPECT_EQ(MessageDlg(Utf8ToAnsi("Прервать импорт?"), c.type, c.buttons), c.answer);
        ASSERT_EQ(dialogs.Shown().size(), 1u);
        const TDialogRequest& shown = dialogs.Shown()[0];
        EXPECT_EQ(shown.kind, TDialogKind::dkMessageDlg);
        EXPECT_EQ(shown.caption, Utf8ToAnsi(c.caption));
        EXPECT_EQ(shown.text, Utf8ToAnsi("Прервать импорт?"));
        EXPECT_EQ(shown.type, c.type);
        EXPECT_EQ(shown.buttons, c.offered);
        EXPECT_EQ(shown.defaultResult, c.defaultResult);
    }
}

TEST(Dialogs, MessageBoxFollowsTheWindowsFlags) {
    struct Case {
        // One number joins the button set, the icon and the default button. MB_DEFBUTTON2 with
        // Yes, No, Cancel makes No the default, and the icon chooses the dialog type, which is
        // mtCustom when no icon is given.
        int flags;
        std::vector<int> offered;
        int defaultResult;
        TMsgDlgType type;
        int answer;
    } cases[] = {
        {MB_OK, {IDOK}, IDOK, mtCustom, IDOK},
        {MB_YESNO | MB_ICONQUESTION, {IDYES, IDNO}, IDYES, mtConfirmation, IDNO},
        {MB_YESNOCANCEL | MB_DEFBUTTON2 | MB_ICONWARNING,
         {IDYES, IDNO, IDCANCEL},
         IDNO,
         mtWarning,
         IDCANCEL},
        {MB_OKCANCEL | MB_ICONINFORMATION, {IDOK, IDCANCEL}, IDOK, mtInformation, IDCANCEL},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3 | MB_ICONSTOP,
         {IDABORT, IDRETRY, IDIGNORE},
         IDIGNORE,
         mtError,
         IDRETRY},
        // A default button beyond the set falls on the last one.
        {MB_RETRYCANCEL | MB_DEFBUTTON3, {IDRETRY, IDCANCEL}, IDCANCEL, mtCustom, IDRETRY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        ScriptedDialogs dialogs;
        dialogs.Answer(c.answer);
        EXPECT_EQ(Application->MessageBox("text", "caption", c.flags), c.answer);
        ASSERT_EQ(dialogs.Shown().size(), 1u);
        const TDialogRequest& shown = dialogs.Shown()[0];
        EXPECT_EQ(shown.kind, TDialogKind::dkMessageBox);
        EXPECT_EQ(shown.caption, "caption");
        EXPECT_EQ(shown.buttons, c.offered);
        EXPECT_EQ(shown.defaultResult, c.defaultResult);
        EXPECT_EQ(shown.type, c.type);
    }
}

// The script refuses an answer that the dialog does not offer, so a test cannot pass by pressing a
// button the user would not have.
TEST(Dialogs, AnAnswerWithoutItsButtonIsAnError) {
    ScriptedDialogs dialogs;
    dialogs.Answer(mrYes);
    EXPECT_THROW(ShowMessage("only OK here"), Exception);
    dialogs.Answer(IDCANCEL);
    EXPECT_THROW(Application->MessageBox("t", "c", MB_YESNO), Exception);
}

TEST(Dialogs, InputBoxAnswersTheTextOrTheDefault) {
    const std::string caption = Utf8ToAnsi("Расположение базы на сервере");
    const std::string prompt = Utf8ToAnsi("На каком логическом диске сервера лежит база?");
    ScriptedDialogs dialogs;
    dialogs.Answer({mrOk, "d:"});
    EXPECT_EQ(InputBox(caption, prompt, "c:"), "d:");
    dialogs.Answer({mrCancel, "ignored"});
    EXPECT_EQ(InputBox(caption, prompt, "c:"), "c:");
    // Confirming an empty text returns the empty text; the default stands in only for a cancel.
    dialogs.Answer({mrOk, ""});
    EXPECT_EQ(InputBox(caption, prompt, "c:"), "");
    std::string value = "kept";
    dialogs.Answer(mrCancel);
    // InputQuery tells a cancel apart from an answer and leaves the variable as it was.
    EXPECT_FALSE(InputQuery(caption, prompt, value));
    EXPECT_EQ(value, "kept");
    // Four so far, counted before the last call below adds another.
    ASSERT_EQ(dialogs.Shown().size(), 4u);
    const TDialogRequest& shown = dialogs.Shown()[0];
    EXPECT_EQ(shown.kind, TDialogKind::dkInputBox);
    EXPECT_EQ(shown.caption, caption);
    EXPECT_EQ(shown.text, prompt);
    EXPECT_EQ(shown.value, "c:");
    EXPECT_EQ(shown.buttons, (std::vector<int>{mrOk, mrCancel}));
    // With the script used up: OK with the text unchanged.
    EXPECT_EQ(InputBox(caption, prompt, "e:"), "e:");
}

TEST(Dialogs, ADialogAskedForByAWorkerIsShownOnTheMainThread) {
    std::thread::id answeredOn;
    // Noting the thread inside the responder shows where the dialog is really handled, whichever
    // thread asked.
    SetDialogResponder([&](const TDialogRequest&) {
        answeredOn = std::this_thread::get_id();
        return TDialogAnswer(mrYes);
    });
    // Written by the worker and polled here, so it has to be atomic; -1 marks that no answer has
    // come yet.
    std::atomic<int> result{-1};
    std::thread worker([&] { result = MessageDlg("?", mtConfirmation, {mbYes, mbNo}); });
    // The worker waits for this thread to show its dialog, so events must run before the join;
    // joining first would block both for good.
    EXPECT_TRUE(RunEventsUntil([&] { return result != -1; }));
    worker.join();
    // The responder refers to a local variable and must be removed before that goes out of scope.
    SetDialogResponder(nullptr);
    EXPECT_EQ(result, mrYes);
    EXPECT_EQ(answeredOn, MainThreadId());
}

namespace {

// Presses the button with that caption in the modal message box once it is up.
void PressWhenShown(const QString& caption, QString* seenText, QString* seenTitle) {
    // The pointers are captured by value and written later, so both strings must live until the
    // dialog call has returned.
    QTimer::singleShot(0, [=] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) {
            // Tries again through a new timer instead of a loop, so the event loop can go on and
            // open the box.
            PressWhenShown(caption, seenText, seenTitle);
            return;
        }
        *seenText = box->text();
        *seenTitle = box->windowTitle();
        for (QAbstractButton* button : box->buttons()) {
            // The text must match exactly, which also checks that the button carries its Russian
            // caption.
            if (button->text() == caption) {
                button->click();
                return;
            }
        }
        // Without a match the box is still closed, or the modal call would never return and the
        // test would hang.
        box->reject();
    });
}

} // namespace

TEST(Dialogs, RealMessageBoxesShowConvertedTextAndRussianButtons) {
    QString text;
    QString title;
    // Set up first: the next call does not return until the button is pressed.
    PressWhenShown(QString::fromUtf8("Нет"), &text, &title);
    EXPECT_EQ(MessageDlg(Utf8ToAnsi("Прервать импорт?"), mtConfirmation, {mbYes, mbNo}), mrNo);
    EXPECT_EQ(text, QString::fromUtf8("Прервать импорт?"));
    EXPECT_EQ(title, QString::fromUtf8("Подтверждение"));

    PressWhenShown(QString::fromUtf8("Отмена"), &text, &title);
    EXPECT_EQ(Application->MessageBox("t", Utf8ToAnsi("Заголовок"), MB_YESNOCANCEL), IDCANCEL);
    EXPECT_EQ(title, QString::fromUtf8("Заголовок"));

    // Closing the box without a button (Esc) answers its cancel button.
    PressWhenShown(QString::fromUtf8("no such button"), &text, &title);
    // This box has no Cancel button, so No takes its part.
    EXPECT_EQ(Application->MessageBox("t", "c", MB_YESNO), IDNO);
}

namespace {

// The width and title of the modal message box once it is up; closes it.
void MeasureWhenShown(int* width, QString* title) {
    // Waits like PressWhenShown, but measures before closing, as the width is final only once the
    // box is up.
    QTimer::singleShot(0, [=] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) {
            MeasureWhenShown(width, title);
            return;
        }
        *width = box->width();
        *title = box->windowTitle();
        // Which button this counts as does not matter here; it only lets the blocked call return.
        box->reject();
    });
}

// The room a desktop's title bar takes for a title: the text bold and a quarter larger
// than the title-bar font, beside the window's icon and three buttons, each a square as
// wide as one and a half lines of that font.
int TitleBarRoom(const QString& title) {
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.25);
    const QFontMetrics metrics(font);
    // Four squares, one for the icon and three for the buttons. With a line height of 20 each is
    // 30 wide, which adds 120 to the title's own width.
    return metrics.horizontalAdvance(title) + 4 * (metrics.height() * 3 / 2);
}

} // namespace

// The program's own boxes, with their shortest texts: the title bar shows each title whole,
// in a small and a large application font.
TEST(Dialogs, AMessageBoxIsWideEnoughForItsWholeTitle) {
    // `show` opens the box by the program's usual call, so the title takes the same way to the
    // window as in real use.
    struct Case {
        const char* name;
        std::function<void()> show;
    };
    const Case cases[] = {
        {"the import's stop question",
         [] {
             MessageDlg(Utf8ToAnsi("Прервать импорт?"), mtConfirmation, {mbYes, mbNo});
         }},
        {"a warning", [] { MessageDlg(Utf8ToAnsi("Нет"), mtWarning, {mbOK}); }},
        {"the clearing's question",
         [] {
             Application->MessageBox(Utf8ToAnsi("Очистить?"), Utf8ToAnsi("ВНИМАНИЕ"),
                                     MB_YESNO | MB_DEFBUTTON2);
         }},
        {"the report engine's error",
         [] { ShowMessageBox("Printer selected is not valid", "Error", MB_OK | MB_ICONERROR); }},
        {"a message under the program's title", [] { ShowMessage(Utf8ToAnsi("Готово")); }},
    };
    // Kept to be put back at the end, since the application font is shared by all tests in the
    // process.
    const QFont font = QApplication::font();
    for (qreal size : {8.0, 16.0}) {
        QFont sized = font;
        sized.setPointSizeF(size);
        QApplication::setFont(sized);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(size));
            int width = 0;
            QString title;
            // The timer must be waiting before `show` blocks.
            MeasureWhenShown(&width, &title);
            c.show();
            // An empty title would mean that nothing was measured, and the width check would then
            // prove little.
            ASSERT_FALSE(title.isEmpty());
            EXPECT_GE(width, TitleBarRoom(title)) << title.toStdString();
        }
    }
    QApplication::setFont(font);
}

TEST(Dialogs, RealInputBoxReturnsTheEnteredText) {
    QString prompt;
    // Runs inside InputBox's own event loop, so the captured locals are still alive.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        prompt = dialog->labelText();
        dialog->findChild<QLineEdit*>()->setText(QString::fromUtf8("д:"));
        dialog->accept();
    });
    // The text was set in Unicode and comes back in the ANSI encoding.
    EXPECT_EQ(InputBox("c", Utf8ToAnsi("Диск?"), "c:"), Utf8ToAnsi("д:"));
    EXPECT_EQ(prompt, QString::fromUtf8("Диск?"));

    // Closing the window counts as a cancel and gives the default.
    QTimer::singleShot(0, [&] { QApplication::activeModalWidget()->close(); });
    EXPECT_EQ(InputBox("c", "p", "c:"), "c:");
}

TEST(Dialogs, OpenDialogSetsTheChosenFileOnly) {
    ScriptedDialogs dialogs;
    TOpenDialog dialog;
    dialog.Title = "Open";
    dialog.Filter = "*.fdb|*.fdb";
    dialog.FileName = "/old/Traffic.fdb";
    dialogs.Answer(mrCancel);
    EXPECT_FALSE(dialog.Execute());
    // A cancel must not touch the earlier choice.
    EXPECT_EQ(dialog.FileName, "/old/Traffic.fdb");
    dialogs.Answer({mrOk, Utf8ToAnsi("/базы/Traffic.fdb")});
    EXPECT_TRUE(dialog.Execute());
    EXPECT_EQ(dialog.FileName, Utf8ToAnsi("/базы/Traffic.fdb"));
    // With the script used up the dialog is cancelled.
    EXPECT_FALSE(dialog.Execute());
    ASSERT_EQ(dialogs.Shown().size(), 3u);
    // The first request carries the properties unchanged: the filter as written and the old file
    // name as the starting value.
    const TDialogRequest& shown = dialogs.Shown()[0];
    EXPECT_EQ(shown.kind, TDialogKind::dkOpenDialog);
    EXPECT_EQ(shown.caption, "Open");
    EXPECT_EQ(shown.text, "*.fdb|*.fdb");
    EXPECT_EQ(shown.value, "/old/Traffic.fdb");
}

TEST(Dialogs, SaveDialogAddsTheDefaultExtensionToANameWithoutOne) {
    ScriptedDialogs dialogs;
    TSaveDialog dialog;
    dialog.Title = "Save";
    dialog.Filter = "PDF (*.pdf)|*.pdf";
    dialog.DefaultExt = "pdf";
    dialog.FileName = "/old/report.pdf";
    struct Case {
        TDialogAnswer answer;
        // The extension is added only when the last part of the path has none. "/new/report.txt"
        // keeps its own, and the dot in "/new.d/report" belongs to the folder, so that name
        // becomes "/new.d/report.pdf".
        bool chosen;
        const char* fileName;
    } cases[] = {
        {mrCancel, false, "/old/report.pdf"},
        {{mrOk, "/new/report"}, true, "/new/report.pdf"},
        {{mrOk, "/new/report.PDF"}, true, "/new/report.PDF"},
        {{mrOk, "/new/report.txt"}, true, "/new/report.txt"},
        {{mrOk, "/new.d/report"}, true, "/new.d/report.pdf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileName);
        dialogs.Answer(c.answer);
        // The same dialog goes through all cases, so each starts from the name the one before
        // left.
        EXPECT_EQ(dialog.Execute(), c.chosen);
        EXPECT_EQ(dialog.FileName, c.fileName);
    }
    // With the script used up the dialog is cancelled.
    EXPECT_FALSE(dialog.Execute());
    // The second request still proposes the old name, because the first was cancelled.
    const TDialogRequest& shown = dialogs.Shown().at(1);
    EXPECT_EQ(shown.kind, TDialogKind::dkSaveDialog);
    EXPECT_EQ(shown.caption, "Save");
    EXPECT_EQ(shown.text, "PDF (*.pdf)|*.pdf");
    EXPECT_EQ(shown.value, "/old/report.pdf");

    // Without a default extension the name stays as chosen.
    dialog.DefaultExt.clear();
    dialogs.Answer({mrOk, "/plain/report"});
    EXPECT_TRUE(dialog.Execute());
    EXPECT_EQ(dialog.FileName, "/plain/report");
}

TEST(Dialogs, SelectDirectoryChangesTheFolderOnlyWhenOneIsChosen) {
    ScriptedDialogs dialogs;
    std::string folder = Utf8ToAnsi("/var/log/журналы");
    dialogs.Answer(mrCancel);
    // `folder` is both the starting point and the result, so a cancel has to leave it alone.
    EXPECT_FALSE(SelectDirectory("", folder));
    EXPECT_EQ(folder, Utf8ToAnsi("/var/log/журналы"));
    dialogs.Answer({mrOk, Utf8ToAnsi("/var/log/kiwi")});
    EXPECT_TRUE(SelectDirectory(Utf8ToAnsi("Папка"), folder));
    EXPECT_EQ(folder, "/var/log/kiwi");
    // With the script used up the chooser is cancelled.
    EXPECT_FALSE(SelectDirectory("", folder));
    ASSERT_EQ(dialogs.Shown().size(), 3u);
    EXPECT_EQ(dialogs.Shown()[1].kind, TDialogKind::dkSelectDirectory);
    EXPECT_EQ(dialogs.Shown()[1].caption, Utf8ToAnsi("Папка"));
    // Shows that the cancelled first call kept the start; the third request below starts from the
    // folder chosen in the second.
    EXPECT_EQ(dialogs.Shown()[1].value, Utf8ToAnsi("/var/log/журналы"));
    EXPECT_EQ(dialogs.Shown()[2].value, "/var/log/kiwi");
}

TEST(Dialogs, RealFolderChooserStartsAtTheFolderAndOffersFoldersOnly) {
    TempFolder folder;
    const std::string start = folder.Path() + "/журналы";
    const std::string chosen = start + "/2025";
    // Makes the starting folder and the one inside it, since the real chooser works on folders
    // that exist.
    std::filesystem::create_directories(chosen);
    QString shownAt;
    // Starts as a different mode, so the check below can only pass if the timer read the dialog.
    QFileDialog::FileMode mode = QFileDialog::AnyFile;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        shownAt = dialog->directory().absolutePath();
        mode = dialog->fileMode();
        dialog->selectFile(QString::fromStdString(chosen));
        // QFileDialog keeps its accept protected, so it is called by name as a slot.
        QMetaObject::invokeMethod(dialog, "accept");
    });
    std::string directory = Utf8ToAnsi(start);
    EXPECT_TRUE(SelectDirectory("", directory));
    // The chosen path was handed over as Unicode and must return in the ANSI encoding.
    EXPECT_EQ(directory, Utf8ToAnsi(chosen));
    EXPECT_EQ(shownAt, QString::fromStdString(start));
    EXPECT_EQ(mode, QFileDialog::Directory);
}

TEST(Dialogs, RealFileDialogsOfferTheFilterAndReturnTheFile) {
    TempFolder folder;
    const std::string existing = folder.File("Traffic.fdb");
    TempFolder::Write(existing, "x");
    TOpenDialog open;
    // Pairs of description and masks split by bars, with semicolons between masks. Qt wants
    // "Database (*.fdb *.gdb)", so each pair is rebuilt with its masks in brackets.
    open.Filter = "Database|*.fdb;*.gdb|*.txt|*.txt";
    TSaveDialog save;
    // A description that names its masks already does not get them twice.
    save.Filter = "PDF|*.pdf|Report file (*.qvp)|*.qvp|Pictures (*.bmp *.jpg)|*.bmp;*.jpg";
    save.DefaultExt = "pdf";
    struct Case {
        TOpenDialog* dialog;
        std::string choice;
        QFileDialog::AcceptMode mode;
        // For the save dialog this differs from the choice: "report" gets the default extension
        // and comes back as "report.pdf".
        std::string fileName;
        QStringList filters;
    } cases[] = {
        {&open,
         existing,
         QFileDialog::AcceptOpen,
         existing,
         {"Database (*.fdb *.gdb)", "*.txt (*.txt)"}},
        {&save,
         folder.File("report"),
         QFileDialog::AcceptSave,
         folder.File("report.pdf"),
         {"PDF (*.pdf)", "Report file (*.qvp)", "Pictures (*.bmp *.jpg)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileName);
        QStringList filters;
        QFileDialog::AcceptMode mode{};
        // A single shot for each case, set before Execute blocks. It reads what the dialog offers
        // before choosing, and then accepts.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            filters = dialog->nameFilters();
            mode = dialog->acceptMode();
            dialog->selectFile(QString::fromStdString(c.choice));
            QMetaObject::invokeMethod(dialog, "accept");
        });
        // Points the dialog at the temporary folder, so the result does not depend on where the
        // tests are started.
        c.dialog->InitialDir = folder.Path();
        EXPECT_TRUE(c.dialog->Execute());
        EXPECT_EQ(c.dialog->FileName, c.fileName);
        EXPECT_EQ(mode, c.mode);
        EXPECT_EQ(filters, c.filters);
    }
}
