/*
 * Exercises a registry-like settings store kept in a text file: typed values, key paths, refusals,
 * file permissions, damaged files, failed writes and concurrent writers. The fixture points the
 * store at a file in a fresh temporary folder, and the tests work on it through TRegistry objects,
 * each a cursor with its own open key over the shared store. Results are checked through the same
 * or another TRegistry and, where the form on disk matters, by reading the file itself.
 */
#include "platform/core/SettingsStore.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

#include "platform/core/AnsiText.h"
#include "tests/platform/core/FileSizeLimit.h"
#include "tests/platform/core/TempFolder.h"

namespace {

class SettingsStoreTest : public ::testing::Test {
protected:
    // The folders config/traffic do not exist yet, so the first write through the store has to
    // create them.
    SettingsStoreTest() { SetSettingsStoreFile(m_file); }
    // The body runs before the members are destroyed, so the store stops pointing into the folder
    // before the folder is removed.
    ~SettingsStoreTest() override { SetSettingsStoreFile(""); }

    // Must stay declared before m_file, whose initializer calls m_dir.File; members are built in
    // the order of their declaration.
    TempFolder m_dir;
    std::string m_file = m_dir.File("config/traffic/registry.ini");
};

// Puts a bar after each entry, so that one comparison shows the number of entries, their order and
// any empty ones.
std::string Lines(const TStrings& strings) {
    std::string result;
    for (int i = 0; i < strings.Count(); ++i) {
        result += strings[i] + "|";
    }
    return result;
}

// The 256 byte values in order, among them NUL, line breaks and '=', which a line-based text file
// cannot hold as they are.
std::string AllBytes() {
    std::string bytes;
    for (int i = 0; i < 256; ++i) {
        bytes += static_cast<char>(i);
    }
    return bytes;
}

} // namespace

TEST_F(SettingsStoreTest, EveryKindOfValueRoundTripsThroughTheFile) {
    // Strings in memory are in the ANSI code page, while this source and the settings file are
    // UTF-8, hence the conversion here and none in the file checks below.
    const std::string cyrillic = Utf8ToAnsi("Имя базы данных");
    struct Written {
        std::string name;
        std::string text;
    };
    const Written strings[] = {
        {"Database Name", "/srv/data/Traffic.fdb"},
        {"empty", ""},
        {cyrillic, Utf8ToAnsi("Путь к базе: ") + "\\\\srv\\d"},
        {"all bytes", AllBytes()},
        {"odd = name [x] ;%41", "line\nbreak\r\n%41 = [y]"},
        {"", "the default value"},
        {" blanks ", "  around  "},
    };
    {
        // This writer is gone before the reading starts, so the values below come through an
        // object that never saw them being written.
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey("Software\\RUVU_Software\\Aliases\\main", true));
        for (const Written& w : strings) {
            reg.WriteString(w.name, w.text);
        }
        reg.WriteInteger("SQL_DIALECT", 3);
        reg.WriteInteger("min", INT32_MIN);
        reg.WriteInteger("max", INT32_MAX);
        reg.WriteBool("yes", true);
        reg.WriteBool("no", false);
        // Compared for exact equality below, so the stored form must keep the full double; a fixed
        // number of decimals would turn this value into zero.
        reg.WriteFloat("zoom", -1.25e-300);
        reg.WriteBinary("blob", AllBytes());
        reg.WriteBinary("no bytes", "");
    }
    TRegistry reg;
    // Each part of the path differs in case from the one written, and the key must still be found
    // without being created. The leading backslash means the root and is not part of CurrentPath.
    ASSERT_TRUE(reg.OpenKey("\\software\\ruvu_software\\ALIASES\\Main", false));
    // The path as the caller spelled it; the store keeps the spelling it was made with.
    EXPECT_EQ(reg.CurrentPath(), "software\\ruvu_software\\ALIASES\\Main");
    for (const Written& w : strings) {
        SCOPED_TRACE(w.name);
        EXPECT_EQ(reg.GetDataType(w.name), TRegDataType::rdString);
        EXPECT_EQ(reg.ReadString(w.name), w.text);
    }
    // Ignoring case covers Cyrillic letters of the ANSI code page too, not only ASCII.
    EXPECT_EQ(reg.ReadString(AnsiUpperCase(cyrillic)), strings[2].text);
    EXPECT_EQ(reg.ReadInteger("sql_dialect"), 3);
    EXPECT_EQ(reg.ReadInteger("min"), INT32_MIN);
    EXPECT_EQ(reg.ReadInteger("max"), INT32_MAX);
    EXPECT_TRUE(reg.ReadBool("yes"));
    EXPECT_FALSE(reg.ReadBool("no"));
    // There is no separate boolean type: WriteBool leaves an integer.
    EXPECT_EQ(reg.GetDataType("yes"), TRegDataType::rdInteger);
    EXPECT_EQ(reg.ReadFloat("zoom"), -1.25e-300);
    EXPECT_EQ(reg.ReadBinary("blob"), AllBytes());
    EXPECT_EQ(reg.ReadBinary("no bytes"), "");
    EXPECT_EQ(reg.GetDataType("blob"), TRegDataType::rdBinary);

    TStringList names;
    reg.GetValueNames(names);
    // 7 strings, 3 integers, 2 booleans, 1 float and 2 binary values make 15. Names come back in
    // the order they were written, so index 14 is the last one.
    EXPECT_EQ(names.Count(), 15);
    EXPECT_EQ(names[0], "Database Name");
    EXPECT_EQ(names[14], "no bytes");
    // The file is text: readable names and paths, Cyrillic as UTF-8.
    std::string text = TempFolder::Read(m_file);
    EXPECT_NE(text.find("[Software\\RUVU_Software\\Aliases\\main]\n"
                        "Database Name=str:/srv/data/Traffic.fdb\n"),
              std::string::npos);
    EXPECT_NE(text.find("Имя базы данных=str:Путь к базе: \\\\srv\\d\n"), std::string::npos);
    EXPECT_NE(text.find("SQL_DIALECT=int:3\n"), std::string::npos);
}

