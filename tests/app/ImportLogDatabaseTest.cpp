// The import into a real LOG database: through the import window of the connected
// program, and through the worker on the window's statement and transaction.
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <thread>

#include "app/ConnectionDM.h"
#include "app/ImportLog.h"
#include "app/import/ImportJournal.h"
#include "app/import/ImportLogSink.h"
#include "dbclient/pDVXDatabase.h"
#include "dbclient/pDVXQuery.h"
#include "platform/core/AnsiText.h"
#include "platform/core/IniFiles.h"
#include "platform/core/MainThread.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/import/LogDatabase.h"
#include "tests/support/gui/GuiTestApplication.h"
#include "tests/support/import/ImportStatement.h"
#include "tests/support/import/ImportTestSupport.h"

namespace {

// The rows the fixture files give, by file.
const std::vector<std::string> kBadStampRows = {
    "2010-12-16 08:59:59 lan_to_wan TCP lan 10.0.0.5 50001 wan 1.2.3.4 80 10 20",
    "2010-12-16 09:00:00 lan_to_wan TCP lan 10.0.0.5 50003 wan 1.2.3.4 80 12 22"};
// The three records of firewall.txt, in the order of its lines. The tests index into them: the
// stopped run must leave [0] and [1], the key clash [1] and [2], so a row added or moved here
// changes what those tests claim.
const std::vector<std::string> kFirewallRows = {
    "2010-12-15 14:56:37 local_to_wan TCP core 92.45.16.122 19920 wan 81.8.63.21 80 1106 920",
    // ICMP: the "ports" are its connsrcid and conndestid.
    "2010-12-15 14:56:40 lan_to_wan ICMP lan 10.0.0.15 512 wan 8.8.4.4 512 84 84",
    "2010-12-15 14:57:02 lan_to_dns UDP lan 10.0.0.15 53211 wan 8.8.8.8 53 62 140"};
// The two records lie on either side of midnight. One test imports the same content twice under
// two file names and expects these rows twice.
const std::vector<std::string> kLaterRows = {
    "2010-12-15 23:59:58 local_to_wan TCP core 92.45.16.122 40112 wan 81.8.63.21 443 5120 104857",
    "2010-12-16 00:00:01 lan_to_wan TCP lan 10.0.0.23 51000 wan 93.184.216.34 80 700 1300"};

// Appends the parts in the order given. LogRows and MemoLines are compared as ordered lists, so
// the parts must follow the order in which the files are imported, which is by name.
std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// The memo's block for one file, with the reports of refused lines between the heading and the
// totals. `read` counts every line, `loaded` just the stored ones: badstamp.txt has 3 lines, one
// of them refused, so it gives 3 and 2. The clock time is expected as the literal <time>, or no
// comparison could hold.
std::vector<std::string> FileLines(int number, const std::string& name, int read, int loaded,
                                   std::vector<std::string> errors = {}) {
    std::vector<std::string> lines = {"Загружается файл № " + std::to_string(number) + " " + name};
    lines.insert(lines.end(), errors.begin(), errors.end());
    lines.insert(lines.end(), {"Обработано " + std::to_string(read) + " строк",
                               "Загружено " + std::to_string(loaded) + " строк",
                               "Окончание загрузки файла " + name + " <time>", ""});
    return lines;
}

// Line `index` (0-based) of a fixture file.
std::string FixtureLine(const std::string& name, std::size_t index) {
    // Steps over `index` newlines and cuts up to the next one. A last line without a newline works
    // too: find then gives npos, and substr limits the huge count to the end of the text. The file
    // must have a line `index`, because npos + 1 is 0 and the search would start again at the
    // first line.
    std::string text = TempFolder::Read(FixturePath(name));
    std::size_t start = 0;
    for (std::size_t i = 0; i < index; ++i) {
        start = text.find('\n', start) + 1;
    }
    return text.substr(start, text.find('\n', start) - start);
}

// Runs each test with a connected program and an empty log folder of its own. `form` and
// `database` are references into `program`, so `program` must stay declared before them. A test
// that resets program.connection must not touch `database` afterwards.
class ImportIntoDatabase : public ::testing::Test {
protected:
    ImportIntoDatabase() { form.LogPath->setText(QString::fromStdString(folder.Path())); }

