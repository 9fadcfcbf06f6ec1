/*
 * Drives TIniFile against real files in a temporary folder, checking both the values it returns
 * and the exact bytes it leaves on disk. Files are either written through the object or laid down
 * by hand and then read through it. An object sees changes made to the file behind its back, so
 * tests can replace the file while one is alive. Failed or refused writes must leave the previous
 * file as it was. The last test covers the program-wide name of the settings file.
 */
#include "platform/core/IniFiles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/core/AnsiText.h"
#include "platform/core/FileNames.h"
#include "tests/platform/core/FileSizeLimit.h"
#include "tests/platform/core/TempFolder.h"

namespace {

// Starts each test without a settings file; those that need one write it themselves.
class IniFileTest : public ::testing::Test {
protected:
    TempFolder m_dir;
    // Needs m_dir to be initialized already, so it has to stay declared below it.
    std::string m_name = m_dir.File("Traffic.INI");
};

// Joins the strings with a "|" after each, so an empty entry still shows: "a" and "" give "a||".
std::string Lines(const TStrings& strings) {
    std::string result;
    for (int i = 0; i < strings.Count(); ++i) {
        result += strings[i] + "|";
    }
    return result;
}

} // namespace

TEST_F(IniFileTest, WrittenValuesReadBackThroughANewObject) {
    // Texts are stored as code page bytes, so the UTF-8 literals of this source are converted
    // before they are written or compared.
    const std::string logHint = Utf8ToAnsi("Выберете путь к файлам лога");
    {
        TIniFile ini(m_name);
        ini.WriteString("Main", "BasePath", "/srv/data/Traffic.fdb");
        ini.WriteInteger("Form", "Left", -120);
        ini.WriteString("Form", "Caption", Utf8ToAnsi("Настройка программы"));
        ini.WriteBool("Form", "InitMax", true);
        ini.WriteBool("Form", "Other", false);
        ini.WriteString("Import", "LogPath", logHint);
        ini.WriteString("Main", "ScriptPath", "");
    }
    // ScriptPath was written last but stands in its own section, ahead of the blank line before
    // [Form]. Booleans are stored as 1 and 0.
    EXPECT_EQ(TempFolder::Read(m_name), "[Main]\nBasePath=/srv/data/Traffic.fdb\nScriptPath=\n\n"
                                        "[Form]\nLeft=-120\nCaption=" +
                                            Utf8ToAnsi("Настройка программы") +
                                            "\nInitMax=1\nOther=0\n\n[Import]\nLogPath=" + logHint +
                                            "\n");
    TIniFile ini(m_name);
    EXPECT_EQ(ini.ReadString("Main", "BasePath", "x"), "/srv/data/Traffic.fdb");
    // A key with an empty value exists, so the default is not used.
    EXPECT_EQ(ini.ReadString("Main", "ScriptPath", "x"), "");
    EXPECT_EQ(ini.ReadInteger("Form", "Left", 100), -120);
    EXPECT_TRUE(ini.ReadBool("Form", "InitMax", false));
    EXPECT_FALSE(ini.ReadBool("Form", "Other", true));
    EXPECT_EQ(ini.ReadString("Import", "LogPath", ""), logHint);
    // Overwriting keeps the key's place.
    ini.WriteInteger("Form", "Left", 7);
    // Caption still follows Left directly, so the line was changed in place and not removed and
    // appended.
    EXPECT_NE(TempFolder::Read(m_name).find("[Form]\nLeft=7\nCaption="), std::string::npos);
}

TEST_F(IniFileTest, MissingFileReadsAsEmptyAndIsNotCreatedByReading) {
    TIniFile ini(m_name);
    TStringList list;
    // An old entry, to show that ReadSections clears the list even when it finds nothing.
    list.Add("stale");
    EXPECT_EQ(ini.ReadString("Main", "BasePath", "def"), "def");
    EXPECT_EQ(ini.ReadInteger("Form", "Left", 100), 100);
    EXPECT_TRUE(ini.ReadBool("Form", "InitMax", true));
    EXPECT_FALSE(ini.SectionExists("Main"));
    EXPECT_FALSE(ini.ValueExists("Main", "BasePath"));
    ini.ReadSections(list);
    EXPECT_EQ(list.Count(), 0);
    // Erasing what isn't there does nothing, and must not create the file either.
    ini.EraseSection("Main");
    ini.DeleteKey("Main", "BasePath");
    EXPECT_EQ(m_dir.Listing(), "");
    // A missing folder reads as empty too.
    EXPECT_EQ(TIniFile(m_dir.File("no/such/x.ini")).ReadString("a", "b", "d"), "d");
}

