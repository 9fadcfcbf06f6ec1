#include "app/ConnectionDM.h"

#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <stdexcept>

#include "app/ImportLog.h"
#include "app/Unit2.h"
#include "app/import/LogConnection.h"
#include "dbclient/pDVXQuery.h"
#include "platform/core/AnsiText.h"
#include "platform/gui/Application.h"
#include "platform/gui/Dialogs.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/ProgramProcess.h"
#include "tests/support/ImportData.h"
#include "tests/support/gui/GuiTestApplication.h"
#include "tests/support/import/LogDatabase.h"

namespace {

TEST(StartUp, ConnectsToTheIniFilesDatabaseAndAsksTheServerForItsTime) {
    ScriptedDialogs dialogs;
    ExecutedStatements executed;
    ConnectedProgram program;
    TpDVXDatabase& database = *program.connection->dDatabase;
    EXPECT_TRUE(database.Connected());
    EXPECT_EQ(database.DBName(), program.database.Path());
    const std::string cache = "DefaultDbCachePages=" + std::to_string(kLocalPageCachePages);
    EXPECT_EQ(database.DBParams().Text(),
              "lc_ctype=WIN1251\r\nuser_name=SYSDBA\r\nsql_role_name=\r\nconfig=" + cache + "\r\n");
    EXPECT_EQ(database.SQLDialect(), 3);
    // The time, then whether the database keeps the import's commit marks (it does).
    EXPECT_EQ(executed.texts,
              (std::vector<std::string>{
                  "SELECT CAST ( 'NOW' AS TIMESTAMP ) FROM RDB$DATABASE",
                  "SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'IMPORT_RUN'"}));
    EXPECT_TRUE(dialogs.Shown().empty());
    EXPECT_FALSE(program.windows.setup->isVisible());
    // The engine, which opened the file for this connection, gave it the cache asked for.
    int pages = 0;
    ForEachRow(database, "SELECT MON$PAGE_BUFFERS FROM MON$DATABASE",
               [&](TDVXQuery& query) { pages = query.Fields(0).AsInteger(); });
    EXPECT_EQ(pages, kLocalPageCachePages);

    // The default transaction only reads; the import writes in a transaction of its own.
    TpDVXTransaction& reading = *program.connection->ibtTransaction;
    EXPECT_EQ(database.DefaultTransaction(), &reading);
    EXPECT_EQ(reading.TRParams().Text(), "read\r\nnowait\r\nrec_version\r\nread_committed\r\n");
    EXPECT_EQ(reading.TimeoutAction(), TACommit);
    TFormImport& import = *program.windows.import;
    EXPECT_EQ(import.qInsBulk->SQL().Text(), ImportInsertText());
    EXPECT_EQ(import.qInsBulk->Database(), &database);
    EXPECT_EQ(import.qInsBulk->Transaction(), import.wUpdate);
    EXPECT_EQ(import.wUpdate->DefaultDatabase(), &database);
    EXPECT_EQ(import.wUpdate->TRParams().Text(),
              "write\r\nread_committed\r\nrec_version\r\nnowait\r\n");
    EXPECT_EQ(import.wUpdate->TimeoutAction(), TARollback);
    EXPECT_EQ(import.wUpdate->TPBMode(), tpbDefault);
    EXPECT_TRUE(import.InsertSinkFactory);
}

TEST(StartUp, ALocalPathInTheCodePageOpensTheFileOfThatName) {
    ProgramWindows windows;
    TempDatabase copy;
    const std::string fileName = copy.Folder().string() + "/трафик.fdb";
    std::filesystem::rename(copy.Path(), fileName);
    TIniFile(windows.ini.FileName()).WriteString("Main", "BasePath", Utf8ToAnsi(fileName));
    ScriptedDialogs dialogs;
    ModalWindowCloser closer;
    TdmConnection connection(nullptr, ConnectionActions(windows.windows));
    EXPECT_TRUE(connection.dDatabase->Connected());
    EXPECT_EQ(connection.dDatabase->DBName(), fileName);
    EXPECT_TRUE(dialogs.Shown().empty());
}

TEST(StartUp, ThePasswordComesFromTheIniFile) {
    ConnectedProgram program;
    TIniFile(program.windows.ini.FileName()).WriteString("Main", "Password", "secret");
    program.connection->dDatabase->Close();
    program.connection->DataModuleCreate();
    EXPECT_TRUE(program.connection->dDatabase->Connected()) << "the embedded engine needs none";
    EXPECT_EQ(program.connection->dDatabase->ConnectParams().Password(), "secret");
}

// Another program that has a database open, until the object goes: isql, which holds the
// file for its process as the program does, waiting for its input. It reads the name in its
// locale's character set, so it runs in a UTF-8 one whatever the test's locale is.
class DatabaseHolder {
public:
    DatabaseHolder(const std::string& database, const TempFolder& folder) {
        const std::string marker = folder.File("connected");
        m_isql =
            popen(("exec env LC_ALL=C.UTF-8 isql-fb -q -user SYSDBA '" + database + "' > /dev/null")
                      .c_str(),
                  "w");
        if (m_isql == nullptr) {
            throw std::runtime_error("isql-fb did not start");
        }
        std::fputs(("SHELL touch '" + marker + "';\n").c_str(), m_isql);
        std::fflush(m_isql);
        if (!RunEventsUntil([&] { return std::filesystem::exists(marker); })) {
            throw std::runtime_error("isql-fb did not open " + database);
        }
    }
    DatabaseHolder(const DatabaseHolder&) = delete;
    DatabaseHolder& operator=(const DatabaseHolder&) = delete;
    ~DatabaseHolder() { pclose(m_isql); }

private:
    FILE* m_isql = nullptr;
};

enum class Holder { None, AnotherProgram, AnotherCopy };

struct FailureCase {
    const char* name;
    // The INI's BasePath (UTF-8); "%" stands for a folder of the test's own.
    std::string basePath;
    // A server's path, which the client library gets as written (in the code page).
    bool onServer;
    // A file that is no database lies there.
    bool notADatabase;
    // A database lies there that another process has open.
    Holder holder;
    // The message's first line (UTF-8; "%" as below).
    std::string headline;
    // What the server's reason on the second line says (UTF-8; "%" as above); empty when
    // any reason will do.
    std::string reason;
};

void PrintTo(const FailureCase& c, std::ostream* out) {
    *out << c.name;
}

class StartUpFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(StartUpFailure, ShowsThePathAndTheReasonAndTheSettingsWindowThenTheProgramEnds) {
    const FailureCase& c = GetParam();
    ProgramWindows windows;
    TempFolder folder;
    auto inFolder = [&](std::string text) {
        if (std::size_t at = text.find('%'); at != std::string::npos) {
            text.replace(at, 1, folder.Path());
        }
        return text;
    };
    const std::string basePath = inFolder(c.basePath);
    const std::string connectionName = c.onServer ? Utf8ToAnsi(basePath) : basePath;
    if (c.notADatabase) {
        TempFolder::Write(basePath, "not a database\n");
    }
    std::unique_ptr<DatabaseHolder> otherProgram;
    std::optional<ProgramCopy> copy;
    std::unique_ptr<RunningProgram> otherCopy;
    if (c.holder != Holder::None) {
        TempDatabase database;
        std::filesystem::copy_file(database.Path(), basePath);
    }
    if (c.holder == Holder::AnotherProgram) {
        otherProgram = std::make_unique<DatabaseHolder>(basePath, folder);
    } else if (c.holder == Holder::AnotherCopy) {
        copy.emplace().Configure(Utf8ToAnsi(basePath));
        otherCopy = std::make_unique<RunningProgram>(*copy, "idle");
        ASSERT_TRUE(otherCopy->WaitForLine("main window")) << "the first copy opened the file";
    }
    TIniFile(windows.ini.FileName()).WriteString("Main", "BasePath", Utf8ToAnsi(basePath));

