// The metadata cache file: its exact bytes, reading back what was written, foreign and
// damaged files, validation against the server after tables or repository rows change,
// and the file kept by a database that opens and closes with the cache options set.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "dbclient/pDVXDataInfo.h"
#include "platform/core/Streams.h"
#include "tests/dbclient/DatabaseTestSupport.h"
#include "tests/support/TempDatabase.h"

using namespace std::string_literals;

namespace {

// Binary mode keeps the CR LF pairs and zero bytes as they are. A file that cannot be opened reads
// as an empty string.
std::string ReadBytes(const std::string& fileName) {
    std::ifstream in(fileName, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::string& fileName, const std::string& bytes) {
    // The unnamed stream is closed at the end of this statement, so the bytes are in the file
    // before the caller reads it.
    std::ofstream(fileName, std::ios::binary | std::ios::trunc) << bytes;
}

// Everything an info holds, one line per column, for comparing caches.
std::string Describe(const TpDVXTableInfo& info) {
    // PrimaryKeyText gives the stored text as it is, so a key that was not read yet shows up as
    // deferred and is not fetched by the comparison.
    std::string text = info.DBName() + "|" + info.TableName() + "|" +
                       std::to_string(info.FormatVersion()) + "|" +
                       std::to_string(info.RepositoryVersion()) + "|" + info.PrimaryKeyText();
    for (int i = 0; i < info.FieldCount(); ++i) {
        const TpDVXFieldInfo& f = info.FieldInfos(i);
        // The six marks print as 0 or 1, in the order in which the file stores them. Column ID of
        // FillTwoTableCache starts with "ID|011110|300|".
        text += "\n" + info.FieldNames(i) + "|" + std::to_string(f.Computed()) +
                std::to_string(f.UsableInWhere()) + std::to_string(f.DefaultIsEmptyString()) +
                std::to_string(f.InRepository()) + std::to_string(f.Visible()) +
                std::to_string(f.Triggered()) + "|" + std::to_string(f.DisplayWidth()) + "|" +
                f.DefaultValue() + "|" + f.DomainName() + "|" + f.DisplayLabel() + "|" +
                f.EditFormat() + "|" + f.DisplayFormat() + "|" + f.OtherInfo().Text();
    }
    return text;
}

std::vector<std::string> DescribeCache() {
    std::vector<std::string> cache;
    // Goes by index, so two descriptions are equal only if the order of the entries is equal too.
    for (int i = 0; i < TableInfoCollect().Count(); ++i) {
        cache.push_back(TableInfoCollect().Keys(i) + "=" + Describe(TableInfoCollect().Items(i)));
    }
    return cache;
}

std::vector<std::string> CachedKeys() {
    std::vector<std::string> keys;
    for (int i = 0; i < TableInfoCollect().Count(); ++i) {
        keys.push_back(TableInfoCollect().Keys(i));
    }
    return keys;
}

// Two tables of database "db1": A without columns and its key not read yet; B with one
// column that has every kind of value.
void FillTwoTableCache() {
    auto a = std::make_unique<TpDVXTableInfo>("db1", "A");
    a->SetFormatVersion(1);
    auto b = std::make_unique<TpDVXTableInfo>("db1", "B");
    // The numbers differ from those of A (format 2 against 1, repository 7 against 0), so values
    // written in the wrong place change the bytes.
    b->SetFormatVersion(2);
    b->SetRepositoryVersion(7);
    b->SetPrimaryKeyText("ID");
    TpDVXFieldInfo& id = b->AddField("ID");
    // Computed and Triggered are not set. The marks in the file are therefore 0 1 1 1 1 0.
    id.SetUsableInWhere(true);
    id.SetDefaultIsEmptyString(true);
    id.SetInRepository(true);
    id.SetVisible(true);
    // 300 does not fit in one byte, so the byte order shows: 0x2C is 44 and 0x01 counts 256.
    id.SetDisplayWidth(300);
    id.SetDomainName("RDB$1");
    id.SetDisplayLabel("Id");
    id.SetEditFormat("0");
    id.SetDisplayFormat("#");
    id.OtherInfo().Add("X=1");
    id.OtherInfo().Add("Y=2");
    // B goes in before A, yet the file and the indexes have A first: entries are ordered by key,
    // not by time of adding. The collection takes ownership of both infos.
    TableInfoCollect().Add("B", std::move(b));
    TableInfoCollect().Add("A", std::move(a));
}

// Seven letters, then version 3 and the table count 2, as four-byte numbers with the low byte
// first. Each text has its length in front. A table is its key, database, name, format version,
// repository version, primary key and column count, followed by its columns. The s suffix keeps
// the zero bytes, which would otherwise end the string. The edit format "0" stands in a literal of
// its own because directly after \0 it would be read as part of the octal escape.
const std::string kTwoTableFile = "DVX$MCF"
                                  "\3\0\0\0"
                                  "\2\0\0\0"
                                  // A
                                  "\1\0\0\0A"
                                  "\3\0\0\0db1"
                                  "\1\0\0\0A"
                                  "\1\0\0\0"
                                  "\0\0\0\0"
                                  "\x0D\0\0\0@DVX_DEFERRED"
                                  "\0\0\0\0"
                                  // B
                                  "\1\0\0\0B"
                                  "\3\0\0\0db1"
                                  "\1\0\0\0B"
                                  "\2\0\0\0"
                                  "\7\0\0\0"
                                  "\2\0\0\0ID"
                                  "\1\0\0\0"
                                  // its column ID
                                  "\2\0\0\0ID"
                                  "\0\1\1\1\1\0"
                                  "\x2C\1\0\0"
                                  "\0\0\0\0"
                                  "\5\0\0\0RDB$1"
                                  "\2\0\0\0Id"
                                  "\1\0\0\0"
                                  "0"
                                  "\1\0\0\0#"
                                  "\x08\0\0\0X=1\r\nY=2"s;

// The collection is shared by the whole process, so every test starts from an empty cache and
// leaves an empty one.
class CacheFileTest : public ::testing::Test {
protected:
    CacheFileTest() { TableInfoCollect().ClearCache(); }
    ~CacheFileTest() override { TableInfoCollect().ClearCache(); }

    std::string FileName(const std::string& name = "schema.mcf") const {
        return m_folder.File(name);
    }

    TempFolder m_folder;
};

TEST_F(CacheFileTest, TheBytesOfATwoTableCache) {
    FillTwoTableCache();
    // Taken before the save, so that the cache read back is compared with the original and not
    // with the file.
    const std::vector<std::string> written = DescribeCache();
    TableInfoCollect().SaveToFile(FileName());
    EXPECT_EQ(ReadBytes(FileName()), kTwoTableFile);

    // Read back, the file gives the same cache; its infos know no database yet.
    TableInfoCollect().ClearCache();
    TableInfoCollect().LoadFromFile(FileName());
    EXPECT_EQ(DescribeCache(), written);
    // The file holds only the database's name. The info is tied to a database component later,
    // when GetTableInfo is called with one.
    EXPECT_EQ(TableInfoCollect().Items(0).Transaction().DefaultDatabase(), nullptr);
    // Index 1 is B. Its other info is stored as one text of 8 bytes, "X=1", CR LF, "Y=2", and must
    // split into two lines again.
    EXPECT_EQ(TableInfoCollect().Items(1).FieldInfos(0).OtherInfo().Count(), 2);
}

TEST_F(CacheFileTest, FilesOfAnotherKindLeaveTheCacheEmpty) {
    struct Case {
        const char* what;
        std::string bytes;
    };
    std::string version2 = kTwoTableFile;
    // The seven letters take offsets 0 to 6, so offset 7 is the low byte of the version.
    version2[7] = '\2';
    std::string version4 = kTwoTableFile;
    version4[7] = '\4';
    std::string magic = kTwoTableFile;
    // Changes the last letter, so a comparison of only the first six would accept the file.
    magic[6] = 'G';
    const Case cases[] = {
        {"older version", version2},
        {"newer version", version4},
        {"another magic", magic},
        {"text", "not a cache file at all"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Filled again for each case: a count of 0 then shows that loading emptied the cache, and
        // not that it was empty before.
        FillTwoTableCache();
        WriteBytes(FileName(), c.bytes);
        TableInfoCollect().LoadFromFile(FileName());
        // A file of another kind raises nothing, but what was cached is gone. A damaged file of
        // the right kind does the opposite: it raises and keeps the cache.
        EXPECT_EQ(TableInfoCollect().Count(), 0);
    }

    FillTwoTableCache();
    // A missing file is no error either, and here both tables stay.
    TableInfoCollect().LoadFromFile(FileName("missing.mcf"));
    EXPECT_EQ(TableInfoCollect().Count(), 2);
}

TEST_F(CacheFileTest, DamagedFilesRaiseAndLeaveTheCacheAsItWas) {
    auto sentinel = std::make_unique<TpDVXTableInfo>("db2", "KEPT");
    // The address is kept because the collection takes the info over. Comparing it later shows
    // that the very same object stayed, not an equal copy.
    TpDVXTableInfo* kept = sentinel.get();
    TableInfoCollect().Add("KEPT", std::move(sentinel));
    auto expectRefused = [&](const std::string& bytes) {
        WriteBytes(FileName(), bytes);
        EXPECT_THROW(TableInfoCollect().LoadFromFile(FileName()), EReadError);
        // ASSERT leaves the lambda here, so Items(0) is not asked of an empty cache. It does not
        // leave the test: the next case still runs.
        ASSERT_EQ(TableInfoCollect().Count(), 1);
        EXPECT_EQ(&TableInfoCollect().Items(0), kept);
    };
    // Cut anywhere, the file is refused.
    for (std::size_t size = 0; size < kTwoTableFile.size(); ++size) {
        // Sizes run from 0, an empty file, to 152, one byte short of the whole 153. Even a file
        // cut within the seven letters counts as damaged, not as one of another kind.
        SCOPED_TRACE("cut at " + std::to_string(size));
        expectRefused(kTwoTableFile.substr(0, size));
    }
    // Counts and lengths that the file cannot hold, and marks that are no marks.
    struct Case {
        const char* what;
        std::size_t offset;
        std::string bytes;
    };
    // Header 11, table count 4, then A: key 5, database 7, name 5, two versions of 4 each, primary
    // key 17 and column count 4. B starts at 61.
    const std::size_t tableB = 11 + 4 + 5 + 7 + 5 + 4 + 4 + 17 + 4;
    // B's key 5, database 7, name 5, two versions of 4 each, primary key 6 and column count 4
    // bring the first column to 96. A change to kTwoTableFile must be followed in both sums.
    const std::size_t columnOfB = tableB + 5 + 7 + 5 + 4 + 4 + 6 + 4;
    // Values with zero bytes need the s suffix, or they would be cut at the first zero. A key
    // length of 2 takes "A" and the following 3 as the key. The next length is then read one byte
    // late, as 0, 0, 0, 'd', which is 0x64000000 and far more than the file holds. The mark sits
    // at 102, after the column name's length and two letters.
    const Case cases[] = {
        {"huge table count", 11, "\xFF\xFF\xFF\x7F"},
        {"negative table count", 11, "\xFF\xFF\xFF\xFF"},
        {"huge key length", 15, "\xFF\xFF\xFF\x7F"},
        {"one byte too long a key", 15, "\x02\0\0\0"s},
        {"huge column count", columnOfB - 4, "\0\0\0\x10"s},
        {"huge column name", columnOfB, "\0\0\0\x40"s},
        {"negative other info length", kTwoTableFile.size() - 12, "\xFE\xFF\xFF\xFF"},
        {"a mark of 2", columnOfB + 6, "\2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes = kTwoTableFile;
        // As many bytes are replaced as are put in, so the file keeps its length and only the
        // value is wrong.
        bytes.replace(c.offset, c.bytes.size(), c.bytes);
        expectRefused(bytes);
    }
}

TEST_F(CacheFileTest, SavingReplacesTheFileWhole) {
    // Counts files and folders alike, so a temporary file left behind by a save would show.
    auto filesInFolder = [this] {
        return std::distance(std::filesystem::directory_iterator(m_folder.Path()),
                             std::filesystem::directory_iterator());
    };
    WriteBytes(FileName(), "old contents");
    FillTwoTableCache();
    TableInfoCollect().SaveToFile(FileName());
    EXPECT_EQ(ReadBytes(FileName()), kTwoTableFile);
    EXPECT_EQ(filesInFolder(), 1);
    // A name that cannot take the file (a folder has it) is no error, and leaves nothing.
    std::filesystem::create_directory(FileName("taken"));
    EXPECT_NO_THROW(TableInfoCollect().SaveToFile(FileName("taken")));
    EXPECT_TRUE(std::filesystem::is_directory(FileName("taken")));
    // The saved file and the folder "taken"; the failed save added nothing.
    EXPECT_EQ(filesInFolder(), 2);
    // A missing parent folder is treated the same way: the save gives up without raising.
    EXPECT_NO_THROW(TableInfoCollect().SaveToFile(FileName("no/such/folder.mcf")));
}

// A database of its own with some tables, and optionally the repository.
class CacheValidationTest : public CacheFileTest {
protected:
    CacheValidationTest() {
        UseTestParams(db, file.Path());
        db.SetSynchronizeTime(false);
        db.Open();
    }

    // Runs in a transaction of its own and commits, so that the change is visible to the
    // transactions that read or validate the cache afterwards.
    void Execute(const std::string& sql) {
        TDVXTransaction writer;
        writer.SetDefaultDatabase(&db);
        writer.StartTransaction();
        ExecuteImmediate(writer, sql);
        writer.Commit();
    }

    // Tables T1 .. Tn, each with a key, cached.
    void CreateAndCacheTables(int count) {
        for (int i = 1; i <= count; ++i) {
            Execute("CREATE TABLE T" + std::to_string(i) + " (ID INTEGER NOT NULL PRIMARY KEY)");
        }
        for (int i = 1; i <= count; ++i) {
            // Called for its effect: the info that is read stays in the collection.
            TableInfoCollect().GetTableInfo(&db, "T" + std::to_string(i));
        }
    }

    // The repository, before anything asks whether it exists, with a row per table named.
    void CreateRepository(const std::vector<std::string>& tables) {
        // EXTRA and MORE have no property of their own in a field info. They come back as the two
        // lines of OtherInfo.
        Execute("CREATE TABLE DVX$FIELDS_INFO (TABLE_NAME VARCHAR(31), FIELD_NAME VARCHAR(31), "
                "DISPLAY_LABEL VARCHAR(50), DISPLAY_WIDTH INTEGER DEFAULT 0, "
                "DISPLAY_FORMAT VARCHAR(30), EDIT_FORMAT VARCHAR(30), TRIGGERED SMALLINT, "
                "VISIBLE SMALLINT, DVX$VERSION INTEGER, EXTRA VARCHAR(10), MORE VARCHAR(10))");
        // Versions count up from 1 in the order of the names given, so each table's row has a
        // different one.
        int version = 0;
        for (const std::string& table : tables) {
            Execute("INSERT INTO DVX$FIELDS_INFO (TABLE_NAME, FIELD_NAME, DISPLAY_LABEL, "
                    "DISPLAY_WIDTH, DISPLAY_FORMAT, EDIT_FORMAT, TRIGGERED, VISIBLE, DVX$VERSION, "
                    "EXTRA, MORE) VALUES ('" +
                    table + "', 'ID', 'Key of " + table + "', 12, '0.00', '0', 1, 1, " +
                    std::to_string(++version) + ", 'e', 'm')");
        }
    }

    // Saves the cache, empties it, and reads the file back: the state a new session starts in.
    void ThroughTheFile() {
        // The infos read back carry a database name but no component, so validation has to match
        // them by name.
        TableInfoCollect().SaveToFile(FileName());
        TableInfoCollect().ClearCache();
        TableInfoCollect().LoadFromFile(FileName());
    }

    // Sorted as text, as the cache orders its keys: Names(1, 12, {2, 3}) gives T1, T10, T11, T12,
    // T4 and on to T9.
    static std::vector<std::string> Names(int from, int to, const std::vector<int>& except = {}) {
        std::vector<std::string> names;
        for (int i = from; i <= to; ++i) {
            if (std::find(except.begin(), except.end(), i) == except.end()) {
                names.push_back("T" + std::to_string(i));
            }
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    // Declared before the database, so the database is destroyed first and the file is no longer
    // in use when it goes.
    TempDatabase file;
    TpDVXDatabase db;
};

TEST_F(CacheValidationTest, ReadBackTheCacheIsWhatTheServerGave) {
    CreateRepository({"META"});
    Execute("CREATE DOMAIN D_FLAG AS SMALLINT DEFAULT 1");
    Execute("CREATE TABLE META (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20) DEFAULT '', "
            "FLAG D_FLAG, TOTAL COMPUTED BY (ID * 2), MEMO BLOB SUB_TYPE TEXT)");
    Execute("CREATE PROCEDURE META_PROC RETURNS (A INTEGER) AS BEGIN A = 1; SUSPEND; END");
    // Asking for the key makes it be read. The procedure below is not asked, so the file holds one
    // key that is known and one still deferred.
    TableInfoCollect().GetTableInfo(&db, "META").GetPrimaryKeyFields();
    TableInfoCollect().GetTableInfo(&db, "META_PROC");
    // Nothing named ALIAS is created in this test, yet the lookup leaves an entry, which makes
    // three.
    TableInfoCollect().GetTableInfo(&db, "ALIAS");
    const std::vector<std::string> fromServer = DescribeCache();
    ASSERT_EQ(fromServer.size(), 3u);
    // The keys are ordered ALIAS, META, META_PROC, so index 1 is META and its first column is ID.
    EXPECT_EQ(TableInfoCollect().Items(1).FieldInfos(0).OtherInfo().Count(), 2);

    ThroughTheFile();
    EXPECT_EQ(DescribeCache(), fromServer);
    // A read-back info serves the database without reading it again, and reads what it
    // had not read yet through the database it now meets.
    TpDVXTableInfo& procedure = TableInfoCollect().GetTableInfo(&db, "META_PROC");
    EXPECT_EQ(procedure.Transaction().DefaultDatabase(), &db);
    // Meeting the database does not fetch the key yet; the next line does, and a procedure has
    // none.
    EXPECT_EQ(procedure.PrimaryKeyText(), kPrimaryKeyDeferred);
    EXPECT_EQ(procedure.GetPrimaryKeyFields(), "");
    EXPECT_EQ(TableInfoCollect().Count(), 3);
}

TEST_F(CacheValidationTest, AChangedTableIsDroppedAndTheOthersKept) {
    // Up to 10 tables each is asked about; more are checked with two bulk queries.
    for (int count : {3, 12}) {
        SCOPED_TRACE(count);
        // Each round gets a new database, because the tables of the round before would make the
        // CREATE statements fail.
        TempDatabase ownFile;
        db.Close();
        UseTestParams(db, ownFile.Path());
        db.Open();
        // Infos of the previous round describe tables of another file and must not be mistaken for
        // those created now.
        TableInfoCollect().ClearCache();
        CreateAndCacheTables(count);
        ThroughTheFile();
        Execute("ALTER TABLE T2 ADD EXTRA INTEGER");
        Execute("DROP TABLE T3");
        // T2 has another format version on the server than in the cache, and T3 is not found there
        // at all.
        TableInfoCollect().ValidateCache(&db);
        EXPECT_EQ(CachedKeys(), Names(1, count, {2, 3}));
        // What is kept now works through this database.
        TpDVXTableInfo& kept = TableInfoCollect().GetTableInfo(&db, "T1");
        // Validation keeps the info as it was loaded, and the lookup with a database ties it to
        // that database.
        EXPECT_EQ(kept.Transaction().DefaultDatabase(), &db);
        EXPECT_EQ(kept.GetPrimaryKeyFields(), "ID");
        // A dropped table is read again when asked.
        EXPECT_EQ(TableInfoCollect().GetTableInfo(&db, "T2").FieldCount(), 2);
        // The temporary file is destroyed at the end of the round while db lives on, so db lets go
        // of it first.
        db.Close();
    }
}

TEST_F(CacheValidationTest, AChangedRepositoryRowDropsItsTable) {
    for (int count : {3, 12}) {
        SCOPED_TRACE(count);
        TempDatabase ownFile;
        db.Close();
        UseTestParams(db, ownFile.Path());
        db.Open();
        TableInfoCollect().ClearCache();
        // T1 has no repository row.
        CreateRepository(Names(2, count));
        // The tables are read after the repository exists, so that their infos carry its versions.
        CreateAndCacheTables(count);
        ThroughTheFile();
        // The rows were given versions 1 to 11 at most, so 100 differs from whatever T2 was cached
        // with. The table itself is not altered: only the repository version can give the change
        // away.
        Execute("UPDATE DVX$FIELDS_INFO SET DISPLAY_LABEL = 'New', DVX$VERSION = 100 "
                "WHERE TABLE_NAME = 'T2'");
        TableInfoCollect().ValidateCache(&db);
        // Asked one by one, a table without repository rows stays; the bulk check, which
        // finds no versions for it, drops it.
        EXPECT_EQ(CachedKeys(), count > 10 ? Names(1, count, {1, 2}) : Names(1, count, {2}));
        // T2 is no longer cached, so this reads it again. An info kept by mistake would still say
        // "Key of T2".
        EXPECT_EQ(TableInfoCollect().GetFieldInfo(&db, "T2", "ID")->DisplayLabel(), "New");
        db.Close();
    }
}

TEST_F(CacheValidationTest, OnlyThisDatabasesInfosStay) {
    for (int count : {2, 12}) {
        SCOPED_TRACE(count);
        TempDatabase ownFile;
        db.Close();
        UseTestParams(db, ownFile.Path());
        db.Open();
        TableInfoCollect().ClearCache();
        CreateAndCacheTables(count);
        // Another database's T1, whose version happens to be that of ours.
        auto foreign = std::make_unique<TpDVXTableInfo>("elsewhere", "T1");
        // With equal versions only the database name tells the two apart.
        foreign->SetFormatVersion(TableInfoCollect().GetTableInfo(&db, "T1").FormatVersion());
        // Added under the key that our T1 already has. After validation T1 must be there once, and
        // the loop below checks that it is ours.
        TableInfoCollect().Add("T1", std::move(foreign));
        TableInfoCollect().ValidateCache(&db);
        EXPECT_EQ(CachedKeys(), Names(1, count));
        for (int i = 0; i < TableInfoCollect().Count(); ++i) {
            EXPECT_EQ(TableInfoCollect().Items(i).DBName(), db.DBName());
        }
        db.Close();
    }
}

TEST_F(CacheValidationTest, TheCallbackAloneDecides) {
    CreateAndCacheTables(3);
    ThroughTheFile();
    Execute("ALTER TABLE T1 ADD EXTRA INTEGER");
    std::vector<std::string> asked;
    TableInfoCollect().ValidateCache(&db, [&](const std::string& name, bool& accept) {
        // The answer starts as no: a callback that leaves accept alone drops the table.
        EXPECT_FALSE(accept);
        asked.push_back(name);
        // True for T1 and T2, so T3 goes although nothing about it changed on the server.
        accept = name != "T3";
    });
    // Tables are asked about from the last key to the first, so dropping one does not move those
    // still to come. The parentheses keep the commas of the list from splitting the macro's
    // arguments.
    EXPECT_EQ(asked, (std::vector<std::string>{"T3", "T2", "T1"}));
    EXPECT_EQ(CachedKeys(), Names(1, 2));
    // The server's T1 has two columns by now. The accepted info still has one, which shows that it
    // was neither compared nor read again.
    EXPECT_EQ(TableInfoCollect().GetTableInfo(&db, "T1").FieldCount(), 1);
}

// A second database component on the same file, with the cache options set.
class CacheHooksTest : public CacheValidationTest {
protected:
    // Left closed: the options act at open and close, so each test sets its own before it opens
    // this database.
    CacheHooksTest() {
        UseTestParams(other, file.Path());
        other.SetSynchronizeTime(false);
        other.CacheSchemaOptions().SetLocalCacheFile(FileName());
    }

    TpDVXDatabase other;
};

TEST_F(CacheHooksTest, TheFileIsWrittenAtCloseAndReadAtOpen) {
    CreateAndCacheTables(2);
    other.CacheSchemaOptions().SetAutoSaveToFile(true);
    other.Open();
    other.Close();
    ASSERT_TRUE(std::filesystem::exists(FileName()));
    // Closing writes the file but leaves the cache filled, so this is also what the file holds.
    const std::vector<std::string> saved = DescribeCache();

    TableInfoCollect().ClearCache();
    // Done after the file was written, so the file's T2 is out of date at the next open.
    Execute("ALTER TABLE T2 ADD EXTRA INTEGER");
    // With saving off, the close further down cannot rewrite the file with what the callback
    // accepted.
    other.CacheSchemaOptions().SetAutoSaveToFile(false);
    other.CacheSchemaOptions().SetAutoLoadFromFile(true);
    std::vector<std::string> asked;
    other.OnAcceptCacheSchema = [&](const std::string& name, bool& accept) {
        asked.push_back(name);
        accept = true;
    };
    other.Open();
    EXPECT_EQ(asked, (std::vector<std::string>{"T2", "T1"}));
    // The outdated T2 was accepted, so it is in the cache as it was saved.
    EXPECT_EQ(DescribeCache(), saved);
    other.Close();

    // Without the callback the changed table goes, and the file is written back at once.
    other.OnAcceptCacheSchema = nullptr;
    other.Open();
    EXPECT_EQ(CachedKeys(), (std::vector<std::string>{"T1"}));
    // The cache is emptied and filled from the file by hand, to show that the file itself has lost
    // T2 while the database is still open and saving at close is off.
    TableInfoCollect().ClearCache();
    TableInfoCollect().LoadFromFile(FileName());
    EXPECT_EQ(CachedKeys(), (std::vector<std::string>{"T1"}));
}

TEST_F(CacheHooksTest, ADamagedFileAtOpenIsReplaced) {
    CreateAndCacheTables(1);
    const std::vector<std::string> before = DescribeCache();
    // The first 40 bytes end after A's two versions, before its primary key text: the header is
    // valid and the reading fails inside a table.
    WriteBytes(FileName(), kTwoTableFile.substr(0, 40));
    other.CacheSchemaOptions().SetAutoLoadFromFile(true);
    EXPECT_NO_THROW(other.Open());
    EXPECT_TRUE(other.Connected());
    // The failed load left the cache as it was, and the unchanged T1 then passed validation.
    EXPECT_EQ(DescribeCache(), before);
    TableInfoCollect().ClearCache();
    // Loads without an error now: the cut file was replaced at open by the cache that was kept.
    EXPECT_NO_THROW(TableInfoCollect().LoadFromFile(FileName()));
    EXPECT_EQ(CachedKeys(), (std::vector<std::string>{"T1"}));
}

TEST_F(CacheHooksTest, AFailedValidationAtOpenDropsTheCacheAndKeepsTheFile) {
    CreateAndCacheTables(2);
    TableInfoCollect().SaveToFile(FileName());
    const std::string file = ReadBytes(FileName());
    other.CacheSchemaOptions().SetAutoLoadFromFile(true);
    // Raised at the first table asked about, so no entry has been decided on.
    other.OnAcceptCacheSchema = [](const std::string&, bool&) { throw Exception("cannot decide"); };
    EXPECT_NO_THROW(other.Open());
    EXPECT_TRUE(other.Connected());
    // Entries that could not be checked are not kept, and the failure does not stop the database
    // from opening.
    EXPECT_EQ(TableInfoCollect().Count(), 0);
    // Unlike after a damaged file, nothing is written back: the emptied cache must not overwrite a
    // file that can still be read.
    EXPECT_EQ(ReadBytes(FileName()), file);
}

} // namespace
