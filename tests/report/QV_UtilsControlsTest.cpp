// The dialogs' control helpers over widgets.
#include "report/QV_Utils_Controls.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>
#include <gtest/gtest.h>

#include "tests/support/gui/GuiTestApplication.h"

// Both helpers work on the widgets themselves, so the parent is never shown. The same list is
// disabled and then enabled, which proves that the colours set for greying are taken back and do
// not stay in the widgets' palettes.
TEST(ControlHelpers, SetControlsEnabledGreysLabelsAndControls) {
    QWidget parent;
    auto* label = new QLabel("Scale", &parent);
    auto* edit = new QLineEdit(&parent);
    QWidget* controls[] = {label, edit};
    const QPalette system = QApplication::palette();

    SetControlsEnabled(controls, false);
    EXPECT_FALSE(label->isEnabled());
    EXPECT_FALSE(edit->isEnabled());
    // A lookup without a colour group uses the group of the widget's present state, here the
    // disabled one. The label is expected in the system's disabled Text colour, and the edit's
    // background in the active Button colour.
    EXPECT_EQ(label->palette().color(QPalette::WindowText),
              system.color(QPalette::Disabled, QPalette::Text));
    EXPECT_EQ(edit->palette().color(QPalette::Base),
              system.color(QPalette::Active, QPalette::Button));

    SetControlsEnabled(controls, true);
    EXPECT_TRUE(label->isEnabled());
    EXPECT_TRUE(edit->isEnabled());
    // The group is named here so that the check does not depend on whether the window is active.
    EXPECT_EQ(label->palette().color(QPalette::Active, QPalette::WindowText),
              system.color(QPalette::Active, QPalette::WindowText));
    EXPECT_EQ(edit->palette().color(QPalette::Active, QPalette::Base),
              system.color(QPalette::Active, QPalette::Base));
}

TEST(ControlHelpers, FindControlAtPointTakesTheLastVisibleChild) {
    // The point (60, 60) lies in both labels and goes to the second, created later. The hidden
    // label covers the whole parent and comes later still, yet (180, 20), which lies in it alone,
    // finds nothing.
    QWidget parent;
    parent.resize(200, 200);
    auto* first = new QLabel(&parent);
    first->setGeometry(0, 0, 100, 100);
    auto* second = new QLabel(&parent);
    second->setGeometry(50, 50, 100, 100);
    auto* hidden = new QLabel(&parent);
    hidden->setGeometry(0, 0, 200, 200);
    hidden->hide();
    auto* panel = new QWidget(&parent);
    panel->setGeometry(0, 150, 200, 50);
    // The edit's place is relative to the panel: (10, 10) in a panel at (0, 150) is (10, 160) in
    // the parent, so the point (15, 165) falls inside it.
    auto* inPanel = new QLineEdit(panel);
    inPanel->setGeometry(10, 10, 30, 20);

    struct Case {
        QPoint point;
        QWidget* found;
    } cases[] = {
        {{10, 10}, first},     {{60, 60}, second},   {{120, 120}, second},
        {{180, 20}, nullptr},  {{15, 165}, inPanel}, // inside the panel's edit
        {{150, 190}, nullptr},                       // on the panel, outside its controls
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.point.x()) + "," + std::to_string(c.point.y()));
        EXPECT_EQ(FindControlAtPoint(&parent, c.point), c.found);
    }
}
