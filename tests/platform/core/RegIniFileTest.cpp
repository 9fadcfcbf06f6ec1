// The registry read and written as an INI file, and class names for settings keys.
#include "platform/core/RegIniFile.h"

#include <gtest/gtest.h>

#include "platform/core/ClassName.h"
#include "platform/core/SettingsStore.h"
#include "tests/platform/core/TempFolder.h"

namespace {

// Gives each test its own store file in a fresh folder, so values cannot pass from one test to the
// next. The destructor body resets the store path before m_dir is destroyed, since members go
// after it.
class RegIniFileTest : public ::testing::Test {
protected:
    RegIniFileTest() { SetSettingsStoreFile(m_dir.File("registry.ini")); }
    ~RegIniFileTest() override { SetSettingsStoreFile(""); }

    TempFolder m_dir;
};

struct TDerivedForTest : TObject {};

namespace inner {
// Sits one namespace deeper, so the expected name has to list both enclosing scopes.
struct TNestedForTest : TObject {};
} // namespace inner

} // namespace

// Writes through TRegIniFile and looks at the result through TRegistry, which shows the stored
// form: integers as decimal text and booleans as "1" or "0", in a subkey of the path given to the
// constructor.
TEST_F(RegIniFileTest, ValuesAreStoredAsTextInTheSectionKey) {
    TRegIniFile ini("Software\\Quorvel");
    ini.WriteInteger("Form\\TqvPreviewForm", "XPosition", -12);
    ini.WriteBool("Form\\TqvPreviewForm", "Maximized", true);
    ini.WriteBool("Form\\TqvPreviewForm", "Other", false);
    ini.WriteString("Form\\TqvPreviewForm", "Name", "text");

    TRegistry reg;
    // Opened without permission to create, so success proves that the writes made the key.
    ASSERT_TRUE(reg.OpenKey("\\Software\\Quorvel\\Form\\TqvPreviewForm", false));
    EXPECT_EQ(reg.GetDataType("XPosition"), TRegDataType::rdString);
    EXPECT_EQ(reg.ReadString("XPosition"), "-12");
    EXPECT_EQ(reg.ReadString("Maximized"), "1");
    EXPECT_EQ(reg.ReadString("Other"), "0");
    EXPECT_EQ(reg.ReadString("Name"), "text");

    EXPECT_EQ(ini.ReadInteger("Form\\TqvPreviewForm", "XPosition", 5), -12);
    EXPECT_TRUE(ini.ReadBool("Form\\TqvPreviewForm", "Maximized", false));
    EXPECT_FALSE(ini.ReadBool("Form\\TqvPreviewForm", "Other", true));
    EXPECT_EQ(ini.ReadString("Form\\TqvPreviewForm", "Name", "def"), "text");
}

TEST_F(RegIniFileTest, MissingOrUnreadableValuesGiveTheDefault) {
    TRegIniFile ini("Software\\Quorvel");
    EXPECT_EQ(ini.ReadInteger("Form\\Missing", "Width", 640), 640);
    EXPECT_TRUE(ini.ReadBool("Form\\Missing", "Maximized", true));
    EXPECT_EQ(ini.ReadString("Form\\Missing", "Name", "def"), "def");

    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\Software\\Quorvel\\Section", true));
    // These entries are made through TRegistry, so their types vary. As an integer, 77 is read as
    // it is, while "12px" is not a whole number and bytes are no number at all, so both give the
    // default 3.
    reg.WriteString("Text", "12px");
    reg.WriteInteger("Number", 77);
    reg.WriteBinary("Bytes", "\x01\x02");
    struct Case {
        const char* ident;
        int expected;
    } cases[] = {{"Text", 3}, {"Number", 77}, {"Bytes", 3}, {"Absent", 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ident);
        EXPECT_EQ(ini.ReadInteger("Section", c.ident, 3), c.expected);
    }
    EXPECT_EQ(ini.ReadString("Section", "Number", ""), "77");
    EXPECT_EQ(ini.ReadString("Section", "Bytes", "def"), "def");
}

TEST_F(RegIniFileTest, AWriteThatCannotBeStoredRaises) {
    // Spoils the store file before its first use. A write then raises, so lost settings are
    // noticed, while a read quietly gives the default.
    TempFolder::Write(m_dir.File("registry.ini"), "[broken\n");
    TRegIniFile ini("Software\\Quorvel");
    EXPECT_THROW(ini.WriteInteger("Form\\TForm", "Width", 1), ERegistryException);
    EXPECT_EQ(ini.ReadInteger("Form\\TForm", "Width", 9), 9);
}

TEST(ClassName, NamesTheDynamicClass) {
    TDerivedForTest derived;
    // The call goes through a base reference, so the name has to come from the object's dynamic
    // type.
    const TObject& object = derived;
    EXPECT_EQ(ClassNameOf(object), "(anonymous namespace)::TDerivedForTest");
    inner::TNestedForTest nested;
    EXPECT_EQ(ClassNameOf(static_cast<const TObject&>(nested)),
              "(anonymous namespace)::inner::TNestedForTest");
}