    // Clicks the button and serves events until the window has let go of its worker. Events must
    // be served, because the worker's end is handled on the main thread. The ASSERT leaves just
    // this method, so after a timeout the calling test still goes on to its own checks.
    void Import() {
        form.BtnImport->click();
        ASSERT_TRUE(RunEventsUntil([&] { return form.Worker() == nullptr; }));
    }

    ConnectedProgram program;
    TFormImport& form = *program.windows.import;
    TDVXDatabase& database = *program.connection->dDatabase;
    TempFolder folder;
};

TEST_F(ImportIntoDatabase, LoadsEveryFileAndReportsTheLineTheServerRefused) {
    // The files are copied out of name order, yet the report numbers them badstamp, firewall,
    // later. The last one gets CRLF line ends, which must leave no trace in the stored rows.
    CopyFixture(folder, "firewall.txt");
    CopyFixture(folder, "badstamp.txt");
    CopyFixture(folder, "later.txt", "later.txt", "\r\n");
    Import();

    // The server's reason comes after its generic lines ("Dynamic SQL Error", the code).
    std::vector<std::string> refused = {"Ошибка в строке 1", FixtureLine("badstamp.txt", 1),
                                        "conversion error from string \"16/12/2010 garbled\""};
    // A refused line does not hold back its file: badstamp.txt counts 2 of 3 lines as loaded and
    // is still one of the 3 files moved.
    EXPECT_EQ(MemoLines(*form.Memo1),
              Join({{"Начало загрузки <time>", ""},
                    FileLines(1, "badstamp.txt", 3, 2, refused),
                    FileLines(2, "firewall.txt", 6, 3),
                    FileLines(3, "later.txt", 2, 2),
                    {"Окончание импорта <time>", "", " 3 файлов перемещено в папку Processed"}}));
    EXPECT_EQ(LogRows(database), Join({kBadStampRows, kFirewallRows, kLaterRows}));
    // The run must leave no transaction open on the window's component, since the next import
    // starts one on the same object.
    EXPECT_FALSE(form.wUpdate->Active());

    // The next import executes the statement prepared by the first one's thread.
    CopyFixture(folder, "later.txt", "again.txt");
    Import();
    // The same lines under another file name are stored again, because nothing in LOG compares
    // content. Rows of the first import must stay in front of them.
    EXPECT_EQ(LogRows(database), Join({kBadStampRows, kFirewallRows, kLaterRows, kLaterRows}));
    // Three files from the first import and one from the second.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.File("processed")),
                            std::filesystem::directory_iterator()),
              4);
}

// Asks its worker to stop once it has inserted `count` records.
class StopAfterInserts : public ForwardingInserts {
public:
    // `count` must be at least 1: the countdown compares with 0 after the decrement, so a start at
    // 0 would go to -1 and never ask for a stop.
    StopAfterInserts(std::unique_ptr<TImportInsertSink> sink, int count)
        : ForwardingInserts(std::move(sink)), m_left(count) {}
    void Insert(const TImportValues& values) override {
        // The record goes to the database before the stop is asked for, so the record that
        // triggers the stop is itself stored. With count 2 the test finds exactly two rows.
        m_target.Insert(values);
        if (--m_left == 0) {
            worker->Terminate();
        }
    }

    // Set after the worker is built, because the worker's constructor takes this sink. It must be
    // set before Start, or the last counted insert would call through a null pointer.
    TThread* worker = nullptr;

private:
    int m_left;
};

