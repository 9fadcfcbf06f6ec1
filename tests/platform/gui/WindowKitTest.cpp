// The window kit: a handler's error ends at the slot in the application's handler, handlers
// that take fewer arguments than their signal, connections that end with their receiver,
// the named widgets and buttons, a dialog's Enter and Escape, and events handed to handlers.
#include "platform/gui/WindowKit.h"

#include <QAction>
#include <QCheckBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>

#include "platform/core/Exceptions.h"
#include "platform/gui/Dialogs.h"
#include "tests/support/gui/GuiTestApplication.h"

namespace {

// A receiver whose member handlers count their calls.
class Receiver : public QWidget {
public:
    void Clicked() { ++clicks; }
    void Toggled(bool checked) { states.push_back(checked); }

    // Counts calls of the handler without arguments, whichever signal it is connected to; the
    // checkbox test uses it for toggled.
    int clicks = 0;
    std::vector<bool> states;
};

// Each case connects a raising handler and then a counting one to the same button, clicks once,
// and compares the message boxes that came up with the expected texts.
TEST(WindowKit, AHandlersErrorIsShownAtTheSlotAndTheSignalGoesOn) {
    struct Case {
        const char* name;
        std::function<void()> raise;
        std::vector<std::string> shown; // the texts of the message boxes
    };
    // Every kind of error has its own row: both exception families show their message, a thrown
    // int has none and gets a general text, and EAbort ends the handler without a box.
    const Case cases[] = {
        {"a platform exception", [] { throw Exception("Filter failed"); }, {"Filter failed"}},
        {"a standard exception", [] { throw std::runtime_error("bad state"); }, {"bad state"}},
        {"something else", [] { throw 42; }, {"Unknown exception"}},
        {"the silent abort", [] { throw EAbort("stopped"); }, {}},
        {"no error", [] {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Receiver receiver;
        QPushButton button;
        int laterSlots = 0;
        Connect(&button, &QPushButton::clicked, &receiver, c.raise);
        // Qt calls slots in the order they were connected, so this one runs after the raising
        // handler. The count reaches 1 only if the exception stopped inside the first slot.
        Connect(&button, &QPushButton::clicked, &receiver, [&] { ++laterSlots; });
        // Has to exist before the click, because the error is shown while click() is still
        // running.
        ScriptedDialogs dialogs;
        button.click();
        std::vector<std::string> texts;
        for (const TDialogRequest& request : dialogs.Shown()) {
            texts.push_back(request.text);
            EXPECT_EQ(request.type, mtError);
        }
        // For EAbort and for no error both lists are empty, so an unexpected box fails here too.
        EXPECT_EQ(texts, c.shown);
        EXPECT_EQ(laterSlots, 1) << "the signal reached its other handlers";
    }
}

TEST(WindowKit, HandlersTakeAsManyOfTheSignalsArgumentsAsTheyWant) {
    Receiver receiver;
    QCheckBox box;
    std::vector<QString> texts;
    int bare = 0;
    Connect(&box, &QCheckBox::toggled, &receiver, &Receiver::Toggled);
    // toggled carries a bool that Clicked() does not take; the same signal also feeds Toggled(),
    // which does, so both forms are checked on the same two changes.
    Connect(&box, &QCheckBox::toggled, &receiver, &Receiver::Clicked);
    QLineEdit edit;
    Connect(&edit, &QLineEdit::textChanged, &receiver,
            [&](const QString& text) { texts.push_back(text); });
    Connect(&edit, &QLineEdit::textChanged, &receiver, [&] { ++bare; });

    // The box starts unchecked, so each of the two calls is a real change and emits toggled once:
    // states becomes {true, false} and clicks 2.
    box.setChecked(true);
    box.setChecked(false);
    edit.setText(Text("Путь"));
    EXPECT_EQ(receiver.states, (std::vector<bool>{true, false}));
    EXPECT_EQ(receiver.clicks, 2);
    EXPECT_EQ(texts, (std::vector<QString>{QString::fromUtf8("Путь")}));
    EXPECT_EQ(bare, 1);
}

TEST(WindowKit, AConnectionEndsWithItsReceiver) {
    QPushButton button;
    int calls = 0;
    // Held by pointer so that the receiver can be destroyed between the two clicks while the
    // button lives on.
    auto receiver = std::make_unique<Receiver>();
    Connect(&button, &QPushButton::clicked, receiver.get(), [&] { ++calls; });
    // If this connection outlived the receiver, the second click would call a member of a
    // destroyed object. Its count is gone by then, so only the lambda's count is checked.
    Connect(&button, &QPushButton::clicked, receiver.get(), &Receiver::Clicked);
    button.click();
    receiver.reset();
    button.click();
    // One call from the first click; a lambda still connected after the reset would make it 2.
    EXPECT_EQ(calls, 1);
}

TEST(WindowKit, NamedWidgetsAndButtons) {
    QWidget window;
    // Named() hands back the pointer with its own type, so a widget can be created, named and
    // stored in one expression. The window is the parent and deletes it.
    QLineEdit* edit = Named(new QLineEdit(&window), "LogPath");
    EXPECT_EQ(edit->objectName(), "LogPath");
    EXPECT_EQ(window.findChild<QLineEdit*>("LogPath"), edit);

    QPushButton* plain = MakeButton(&window, "Cancel", "Отмена");
    EXPECT_EQ(plain->objectName(), "Cancel");
    EXPECT_EQ(plain->text(), QString::fromUtf8("Отмена"));
    EXPECT_EQ(plain->parent(), &window);

    auto* action = new QAction(Text("Filtering"), &window);
    int triggered = 0;
    QObject::connect(action, &QAction::triggered, [&] { ++triggered; });
    // Disabled before the button exists, so the button can learn this state only by reading the
    // action when it is made, not from a later change.
    action->setEnabled(false);
    // The caption passed here wins over the action's own text, "Filtering".
    QPushButton* bound = MakeButton(&window, "BImport", action, Text("Фильтровать (F5)"));
    EXPECT_EQ(bound->text(), QString::fromUtf8("Фильтровать (F5)"));
    EXPECT_FALSE(bound->isEnabled()) << "it starts as its action";
    // From here on the button has to follow the action: enabling the action enables it, and one
    // click triggers the action once.
    action->setEnabled(true);
    EXPECT_TRUE(bound->isEnabled());
    bound->click();
    EXPECT_EQ(triggered, 1);
}

TEST(WindowKit, EnterPressesTheFocusedOrDefaultButtonAndEscapeTheCancelButton) {
    QWidget window;
    auto* edit = new QLineEdit(&window);
    auto* ok = new QPushButton(Text("OK"), &window);
    auto* cancel = new QPushButton(Text("Cancel"), &window);
    auto* other = new QPushButton(Text("Other"), &window);
    auto* layout = new QVBoxLayout(&window);
    // The element type is spelled out because the list mixes QLineEdit and QPushButton pointers,
    // from which no common type can be deduced.
    for (QWidget* widget : std::initializer_list<QWidget*>{edit, ok, cancel, other}) {
        layout->addWidget(widget);
    }
    // Collects the buttons in the order they fire and is emptied before each case; the member of
    // the same name in Case holds the expected list.
    std::vector<std::string> pressed;
    QObject::connect(ok, &QPushButton::clicked, [&] { pressed.push_back("ok"); });
    QObject::connect(cancel, &QPushButton::clicked, [&] { pressed.push_back("cancel"); });
    QObject::connect(other, &QPushButton::clicked, [&] { pressed.push_back("other"); });
    SetDialogKeys(&window, ok, cancel);
    EXPECT_TRUE(ok->isDefault());
    window.show();
    window.activateWindow();
    // Qt gives a widget the keyboard focus only in an active window, so the cases would mean
    // nothing before this holds.
    ASSERT_TRUE(WaitForWindowActive(&window));

    struct Case {
        const char* name;
        QWidget* focus;
        Qt::Key key;
        // Only the last row sets this to false: Enter must then press nothing at all, and not fall
        // through to some other button.
        bool okEnabled;
        std::vector<std::string> pressed;
    } cases[] = {
        {"Enter in the edit", edit, Qt::Key_Return, true, {"ok"}},
        {"the keypad's Enter", edit, Qt::Key_Enter, true, {"ok"}},
        {"Enter on another button", other, Qt::Key_Return, true, {"other"}},
        {"Escape", edit, Qt::Key_Escape, true, {"cancel"}},
        {"Enter with the default disabled", edit, Qt::Key_Return, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pressed.clear();
        // Set anew in every round, so no row depends on the state its predecessor left.
        ok->setEnabled(c.okEnabled);
        c.focus->setFocus();
        // Sent to the focused widget and not to the window, as a real key press would be, so the
        // row covers the whole way from there to the button.
        QTest::keyClick(c.focus, c.key);
        EXPECT_EQ(pressed, c.pressed);
    }
}

TEST(WindowKit, EventsOfOneTypeReachTheirHandlerAndThenTheWidget) {
    QLineEdit edit;
    std::vector<Qt::FocusReason> reasons;
    ConnectEvent(&edit, QEvent::FocusIn, [&](QEvent* event) {
        // The cast is valid because this handler is registered for FocusIn alone, and Qt delivers
        // that type as a QFocusEvent.
        reasons.push_back(static_cast<QFocusEvent*>(event)->reason());
        edit.setText(Text("seen"));
    });
    // Qt does not support exceptions passing through its event delivery, so the error has to end
    // before sendEvent() returns and show up as a dialog.
    ConnectEvent(&edit, QEvent::FocusOut, [](QEvent*) { throw Exception("Leaving failed"); });
    ScriptedDialogs dialogs;
    // Built by hand and sent directly: the handler runs before sendEvent() returns, and the edit
    // needs no visible or active window.
    QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
    QCoreApplication::sendEvent(&edit, &in);
    // The edit took the focus itself after the handler: Tab selected the handler's text.
    EXPECT_EQ(edit.selectedText(), Text("seen"));
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(&edit, &out);
    EXPECT_EQ(reasons, std::vector<Qt::FocusReason>{Qt::TabFocusReason});
    // An assertion that stops the test, because the next line reads element 0. Exactly one dialog
    // also shows that the FocusIn handler raised none.
    ASSERT_EQ(dialogs.Shown().size(), 1u);
    EXPECT_EQ(dialogs.Shown()[0].text, "Leaving failed");
}

} // namespace
