// Blob fields through the data set's blob streams: a written blob reaches the server and
// another attachment, one server read per row and field, reads under cached updates before
// and after the read transaction ends (and with the database closed), writes refused in
// browse state, Cancel, the old version beside a pending change, a refresh, and a master's
// blob as a detail's parameter.
#include <gtest/gtest.h>

#include <any>

#include "DataSetTestSupport.h"
#include "datasets/DVXDataSet_Blob.h"
#include "dbclient/IB_Intf.h"
#include "dbclient/dvx.h"
#include "platform/data/DataSource.h"
#include "tests/dbclient/DatabaseTestSupport.h"

namespace {

// One database serves the whole suite; its table is refilled before each test, and blob fields are
// then driven through streams, text access, posts and cancels. Results are read from the data
// set's own fields and, where a write must have arrived, through a second attachment. That
// attachment sees only committed data, so those tests call CommitRetaining before ServerBlobs. The
// counter and the saved entry point let one test count blob opens by putting CountingOpenBlob in
// place of the client library's function.
int blobOpens = 0;
decltype(ClientApi::isc_open_blob2) realOpenBlob = nullptr;

// Counts before forwarding, so a failed open counts too. realOpenBlob must be set before the first
// call arrives, or this calls through a null pointer.
ISC_STATUS CountingOpenBlob(ISC_STATUS* status, isc_db_handle* database, isc_tr_handle* transaction,
                            isc_blob_handle* blob, ISC_QUAD* id, ISC_USHORT length,
                            const ISC_UCHAR* parameters) {
    ++blobOpens;
    return realOpenBlob(status, database, transaction, blob, id, length, parameters);
}

class BlobFields : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        shared = new DataSetDatabase();
        shared->Execute("CREATE TABLE DOCS (ID INTEGER NOT NULL PRIMARY KEY, BODY BLOB SUB_TYPE 0, "
                        "NOTE BLOB SUB_TYPE TEXT)");
    }
    static void TearDownTestSuite() {
        delete shared;
        shared = nullptr;
    }
    // A test may have closed the shared connection, hence the check. The four rows cover the null
    // cases: row 2 has only a BODY, row 3 has neither blob.
    void SetUp() override {
        if (!shared->db->Connected()) {
            shared->db->Open();
        }
        shared->Execute("DELETE FROM DOCS");
        for (const char* row :
             {"1, 'old', 'note1'", "2, 'second', NULL", "3, NULL, NULL", "4, 'fourth', 'note4'"}) {
            shared->Execute(std::string("INSERT INTO DOCS VALUES (") + row + ")");
        }
        ds = shared->NewDataSet("select * from DOCS order by ID", "docs");
        ds->InsertSQL().SetText("insert into DOCS values (:ID, :BODY, :NOTE)");
        ds->UpdateSQL().SetText("update DOCS set BODY = :BODY, NOTE = :NOTE where ID = :OLD_ID");
        ds->DeleteSQL().SetText("delete from DOCS where ID = :OLD_ID");
    }
    // The data set is freed while its transaction is still there, and the commit comes last so
    // that no test's work stays open into the next. The connection is reopened for the test that
    // closes it.
    void TearDown() override {
        delete ds;
        if (!shared->db->Connected()) {
            shared->db->Open();
        }
        if (shared->tr->Active()) {
            shared->tr->Commit();
        }
    }

    TField* Body() { return ds->FieldByName("BODY"); }
    TField* Note() { return ds->FieldByName("NOTE"); }

    // A failed ASSERT returns only from this helper, so the calling test carries on, on whatever
    // row is current.
    void GoTo(int key) { ASSERT_TRUE(GoToId(*ds, key)) << "no row " << key; }

    // BODY and NOTE of row `key` as another attachment reads them ("<null>" for null).
    static std::string ServerBlobs(int key) {
        TDVXDatabase other;
        UseTestParams(other, shared->file.Path());
        other.SetSynchronizeTime(false);
        TDVXTransaction reader;
        reader.SetDefaultDatabase(&other);
        other.SetDefaultTransaction(&reader);
        other.Open();
        // Declared after the database and transaction it uses, so it is destroyed before them even
        // if a read throws.
        TDVXDataSet rows;
        rows.SetDatabase(&other);
        rows.SelectSQL().SetText("select BODY, NOTE from DOCS where ID = " + std::to_string(key));
        rows.Open();
        auto text = [](TField* field) { return field->IsNull() ? "<null>" : field->AsString(); };
        std::string result = text(rows.FieldByName("BODY")) + "|" + text(rows.FieldByName("NOTE"));
        rows.Close();
        reader.Commit();
        other.Close();
        return result;
    }

    static DataSetDatabase* shared;
    TestDataSet* ds = nullptr;
};