TEST_F(ImportIntoDatabase, AStopInTheMiddleOfAFileCommitsWhatWasLoaded) {
    CopyFixture(folder, "firewall.txt", "a.txt");
    CopyFixture(folder, "later.txt", "b.txt");
    // Uses the window's own statement and transaction, so this run meets the same components as
    // one started by the button.
    auto sink = std::make_unique<StopAfterInserts>(
        std::make_unique<TQueryInsertSink>(*form.qInsBulk, *form.wUpdate), 2);
    // Taken before the sink is moved into the worker. The object stays at its address, owned by
    // the worker, so the reference holds as long as the worker does.
    StopAfterInserts& stopper = *sink;
    RecordingReport report;
    TMyThread worker(folder.Path(), std::move(sink), report, std::make_shared<TImportGate>());
    stopper.worker = &worker;
    worker.Start();
    worker.WaitFor();
    // An exception does not leave the worker's thread by itself. Without this check a failed run
    // would show up just as puzzling differences in the rows and lines below.
    EXPECT_EQ(worker.FatalException(), nullptr);

    EXPECT_EQ(LogRows(database), (std::vector<std::string>{kFirewallRows[0], kFirewallRows[1]}));
    std::vector<std::string> lines = Utf8Lines(report.lines);
    // Guards the fixed indexes: two start lines, the file's heading at [2], then the two totals at
    // [3] and [4].
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[3], "Обработано 4 строк") << "the stop came after the record on line 3";
    EXPECT_EQ(lines[4], "Загружено 2 строк");
    EXPECT_EQ(lines.back(), " 1 файлов перемещено в папку Processed");
    // The second file was never begun, so it keeps its name and place.
    EXPECT_TRUE(std::filesystem::exists(folder.File("b.txt")));
    // Before the closing lines: the rows stored, and the files that hold the other lines.
    const std::vector<std::string> waiting = WaitingFiles(folder);
    ASSERT_EQ(waiting.size(), 2u);
    ASSERT_GE(lines.size(), 7u);
    // The last seven lines are four about the stop and three that close the report, so the range
    // from -7 to -3 picks the first four. They name 2 stored rows.
    EXPECT_EQ(std::vector<std::string>(lines.end() - 7, lines.end() - 3),
              StoppedLines(2, {WaitingLine(waiting[0], 2), WaitingLine("b.txt", 2)}));
    EXPECT_FALSE(form.wUpdate->Active());
}

TEST_F(ImportIntoDatabase, AServerErrorIsShownWithoutAnEmptyNameBeforeIt) {
    // The run's commit mark, stored by a statement without a name, is refused.
    Execute(database, {"CREATE EXCEPTION MARK_REFUSED 'no marks here'",
                       "CREATE TRIGGER REFUSE_MARK FOR IMPORT_RUN BEFORE INSERT AS "
                       "BEGIN EXCEPTION MARK_REFUSED; END"});
    // The column in the expected message below depends on the trigger's text: its word EXCEPTION
    // begins at character 66 of the statement. Rewording the trigger moves that number.
    CopyFixture(folder, "later.txt", "a.txt");
    Import();
    // The server's lines follow the failure's at once.
    EXPECT_EQ(MemoLines(*form.Memo1),
              Join({{"Начало загрузки <time>", ""},
                    FileLines(1, "a.txt", 2, 2),
                    {"Загрузка прервана из-за ошибки, загруженные строки не сохранены:",
                     "exception .", "exception 1.", "MARK_REFUSED.", "no marks here.",
                     "At trigger 'REFUSE_MARK' line: 1, col: 66.",
                     "Файлы возвращены в папку лог-файлов", ""},
                    {"Окончание импорта <time>", "", " 0 файлов перемещено в папку Processed"}}));
    // The memo still says that 2 lines were loaded, because the file's totals are written before
    // the run's mark. The refused mark takes the whole run with it, so no row remains.
    EXPECT_TRUE(LogRows(database).empty());
}

