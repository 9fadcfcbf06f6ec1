// Blob streams and blob values on an embedded database: segmented reading and writing,
// reverting, positions, text blobs through parameters and columns, streams, copies, and
// the failures a blob write can meet.
#include "dbclient/DVXMiscellaneous.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

#include "dbclient/DVXDatabase.h"
#include "dbclient/IB_Intf.h"
#include "dbclient/dvx.h"
#include "dbclient/pDVXQuery.h"
#include "tests/dbclient/DatabaseTestSupport.h"
#include "tests/support/ErrorChecks.h"
#include "tests/support/TempDatabase.h"

namespace {

// Bytes of every value 0..255 over and over, so that a shifted or dropped segment shows.
std::string Pattern(std::size_t size, int seed = 0) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        // 7 and 256 share no factor, so 256 steps pass through every byte value once before
        // repeating. Seed 0 begins 0, 7, 14 and seed 3 begins 3, 10, 17. Zero bytes occur too, so
        // the data must be handled by length.
        bytes[i] = static_cast<char>((i * 7 + static_cast<std::size_t>(seed)) % 256);
    }
    return bytes;
}

// Counters and saved functions are globals because the replacements are plain function pointers
// and cannot carry state of their own.
int putSegments = 0;
int getSegments = 0;
int createdBlobs = 0;
decltype(ClientApi::isc_put_segment) realPut = nullptr;
decltype(ClientApi::isc_get_segment) realGet = nullptr;
decltype(ClientApi::isc_create_blob2) realCreate = nullptr;

ISC_STATUS CountedPut(ISC_STATUS* status, isc_blob_handle* blob, unsigned short length,
                      const ISC_SCHAR* data) {
    // Counted before the call, so failed calls count as well.
    ++putSegments;
    return realPut(status, blob, length, data);
}
ISC_STATUS CountedGet(ISC_STATUS* status, isc_blob_handle* blob, unsigned short* got,
                      unsigned short length, ISC_SCHAR* data) {
    ++getSegments;
    return realGet(status, blob, got, length, data);
}
ISC_STATUS CountedCreate(ISC_STATUS* status, isc_db_handle* db, isc_tr_handle* tr,
                         isc_blob_handle* blob, ISC_QUAD* id, short length, const ISC_SCHAR* bpb) {
    ++createdBlobs;
    return realCreate(status, db, tr, blob, id, length, bpb);
}
// Fails without touching the blob or the server, so a write error can be produced at will.
ISC_STATUS FailedPut(ISC_STATUS* status, isc_blob_handle*, unsigned short, const ISC_SCHAR*) {
    return FailStatus(status, isc_io_error);
}

// Counts the segment and blob-creating calls while alive.
class BlobCallCounter {
public:
    // The members below are initialised before this body runs, so the replacements are already
    // installed when the originals are saved, and no client call may come in between. Counters
    // must not overlap: a second one would save CountedPut as the original, and CountedPut would
    // then call itself without end.
    BlobCallCounter() {
        putSegments = getSegments = createdBlobs = 0;
        realPut = m_put.Original();
        realGet = m_get.Original();
        realCreate = m_create.Original();
    }

private:
    // Each member puts its entry point back when the counter is destroyed, so counting ends with
    // the scope.
    ReplaceEntryPoint<decltype(ClientApi::isc_put_segment)> m_put{ClientApi::isc_put_segment,
                                                                  &CountedPut};
    ReplaceEntryPoint<decltype(ClientApi::isc_get_segment)> m_get{ClientApi::isc_get_segment,
                                                                  &CountedGet};
    ReplaceEntryPoint<decltype(ClientApi::isc_create_blob2)> m_create{ClientApi::isc_create_blob2,
                                                                      &CountedCreate};
};