TEST_F(IniFileTest, NamesAreCaseInsensitiveAndTrimmed) {
    TempFolder::Write(m_name, "[Main]\nBasePath=a\n[" + Utf8ToAnsi("Раздел") + "]\n" +
                                  Utf8ToAnsi("Ключ") + "=b\n");
    TIniFile ini(m_name);
    EXPECT_EQ(ini.ReadString("MAIN", "basepath", ""), "a");
    EXPECT_EQ(ini.ReadString(" main ", " BASEPATH ", ""), "a");
    EXPECT_EQ(ini.ReadString(Utf8ToAnsi("РАЗДЕЛ"), Utf8ToAnsi("ключ"), ""), "b");
    // The existing line is found in spite of the different case, and takes over the spelling of
    // the key just given.
    ini.WriteString("main", "BASEPATH", "c");
    // The first 18 bytes are "[Main]\n" (7) and "BASEPATH=c\n" (11); the section header keeps its
    // old spelling.
    EXPECT_EQ(TempFolder::Read(m_name).substr(0, 18), "[Main]\nBASEPATH=c\n");
}

TEST_F(IniFileTest, ReadsHandWrittenFilesAsThePlatformDoes) {
    // Line ends are mixed on purpose: "\r\n", a lone "\r" after "Eq=a=b" and "\n" all have to end
    // a line, or [ Form ] would be taken for a part of the value before it.
    TempFolder::Write(m_name, "; a comment\r\n"
                              "orphan=before any section\r\n"
                              "[Main]\r\n"
                              "  BasePath  =   host:c:\\db\\Traffic.fdb   \r\n"
                              "Quoted=\"  kept blanks  \"\r\n"
                              "Single='x'\r\n"
                              "Unbalanced=\"x\r\n"
                              ";Commented=1\r\n"
                              "no equals sign\r\n"
                              "Empty=\r\n"
                              "Dup=first\r\n"
                              "Dup=second\r\n"
                              "Eq=a=b\r"
                              "[ Form ]\n"
                              "Left=5\n"
                              "[main]\n"
                              "Dup=from the second section\n"
                              "Late=1\n");
    TIniFile ini(m_name);
    struct Case {
        const char* section;
        const char* key;
        const char* expected;
    } cases[] = {
        {"Main", "BasePath", "host:c:\\db\\Traffic.fdb"},
        {"Main", "Quoted", "  kept blanks  "},
        {"Main", "Single", "x"},
        {"Main", "Unbalanced", "\"x"},
        {"Main", "Commented", "<absent>"},
        {"Main", ";Commented", "<absent>"},
        {"Main", "Empty", ""},
        {"Main", "Dup", "first"},
        {"Main", "Eq", "a=b"},
        {"Form", "Left", "5"},
        // Only the first section of a name counts, as the platform reads it.
        {"Main", "Late", "<absent>"},
        {"", "orphan", "<absent>"},
    };
    // Blanks around keys and values go, and one pair of matching quotes is taken off, which keeps
    // the blanks inside it. A lone quote stays. A line is split at its first "=", so Eq reads
    // "a=b".
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        EXPECT_EQ(ini.ReadString(c.section, c.key, "<absent>"), c.expected);
    }
    TStringList list;
    ini.ReadSection("main", list);
    // Both Dup lines are listed although ReadString finds only the first. Comments and the line
    // without "=" are no keys, and the second [main] adds nothing.
    EXPECT_EQ(Lines(list), "BasePath|Quoted|Single|Unbalanced|Empty|Dup|Dup|Eq|");
    ini.ReadSectionValues("Main", list);
    // The values appear as ReadString would return them, trimmed and without their quotes.
    EXPECT_EQ(Lines(list), "BasePath=host:c:\\db\\Traffic.fdb|Quoted=  kept blanks  |Single=x|"
                           "Unbalanced=\"x|Empty=|Dup=first|Dup=second|Eq=a=b|");
    // The repeated [main] is the same name as [Main] and isn't listed twice.
    ini.ReadSections(list);
    EXPECT_EQ(Lines(list), "Main|Form|");
}

