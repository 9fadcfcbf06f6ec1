// The program as a user who outgrew one machine runs it: its database on a Firebird server
// (the tests' own, see scripts/test-server.sh), named "host/port:path" in [Main] BasePath
// with the password in [Main] Password; the import, the filter and the clearing through
// it, and the failure a wrong password gives.
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <stdexcept>

#include "app/ConnectionDM.h"
#include "app/ImportLog.h"
#include "app/Unit1.h"
#include "app/Unit2.h"
#include "app/import/ImportJournal.h"
#include "datasets/pDVXDataSet.h"
#include "dbclient/DVXQuery.h"
#include "dbclient/pDVXDatabase.h"
#include "platform/core/AnsiText.h"
#include "platform/core/IniFiles.h"
#include "platform/gui/Application.h"
#include "platform/gui/Dialogs.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/ProgramProcess.h"
#include "tests/support/import/LogDatabase.h"
#include "tests/support/gui/GuiTestApplication.h"
#include "tests/support/import/ImportChildProcess.h"
#include "tests/support/import/ImportTestSupport.h"

namespace {

using Strings = std::vector<std::string>;

// The server started for this run: where it listens and SYSDBA's password.
struct TestServer {
    std::string Host;
    std::string Port;
    std::string Password;
};

TestServer Server() {
    TIniFile ini(TRAFFIC_TEST_SERVER_INI);
    TestServer server{ini.ReadString("Server", "Host", ""), ini.ReadString("Server", "Port", ""),
                      ini.ReadString("Server", "Password", "")};
    if (server.Port.empty()) {
        throw std::runtime_error(std::string("no test server described in ") +
                                 TRAFFIC_TEST_SERVER_INI);
    }
    return server;
}

// A new LOG database on the server, made from resources/schema.sql through the server by
// the project's script; the file goes with the folder.
class ServerDatabase {
public:
    explicit ServerDatabase(const TestServer& server)
        : m_name(server.Host + "/" + server.Port + ":" + m_folder.File("traffic.fdb")) {
        const std::string command = "ISC_USER=SYSDBA ISC_PASSWORD='" + server.Password + "' " +
                                    TRAFFIC_CREATE_DATABASE + " '" + m_name + "'";
        if (std::system(command.c_str()) != 0) {
            throw std::runtime_error("could not create " + m_name);
        }
    }

    // The connection string: host/port:path.
    const std::string& Name() const { return m_name; }

private:
    TempFolder m_folder;
    std::string m_name;
};

class ServerRoad : public ::testing::Test {
protected:
    // Starts the program on the server's database with `password` in the INI file.
    void Start(const std::string& password) {
        TIniFile ini(windows.ini.FileName());
        ini.WriteString("Main", "BasePath", database.Name());
        ini.WriteString("Main", "Password", password);
        ModalWindowCloser closer;
        connection = std::make_unique<TdmConnection>(nullptr, ConnectionActions(windows.windows));
        modalWindows = closer.closed;
        dmConnection = connection.get();
    }

    ~ServerRoad() override {
        dmConnection = nullptr;
        connection.reset();
    }

    Strings Column(const std::string& select) { return ::Column(*connection->dDatabase, select); }

    // Imports the fixture file through the import window and waits for the end.
    void Import() {
        TempFolder logs;
        CopyFixture(logs, "firewall.txt");
        TFormImport& import = *windows.import;
        import.LogPath->setText(QString::fromStdString(logs.Path()));
        import.BtnImport->click();
        ASSERT_TRUE(RunEventsUntil([&] { return import.Worker() == nullptr; }));
    }

    Strings Totals() const {
        const TForm1& form = *windows.main;
        return {form.RSCount->toPlainText().toStdString(), form.Sent->toPlainText().toStdString(),
                form.Downloaded->toPlainText().toStdString()};
    }

