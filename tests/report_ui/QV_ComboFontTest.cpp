// The font list: alphabetical fill with TrueType marks, the five recently used fonts at
// the top and in the registry, and the sample window beside the open list.
#include <QGuiApplication>
#include <QLineEdit>
#include <QListView>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

#include "platform/core/AnsiText.h"
#include "platform/core/SettingsStore.h"
#include "platform/gui/FontList.h"
#include "report_ui/QV_Combo.h"
#include "tests/report_ui/ReportUiTestSupport.h"
#include "tests/support/gui/GuiTestApplication.h"

namespace {

const std::string kKey = "\\Software\\Quorvel\\MRUFont";

struct Stored {
    std::string name;
    int type;
    friend bool operator==(const Stored&, const Stored&) = default;
};

std::ostream& operator<<(std::ostream& out, const Stored& s) {
    return out << s.name << "/" << s.type;
}

// The font list, whose fill can be made to fail.
class RefusableFontCombo : public TqvFontComboBox {
public:
    using TqvFontComboBox::TqvFontComboBox;
    void Populate() override {
        if (RefuseFill) {
            throw Exception("no fonts");
        }
        TqvFontComboBox::Populate();
    }
    bool RefuseFill = false;
};

class FontComboTest : public ::testing::Test {
protected:
    FontComboTest() {
        m_window.setGeometry(60, 60, 400, 200);
        m_combo.SetParent(&m_window);
        m_combo.SetLeft(10);
        m_combo.SetTop(10);
        m_combo.OnClick = [this](TObject*) { m_clicked.push_back(m_combo.Text()); };
        m_window.show();
        EXPECT_TRUE(WaitForWindowExposed(&m_window));
    }

    void Load() {
        m_combo.BeginLoading();
        m_combo.EndLoading();
    }
    std::vector<std::string> ItemNames() {
        std::vector<std::string> names;
        for (int i = 0; i < m_combo.Items().Count(); ++i) {
            names.push_back(m_combo.Items().Get(i));
        }
        return names;
    }
    // The font's place in the alphabetical part (its last occurrence).
    int Alphabetical(const std::string& name) {
        for (int i = m_combo.Items().Count() - 1; i >= 0; --i) {
            if (m_combo.Items().Get(i) == name) {
                return i;
            }
        }
        ADD_FAILURE() << name << " is not listed";
        return -1;
    }
    QListView& View() { return *m_combo.ListWindow()->findChild<QListView*>(); }
    // Opens the list, highlights the item and presses Enter, as a user chooses.
    void ChooseIndex(int index) {
        m_combo.SetDroppedDown(true);
        m_combo.SetListItemIndex(index);
        QTest::keyClick(&View(), Qt::Key_Return);
    }
    void Choose(const std::string& name) { ChooseIndex(Alphabetical(name)); }
    std::vector<Stored> StoredFonts() {
        TRegistry reg;
        std::vector<Stored> stored;
        if (!reg.OpenKey(kKey, false)) {
            return stored;
        }
        for (int n = 0; n < 5; ++n) {
            std::string digit = std::to_string(n);
            stored.push_back({reg.ReadString("Font" + digit), reg.ReadInteger("FontType" + digit)});
        }
        return stored;
    }
    // `count` fonts of the alphabetical part to choose one after the other: its first (at
    // index 0 while nothing was chosen, where choosing changes nothing) comes last.
    std::vector<std::string> SomeFonts(std::size_t count) {
        std::vector<std::string> fonts;
        for (int i = m_combo.Numused() + 2; i < m_combo.Items().Count(); ++i) {
            fonts.push_back(m_combo.Items().Get(i));
        }
        fonts.push_back(m_combo.Items().Get(m_combo.Numused() + 1));
        EXPECT_GE(fonts.size(), count) << "too few fonts installed";
        fonts.resize(std::min(fonts.size(), count));
        return fonts;
    }
    // More items, so that the list scrolls.
    void AddItems(int count) {
        for (int i = 0; i < count; ++i) {
            m_combo.Items().AddData("Zz extra " + std::to_string(i), TRUETYPE_FONTTYPE);
        }
    }

    TempSettingsStore m_store;
    QWidget m_window;
    RefusableFontCombo m_combo{nullptr};
    std::vector<std::string> m_clicked;
};

bool Sorted(const std::vector<std::string>& names) {
    for (std::size_t i = 1; i < names.size(); ++i) {
        if (AnsiCompareText(names[i - 1], names[i]) >= 0) {
            return false;
        }
    }
    return true;
}

} // namespace

