/*
 * Drives the help form through a running GUI event loop and checks which page its browser shows.
 * The fixture writes its own small pages and points the form at the first, while one test leaves
 * the form's default path alone to check the real help page. Activation arrives through the event
 * loop and loads the home page, so the fixture's tests wait for it before they send keys or read
 * the browser.
 */
#include "app/Help.h"

#include <QAction>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <gtest/gtest.h>

#include "platform/core/AnsiText.h"
#include "platform/core/FileNames.h"
#include "tests/platform/core/TempFolder.h"
#include "tests/support/gui/GuiTestApplication.h"

namespace {

// Two linked pages in a temporary folder.
class HelpWindowTest : public ::testing::Test {
protected:
    HelpWindowTest() : form(nullptr) {
        TempFolder::Write(folder.File("home.html"),
                          "<html><body><p>home</p><a href=\"next.html\">next</a></body></html>");
        TempFolder::Write(folder.File("next.html"), "<html><body><p>next</p></body></html>");
        // Must be set before the window is shown, because activation loads whatever path is here
        // at that moment.
        form.HomePage = folder.File("home.html");
    }
    ~HelpWindowTest() override { form.Close(); }

    std::string Shown() const { return form.WebBrowserMain->source().toLocalFile().toStdString(); }
    // A failed ASSERT_TRUE leaves only this helper, not the test that called it.
    void ShowAndWaitForActivation() {
        form.Show();
        ASSERT_TRUE(RunEventsUntil([&] { return form.isActiveWindow(); }));
    }
    // Keys go to the native window, so Qt routes them as real input. The handle exists only once
    // the window has been created, so show the form first.
    void Key(Qt::Key key) { QTest::keyClick(form.windowHandle(), key); }

    // Declared before the form so that it is destroyed after it, and the pages outlive the browser
    // that shows them.
    TempFolder folder;
    TFormHelp form;
};

TEST(HelpWindow, ShowsTheHelpPageShippedBesideTheProgram) {
    TFormHelp form(nullptr);
    EXPECT_EQ(form.Caption(), Utf8ToAnsi("Помощь"));
    EXPECT_EQ(form.HomePage, ProgramDir() + "Help/mainHelp.html");
    // With no file the browser would stay empty and the wait below could only run out.
    ASSERT_TRUE(std::filesystem::is_regular_file(form.HomePage));
    form.Show();
    ASSERT_TRUE(RunEventsUntil([&] { return !form.WebBrowserMain->source().isEmpty(); }));
    EXPECT_EQ(form.WebBrowserMain->documentTitle(),
              QString::fromUtf8("Анализ syslog статистики: помощь"));
    QString text = form.WebBrowserMain->toPlainText();
    for (const char* topic : {"Настройка", "Импорт лога", "Фильтрация", "Отчеты"}) {
        EXPECT_TRUE(text.contains(QString::fromUtf8(topic))) << topic;
    }
    form.Close();
}

TEST_F(HelpWindowTest, NavigatesBackForwardAndHomeByButtonsAndKeys) {
    ShowAndWaitForActivation();
    EXPECT_EQ(Shown(), folder.File("home.html"));
    form.WebBrowserMain->Navigate(QString::fromStdString(folder.File("next.html")));
    EXPECT_EQ(Shown(), folder.File("next.html"));

    Key(Qt::Key_Backspace);
    EXPECT_EQ(Shown(), folder.File("home.html"));
    form.BitBtnNext->click();
    EXPECT_EQ(Shown(), folder.File("next.html"));
    Key(Qt::Key_H);
    EXPECT_EQ(Shown(), folder.File("home.html"));
    // One click more than the two steps back that a history of home, next, home allows, so the
    // last has nowhere to go.
    form.BitBtnBack->click();
    form.BitBtnBack->click();
    form.BitBtnBack->click();
    EXPECT_EQ(Shown(), folder.File("home.html")) << "nothing before the first page";
    form.BitBtnHome->click();
    EXPECT_EQ(Shown(), folder.File("home.html"));

    Key(Qt::Key_Escape);
    EXPECT_FALSE(form.isVisible());
}

TEST_F(HelpWindowTest, ComingBackToTheWindowShowsTheHomePage) {
    ShowAndWaitForActivation();
    form.WebBrowserMain->Navigate(QString::fromStdString(folder.File("next.html")));
    TFormHelp other(nullptr);
    other.HomePage = folder.File("next.html");
    other.Show();
    // Without this wait the first form could still be active, and the next wait would pass with no
    // new activation.
    ASSERT_TRUE(RunEventsUntil([&] { return other.isActiveWindow(); }));
    form.activateWindow();
    ASSERT_TRUE(RunEventsUntil([&] { return form.isActiveWindow(); }));
    EXPECT_EQ(Shown(), folder.File("home.html"));
    other.Close();
}

TEST_F(HelpWindowTest, WithoutTheHelpPageTheBrowserStaysEmptyAndHomeShowsWhy) {
    // The temporary folder has no Help subfolder, so this path cannot be opened.
    form.HomePage = folder.File("Help/mainHelp.html");
    ShowAndWaitForActivation();
    EXPECT_TRUE(form.WebBrowserMain->source().isEmpty());
    EXPECT_TRUE(form.WebBrowserMain->toPlainText().isEmpty());
    // Activation leaves a missing page silent; asking for it explicitly must name the file.
    form.Home->trigger();
    EXPECT_TRUE(
        form.WebBrowserMain->toPlainText().contains(QString::fromUtf8("Страница не найдена")));
    EXPECT_TRUE(form.WebBrowserMain->toPlainText().contains("mainHelp.html"));
}

} // namespace