// A database with the table DOCS (a text blob, a binary blob and a blob of the
// user-defined subtype -5) and an active transaction.
class BlobTest : public ::testing::Test {
protected:
    BlobTest() {
        db.SetName("db");
        UseTestParams(db, file.Path());
        // The default transaction is what the queries in these tests run in, since they are given
        // a database and no transaction.
        db.SetDefaultTransaction(&tr);
        db.Open();
        tr.StartTransaction();
        ExecuteImmediate(tr, "create table DOCS (ID integer, BODY blob sub_type text, "
                             "DATA blob sub_type 0, CODED blob sub_type -5, NOTE varchar(20))");
        // The new table can be used just after its creation is committed, so the tests get a
        // second transaction of their own.
        tr.Commit();
        tr.StartTransaction();
    }

    // Stores a blob identifier as the row ID's column.
    void InsertBlob(int id, const char* column, const ISC_QUAD& blob) {
        // The column name goes into the text because a parameter cannot stand for a name. The blob
        // must have been created in the transaction that is active now, as its identifier is
        // temporary until a row holds it.
        TpDVXQuery insert;
        insert.SetDatabase(&db);
        insert.SQL().SetText(std::string("insert into DOCS (ID, ") + column +
                             ") values (:id, :blob)");
        insert.Prepare();
        insert.ParamByName("id").SetAsInteger(id);
        insert.ParamByName("blob").SetAsQuad(blob);
        insert.ExecQuery();
    }

    // The column of row `id`, fetched by `select` (left open on that row).
    TDVXXSQLVAR& Fetch(TpDVXQuery& select, int id, const char* column) {
        // Closing first lets a test pass the same query again for another row. The returned
        // reference belongs to the query, so it should not be used after the query is closed or
        // given new text.
        select.Close();
        select.SetDatabase(&db);
        select.SQL().SetText(std::string("select ") + column +
                             " from DOCS where ID = " + std::to_string(id));
        // Executing already stands on the first row, so the field can be read without a FetchNext.
        select.ExecQuery();
        EXPECT_FALSE(select.Eof());
        return select.Fields(0);
    }

    // The transaction is destroyed first, then the database, then its file.
    TempDatabase file;
    TDVXDatabase db;
    TDVXTransaction tr;
};

} // namespace

TEST_F(BlobTest, HundredKilobytesAcrossSegmentsWrittenReadAndReverted) {
    const std::string content = Pattern(100 * 1024);
    ISC_QUAD id{};
    {
        BlobCallCounter calls;
        TDVXBlobStream stream;
        stream.SetMode(bmWrite);
        stream.SetDatabase(&db);
        stream.SetTransaction(&tr);
        // Written in uneven pieces; the segments are the stream's business.
        for (std::size_t at = 0; at < content.size(); at += 9999) {
            // 102400 bytes make ten pieces of 9999 and a last one of 2410. None of these sizes
            // divides a segment evenly, so the seven segments counted below show that the stream
            // regroups the data.
            std::size_t n = std::min<std::size_t>(9999, content.size() - at);
            stream.WriteBuffer(content.data() + at, static_cast<std::int64_t>(n));
        }
        EXPECT_TRUE(stream.Modified());
        // Finalize is what completes the blob. The identifier is read after it, and Modified goes
        // back to false.
        stream.Finalize();
        EXPECT_FALSE(stream.Modified());
        id = stream.BlobID();
        EXPECT_FALSE(IsZeroQuad(id));
        EXPECT_EQ(createdBlobs, 1);
        EXPECT_EQ(putSegments, 7); // 6 x 16384 + 4096
    }
    InsertBlob(1, "DATA", id);
    // Makes the row permanent but leaves the transaction active for the reading half.
    tr.CommitRetaining();

    TpDVXQuery select;
    TDVXXSQLVAR& column = Fetch(select, 1, "DATA");
    // Starts after the row was fetched, so the counts belong to the stream alone and begin again
    // at zero.
    BlobCallCounter calls;
    TDVXBlobStream stream;
    stream.SetMode(bmReadWrite);
    stream.SetDatabase(&db);
    stream.SetTransaction(&tr);
    stream.SetBlobID(column.AsQuad());
    EXPECT_EQ(stream.Size(), static_cast<std::int64_t>(content.size()));
    // One call returns at most one segment, so seven segments need at least seven calls. The upper
    // number depends on how the stream reads, so it is left open.
    EXPECT_GE(getSegments, 7);
    EXPECT_GT(stream.MaxSegment(), 0);
    EXPECT_EQ(stream.Buffer(), content);

    // Changed in memory, then taken back: nothing reaches the server.
    stream.Seek(50000, soBeginning);
    stream.WriteBuffer("changed", 7);
    stream.Seek(0, soEnd);
    stream.WriteBuffer("tail", 4);
    EXPECT_TRUE(stream.Modified());
    EXPECT_NE(stream.Buffer(), content);
    stream.RevertToSaved();
    EXPECT_FALSE(stream.Modified());
    EXPECT_EQ(stream.Buffer(), content);
    stream.Finalize();
    // After the revert Finalize has nothing to write, so no new blob is made and the stream keeps
    // the identifier stored in the row.
    EXPECT_EQ(createdBlobs, 0);
    const ISC_QUAD stored = column.AsQuad();
    EXPECT_EQ(std::memcmp(&stream.BlobID(), &stored, sizeof stored), 0);
}

