/*
 * Checks the main window in two ways: its static frame (tabs, actions, menu texts and which of
 * them are enabled) and the windows that its keys and menu items open. The second part has to deal
 * with modal windows, which block the caller until they close. Each check therefore queues a zero
 * timer before it presses the key or triggers the item; the timer runs inside the modal loop,
 * notes the window and closes it. Because the timer captures local variables by reference, it must
 * have run before they go out of scope.
 */
#include "app/Unit1.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "app/Help.h"
#include "app/ImportLog.h"
#include "app/Unit2.h"
#include "platform/core/AnsiText.h"
#include "platform/gui/WindowKit.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/gui/GuiTestApplication.h"

namespace {

TEST(MainWindow, HasThePagesActionsAndMenusOfItsFrame) {
    ProgramWindows windows;
    TForm1& form = *windows.main;
    EXPECT_EQ(form.Caption(), Utf8ToAnsi("Анализ syslog статистики для Ostrel Brevak"));
    EXPECT_TRUE(form.KeyPreview());

    ASSERT_EQ(form.PageControl1->count(), 3);
    EXPECT_EQ(form.PageControl1->tabText(0), Text("Фильтрация (F5)"));
    EXPECT_EQ(form.PageControl1->tabText(1), Text("Отчеты (F7)"));
    EXPECT_EQ(form.PageControl1->tabText(2), Text("DNS Resolve (F6)"));
    EXPECT_EQ(form.PageControl1->currentWidget(), form.TabSheet1);
    EXPECT_TRUE(form.PageControl1->isTabEnabled(2)) << "the page can be selected";
    // The tab stays selectable while its content is disabled, so both states are checked
    // separately.
    EXPECT_FALSE(form.DNSRESolve->isEnabled()) << "its controls take no input";

    struct ActionCase {
        QAction* action;
        const char* caption;
        QKeySequence shortcut;
        bool enabled;
    };
    // The F6 action is the one expected to be disabled, which is why pressing F6 opens nothing in
    // the test of the keys. The last action has no shortcut, written as an empty QKeySequence.
    const ActionCase actions[] = {
        {form.Help, "Помощь по настройке", QKeySequence(Qt::Key_F1), true},
        {form.NativeImport, "Импорт лога", QKeySequence(Qt::Key_F2), true},
        {form.Analyze, "Analyze", QKeySequence(Qt::Key_F4), true},
        {form.Filtering, "Filtering", QKeySequence(Qt::Key_F5), true},
        {form.Reslove, "Reslove DNS", QKeySequence(Qt::Key_F6), false},
        {form.Report, "Report", QKeySequence(Qt::Key_F7), true},
        {form.EraseBase, "Очистка базы (F8)", QKeySequence(Qt::Key_F8), true},
        {form.Import, "Иимпорт лога", QKeySequence(), true},
    };
    for (const ActionCase& c : actions) {
        SCOPED_TRACE(c.caption);
        EXPECT_EQ(c.action->text(), Text(c.caption));
        EXPECT_EQ(c.action->shortcut(), c.shortcut);
        EXPECT_EQ(c.action->isEnabled(), c.enabled);
    }

    // Collects the texts in menu order, so the comparisons below pin the order as well as the
    // wording. The part after the tab character is the key shown at the right of the item.
    auto itemTexts = [](QMenu* menu) {
        QStringList texts;
        for (QAction* item : menu->actions()) {
            texts << item->text();
        }
        return texts;
    };
    EXPECT_EQ(form.OperationsMenu->title(), Text("Операции"));
    EXPECT_EQ(itemTexts(form.OperationsMenu),
              (QStringList{Text("Импорт лога\tF2"), Text("Анализ\tF4"), Text("Фильтровать\tF5"),
                           Text("IP в DNS\tF6"), Text("Отчет\tF7"), Text("Очистка базы\tF8"),
                           Text("Настройка программы")}));
    // Index 3 is the fourth item, the one with F6, and matches the disabled action above.
    EXPECT_FALSE(form.OperationsMenu->actions()[3]->isEnabled()) << "IP в DNS is greyed";
    EXPECT_TRUE(form.OperationsMenu->actions()[4]->isEnabled()) << "Отчет builds a report";
    EXPECT_EQ(form.HelpMenu->title(), Text("Помощь"));
    EXPECT_EQ(itemTexts(form.HelpMenu), QStringList{Text("Помощь по настройке\tF1")});
}

// Presses `key` in the main window and reports which window was then open modally.
TForm* ModalWindowAfterKey(TForm1& form, Qt::Key key) {
    // A shortcut reaches its action only in the active window, so the key waits until the window
    // system has activated the form.
    EXPECT_TRUE(RunEventsUntil([&] { return form.isActiveWindow(); }));
    TForm* shown = nullptr;
    bool looked = false;
    // If the key opens a modal window, the timer fires in that window's loop and closing it lets
    // keyClick return. If nothing opens, the timer fires in the wait below and shown stays null.
    QTimer::singleShot(0, [&] {
        looked = true;
        shown = dynamic_cast<TForm*>(QApplication::activeModalWidget());
        if (shown != nullptr) {
            shown->Close();
        }
    });
    QTest::keyClick(form.windowHandle(), key);
    // Without this wait a key that opens nothing would let the function return while the timer
    // still refers to its local variables.
    EXPECT_TRUE(RunEventsUntil([&] { return looked; }));
    return shown;
}

TEST(MainWindow, KeysAndMenusOpenTheirWindowsModally) {
    ProgramWindows windows;
    // The path names no existing file, so the test does not depend on an installed help page.
    windows.help->HomePage = "/nonexistent/mainHelp.html";
    windows.main->Show();

    EXPECT_EQ(ModalWindowAfterKey(*windows.main, Qt::Key_F1), windows.help);
    EXPECT_EQ(ModalWindowAfterKey(*windows.main, Qt::Key_F2), windows.import);
    EXPECT_EQ(ModalWindowAfterKey(*windows.main, Qt::Key_F6), nullptr);

    TForm* shown = nullptr;
    QTimer::singleShot(0, [&] {
        shown = dynamic_cast<TForm*>(QApplication::activeModalWidget());
        shown->Close();
    });
    // The settings item is the last of the menu and has no key, so it is reached by its place.
    // trigger() returns once the timer has closed the window.
    windows.main->OperationsMenu->actions().back()->trigger();
    EXPECT_EQ(shown, windows.setup);

    // A single-shot timer fires once, so the second menu item needs its own.
    QTimer::singleShot(0, [&] {
        shown = dynamic_cast<TForm*>(QApplication::activeModalWidget());
        shown->Close();
    });
    windows.main->OperationsMenu->actions().front()->trigger();
    EXPECT_EQ(shown, windows.import);
    windows.main->hide();
}

} // namespace