    const TestServer server = Server();
    ServerDatabase database{server};
    ProgramWindows windows;
    std::unique_ptr<TdmConnection> connection;
    std::vector<QWidget*> modalWindows;
};

TEST_F(ServerRoad, ImportFilterAndClearingWorkThroughTheServer) {
    ScriptedDialogs dialogs;
    Start(server.Password);
    ASSERT_TRUE(connection->dDatabase->Connected());
    EXPECT_TRUE(dialogs.Shown().empty());
    EXPECT_TRUE(modalWindows.empty());
    EXPECT_EQ(Column("SELECT MON$REMOTE_PROTOCOL FROM MON$ATTACHMENTS "
                     "WHERE MON$ATTACHMENT_ID = CURRENT_CONNECTION"),
              Strings{"TCPv4"})
        << "the connection goes through the network";

    Import();
    EXPECT_EQ(Column("SELECT ID FROM LOG ORDER BY ID"), (Strings{"1", "2", "3"}));

    TForm1& form = *windows.main;
    form.CheckBox1->setChecked(true);
    form.SOURCEIP->setText("");
    form.BImportClick();
    ASSERT_EQ(Totals()[0], "3");
    EXPECT_TRUE(form.fdsSearch->Active());
    form.DESTPORT->setText("70000");
    EXPECT_THROW(form.BImportClick(), EFilterField);
    EXPECT_EQ(Totals(), Strings(3, "Нажмите F5"));
    form.DESTPORT->setText("");

    dialogs.Answer(IDYES);
    form.EraseBaseExecute();
    EXPECT_EQ(Totals(), (Strings{"0", "0,00", "0,00"}));
    EXPECT_TRUE(Column("SELECT ID FROM LOG").empty());

    // The generator started again.
    Import();
    EXPECT_EQ(Column("SELECT ID FROM LOG ORDER BY ID"), (Strings{"1", "2", "3"}));
    form.BImportClick();
    EXPECT_EQ(Totals()[0], "3");
    EXPECT_EQ(dialogs.Shown().size(), 1u) << "the clearing's question only";
}

TEST_F(ServerRoad, AWrongPasswordGivesTheConnectionFailureWithTheServersReason) {
    ScriptedDialogs dialogs;
    Start(server.Password + "x");
    EXPECT_TRUE(Application->Terminated());
    LetEventLoopsRunAgain();
    EXPECT_FALSE(connection->dDatabase->Connected());
    ASSERT_EQ(dialogs.Shown().size(), 1u);
    // The client library's text for the error's SQLCODE, then the server's own.
    EXPECT_EQ(dialogs.Shown()[0].text,
              Utf8ToAnsi("Не найден файл базы данных ") + database.Name() + "\n" +
                  "Unsuccessful execution caused by a system error that precludes successful "
                  "execution of subsequent statements.\n"
                  "Your user name and password are not defined. Ask your database "
                  "administrator to set up a Firebird login.");
    EXPECT_EQ(modalWindows, (std::vector<QWidget*>{windows.setup}));
}

// Import processes of their own on the server's database: they find SYSDBA's password in
// the environment, as the client library reads it.
class ServerImports : public ::testing::Test {
protected:
    ServerImports() { ::setenv("ISC_PASSWORD", server.Password.c_str(), 1); }
    ~ServerImports() override { ::unsetenv("ISC_PASSWORD"); }