TEST_F(SettingsStoreTest, KeysArePathsBelowTheOpenKeyOrTheRoot) {
    TRegistry reg;
    // No file exists yet, and that reads as an empty store, not as an error.
    EXPECT_FALSE(reg.KeyExists("Software"));
    EXPECT_FALSE(reg.OpenKey("Software\\Quorvel", false));
    // A failed OpenKey leaves the cursor where it was, here at the root; the same is checked below
    // with a key open.
    EXPECT_EQ(reg.CurrentPath(), "");
    EXPECT_FALSE(reg.OpenKeyReadOnly("Software"));
    ASSERT_TRUE(reg.OpenKey("Software\\Quorvel", true));
    // Relative to the open key; a leading backslash starts at the root.
    ASSERT_TRUE(reg.OpenKey("Viewer\\Preview", true));
    EXPECT_EQ(reg.CurrentPath(), "Software\\Quorvel\\Viewer\\Preview");
    ASSERT_TRUE(reg.OpenKey("\\Software\\Quorvel\\Fonts", true));
    EXPECT_EQ(reg.CurrentPath(), "Software\\Quorvel\\Fonts");
    EXPECT_TRUE(reg.KeyExists("\\SOFTWARE\\quorvel\\viewer"));
    // Without the backslash the name is looked up below the open key Fonts, which has no such
    // subkey.
    EXPECT_FALSE(reg.KeyExists("Viewer"));
    EXPECT_FALSE(reg.OpenKey("Missing", false));
    EXPECT_EQ(reg.CurrentPath(), "Software\\Quorvel\\Fonts");
    EXPECT_TRUE(reg.CreateKey("\\Software\\Quorvel\\Aliases\\b"));
    EXPECT_TRUE(reg.CreateKey("\\Software\\Quorvel\\Aliases\\a"));
    // The key already exists under another spelling, and CreateKey still answers true.
    EXPECT_TRUE(reg.CreateKey("\\software\\quorvel\\ALIASES\\A"));

    reg.CloseKey();
    EXPECT_EQ(reg.CurrentPath(), "");
    TStringList names;
    ASSERT_TRUE(reg.OpenKey("Software\\Quorvel", false));
    EXPECT_TRUE(reg.HasSubKeys());
    reg.GetKeyNames(names);
    // Only direct children are listed, in the order they were made and not by name: Viewer came
    // first, as the parent of Viewer\Preview.
    EXPECT_EQ(Lines(names), "Viewer|Fonts|Aliases|");
    reg.WriteString("kept", "1");

    // Deleting a key takes everything below it; the open key's other values stay.
    EXPECT_TRUE(reg.DeleteKey("viewer"));
    EXPECT_FALSE(reg.DeleteKey("Viewer"));
    EXPECT_FALSE(reg.KeyExists("Viewer\\Preview"));
    // The root itself cannot be deleted.
    EXPECT_FALSE(reg.DeleteKey("\\"));
    // The list still holds the three names from before; GetKeyNames replaces them and does not
    // append.
    reg.GetKeyNames(names);
    EXPECT_EQ(Lines(names), "Fonts|Aliases|");
    EXPECT_EQ(reg.ReadString("kept"), "1");
    // Keys without values survive a round trip through the file.
    TRegistry other;
    EXPECT_TRUE(other.OpenKey("Software\\Quorvel\\Fonts", false));
    EXPECT_FALSE(other.HasSubKeys());
}