DataSetDatabase* BlobFields::shared = nullptr;

TEST_F(BlobFields, AWrittenBlobReachesTheServer) {
    ds->Open();
    GoTo(1);
    ds->Edit();
    int changes = 0;
    Body()->OnChange = [&changes](TField*) { ++changes; };
    {
        // The block bounds the stream's life, so the checks after it see the field once the stream
        // has ended. Opening for write already empties the blob. By the time three bytes are in,
        // one OnChange has fired; Flush adds the second, and the stream's end adds none.
        std::unique_ptr<TStream> stream = ds->CreateBlobStream(Body(), bmWrite);
        EXPECT_TRUE(Body()->Modified()) << "emptying is a change";
        stream->WriteBuffer("abc", 3);
        EXPECT_TRUE(ds->Modified());
        EXPECT_EQ(changes, 1);
        stream->Flush();
        EXPECT_EQ(changes, 2);
    }
    EXPECT_EQ(changes, 2) << "nothing left to report";
    EXPECT_EQ(Body()->AsString(), "abc");
    Note()->Clear();
    EXPECT_TRUE(Note()->IsNull());
    ds->Post();
    EXPECT_EQ(Body()->AsString(), "abc");
    EXPECT_TRUE(Note()->IsNull());

    // NOTE is never assigned in the new row, so it must arrive as null and not as an empty blob.
    ds->Append();
    ds->FieldByName("ID")->SetAsInteger(9);
    Body()->SetAsString("new body");
    EXPECT_FALSE(Body()->IsNull());
    ds->Post();
    // Retaining makes the rows visible to the other attachment while the data set stays open for
    // the steps that follow.
    shared->tr->CommitRetaining();
    EXPECT_EQ(ServerBlobs(1), "abc|<null>");
    EXPECT_EQ(ServerBlobs(9), "new body|<null>");

    // Writing into a null blob gives it a value before the post.
    GoTo(3);
    EXPECT_TRUE(Body()->IsNull());
    ds->Edit();
    Body()->SetAsString("filled");
    EXPECT_FALSE(Body()->IsNull());
    EXPECT_EQ(Body()->AsVariant().AsString(), "filled");
    ds->Post();
    shared->tr->CommitRetaining();
    EXPECT_EQ(ServerBlobs(3), "filled|<null>");
}

TEST_F(BlobFields, TwoReadsShareTheRowsStream) {
    ds->Open();
    GoTo(2);
    // Reset after the open and the move, so that only the reads below are counted.
    blobOpens = 0;
    ReplaceEntryPoint<decltype(ClientApi::isc_open_blob2)> counting(ClientApi::isc_open_blob2,
                                                                    &CountingOpenBlob);
    // Taken before the first read, since the replacement is already in place by now.
    realOpenBlob = counting.Original();
    std::unique_ptr<TStream> first = ds->CreateBlobStream(Body(), bmRead);
    std::unique_ptr<TStream> second = ds->CreateBlobStream(Body(), bmRead);
    // The two wrappers are separate objects; sharing shows in the address of the stream inside
    // them.
    EXPECT_EQ(&dynamic_cast<TDVXDSBlobStream&>(*first).Inner(),
              &dynamic_cast<TDVXDSBlobStream&>(*second).Inner());
    EXPECT_EQ(Body()->AsString(), "second");
    // Leaving the row and coming back must not drop its stream: four reads of BODY still make one
    // open.
    ds->Next();
    ds->Prior();
    EXPECT_EQ(Body()->AsString(), "second");
    EXPECT_EQ(blobOpens, 1);
}

TEST_F(BlobFields, CachedUpdatesReadBeforeAndAfterTheTransactionEnds) {
    ds->SetCachedUpdates(true);
    ds->Open();
    GoTo(1);
    EXPECT_EQ(Body()->AsString(), "old");
    // A plain commit ends the read transaction, yet with cached updates the data set stays open.
    // Row 1's BODY was fetched before it, so the value is still at hand.
    shared->tr->Commit();
    ASSERT_TRUE(ds->Active());
    EXPECT_EQ(Body()->AsString(), "old");
    // Opened now: read in a transaction started for it and ended again.
    GoTo(2);
    EXPECT_EQ(Body()->AsString(), "second");
    EXPECT_FALSE(shared->tr->Active());
    // And with the connection closed, through a connection made for it.
    shared->db->Close();
    ASSERT_TRUE(ds->Active());
    // This row's note has not been read before, so it cannot come from memory. The two checks
    // below show that the connection and transaction made for the read do not stay open.
    GoTo(4);
    EXPECT_EQ(Note()->AsString(), "note4");
    EXPECT_FALSE(shared->db->Connected());
    EXPECT_FALSE(shared->tr->Active());
}

