// Details that follow a master: orders of the current customer, no re-open for equal
// master values, waiting for the end of master scrolling, closed details with and without
// dcForceOpen, MAS_ parameters of modify statements, refused links and field types, and
// the application's report data sets hanging on its search set without matching
// parameters.
#include <gtest/gtest.h>

#include <string>

#include "DataSetTestSupport.h"
#include "dbclient/dvx.h"
#include "platform/core/Timer.h"
#include "platform/data/DataSource.h"
#include "tests/dbclient/DatabaseTestSupport.h"

namespace {

// Each test drives a master cursor over CUSTOMERS and watches what a detail data set linked
// through a TDataSource does in response. The link runs master, source, detail: a master move
// reaches the detail, which takes its parameters from the master's current row and re-opens if
// they changed. A counter in BeforeOpen makes those re-opens visible, so a test can tell a
// needless one from none. The database and its rows are shared by the whole suite, while the data
// sets are rebuilt for each test, so a test that writes rows has to undo it.
class MasterDetail : public ::testing::Test {
protected:
    // Customer 1 has orders 10 and 11, customer 2 has 20, customer 4 has 40 and customer 3 has
    // none, which gives the tests an empty detail. Customers 1 and 2 share a region, as do 3 and
    // 4, so a move within a pair changes the ID but not the REGION. The LOG rows serve the report
    // test.
    static void SetUpTestSuite() {
        shared = new DataSetDatabase();
        shared->Execute("CREATE TABLE CUSTOMERS (ID INTEGER NOT NULL PRIMARY KEY, "
                        "REGION VARCHAR(10), NOTE BLOB SUB_TYPE TEXT)");
        shared->Execute("CREATE TABLE ORDERS (ID INTEGER NOT NULL PRIMARY KEY, "
                        "CUSTOMER_ID INTEGER, AMOUNT INTEGER)");
        for (const char* row : {"1, 'north'", "2, 'north'", "3, 'south'", "4, 'south'"}) {
            shared->Execute(std::string("INSERT INTO CUSTOMERS (ID, REGION, NOTE) VALUES (") + row +
                            ", 'text')");
        }
        for (const char* row : {"10, 1, 5", "11, 1, 7", "20, 2, 9", "40, 4, 1"}) {
            shared->Execute(std::string("INSERT INTO ORDERS VALUES (") + row + ")");
        }
        shared->FillLog(30);
    }
    static void TearDownTestSuite() {
        delete shared;
        shared = nullptr;
    }
    void SetUp() override {
        master = shared->NewDataSet("select * from CUSTOMERS order by ID", "customers");
        source = new TDataSource(&shared->module);
        source->SetDataSet(master);
        // The parameter MAS_ID is filled from the master's field ID: the prefix marks the value as
        // the master's and is not part of the field name.
        orders = shared->NewDataSet("select * from ORDERS where CUSTOMER_ID = :MAS_ID order by ID",
                                    "orders");
        orders->SetDataSource(source);
        orders->BeforeOpen = [this](TDataSet*) { ++ordersOpened; };
    }
    // Details go before the source they listen to, and the source before its master. A transaction
    // still active is then committed, so the next test starts without one.
    void TearDown() override {
        delete orders;
        delete source;
        delete master;
        if (shared->tr->Active()) {
            shared->tr->Commit();
        }
    }