TEST_F(FontComboTest, StartsAsTheFontBoxOfTheEditor) {
    EXPECT_EQ(m_combo.Width(), 150);
    EXPECT_EQ(m_combo.DropDownCount(), 12);
    EXPECT_EQ(m_combo.EditOffset(), 16);
    EXPECT_TRUE(m_combo.ReadOnly());
    EXPECT_TRUE(m_combo.Edit()->isReadOnly());
    EXPECT_TRUE(m_combo.ShowMRU());
    EXPECT_EQ(m_combo.Numused(), -1);
    EXPECT_EQ(m_combo.MRURegKey(), kKey);
    EXPECT_EQ(m_combo.Edit()->geometry().left(), 16 + 3);
    // Items are as high as the text or the mark and a pixel, whichever is more.
    EXPECT_GE(m_combo.ItemHeight(), 13);
    EXPECT_EQ(m_combo.Preview().Width(), 200);
    EXPECT_EQ(m_combo.Preview().Height(), 50);
    EXPECT_FALSE(m_combo.Preview().isVisible());

    m_combo.SetMRURegKey("\\Software\\Other");
    EXPECT_EQ(m_combo.MRURegKey(), "\\Software\\Other");
    m_combo.SetMRURegKey("");
    EXPECT_EQ(m_combo.MRURegKey(), kKey);
}

TEST_F(FontComboTest, LoadingFillsTheListAlphabetically) {
    Load();
    std::vector<std::string> names = ItemNames();
    EXPECT_TRUE(Sorted(names));
    EXPECT_EQ(m_combo.Numused(), -1);
    for (const char* name : {"Arial", "Liberation Sans", "Times New Roman"}) {
        SCOPED_TRACE(name);
        int index = m_combo.Items().IndexOf(name);
        ASSERT_GE(index, 0);
        EXPECT_EQ(m_combo.Items().Data(index), TRUETYPE_FONTTYPE);
    }
    // Every font the platform lists, once.
    std::vector<TFontFamilyInfo> families = ScreenFontFamilies();
    for (const TFontFamilyInfo& family : families) {
        EXPECT_GE(m_combo.Items().IndexOf(family.Name), 0) << family.Name;
    }
    // The empty text is not a font: the first item is chosen, without a click.
    EXPECT_EQ(m_combo.ItemIndex(), 0);
    EXPECT_EQ(m_combo.Text(), names.front());
    EXPECT_TRUE(m_clicked.empty());
    // The registry key now holds five free entries.
    EXPECT_EQ(StoredFonts(), std::vector<Stored>(5, Stored{"", 0}));
}

TEST_F(FontComboTest, TheLastFiveChosenFontsStandOnTop) {
    Load();
    const int alphabetical = m_combo.Items().Count();
    std::vector<std::string> fonts = SomeFonts(6);
    for (std::size_t i = 0; i < fonts.size(); ++i) {
        SCOPED_TRACE(fonts[i]);
        Choose(fonts[i]);
        EXPECT_EQ(m_combo.ItemIndex(), 0);
        EXPECT_EQ(m_combo.Text(), fonts[i]);
        EXPECT_EQ(m_combo.Numused(), std::min<int>(static_cast<int>(i), 4));
        EXPECT_EQ(m_combo.Items().Count(), alphabetical + m_combo.Numused() + 1);
    }
    EXPECT_EQ(m_clicked, fonts);
    // The sixth choice pushed the first out of the top block, not out of the list.
    const std::vector<std::string> names = ItemNames();
    std::vector<std::string> top(names.begin(), names.begin() + 5);
    EXPECT_EQ(top, (std::vector<std::string>{fonts[5], fonts[4], fonts[3], fonts[2], fonts[1]}));
    EXPECT_GT(m_combo.Items().IndexOf(fonts[0]), 4);
    std::vector<std::string> rest(names.begin() + 5, names.end());
    EXPECT_TRUE(Sorted(rest));
    EXPECT_EQ(rest.size(), static_cast<std::size_t>(alphabetical));

    std::vector<Stored> expected;
    for (int i = 5; i >= 1; --i) {
        expected.push_back({fonts[static_cast<std::size_t>(i)], TRUETYPE_FONTTYPE});
    }
    EXPECT_EQ(StoredFonts(), expected);
}