TEST(BlobStreamTests, PositionsModesAndHandlesWithoutAServer) {
    // Read-write with the zero identifier: an empty stream in memory, no server needed.
    TDVXBlobStream stream;
    stream.SetMode(bmReadWrite);
    EXPECT_EQ(stream.Size(), 0);
    EXPECT_EQ(stream.Seek(-5, soBeginning), 0); // clamped, never negative
    stream.WriteBuffer("abc", 3);
    // The position is 3 after the write, and 3 - 10 is clamped to 0.
    EXPECT_EQ(stream.Seek(-10, soCurrent), 0);
    // Seeking beyond the end is allowed: 3 bytes plus 4 gives position 7.
    EXPECT_EQ(stream.Seek(4, soEnd), 7);
    char byte = 'x';
    // Reading there gives 0 bytes and leaves the position at 7, where the next write lands.
    EXPECT_EQ(stream.Read(&byte, 1), 0); // past the end
    stream.WriteBuffer("z", 1);
    // Bytes 3 to 6 are the gap and "z" is at 7, eight bytes in all. The length is given because a
    // C string would end at the first zero.
    EXPECT_EQ(stream.Buffer(), std::string("abc\0\0\0\0z", 8)); // the gap is zeros
    EXPECT_EQ(stream.Seek(1, soBeginning), 1);
    char two[2] = {};
    EXPECT_EQ(stream.Read(two, 2), 2);
    EXPECT_EQ(std::string(two, 2), "bc");
    EXPECT_EQ(stream.Read(two, 0), 0);

    // Writing the content needs a connection and a transaction.
    EXPECT_EQ(ClientCode([&] { stream.Finalize(); }), 21);
    TDVXDatabase database;
    stream.SetDatabase(&database);
    EXPECT_FALSE(stream.Loaded());

    TDVXBlobStream reader;
    reader.SetMode(bmRead);
    // The two refusals differ in cause: writing is barred by the mode, while reading is allowed by
    // the mode but lacks a connection.
    EXPECT_EQ(ClientCode([&] { reader.WriteBuffer("a", 1); }), 36);
    EXPECT_EQ(ClientCode([&] { reader.AsString(); }), 21);
    TDVXBlobStream writer;
    writer.SetMode(bmWrite);
    // In write mode the mode is checked before the connection, so reading gives 35 and not 21.
    EXPECT_EQ(ClientCode([&] { writer.Read(&byte, 1); }), 35);
    EXPECT_EQ(ClientCode([&] { writer.AsString(); }), 35);
    writer.WriteBuffer("w", 1);
    writer.SetDatabase(&database);
    TDVXTransaction transaction;
    transaction.SetDefaultDatabase(&database);
    writer.SetTransaction(&transaction);
    // A database that is not open is no obstacle to writing, because the bytes wait in memory. The
    // connection is asked for at Finalize.
    writer.WriteBuffer("w", 1);
    EXPECT_EQ(ClientCode([&] { writer.Finalize(); }), 21); // not connected
}