    ScriptedDialogs dialogs;
    std::vector<QWidget*> modalWindows;
    std::unique_ptr<TdmConnection> connection;
    {
        ModalWindowCloser closer;
        connection = std::make_unique<TdmConnection>(nullptr, ConnectionActions(windows.windows));
        modalWindows = closer.closed;
    }
    EXPECT_TRUE(Application->Terminated());
    LetEventLoopsRunAgain();

    EXPECT_FALSE(connection->dDatabase->Connected());
    EXPECT_EQ(connection->dDatabase->DBName(), connectionName);
    ASSERT_EQ(dialogs.Shown().size(), 1u);
    EXPECT_EQ(dialogs.Shown()[0].kind, TDialogKind::dkMessage);
    const std::string& text = dialogs.Shown()[0].text;
    const std::size_t lineEnd = text.find('\n');
    ASSERT_NE(lineEnd, std::string::npos) << text;
    EXPECT_EQ(text.substr(0, lineEnd), Utf8ToAnsi(inFolder(c.headline)));
    const std::string reason = text.substr(lineEnd + 1);
    EXPECT_FALSE(reason.empty());
    EXPECT_EQ(reason.find('\r'), std::string::npos) << "one line end per line";
    EXPECT_NE(reason.find(Utf8ToAnsi(inFolder(c.reason))), std::string::npos) << reason;
    EXPECT_EQ(reason.find("dDatabase"), std::string::npos) << "no component names";
    EXPECT_EQ(modalWindows, (std::vector<QWidget*>{windows.setup}));
    EXPECT_FALSE(windows.setup->isVisible());
}

// A database file that another process has open: the embedded engine opens a file for one
// process at a time, whichever program it serves.
const char* const kHeldHeadline =
    "База данных %/трафик.fdb открыта другой копией программы или другой программой: закройте "
    "её или работайте с базой данных через сервер Firebird";
const char* const kHeldReason =
    "I/O error during \"lock\" operation for file \"%/трафик.fdb\".\n"
    "Database already opened with engine instance, incompatible with current.";

// Each case runs in a process of its own (one ctest entry per test), so every one of them
// sees an application that was not terminated before.
INSTANTIATE_TEST_SUITE_P(
    Cases, StartUpFailure,
    ::testing::Values(
        FailureCase{"MissingFile", "%/нет/Traffic.fdb", false, false, Holder::None,
                    "Не найден файл базы данных %/нет/Traffic.fdb",
                    "I/O error during \"open\" operation for file \"%/нет/Traffic.fdb\".\n"
                    "Error while trying to open file.\nNo such file or directory."},
        FailureCase{"NotADatabase", "%/журнал.fdb", false, true, Holder::None,
                    "Не найден файл базы данных %/журнал.fdb", "File size is less than expected."},
        FailureCase{"OpenInAnotherCopyOfTheProgram", "%/трафик.fdb", false, false,
                    Holder::AnotherCopy, kHeldHeadline, kHeldReason},
        FailureCase{"OpenInAnotherProgram", "%/трафик.fdb", false, false, Holder::AnotherProgram,
                    kHeldHeadline, kHeldReason},
        FailureCase{"ServerNotAnswering", "127.0.0.1/1:/srv/data/Traffic.fdb", true, false,
                    Holder::None, "Не найден файл базы данных 127.0.0.1/1:/srv/data/Traffic.fdb",
                    "Unable to complete network request to host \"127.0.0.1\"."},
        FailureCase{"ServerPathInTheCodePage", "127.0.0.1/1:d:/данные/Traffic.fdb", true, false,
                    Holder::None, "Не найден файл базы данных 127.0.0.1/1:d:/данные/Traffic.fdb",
                    ""}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

} // namespace