// LOG's only key is the generated ID: a clash means the generator went wrong, never that
// the line's values were refused. The run fails whole, so the line is not lost.
TEST_F(ImportIntoDatabase, AClashOfGeneratedKeysFailsTheRunAndPutsItsFilesBack) {
    CopyFixture(folder, "firewall.txt");
    Import();
    // Makes sure that the table starts with exactly three rows. The next statement relies on their
    // generated IDs being 1, 2 and 3.
    ASSERT_EQ(LogRows(database), kFirewallRows);
    // The next row gets ID 1, which is free; the one after it ID 2, which is taken.
    Execute(database, {"DELETE FROM LOG WHERE ID = 1", "ALTER SEQUENCE LOG_ID RESTART WITH 0"});
    // Two records are needed: the first is inserted under the free ID 1 and the second fails on ID
    // 2. So there is an inserted row which the failed run has to undo.
    CopyFixture(folder, "later.txt", "a.txt");
    Import();

    const std::vector<std::string> memo = MemoLines(*form.Memo1);
    const std::vector<std::string> expectedStart = {
        "Начало загрузки <time>", "", "Загружается файл № 1 a.txt",
        "Загрузка прервана из-за ошибки, загруженные строки не сохранены:",
        "Генератор LOG_ID выдал новой строке ID, который в таблице LOG уже занят: его значение "
        "меньше наибольшего ID таблицы, и его нужно исправить"};
    ASSERT_GE(memo.size(), expectedStart.size());
    // The server's own text follows these five lines and its length is not fixed here, so the memo
    // is compared at its start and its end and just searched in between.
    EXPECT_EQ(std::vector<std::string>(memo.begin(), memo.begin() + 5), expectedStart);
    EXPECT_NE(std::find_if(
                  memo.begin(), memo.end(),
                  [](const std::string& line) { return line.find("PK_LOG") != std::string::npos; }),
              memo.end())
        << "the server's reason follows";
    EXPECT_EQ(std::find_if(memo.begin(), memo.end(),
                           [](const std::string& line) {
                               return line.find("qInsBulk") != std::string::npos;
                           }),
              memo.end())
        << "no component names";
    // A clash of generated keys must not be treated like a bad value, which would report the line,
    // skip it and let the run commit without it.
    EXPECT_EQ(
        std::find_if(memo.begin(), memo.end(),
                     [](const std::string& line) { return line.starts_with("Ошибка в строке"); }),
        memo.end());
    const std::vector<std::string> closing = {"Файлы возвращены в папку лог-файлов", "",
                                              "Окончание импорта <time>", "",
                                              " 0 файлов перемещено в папку Processed"};
    EXPECT_EQ(std::vector<std::string>(memo.end() - 5, memo.end()), closing);
    // The first firewall row is absent because the test deleted it. The row that the run had put
    // under ID 1 is gone as well.
    EXPECT_EQ(LogRows(database), (std::vector<std::string>{kFirewallRows[1], kFirewallRows[2]}))
        << "nothing of the run is stored";
    // The file is back under its old name, so the next import finds it once the generator is put
    // right.
    EXPECT_EQ(WaitingFiles(folder), std::vector<std::string>{"a.txt"});
}

// Holds the worker before its first record until released from another thread.
class HeldSink : public ForwardingInserts {
public:
    explicit HeldSink(std::unique_ptr<TImportInsertSink> sink)
        : ForwardingInserts(std::move(sink)) {}
    // Stops at the first record and passes the later ones straight through, because `released`
    // stays true once it is set.
    void Insert(const TImportValues& values) override {
        {
            std::unique_lock lock(mutex);
            // Set under the mutex before the notification, so the test cannot miss it: it either
            // sees the flag before it sleeps or is woken afterwards.
            waiting = true;
            changed.notify_all();
            // The predicate covers a release that comes before the wait. The inner block then ends
            // and frees the mutex, so nobody is locked out during the database statement.
            changed.wait(lock, [this] { return released; });
        }
        m_target.Insert(values);
    }
    void Release() {
        std::lock_guard lock(mutex);
        released = true;
        // One condition variable serves two waiters with different questions, the test for
        // `waiting` and the worker for `released`. Hence all are woken and each checks its own
        // flag.
        changed.notify_all();
    }

