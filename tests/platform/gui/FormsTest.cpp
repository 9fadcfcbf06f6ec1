/*
 * Tests how a window shows, runs modally, closes, activates and previews keys, using a subclass
 * that counts its hook calls and can refuse to close or swallow a key. ShowModal does not return
 * until the window closes, so the tests queue a zero timer first and do their checks and closing
 * from inside its event loop. Activation and focus arrive through later events, so tests that
 * depend on them run events until the state is reached.
 */
#include "platform/gui/Forms.h"

#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "platform/core/AnsiText.h"
#include "platform/gui/Dialogs.h"
#include "tests/support/gui/GuiTestApplication.h"

namespace {

// A window with one edit that records what its hooks saw.
class TestForm : public TForm {
public:
    explicit TestForm(TComponent* owner = nullptr) : TForm(owner) {
        auto* layout = new QVBoxLayout(this);
        edit = new QLineEdit(this);
        layout->addWidget(edit);
    }

    QLineEdit* edit;
    int shows = 0;
    int activations = 0;
    int closes = 0;
    bool refuseClose = false;
    std::vector<unsigned short> keys;
    // The key code that FormKeyDown swallows; 0 leaves each key as it came.
    unsigned short swallow = 0;

protected:
    void FormShow() override { ++shows; }
    void FormActivate() override { ++activations; }
    // The count rises for refused closes too. Setting the action to caNone is what keeps the
    // window open.
    void FormClose(TCloseAction& action) override {
        ++closes;
        if (refuseClose) {
            action = caNone;
        }
    }
    // The key is recorded before it may be zeroed, so swallowed keys also appear in `keys`.
    // Zeroing the reference stops the key from reaching the focused control.
    void FormKeyDown(unsigned short& key, TShiftState /*shift*/) override {
        keys.push_back(key);
        if (key == swallow) {
            key = 0;
        }
    }
};

TEST(Forms, ShowModalRunsUntilTheWindowClosesAndAnswersItsResult) {
    TestForm form;
    QTimer::singleShot(0, [&] {
        EXPECT_TRUE(form.isVisible());
        EXPECT_TRUE(form.Modal());
        EXPECT_EQ(QApplication::activeModalWidget(), &form);
        form.SetModalResult(mrOk);
    });
    EXPECT_EQ(form.ShowModal(), mrOk);
    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(form.Modal());
    EXPECT_EQ(form.closes, 1);

    // Closing without setting a result answers mrCancel; the mrOk of the first run must not carry
    // over.
    QTimer::singleShot(0, [&] { form.Close(); });
    EXPECT_EQ(form.ShowModal(), mrCancel);

    form.Show();
    // ShowModal raises for a window that is already visible, so the earlier Show is what this
    // check needs.
    EXPECT_THROW(form.ShowModal(), EInvalidOperation);
    form.Close();
    EXPECT_FALSE(form.isVisible());
}

TEST(Forms, AWindowShownFromAModalOneTakesInput) {
    TestForm modal;
    TestForm other;
    TestForm blocked;
    // Shown before the modal window opens, so it is blocked; `other` is shown from inside the
    // modal loop and must take input.
    blocked.Show();
    blocked.edit->setFocus();
    bool typed = false;
    // Keys come through the window system, which holds back those of blocked windows.
    QTimer::singleShot(0, [&] {
        other.Show();
        other.edit->setFocus();
        QTest::keyClick(other.windowHandle(), 'o');
        QTest::keyClick(other.windowHandle(), 'k');
        typed = other.edit->text() == "ok";
        QTest::keyClick(blocked.windowHandle(), 'n');
        modal.Close();
    });
    modal.ShowModal();
    EXPECT_TRUE(typed);
    EXPECT_EQ(blocked.edit->text(), "") << "windows shown before stay blocked";
    EXPECT_TRUE(other.isVisible());
}

TEST(Forms, TheWindowActiveBeforeAModalOneIsActiveAgainAfterIt) {
    TestForm owner;
    owner.Show();
    ASSERT_TRUE(RunEventsUntil([&] { return owner.isActiveWindow(); }));
    TestForm modal;
    QTimer::singleShot(0, [&] {
        EXPECT_TRUE(RunEventsUntil([&] { return modal.isActiveWindow(); }));
        modal.Close();
    });
    modal.ShowModal();
    EXPECT_TRUE(RunEventsUntil([&] { return owner.isActiveWindow(); }));
}

TEST(Forms, FormCloseCanKeepTheWindowOpen) {
    TestForm form;
    form.refuseClose = true;
    QTimer::singleShot(0, [&] {
        form.Close();
        EXPECT_TRUE(form.isVisible());
        form.refuseClose = false;
        form.SetModalResult(mrYes);
    });
    EXPECT_EQ(form.ShowModal(), mrYes);
    // One count for the refused Close, one for the close that mrYes brings about.
    EXPECT_EQ(form.closes, 2);
}

TEST(Forms, ShowingAndActivationRunTheirHooksEachTime) {
    TestForm form;
    form.Show();
    EXPECT_EQ(form.shows, 1);
    ASSERT_TRUE(RunEventsUntil([&] { return form.activations == 1; }));
    TestForm other;
    other.Show();
    ASSERT_TRUE(RunEventsUntil([&] { return other.activations == 1; }));
    form.activateWindow();
    EXPECT_TRUE(RunEventsUntil([&] { return form.activations == 2; }));
    EXPECT_EQ(form.shows, 1) << "activation is no new showing";
    form.Close();
    form.Show();
    EXPECT_EQ(form.shows, 2);
}

TEST(Forms, KeyPreviewSeesTheKeysOfTheControlsFirst) {
    TestForm form;
    form.Show();
    form.edit->setFocus();
    ASSERT_TRUE(RunEventsUntil([&] { return QApplication::focusWidget() == form.edit; }));

    QTest::keyClick(form.edit, Qt::Key_A);
    EXPECT_TRUE(form.keys.empty()) << "without key preview the window sees nothing";
    form.SetKeyPreview(true);
    form.swallow = 'B';
    QTest::keyClick(form.edit, Qt::Key_A);
    QTest::keyClick(form.edit, Qt::Key_B);
    QTest::keyClick(form.edit, Qt::Key_Escape);
    QTest::keyClick(form.edit, Qt::Key_F2);
    // The first A came before key preview was on and is missing here, though it was typed: with
    // the second A it makes up the text "aa". 113 is the virtual key code of F2.
    EXPECT_EQ(form.keys, (std::vector<unsigned short>{'A', 'B', VK_ESCAPE, 113}));
    EXPECT_EQ(form.edit->text(), "aa") << "a swallowed key never reaches the control";
}

TEST(Forms, CaptionsAreCodePageText) {
    TestForm form;
    form.SetCaption(Utf8ToAnsi("Помощь"));
    EXPECT_EQ(form.windowTitle(), QString::fromUtf8("Помощь"));
    EXPECT_EQ(form.Caption(), Utf8ToAnsi("Помощь"));
    form.SetName("FormHelp");
    EXPECT_EQ(form.objectName(), "FormHelp");
    form.SetLeft(123);
    EXPECT_EQ(form.Left(), 123);
}

TEST(Forms, TheOwnerDestroysItsWindows) {
    auto owner = std::make_unique<TComponent>();
    auto* form = new TestForm(owner.get());
    form->SetName("Form1");
    EXPECT_EQ(owner->FindComponent("Form1"), form);
    // QPointer turns null when its widget is destroyed, so it can be checked after the owner has
    // deleted the form. The test must not delete the form itself.
    QPointer<QWidget> watch(form);
    owner.reset();
    EXPECT_TRUE(watch.isNull());
}

} // namespace
