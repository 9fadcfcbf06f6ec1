// The search and password dialogs, and the windows installed into the engine: its progress
// window and password question, message and input boxes, dialog pages, page set-up and links.
#include "report_ui/QV_Dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <gtest/gtest.h>

#include "platform/gui/Dialogs.h"
#include "report/QV_Class_EMFPages.h"
#include "report/QV_Class_Interpreter.h"
#include "report/QV_Globals.h"
#include "report/QV_Prntr.h"
#include "report_ui/QV_Srch.h"
#include "report_ui/QV_passw.h"
#include "report_ui/QV_progr.h"
#include "tests/report/BuildTestSupport.h"
#include "tests/report_ui/ReportUiTestSupport.h"
#include "tests/support/gui/GuiTestApplication.h"

namespace {

// Runs `act` on the modal window once it is active, while the next call shows it.
void OnModalWindow(const std::function<void(QWidget&)>& act) {
    // The action is copied into the lambda because it often comes from a temporary that is gone
    // once this function returns, before the timer fires. With a zero delay it runs in the next
    // event loop, which is the modal loop of the call that follows. The caller therefore arms it
    // first and then shows the window. The action must also close that window, or the modal call
    // does not return.
    QTimer::singleShot(0, [act] {
        QWidget* window = QApplication::activeModalWidget();
        // A fatal assertion leaves just this lambda, so the action is not run on a null window.
        ASSERT_NE(window, nullptr);
        // The focus checks in the actions need an active window, since QApplication::focusWidget()
        // speaks for the active one.
        EXPECT_TRUE(WaitForWindowActive(window));
        act(*window);
    });
}

} // namespace

TEST(SearchDialog, ShowsTheEngineTextsAndStartsInTheSelectedText) {
    TqvPreviewSearchForm form(nullptr);
    EXPECT_EQ(form.windowTitle(), "Find text");
    EXPECT_EQ(form.Label1->text(), "Text to &find");
    EXPECT_EQ(form.GroupBox1->title(), "Options");
    EXPECT_EQ(form.CB1->text(), "&Case sensitive");
    EXPECT_EQ(form.GroupBox2->title(), "Origin");
    EXPECT_EQ(form.RB1->text(), "&1st page");
    EXPECT_EQ(form.RB2->text(), "Current &page");
    EXPECT_EQ(form.Button1->text(), "OK");
    EXPECT_EQ(form.Button2->text(), "Cancel");
    // The widgets are looked up by object name, so renaming one breaks this even when the member
    // itself stays.
    for (const char* name :
         {"Label1", "Edit1", "GroupBox1", "CB1", "GroupBox2", "RB1", "RB2", "Button1", "Button2"}) {
        EXPECT_NE(form.findChild<QWidget*>(name), nullptr) << name;
    }
    EXPECT_TRUE(form.RB1->isChecked());
    EXPECT_FALSE(form.CB1->isChecked());

    form.Edit1->setText("total");
    struct Case {
        Qt::Key key;
        int result;
    } cases[] = {{Qt::Key_Return, mrOk}, {Qt::Key_Escape, mrCancel}};
    // The same form is shown twice, so the second pass proves that focus and selection are set up
    // again on a later showing.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        QString selected;
        // Capturing by reference works here because ShowModal() runs the lambda before it returns,
        // while the locals still exist.
        OnModalWindow([&](QWidget&) {
            EXPECT_EQ(QApplication::focusWidget(), form.Edit1);
            // The selection is taken down before the key press closes the dialog, and compared
            // after ShowModal() has returned.
            selected = form.Edit1->selectedText();
            QTest::keyClick(form.Edit1, c.key);
        });
        EXPECT_EQ(form.ShowModal(), c.result);
        EXPECT_EQ(selected, "total");
    }
}

TEST(PasswordDialog, AsksForTheTextBehindStars) {
    TqvPasswForm form(nullptr);
    EXPECT_EQ(form.windowTitle(), "Password");
    EXPECT_EQ(form.L1->text(), "Enter password for opening report");
    EXPECT_EQ(form.L2->text(), "Retype password for validate");
    EXPECT_TRUE(form.L2->isHidden());
    EXPECT_EQ(form.OK->text(), "OK");
    EXPECT_EQ(form.Cancel->text(), "Cancel");
    for (const char* name : {"L1", "L2", "E1", "OK", "Cancel"}) {
        EXPECT_NE(form.findChild<QWidget*>(name), nullptr) << name;
    }
    EXPECT_EQ(form.E1->echoMode(), QLineEdit::Password);
    // The mask character is a style hint. It is asked for with the edit itself as the widget, so
    // that a style set on this one edit is taken into account.
    EXPECT_EQ(form.E1->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, form.E1),
              '*');
}

