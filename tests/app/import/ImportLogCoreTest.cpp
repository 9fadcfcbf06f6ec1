/*
 * Checks how record lines are cut into values, that the INSERT's parameters follow the same order,
 * and what whole runs of the importer do to a real temporary folder. A run's path is: lock the
 * folder, start a transaction, settle an unfinished run's journal, move files into processed/,
 * insert their records, mark the run and commit. Tests script one part of it to stop or fail, then
 * compare the report, the sink's calls, the stored records, the waiting files and the journal. The
 * sink, report and control are in memory, while files, locks and journals are on disk. Later tests
 * number their records, so a lost or doubled line shows up.
 */
#include "app/import/ImportLogCore.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <numeric>
#include <optional>
#include <sys/stat.h>
#include <utility>

#include "app/import/ImportJournal.h"
#include "app/import/ImportLogFiles.h"
#include "dbclient/DVXQuery.h"
#include "platform/core/AnsiText.h"
#include "platform/core/Exceptions.h"
#include "tests/support/import/ImportTestSupport.h"

namespace {

using Values = std::vector<std::optional<std::string>>;

// Copies the fixed set of values into a vector, so that a test can compare it with a braced list
// in one step. Null and empty stay apart on the way: a key missing from the line is a null
// optional, a key with nothing after it is an empty string.
Values AsVector(const TImportValues& values) {
    return {values.begin(), values.end()};
}

// The expected lists hold eleven values by position: stamp, rule, protocol, receiving interface,
// source address, source port, destination interface, destination address, destination port,
// origsent and termsent. Other tests index records by the same places, such as 9 for origsent and
// 7 for the destination address, so a change in the order must reach them too.
TEST(ParseLogLine, TakesTheValuesAsTheFirewallWritesThem) {
    const std::optional<std::string> null;
    struct Case {
        const char* name;
        std::string line;
        Values expected;
    };
    // The last case shows that keys are searched as plain text and that a value starts one
    // character past its key. The first "connsrcip" stands inside the value of rule and gives "1",
    // not the later 3. "connrecvif" is found at the end of a longer word and gives "2".
    // "conndestip" is found in "conndestipx=4", where the x is skipped in place of the equals
    // sign, so the value is "=4" and the later 5 is not reached.
    const Case cases[] = {
        {"a close line as the syslog server stores it",
         "2010-12-15 15:00:25\tLocal0.Info\t192.168.20.254\t[2010-12-15 14:56:37] EFW: CONN: "
         "prio=1 id=00600005 rev=1 event=conn_close_natsat action=close rule=local_to_wan "
         "conn=close connipproto=TCP connrecvif=core connsrcip=92.45.16.122 connsrcport=19920 "
         "conndestif=wan conndestip=81.8.63.21 conndestport=80 connnewsrcip=92.45.16.122 "
         "connnewsrcport=19920 connnewdestip=81.8.63.21 connnewdestport=80 origsent=1106 "
         "termsent=920",
         {"2010-12-15 14:56:37", "local_to_wan", "TCP", "core", "92.45.16.122", "19920", "wan",
          "81.8.63.21", "80", "1106", "920"}},
        {"ICMP: the ids stand in for the ports",
         "[2010-12-15 14:56:40] event=conn_close rule=lan_to_wan connipproto=ICMP "
         "connrecvif=lan connsrcip=10.0.0.15 connsrcid=512 conndestif=wan conndestip=8.8.4.4 "
         "conndestid=513 origsent=84 termsent=84",
         {"2010-12-15 14:56:40", "lan_to_wan", "ICMP", "lan", "10.0.0.15", "512", "wan", "8.8.4.4",
          "513", "84", "84"}},
        {"the destination id key of the record format comes before the ICMP one",
         "[t] conn_close connsrcid=7 conndestid=8 conndesid=9",
         {"t", null, null, null, null, "7", null, null, "9", null, null}},
        {"a port key comes before both ids",
         "[t] conn_close conndestid=8 conndestport=10",
         {"t", null, null, null, null, null, null, null, "10", null, null}},
        {"keys missing from the line give NULL, not text from elsewhere",
         "[2010-12-15 14:56:40] conn_close rule=r origsent=1",
         {"2010-12-15 14:56:40", "r", null, null, null, null, null, null, null, "1", null}},
        {"no [ : the stamp is the text before ]",
         "2010-12-15 14:56:40] conn_close",
         {"2010-12-15 14:56:40", null, null, null, null, null, null, null, null, null, null}},
        {"no ] : the stamp is empty",
         "[2010-12-15 conn_close",
         {"", null, null, null, null, null, null, null, null, null, null}},
        {"] before [ : the stamp is empty",
         "x] [y conn_close",
         {"", null, null, null, null, null, null, null, null, null, null}},
        {"a key at the very end has an empty value",
         "[t] conn_close termsent=",
         {"t", null, null, null, null, null, null, null, null, null, ""}},
        {"a value runs to the next blank, tabs included",
         "[t] conn_close rule=a\tb c",
         {"t", "a\tb", null, null, null, null, null, null, null, null, null}},
        {"the first occurrence of a key wins",
         "[t] conn_close rule=first rule=second",
         {"t", "first", null, null, null, null, null, null, null, null, null}},
        {"a key is found wherever it first occurs, in another key or a value too",
         "[t] conn_close rule=connsrcip=1 xconnconnrecvif=2 connsrcip=3 conndestipx=4 "
         "conndestip=5",
         {"t", "connsrcip=1", null, "2", "1", null, null, "=4", null, null, null}},
    };
    // Where a stamp cannot be cut out, the cases expect an empty string and not null, unlike the
    // other ten places, where a missing key gives null.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AsVector(ParseLogLine(c.line)), c.expected);
    }
}

// Parsed values are matched to the statement by position, so the keys, the parameters and the
// column list must run in one order. If two of them drifted apart, values would be stored in the
// wrong columns without an error wherever the types allow it.
TEST(ImportInsert, ItsColumnsAndParametersFollowTheKeysOrder) {
    TDVXQuery insert;
    insert.SQL().SetText(ImportInsertText());
    // Asserted, not just expected, because the loop below reads a parameter for each of the
    // kImportFieldCount places.
    ASSERT_EQ(insert.Params().Count(), kImportFieldCount);
    // The column list names the parameter of each place.
    const std::string text = AnsiUpperCase(ImportInsertText());
    // The search starts at the bracket that opens the column list, so that a name in the text
    // before it cannot match.
    std::size_t column = text.find('(');
    for (int i = 0; i < kImportFieldCount; ++i) {
        const std::size_t slot = static_cast<std::size_t>(i);
        const std::string key = AnsiUpperCase(std::string(kImportKeys[slot]));
        // The stamp's key is no column name; the stamp fills DATE_TIME.
        const std::string name = i == 0 ? "DATE_TIME" : key;
        SCOPED_TRACE(name);
        EXPECT_EQ(insert.Params().Vars(i).Name(), name);
        // The search goes on from the previous column's place, so a column that comes too early is
        // not found where it should be. A failed search gives npos, which is larger than the
        // position of VALUES and fails the check below. The bound at VALUES is needed because the
        // same names come again there as parameters.
        column = text.find(name, column);
        EXPECT_LT(column, text.find("VALUES")) << "the column comes in the same place";
    }
}

// The test for a record is a plain search for "conn_close" at any place in the line, so longer
// event names that contain it count as records too, and a word one letter short does not.
TEST(ParseLogLine, RecordLinesContainConnClose) {
    EXPECT_TRUE(IsConnectionRecord("a event=conn_close_natsat b"));
    EXPECT_TRUE(IsConnectionRecord("conn_close"));
    EXPECT_FALSE(IsConnectionRecord("event=conn_open"));
    EXPECT_FALSE(IsConnectionRecord("conn_clos"));
}

// A folder of log files and an importer over recording stand-ins, with a clock
// fixed at 10 December 2026 10:15:00.
class ImporterTest : public ::testing::Test {
protected:
    // The importer is built over the fixture's own sink, report and control, and tests set
    // control.stopAt or showLineNumbers afterwards, just before the run. It is declared after
    // those three members because members are constructed in the order of declaration.
    ImporterTest() : importer(inserts, report, control) {
        // The fixed time appears in the report and in the names given in processed/: a.txt becomes
        // "a(10-12-26 101500).txt", day first. Importers that a test makes for itself need this
        // clock copied when their report or file names are compared.
        importer.Clock = [] { return EncodeDateTime(2026, 12, 10, 10, 15, 0, 0); };
    }