    static DataSetDatabase* shared;
    TestDataSet* master = nullptr;
    TDataSource* source = nullptr;
    TestDataSet* orders = nullptr;
    int ordersOpened = 0;
};

DataSetDatabase* MasterDetail::shared = nullptr;

TEST_F(MasterDetail, TheDetailFollowsTheMastersRow) {
    master->Open();
    orders->Open();
    EXPECT_EQ(IntegerColumn(*orders, "ID"), (std::vector<int>{10, 11}));
    // Customers 2, 3 and 4 in turn. Customer 3 has no orders, yet the detail must be open and
    // empty rather than closed.
    const std::vector<std::vector<int>> expected = {{20}, {}, {40}};
    for (const std::vector<int>& rows : expected) {
        master->Next();
        SCOPED_TRACE(master->FieldByName("ID")->AsInteger());
        EXPECT_TRUE(orders->Active());
        EXPECT_EQ(IntegerColumn(*orders, "ID"), rows);
    }
    master->First();
    EXPECT_EQ(IntegerColumn(*orders, "ID"), (std::vector<int>{10, 11}));
    // One explicit open, three for the Next calls and one for the return to the first customer.
    EXPECT_EQ(ordersOpened, 5);

    master->Close();
    EXPECT_FALSE(orders->Active());
    master->Open();
    EXPECT_FALSE(orders->Active()) << "a closed detail stays closed without dcForceOpen";
}

TEST_F(MasterDetail, EqualMasterValuesDoNotReopenTheDetail) {
    // The parameter REGION has no MAS_ prefix and is still matched to the master's field of that
    // name. The north customers have 2 + 1 orders, the south ones 0 + 1, so CNT is 3 or 1.
    auto* region = shared->NewDataSet("select count(*) as CNT from ORDERS o join CUSTOMERS c on "
                                      "c.ID = o.CUSTOMER_ID where c.REGION = :REGION",
                                      "region");
    region->SetDataSource(source);
    int opened = 0;
    region->BeforeOpen = [&](TDataSet*) { ++opened; };
    master->Open();
    region->Open();
    struct Move {
        int toCustomer;
        int opens;
        int count;
    };
    // Customers are ordered by ID from 1, so a record number equals the customer's ID. Going 1, 2
    // stays in the north (1 open), 3 enters the south (2), 4 and 3 stay there, and 1 returns to
    // the north (3).
    const Move moves[] = {{2, 1, 3}, {3, 2, 1}, {4, 2, 1}, {3, 2, 1}, {1, 3, 3}};
    for (const Move& move : moves) {
        SCOPED_TRACE(move.toCustomer);
        master->SetRecNo(move.toCustomer);
        EXPECT_EQ(opened, move.opens);
        EXPECT_EQ(region->FieldByName("CNT")->AsInteger(), move.count);
    }
    delete region;
}

TEST_F(MasterDetail, WaitingForTheEndOfMasterScrollingReopensOnce) {
    orders->SetDetailConditions({dcWaitEndMasterScroll});
    EXPECT_TRUE(orders->DetailConditions().Contains(dcWaitEndMasterScroll));
    master->Open();
    orders->Open();
    // Lets any wait started by the opens run out, so that the count below begins from a settled
    // state.
    ManualTimerLoop::Advance(1000);
    ordersOpened = 0;
    master->Next();
    master->Next();
    master->Next();
    ManualTimerLoop::Advance(100);
    // This move restarts the wait of 300. By the end of the next advance 399 have passed since the
    // three Next calls but 299 since this one, so nothing may have opened yet.
    master->Prior();
    ManualTimerLoop::Advance(299);
    EXPECT_EQ(ordersOpened, 0);
    EXPECT_EQ(IntegerColumn(*orders, "ID"), (std::vector<int>{10, 11})) << "still the first's";
    ManualTimerLoop::Advance(1);
    EXPECT_EQ(ordersOpened, 1);
    // The four moves cost one open, for the row where scrolling ended: customer 3, who has no
    // orders.
    EXPECT_EQ(IntegerColumn(*orders, "ID"), std::vector<int>{});

    // An edit of the detail settles a pending wait first.
    orders->UpdateSQL().SetText("update ORDERS set AMOUNT = :AMOUNT where ID = :OLD_ID");
    master->First();
    ManualTimerLoop::Advance(300);
    EXPECT_EQ(ordersOpened, 2);
    // The master is now on customer 2 while the detail still shows customer 1's rows. Edit must
    // re-open the detail before it starts, or the edit would apply to order 10 of the wrong
    // customer.
    master->Next();
    EXPECT_EQ(orders->FieldByName("ID")->AsInteger(), 10);
    orders->Edit();
    EXPECT_EQ(ordersOpened, 3);
    EXPECT_EQ(orders->FieldByName("ID")->AsInteger(), 20);
    orders->Cancel();
    // The early re-open used up the pending wait, so its time running out must not open the detail
    // again.
    ManualTimerLoop::Advance(1000);
    EXPECT_EQ(ordersOpened, 3);
}

TEST_F(MasterDetail, AClosedDetailOpensWithTheMasterOnlyWithForceOpen) {
    master->Open();
    master->Next();
    EXPECT_FALSE(orders->Active());
    orders->SetDetailConditions({dcForceOpen});
    // Setting the condition opens nothing by itself in this test; the master's next move does,
    // here to customer 3 with no orders and then to customer 4.
    master->Next();
    EXPECT_TRUE(orders->Active());
    EXPECT_EQ(IntegerColumn(*orders, "ID"), std::vector<int>{});
    master->Next();
    EXPECT_EQ(IntegerColumn(*orders, "ID"), (std::vector<int>{40}));
}

TEST_F(MasterDetail, MasterParametersOfModifyStatementsTakeTheMastersField) {
    orders->InsertSQL().SetText(
        "insert into ORDERS (ID, CUSTOMER_ID, AMOUNT) values (:ID, :MAS_ID, :AMOUNT)");
    master->Open();
    master->SetRecNo(3);
    orders->Open();
    // CUSTOMER_ID is left unset on the new row. The insert statement binds MAS_ID from the
    // master's current row, customer 3.
    orders->Append();
    orders->FieldByName("ID")->SetAsInteger(30);
    orders->FieldByName("AMOUNT")->SetAsInteger(2);
    orders->Post();
    // Re-opening reads the row back from the server, so the values checked are those stored and
    // not those in the row cache.
    orders->Close();
    orders->Open();
    EXPECT_EQ(IntegerColumn(*orders, "ID"), (std::vector<int>{30}));
    EXPECT_EQ(orders->FieldByName("CUSTOMER_ID")->AsInteger(), 3);
    // Order 30 must not stay: other tests rely on customer 3 having no orders.
    shared->tr->Rollback();
}

TEST_F(MasterDetail, LinksAndFieldTypesThatCannotWork) {
    auto* back = new TDataSource(&shared->module);
    back->SetDataSet(orders);
    try {
        // The orders already follow the master, so making the master follow the orders would close
        // a circle in which each move triggers the other.
        master->SetDataSource(back);
        ADD_FAILURE() << "a circular link was accepted";
    } catch (const EDVXClientError& error) {
        EXPECT_EQ(error.ErrorCode(), 50);
    }
    delete back;

    // A text blob of the master has no parameter form.
    auto* notes = shared->NewDataSet("select * from ORDERS where ID = :NOTE", "notes");
    notes->SetDataSource(source);
    // The master has to be on a row for NOTE to be offered as the value of the parameter with the
    // same name. The open is refused and must leave the detail inactive.
    master->Open();
    try {
        notes->Open();
        ADD_FAILURE() << "a memo field was passed";
    } catch (const EDVXClientError& error) {
        EXPECT_EQ(error.ErrorCode(), 1);
    }
    EXPECT_FALSE(notes->Active());
    delete notes;
}

// The application's search set and its four report data sets: details of the search set's
// data source whose parameters match none of its columns.
TEST_F(MasterDetail, ReportDataSetsCloseWithTheSearchSetAndNeverReopenOnScrolling) {
    auto* search = shared->NewPDataSet("SELECT * FROM LOG ORDER BY ID", "fdsSearch");
    auto* searchSource = new TDataSource(&shared->module);
    searchSource->SetDataSet(search);
    const char* const reports[] = {
        "select CONNIPPROTO, count(*) from LOG where DATE_TIME >= :DATEBEGIN and DATE_TIME < "
        ":DATEEND group by CONNIPPROTO",
        "select RULE, CONNSRCIP, sum(ORIGSENT) from LOG where DATE_TIME >= :DATEBEGIN group by "
        "RULE, CONNSRCIP",
        "select first :TOPCOUNT CONNDESTIP, sum(TERMSENT) from LOG group by CONNDESTIP",
        "SELECT SUM( LOG.ORIGSENT ) SUM_OF_ORIGSENT, SUM( LOG.TERMSENT ) SUM_OF_TERMSENT\r\n"
        "FROM LOG",
    };
    std::vector<TestPDataSet*> details;
    int opened = 0;
    for (const char* sql : reports) {
        TestPDataSet* detail = shared->NewPDataSet(sql);
        detail->SetOptions(detail->Options() + TpDVXDsOptions{poTrimCharFields});
        detail->SetPrepareOptions(detail->PrepareOptions() + TpPrepareOptions{psSQLINT64ToBCD});
        detail->SetDataSource(searchSource);
        detail->BeforeOpen = [&](TDataSet*) { ++opened; };
        details.push_back(detail);
    }
    search->Open();
    for (TestPDataSet* detail : details) {
        // Each report has its own subset of these parameters, and the last has none. A lookup that
        // finds nothing yields null, which lets one loop serve all four.
        if (TDVXXSQLVAR* param = detail->FindSelectParam("DATEBEGIN")) {
            param->SetAsString("01.01.2000");
        }
        if (TDVXXSQLVAR* param = detail->FindSelectParam("DATEEND")) {
            param->SetAsString("01.01.2100");
        }
        if (TDVXXSQLVAR* param = detail->FindSelectParam("TOPCOUNT")) {
            param->SetAsInteger(5);
        }
        detail->Open();
    }
    // Fatal on purpose, since the checks below read from open reports and compare against this
    // count.
    ASSERT_EQ(opened, 4);
    const double total = details[3]->FieldByName("SUM_OF_ORIGSENT")->AsFloat();

    // Walks past the last row, jumps back to the first and then to row 17. With no parameter taken
    // from the search set, none of these moves gives a report a reason to re-open.
    while (!search->Eof()) {
        search->Next();
    }
    search->First();
    search->SetRecNo(17);
    EXPECT_EQ(opened, 4) << "scrolling the search set re-opened a report";
    for (TestPDataSet* detail : details) {
        EXPECT_TRUE(detail->Active());
    }
    EXPECT_EQ(details[3]->FieldByName("SUM_OF_ORIGSENT")->AsFloat(), total);

    // Closing is passed on to the details even though no parameter links them. Opening again is
    // not, because dcForceOpen is not set.
    search->Close();
    for (TestPDataSet* detail : details) {
        EXPECT_FALSE(detail->Active());
    }
    search->Open();
    search->Next();
    EXPECT_EQ(opened, 4);
    for (TestPDataSet* detail : details) {
        EXPECT_FALSE(detail->Active());
        delete detail;
    }
    delete searchSource;
    delete search;
}

} // namespace
