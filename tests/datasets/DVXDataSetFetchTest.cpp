// Opening and fetching on a real LOG table: rows are fetched as the window moves, Last and
// RecNo fetch the rest, bookmarks, the cache's size, empty results, fetch errors and the
// deliberate stop, the refusals while open and the connection's and transaction's ends.
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "DataSetTestSupport.h"
#include "dbclient/IB_Intf.h"
#include "dbclient/dvx.h"
#include "platform/data/DataSource.h"
#include "tests/dbclient/DatabaseTestSupport.h"
#include "tests/dbclient/StatementTestSupport.h"

namespace {

constexpr ISC_STATUS kNetReadError = 335544726;

// The client's fetch while a test replaces it, and the statement whose fetches the
// replacement changes (the metadata queries of a first open pass unchanged).
decltype(ClientApi::isc_dsql_fetch) realFetch = nullptr;
// Both variables stand at namespace scope because the replacement is called through a plain
// function pointer and cannot capture anything. A test sets them after preparing and before it
// opens the data set.
isc_stmt_handle watched = 0;

// The ID of the current row.
int Id(TDataSet& dataSet) {
    return dataSet.FieldByName("ID")->AsInteger();
}

// The 1000 rows are shared by all tests here and are not refilled, so a test that changes LOG has
// to undo it.
class LogFetch : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        shared = new DataSetDatabase();
        shared->FillLog(1000);
    }
    static void TearDownTestSuite() {
        delete shared;
        shared = nullptr;
    }
    // The IDs run from 1 without gaps, so in this order a row's ID equals its record number; most
    // checks below rely on that.
    void SetUp() override { ds = shared->NewDataSet("select * from LOG order by ID"); }
    void TearDown() override {
        delete ds;
        if (shared->tr->Active()) {
            shared->tr->Commit();
        }
    }

    static DataSetDatabase* shared;
    TestDataSet* ds = nullptr;
};

DataSetDatabase* LogFetch::shared = nullptr;

TEST_F(LogFetch, RecordCountGrowsOnlyAsRowsAreRead) {
    ds->Open();
    // Opening reads just the first row; nine moves then bring the count to 10, and going back
    // reads nothing more.
    EXPECT_EQ(ds->RecordCount(), 1);
    EXPECT_EQ(Id(*ds), 1);
    for (int i = 0; i < 9; ++i) {
        ds->Next();
    }
    EXPECT_EQ(ds->RecordCount(), 10);
    EXPECT_EQ(ds->RecNo(), 10);
    EXPECT_EQ(Id(*ds), 10);
    ds->Prior();
    EXPECT_EQ(ds->RecordCount(), 10);
    EXPECT_EQ(Id(*ds), 9);

    ds->Last();
    EXPECT_EQ(ds->RecordCount(), 1000);
    EXPECT_TRUE(ds->Eof());
    EXPECT_EQ(ds->RecNo(), 1000);
    EXPECT_EQ(Id(*ds), 1000);
    // A move past the end leaves the last row current.
    ds->Next();
    EXPECT_TRUE(ds->Eof());
    EXPECT_EQ(Id(*ds), 1000);
}

TEST_F(LogFetch, AGridReadsTheRowsItShows) {
    TDataSource source;
    source.SetDataSet(ds);
    TDataLink grid;
    // The linked window asks for 20 rows, so opening fetches that many instead of one.
    grid.SetBufferCount(20);
    grid.SetDataSource(&source);
    ds->Open();
    EXPECT_EQ(ds->RecordCount(), 20);
    EXPECT_EQ(Id(*ds), 1);
    ds->MoveBy(25);
    // From row 1, a move by 25 ends on row 26, and fetching stops right there.
    EXPECT_EQ(ds->RecordCount(), 26);
    EXPECT_EQ(Id(*ds), 26);
    grid.SetDataSource(nullptr);
}

