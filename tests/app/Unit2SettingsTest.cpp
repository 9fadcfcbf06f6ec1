/*
 * Checks how the settings functions read and write the ini file, and how a network path is turned
 * into the form a database server takes. Each test on the file works on a redirected ini, so the
 * program's own settings are left alone. Settings are read with defaults where the file is
 * missing, written in one call with the log path apart, and compared both as exact file text and
 * through the readers.
 */
#include "app/Unit2Settings.h"

#include <gtest/gtest.h>

#include "platform/core/AnsiText.h"
#include "platform/core/FileNames.h"
#include "platform/core/IniFiles.h"
#include "tests/app/AppTestSupport.h"

namespace {

TEST(ProgramSettings, AMissingFileGivesTheDefaults) {
    RedirectedIni ini;
    const std::string folder = ProgramDir();
    TSetupSettings settings = ReadSetupSettings();
    EXPECT_EQ(settings.BasePath, folder + "Traffic.fdb");
    EXPECT_EQ(settings.ScriptPath, folder + "RUN/Sarvel/BIN/Start.cmd");
    EXPECT_EQ(settings.Left, 100);
    EXPECT_FALSE(settings.InitMax);
    EXPECT_EQ(ReadBasePath(), folder + "Traffic.fdb");
    EXPECT_EQ(ReadScriptPath(), folder + "RUN/Sarvel/BIN/Start.cmd");
    // The default log path is a prompt to the user rather than a folder, so a caller cannot take
    // it for an existing path.
    EXPECT_EQ(ReadLogPath(), Utf8ToAnsi("Выберете путь к файлам лога"));
    EXPECT_EQ(ReadPassword(), "");
}

TEST(ProgramSettings, SavingWritesTheFiveKeysAndTheyReadBack) {
    RedirectedIni ini;
    TSetupSettings settings;
    settings.BasePath = "srv:d:/data/Traffic.fdb";
    settings.ScriptPath = Utf8ToAnsi("/opt/скрипты/Start.cmd");
    settings.Left = 250;
    settings.InitMax = true;
    WriteSetupSettings(settings, Utf8ToAnsi("Настройка программы"));
    WriteLogPath("/var/log/kiwi");

    // The whole text is compared, which pins the order of sections and keys, the blank line
    // between sections and a true flag stored as 1.
    EXPECT_EQ(TempFolder::Read(ini.FileName()),
              "[Main]\nBasePath=srv:d:/data/Traffic.fdb\nScriptPath=" +
                  Utf8ToAnsi("/opt/скрипты/Start.cmd") +
                  "\n\n[Form]\nLeft=250\nCaption=" + Utf8ToAnsi("Настройка программы") +
                  "\nInitMax=1\n\n[Import]\nLogPath=/var/log/kiwi\n");
    TSetupSettings read = ReadSetupSettings();
    EXPECT_EQ(read.BasePath, settings.BasePath);
    EXPECT_EQ(read.ScriptPath, settings.ScriptPath);
    EXPECT_EQ(read.Left, 250);
    EXPECT_TRUE(read.InitMax);
    EXPECT_EQ(ReadBasePath(), "srv:d:/data/Traffic.fdb");
    EXPECT_EQ(ReadLogPath(), "/var/log/kiwi");
}

TEST(ProgramSettings, NetworkPathsTakeTheServersNotation) {
    struct Case {
        std::string path;
        std::string drive;
        std::string expected;
    };
    // The result is the server, a colon, the drive and the rest: "//srv/data/db/Traffic.fdb" with
    // "d:" gives "srv" + ":" + "d:" + "/data/db/Traffic.fdb". An empty drive adds nothing. "//srv"
    // has no slash after the name, so the server part is empty and "srv" ends up as the rest:
    // ":c:srv".
    const Case cases[] = {
        {"//srv/data/db/Traffic.fdb", "d:", "srv:d:/data/db/Traffic.fdb"},
        {"//srv/data/db/Traffic.fdb", "c:", "srv:c:/data/db/Traffic.fdb"},
        {"//srv/var/lib/Traffic.fdb", "", "srv:/var/lib/Traffic.fdb"},
        {"//srv", "c:", ":c:srv"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + " " + c.drive);
        EXPECT_TRUE(IsNetworkPath(c.path));
        EXPECT_EQ(ServerPathOfNetworkPath(c.path, c.drive), c.expected);
    }
    // One leading slash is a local path, and a path already in the server's notation must not be
    // converted again.
    EXPECT_FALSE(IsNetworkPath("/home/user/Traffic.fdb"));
    EXPECT_FALSE(IsNetworkPath("srv:/var/lib/Traffic.fdb"));
}

} // namespace