    // Returns the report gathered since the fixture was made, so a second call in one test would
    // give the lines of both runs. The result of the importer's Run is dropped here; tests that
    // need it call the importer directly.
    std::vector<std::string> Run() {
        importer.Run(folder.Path());
        return Utf8Lines(report.lines);
    }
    std::string Processed(const std::string& name) const {
        return folder.File("processed/" + name);
    }
    static bool Exists(const std::string& fileName) { return std::filesystem::exists(fileName); }

    TempFolder folder;
    RecordingInserts inserts;
    RecordingReport report;
    ScriptedControl control;
    TSyslogImporter importer;
};

// The blank second line belongs to a run that gets past its preparations. Tests of refused or
// recovered runs take kStart[0] alone, because there a message follows the first line, at times
// with a blank line of its own.
const std::vector<std::string> kStart = {"Начало загрузки 10.12.2026 10:15:00", ""};

// Joins groups of report lines into the one list a run should give. A group may also be written as
// a pair of iterators in braces: these do not convert to strings, so the vector is built from the
// range between them. Tests use this to put lines between the first line of FileLines and the
// rest.
std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// Closes refused and failed runs too, with the count 0. `moved` counts the files that stay moved
// when the run is over, so files put back after a failed commit are not in it.
std::vector<std::string> End(int moved) {
    return {"Окончание импорта 10.12.2026 10:15:00", "",
            " " + std::to_string(moved) + " файлов перемещено в папку Processed"};
}

// `read` counts lines of whatever kind and `loaded` the records stored, so 6 and 3 stand for a
// file of six lines with three records. The first line is printed before reading starts: messages
// about single lines belong right after it, before the counts.
std::vector<std::string> FileLines(int number, const std::string& name, int read, int loaded) {
    return {"Загружается файл № " + std::to_string(number) + " " + name,
            "Обработано " + std::to_string(read) + " строк",
            "Загружено " + std::to_string(loaded) + " строк",
            "Окончание загрузки файла " + name + " 10.12.2026 10:15:00", ""};
}

// One message serves two causes: a file another process holds open, and a name already taken in
// processed/. Neither uses up a file number, so the next file loaded still gets the number it
// would have had.
std::vector<std::string> Busy(const std::string& name) {
    return {"Файл " + name + " занят или уже обрабатывался, загрузка отменена", ""};
}

// The plain successful run. firewall.txt has six lines with three records and later.txt two lines
// with two, which gives the five inserts. notes.log holds a record line as well, so an import that
// took files by their contents and not by their name would store a sixth.
TEST_F(ImporterTest, LoadsEveryRecordOfEveryFileAndMovesTheFiles) {
    CopyFixture(folder, "firewall.txt");
    CopyFixture(folder, "later.txt");
    TempFolder::Write(folder.File("notes.log"), "conn_close [2010-12-15 00:00:00]\n");

    EXPECT_EQ(Run(), Join({kStart, FileLines(1, "firewall.txt", 6, 3),
                           FileLines(2, "later.txt", 2, 2), End(2)}));

    EXPECT_FALSE(Exists(folder.File("firewall.txt")));
    EXPECT_FALSE(Exists(folder.File("later.txt")));
    EXPECT_EQ(TempFolder::Read(Processed("firewall(10-12-26 101500).txt")),
              TempFolder::Read(FixturePath("firewall.txt")));
    EXPECT_TRUE(Exists(Processed("later(10-12-26 101500).txt")));
    EXPECT_TRUE(Exists(folder.File("notes.log"))) << "only *.txt files are imported";

    // One transaction spans both files, and the run's mark is written before the commit inside it.
    // Records and mark therefore become durable together, which lets a later run conclude from the
    // mark alone whether the records were stored.
    EXPECT_EQ(inserts.Calls(), (std::vector<std::string>{"start", "insert", "insert", "insert",
                                                         "insert", "insert", "mark", "commit"}));
    std::vector<TImportValues> records = inserts.Records();
    ASSERT_EQ(records.size(), 5u);
    EXPECT_EQ(AsVector(records[0]),
              (Values{"2010-12-15 14:56:37", "local_to_wan", "TCP", "core", "92.45.16.122", "19920",
                      "wan", "81.8.63.21", "80", "1106", "920"}));
    EXPECT_EQ(AsVector(records[1]),
              (Values{"2010-12-15 14:56:40", "lan_to_wan", "ICMP", "lan", "10.0.0.15", "512", "wan",
                      "8.8.4.4", "512", "84", "84"}));
    EXPECT_EQ(AsVector(records[2]),
              (Values{"2010-12-15 14:57:02", "lan_to_dns", "UDP", "lan", "10.0.0.15", "53211",
                      "wan", "8.8.8.8", "53", "62", "140"}));
    EXPECT_EQ(*records[4][7], "93.184.216.34");

    // There is one gauge for each file; its maximum is the file's number of lines, not of records,
    // and it must end at that maximum.
    ASSERT_EQ(report.gauges.size(), 2u);
    EXPECT_EQ(report.gauges[0].max, 6);
    EXPECT_EQ(report.gauges[0].position, 6);
    EXPECT_EQ(report.gauges[1].max, 2);
    EXPECT_EQ(report.gauges[1].position, 2);
}

// A record the database refuses costs just that record: the run goes on in the same transaction
// and commits the others. The fixture has three lines, of which the middle one is refused, so the
// calls show insert, refused, insert.
TEST_F(ImporterTest, AFailedRecordIsReportedWithItsLineNumberAndTheRestLoads) {
    CopyFixture(folder, "badstamp.txt");
    std::vector<std::string> lines = Run();
    std::vector<std::string> fileLines = FileLines(1, "badstamp.txt", 3, 2);
    std::string badLine = TempFolder::Read(FixturePath("badstamp.txt"));
    // Cuts out the second line of the fixture: first the text up to the first line feed is
    // dropped, then what follows the next one. The report calls this line number 1, so its line
    // numbers count from 0.
    badLine = badLine.substr(badLine.find('\n') + 1);
    badLine = badLine.substr(0, badLine.find('\n'));
    // The stand-in refuses as the server does, naming the value.
    const std::string reason = "conversion error from string \"16/12/2010 garbled\"";
    EXPECT_EQ(lines, Join({kStart,
                           {fileLines[0], "Ошибка в строке 1", badLine, reason},
                           {fileLines.begin() + 1, fileLines.end()},
                           End(1)}));
    EXPECT_EQ(inserts.Calls(),
              (std::vector<std::string>{"start", "insert", "refused", "insert", "mark", "commit"}));
}

// The numbers count lines of the file from 0, not records: the six lines of firewall.txt hold
// their records at 0, 3 and 5. They come between the file's first line and its counts.
TEST_F(ImporterTest, ListsTheNumberOfEveryRecordLineWhenAsked) {
    CopyFixture(folder, "firewall.txt");
    control.showLineNumbers = true;
    std::vector<std::string> lines = Run();
    std::vector<std::string> fileLines = FileLines(1, "firewall.txt", 6, 3);
    EXPECT_EQ(lines, Join({kStart,
                           {fileLines[0], "0", "3", "5"},
                           {fileLines.begin() + 1, fileLines.end()},
                           End(1)}));
}

