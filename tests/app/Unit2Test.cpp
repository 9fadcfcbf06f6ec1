/*
 * Drives the settings window as a user does and checks what reaches the ini file and the screen.
 * The window takes its values from the ini when it is constructed, so a changed file needs a new
 * window, and it writes them back on saving. Dialogs are answered by ScriptedDialogs, which also
 * records what was asked; its answers have to be queued before the click that uses them. Where a
 * window is shown modally, a zero timer queued beforehand acts inside its loop.
 */
#include "app/Unit2.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <filesystem>
#include <gtest/gtest.h>

#include "app/Help.h"
#include "platform/core/AnsiText.h"
#include "platform/core/FileNames.h"
#include "platform/core/IniFiles.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/WindowKit.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/gui/GuiTestApplication.h"

namespace {

TEST(SettingsWindow, WithoutAnIniFileShowsTheDefaultsAndSavingWritesTheFiveKeys) {
    RedirectedIni ini;
    TFormSetup form(nullptr);
    EXPECT_EQ(form.Caption(), Utf8ToAnsi("Настройка программы"));
    EXPECT_EQ(form.BasePath->text().toStdString(), ProgramDir() + "Traffic.fdb");
    EXPECT_EQ(form.Left(), 100);
    EXPECT_EQ(form.WindowState(), wsNormal);
    // The script path is hidden from the user but is still saved, as the check of its key below
    // shows.
    EXPECT_TRUE(form.ScriptPath->isHidden());
    EXPECT_FALSE(form.RichEdit1->isEnabled());
    EXPECT_TRUE(form.RichEdit1->toPlainText().startsWith(
        Text("Путь к удаленной базе должен быть записан в формате \"имя компа:диск:")));

    ScriptedDialogs dialogs;
    // ShowModal returns only when the window closes, so the edit and the click are queued to run
    // in its loop.
    QTimer::singleShot(0, [&] {
        form.BasePath->setText(Text("/data/трафик/Traffic.fdb"));
        form.SaveOptions->click();
    });
    form.ShowModal();
    EXPECT_FALSE(form.isVisible()) << "saving closes the window";
    // Stops the test if no message was shown, before the first entry is read.
    ASSERT_EQ(dialogs.Shown().size(), 1u);
    EXPECT_EQ(dialogs.Shown()[0].kind, TDialogKind::dkMessage);
    EXPECT_EQ(dialogs.Shown()[0].text,
              Utf8ToAnsi("Для применения настроек следует перезапустить программу"));

    TIniFile file(ini.FileName());
    // The field holds Unicode text, while the ini keeps it in the program's ANSI encoding, so the
    // Cyrillic folder name is compared after conversion.
    EXPECT_EQ(file.ReadString("Main", "BasePath", ""), Utf8ToAnsi("/data/трафик/Traffic.fdb"));
    EXPECT_EQ(file.ReadString("Main", "ScriptPath", ""), ProgramDir() + "RUN/Sarvel/BIN/Start.cmd");
    // Compared with the window's position after closing rather than with the default 100, so a
    // shift made while showing it does not matter.
    EXPECT_EQ(file.ReadString("Form", "Left", ""), std::to_string(form.Left()));
    EXPECT_EQ(file.ReadString("Form", "Caption", ""), Utf8ToAnsi("Настройка программы"));
    EXPECT_EQ(file.ReadString("Form", "InitMax", ""), "0");
}

TEST(SettingsWindow, TakesItsPlaceAndPathsFromTheIniFile) {
    RedirectedIni ini;
    TempFolder::Write(ini.FileName(), "[Main]\nBasePath=srv:/db/Traffic.fdb\nScriptPath=/s.cmd\n"
                                      "[Form]\nLeft=321\nInitMax=0\n");
    {
        TFormSetup form(nullptr);
        EXPECT_EQ(form.BasePath->text(), "srv:/db/Traffic.fdb");
        EXPECT_EQ(form.ScriptPath->text(), "/s.cmd");
        EXPECT_EQ(form.Left(), 321);
        EXPECT_EQ(form.WindowState(), wsNormal);
    }
    // Changes this one key and leaves the others, so the next window differs from the previous one
    // in its state alone.
    TIniFile(ini.FileName()).WriteBool("Form", "InitMax", true);
    TFormSetup form(nullptr);
    EXPECT_EQ(form.WindowState(), wsMaximized);

    ScriptedDialogs dialogs;
    form.Show();
    form.SaveOptions->click();
    TIniFile file(ini.FileName());
    // The hidden field must carry the value from the file through a save, or saving would replace
    // the user's script path with something else.
    EXPECT_EQ(file.ReadString("Main", "ScriptPath", ""), "/s.cmd") << "passed through unseen";
    EXPECT_TRUE(file.ReadBool("Form", "InitMax", false));
}

TEST(SettingsWindow, CancelWritesNothing) {
    RedirectedIni ini;
    TFormSetup form(nullptr);
    form.Show();
    form.BasePath->setText("/elsewhere.fdb");
    form.Cancel->click();
    EXPECT_FALSE(form.isVisible());
    // The file did not exist before, so this also shows that constructing and closing the window
    // creates none.
    EXPECT_FALSE(std::filesystem::exists(ini.FileName()));
}

TEST(SettingsWindow, AChosenDatabaseOnANetworkShareIsWrittenForTheServer) {
    RedirectedIni ini;
    // One window serves every case, so the text left by a case is the starting point of the next.
    // That is why the last case, with its dialog cancelled, expects the local path chosen just
    // before it.
    TFormSetup form(nullptr);
    const std::string before = form.BasePath->text().toStdString();
    struct Case {
        const char* name;
        std::vector<TDialogAnswer> answers;
        std::string expected;
        bool asked;
    };
    // With "d:" answered, "//srv/data/db/Traffic.fdb" becomes "srv:d:/data/db/Traffic.fdb".
    // Cancelling the drive question does not cancel the choice: the offered "c:" is used. A local
    // file is taken as it is, with no question.
    const Case cases[] = {
        {"a share, drive d:",
         {{mrOk, "//srv/data/db/Traffic.fdb"}, {mrOk, "d:"}},
         "srv:d:/data/db/Traffic.fdb",
         true},
        {"a share, drive question cancelled",
         {{mrOk, "//srv/data/db/Traffic.fdb"}, {mrCancel}},
         "srv:c:/data/db/Traffic.fdb",
         true},
        {"a local file", {{mrOk, "/home/user/Traffic.fdb"}}, "/home/user/Traffic.fdb", false},
        {"the file dialog cancelled", {{mrCancel}}, "/home/user/Traffic.fdb", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new script for each case, so the count of dialogs shown starts from zero.
        ScriptedDialogs dialogs;
        for (const TDialogAnswer& answer : c.answers) {
            dialogs.Answer(answer);
        }
        form.OpenBase->click();
        EXPECT_EQ(form.BasePath->text().toStdString(), c.expected);
        // Two dialogs for a share, the file and then the drive; one otherwise. The count is
        // asserted before the second entry is read.
        ASSERT_EQ(dialogs.Shown().size(), c.asked ? 2u : 1u);
        EXPECT_EQ(dialogs.Shown()[0].kind, TDialogKind::dkOpenDialog);
        EXPECT_EQ(dialogs.Shown()[0].text, "*.fdb|*.fdb");
        if (c.asked) {
            const TDialogRequest& question = dialogs.Shown()[1];
            EXPECT_EQ(question.kind, TDialogKind::dkInputBox);
            EXPECT_EQ(question.caption, Utf8ToAnsi("Расположение базы на сервере"));
            EXPECT_EQ(question.text, Utf8ToAnsi("На каком логическом диске сервера лежит база?"));
            // The value offered in the question, and the one used when it is cancelled.
            EXPECT_EQ(question.value, "c:");
        }
    }
    EXPECT_NE(before, form.BasePath->text().toStdString());
}

TEST(SettingsWindow, HelpOpensBesideTheModalSettingsWindow) {
    ProgramWindows windows;
    windows.help->HomePage = "/nonexistent/mainHelp.html";
    // Starts as the failing value, so the test cannot pass if the timer never runs.
    bool helpShownModal = true;
    QTimer::singleShot(0, [&] {
        windows.setup->ButtonHelp->click();
        // Also true when the help window did not open at all, so a false result means that it is
        // both visible and not modal.
        helpShownModal = !windows.help->isVisible() || windows.help->Modal();
        windows.setup->Close();
    });
    windows.setup->ShowModal();
    EXPECT_FALSE(helpShownModal);
    // The help window stays open after the settings window has closed, so it does not depend on
    // that window's modal loop.
    EXPECT_TRUE(windows.help->isVisible());
    windows.help->Close();
}

} // namespace