TEST(BlobStreamTests, StreamsInAListAndFreedLinks) {
    // Declared before the streams, so it outlives them while they take themselves out of it.
    TBlobStreamList list;
    auto first = std::make_unique<TDVXBlobStream>(1, &list);
    auto second = std::make_unique<TDVXBlobStream>(2, &list);
    auto third = std::make_unique<TDVXBlobStream>(3, &list);
    EXPECT_EQ(second->OwnerIndex(), 1);
    // The list goes from 1, 2, 3 to 3, 2. An index can therefore change when another stream is
    // freed, whereas the tag stays with its stream.
    first.reset(); // the last one moves into the freed slot
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], third.get());
    EXPECT_EQ(third->OwnerIndex(), 0);
    EXPECT_EQ(third->Tag(), 3);

    auto database = std::make_unique<TDVXDatabase>();
    auto transaction = std::make_unique<TDVXTransaction>();
    second->SetDatabase(database.get());
    second->SetTransaction(transaction.get());
    third->SetTransaction(transaction.get());
    // Freeing the database clears the stream's transaction link too, although that transaction is
    // still alive.
    database.reset();
    EXPECT_EQ(second->Database(), nullptr);
    EXPECT_EQ(second->Transaction(), nullptr);
    // The survivor forgot the stream: its destruction calls nobody that is gone.
    transaction.reset();
    EXPECT_EQ(third->Transaction(), nullptr);
}

TEST_F(BlobTest, TextBlobsThroughParametersAndColumns) {
    // Long enough to need several segments in each direction.
    const std::string longText(100 * 1024, 'k');
    TpDVXQuery insert;
    insert.SetDatabase(&db);
    insert.SQL().SetText("insert into DOCS (ID, BODY) values (:id, :body)");
    // Set before the server names the type: sent as a blob once prepared.
    insert.ParamByName("id").SetAsInteger(1);
    insert.ParamByName("body").SetAsString("line one\r\nline two");
    insert.ExecQuery();
    // The type was settled by the server when the statement was prepared during execution, after
    // the text had been set.
    EXPECT_EQ(insert.ParamByName("body").SQLType(), SQL_BLOB);
    struct Row {
        int id;
        // Keeps an empty text apart from a missing one: row 3 stores an empty blob, row 4 stores
        // null.
        std::optional<std::string> body;
    };
    // The last row follows the null one, to show that a value set afterwards removes the null
    // mark.
    const Row rows[] = {{2, longText}, {3, std::string()}, {4, std::nullopt}, {5, "last"}};
    for (const Row& row : rows) {
        insert.ParamByName("id").SetAsInteger(row.id);
        if (row.body) {
            insert.ParamByName("body").SetAsString(*row.body);
        } else {
            insert.ParamByName("body").SetIsNull(true);
        }
        insert.ExecQuery();
    }
    tr.CommitRetaining();

    TpDVXQuery select;
    select.SetDatabase(&db);
    select.SQL().SetText("select ID, BODY, DATA, BODY is null from DOCS order by ID");
    select.ExecQuery();
    EXPECT_EQ(select.Fields(1).AsString(), "line one\r\nline two");
    // This reader works line by line and ends every line with a break, so the text comes back two
    // characters longer than AsString gives it.
    EXPECT_EQ(ReadBlobFieldText(select, "BODY"), "line one\r\nline two\r\n");
    TStringList lines;
    // The field is found although the name is in lower case.
    EXPECT_TRUE(ReadBlobFieldToStrings(select, "body", &lines));
    EXPECT_EQ(lines.Count(), 2);
    // Other column types, unknown names and a missing target give false instead of an exception,
    // and they leave the list alone. That is why it still holds two lines afterwards.
    EXPECT_FALSE(ReadBlobFieldToStrings(select, "DATA", &lines)); // not a text blob
    EXPECT_FALSE(ReadBlobFieldToStrings(select, "ID", &lines));
    EXPECT_FALSE(ReadBlobFieldToStrings(select, "MISSING", &lines));
    EXPECT_FALSE(ReadBlobFieldToStrings(select, "BODY", nullptr));
    EXPECT_EQ(lines.Count(), 2);
    for (const Row& row : rows) {
        // The query stands on row 1, so the first fetch moves to row 2. From there the order by ID
        // matches the order of the array.
        ASSERT_NE(select.FetchNext(), nullptr);
        SCOPED_TRACE(row.id);
        EXPECT_EQ(select.Fields(0).AsInteger(), row.id);
        EXPECT_EQ(select.Fields(1).IsNull(), !row.body);
        // The server's own null test is compared too, so an empty blob stored as null by mistake
        // would be noticed even if the client read both as empty text.
        EXPECT_EQ(select.Fields(3).AsBoolean(), !row.body);
        EXPECT_EQ(select.Fields(1).AsString(), row.body.value_or(""));
    }
    select.Close();
    // A closed query gives an empty text and no error.
    EXPECT_EQ(ReadBlobFieldText(select, "BODY"), "");
}