// Rows with -99 are no integers, or none that fit 32 bits, and fall back to the default, so
// ReadBool gives true for them as well. Hexadecimal may fill all 32 bits: 0xFFFFFFFF is -1, while
// decimal 2147483648 is out of range. An integer other than 0 counts as true.
TEST_F(IniFileTest, IntegersAndBooleansFromText) {
    struct Case {
        const char* text;
        int integer;  // with default -99
        bool boolean; // with default true
    } cases[] = {
        {"0", 0, false},
        {"1", 1, true},
        {"-1", -1, true},
        {"2", 2, true},
        {"+12", 12, true},
        {"0x1F", 31, true},
        {"$10", 16, true},
        {"0xFFFFFFFF", -1, true},
        {"2147483647", 2147483647, true},
        {"-2147483648", INT_MIN, true},
        {"2147483648", -99, true},
        {"12abc", -99, true},
        {"abc", -99, true},
        {"", -99, true},
        {"1.5", -99, true},
        {"0x", -99, true},
        {"True", -99, true},
        {"- 1", -99, true},
    };
    TIniFile ini(m_name);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Each row overwrites the same key, so the file never holds more than one value.
        ini.WriteString("S", "K", c.text);
        EXPECT_EQ(ini.ReadInteger("S", "K", -99), c.integer);
        EXPECT_EQ(ini.ReadBool("S", "K", true), c.boolean);
    }
    // A non-integer gives the default either way.
    ini.WriteString("S", "K", "yes");
    EXPECT_FALSE(ini.ReadBool("S", "K", false));
}

// The reader trims blanks and takes off a pair of quotes. Written as it is, " leading" would come
// back without its blank and "'single'" without its quotes, so the writer has to protect such
// values.
TEST_F(IniFileTest, ValuesTheReaderWouldChangeAreQuotedOnWriting) {
    const char* values[] = {" leading", "trailing\t",  "\"quoted\"",     "'single'",
                            "\"",       "a=b",         ";not a comment", "[not a section]",
                            "  ",       "\xC0\xFF\x98"};
    TIniFile ini(m_name);
    for (const char* value : values) {
        SCOPED_TRACE(value);
        ini.WriteString("S", "K", value);
        // A new object reads the value, so it has to come from the file.
        EXPECT_EQ(TIniFile(m_name).ReadString("S", "K", "<absent>"), value);
    }
}

TEST_F(IniFileTest, WritesKeepTheLinesTheyDoNotChange) {
    TempFolder::Write(m_name, "; settings\n[Main]\nBasePath=a ; not a comment\n\n; form\n"
                              "[Form]\r\nLeft=1\r\n");
    TIniFile ini(m_name);
    ini.WriteString("Main", "ScriptPath", "s");
    ini.WriteString("Import", "LogPath", "p");
    // The new key goes straight after the last key of [Main], before the blank line and the
    // comment that belong to the next section. A new section goes to the end after a blank line.
    // The texts of other lines stay, but "\r\n" becomes "\n".
    EXPECT_EQ(TempFolder::Read(m_name), "; settings\n[Main]\nBasePath=a ; not a comment\n"
                                        "ScriptPath=s\n\n; form\n[Form]\nLeft=1\n\n"
                                        "[Import]\nLogPath=p\n");
}