    std::mutex mutex;
    std::condition_variable changed;
    bool waiting = false;
    bool released = false;
};

TEST_F(ImportIntoDatabase, EndingTheProgramEndsARunningImportBeforeTheConnection) {
    CopyFixture(folder, "firewall.txt");
    HeldSink* held = nullptr;
    // Copied before the member is replaced, because the new factory calls the old one to get the
    // sink that writes to the database.
    auto real = form.InsertSinkFactory;
    form.InsertSinkFactory = [&] {
        auto sink = std::make_unique<HeldSink>(real());
        // A plain pointer kept before ownership passes on. It is good just while the worker and
        // its sink exist, so it must not be used after the connection has been reset.
        held = sink.get();
        return sink;
    };
    // The factory is called within the click, so `held` is set when the next statement locks its
    // mutex.
    form.BtnImport->click();
    {
        std::unique_lock lock(held->mutex);
        // Blocks the main thread without serving its queue. The worker must therefore reach its
        // first record without needing an answer from the main thread, or this would wait forever.
        held->changed.wait(lock, [&] { return held->waiting; });
    }
    // Let go by a call of the main thread's queue, which the data module's end drains only
    // once it waits for the worker.
    std::thread([held] { QueueOnMainThread([held] { held->Release(); }); }).join();
    // The data module goes first; its database must outlive the worker's last statement.
    program.connection.reset();
    // Checked without serving events in between: the reset itself must have waited for the worker
    // and handled its end.
    EXPECT_EQ(form.Worker(), nullptr);
    std::vector<std::string> lines = MemoLines(*form.Memo1);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), " 1 файлов перемещено в папку Processed") << "no error after it";
    // The worker stood at the first record when the stop was asked for. It finishes that record
    // and stops, so one line is read and one loaded.
    EXPECT_EQ(lines[3], "Обработано 1 строк");
    EXPECT_EQ(lines[4], "Загружено 1 строк");
}

} // namespace

namespace {

// A run into the database at `database` killed after moving a.txt (holding `text`) into
// processed/.
void LeaveUnfinishedRun(const TempFolder& folder, const std::string& database,
                        const std::string& text, bool committed,
                        std::optional<TImportStop> stop = std::nullopt) {
    // Builds by hand what a killed run leaves behind: the moved file and a journal that tells of
    // it. The steps are recorded in the order of a real run, the move first, then a stop if there
    // was one, then the commit.
    std::filesystem::create_directory(folder.File("processed"));
    const std::string moved = folder.File("processed/a(09-12-26 090000).txt");
    TempFolder::Write(moved, text);
    // The journal records the moved file's device, inode and size beside its names. They are read
    // from the file after its text is written, so that they describe the file which the start-up
    // will find.
    struct stat info {};
    ASSERT_EQ(::lstat(moved.c_str(), &info), 0);
    // The journal is tied to a database. The caller passes the path from the program's INI file,
    // so the journal names the database to which the program then connects.
    TImportJournal journal(folder.Path(), ImportDatabaseAt(database), 0);
    journal.RecordMove({"a.txt", "a(09-12-26 090000).txt", info.st_dev, info.st_ino, info.st_size});
    if (stop) {
        journal.RecordStop(*stop);
    }
    if (committed) {
        journal.RecordCommitted();
    }
}

} // namespace