TEST_F(LogFetch, RecNoPastTheCacheFetchesAndLandsOnTheRow) {
    ds->Open();
    // One row is cached at this point, so the jump has to fetch the other 999 first.
    ds->SetRecNo(1000);
    EXPECT_EQ(ds->RecNo(), 1000);
    EXPECT_EQ(Id(*ds), 1000);
    EXPECT_EQ(ds->RecordCount(), 1000);
    ds->SetRecNo(500);
    EXPECT_EQ(Id(*ds), 500);
    ds->Next();
    EXPECT_EQ(Id(*ds), 501);
    // A number outside the rows is brought to the nearest end: 5000 gives row 1000 and 0 gives row
    // 1.
    ds->SetRecNo(5000);
    EXPECT_EQ(Id(*ds), 1000);
    ds->SetRecNo(0);
    EXPECT_EQ(Id(*ds), 1);

    ds->Close();
    ds->Open();
    // The same jump straight after opening, this time followed by a step back, which checks that
    // the row before the target is in place too.
    ds->SetRecNo(1000);
    EXPECT_EQ(Id(*ds), 1000);
    ds->Prior();
    EXPECT_EQ(Id(*ds), 999);
}

TEST_F(LogFetch, BookmarksRoundTrip) {
    TDataSource source;
    source.SetDataSet(ds);
    TDataLink grid;
    grid.SetBufferCount(10);
    grid.SetDataSource(&source);
    ds->Open();
    ds->MoveBy(3);
    const TBookmark early = ds->GetBookmark();
    ds->SetRecNo(500);
    ds->MoveBy(-2);
    ASSERT_EQ(Id(*ds), 498);
    // The position inside the ten-row window is remembered as well, because going to the bookmark
    // must restore it and not just the row.
    const int windowRow = ds->ActiveRecord();
    const TBookmark mark = ds->GetBookmark();
    ASSERT_EQ(mark.size(), 8u);

    ds->First();
    ds->GotoBookmark(mark);
    EXPECT_EQ(Id(*ds), 498);
    EXPECT_EQ(ds->RecNo(), 498);
    EXPECT_EQ(ds->ActiveRecord(), windowRow);
    ds->Next();
    EXPECT_EQ(Id(*ds), 499);
    ds->GotoBookmark(early);
    EXPECT_EQ(Id(*ds), 4);

    EXPECT_TRUE(ds->BookmarkValid(mark));
    EXPECT_EQ(ds->CompareBookmarks(early, mark), -1);
    EXPECT_EQ(ds->CompareBookmarks(mark, early), 1);
    EXPECT_EQ(ds->CompareBookmarks(mark, mark), 0);
    EXPECT_EQ(ds->CompareBookmarks({}, {}), 0);
    // An empty bookmark compares as greater than a real one, and two empty ones are equal.
    EXPECT_EQ(ds->CompareBookmarks({}, mark), 1);
    EXPECT_EQ(ds->CompareBookmarks(mark, {}), -1);

    ds->Close();
    ds->Open();
    // A bookmark belongs to one opening of the data set: after a close it is refused, even though
    // the same rows are read again.
    EXPECT_FALSE(ds->BookmarkValid(mark));
    grid.SetDataSource(nullptr);
}

TEST_F(LogFetch, FetchAllKeepsTheCurrentRowAndTrimsTheCache) {
    ds->Open();
    ds->MoveBy(4);
    // Until the last row has been fetched the record count is not final, so the set does not yet
    // count as sequenced.
    EXPECT_FALSE(ds->IsSequenced());
    int scrolls = 0;
    ds->AfterScroll = [&scrolls](TDataSet*) { ++scrolls; };
    ds->FetchAll();
    EXPECT_EQ(scrolls, 0);
    EXPECT_EQ(ds->RecordCount(), 1000);
    EXPECT_EQ(Id(*ds), 5);
    EXPECT_EQ(ds->RecNo(), 5);
    EXPECT_TRUE(ds->IsSequenced());

    // header 11, 13 null flags, slots: ID 4, DATE_TIME 8, RULE 30, CONNIPPROTO 10,
    // CONNRECVIF 10, CONNSRCIP 15, CONNSRCPORT 4, CONNDESTIF 10, CONNDESTIP 15,
    // CONNDESTPORT 4, ORIGSENT 8, TERMSENT 8, DNS 100.
    EXPECT_EQ(ds->RecordSize(), 11 + 13 + 226);
    // With 250 bytes a row this makes 250000 bytes, so no room reserved while fetching is left
    // over.
    EXPECT_EQ(ds->CacheBytes(), 1000LL * ds->RecordSize());
}

