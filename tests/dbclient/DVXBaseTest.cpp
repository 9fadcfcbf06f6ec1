#include <gtest/gtest.h>

#include <memory>

#include "dbclient/DVXDatabase.h"
#include "dbclient/dvx.h"
#include "tests/dbclient/ClientRecorder.h"
#include "tests/dbclient/DatabaseTestSupport.h"
#include "tests/support/TempDatabase.h"

namespace {

class LinkTest : public ::testing::Test {
protected:
    LinkTest() {
        form.SetName("F");
        db = new TDVXDatabase(&form);
        db->SetName("db");
        UseTestParams(*db, file.Path());
        tr = new TDVXTransaction(&form);
        tr->SetDefaultDatabase(db);
    }

    TempDatabase file;
    TComponent form;
    TDVXDatabase* db;
    TDVXTransaction* tr;
    EventLog log;
};

std::string ClientMessage(const std::function<void()>& action) {
    try {
        action();
    } catch (const EDVXClientError& e) {
        return std::to_string(e.ErrorCode()) + " " + e.Message();
    }
    return "no error";
}

} // namespace

TEST_F(LinkTest, TransactionBringsItsDefaultDatabase) {
    RecordingClient query(&form, "Q", log);
    query.link.SetTransaction(tr);
    EXPECT_EQ(query.link.Database(), db);
    EXPECT_EQ(db->Clients(0), &query.link);
    EXPECT_EQ(tr->Clients(0), &query.link);
    query.link.SetTransaction(nullptr);
    EXPECT_EQ(query.link.Database(), db);
    EXPECT_EQ(db->ClientCount(), 1);
    EXPECT_EQ(tr->ClientCount(), 0);

    // A database brings its default transaction to a link without one.
    RecordingClient other(&form, "O", log);
    db->SetDefaultTransaction(tr);
    other.link.SetDatabase(db);
    EXPECT_EQ(other.link.Transaction(), tr);

    // A transaction that does not span the link's database brings its own.
    TempDatabase file2;
    TDVXDatabase db2;
    TDVXTransaction tr2;
    tr2.SetDefaultDatabase(&db2);
    other.link.SetTransaction(&tr2);
    EXPECT_EQ(other.link.Database(), &db2);
    EXPECT_EQ(db->ClientCount(), 1);
}

TEST_F(LinkTest, RemovingALinkMovesTheLastIntoItsPlace) {
    RecordingClient a(&form, "A", log);
    auto b = std::make_unique<RecordingClient>(&form, "B", log);
    RecordingClient c(&form, "C", log);
    a.link.SetDatabase(db);
    b->link.SetDatabase(db);
    c.link.SetDatabase(db);
    a.link.SetDatabase(nullptr);
    EXPECT_EQ(db->ClientCount(), 2);
    EXPECT_EQ(db->Clients(0), &c.link);
    EXPECT_EQ(db->Clients(1), &b->link);
    // The moved link knows its new place: removing it takes the right entry.
    c.link.SetDatabase(nullptr);
    ASSERT_EQ(db->ClientCount(), 1);
    EXPECT_EQ(db->Clients(0), &b->link);
    b.reset(); // a destroyed link leaves the list
    EXPECT_EQ(db->ClientCount(), 0);
}

TEST_F(LinkTest, ChecksNameTheOwner) {
    RecordingClient query(&form, "Q", log);
    EXPECT_EQ(ClientMessage([&] { query.link.CheckDatabase(); }),
              "21 Database not assigned for F.Q.");
    EXPECT_EQ(ClientMessage([&] { query.link.CheckTransaction(); }),
              "22 Transaction not assigned for F.Q.");
    TDVXBase ownerless(nullptr);
    EXPECT_EQ(ClientMessage([&] { ownerless.DBHandle(); }), "21 Database not assigned for .");

    query.link.SetTransaction(tr);
    EXPECT_EQ(ClientMessage([&] { query.link.DBHandle(); }),
              "12 F.db: Cannot perform operation -- DB is not open.");
    db->Open();
    EXPECT_EQ(query.link.DBHandle(), db->HandleAddress());
    EXPECT_EQ(ClientMessage([&] { query.link.TRHandle(); }), "15 Transaction is not active.");
    tr->StartTransaction();
    EXPECT_EQ(query.link.TRHandle(), tr->HandleAddress());
    EXPECT_NE(*query.link.TRHandle(), 0u);
}

TEST_F(LinkTest, NotificationsSurviveClientsComingAndGoing) {
    RecordingClient first(&form, "A", log);
    auto second = std::make_unique<RecordingClient>(&form, "B", log);
    RecordingClient third(&form, "C", log);
    std::unique_ptr<RecordingClient> late;
    for (RecordingClient* c : {&first, second.get(), &third}) {
        c->link.SetTransaction(tr);
    }
    // A's handlers destroy B and bind a new client; B is not called after its end and
    // the newcomer only hears of what happens after it arrived.
    first.link.OnDatabaseConnected = [&](TObject*) {
        log.push_back("A.DatabaseConnected");
        second.reset();
        late = std::make_unique<RecordingClient>(&form, "D", log);
        late->link.SetTransaction(tr);
    };
    db->Open();
    EXPECT_EQ(log, (EventLog{"A.DatabaseConnecting", "B.DatabaseConnecting", "C.DatabaseConnecting",
                             "A.DatabaseConnected", "C.DatabaseConnected"}));

    // The same while a transaction ends (clients last first: D, C, A): D unbinds A.
    tr->StartTransaction();
    late->link.OnTransactionEnding = [&](TObject*) {
        log.push_back("D.TransactionEnding");
        first.link.SetTransaction(nullptr);
    };
    log.clear();
    tr->Commit();
    // A's removal moved D into A's place, so the next walk meets C before D.
    EXPECT_EQ(log, (EventLog{"D.TransactionEnding", "C.TransactionEnding:4", "C.TransactionEnded:4",
                             "D.TransactionEnded:4"}));
    EXPECT_EQ(first.link.Database(), db);
}