// The dialogs are installed before the engine starts, and the progress window is used only between
// start and end. The pointer taken from Globals() is borrowed, so it must not be touched after
// EndReportEngine().
TEST(EngineDialogs, TheProgressWindowAndThePasswordQuestionAreTheseDialogs) {
    InstallReportDialogs();
    StartReportEngine();
    auto* progress = dynamic_cast<TqvProgressForm*>(Globals().ProgressDialog.get());
    ASSERT_NE(progress, nullptr);
    EXPECT_TRUE(progress->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(progress->Owner(), nullptr);
    // A value set in the interpreter under PROGRESS has to arrive in the window's second label
    // with no further call.
    EngineInterpreter().SetValue("PROGRESS", "Rows: 40");
    EXPECT_EQ(progress->Label2->text(), "Rows: 40");
    EndReportEngine();

    struct Case {
        const char* name;
        std::function<void(TqvPasswForm&)> close;
        bool confirmed;
        const char* password;
    } cases[] = {
        {"OK", [](TqvPasswForm& f) { f.OK->click(); }, true, "s3cret"},
        {"Enter", [](TqvPasswForm& f) { QTest::keyClick(f.E1, Qt::Key_Return); }, true, "s3cret"},
        {"Cancel", [](TqvPasswForm& f) { f.Cancel->click(); }, false, "before"},
        {"Escape", [](TqvPasswForm& f) { QTest::keyClick(f.E1, Qt::Key_Escape); }, false, "before"},
    };
    // The engine has already ended here, so the question must work from the installed dialog
    // alone.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OnModalWindow([&](QWidget& window) {
            // The cast to a reference throws if another kind of window was shown, so it also
            // checks which dialog was installed.
            auto& form = dynamic_cast<TqvPasswForm&>(window);
            EXPECT_EQ(QApplication::focusWidget(), form.E1);
            // The text is typed in the cancelling cases too. Finding "before" afterwards then
            // proves that typed text is dropped unless the dialog is confirmed.
            QTest::keyClicks(form.E1, "s3cret");
            c.close(form);
        });
        std::string password = "before";
        EXPECT_EQ(AskTemplatePassword(password), c.confirmed);
        EXPECT_EQ(password, c.password);
    }
    // What was installed outlives EndReportEngine(), as the loop above shows, so it is taken out
    // again to keep it from later tests in the same process.
    SetProgressDialogFactory(nullptr);
    SetPasswordDialog(nullptr);
}

namespace {

// The test below both asks for windows and builds a report, so it needs the two fixtures at once.
class ProgramWindows : public ProgramDialogs, public BuildFixture {};

} // namespace

// The other windows the engine asks for are the platform's, Qt's and the desktop's.
TEST_F(ProgramWindows, TheEngineAsksForThePlatformsWindows) {
    {
        // The block ends the script before the real modal windows further down are shown.
        ScriptedDialogs dialogs;
        // Answers are given in the order of the calls: IDNO goes to the message box, "typed" to
        // the input box.
        dialogs.Answer(IDNO);
        dialogs.Answer(TDialogAnswer(mrOk, "typed"));
        EXPECT_EQ(EngineMessageBox("Go on?", "Report", MB_YESNO | MB_ICONQUESTION), IDNO);
        EXPECT_EQ(EngineInputBox("", "Name?", "x"), "typed");
        // A fatal check, because the lines below index both entries.
        ASSERT_EQ(dialogs.Shown().size(), 2U);
        EXPECT_EQ(dialogs.Shown()[0].kind, TDialogKind::dkMessageBox);
        EXPECT_EQ(dialogs.Shown()[0].caption, "Report");
        EXPECT_EQ(dialogs.Shown()[0].text, "Go on?");
        EXPECT_EQ(dialogs.Shown()[0].type, mtConfirmation);
        EXPECT_EQ(dialogs.Shown()[1].kind, TDialogKind::dkInputBox);
        EXPECT_EQ(dialogs.Shown()[1].text, "Name?");
        EXPECT_EQ(dialogs.Shown()[1].value, "x");
    }

    TForm page(nullptr);
    OnModalWindow([&page](QWidget& window) {
        // The addresses are compared because the page itself must become the modal window, not a
        // dialog wrapped around it.
        EXPECT_EQ(&window, &page);
        // Setting a modal result ends the modal loop, and the same value comes back from
        // ShowDialogPage().
        page.SetModalResult(mrOk);
    });
    EXPECT_EQ(ShowDialogPage(page), mrOk);

    QPrinter printer;
    OnModalWindow([](QWidget& window) {
        EXPECT_NE(qobject_cast<QPageSetupDialog*>(&window), nullptr);
        window.close();
    });
    EXPECT_FALSE(RunPageSetupDialog(printer)) << "closed, not confirmed";

    // The desktop's handler of the scheme stands for the browser.
    QTextBrowser desktop;
    std::vector<std::string> opened;
    // QDesktopServices calls its handler by method name on a QObject. The browser's anchorClicked
    // signal has the fitting QUrl parameter, so invoking it emits the signal and this lambda
    // records the address.
    QObject::connect(&desktop, &QTextBrowser::anchorClicked, [&opened](const QUrl& url) {
        opened.push_back(url.toString().toStdString());
    });
    QDesktopServices::setUrlHandler("https", &desktop, "anchorClicked");
    AddBand(btReportTitle, "Title", 0, 40);
    AddMemo("URLSite", 0, 0, 100, 20, "site").Tag = "https://example.org/";
    ASSERT_TRUE(Build()) << errorText;
    std::string link;
    int cursor = 0;
    // The check that counts is the address recorded by the handler; the text left in the link
    // variable is not compared.
    EXPECT_TRUE(report->EMFPages().DoClick(0, {20, 25}, link, cursor, true));
    // The handler is registered for the whole process and points at a local object, so it has to
    // go before that object does.
    QDesktopServices::unsetUrlHandler("https");
    EXPECT_EQ(opened, std::vector<std::string>{"https://example.org/"});
}