TEST_F(LogFetch, AnInsertableSetKeepsTenSpareRows) {
    // Having an insert text makes the set insertable, and its cache then keeps room for ten rows
    // beyond the 1000 fetched.
    ds->InsertSQL().SetText("insert into LOG (RULE) values (:RULE)");
    ds->Open();
    ds->Last();
    EXPECT_EQ(ds->CacheBytes(), 1010LL * ds->RecordSize());
}

TEST_F(LogFetch, UniDirectionalSetsReuseTwoRowSlots) {
    ds->SetUniDirectional(true);
    ds->Open();
    int expected = 1;
    while (!ds->Eof()) {
        ASSERT_EQ(Id(*ds), expected);
        // The count stays at 2 from the first row to the last: it tells how many slots are in use,
        // not how many rows have been read.
        EXPECT_EQ(ds->RecordCount(), 2);
        ++expected;
        ds->Next();
    }
    // Counting started at 1 and went up once for each row, so 1001 means that all 1000 were seen
    // in order.
    EXPECT_EQ(expected, 1001);
    EXPECT_EQ(ds->CacheBytes(), 2LL * ds->RecordSize());
    // Not even at the end, since the earlier rows are no longer in the cache.
    EXPECT_FALSE(ds->IsSequenced());
}

TEST_F(LogFetch, StatementsStayPreparedAcrossCloseAndOpen) {
    ds->Open();
    ds->Close();
    EXPECT_TRUE(ds->Prepared());
    {
        // The inner block ends this counter before the second one below starts.
        PrepareCounter prepares;
        ds->Open();
        EXPECT_EQ(prepares.Count(), 0);
        EXPECT_EQ(Id(*ds), 1);
    }
    ds->Close();
    ds->SelectSQL().SetText("select * from LOG where ID > 10 order by ID");
    // A new select text makes the prepared statement useless, so the next open prepares once more.
    EXPECT_FALSE(ds->Prepared());
    PrepareCounter prepares;
    ds->Open();
    EXPECT_EQ(prepares.Count(), 1);
    EXPECT_EQ(Id(*ds), 11);
}

TEST_F(LogFetch, AFailedFetchKeepsTheRowsAndIsReported) {
    // Static, because the replacement function cannot capture locals. Static values also outlive
    // the test body, so they are set again before use.
    static int calls;
    static int failAt;
    calls = 0;
    failAt = 41;
    ReplaceEntryPoint<decltype(ClientApi::isc_dsql_fetch)> failing(
        ClientApi::isc_dsql_fetch,
        [](ISC_STATUS* status, isc_stmt_handle* statement, unsigned short dialect,
           const XSQLDA* output) -> ISC_STATUS {
            // The handle is compared first, so fetches of other statements do not raise the count
            // and the failure hits exactly the chosen row.
            if (*statement == watched && ++calls == failAt) {
                return FailStatus(status, kNetReadError);
            }
            return realFetch(status, statement, dialect, output);
        });
    realFetch = failing.Original();
    // Preparing before the open gives the handle to watch. It remains valid through the closes and
    // reopens below, since closing leaves the statement prepared.
    ds->PrepareStatements();
    watched = ds->SelectQuery().Handle();
    ds->Open();
    EXPECT_THROW(ds->Last(), EDVXInterBaseError);
    EXPECT_EQ(ds->RecordCount(), 40);
    // The replacement fails just once, so another fetch would have succeeded. The count staying at
    // 40 shows that fetching is over after an error.
    ds->Last();
    EXPECT_EQ(ds->RecordCount(), 40);
    EXPECT_EQ(Id(*ds), 40);
    ds->Close();

    // Through the window: the same, and OnGetRecordError decides.
    calls = 0;
    // Five rows are read and the sixth fetch fails, in the middle of the move by ten.
    failAt = 6;
    ds->Open();
    EXPECT_THROW(ds->MoveBy(10), EDVXInterBaseError);
    EXPECT_EQ(ds->RecordCount(), 5);
    ds->Close();

    calls = 0;
    ds->OnGetRecordError = [](TDataSet*, EDatabaseError&, TDataAction& action) {
        action = daAbort;
    };
    ds->Open();
    EXPECT_THROW(ds->MoveBy(10), EAbort);
    ds->Close();

    calls = 0;
    ds->OnGetRecordError = [](TDataSet*, EDatabaseError&, TDataAction& action) {
        action = daRetry;
    };
    ds->Open();
    // The retry does not fetch again: it finds the set ended at row 5, so the move covers 4 rows
    // from row 1 and reports the end without an error.
    EXPECT_EQ(ds->MoveBy(10), 4);
    EXPECT_TRUE(ds->Eof());
    EXPECT_EQ(Id(*ds), 5);
}

