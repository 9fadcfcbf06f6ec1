// Toolbar buttons and separators on docked panels, and window placement kept in the
// registry.
#include "report_ui/QV_Dock.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

#include "platform/core/RegIniFile.h"
#include "platform/core/SettingsStore.h"
#include "platform/gui/ExtCtrls.h"
#include "tests/report_ui/ReportUiTestSupport.h"
#include "tests/support/gui/GuiTestApplication.h"

// Windows keep their placement under their class name, so these live outside any
// namespace as the program's windows do.
class TPlacedForm : public TForm {
public:
    using TForm::TForm;
};

// It differs from TPlacedForm in its class name alone, which is what selects the registry section.
class TOtherPlacedForm : public TForm {
public:
    using TForm::TForm;
};

namespace {

// A dock aligned as given holding a toolbar panel, as the engine's windows have them.
struct Toolbar {
    // The panel inside is alClient in every case, so an orientation that varies with the dock must
    // come from the dock's alignment, one level above the pieces' own parent.
    explicit Toolbar(TAlign dockAlign) {
        dock.SetBounds(0, 0, 300, 300);
        dock.SetAlign(dockAlign);
        dock.SetParent(&window);
        bar.SetParent(&dock);
        bar.SetAlign(alClient);
        bar.SetBevelOuter(bvNone);
    }

    // The order of the members matters. They are destroyed in reverse, the bar before the dock and
    // the dock before the window, so each child leaves its parent before that parent would try to
    // delete it.
    QWidget window;
    TPanel dock{nullptr};
    TPanel bar{nullptr};
};

// Returns a marker text for a missing key and another for a value that is absent or not a string.
// A failed comparison then tells which of the two happened.
std::string StoredValue(const std::string& section, const std::string& name) {
    TRegistry reg;
    // The key is opened without being created, so looking at a section does not bring it into
    // being.
    if (!reg.OpenKey("\\Software\\Quorvel\\" + section, false)) {
        return "(no key)";
    }
    // The type is tested first because the numbers of a placement are expected as strings, not as
    // binary integers.
    return reg.GetDataType(name) == TRegDataType::rdString ? reg.ReadString(name) : "(no text)";
}

} // namespace

TEST(ToolbarPieces, StackAcrossOrAlongTheDock) {
    // A dock at the left or right side stacks its pieces from the top. The other alignments,
    // alNone and alClient among them, line them up from the left.
    struct Case {
        TAlign dock;
        TAlign expected;
    } cases[] = {{alLeft, alTop},    {alRight, alTop}, {alTop, alLeft},
                 {alBottom, alLeft}, {alNone, alLeft}, {alClient, alLeft}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dock);
        Toolbar toolbar(c.dock);
        TqvTBButton first(nullptr);
        TqvTBSeparator separator(nullptr);
        TqvTBButton second(nullptr);
        // This is the alignment before there is a parent; setting the parent below is what changes
        // it.
        EXPECT_EQ(first.Align(), alLeft);
        EXPECT_TRUE(first.Flat());
        // The parents are set in the order in which the pieces should stand, since the geometry
        // below depends on it.
        for (TControl* piece : std::initializer_list<TControl*>{&first, &separator, &second}) {
            piece->SetParent(&toolbar.bar);
            EXPECT_EQ(piece->Align(), c.expected);
        }
        const QRect bar = toolbar.bar.rect();
        if (c.expected == alTop) {
            // The pieces follow without gaps: a button takes 22 pixels and a separator 8, so they
            // start at 0, 22 and 30. Across the dock they fill the bar.
            EXPECT_EQ(first.geometry(), QRect(0, 0, bar.width(), 22));
            EXPECT_EQ(separator.geometry(), QRect(0, 22, bar.width(), 8));
            EXPECT_EQ(second.geometry(), QRect(0, 30, bar.width(), 22));
        } else {
            EXPECT_EQ(first.geometry(), QRect(0, 0, 22, bar.height()));
            EXPECT_EQ(separator.geometry(), QRect(22, 0, 8, bar.height()));
            EXPECT_EQ(second.geometry(), QRect(30, 0, 22, bar.height()));
        }
    }
}

TEST(ToolbarPieces, OnlyPanelsOrientThem) {
    QWidget plain;
    TqvTBButton button(nullptr);
    // alBottom is neither the initial alignment nor one that a dock gives, so a piece oriented by
    // mistake would show.
    button.SetAlign(alBottom);
    button.SetParent(&plain);
    EXPECT_EQ(button.Align(), alBottom);
}