TEST_F(FontComboTest, ChoosingFromTheTopBlockMovesTheFontUp) {
    Load();
    std::vector<std::string> fonts = SomeFonts(3);
    for (const std::string& font : fonts) {
        Choose(font);
    }
    // The font on top: nothing changes, neither the list nor the registry.
    const std::vector<std::string> before = ItemNames();
    const std::string stored = m_store.Contents();
    ChooseIndex(0);
    EXPECT_EQ(ItemNames(), before);
    EXPECT_EQ(m_store.Contents(), stored);
    EXPECT_EQ(m_clicked.back(), fonts[2]);

    // The oldest of the block, chosen in the block or in the alphabetical part.
    for (int index : {2, Alphabetical(fonts[1])}) {
        SCOPED_TRACE(index);
        const std::string chosen = m_combo.Items().Get(index);
        ChooseIndex(index);
        EXPECT_EQ(m_combo.Items().Get(0), chosen);
        EXPECT_EQ(m_combo.Items().Count(), static_cast<int>(before.size()));
        EXPECT_EQ(m_combo.Numused(), 2);
        EXPECT_EQ(StoredFonts()[0].name, chosen);
    }
    EXPECT_EQ(StoredFonts(),
              (std::vector<Stored>{{fonts[1], 4}, {fonts[0], 4}, {fonts[2], 4}, {"", 0}, {"", 0}}));
}

// A fill that fails reports its error and is over all the same: a font chosen afterwards is
// reported.
TEST_F(FontComboTest, AFillThatFailsStillEnds) {
    m_combo.RefuseFill = true;
    try {
        Load();
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "no fonts");
    }
    m_combo.RefuseFill = false;
    m_combo.Populate();
    const std::string font = SomeFonts(2).front();
    Choose(font);
    EXPECT_EQ(m_clicked, std::vector<std::string>{font});
}

TEST_F(FontComboTest, StoredFontsComeFirstAndMissingOnesAreCleared) {
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(kKey, true));
        reg.WriteString("Font0", "Liberation Serif");
        reg.WriteInteger("FontType0", RASTER_FONTTYPE);
        reg.WriteString("Font1", "Liberation Mono");
        reg.WriteString("FontType1", "not a number");
        reg.WriteString("Font2", "No Such Font 12345");
        reg.WriteInteger("FontType2", TRUETYPE_FONTTYPE);
        reg.WriteString("Font3", "arial");
        reg.WriteInteger("FontType3", TRUETYPE_FONTTYPE);
    }
    Load();
    EXPECT_EQ(m_combo.Numused(), 2);
    const std::vector<std::string> names = ItemNames();
    std::vector<std::string> top(names.begin(), names.begin() + 3);
    EXPECT_EQ(top, (std::vector<std::string>{"Liberation Serif", "Liberation Mono", "arial"}));
    // The stored type counts; an unreadable one gives the font's own.
    EXPECT_EQ(m_combo.Items().Data(0), RASTER_FONTTYPE);
    EXPECT_EQ(m_combo.Items().Data(1), TRUETYPE_FONTTYPE);
    EXPECT_EQ(m_combo.ItemIndex(), 0);
    EXPECT_EQ(m_combo.Text(), "Liberation Serif");

    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(kKey, false));
    EXPECT_EQ(reg.ReadString("Font2"), "");
    EXPECT_EQ(reg.ReadInteger("FontType2"), 0);
    EXPECT_EQ(reg.ReadString("Font4"), "");
    EXPECT_EQ(reg.ReadInteger("FontType4"), 0);
    EXPECT_EQ(reg.ReadString("Font0"), "Liberation Serif");

    // A second fill counts the recent fonts afresh.
    m_combo.Populate();
    EXPECT_EQ(m_combo.Numused(), 2);
    const std::vector<std::string> again = ItemNames();
    EXPECT_EQ(again.size(), names.size());
    EXPECT_EQ(std::vector<std::string>(again.begin(), again.begin() + 3), top);
}

TEST_F(FontComboTest, WithoutRecentFontsTheRegistryIsLeftAlone) {
    m_combo.SetShowMRU(false);
    Load();
    const std::vector<std::string> names = ItemNames();
    EXPECT_TRUE(Sorted(names));
    std::vector<std::string> fonts = SomeFonts(2);
    Choose(fonts[0]);
    Choose(fonts[1]);
    EXPECT_EQ(ItemNames(), names);
    EXPECT_EQ(m_combo.Numused(), -1);
    EXPECT_EQ(m_combo.Text(), fonts[1]);
    EXPECT_EQ(m_clicked, fonts);
    EXPECT_EQ(m_store.Contents(), "");
}