// A file with nothing to store is still a file dealt with: it is moved, reported with its line
// count and covered by a marked and committed run. Were it left in place, each import would read
// it again.
TEST_F(ImporterTest, FilesWithoutRecords) {
    struct Case {
        const char* name;
        std::string contents;
        int lines;
    };
    // The second file ends in two line feeds and has three lines: the last of them is empty, and
    // the final line feed starts no fourth. The empty file has none, so its gauge has the maximum
    // 0.
    const Case cases[] = {
        {"an empty file", "", 0},
        {"only other events", "[2010-12-15 14:56:38] event=conn_open\n-- MARK --\n\n", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder caseFolder;
        TempFolder::Write(caseFolder.File("quiet.txt"), c.contents);
        RecordingReport caseReport;
        RecordingInserts caseInserts;
        TSyslogImporter caseImporter(caseInserts, caseReport, control);
        caseImporter.Clock = importer.Clock;
        caseImporter.Run(caseFolder.Path());
        EXPECT_EQ(Utf8Lines(caseReport.lines),
                  Join({kStart, FileLines(1, "quiet.txt", c.lines, 0), End(1)}));
        EXPECT_EQ(caseInserts.Calls(), (std::vector<std::string>{"start", "mark", "commit"}));
        ASSERT_EQ(caseReport.gauges.size(), 1u);
        EXPECT_EQ(caseReport.gauges[0].max, c.lines);
        EXPECT_EQ(caseReport.gauges[0].position, c.lines);
    }
}

// Neither a file with another extension nor a hidden one is taken. The transaction is opened,
// marked and committed all the same, because the run starts it before it knows whether a file will
// come.
TEST_F(ImporterTest, AFolderWithoutLogFilesGivesOnlyTheStartAndEndLines) {
    TempFolder::Write(folder.File("readme.log"), "x\n");
    TempFolder::Write(folder.File(".hidden.txt"), "x\n");
    EXPECT_EQ(Run(), Join({kStart, End(0)}));
    EXPECT_EQ(inserts.Calls(), (std::vector<std::string>{"start", "mark", "commit"}));
    EXPECT_TRUE(Exists(folder.File(".hidden.txt")));
}

// These checks come before the transaction, so the sink must see no call at all, not even a start
// with a rollback. The message takes the place of the blank line after the start, and the closing
// lines still follow with 0 files moved.
TEST_F(ImporterTest, AFolderThatCannotServeIsReportedBeforeAnythingMoves) {
    CopyFixture(folder, "later.txt", "a.txt");
    TempFolder::Write(folder.File("file"), "x");
    struct Case {
        const char* name;
        std::string path;
        std::string line;
    };
    const Case cases[] = {
        {"no folder named", "", "Не указана папка с лог-файлами, загрузка отменена"},
        {"a folder that does not exist", folder.File("none"),
         "Папка " + folder.File("none") + " не найдена, загрузка отменена"},
        {"a file", folder.File("file"),
         "Папка " + folder.File("file") + " не найдена, загрузка отменена"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingReport caseReport;
        RecordingInserts caseInserts;
        TSyslogImporter caseImporter(caseInserts, caseReport, control);
        caseImporter.Clock = importer.Clock;
        EXPECT_FALSE(caseImporter.Run(c.path));
        EXPECT_EQ(Utf8Lines(caseReport.lines), Join({{kStart[0], c.line, ""}, End(0)}));
        EXPECT_TRUE(caseInserts.Calls().empty());
    }
    // The path is relative on purpose: joined to an empty folder name, "processed" would mean the
    // current folder of the test process.
    EXPECT_FALSE(Exists("processed")) << "an empty path made processed/ in the current folder";
    // A file where processed/ belongs.
    TempFolder::Write(folder.File("processed"), "x");
    EXPECT_FALSE(importer.Run(folder.Path()));
    // This run is the first one to use the fixture's own report, since the cases above have
    // reports of their own. Index 1 is therefore the line right after the start line.
    EXPECT_EQ(Utf8Lines(report.lines)[1], "Не удалось создать папку " + folder.File("processed") +
                                              ": на её месте файл, загрузка отменена");
    EXPECT_TRUE(Exists(folder.File("a.txt")));
}

// The journal left here looks just like that of a killed run, and without the lock an import would
// undo it and bring b.txt back into the log folder while the other run still reads it. The lock
// must therefore be tried before the journal is looked at.
TEST_F(ImporterTest, AFolderThatAnotherRunImportsIsLeftAsItIs) {
    CopyFixture(folder, "later.txt", "a.txt");
    // The other run has moved b.txt and holds the folder.
    std::filesystem::create_directory(folder.File("processed"));
    CopyFixture(folder, "firewall.txt", "processed/b(10-12-26 101400).txt");
    struct stat info {};
    ASSERT_EQ(::lstat(Processed("b(10-12-26 101400).txt").c_str(), &info), 0);
    // Held as a local object until the end of the test, so the folder is taken for the whole of
    // the importer's run below.
    TImportFolderLock otherRun(folder.Path());
    ASSERT_TRUE(otherRun.Taken());
    TImportJournal journal(folder.Path(), inserts.Database(), 0, NewImportRunId());
    // A move is recorded with the file's device, inode and size besides its two names, so these
    // are read from the real file, which then matches its record.
    journal.RecordMove({"b.txt", "b(10-12-26 101400).txt", info.st_dev, info.st_ino, info.st_size});
    const std::string journalText = TempFolder::Read(ImportJournalFileName(folder.Path()));

    EXPECT_FALSE(importer.Run(folder.Path()));
    EXPECT_EQ(Utf8Lines(report.lines),
              Join({{kStart[0],
                     "Папку " + folder.Path() +
                         " сейчас загружает другая копия программы, загрузка отменена",
                     ""},
                    End(0)}));
    EXPECT_TRUE(inserts.Calls().empty());
    EXPECT_EQ(WaitingFiles(folder), std::vector<std::string>{"a.txt"});
    EXPECT_TRUE(Exists(Processed("b(10-12-26 101400).txt")));
    EXPECT_EQ(TempFolder::Read(ImportJournalFileName(folder.Path())), journalText);
}

// The stop is asked for before the third line, so two lines are read. Of the records at 0, 3 and 5
// only the first is among them, which gives 2 read and 1 loaded, and 6 - 2 = 4 lines wait in a new
// file in the log folder. What was read is still committed, and a.txt counts as moved.
TEST_F(ImporterTest, AStopEndsTheFileWithItsCountsAndMovesNoFurtherFile) {
    CopyFixture(folder, "firewall.txt", "a.txt");
    CopyFixture(folder, "later.txt", "b.txt");
    // Question 0 comes before the first file, 1..3 before its first three lines.
    control.stopAt = 3;
    std::vector<std::string> lines = Run();
    EXPECT_EQ(
        lines,
        Join({kStart, FileLines(1, "a.txt", 2, 1),
              StoppedLines(1, {WaitingLine("a(10-12-26 101500).txt", 4), WaitingLine("b.txt", 2)}),
              End(1)}));
    EXPECT_TRUE(Exists(folder.File("b.txt")));
    EXPECT_EQ(inserts.Calls(), (std::vector<std::string>{"start", "insert", "mark", "commit"}));
    EXPECT_EQ(report.gauges[0].max, 6);
    EXPECT_EQ(report.gauges[0].position, 2);
}

// With the stop at the very first question no file is moved, but the report must still tell what
// waits, in the order of the names. The link c.txt stays in the folder yet is not named, as the
// import would not take it either.
TEST_F(ImporterTest, AStopBeforeTheFirstFileMovesNothingAndNamesEveryFileThatWaits) {
    CopyFixture(folder, "firewall.txt");
    CopyFixture(folder, "later.txt", "b.txt");
    // A link is no file the import takes; a file it cannot read waits all the same.
    std::filesystem::create_symlink("b.txt", folder.File("c.txt"));
    TempFolder::Write(folder.File("d.txt"), "one\ntwo\n");
    std::filesystem::permissions(folder.File("d.txt"), std::filesystem::perms::none);
    // The folder is opened to everybody because the run below acts as an ordinary user, who must
    // be able to work in it. Dropping the privileges is what makes d.txt unreadable: root reads a
    // file whatever its permission bits say.
    std::filesystem::permissions(folder.Path(), std::filesystem::perms::all);
    control.stopAt = 0;
    RunWithoutPrivileges([&] {
        EXPECT_EQ(Run(), Join({kStart,
                               StoppedLines(0, {WaitingLine("b.txt", 2),
                                                "Файл d.txt ждёт следующей загрузки, его строки не "
                                                "удалось сосчитать: " +
                                                    std::string(std::strerror(EACCES)),
                                                WaitingLine("firewall.txt", 6)}),
                               End(0)}));
        EXPECT_EQ(WaitingFiles(folder),
                  (std::vector<std::string>{"b.txt", "c.txt", "d.txt", "firewall.txt"}));
        EXPECT_TRUE(inserts.Records().empty());
    });
}

// A stop must end soon also when gigabytes wait: the files beyond what it reads quickly are
// named by their size.
TEST_F(ImporterTest, AStopNamesTheFilesItCannotCountQuicklyByTheirSize) {
    // The large file stands between small ones, so the test also shows that counting goes on after
    // it: d.txt is named by its lines although c.txt was not.
    CopyFixture(folder, "firewall.txt", "a.txt");
    CopyFixture(folder, "later.txt", "b.txt");
    // One byte more than a stop reads: 16 lines of a mebibyte and a line of one byte.
    const std::string mebibyteLine = std::string(1024 * 1024 - 1, 'x') + "\n";
    std::string big;
    for (std::int64_t at = 0; at < kStopCountedBytes; at += 1024 * 1024) {
        big += mebibyteLine;
    }
    // The size is 16 mebibytes and one byte, which the report gives as 17: sizes are rounded up.
    // At exactly kStopCountedBytes the test would not show that a file beyond the limit is left
    // uncounted.
    TempFolder::Write(folder.File("c.txt"), big + "\n");
    CopyFixture(folder, "later.txt", "d.txt");
    control.stopAt = 0;
    EXPECT_EQ(Run(), Join({kStart,
                           StoppedLines(0, {WaitingLine("a.txt", 6), WaitingLine("b.txt", 2),
                                            "Файл c.txt ждёт следующей загрузки: 17 МБ",
                                            WaitingLine("d.txt", 2)}),
                           End(0)}));
}

// LF, CR LF and a lone CR must give the same records and the same line counts. A CR left at the
// end of a line would show in termsent, the last value, and a CR LF taken as two ends would double
// the six lines.
TEST_F(ImporterTest, EveryLineEndGivesTheSameRecords) {
    RecordingInserts lf;
    {
        TempFolder lfFolder;
        CopyFixture(lfFolder, "firewall.txt");
        RecordingReport lfReport;
        // This importer runs on the real clock: just its stored records serve as the pattern, and
        // its report is not compared.
        TSyslogImporter(lf, lfReport, control).Run(lfFolder.Path());
    }
    for (const char* lineEnd : {"\r\n", "\r"}) {
        // For the lone CR, index 1 is the terminating zero of the literal, so the test of the
        // second character is valid for both line ends.
        SCOPED_TRACE(lineEnd[1] == '\n' ? "CR LF" : "CR");
        TempFolder caseFolder;
        CopyFixture(caseFolder, "firewall.txt", "", lineEnd);
        RecordingReport caseReport;
        RecordingInserts caseInserts;
        TSyslogImporter caseImporter(caseInserts, caseReport, control);
        caseImporter.Clock = importer.Clock;
        caseImporter.Run(caseFolder.Path());
        EXPECT_EQ(Utf8Lines(caseReport.lines),
                  Join({kStart, FileLines(1, "firewall.txt", 6, 3), End(1)}));
        ASSERT_EQ(caseInserts.Records().size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(AsVector(caseInserts.Records()[i]), AsVector(lf.Records()[i]));
        }
    }
}

// A writer keeps its open descriptor when a file is renamed, so the lines it adds after a move
// would land in processed/, perhaps after the import had read to the end. A file held open is
// therefore left for a later run, and the remaining files load as usual.
TEST_F(ImporterTest, AFileHeldOpenByAnotherProcessIsBusyAndStays) {
    CopyFixture(folder, "firewall.txt", "today.txt");
    CopyFixture(folder, "later.txt", "yesterday.txt");
    FileHolder syslogServer(folder.File("today.txt"));
    EXPECT_EQ(Run(),
              Join({kStart, Busy("today.txt"), FileLines(1, "yesterday.txt", 2, 2), End(1)}));
    EXPECT_TRUE(Exists(folder.File("today.txt")));
    EXPECT_FALSE(Exists(Processed("today(10-12-26 101500).txt")));
}

// The name in processed/ is made from the file's name and the time in seconds, so the same name
// can come up twice, here by the fixed clock. A plain rename would replace the older file, hence
// the check of its contents; the calls show that no line of a.txt was stored either.
TEST_F(ImporterTest, ANameTakenInProcessedIsBusyAndNothingIsOverwritten) {
    CopyFixture(folder, "firewall.txt", "a.txt");
    std::filesystem::create_directory(folder.File("processed"));
    TempFolder::Write(Processed("a(10-12-26 101500).txt"), "loaded before\n");
    EXPECT_EQ(Run(), Join({kStart, Busy("a.txt"), End(0)}));
    EXPECT_EQ(TempFolder::Read(Processed("a(10-12-26 101500).txt")), "loaded before\n");
    EXPECT_TRUE(Exists(folder.File("a.txt")));
    EXPECT_EQ(inserts.Calls(), (std::vector<std::string>{"start", "mark", "commit"}));
}

TEST_F(ImporterTest, OnlyRegularFilesAreTakenTheOthersAreReportedAndStay) {
    CopyFixture(folder, "firewall.txt", "target.log");
    CopyFixture(folder, "later.txt", "b.txt");
    // A relative link, one to a log file of the same folder (its lines would load twice),
    // a FIFO (an open would wait for a writer) and a folder.
    std::filesystem::create_symlink("target.log", folder.File("a.txt"));
    std::filesystem::create_symlink("b.txt", folder.File("c.txt"));
    ASSERT_EQ(::mkfifo(folder.File("d.txt").c_str(), 0600), 0);
    std::filesystem::create_directory(folder.File("e.txt"));
    EXPECT_EQ(Run(), Join({kStart,
                           {"Файл a.txt пропущен: это символическая ссылка", ""},
                           FileLines(1, "b.txt", 2, 2),
                           {"Файл c.txt пропущен: это символическая ссылка", ""},
                           {"Файл d.txt пропущен: это не обычный файл", ""},
                           {"Файл e.txt пропущен: это папка", ""},
                           End(1)}));
    // later.txt gives two records. Had the link c.txt been followed to b.txt, there would be four.
    EXPECT_EQ(inserts.Records().size(), 2u);
    for (const char* name : {"a.txt", "c.txt", "d.txt", "e.txt", "target.log"}) {
        // The status of the link itself is asked for, because c.txt points to b.txt, which the run
        // has moved away. A plain exists() follows the link and would call c.txt missing though it
        // is still in the folder.
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(folder.File(name))))
            << name;
    }
}