TEST(ToolbarPieces, SeparatorsDrawAGrooveAcrossTheirLine) {
    // The shadow line lies at half the thickness less one, with the highlight right after it: 8
    // gives 3 and 4, 10 gives 4 and 5, and 9 rounds down to 3 and 4. The second and fourth cases
    // probe the outermost groove pixels, 2 and 27 of 30, and 2 and 37 of 40.
    struct Case {
        TAlign align;
        QRect bounds;
        QPoint shadow;
        QPoint highlight;
    } cases[] = {
        {alLeft, QRect(0, 0, 8, 30), QPoint(3, 15), QPoint(4, 15)},
        {alRight, QRect(0, 0, 10, 30), QPoint(4, 2), QPoint(5, 27)},
        {alTop, QRect(0, 0, 40, 8), QPoint(20, 3), QPoint(20, 4)},
        {alBottom, QRect(0, 0, 40, 9), QPoint(2, 3), QPoint(37, 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.align);
        TqvTBSeparator separator(nullptr);
        separator.SetAlign(c.align);
        separator.SetBounds(c.bounds.x(), c.bounds.y(), c.bounds.width(), c.bounds.height());
        QImage image = Render(separator);
        EXPECT_EQ(image.pixel(c.shadow), Rgb(clBtnShadow));
        EXPECT_EQ(image.pixel(c.highlight), Rgb(clBtnHighlight));
        // The groove leaves two pixels at its ends.
        const int length =
            c.align == alTop || c.align == alBottom ? c.bounds.width() - 4 : c.bounds.height() - 4;
        // An exact count proves that each line is one pixel thick and stops at the margins: a
        // piece 30 high has 26 pixels of each colour.
        EXPECT_EQ(CountColor(image, Rgb(clBtnShadow)), length);
        EXPECT_EQ(CountColor(image, Rgb(clBtnHighlight)), length);

        separator.SetDrawBevel(false);
        image = Render(separator);
        EXPECT_EQ(CountColor(image, Rgb(clBtnFace)), c.bounds.width() * c.bounds.height());
    }
    // Without an alignment the groove has no direction. The whole count is face colour although
    // the bevel was not switched off.
    TqvTBSeparator loose(nullptr);
    loose.SetAlign(alNone);
    EXPECT_EQ(CountColor(Render(loose), Rgb(clBtnFace)), 64);
}

class FormPlacement : public ::testing::Test {
protected:
    // The available geometry leaves out space the desktop keeps for itself, such as a task bar,
    // and it differs between machines. Expected bounds are therefore computed from it.
    QRect Area() const { return QGuiApplication::primaryScreen()->availableGeometry(); }

    // googletest makes a new fixture for each test, so placements saved in one do not reach the
    // next.
    TempSettingsStore m_store;
};

TEST_F(FormPlacement, AWindowSavedNormalComesBackNormalAtItsBounds) {
    {
        // The form is saved without having been shown, and is gone before another one reads the
        // values back.
        TPlacedForm form(nullptr);
        form.move(40, 50);
        form.resize(300, 200);
        SaveFormPosition(form);
    }
    EXPECT_EQ(StoredValue("Form\\TPlacedForm", "XPosition"), "40");
    EXPECT_EQ(StoredValue("Form\\TPlacedForm", "YPosition"), "50");
    EXPECT_EQ(StoredValue("Form\\TPlacedForm", "Width"), "300");
    EXPECT_EQ(StoredValue("Form\\TPlacedForm", "Height"), "200");
    EXPECT_EQ(StoredValue("Form\\TPlacedForm", "Maximized"), "0");

    TPlacedForm restored(nullptr);
    // It starts maximised so that a normal state afterwards can come only from the stored "0".
    restored.SetWindowState(wsMaximized);
    RestoreFormPosition(restored);
    EXPECT_EQ(restored.WindowState(), wsNormal);
    EXPECT_EQ(restored.pos(), QPoint(40, 50));
    EXPECT_EQ(restored.size(), QSize(300, 200));
    // State and bounds are checked again once the window is exposed, because the window system
    // could still change them on showing.
    restored.show();
    ASSERT_TRUE(WaitForWindowExposed(&restored));
    EXPECT_EQ(restored.WindowState(), wsNormal);
    EXPECT_EQ(restored.pos(), QPoint(40, 50));
    EXPECT_EQ(restored.size(), QSize(300, 200));

    // Another class has a section of its own.
    TOtherPlacedForm other(nullptr);
    // The saved section belongs to TPlacedForm, so a form of another class finds nothing and keeps
    // its place.
    other.move(7, 8);
    RestoreFormPosition(other);
    EXPECT_EQ(other.pos(), QPoint(7, 8));
}

TEST_F(FormPlacement, AWindowSavedMaximisedStaysAsDesigned) {
    {
        TPlacedForm form(nullptr);
        form.move(30, 30);
        form.resize(200, 150);
        form.SetWindowState(wsMaximized);
        // The window is shown first so that it is really maximised when its state is saved.
        form.show();
        ASSERT_TRUE(WaitForWindowExposed(&form));
        SaveFormPosition(form);
    }
    EXPECT_EQ(StoredValue("Form\\TPlacedForm", "Maximized"), "1");

    // A stored "1" does not maximise a window. Both designed states are tried, to prove that the
    // form keeps whichever it had.
    for (TWindowState designed : {wsMaximized, wsNormal}) {
        SCOPED_TRACE(designed);
        TPlacedForm restored(nullptr);
        restored.SetWindowState(designed);
        RestoreFormPosition(restored);
        EXPECT_EQ(restored.WindowState(), designed);
        restored.show();
        ASSERT_TRUE(WaitForWindowExposed(&restored));
        EXPECT_EQ(restored.WindowState(), designed);
    }
}

TEST_F(FormPlacement, MissingValuesKeepTheWindowsOwn) {
    TPlacedForm form(nullptr);
    form.move(11, 12);
    form.resize(210, 120);
    form.SetWindowState(wsMaximized);
    RestoreFormPosition(form);
    EXPECT_EQ(form.WindowState(), wsMaximized);
    // size() would give the maximised extent here, so the bounds kept for the normal state are
    // compared instead.
    EXPECT_EQ(form.normalGeometry().size(), QSize(210, 120));

    TRegIniFile ini(kQvRegRootKey);
    // Each value falls back by itself. With the width alone stored, 210 becomes 250 while position
    // and height stay those of the form.
    ini.WriteInteger("Form\\TPlacedForm", "Width", 250);
    TPlacedForm partly(nullptr);
    partly.move(11, 12);
    partly.resize(210, 120);
    RestoreFormPosition(partly);
    EXPECT_EQ(partly.pos(), QPoint(11, 12));
    EXPECT_EQ(partly.size(), QSize(250, 120));
}

TEST_F(FormPlacement, RestoredBoundsStayOnTheAvailableScreen) {
    const QRect area = Area();
    // QRect::right() is the last pixel inside, hence the + 1. On an area of 1920 by 1040 at the
    // origin, the first case gives x = 1919 + 1 - 200 = 1720 and y = 1039 + 1 - 100 = 940. Bounds
    // before the area move to its corner, larger ones shrink to it, and a size of zero or less is
    // ignored in favour of the form's own.
    struct Case {
        QRect saved;
        QRect expected;
    } cases[] = {
        {QRect(area.right() + 500, area.bottom() + 500, 200, 100),
         QRect(area.right() + 1 - 200, area.bottom() + 1 - 100, 200, 100)},
        {QRect(-5000, -20, 200, 100), QRect(area.left(), area.top(), 200, 100)},
        {QRect(10, 10, area.width() * 3, area.height() * 2), area},
        {QRect(20, 30, 0, -5), QRect(20, 30, 222, 111)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.saved.x() << "," << c.saved.y() << " "
                                        << c.saved.width() << "x" << c.saved.height());
        // Each case overwrites the same four values, so nothing of the previous one is left to
        // influence it.
        TRegIniFile ini(kQvRegRootKey);
        ini.WriteInteger("Form\\TPlacedForm", "XPosition", c.saved.x());
        ini.WriteInteger("Form\\TPlacedForm", "YPosition", c.saved.y());
        ini.WriteInteger("Form\\TPlacedForm", "Width", c.saved.width());
        ini.WriteInteger("Form\\TPlacedForm", "Height", c.saved.height());
        TPlacedForm form(nullptr);
        // A size found in no other case, so the last one can tell the form's own size from a
        // stored one.
        form.resize(222, 111);
        RestoreFormPosition(form);
        EXPECT_EQ(QRect(form.pos(), form.size()), c.expected);
    }
}
