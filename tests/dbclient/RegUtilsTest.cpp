/*
 * Tests the helpers that write groups of named values under a registry key, read them back as a
 * variant array, list sub-keys and find a sub-key by one of its values. The fixture points the
 * settings store at a file in a temporary folder, so each test starts with an empty store of its
 * own. Some checks read through TRegistry directly to see how a value was stored.
 */
#include "dbclient/RegUtils.h"

#include <gtest/gtest.h>

#include "platform/core/SettingsStore.h"
#include "tests/support/TempDatabase.h"

namespace {

class RegUtilsTest : public ::testing::Test {
protected:
    RegUtilsTest() { SetSettingsStoreFile(m_folder.File("registry.ini")); }
    // The destructor body runs before m_folder is destroyed, so the store lets go of the file
    // before its folder disappears.
    ~RegUtilsTest() override { SetSettingsStoreFile(""); }

    TempFolder m_folder;
};

Variant Cell(const Variant& values, int row, int column) {
    return VarArrayGet(values, {row, column});
}

} // namespace

TEST_F(RegUtilsTest, ValuesAreWrittenByKindAndReadBackWithPresence) {
    RegWriteValues("Software\\Test\\Values",
                   {"text", "empty", "number", "small", "flag", "real", "money", "big", "null"},
                   {Variant("LOG.FDB"), Variant(""), Variant(3), Variant(std::int16_t{7}),
                    Variant(true), Variant(2.5), Variant(Currency::FromRaw(12345)),
                    Variant(std::int64_t{1} << 40), Null()});
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKeyReadOnly("\\Software\\Test\\Values"));
    EXPECT_EQ(registry.GetDataType("number"), TRegDataType::rdInteger);
    EXPECT_EQ(registry.ReadInteger("small"), 7);
    EXPECT_TRUE(registry.ReadBool("flag"));
    EXPECT_EQ(registry.ReadFloat("real"), 2.5);
    // Money is stored as its raw 64-bit count of ten-thousandths, low byte first: 12345 is 0x3039,
    // hence 39 30 and six zeros. The explicit length 8 is needed because the literal contains zero
    // bytes.
    EXPECT_EQ(registry.ReadBinary("money"), std::string("\x39\x30\0\0\0\0\0\0", 8));
    // 2^40 does not fit a 32-bit registry integer; like the null, it is skipped without an error.
    EXPECT_FALSE(registry.ValueExists("big"));
    EXPECT_FALSE(registry.ValueExists("null"));

    // Row 0 of the result holds the values and row 1 the presence flags, with one column for each
    // requested name. A stored empty string is reported as not present.
    Variant values =
        RegReadValues("Software\\Test\\Values", {"text", "empty", "number", "real", "missing"});
    ASSERT_TRUE(VarIsArray(values));
    EXPECT_EQ(VarArrayHighBound(values, 1), 1);
    EXPECT_EQ(VarArrayHighBound(values, 2), 4);
    EXPECT_EQ(Cell(values, 0, 0).AsString(), "LOG.FDB");
    EXPECT_TRUE(Cell(values, 1, 0).AsBoolean());
    EXPECT_EQ(Cell(values, 0, 1).AsString(), "");
    EXPECT_FALSE(Cell(values, 1, 1).AsBoolean());
    EXPECT_EQ(Cell(values, 0, 2).VarType(), varInteger);
    EXPECT_EQ(Cell(values, 0, 2).AsInteger(), 3);
    EXPECT_TRUE(Cell(values, 1, 2).AsBoolean());
    // A float and a missing value: both cells stay empty.
    for (int column : {3, 4}) {
        EXPECT_TRUE(VarIsEmpty(Cell(values, 0, column)));
        EXPECT_TRUE(VarIsEmpty(Cell(values, 1, column)));
    }
}

TEST_F(RegUtilsTest, MissingKeysAnswerFalseAndCreateNothing) {
    Variant values = RegReadValues("Software\\Test\\Nowhere", {"a"});
    // A missing key gives a plain False instead of an array, so callers must test the result
    // before indexing it.
    EXPECT_EQ(values.VarType(), varBoolean);
    EXPECT_FALSE(values.AsBoolean());
    EXPECT_FALSE(TRegistry().KeyExists("\\Software\\Test"));
    EXPECT_FALSE(RegKeyNames("Software\\Test").AsBoolean());
    EXPECT_EQ(RegFindKeyByValue("Software\\Test", "Name", "x"), "");
}

TEST_F(RegUtilsTest, SubKeysAreListedAndFoundByValue) {
    RegWriteValues("Kinds\\First", {"Name"}, {Variant("Reader")});
    RegWriteValues("Kinds\\Second", {"Name", "Params"}, {Variant("Writer"), Variant("write")});
    RegWriteValues("Kinds\\Third", {"Name"}, {Variant(5)});
    RegWriteValues("Kinds\\Fourth", {"Name"}, {Variant("Writer")});

    Variant names = RegKeyNames("Kinds");
    ASSERT_TRUE(VarIsArray(names));
    // Bounds count from 0, so 3 means four names. They come in order of creation; sorted by name,
    // Fourth would be second.
    ASSERT_EQ(VarArrayHighBound(names, 1), 3);
    EXPECT_EQ(VarArrayGet(names, {0}).AsString(), "First");
    EXPECT_EQ(VarArrayGet(names, {3}).AsString(), "Fourth");
    EXPECT_FALSE(RegKeyNames("Kinds\\First").AsBoolean()); // no sub-keys

    // Second and Fourth both match, and the first one found wins. The comparison is
    // case-sensitive, and the integer 5 in Third does not match the text "5".
    EXPECT_EQ(RegFindKeyByValue("Kinds", "Name", "Writer"), "Second");
    EXPECT_EQ(RegFindKeyByValue("Kinds", "Name", "writer"), "");
    EXPECT_EQ(RegFindKeyByValue("Kinds", "Name", "5"), "");
}