TEST_F(BlobTest, AFailedBlobWriteRaisesAndLeavesNoEarlierBlob) {
    TpDVXQuery insert;
    insert.SetDatabase(&db);
    insert.SQL().SetText("insert into DOCS (ID, BODY) values (:id, :body)");
    // Preparing first tells the parameter that it is a blob, so each SetAsString below writes its
    // blob at once and a failure appears at that call, not at ExecQuery.
    insert.Prepare();
    TDVXXSQLVAR& body = insert.ParamByName("body");
    body.SetAsString("first row");
    const ISC_QUAD first = body.AsQuad();
    {
        ReplaceEntryPoint<decltype(ClientApi::isc_put_segment)> failing{ClientApi::isc_put_segment,
                                                                        &FailedPut};
        EXPECT_THROW(body.SetAsString("second row"), EDVXInterBaseError);
    }
    // A failed write leaves the parameter null. If it kept the first identifier, executing would
    // silently store "first row" in place of "second row".
    EXPECT_TRUE(body.IsNull());
    const ISC_QUAD now = body.AsQuad();
    EXPECT_NE(std::memcmp(&now, &first, sizeof first), 0);

    TMemoryStream source;
    source.WriteBuffer("data", 4);
    // Gives the parameter a good value again, so that the stream failure also has an earlier blob
    // it could wrongly leave behind.
    body.SetAsString("third row");
    {
        ReplaceEntryPoint<decltype(ClientApi::isc_put_segment)> failing{ClientApi::isc_put_segment,
                                                                        &FailedPut};
        EXPECT_THROW(body.LoadFromStream(source), EDVXInterBaseError);
    }
    EXPECT_TRUE(body.IsNull());
    // The failed stream write left the statement usable.
    insert.ParamByName("id").SetAsInteger(1);
    // The same parameter and statement are used on without another Prepare.
    body.SetAsString("fourth row");
    insert.ExecQuery();
    TpDVXQuery select;
    EXPECT_EQ(Fetch(select, 1, "BODY").AsString(), "fourth row");
}

TEST_F(BlobTest, StreamsInAndOutOfBlobValues) {
    TpDVXQuery insert;
    insert.SetDatabase(&db);
    insert.SQL().SetText("insert into DOCS (ID, DATA) values (1, :data)");
    insert.Prepare();
    TMemoryStream source;
    // 40000 bytes are more than two segments of 16384, and the seed gives bytes that differ from
    // those of the first test.
    const std::string bytes = Pattern(40000, 3);
    source.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    insert.ParamByName("data").LoadFromStream(source); // read from the stream's start
    insert.ExecQuery();

    TpDVXQuery select;
    TDVXXSQLVAR& data = Fetch(select, 1, "DATA");
    TMemoryStream target;
    // The byte placed in front shows that saving continues at the target's position and does not
    // overwrite from the start: 1 + 40000 = 40001.
    target.WriteBuffer("<", 1);
    data.SaveToStream(target);
    ASSERT_EQ(target.Size(), 40001);
    // Skips that first byte and compares by length, since the pattern contains zeros.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(target.Memory()) + 1, 40000), bytes);
}