// Compares the raw report line, since the other tests turn the report into UTF-8 first and would
// not notice a line in the wrong encoding. The file system keeps the UTF-8 name, so the moved file
// is looked up by that.
TEST_F(ImporterTest, NamesInTheReportAreInTheProgramsCodePage) {
    CopyFixture(folder, "later.txt", "журнал.txt");
    std::vector<std::string> lines = Run();
    ASSERT_GE(report.lines.size(), 3u);
    EXPECT_EQ(report.lines[2], Utf8ToAnsi("Загружается файл № 1 журнал.txt"));
    EXPECT_TRUE(Exists(Processed("журнал(10-12-26 101500).txt")));
}

} // namespace

namespace {

// A record line whose origsent carries its number, so stored records can be counted.
std::string NumberedRecord(int n) {
    // termsent comes last because the importer takes a record without it for a cut line; a test
    // can thus cut this text at any point before that field and have it refused.
    return "[2010-12-15 14:56:37] event=conn_close rule=r connipproto=TCP connsrcport=1 "
           "conndestport=2 origsent=" +
           std::to_string(n) + " termsent=0";
}

// `count` numbered record lines from `first` on, CR LF ended.
std::string NumberedRecords(int first, int count) {
    // The length of this text also serves as a byte offset: NumberedRecords(0, 2).size() is where
    // record 2 starts in a file that begins with record 0. The line end is two bytes, which tests
    // take off to get a last line without its end.
    std::string text;
    for (int n = first; n < first + count; ++n) {
        text += NumberedRecord(n) + "\r\n";
    }
    return text;
}

// Reads the number back from origsent, at place 9. The numbers are sorted but not made unique, so
// a line stored twice appears twice and fails the comparison with Range. Records without a numeric
// origsent must not be passed in.
std::vector<int> StoredNumbers(const RecordingInserts& inserts) {
    std::vector<int> numbers;
    for (const TImportValues& record : inserts.Records()) {
        numbers.push_back(std::stoi(*record[9]));
    }
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

// The second argument is a count and not an end: Range(2, 2) is 2 and 3, and Range(0, 0) is empty.
std::vector<int> Range(int first, int count) {
    std::vector<int> numbers(static_cast<std::size_t>(count));
    std::iota(numbers.begin(), numbers.end(), first);
    return numbers;
}

// The file a run killed after its move of a.txt (records 0 and 1) left in `folder`'s
// processed/, and that move.
const char* const kMovedName = "a(09-12-26 090000).txt";

// Builds what a killed run leaves on disk, apart from its journal, which the caller writes from
// the returned move. The stamp in the name is a day before the fixture's clock, so when the file
// is brought back and imported again its new name does not clash with this one.
TImportMove LeaveMovedFile(const TempFolder& folder) {
    std::filesystem::create_directory(folder.File("processed"));
    const std::string moved = folder.File(std::string("processed/") + kMovedName);
    TempFolder::Write(moved, NumberedRecords(0, 2));
    struct stat info {};
    EXPECT_EQ(::lstat(moved.c_str(), &info), 0);
    return {"a.txt", kMovedName, info.st_dev, info.st_ino, info.st_size};
}

} // namespace

// A stop splits b.txt by lines: its first two belong to the commit, the other three are written as
// a new file into the log folder. Stored are 0 to 5, waiting are 6 to 8 in the rest and 9 to 11 in
// c.txt. The rest is compared byte for byte, line ends included, since the next import reads it as
// an ordinary log file.
TEST_F(ImporterTest, AStopInAFileCommitsWhatWasReadAndLeavesExactlyTheRestWaiting) {
    TempFolder::Write(folder.File("a.txt"), NumberedRecords(0, 4));
    TempFolder::Write(folder.File("b.txt"), NumberedRecords(4, 5));
    TempFolder::Write(folder.File("c.txt"), NumberedRecords(9, 3));
    // Question 0 comes before a.txt, 1..4 before its lines, 5 before b.txt, 6.. before
    // b's lines: the stop comes before b's third line.
    control.stopAt = 8;
    std::vector<std::string> lines = Run();
    EXPECT_EQ(
        lines,
        Join({kStart, FileLines(1, "a.txt", 4, 4), FileLines(2, "b.txt", 2, 2),
              StoppedLines(6, {WaitingLine("b(10-12-26 101500).txt", 3), WaitingLine("c.txt", 3)}),
              End(2)}));
    EXPECT_EQ(StoredNumbers(inserts), Range(0, 6));
    EXPECT_EQ(TempFolder::Read(folder.File("b(10-12-26 101500).txt")), NumberedRecords(6, 3));
    EXPECT_EQ(WaitingFiles(folder), (std::vector<std::string>{"b(10-12-26 101500).txt", "c.txt"}));
    EXPECT_FALSE(Exists(ImportJournalFileName(folder.Path())));

    // The next import completes the set, each line once.
    ScriptedControl goOn;
    RecordingReport nextReport;
    TSyslogImporter next(inserts, nextReport, goOn);
    // A minute later than the first run, so that names made from this time differ from those
    // already given.
    next.Clock = [] { return EncodeDateTime(2026, 12, 10, 10, 16, 0, 0); };
    EXPECT_TRUE(next.Run(folder.Path()));
    // Twelve numbers without a gap or a repeat: the rest and c.txt add 6 to 11 to what the stopped
    // run stored.
    EXPECT_EQ(StoredNumbers(inserts), Range(0, 12));
    EXPECT_TRUE(WaitingFiles(folder).empty());
}

// Refuses to commit; `stored` makes the commit take place before the error, as a
// connection lost while the server commits does; `unanswered` makes the question whether
// the run committed fail as well, as it does on a connection that stays lost.
class FailingCommit : public ForwardingInserts {
public:
    FailingCommit(TImportInsertSink& target, bool stored, bool unanswered = false)
        : ForwardingInserts(target), m_stored(stored), m_unanswered(unanswered) {}
    // The flag is set before anything can throw, so that RunMarked knows afterwards that the
    // commit was tried. With m_stored the target really commits, mark included, and the caller
    // still gets an error.
    void Commit() override {
        m_committing = true;
        if (m_stored) {
            m_target.Commit();
        }
        throw Exception("connection lost to database");
    }
    // Fails just after a tried commit. A question asked earlier, as when a former run's journal is
    // being settled, still goes to the target.
    bool RunMarked(const std::string& runId) override {
        if (m_committing && m_unanswered) {
            throw Exception("connection lost to database");
        }
        return m_target.RunMarked(runId);
    }

private:
    bool m_stored;
    bool m_unanswered;
    bool m_committing = false;
};

// An error from the commit does not tell whether the server committed, so the importer asks for
// its own mark afterwards. No mark: the files go back and the run failed. Mark found: the run
// counts as successful in spite of the error. No answer: nothing is undone, because returning
// files whose lines may be stored could load them twice.
TEST_F(ImporterTest, AFailedCommitIsAFailureAndTheJournalTellsWhatTheServerDid) {
    struct Case {
        const char* name;
        bool stored;
        bool unanswered;
        std::vector<std::string> outcome;
        std::vector<std::string> waiting;
        int stillMoved;
    };
    const Case cases[] = {
        {"nothing stored", false, false, {"Файлы возвращены в папку лог-файлов"}, {"a.txt"}, 0},
        {"stored before the error", true, false, {"Загруженные строки всё же сохранены"}, {}, 1},
        // The files wait in processed/ for the next import, which finds out; none counts as
        // moved meanwhile.
        {"the question fails too",
         false,
         true,
         {"Сохранены ли строки, выяснит следующая загрузка; если нет, она вернёт файлы в папку "
          "лог-файлов:",
          "connection lost to database"},
         {},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder caseFolder;
        TempFolder::Write(caseFolder.File("a.txt"), NumberedRecords(0, 3));
        RecordingInserts stored;
        FailingCommit failing(stored, c.stored, c.unanswered);
        RecordingReport caseReport;
        TSyslogImporter caseImporter(failing, caseReport, control);
        caseImporter.Clock = importer.Clock;
        EXPECT_EQ(caseImporter.Run(caseFolder.Path()), c.stored);
        std::vector<std::string> expected =
            Join({kStart,
                  FileLines(1, "a.txt", 3, 3),
                  {"Не удалось сохранить загруженные строки:", "connection lost to database"},
                  c.outcome,
                  {""},
                  End(c.stillMoved)});
        // The result of the question is read from four places together: the report, the waiting
        // files, the stored numbers and the journal. The journal must outlive the run in the
        // unanswered case alone, as the next import needs it to settle the matter.
        EXPECT_EQ(Utf8Lines(caseReport.lines), expected);
        EXPECT_EQ(WaitingFiles(caseFolder), c.waiting);
        EXPECT_EQ(StoredNumbers(stored), c.stored ? Range(0, 3) : std::vector<int>{});
        EXPECT_EQ(Exists(ImportJournalFileName(caseFolder.Path())), c.unanswered);
    }
}

// Question 1 comes before the first line and question 2 before the second, so one line is read
// when the run stops. The failed commit then makes the split pointless: a.txt goes back whole, no
// rest is written, and the stop is reported without counts of stored or waiting lines.
TEST_F(ImporterTest, AStoppedRunWhoseCommitFailsSaysItStoppedAndNoMore) {
    TempFolder::Write(folder.File("a.txt"), NumberedRecords(0, 3));
    TempFolder::Write(folder.File("b.txt"), NumberedRecords(3, 2));
    FailingCommit failing(inserts, false);
    TSyslogImporter failingImporter(failing, report, control);
    failingImporter.Clock = importer.Clock;
    control.stopAt = 2;
    EXPECT_FALSE(failingImporter.Run(folder.Path()));
    // No line stored, and the failure's lines tell where the files are.
    EXPECT_EQ(Utf8Lines(report.lines),
              Join({kStart,
                    FileLines(1, "a.txt", 1, 1),
                    {"Не удалось сохранить загруженные строки:", "connection lost to database",
                     "Файлы возвращены в папку лог-файлов", ""},
                    {"Импорт остановлен", ""},
                    End(0)}));
    EXPECT_EQ(WaitingFiles(folder), (std::vector<std::string>{"a.txt", "b.txt"}));
}

// Commits, then puts a folder where `blocked` (the journal, or a stop's rest about to be
// written) belongs, so that only that step after the commit fails.
class BlockedAfterCommit : public ForwardingInserts {
public:
    BlockedAfterCommit(TImportInsertSink& target, std::string blocked)
        : ForwardingInserts(target), m_blocked(std::move(blocked)) {}
    // The target commits first, so whatever fails afterwards can no longer undo the stored
    // records. A file already at the path is moved aside, since a folder cannot be made under its
    // name.
    void Commit() override {
        m_target.Commit();
        if (std::filesystem::exists(m_blocked)) {
            std::filesystem::rename(m_blocked, m_blocked + ".aside");
        }
        // A folder in the path's place makes both deleting it as a file and opening it for writing
        // fail with EISDIR. The inner "x" keeps it from being empty, so it cannot be removed as an
        // empty folder either.
        std::filesystem::create_directories(m_blocked + "/x");
    }

private:
    std::string m_blocked;
};

// After the commit the lines are stored, so a failing step must not turn the run into a failure:
// Run gives true and the file counts as moved. What is left over is done by the next import from
// the journal. The rest is made under a name ending in ".part", which is the path the second case
// blocks.
TEST_F(ImporterTest, AStepAfterTheCommitThatFailsIsReportedAsWhatIsLeftToDo) {
    struct Case {
        const char* name;
        int stopAt;
        std::string blocked;
        std::vector<std::string> read;
        std::vector<std::string> report;
        std::vector<std::string> stopped;
    };
    const std::string journal = ImportJournalFileName(folder.Path());
    const std::string rest = folder.File("a(10-12-26 101500).txt.part");
    const Case cases[] = {
        {"the journal's removal",
         -1,
         journal,
         FileLines(1, "a.txt", 3, 3),
         {"Загруженные строки сохранены; журнал загрузки будет удалён при следующей загрузке:",
          "Cannot delete file \"" + journal + "\". " + std::strerror(EISDIR), ""},
         {}},
        {"a stop's rest",
         2,
         rest,
         FileLines(1, "a.txt", 1, 1),
         {"Остаток файла будет записан при следующей загрузке:",
          "Cannot create file \"" + rest + "\". " + std::strerror(EISDIR), ""},
         // Written by the next import before it reads the folder.
         StoppedLines(1, {WaitingLine("a(10-12-26 101500).txt", 2)})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one folder because their expected messages name its paths. With the
        // fixed clock both move a.txt to the same name in processed/, and a name still taken from
        // the case before would make the file busy.
        std::filesystem::remove_all(folder.File("processed"));
        std::filesystem::remove_all(rest);
        TempFolder::Write(folder.File("a.txt"), NumberedRecords(0, 3));
        RecordingInserts stored;
        BlockedAfterCommit blocked(stored, c.blocked);
        ScriptedControl caseControl;
        caseControl.stopAt = c.stopAt;
        RecordingReport caseReport;
        TSyslogImporter caseImporter(blocked, caseReport, caseControl);
        caseImporter.Clock = importer.Clock;
        EXPECT_TRUE(caseImporter.Run(folder.Path()));
        EXPECT_EQ(Utf8Lines(caseReport.lines), Join({kStart, c.read, c.report, c.stopped, End(1)}));
    }
}

// The parser gives null for a missing termsent, so the refusal comes from the importer. The first
// cut ends in "term", the second right after "conn_close"; both still count as record lines and
// reach the check. The line is reported as number 1 and counted as read but not as loaded, and the
// run itself succeeds.
TEST_F(ImporterTest, ARecordLineCutBeforeItsClosingFieldIsRefused) {
    const std::string whole = NumberedRecord(1);
    for (const std::string& cut : {whole.substr(0, whole.find("termsent") + 4),
                                   whole.substr(0, whole.find("conn_close") + 10)}) {
        SCOPED_TRACE(cut);
        TempFolder caseFolder;
        // A truncated file: the last line ends in the middle of its record.
        TempFolder::Write(caseFolder.File("a.txt"), NumberedRecords(0, 1) + cut);
        RecordingInserts caseInserts;
        RecordingReport caseReport;
        TSyslogImporter caseImporter(caseInserts, caseReport, control);
        caseImporter.Clock = importer.Clock;
        EXPECT_TRUE(caseImporter.Run(caseFolder.Path()));
        EXPECT_EQ(
            Utf8Lines(caseReport.lines),
            Join({kStart,
                  {"Загружается файл № 1 a.txt", "Ошибка в строке 1", cut,
                   "строка оборвана: в ней нет поля termsent", "Обработано 2 строк",
                   "Загружено 1 строк", "Окончание загрузки файла a.txt 10.12.2026 10:15:00", ""},
                  End(1)}));
        EXPECT_EQ(StoredNumbers(caseInserts), Range(0, 1));
    }
}

// Rows that exist above the killed run's starting ID prove nothing, since another program may have
// stored them: here 100 and 101. The run's own mark decides. Without it a.txt goes back and is
// loaded, which adds 0 and 1; with it the file stays in processed/ and is not read again.
TEST_F(ImporterTest, AKilledRunIsJudgedByItsOwnCommitMark) {
    struct Case {
        const char* name;
        bool marked;
        std::vector<int> stored;
    };
    const Case cases[] = {
        {"no mark: undone, though rows above its start exist", false, {0, 1, 100, 101}},
        {"its mark committed: its files stay", true, {100, 101}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingInserts caseInserts;
        // Another program's run commits rows, with IDs above the killed run's start.
        TempFolder other;
        TempFolder::Write(other.File("o.txt"), NumberedRecords(100, 2));
        RecordingReport otherReport;
        ASSERT_TRUE(TSyslogImporter(caseInserts, otherReport, control).Run(other.Path()));
        // The killed run had moved a.txt.
        TempFolder caseFolder;
        const TImportMove move = LeaveMovedFile(caseFolder);
        const std::string moved = caseFolder.File(std::string("processed/") + kMovedName);
        const std::string runId = NewImportRunId();
        // The journal object lives for this one statement, while its file stays behind, as after a
        // kill. The 0 is the ID the run started from, below the rows stored above.
        TImportJournal(caseFolder.Path(), caseInserts.Database(), 0, runId).RecordMove(move);
        // Just the mark is committed here, without the run's rows. In the marked case 0 and 1 must
        // therefore be absent at the end: their presence would mean that the file had been loaded
        // again.
        if (c.marked) {
            caseInserts.StartTransaction();
            caseInserts.MarkRun(runId);
            caseInserts.Commit();
        }
        RecordingReport caseReport;
        EXPECT_TRUE(TSyslogImporter(caseInserts, caseReport, control).Run(caseFolder.Path()));
        EXPECT_EQ(StoredNumbers(caseInserts), c.stored);
        EXPECT_EQ(Exists(moved), c.marked);
        EXPECT_TRUE(WaitingFiles(caseFolder).empty());
    }
}

// Asking the wrong database for a run's mark would find none, and files whose lines are stored
// elsewhere would be returned and loaded twice. A journal of another database is therefore left
// untouched and blocks the folder. If it already records the commit, there is nothing to ask and
// whichever database is open can finish the run.
TEST_F(ImporterTest, AnUnfinishedRunIsJudgedOnlyByItsOwnDatabase) {
    struct Case {
        const char* name;
        // The journal's database; nullopt: a journal of the earlier format, naming none.
        std::optional<TImportDatabase> database;
        bool committed;
        bool judged;
    };
    const TImportDatabase other{"/data/\xD1\x82.fdb", "another"};
    // The two fields of a database are its path and its identity, and the identity decides:
    // "localhost:/r.fdb" is taken for the open database because its second field agrees. The first
    // field serves the message that tells the user which database to open.
    const Case cases[] = {
        {"another database: left to it", other, false, false},
        {"another database, the journal says committed: no question to ask", other, true, true},
        {"this database under another name", TImportDatabase{"localhost:/r.fdb", "recording"},
         false, true},
        {"the earlier format: judged by the database at hand", std::nullopt, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder caseFolder;
        const TImportMove move = LeaveMovedFile(caseFolder);
        const std::string moved = caseFolder.File(std::string("processed/") + kMovedName);
        const std::string journalFile = ImportJournalFileName(caseFolder.Path());
        if (c.database) {
            TImportJournal journal(caseFolder.Path(), *c.database, 0, NewImportRunId());
            journal.RecordMove(move);
            if (c.committed) {
                journal.RecordCommitted();
            }
        } else {
            // The earlier format has neither a database nor the file's size, just names, device
            // and inode. Fields are separated by blanks, so the blank inside the file name is
            // written as %20.
            TempFolder::Write(journalFile, "traffic import journal 1\ngenerator 0\nmove a.txt "
                                           "a(09-12-26%20090000).txt " +
                                               std::to_string(move.device) + " " +
                                               std::to_string(move.inode) + "\n");
        }
        const std::string journal = TempFolder::Read(journalFile);
        RecordingInserts caseInserts;
        RecordingReport caseReport;
        TSyslogImporter caseImporter(caseInserts, caseReport, control);
        caseImporter.Clock = importer.Clock;
        EXPECT_EQ(caseImporter.Run(caseFolder.Path()), c.judged);
        if (c.judged) {
            EXPECT_FALSE(Exists(journalFile));
            // In the committed case the file's records were not put into this sink, so nothing may
            // be stored: a file found committed is not read again. The other judged cases bring
            // a.txt back and load its records 0 and 1.
            EXPECT_EQ(StoredNumbers(caseInserts), c.committed ? Range(0, 0) : Range(0, 2));
            EXPECT_TRUE(WaitingFiles(caseFolder).empty());
            continue;
        }
        EXPECT_EQ(Utf8Lines(caseReport.lines),
                  Join({{kStart[0], "", "Загрузка отменена:",
                         "Прерванная загрузка этой папки шла в базу данных /data/т.fdb, а открыта "
                         "другая; её журнал и файлы оставлены как есть",
                         "Загрузку завершит программа, открывшая базу данных /data/т.fdb, до тех "
                         "пор папка не загружается"},
                        End(0)}));
        // The journal is looked at inside the transaction, so the refusal has to roll back what
        // was started. After it the journal and the moved file must be byte for byte what they
        // were.
        EXPECT_EQ(caseInserts.Calls(), (std::vector<std::string>{"start", "rollback"}));
        EXPECT_EQ(TempFolder::Read(journalFile), journal);
        EXPECT_EQ(TempFolder::Read(moved), NumberedRecords(0, 2));
        EXPECT_TRUE(WaitingFiles(caseFolder).empty());
    }
}

// With a database that cannot hold marks the run leaves out the mark and otherwise does the same:
// start, inserts, commit. The missing mark is no error and adds no line to the report.
TEST_F(ImporterTest, ADatabaseWithoutCommitMarksIsServedAsBefore) {
    inserts.marksRuns = false;
    TempFolder::Write(folder.File("a.txt"), NumberedRecords(0, 2));
    EXPECT_EQ(Run(), Join({kStart, FileLines(1, "a.txt", 2, 2), End(1)}));
    EXPECT_EQ(inserts.Calls(), (std::vector<std::string>{"start", "insert", "insert", "commit"}));
    EXPECT_EQ(StoredNumbers(inserts), Range(0, 2));
}

// Refuses to start a transaction.
class FailingStart : public ForwardingInserts {
public:
    using ForwardingInserts::ForwardingInserts;
    void StartTransaction() override { throw Exception("lock time-out on wait transaction"); }
};

// The transaction starts before the first file moves, so a failure here needs no undoing and the
// file is simply still in its place. The message replaces the blank line after the start line.
TEST_F(ImporterTest, AFailedStartIsReportedWithTheClosingLinesAndMovesNothing) {
    CopyFixture(folder, "later.txt", "a.txt");
    FailingStart failing(inserts);
    TSyslogImporter failingImporter(failing, report, control);
    failingImporter.Clock = importer.Clock;
    EXPECT_FALSE(failingImporter.Run(folder.Path()));
    EXPECT_EQ(Utf8Lines(report.lines),
              Join({{kStart[0], "Не удалось начать транзакцию, загрузка отменена:",
                     "lock time-out on wait transaction"},
                    End(0)}));
    EXPECT_TRUE(Exists(folder.File("a.txt")));
}

// The unfinished run is settled before the folder is listed, so the returned a.txt is found and
// loaded by the same run, as its file number 1. Nothing had been stored, so its two records appear
// once.
TEST_F(ImporterTest, AnUnfinishedRunIsUndoneBeforeTheNextOneReadsTheFolder) {
    // A run killed after it moved a.txt and stored nothing.
    const TImportMove move = LeaveMovedFile(folder);
    TImportJournal(folder.Path(), inserts.Database(), 0).RecordMove(move);
    EXPECT_TRUE(importer.Run(folder.Path()));
    EXPECT_EQ(Utf8Lines(report.lines),
              Join({{kStart[0], "Восстановлено после прерванной загрузки: 1 файлов", ""},
                    FileLines(1, "a.txt", 2, 2),
                    End(1)}));
    EXPECT_EQ(StoredNumbers(inserts), Range(0, 2));
}

// The commit survived but the rename did not, so a.txt is again in the log folder with lines that
// are already stored, and it has grown since. Device and inode show that it is the moved file, and
// the recorded size shows where its new lines begin. Records 0 to 3 belong to the old run and 4
// and 5 are new.
TEST_F(ImporterTest, ARunsFileWrittenOnAfterARenameAPowerLossUndidGivesOnlyItsNewLines) {
    struct Case {
        const char* name;
        // The run stopped after the file's second record.
        bool stopped;
        int files;
    };
    const Case cases[] = {{"the whole file read", false, 2}, {"the run stopped in it", true, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingInserts caseInserts;
        // What the run committed: a.txt's records 0-3, or 0-1.
        TempFolder stored;
        TempFolder::Write(stored.File("x.txt"), NumberedRecords(0, c.stopped ? 2 : 4));
        RecordingReport storedReport;
        ASSERT_TRUE(TSyslogImporter(caseInserts, storedReport, control).Run(stored.Path()));
        // Its rename of a.txt was lost with the power, then the syslog server wrote two more
        // records on the file.
        TempFolder caseFolder;
        std::filesystem::create_directory(caseFolder.File("processed"));
        const std::string log = caseFolder.File("a.txt");
        TempFolder::Write(log, NumberedRecords(0, 4));
        struct stat info {};
        // Taken before the two records are added, so the size written to the journal is that of
        // four records.
        ASSERT_EQ(::lstat(log.c_str(), &info), 0);
        // Appending keeps the inode, as a server that goes on writing its log would. The stream is
        // a temporary that is flushed and closed at the end of the statement, so the bytes are in
        // the file before the import starts.
        std::ofstream(log, std::ios::binary | std::ios::app) << NumberedRecords(4, 2);
        {
            TImportJournal journal(caseFolder.Path(), caseInserts.Database(), 0, NewImportRunId());
            journal.RecordMove({"a.txt", kMovedName, info.st_dev, info.st_ino, info.st_size});
            if (c.stopped) {
                // The stop is recorded as the byte where the unread part starts, here after
                // records 0 and 1, with the name its rest is to get. Records 2 and 3 then wait in
                // that rest, and 4 and 5 still form a separate piece.
                const auto offset = static_cast<std::int64_t>(NumberedRecords(0, 2).size());
                journal.RecordStop({kMovedName, offset, "a(09-12-26 090001).txt"});
            }
            journal.RecordCommitted();
        }
        RecordingReport caseReport;
        TSyslogImporter caseImporter(caseInserts, caseReport, control);
        caseImporter.Clock = importer.Clock;
        EXPECT_TRUE(caseImporter.Run(caseFolder.Path()));
        const std::vector<std::string> lines = Utf8Lines(caseReport.lines);
        ASSERT_GE(lines.size(), 2u);
        // A run that read the whole file restores two files: the moved one and the new lines. The
        // stopped run adds the unread rest as a third.
        EXPECT_EQ(lines[1], "Восстановлено после прерванной загрузки: " + std::to_string(c.files) +
                                " файлов");
        EXPECT_EQ(StoredNumbers(caseInserts), Range(0, 6));
        // The file in processed/ ends at the recorded size, so the two new records are not left in
        // it, where no import would read them.
        EXPECT_EQ(TempFolder::Read(caseFolder.File(std::string("processed/") + kMovedName)),
                  NumberedRecords(0, 4));
        EXPECT_TRUE(WaitingFiles(caseFolder).empty());
        EXPECT_FALSE(Exists(ImportJournalFileName(caseFolder.Path())));
    }
}

// With its moves gone the journal would look like that of a run that had moved nothing, and
// settling it would drop the last trace of a.txt. The importer notices a file in processed/ that
// is newer than the journal and not named by it, and then refuses the whole folder: b.txt waits
// too, although nothing is wrong with it.
TEST_F(ImporterTest, AJournalThatLostTheRecordsOfMovedFilesHoldsTheFolder) {
    // A run killed after it moved a.txt; a damaged disk then cut its journal after its head.
    TempFolder::Write(folder.File("a.txt"), NumberedRecords(0, 2));
    std::filesystem::create_directory(folder.File("processed"));
    const std::string journalFile = ImportJournalFileName(folder.Path());
    {
        TImportJournal journal(folder.Path(), inserts.Database(), 0, NewImportRunId());
        TLogFile file(folder.File("a.txt"));
        const TImportMove move{"a.txt", kMovedName, file.Device(), file.Inode(), file.Size()};
        // The journal exists before the move is made, so the moved file counts as newer than it,
        // which is what the refusal goes by. LeaveMovedFile would write the file first.
        ASSERT_TRUE(file.MoveTo(Processed(kMovedName), [&] { journal.RecordMove(move); }));
    }
    std::string text = TempFolder::Read(journalFile);
    // Erases from the first move to the end and so leaves the journal's head readable: it is
    // incomplete, not garbled.
    text.erase(text.find("move"));
    TempFolder::Write(journalFile, text);
    TempFolder::Write(folder.File("b.txt"), NumberedRecords(2, 2));

    EXPECT_FALSE(importer.Run(folder.Path()));
    EXPECT_EQ(Utf8Lines(report.lines),
              Join({{kStart[0], "", "Загрузка отменена:",
                     "Журнал загрузки \"" + journalFile +
                         "\" неполон: в папке processed есть файлы новее него, которых он не "
                         "называет; журнал оставлен как есть, файлы не тронуты",
                     "Загрузки из папки " + folder.Path() +
                         " отменяются, пока журнал не перенесён из неё в другое место",
                     "В папке processed лежат файлы новее журнала, которых он не называет: "
                     "a(09-12-26 090000).txt. Сохранены ли их строки, журнал не говорит: прежде "
                     "чем вернуть такой файл в папку лог-файлов, найдите его строки в базе "
                     "данных"},
                    End(0)}));
    EXPECT_EQ(inserts.Calls(), (std::vector<std::string>{"start", "rollback"}));
    EXPECT_EQ(TempFolder::Read(journalFile), text);
    EXPECT_EQ(TempFolder::Read(Processed(kMovedName)), NumberedRecords(0, 2));
    EXPECT_EQ(WaitingFiles(folder), std::vector<std::string>{"b.txt"});
}

// Cuts the file `fileName` to `size` bytes (when given) at the first record stored, as another
// program may cut a file that the import reads.
class CutAtTheFirstInsert : public ForwardingInserts {
public:
    CutAtTheFirstInsert(TImportInsertSink& target, std::string fileName,
                        std::optional<std::size_t> size)
        : ForwardingInserts(target), m_fileName(std::move(fileName)), m_size(size) {}
    // Cuts the file before the record is passed on. The exchange gives the old flag and sets it in
    // one step, so later records do not cut again; without a size the flag is not touched at all.
    void Insert(const TImportValues& values) override {
        if (m_size && !std::exchange(m_cut, true)) {
            std::filesystem::resize_file(m_fileName, *m_size);
        }
        m_target.Insert(values);
    }

private:
    std::string m_fileName;
    std::optional<std::size_t> m_size;
    bool m_cut = false;
};

// Lines read before the cut are kept, and the shortage is reported in bytes, since the number of
// lines lost is unknown. The run still commits, moves the file and succeeds.
TEST_F(ImporterTest, AFileCutWhileItIsReadIsReportedWithTheBytesNotRead) {
    // The line feed reads ahead of the inserts a few batches of 256 lines, through a buffer of
    // 64 KiB: a cut at the first insert, after 12 batches, comes where it has not read yet.
    constexpr int kLines = 16 * 256;
    constexpr int kKept = 12 * 256;
    const std::string text = NumberedRecords(0, kLines);
    const std::size_t kept = NumberedRecords(0, kKept).size();
    struct Case {
        const char* name;
        std::string contents;
        // The file's size after the cut; nullopt: it is not cut.
        std::optional<std::size_t> cut;
        int read;
        int loaded;
    };
    const Case cases[] = {
        {"read whole", text, std::nullopt, kLines, kLines},
        {"read whole, its last line without its end", text.substr(0, text.size() - 2), std::nullopt,
         kLines, kLines},
        {"cut at a line's end", text, kept, kKept, kKept},
        // The rest of the cut line is no record.
        {"cut inside a line", text, kept + 30, kKept + 1, kKept},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder caseFolder;
        TempFolder::Write(caseFolder.File("a.txt"), c.contents);
        RecordingInserts stored;
        // The path is the one in processed/, because the file has already been moved when its
        // first record is inserted.
        CutAtTheFirstInsert cutting(stored, caseFolder.File("processed/a(10-12-26 101500).txt"),
                                    c.cut);
        RecordingReport caseReport;
        TSyslogImporter caseImporter(cutting, caseReport, control);
        caseImporter.Clock = importer.Clock;
        EXPECT_TRUE(caseImporter.Run(caseFolder.Path()));
        std::vector<std::string> file = {"Загружается файл № 1 a.txt",
                                         "Обработано " + std::to_string(c.read) + " строк",
                                         "Загружено " + std::to_string(c.loaded) + " строк"};
        // The bytes not read are the size at the start less the size after the cut. The 30 bytes
        // of the cut line were read, so they are not among them.
        if (c.cut) {
            file.push_back("Файл a.txt стал короче, пока читался: не прочитано " +
                           std::to_string(text.size() - *c.cut) + " байт");
        }
        file.insert(file.end(), {"Окончание загрузки файла a.txt 10.12.2026 10:15:00", ""});
        EXPECT_EQ(Utf8Lines(caseReport.lines), Join({kStart, file, End(1)}));
        EXPECT_EQ(StoredNumbers(stored), Range(0, c.loaded));
    }
}

// The line has no termsent and is refused for that. It is 1028 characters long, and the report
// shows the first 500 and one byte for the omission sign. Index 4 follows the two start lines, the
// file's first line and the error's heading. The raw report is compared because that byte belongs
// to the program's code page.
TEST_F(ImporterTest, ARefusedLineIsShownCutToFiveHundredCharacters) {
    const std::string longLine = "[bad stamp] conn_close rule=" + std::string(1000, 'x');
    TempFolder::Write(folder.File("a.txt"), longLine + "\n");
    std::vector<std::string> lines = Run();
    ASSERT_GE(report.lines.size(), 5u);
    EXPECT_EQ(report.lines[4], longLine.substr(0, 500) + "\x85");
}

// A file that cannot be opened is reported with the system's reason and skipped before it gets a
// number, so b.txt is file 1. The permissions are set while the test may still change them; the
// run itself then goes without root's rights, which would open a.txt regardless.
TEST_F(ImporterTest, AFileThatCannotBeOpenedStaysAndTheOthersLoad) {
    TempFolder::Write(folder.File("a.txt"), NumberedRecords(0, 2));
    TempFolder::Write(folder.File("b.txt"), NumberedRecords(2, 2));
    std::filesystem::permissions(folder.File("a.txt"), std::filesystem::perms::none);
    std::filesystem::permissions(folder.Path(), std::filesystem::perms::all);
    RunWithoutPrivileges([&] {
        std::vector<std::string> lines = Run();
        EXPECT_EQ(lines, Join({kStart,
                               {"Файл a.txt не удалось открыть: " +
                                    std::string(std::strerror(EACCES)) + ", файл оставлен в папке",
                                ""},
                               FileLines(1, "b.txt", 2, 2),
                               End(1)}));
        EXPECT_EQ(StoredNumbers(inserts), Range(2, 2));
        EXPECT_EQ(WaitingFiles(folder), std::vector<std::string>{"a.txt"});
    });
}