TEST_F(SettingsStoreTest, ReadingAbsentOrMistypedValues) {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\Test", true));
    reg.WriteString("text", "12");
    reg.WriteInteger("number", 12);
    reg.WriteBinary("short", "abc");

    // An absent string reads as empty while the other readers below throw, so a caller who must
    // tell absent from empty has to ask ValueExists.
    EXPECT_EQ(reg.ReadString("missing"), "");
    EXPECT_FALSE(reg.ValueExists("missing"));
    EXPECT_TRUE(reg.ValueExists("TEXT"));
    EXPECT_EQ(reg.GetDataType("missing"), TRegDataType::rdUnknown);
    EXPECT_THROW(reg.ReadInteger("missing"), ERegistryException);
    EXPECT_THROW(reg.ReadBool("missing"), ERegistryException);
    EXPECT_THROW(reg.ReadBinary("missing"), ERegistryException);
    // The text "12" is not converted to a number: the stored type has to match the reader.
    EXPECT_THROW(reg.ReadInteger("text"), ERegistryException);
    EXPECT_THROW(reg.ReadString("number"), ERegistryException);
    EXPECT_THROW(reg.ReadBinary("number"), ERegistryException);
    EXPECT_THROW(reg.ReadFloat("short"), ERegistryException);

    // A value changes its type when written with another.
    reg.WriteString("number", "now text");
    EXPECT_EQ(reg.ReadString("number"), "now text");
    EXPECT_TRUE(reg.DeleteValue("Number"));
    // One deletion was enough, which shows that the change of type replaced the entry and did not
    // add a second one beside it.
    EXPECT_FALSE(reg.DeleteValue("number"));
    EXPECT_FALSE(reg.ValueExists("number"));
}

TEST_F(SettingsStoreTest, WritesThatThePlatformRefuses) {
    TRegistry writer;
    ASSERT_TRUE(writer.OpenKey("Software\\A", true));
    writer.WriteString("v", "1");
    TRegistry reader;
    ASSERT_TRUE(reader.OpenKeyReadOnly("Software\\A"));
    EXPECT_EQ(reader.ReadString("v"), "1");
    EXPECT_THROW(reader.WriteString("v", "2"), ERegistryException);
    EXPECT_THROW(reader.DeleteValue("v"), ERegistryException);
    // A key deleted under an open cursor is not brought back by writing to it.
    TRegistry deleter;
    EXPECT_TRUE(deleter.DeleteKey("Software\\A"));
    EXPECT_THROW(writer.WriteString("v", "3"), ERegistryException);
    // The leading backslash is needed because the writer's cursor still stands on the deleted key.
    EXPECT_FALSE(writer.KeyExists("\\Software\\A"));
    // Reading through such a cursor does not throw; the value just counts as absent.
    EXPECT_EQ(writer.ReadString("v"), "");
}

TEST_F(SettingsStoreTest, TheStoreIsPrivateToTheUser) {
    TRegistry reg;
    // With no key open, the value goes into the root. This first write also creates the file and
    // its folders, whose modes are checked next.
    reg.WriteInteger("x", 1);
    struct stat info {};
    ASSERT_EQ(::stat(m_file.c_str(), &info), 0);
    // The mask keeps only the permission bits; st_mode also carries the file type.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(m_dir.File("config/traffic").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(SettingsStoreTest, DefaultLocationFollowsTheUsersConfigFolder) {
    SetSettingsStoreFile("");
    // Both values are copied before setenv runs, because it may invalidate the pointer that getenv
    // returned.
    std::string oldXdg = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
    std::string oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    ::setenv("XDG_CONFIG_HOME", m_dir.File("xdg").c_str(), 1);
    ::setenv("HOME", m_dir.File("home").c_str(), 1);
    // Both variables are set and XDG_CONFIG_HOME wins. It replaces the whole ~/.config folder, so
    // no ".config" is added to it.
    EXPECT_EQ(SettingsStoreFile(), m_dir.File("xdg/traffic/registry.ini"));
    TRegistry().WriteString("where", "xdg");
    EXPECT_NE(TempFolder::Read(m_dir.File("xdg/traffic/registry.ini")).find("where=str:xdg"),
              std::string::npos);
    // A relative XDG_CONFIG_HOME is ignored, as the base-directory rules say.
    ::setenv("XDG_CONFIG_HOME", "relative", 1);
    EXPECT_EQ(SettingsStoreFile(), m_dir.File("home/.config/traffic/registry.ini"));
    ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(SettingsStoreFile(), m_dir.File("home/.config/traffic/registry.ini"));
    if (oldXdg.empty()) {
        ::unsetenv("XDG_CONFIG_HOME");
    } else {
        ::setenv("XDG_CONFIG_HOME", oldXdg.c_str(), 1);
    }
    ::setenv("HOME", oldHome.c_str(), 1);
}