TEST_F(FontComboTest, TheSampleShowsTheHighlightedFontBesideTheList) {
    Load();
    AddItems(10);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    struct Case {
        const char* name;
        QPoint window;
        bool left;
        bool above;
    } cases[] = {
        {"room everywhere", QPoint(60, 60), false, false},
        {"at the right edge", QPoint(area.right() - 200, 60), true, false},
        {"at the bottom", QPoint(60, area.bottom() - 40), false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(MoveWindow(m_window, c.window));
        m_combo.SetItemIndex(7);
        m_combo.SetDroppedDown(true);
        TqvFontPreview& sample = m_combo.Preview();
        ASSERT_TRUE(sample.isVisible());
        const QPoint combo = m_combo.mapToGlobal(QPoint(0, 0));
        EXPECT_EQ(m_combo.ListUpwards(), c.above);
        EXPECT_EQ(sample.x(), c.left ? combo.x() - 201 : combo.x() + m_combo.Width());
        EXPECT_EQ(sample.y(), c.above ? combo.y() - 50 : combo.y() + m_combo.Height());

        m_combo.SetListItemIndex(9);
        const std::string highlighted = m_combo.Items().Get(9);
        EXPECT_TRUE(RunEventsUntil([&] { return sample.Panel().Caption() == highlighted; }));
        EXPECT_EQ(sample.Panel().Font().Name(), highlighted);
        EXPECT_EQ(sample.Panel().Font().Size(), 18);
        // Closing the list in any way hides the sample.
        QTest::keyClick(&View(), Qt::Key_Escape);
        EXPECT_FALSE(sample.isVisible());
    }
}

TEST_F(FontComboTest, OpeningOnARecentFontHighlightsTheFirstItem) {
    Load();
    AddItems(10);
    struct Case {
        int itemIndex;
        int highlighted;
    } cases[] = {{3, 0}, {4, 0}, {5, 5}, {8, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.itemIndex);
        m_combo.SetItemIndex(c.itemIndex);
        m_combo.SetDroppedDown(true);
        EXPECT_EQ(m_combo.ListItemIndex(), c.highlighted);
        m_combo.SetDroppedDown(false);
    }
}

TEST_F(FontComboTest, TrueTypeFontsAreMarked) {
    Load();
    m_combo.Edit()->clearFocus();
    const QRect imageArea(3, 3, 16, m_combo.Height() - 6);
    auto inkInImageArea = [&] { return InkBounds(Render(m_combo), Rgb(clWindow), imageArea); };
    const int index = m_combo.Items().IndexOf("Liberation Sans");
    m_combo.SetItemIndex(index);
    // The mark's two letters span 13 x 10 of its 15 x 12 pixels.
    QRect mark = inkInImageArea();
    EXPECT_EQ(mark.size(), QSize(13, 10));
    EXPECT_EQ(mark.left(), 3);

    m_combo.Items().SetData(index, RASTER_FONTTYPE);
    m_combo.Repaint();
    EXPECT_TRUE(inkInImageArea().isEmpty());

    // In the list, the mark stands one pixel in, the names after it; the recent block ends
    // with a line two pixels above its last item's bottom.
    m_combo.Items().SetData(index, TRUETYPE_FONTTYPE);
    Choose("Liberation Mono");
    m_combo.SetDroppedDown(true);
    m_combo.SetListItemIndex(-1);
    QImage list = Render(*View().viewport());
    const int h = m_combo.ItemHeight();
    EXPECT_EQ(CountColor(list, Rgb(clBtnShadow), QRect(0, h - 2, list.width(), 1)), list.width());
    EXPECT_EQ(CountColor(list, Rgb(clBtnShadow), QRect(0, h, list.width(), 1)), list.width());
    QRect firstMark = InkBounds(list, Rgb(clWindow), QRect(0, 0, 16, h - 2));
    EXPECT_EQ(firstMark.left(), 1);
    EXPECT_EQ(firstMark.width(), 13);
    EXPECT_GE(InkBounds(list, Rgb(clWindow), QRect(16, 0, list.width() - 16, h - 2)).left(), 17);
    m_combo.SetDroppedDown(false);
}