    const TestServer server = Server();
    ServerDatabase database{server};
};

TEST_F(ServerImports, ASecondProgramOnTheSameFolderLeavesARunningImportAlone) {
    TempFolder folder;
    const int records = WriteNumberedFolder(folder, 3, 50);
    ImportChild first(database.Name(), folder.Path(), {.holdAt = 5});
    ASSERT_TRUE(first.WaitUntilHeld());
    const std::string journal = TempFolder::Read(ImportJournalFileName(folder.Path()));

    ImportChild second(database.Name(), folder.Path(), {.report = true});
    EXPECT_EQ(second.Wait(), 1);
    EXPECT_TRUE(SaysTheFolderIsBusy(second, folder.Path()))
        << testing::PrintToString(second.Lines());
    EXPECT_EQ(TempFolder::Read(ImportJournalFileName(folder.Path())), journal);

    first.Release();
    EXPECT_EQ(first.Wait(), 0);
    EXPECT_EQ(ImportChild(database.Name(), folder.Path()).Wait(), 0);
    EXPECT_EQ(StoredNumbers(database.Name()), NumbersFrom(0, records));
    EXPECT_TRUE(WaitingFiles(folder).empty());
}

TEST_F(ServerImports, AKilledRunIsUndoneThoughAnotherProgramCommittedRowsMeanwhile) {
    TempFolder killedFolder;
    TempFolder otherFolder;
    const int killedRecords = WriteNumberedFolder(killedFolder, 2, 50);
    const int otherRecords = WriteNumberedFolder(otherFolder, 2, 50, killedRecords);
    {
        // Killed in its first file, with rows inserted and nothing committed.
        ImportChild killed(database.Name(), killedFolder.Path(), {.holdAt = 5});
        ASSERT_TRUE(killed.WaitUntilHeld());
        killed.Kill();
        killed.Wait();
    }
    // Another program commits rows above the generator's value at the killed run's start.
    EXPECT_EQ(ImportChild(database.Name(), otherFolder.Path()).Wait(), 0);
    ASSERT_TRUE(std::filesystem::exists(ImportJournalFileName(killedFolder.Path())));

    // The next import of the killed run's folder undoes it and loads every file.
    EXPECT_EQ(ImportChild(database.Name(), killedFolder.Path()).Wait(), 0);
    EXPECT_EQ(StoredNumbers(database.Name()), NumbersFrom(0, killedRecords + otherRecords));
    EXPECT_TRUE(WaitingFiles(killedFolder).empty());
    EXPECT_FALSE(std::filesystem::exists(ImportJournalFileName(killedFolder.Path())));
}

TEST_F(ServerImports, AnUnfinishedRunIsKnownByItsDatabaseFileNotByItsName) {
    TempFolder folder;
    const int records = WriteNumberedFolder(folder, 2, 50);
    {
        // Killed in its first file, with rows inserted and nothing committed.
        ImportChild killed(database.Name(), folder.Path(), {.holdAt = 5});
        ASSERT_TRUE(killed.WaitUntilHeld());
        killed.Kill();
        killed.Wait();
    }
    const std::string journal = TempFolder::Read(ImportJournalFileName(folder.Path()));
    ASSERT_NE(journal, "");

    // Another database on the same server leaves the run to its own.
    ServerDatabase other(server);
    ImportChild refused(other.Name(), folder.Path(), {.report = true});
    EXPECT_EQ(refused.Wait(), 1);
    EXPECT_NE(std::find(refused.Lines().begin(), refused.Lines().end(),
                        "Прерванная загрузка этой папки шла в базу данных " + database.Name() +
                            ", а открыта другая; её журнал и файлы оставлены как есть"),
              refused.Lines().end())
        << testing::PrintToString(refused.Lines());
    EXPECT_EQ(TempFolder::Read(ImportJournalFileName(folder.Path())), journal);
    EXPECT_TRUE(StoredNumbers(other.Name()).empty());

    // The same file under another name finishes it.
    std::string sameFile = database.Name();
    sameFile.insert(sameFile.rfind('/'), "/.");
    EXPECT_EQ(ImportChild(sameFile, folder.Path()).Wait(), 0);
    EXPECT_EQ(StoredNumbers(database.Name()), NumbersFrom(0, records));
    EXPECT_TRUE(WaitingFiles(folder).empty());
    EXPECT_FALSE(std::filesystem::exists(ImportJournalFileName(folder.Path())));
}

// Copies of the program on one server database, as the README tells users to share one: a
// copy imports while an import holds its own run open in the middle of a file, and goes on
// when that one is killed in it; no line is lost or stored twice.
struct SharedDatabaseCase {
    const char* name;
    // The first import is killed while the program imports, rather than let go after it.
    bool killed;
};

void PrintTo(const SharedDatabaseCase& c, std::ostream* out) {
    *out << c.name;
}

class ServerImportsBesideAProgram : public ServerImports,
                                    public ::testing::WithParamInterface<SharedDatabaseCase> {};

TEST_P(ServerImportsBesideAProgram, TheProgramImportsBesideTheFirstAndNoLineIsLostOrDoubled) {
    TempFolder firstFolder;
    TempFolder secondFolder;
    const int firstRecords = WriteNumberedFolder(firstFolder, 2, 50);
    const int secondRecords = WriteNumberedFolder(secondFolder, 2, 500, firstRecords);
    // Held in its first file: rows inserted, nothing committed.
    ImportChild first(database.Name(), firstFolder.Path(), {.holdAt = 5});
    ASSERT_TRUE(first.WaitUntilHeld());

    ProgramCopy copy;
    copy.Configure(database.Name(), secondFolder.Path(), server.Password);
    RunningProgram second(copy, "import");
    ASSERT_TRUE(second.WaitForLine("importing")) << "the program opened the database";
    if (GetParam().killed) {
        first.Kill();
        EXPECT_EQ(first.Wait(), 128 + SIGKILL);
    }
    ASSERT_TRUE(second.WaitForLine("imported"));
    if (!GetParam().killed) {
        first.Release();
        EXPECT_EQ(first.Wait(), 0);
    }
    ::kill(second.Pid(), SIGTERM);
    EXPECT_EQ(second.WaitForExit(), 0);
    // A killed run is finished from its journal by the next import of its folder.
    if (GetParam().killed) {
        EXPECT_EQ(ImportChild(database.Name(), firstFolder.Path()).Wait(), 0);
    }

    EXPECT_EQ(StoredNumbers(database.Name()), NumbersFrom(0, firstRecords + secondRecords));
    EXPECT_TRUE(WaitingFiles(firstFolder).empty());
    EXPECT_TRUE(WaitingFiles(secondFolder).empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, ServerImportsBesideAProgram,
                         ::testing::Values(SharedDatabaseCase{"FirstLetGoAfterwards", false},
                                           SharedDatabaseCase{"FirstKilledMeanwhile", true}),
                         [](const ::testing::TestParamInfo<SharedDatabaseCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