TEST_F(SettingsStoreTest, ADamagedFileIsReportedAndNotOverwritten) {
    const std::string damaged = "[Software\\A]\ngood=str:1\nbad=int:12x\n";
    // The file is written here by hand, not by the store, so its folder has to be made first.
    std::filesystem::create_directories(m_dir.File("config/traffic"));
    TempFolder::Write(m_file, damaged);
    TRegistry reg;
    try {
        // Either of these two calls may be the one that reports the damage. FAIL returns from the
        // test and does not throw, so the catch cannot hide it.
        reg.OpenKey("Software\\A", false);
        reg.ReadString("good");
        FAIL() << "no error";
    } catch (const ERegistryException& e) {
        EXPECT_NE(e.Message().find("registry.ini\" is damaged at line 3"), std::string::npos)
            << e.Message();
    }
    EXPECT_THROW(reg.WriteString("other", "x"), ERegistryException);
    // OpenKey answers false here instead of throwing, even when asked to create the key, so
    // nothing gets written over the damaged file.
    EXPECT_FALSE(reg.OpenKey("Software\\B", true));
    EXPECT_EQ(TempFolder::Read(m_file), damaged);

    // Each text is malformed in its own way, among them a key header that is not closed, a %
    // escape with one digit, and one name twice when case is ignored.
    const char* others[] = {"[Software\n", "x=str:%4\n", "x=float:1\n",
                            "x=bin:abc\n", "no type\n",  "x=str:1\nX=str:2\n"};
    for (const char* text : others) {
        SCOPED_TRACE(text);
        TempFolder::Write(m_file, text);
        // Even the question whether a value exists throws, so that damage is not taken for an
        // absent value.
        EXPECT_THROW(reg.ValueExists("x"), ERegistryException);
    }
}

TEST_F(SettingsStoreTest, AFailedWriteLeavesThePreviousStore) {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\A", true));
    reg.WriteString("old", "kept");
    const std::string before = TempFolder::Read(m_file);
    {
        // The old contents plus ten bytes would fit, but not 4000 more, so the write fails partway
        // and not at its start.
        FileSizeLimit limit(before.size() + 10);
        EXPECT_THROW(reg.WriteBinary("big", std::string(4000, 'x')), ERegistryException);
    }
    EXPECT_EQ(TempFolder::Read(m_file), before);
    EXPECT_EQ(reg.ReadString("old"), "kept");
    EXPECT_FALSE(reg.ValueExists("big"));
    std::string listing;
    // No half-written file may be left beside the store, while the lock file stays. The iterator's
    // order is unspecified, so both orders are accepted below.
    for (const auto& entry : std::filesystem::directory_iterator(m_dir.File("config/traffic"))) {
        listing += entry.path().filename().string() + ";";
    }
    EXPECT_TRUE(listing == "registry.ini;registry.ini.lock;" ||
                listing == "registry.ini.lock;registry.ini;")
        << listing;
}

TEST_F(SettingsStoreTest, ConcurrentWritersLoseNothing) {
    constexpr int kThreads = 4;
    constexpr int kValues = 25;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // Each thread has its own cursor and its own key, but all of them change the same file. A
        // writer that saved a copy read before another's change would drop that change, and one of
        // the 100 values would be missing.
        threads.emplace_back([t] {
            TRegistry reg;
            reg.OpenKey("Software\\Threads\\" + std::to_string(t), true);
            for (int i = 0; i < kValues; ++i) {
                // The value tells both thread and index: thread 3 writes 324 as its v24.
                reg.WriteInteger("v" + std::to_string(i), t * 100 + i);
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    TRegistry reg;
    for (int t = 0; t < kThreads; ++t) {
        // The leading backslash matters from the second round on, when the previous thread's key
        // is still open.
        ASSERT_TRUE(reg.OpenKey("\\Software\\Threads\\" + std::to_string(t), false));
        TStringList names;
        reg.GetValueNames(names);
        ASSERT_EQ(names.Count(), kValues);
        EXPECT_EQ(reg.ReadInteger("v24"), t * 100 + 24);
    }
}
