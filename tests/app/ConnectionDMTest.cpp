#include "app/ConnectionDM.h"

#include <QCoreApplication>
#include <QTimer>
#include <filesystem>
#include <gtest/gtest.h>

#include "app/ImportLog.h"
#include "app/Unit2.h"
#include "dbclient/pDVXQuery.h"
#include "platform/core/AnsiText.h"
#include "platform/gui/Application.h"
#include "platform/gui/Dialogs.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/ImportData.h"
#include "tests/support/gui/GuiTestApplication.h"

namespace {

// Collects the text of every statement executed while it lives.
class ExecutedStatements {
public:
    ExecutedStatements() {
        DVXTraceHook = [this](TDVXTracePoint point, TComponent* source) {
            if (auto* query = dynamic_cast<TDVXQuery*>(source);
                query != nullptr && point == TDVXTracePoint::Execute) {
                texts.push_back(Trim(query->SQL().Text()));
            }
        };
    }
    ExecutedStatements(const ExecutedStatements&) = delete;
    ExecutedStatements& operator=(const ExecutedStatements&) = delete;
    ~ExecutedStatements() { DVXTraceHook = nullptr; }

    std::vector<std::string> texts;
};

TEST(StartUp, ConnectsToTheIniFilesDatabaseAndAsksTheServerForItsTime) {
    ScriptedDialogs dialogs;
    ExecutedStatements executed;
    ConnectedProgram program;
    TpDVXDatabase& database = *program.connection->dDatabase;
    EXPECT_TRUE(database.Connected());
    EXPECT_EQ(database.DBName(), program.database.Path());
    EXPECT_EQ(database.DBParams().Text(),
              "lc_ctype=WIN1251\r\nuser_name=SYSDBA\r\nsql_role_name=\r\n");
    EXPECT_EQ(database.SQLDialect(), 3);
    EXPECT_EQ(executed.texts,
              (std::vector<std::string>{"SELECT CAST ( 'NOW' AS TIMESTAMP ) FROM RDB$DATABASE"}));
    EXPECT_TRUE(dialogs.Shown().empty());
    EXPECT_FALSE(program.windows.setup->isVisible());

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

// Application->Terminate outside the main loop makes Qt end every later event loop at
// once; a turn of the main loop that quits itself lets the following tests run theirs.
void LetEventLoopsRunAgain() {
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

struct FailureCase {
    const char* name;
    // The INI's BasePath (UTF-8); "%" stands for a folder of the test's own.
    std::string basePath;
    // A server's path, which the client library gets as written (in the code page).
    bool onServer;
    // A file that is no database lies there.
    bool notADatabase;
};

void PrintTo(const FailureCase& c, std::ostream* out) {
    *out << c.name;
}

class StartUpFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(StartUpFailure, ShowsThePathAndTheSettingsWindowThenTheProgramEnds) {
    const FailureCase& c = GetParam();
    ProgramWindows windows;
    TempFolder folder;
    std::string basePath = c.basePath;
    if (std::size_t at = basePath.find('%'); at != std::string::npos) {
        basePath.replace(at, 1, folder.Path());
    }
    const std::string connectionName = c.onServer ? Utf8ToAnsi(basePath) : basePath;
    if (c.notADatabase) {
        TempFolder::Write(basePath, "not a database\n");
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
    EXPECT_EQ(dialogs.Shown()[0].text, Utf8ToAnsi("Не найден файл базы данных " + basePath));
    EXPECT_EQ(modalWindows, (std::vector<QWidget*>{windows.setup}));
    EXPECT_FALSE(windows.setup->isVisible());
}

// Each case runs in a process of its own (one ctest entry per test), so every one of them
// sees an application that was not terminated before.
INSTANTIATE_TEST_SUITE_P(
    Cases, StartUpFailure,
    ::testing::Values(FailureCase{"MissingFile", "%/нет/Traffic.fdb", false, false},
                      FailureCase{"NotADatabase", "%/журнал.fdb", false, true},
                      FailureCase{"ServerNotAnswering", "127.0.0.1/1:d:/данные/Traffic.fdb", true,
                                  false}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

} // namespace