TEST_F(IniFileTest, ErasingSectionsAndKeys) {
    TempFolder::Write(m_name, "[A]\nx=1\ny=2\n[B]\nx=3\n[a]\nx=4\n");
    TIniFile ini(m_name);
    EXPECT_TRUE(ini.SectionExists("b"));
    EXPECT_TRUE(ini.ValueExists("A", "Y"));
    EXPECT_FALSE(ini.ValueExists("A", "z"));
    EXPECT_FALSE(ini.ValueExists("Z", "x"));
    // Every key of the name goes, so no duplicate shows up in its place.
    ini.DeleteKey("A", "x");
    // The key also goes from the second section, [a], whose header stays though it is now empty.
    EXPECT_EQ(TempFolder::Read(m_name), "[A]\ny=2\n[B]\nx=3\n[a]\n");
    EXPECT_EQ(ini.ReadString("A", "x", "gone"), "gone");
    ini.EraseSection("a");
    // Both [A] and [a] are gone, as they are one name; removing just the first would bring the
    // second to light.
    EXPECT_EQ(TempFolder::Read(m_name), "[B]\nx=3\n");
    EXPECT_FALSE(ini.SectionExists("A"));
    // An empty section still exists.
    TempFolder::Write(m_name, "[Empty]\n");
    // The file was replaced without the object's help, so this also shows that it looks at the
    // file again.
    EXPECT_TRUE(ini.SectionExists("Empty"));
}

// Such text could not be read back as written. A line break in a value would begin a line of its
// own, and "Base=Path" would be split at its first "=" into the key Base and the value "Path=a".
TEST_F(IniFileTest, NamesAndValuesThatWouldBreakTheFileAreRefused) {
    TempFolder::Write(m_name, "[Main]\nBasePath=a\n");
    TIniFile ini(m_name);
    struct Case {
        const char* section;
        const char* key;
        const char* value;
    } cases[] = {
        {"Main", "BasePath", "a\n[Main]\nBasePath=evil"},
        {"Main", "BasePath", "a\rb"},
        {"Main", "Base=Path", "a"},
        {"Main", "Base\nPath", "a"},
        {"Main", "", "a"},
        {"Main", ";key", "a"},
        {"Main", "[key", "a"},
        {"Ma]in", "key", "a"},
        {"Ma\nin", "key", "a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_THROW(ini.WriteString(c.section, c.key, c.value), EIniFileException);
    }
    // None of the refused calls has touched the file.
    EXPECT_EQ(TempFolder::Read(m_name), "[Main]\nBasePath=a\n");
}

TEST_F(IniFileTest, AFailedWriteLeavesThePreviousFileWhole) {
    TempFolder::Write(m_name, "[Main]\nBasePath=old\n");
    ::chmod(m_name.c_str(), 0640);
    TIniFile ini(m_name);
    {
        // The new contents exceed 1000 bytes, so writing breaks off after 64 of them.
        FileSizeLimit limit(64);
        EXPECT_THROW(ini.WriteString("Main", "Long", std::string(1000, 'x')), EIniFileException);
    }
    EXPECT_EQ(TempFolder::Read(m_name), "[Main]\nBasePath=old\n");
    // No half-written file may stay beside the old one.
    EXPECT_EQ(m_dir.Listing(), "Traffic.INI;");
    // A missing folder reads as empty but can't be written to: the folder isn't made for the
    // caller.
    EXPECT_THROW(TIniFile(m_dir.File("missing/x.ini")).WriteString("a", "b", "c"),
                 EIniFileException);
    // A successful write keeps the file's permissions.
    ini.WriteString("Main", "BasePath", "new");
    struct stat info {};
    ASSERT_EQ(::stat(m_name.c_str(), &info), 0);
    // The new contents must come with the mode set above, not with the one a newly created file
    // would get.
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    EXPECT_EQ(ini.ReadString("Main", "BasePath", ""), "new");
}

// The override is shared by the whole process, so it has to be cleared before the test ends, or
// later code would go on using the other name. An empty name clears it.
TEST(ProgramIniFile, IsTheProgramFileWithTheExtensionINI) {
    const std::string& program = ProgramFileName();
    EXPECT_EQ(ProgramIniFileName(), program + ".INI") << "the program file has no extension";
    SetProgramIniFileName("/tmp/elsewhere.INI");
    EXPECT_EQ(ProgramIniFileName(), "/tmp/elsewhere.INI");
    SetProgramIniFileName("");
    EXPECT_EQ(ProgramIniFileName(), program + ".INI");
}
