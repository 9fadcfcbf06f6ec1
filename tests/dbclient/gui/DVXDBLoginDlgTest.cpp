/*
 * Drives the modal login dialog through DVXLoginFunction, the global hook that the fixture
 * installs and clears again. The hook is called directly or by opening a database with the login
 * prompt switched on. Either way the call blocks until the dialog closes, so a test first
 * schedules its input with WhenDialogShows and makes the call afterwards. The strings handed to
 * the hook are in the ANSI code page, while the widgets hold Unicode.
 */
#include "dbclient/gui/DVXDBLoginDlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <functional>

#include "dbclient/DVXDatabase.h"
#include "dbclient/dvx.h"
#include "platform/core/AnsiText.h"
#include "tests/support/TempDatabase.h"
#include "tests/support/gui/GuiTestApplication.h"

namespace {

// Runs `act` on the login dialog once it is the active modal window.
void WhenDialogShows(std::function<void(QWidget*)> act) {
    // Armed before the dialog exists; it fires once an event loop runs, which is the dialog's own
    // loop during the blocking call. The lambda is mutable so that `act` can be moved on to the
    // next attempt.
    QTimer::singleShot(10, [act = std::move(act)]() mutable {
        QWidget* dialog = QApplication::activeModalWidget();
        // The cast gives null both when no modal window is open and when another kind is, and in
        // either case the check is tried again 10 ms later.
        if (dynamic_cast<TfrmDVXDBLoginDlg*>(dialog) == nullptr) {
            WhenDialogShows(std::move(act));
            return;
        }
        act(dialog);
    });
}

// Finds a child by object name and widget type together, so a widget of another class under that
// name counts as missing. EXPECT is used because an ASSERT cannot return from a function that has
// a result.
template <class W> W* Child(QWidget* dialog, const char* name) {
    W* widget = dialog->findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

// Replaces the whole content of the edit instead of adding to it. The text is given in the code
// page, as the login function's own arguments are.
void Type(QWidget* dialog, const char* edit, const std::string& ansi) {
    Child<QLineEdit>(dialog, edit)->setText(QString::fromStdString(AnsiToUtf8(ansi)));
}

class LoginDialogTest : public ::testing::Test {
protected:
    LoginDialogTest() { InstallDVXDBLoginDlg(); }
    // The hook is global, so it is cleared lest later tests get the dialog when they open a
    // database.
    ~LoginDialogTest() override { DVXLoginFunction = nullptr; }
};

} // namespace

TEST_F(LoginDialogTest, ShowsTheDatabaseAndTheNamesButNotThePassword) {
    WhenDialogShows([](QWidget* dialog) {
        EXPECT_EQ(dialog->windowTitle(), "Database login");
        EXPECT_EQ(Child<QLabel>(dialog, "Label1")->text(), "Database");
        EXPECT_EQ(Child<QLabel>(dialog, "Label2")->text(), "&User name");
        EXPECT_EQ(Child<QLabel>(dialog, "Label3")->text(), "&Password");
        EXPECT_EQ(Child<QLabel>(dialog, "Label4")->text(), "Rol&e");
        EXPECT_EQ(Child<QLabel>(dialog, "lbDBName")->text(), "/data/LOG.FDB");
        EXPECT_EQ(Child<QLineEdit>(dialog, "EdUserName")->text(), "SYSDBA");
        EXPECT_EQ(Child<QLineEdit>(dialog, "EdRole")->text(), "READER");
        auto* password = Child<QLineEdit>(dialog, "EdPassword");
        // The caller passes "secret", but the dialog must not show that a password is already
        // known.
        EXPECT_EQ(password->text(), "");
        EXPECT_EQ(password->echoMode(), QLineEdit::Password);
        EXPECT_EQ(dialog->focusWidget(), password);
        auto* ok = Child<QPushButton>(dialog, "Button1");
        EXPECT_EQ(ok->text(), "&OK");
        EXPECT_TRUE(ok->isDefault());
        EXPECT_EQ(Child<QPushButton>(dialog, "Button2")->text(), "&Cancel");
        // Changes a field before cancelling, so that the checks after the call can show that the
        // edit is dropped.
        Type(dialog, "EdUserName", "OTHER");
        Child<QPushButton>(dialog, "Button2")->click();
    });
    std::string user = "SYSDBA";
    std::string password = "secret";
    std::string role = "READER";
    // Returns after the scheduled click on Cancel. False means that the three strings were left as
    // they were.
    EXPECT_FALSE(DVXLoginFunction("/data/LOG.FDB", user, password, role));
    EXPECT_EQ(user, "SYSDBA");
    EXPECT_EQ(password, "secret");
    EXPECT_EQ(role, "READER");
}

TEST_F(LoginDialogTest, OkGivesBackTheFieldsInTheCodePage) {
    const std::string cyrillic = Utf8ToAnsi("Оператор");
    // Capturing by reference works because the lambda runs inside the DVXLoginFunction call below,
    // while `cyrillic` is still in scope.
    WhenDialogShows([&](QWidget* dialog) {
        Type(dialog, "EdUserName", cyrillic);
        Type(dialog, "EdPassword", Utf8ToAnsi("пароль"));
        // An emptied field must come back as an empty string and not as the "READER" passed in.
        Type(dialog, "EdRole", "");
        Child<QPushButton>(dialog, "Button1")->click();
    });
    std::string user = "SYSDBA";
    std::string password = "secret";
    std::string role = "READER";
    EXPECT_TRUE(DVXLoginFunction(Utf8ToAnsi("/данные/LOG.FDB"), user, password, role));
    EXPECT_EQ(user, cyrillic);
    EXPECT_EQ(password, Utf8ToAnsi("пароль"));
    EXPECT_EQ(role, "");
}

TEST_F(LoginDialogTest, OpenConnectsWithTheAnswersOrIsCancelled) {
    TempDatabase file;
    TDVXDatabase database;
    database.SetDBName(file.Path());
    // The stored name is in lower case and the password is not empty, so the final comparison
    // shows which entries the dialog's answers replaced.
    database.DBParams().SetText("user_name=sysdba\r\npassword=old\r\nlc_ctype=WIN1251");
    database.SetSQLDialect(3);
    database.SetUseLoginPrompt(true);

    WhenDialogShows([](QWidget* dialog) { Child<QPushButton>(dialog, "Button2")->click(); });
    try {
        database.Open();
        ADD_FAILURE() << "no error";
    } catch (const EDVXClientError& e) {
        // Cancelling surfaces as client error 7 from Open, and the same object can be opened again
        // afterwards.
        EXPECT_EQ(e.ErrorCode(), 7);
    }
    EXPECT_FALSE(database.Connected());

    // OK with the password left empty: the database writes "password=".
    WhenDialogShows([](QWidget* dialog) {
        Type(dialog, "EdUserName", "SYSDBA");
        Child<QPushButton>(dialog, "Button1")->click();
    });
    database.Open();
    EXPECT_TRUE(database.Connected());
    // Existing entries are overwritten in place, so their order and lc_ctype survive; the role had
    // no entry and is appended, even though it is empty.
    EXPECT_EQ(database.DBParams().Text(),
              "user_name=SYSDBA\r\npassword=\r\nlc_ctype=WIN1251\r\nsql_role_name=\r\n");
    database.Close();
}