TEST(ImportRecoveryAtStartUp, AnUnfinishedRunOfTheLogFolderIsFinishedOnceConnected) {
    // The line end belongs to the record, so record.size() is the offset at which the second copy
    // begins. The stop in the test below points exactly there: one record was loaded and one was
    // not.
    const std::string record = FixtureLine("later.txt", 0) + "\r\n";
    struct Case {
        const char* name;
        bool committed;
        std::vector<std::string> waiting;
    };
    const Case cases[] = {
        {"not committed: the file goes back", false, {"a.txt"}},
        {"committed: the stop's rest is written", true, {"a(rest).txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        // The callback prepares the folder and the window before the program connects, because the
        // recovery is part of connecting. A journal written later would not be seen by it.
        ConnectedProgram program([&](ProgramWindows& windows) {
            LeaveUnfinishedRun(
                folder, TIniFile(windows.ini.FileName()).ReadString("Main", "BasePath", ""),
                record + record, c.committed,
                TImportStop{"a(09-12-26 090000).txt", static_cast<std::int64_t>(record.size()),
                            "a(rest).txt"});
            windows.import->LogPath->setText(QString::fromStdString(folder.Path()));
        });
        std::vector<std::string> waiting;
        for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
            // Leaves out the processed folder, so just the files offered to the next import are
            // compared.
            if (entry.is_regular_file()) {
                waiting.push_back(entry.path().filename().string());
            }
        }
        EXPECT_EQ(waiting, c.waiting);
        EXPECT_FALSE(std::filesystem::exists(ImportJournalFileName(folder.Path())));
        // Without a commit none of the rows count, so both records come back. After a commit the
        // first record is in the database, and giving it back would load it twice.
        EXPECT_EQ(TempFolder::Read(folder.File(c.waiting[0])),
                  c.committed ? record : record + record);
        // The recovery ran before the window was ever shown, so its message has to be kept until
        // this first showing.
        program.windows.import->Show();
        EXPECT_EQ(MemoLines(*program.windows.import->Memo1),
                  std::vector<std::string>{"Восстановлено после прерванной загрузки: 1 файлов"});
        program.windows.import->Close();
    }
}

// 3000000000 is above the largest signed 32-bit number, 2147483647, and 9000000000 is above the
// unsigned limit, 4294967295, so a narrower type anywhere on the way would change them. The ICMP
// record has no ports, and its IDs 7 and 9 must land in the port columns.
TEST_F(ImportIntoDatabase, ByteCountsBeyondTwoGibibytesAndBothIcmpIdsAreStored) {
    TempFolder::Write(
        folder.File("big.txt"),
        "[2010-12-15 14:56:37] event=conn_close rule=r connipproto=TCP connrecvif=lan "
        "connsrcip=10.0.0.1 connsrcport=1 conndestif=wan conndestip=1.2.3.4 conndestport=80 "
        "origsent=3000000000 termsent=9000000000\n"
        "[2010-12-15 14:56:38] event=conn_close rule=r connipproto=ICMP connrecvif=lan "
        "connsrcip=10.0.0.1 connsrcid=7 conndestif=wan conndestip=1.2.3.4 conndestid=9 "
        "origsent=84 termsent=84\n");
    Import();
    EXPECT_EQ(LogRows(database),
              (std::vector<std::string>{
                  "2010-12-15 14:56:37 r TCP lan 10.0.0.1 1 wan 1.2.3.4 80 3000000000 9000000000",
                  "2010-12-15 14:56:38 r ICMP lan 10.0.0.1 7 wan 1.2.3.4 9 84 84"}));
}

TEST(ImportRecoveryAtStartUp, ADamagedJournalIsReportedAndKept) {
    TempFolder folder;
    std::filesystem::create_directory(folder.File("processed"));
    const std::string journal = ImportJournalFileName(folder.Path());
    // The third line is the one that cannot be read, and the memo must name it by that number,
    // counted from 1.
    const std::string text = "traffic import journal 1\ngenerator 0\nmove %00 x.txt 1 2\n";
    TempFolder::Write(journal, text);
    ConnectedProgram program([&](ProgramWindows& windows) {
        windows.import->LogPath->setText(QString::fromStdString(folder.Path()));
    });
    program.windows.import->Show();
    EXPECT_EQ(MemoLines(*program.windows.import->Memo1),
              (std::vector<std::string>{
                  "Не удалось восстановить прерванную загрузку:",
                  "Журнал загрузки \"" + journal +
                      "\" повреждён (строка 3); он оставлен как есть, файлы, которые он "
                      "называет, не тронуты",
                  "Загрузки из папки " + folder.Path() +
                      " отменяются, пока журнал не перенесён из неё в другое место"}));
    program.windows.import->Close();
    // The journal must keep every byte, through the failed recovery and through showing and
    // closing the window.
    EXPECT_EQ(TempFolder::Read(journal), text);
}

// The columns of IMPORT_RUN: name, type, length, NOT NULL.
std::vector<std::string> ImportRunColumns(TDVXDatabase& database) {
    // Reads name and nullability from RDB$RELATION_FIELDS, and type and length from the domain
    // behind each column in RDB$FIELDS. TRIM removes the padding of system names. COALESCE is
    // needed because the flag is NULL for a nullable column, and joining NULL into a string makes
    // the whole string NULL.
    return Column(database, "SELECT TRIM(RF.RDB$FIELD_NAME) || ' ' || F.RDB$FIELD_TYPE || ' ' || "
                            "F.RDB$FIELD_LENGTH || ' ' || COALESCE(RF.RDB$NULL_FLAG, 0) "
                            "FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F "
                            "ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
                            "WHERE RF.RDB$RELATION_NAME = 'IMPORT_RUN' "
                            "ORDER BY RF.RDB$FIELD_POSITION");
}

TEST(ImportCommitMarks, ADatabaseWithoutTheirTableIsServedAndGetsItOnConnect) {
    std::vector<std::string> schemaColumns;
    {
        // The file is declared before the connection, so the connection is closed first when the
        // block ends. The columns read here, from a database made with the full schema, are the
        // pattern for the table that the program adds.
        TempDatabase made;
        TpDVXDatabase database;
        ConnectLikeTheProgram(database, made.Path());
        schemaColumns = ImportRunColumns(database);
    }
    // Without this check two empty lists would compare equal below, and a program that never made
    // the table would pass.
    ASSERT_EQ(schemaColumns.size(), 2u);

    // A database made before the marks: the import works as it did.
    ConnectedProgram program([&](ProgramWindows& windows) {
        // A connection of the test's own to the program's database. It ends with the callback,
        // before the program connects.
        TpDVXDatabase database;
        ConnectLikeTheProgram(database,
                              TIniFile(windows.ini.FileName()).ReadString("Main", "BasePath", ""));
        Execute(database, {"DROP TABLE IMPORT_RUN"});
        TempFolder folder;
        CopyFixture(folder, "later.txt", "a.txt");
        TImportStatement statement(database);
        TQueryInsertSink sink(statement.insert, statement.transaction);
        // MarksRuns is asked inside a transaction of its own, which is rolled back so that the
        // import below can start a fresh one.
        sink.StartTransaction();
        EXPECT_FALSE(sink.MarksRuns());
        sink.Rollback();
        RecordingReport report;
        ScriptedControl control;
        EXPECT_TRUE(TSyslogImporter(sink, report, control).Run(folder.Path()));
        EXPECT_EQ(LogRows(database), kLaterRows);
        EXPECT_TRUE(WaitingFiles(folder).empty());
    });
    // Once connected, the program gives it the table, which its next import marks.
    TDVXDatabase& database = *program.connection->dDatabase;
    EXPECT_EQ(ImportRunColumns(database), schemaColumns);
    TempFolder folder;
    CopyFixture(folder, "firewall.txt");
    TFormImport& form = *program.windows.import;
    form.LogPath->setText(QString::fromStdString(folder.Path()));
    form.BtnImport->click();
    ASSERT_TRUE(RunEventsUntil([&] { return form.Worker() == nullptr; }));
    EXPECT_EQ(LogRows(database), Join({kLaterRows, kFirewallRows}));
    // One mark for two imports: the first ran while the table was missing and left none.
    EXPECT_EQ(Column(database, "SELECT COUNT(*) FROM IMPORT_RUN"), std::vector<std::string>{"1"});
}