TEST_F(LogFetch, AStopFromAFetchEventEndsFetchingQuietly) {
    // The row number counts from zero and the row just fetched is kept, so stopping at 49 leaves
    // 50 rows.
    ds->AfterFetchRecord = [](TDVXQuery*, int row, bool& stop) { stop = row == 49; };
    ds->Open();
    ds->Last();
    EXPECT_EQ(ds->RecordCount(), 50);
    EXPECT_EQ(Id(*ds), 50);
    ds->Close();

    ds->AfterFetchRecord = nullptr;
    // Here the number is that of rows already fetched, asked before the next one is read; stopping
    // at 30 leaves exactly 30.
    ds->BeforeFetchRecord = [](TDVXQuery*, int fetched, bool& stop) { stop = fetched == 30; };
    ds->Open();
    ds->Last();
    EXPECT_EQ(ds->RecordCount(), 30);
    EXPECT_EQ(Id(*ds), 30);
}

TEST_F(LogFetch, AnEmptyResultShowsNoRow) {
    ds->Close();
    ds->SelectSQL().SetText("select * from LOG where ID < 0");
    ds->Open();
    auto expectEmpty = [this] {
        EXPECT_TRUE(ds->IsEmpty());
        EXPECT_TRUE(ds->Eof());
        EXPECT_TRUE(ds->Bof());
        EXPECT_EQ(ds->RecordCount(), 0);
        EXPECT_EQ(ds->RecNo(), 0);
        EXPECT_TRUE(ds->FieldByName("ID")->IsNull());
        EXPECT_TRUE(ds->GetBookmark().empty());
    };
    expectEmpty();
    // The cursor stands after the (missing) last row: reading the current row there
    // must not make one up.
    ds->Resync(0);
    expectEmpty();
    ds->Last();
    expectEmpty();
    ds->First();
    // Asking for row 1 of an empty result must not produce a row either.
    ds->SetRecNo(1);
    expectEmpty();
    // Room for one row is kept even when there is none to store.
    EXPECT_EQ(ds->CacheBytes(), ds->RecordSize());
}

TEST_F(LogFetch, ALengthWordBeyondTheColumnStaysInTheSlot) {
    ReplaceEntryPoint<decltype(ClientApi::isc_dsql_fetch)> lying(
        ClientApi::isc_dsql_fetch,
        [](ISC_STATUS* status, isc_stmt_handle* statement, unsigned short dialect,
           const XSQLDA* output) -> ISC_STATUS {
            ISC_STATUS result = realFetch(status, statement, dialect, output);
            if (result == 0 && *statement == watched) {
                // The real fetch has already filled the buffer. Overwriting the two length bytes
                // in front of the RULE text then claims 30000 characters for a column of 30.
                const ISC_SHORT claimed = 30000;
                std::memcpy(output->sqlvar[2].sqldata, &claimed, sizeof claimed);
            }
            return result;
        });
    realFetch = lying.Original();
    ds->PrepareStatements();
    watched = ds->SelectQuery().Handle();
    ds->Open();
    std::string rule = ds->FieldByName("RULE")->AsString();
    // The length is cut to the column's size, and the check of CONNIPPROTO shows that the slot
    // next to it was not overwritten.
    EXPECT_LE(rule.size(), 30u);
    EXPECT_EQ(rule.substr(0, 9), "allow_all");
    EXPECT_EQ(ds->FieldByName("CONNIPPROTO")->AsString(), "TCP");
}