TEST_F(BlobFields, WritingOutsideAnEditIsRefusedAndChangesNothing) {
    ds->Open();
    GoTo(1);
    EXPECT_EQ(ClientError([this] { ds->CreateBlobStream(Body(), bmWrite); }), 43);
    EXPECT_EQ(ClientError([this] { Body()->SetAsString("x"); }), 43);
    EXPECT_EQ(ClientError([this] { Note()->Clear(); }), 43);
    // The lambda both creates the stream and writes to it, so the test leaves open which of the
    // two steps raises error 43.
    EXPECT_EQ(
        ClientError([this] { ds->CreateBlobStream(Body(), bmReadWrite)->WriteBuffer("x", 1); }),
        43);
    EXPECT_EQ(Body()->AsString(), "old");
    EXPECT_EQ(Note()->AsString(), "note1");
    EXPECT_FALSE(Body()->Modified());
    ds->Edit();
    // Assigning the same ID forces an update, whose SQL writes BODY and NOTE back as well.
    // Anything a refused write had left behind would reach the server here.
    ds->FieldByName("ID")->SetAsInteger(1);
    ds->Post();
    shared->tr->CommitRetaining();
    EXPECT_EQ(ServerBlobs(1), "old|note1");
}

TEST_F(BlobFields, CancelRestoresTheBlobs) {
    ds->Open();
    GoTo(1);
    ds->Edit();
    Body()->SetAsString("new");
    Note()->Clear();
    ds->Cancel();
    EXPECT_EQ(Body()->AsString(), "old");
    EXPECT_EQ(Note()->AsString(), "note1");
    // Starting from null is the harder case: Cancel must bring back the null itself, not an empty
    // blob, although AsString gives "" for both.
    GoTo(3);
    ds->Edit();
    Body()->SetAsString("x");
    EXPECT_FALSE(Body()->IsNull());
    ds->Cancel();
    EXPECT_TRUE(Body()->IsNull());
    EXPECT_EQ(Body()->AsString(), "");
}

TEST_F(BlobFields, TheOldVersionBesideAPendingChange) {
    ds->SetCachedUpdates(true);
    ds->Open();
    GoTo(1);
    ds->Edit();
    Body()->SetAsString("new");
    ds->Post();
    // The answer is per field: NOTE was not touched, and a field that is not a blob gives false
    // rather than an error.
    EXPECT_TRUE(ds->BlobModified(Body()));
    EXPECT_FALSE(ds->BlobModified(Note()));
    EXPECT_FALSE(ds->BlobModified(ds->FieldByName("ID")));
    // Old and current values are read alternately, because fetching one must not replace the other
    // in the row's blob streams.
    EXPECT_EQ(Body()->OldValue().AsString(), "old");
    EXPECT_EQ(Body()->AsString(), "new");
    EXPECT_EQ(Body()->OldValue().AsString(), "old");
    EXPECT_EQ(Body()->AsString(), "new");
    ds->RevertRecord();
    EXPECT_EQ(Body()->AsString(), "old");
    EXPECT_FALSE(ds->BlobModified(Body()));
}

TEST_F(BlobFields, ARefreshReadsTheRefreshedBlobsAgain) {
    // Selecting only BODY splits the two blobs: after the refresh one must be new and the other
    // unchanged, though the server has changed both.
    ds->RefreshSQL().SetText("select BODY from DOCS where ID = :OLD_ID");
    ds->Open();
    GoTo(1);
    EXPECT_EQ(Body()->AsString(), "old");
    EXPECT_EQ(Note()->AsString(), "note1");
    shared->Execute("UPDATE DOCS SET BODY = 'server', NOTE = 'server note' WHERE ID = 1");
    shared->tr->CommitRetaining();
    ds->Refresh();
    EXPECT_EQ(Body()->AsString(), "server");
    // Not a column of the refresh: the row keeps its blob id and reads it again.
    EXPECT_EQ(Note()->AsString(), "note1");
}

TEST_F(BlobFields, AMastersBlobIsADetailsParameter) {
    auto* source = new TDataSource(&shared->module);
    source->SetDataSet(ds);
    // The :BODY parameter takes its value from the master field of the same name, so the blob's
    // content is what selects the detail rows.
    TestDataSet* same = shared->NewDataSet("select ID from DOCS where BODY = :BODY order by ID");
    same->SetDataSource(source);
    ds->Open();
    same->Open();
    EXPECT_EQ(IntegerColumn(*same, "ID"), (std::vector<int>{1}));
    // Moving the master from 'old' to 'second' must run the detail query again, which changes its
    // only row from ID 1 to ID 2.
    ds->Next();
    EXPECT_EQ(IntegerColumn(*same, "ID"), (std::vector<int>{2}));
    // The detail goes before the source it points to, and both before TearDown frees the master.
    delete same;
    delete source;
}

} // namespace