TEST_F(BlobTest, AssignCopiesBlobContents) {
    TpDVXQuery insert;
    insert.SetDatabase(&db);
    insert.SQL().SetText("insert into DOCS (ID, BODY, NOTE) values (:id, :body, :note)");
    insert.ParamByName("id").SetAsInteger(1);
    insert.ParamByName("body").SetAsString("the original");
    insert.ParamByName("note").SetAsString("short");
    insert.ExecQuery();

    TpDVXQuery select;
    select.SetDatabase(&db);
    select.SQL().SetText("select BODY, NOTE from DOCS where ID = 1");
    // Stays open on row 1 while the inserts below run, because its fields are the source of the
    // assignments.
    select.ExecQuery();
    // A blob into a blob parameter makes a new blob; into text it becomes the text; text
    // into a blob parameter a blob.
    insert.ParamByName("id").SetAsInteger(2);
    insert.ParamByName("body").Assign(select.Fields(0));
    insert.ParamByName("note").Assign(select.Fields(0));
    // The parameter takes the type of a text, not of the blob it was assigned from, so the column
    // receives the content and not an identifier.
    EXPECT_EQ(insert.ParamByName("note").SQLType(), SQL_TEXT);
    insert.ExecQuery();
    // The note is not set again, so it keeps the text from the insert before. That is why row 3 is
    // expected to read "short|the original".
    insert.ParamByName("id").SetAsInteger(3);
    insert.ParamByName("body").Assign(select.Fields(1));
    EXPECT_EQ(insert.ParamByName("body").SQLType(), SQL_BLOB);
    insert.ExecQuery();
    select.Close();

    TpDVXQuery check;
    check.SetDatabase(&db);
    check.SQL().SetText("select ID, BODY, NOTE from DOCS order by ID");
    check.ExecQuery();
    std::vector<std::string> seen;
    // The first row is already current after executing, so the body comes before FetchNext.
    // Fetching first would skip row 1.
    for (; !check.Eof(); check.FetchNext()) {
        seen.push_back(check.Fields(1).AsString() + "|" + check.Fields(2).AsString());
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"the original|short", "the original|the original",
                                              "short|the original"}));
}

TEST_F(BlobTest, FiltersOfUserSubtypesWorkBothWays) {
    // The filter of subtype -5 stores the bytes reversed.
    auto reverse = [](std::string& buffer) { std::reverse(buffer.begin(), buffer.end()); };
    // Reversing twice restores the original, so one function serves for both directions.
    db.BlobFilters().Add(-5, reverse, reverse);
    TDVXBlobStream writer;
    writer.SetMode(bmWrite);
    writer.SetDatabase(&db);
    writer.SetTransaction(&tr);
    // The subtype selects the filter, so it is set before the content is written out.
    writer.SetBlobSubType(-5);
    writer.WriteBuffer("abcdef", 6);
    writer.Finalize();
    EXPECT_EQ(writer.Buffer(), "abcdef"); // the stream keeps what it was given
    InsertBlob(1, "CODED", writer.BlobID());

    TpDVXQuery select;
    TDVXXSQLVAR& coded = Fetch(select, 1, "CODED");
    EXPECT_EQ(coded.AsString(), "abcdef"); // the column's subtype decodes
    // No subtype is set on this stream, so no filter applies and it shows the bytes as the server
    // holds them.
    TDVXBlobStream raw;
    raw.SetDatabase(&db);
    raw.SetTransaction(&tr);
    raw.SetBlobID(coded.AsQuad());
    EXPECT_EQ(raw.AsString(), "fedcba"); // subtype 0: as stored

    // A parameter of the column encodes what it is given.
    TpDVXQuery insert;
    insert.SetDatabase(&db);
    insert.SQL().SetText("insert into DOCS (ID, CODED) values (2, :coded)");
    // Preparing lets the parameter learn the column's subtype before the text is given, and with
    // it the filter to use.
    insert.Prepare();
    insert.ParamByName("coded").SetAsString("param");
    insert.ExecQuery();
    // Giving the same stream another identifier makes it read the new blob in place of the old
    // content. "param" was stored reversed as "marap".
    raw.SetBlobID(Fetch(select, 2, "CODED").AsQuad());
    EXPECT_EQ(raw.AsString(), "marap");
}