TEST_F(LogFetch, ChangesRefusedWhileOpenNameTheDataSet) {
    ds->SetName("logSet");
    ds->Open();
    TStringList lines;
    lines.Add("select * from LOG");
    try {
        ds->SetSelectSQL(lines);
        FAIL() << "SelectSQL changed on an open data set";
    } catch (const EDVXClientError& e) {
        EXPECT_EQ(e.ErrorCode(), 28);
        // The text is compared exactly, double spaces included, and names the data set together
        // with its module.
        EXPECT_EQ(e.Message(), "Can't  change SelectSQL  because dm.logSet dataset open.");
    }
    TDVXDatabase other;
    try {
        ds->SetDatabase(&other);
        FAIL() << "Database changed on an open data set";
    } catch (const EDVXClientError& e) {
        EXPECT_EQ(e.Message(), "Can't  change database  because dm.logSet dataset open.");
    }
    EXPECT_THROW(ds->SetUniDirectional(true), EDVXClientError);
    EXPECT_THROW(ds->SetPrepareOptions(ds->PrepareOptions() + TpPrepareOptions{psSQLINT64ToBCD}),
                 EDVXClientError);
    // The refused change must leave the old select text untouched.
    EXPECT_EQ(ds->SelectSQL().Text(), "select * from LOG order by ID\r\n");
}

TEST_F(LogFetch, AnEmptySelectTextIsRefused) {
    ds->SetName("empty");
    // The list holds two lines, but both are blank, which counts as no query at all.
    ds->SelectSQL().SetText("\r\n\r\n");
    try {
        ds->Open();
        FAIL() << "opened without a select text";
    } catch (const EDVXClientError& e) {
        EXPECT_EQ(e.ErrorCode(), 37);
        EXPECT_EQ(e.Message(), "Can't dm.empty , because  query is empty");
    }
    EXPECT_FALSE(ds->Active());
}

TEST_F(LogFetch, ANonSelectStatementRunsAndLeavesNoRows) {
    ds->SelectSQL().SetText("update LOG set DNS = 'ran' where ID = 3");
    ds->Open();
    EXPECT_TRUE(ds->Active());
    // The statement returns no columns, so the data set is open with neither rows nor fields.
    EXPECT_TRUE(ds->IsEmpty());
    EXPECT_EQ(ds->FieldCount(), 0);
    ds->Close();
    shared->tr->CommitRetaining();
    TestDataSet* check = shared->NewDataSet("select DNS from LOG where ID = 3");
    check->Open();
    EXPECT_EQ(check->FieldByName("DNS")->AsString(), "ran");
    check->Close();
    delete check;
    // Puts the shared row back as it was for the other tests.
    shared->Execute("update LOG set DNS = null where ID = 3");
}

TEST_F(LogFetch, AHardEndOfTheTransactionClosesTheDataSet) {
    int ending = 0;
    ds->TransactionEnding = [&ending](TObject*) { ++ending; };
    ds->Open();
    shared->tr->CommitRetaining();
    EXPECT_TRUE(ds->Active());
    // Moving on to a row not yet read shows that the cursor is still usable after the retaining
    // commit.
    ds->Next();
    EXPECT_EQ(Id(*ds), 2);
    shared->tr->Commit();
    EXPECT_FALSE(ds->Active());
    // The event fires for the retaining commit as well as for the hard one, though the second
    // alone closes the set.
    EXPECT_EQ(ending, 2);
    EXPECT_TRUE(ds->Prepared());
    ds->Open();
    EXPECT_EQ(Id(*ds), 1);
}

TEST_F(LogFetch, ADisconnectClosesAndUnprepares) {
    // A separate database, so that the disconnect does not hit the connection shared by the suite.
    DataSetDatabase own;
    own.FillLog(3);
    own.ds->Open();
    own.ds->Next();
    own.db->Close();
    EXPECT_FALSE(own.ds->Active());
    EXPECT_FALSE(own.ds->Prepared());
    own.db->Open();
    own.ds->Open();
    EXPECT_EQ(Id(*own.ds), 1);
}

TEST_F(LogFetch, LongOperationsShowTheSQLCursorAndPutTheOldOneBack) {
    std::vector<int> shown;
    int current = 0;
    // The hook installs the new cursor and returns the old one, which is what the data set needs
    // in order to put it back.
    DVXScreenCursorHook = [&](int cursor) {
        shown.push_back(cursor);
        return std::exchange(current, cursor);
    };
    ds->Open();
    // No SQL cursor has been chosen yet, so opening leaves the screen cursor alone.
    EXPECT_TRUE(shown.empty());
    ds->Close();
    ds->SetSQLScreenCursor(-17);
    ds->Open();
    ds->Last();
    EXPECT_EQ(current, 0);
    // Open and Last each show -17 and then restore 0, which gives two pairs.
    EXPECT_EQ(shown, (std::vector<int>{-17, 0, -17, 0}));
    ds->Close();
    ds->SelectSQL().SetText("select * from NO_SUCH_TABLE");
    shown.clear();
    EXPECT_THROW(ds->Open(), EDVXInterBaseError);
    // The old cursor must come back even when opening fails.
    EXPECT_EQ(current, 0);
    EXPECT_EQ(shown.front(), -17);
    EXPECT_EQ(shown.back(), 0);
    // The hook is global and refers to locals of this test, so it is cleared before they go.
    DVXScreenCursorHook = nullptr;
}

TEST_F(LogFetch, LegacyOptionsMapOntoTheirBits) {
    EXPECT_TRUE(ds->ReadLegacyOption("poSQLINT64ToBCD", true));
    EXPECT_TRUE(ds->PrepareOptions().Contains(psSQLINT64ToBCD));
    EXPECT_TRUE(ds->ReadLegacyOption("poImportDefaultValues", false));
    EXPECT_FALSE(ds->PrepareOptions().Contains(pfImportDefaultValues));
    // The legacy name has the opposite sense: true sets the option that says no.
    EXPECT_TRUE(ds->ReadLegacyOption("poForceIsNull", true));
    EXPECT_TRUE(ds->Options().Contains(poNoForceIsNull));
    EXPECT_TRUE(ds->SelectQuery().Options().Contains(qoNoForceIsNull));
    // The option is passed on to the select statement but not to the refresh statement.
    EXPECT_FALSE(ds->RefreshQuery().Options().Contains(qoNoForceIsNull));
    // This name is accepted when read, yet it does not appear in the list written back below; an
    // unknown name is reported as false.
    EXPECT_TRUE(ds->ReadLegacyOption("ObjectView", true));
    EXPECT_FALSE(ds->ReadLegacyOption("NoSuchOption", true));

    std::vector<std::pair<std::string, bool>> expected = {{"poUseBooleanField", true},
                                                          {"poImportDefaultValues", false},
                                                          {"poSQLINT64ToBCD", true},
                                                          {"poForceIsNull", true}};
    EXPECT_EQ(ds->LegacyOptions(), expected);
}

TEST_F(LogFetch, WithoutStartTransactionTheStatementsDoNotStartOne) {
    TpDVXDsOptions options = ds->Options();
    options.Exclude(poStartTransaction);
    ds->SetOptions(options);
    // Removing the option from the data set has to reach the statements it has already created.
    for (TDVXQuery* statement :
         {&ds->SelectQuery(), &ds->InsertQuery(), &ds->UpdateQuery(), &ds->DeleteQuery()}) {
        EXPECT_FALSE(statement->Options().Contains(qoStartTransaction));
    }
    EXPECT_TRUE(ds->RefreshQuery().Options().Empty());
    // With a transaction already running, the open would succeed and the test would prove nothing.
    ASSERT_FALSE(shared->tr->Active());
    try {
        ds->Open();
        FAIL() << "opened without an active transaction";
    } catch (const EDVXClientError& e) {
        EXPECT_EQ(e.ErrorCode(), 15);
    }
}

} // namespace
