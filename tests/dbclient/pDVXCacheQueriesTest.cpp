// The statement pool on an embedded database.
#include "dbclient/pDVXCacheQueries.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "dbclient/DVXDatabase.h"
#include "dbclient/pDVXQuery.h"
#include "tests/dbclient/DatabaseTestSupport.h"
#include "tests/dbclient/StatementTestSupport.h"
#include "tests/support/TempDatabase.h"

namespace {

// Hears of the destruction of the components it watches.
class Watcher : public TComponent {
public:
    // FreeNotification makes the component call this watcher's Notification with opRemove when it
    // is destroyed.
    void Watch(TComponent* component) { component->FreeNotification(this); }
    void Notification(TComponent* component, TOperation operation) override {
        TComponent::Notification(component, operation);
        if (operation == TOperation::opRemove) {
            freed.push_back(component);
        }
    }
    // Compares addresses only and never follows them, so it may be asked about a component that is
    // already gone.
    bool Freed(TComponent* component) const {
        return std::find(freed.begin(), freed.end(), component) != freed.end();
    }
    std::vector<TComponent*> freed;
};

class PoolTest : public ::testing::Test {
protected:
    // The database is opened before the transactions start on it. Both share it, so a statement
    // can pass from one to the other.
    PoolTest() {
        db = std::make_unique<TDVXDatabase>();
        UseTestParams(*db, file.Path());
        db->SetSynchronizeTime(false);
        db->Open();
        first.SetDefaultDatabase(db.get());
        second.SetDefaultDatabase(db.get());
        first.StartTransaction();
        second.StartTransaction();
    }

    TCacheQueries& Pool() { return CacheList().GetDatabaseCache(db.get()); }

    TempDatabase file;
    // Held by pointer so that a test can free the database while both transactions still live.
    // Otherwise members go in reverse order: transactions, database, then its file.
    std::unique_ptr<TDVXDatabase> db;
    TDVXTransaction first;
    TDVXTransaction second;
};

} // namespace

TEST_F(PoolTest, ReleasedStatementIsReusedPreparedInAnotherTransaction) {
    // Counts from here on, so the single prepare expected below covers both users of the
    // statement.
    PrepareCounter prepares;
    TDVXQuery* query = AcquirePooledQuery(&first, "select count(*) from LOG");
    ASSERT_NE(query, nullptr);
    EXPECT_NE(dynamic_cast<TpDVXQuery*>(query), nullptr);
    EXPECT_EQ(query->Owner(), nullptr);
    EXPECT_EQ(query->Transaction(), &first);
    // The cursor is left open on purpose: the next user must still get a closed statement.
    query->ExecQuery();
    EXPECT_TRUE(query->Open());
    EXPECT_EQ(Pool().InUseCount(), 1);
    ReleasePooledQuery(query);
    EXPECT_EQ(Pool().InUseCount(), 0);
    EXPECT_EQ(Pool().FreeCount(), 1);

    // Spacing, line breaks, comments and letter case outside quotes do not matter.
    TDVXQuery* again = AcquirePooledQuery(&second, "SELECT  Count(*)\r\n FROM log /* again */");
    EXPECT_EQ(again, query);
    EXPECT_EQ(again->Transaction(), &second);
    EXPECT_FALSE(again->Open()); // the cursor left open by the first user is closed
    EXPECT_TRUE(again->Prepared());
    again->ExecQuery();
    EXPECT_EQ(again->Fields(0).AsInt64(), 0);
    EXPECT_EQ(prepares.Count(), 1);
    ReleasePooledQuery(again);

    // A quoted literal is part of the text.
    TDVXQuery* other = AcquirePooledQuery(&first, "select count(*) from LOG where RULE = 'a'");
    TDVXQuery* otherCase = AcquirePooledQuery(&first, "select count(*) from LOG where RULE = 'A'");
    EXPECT_NE(other, otherCase);
    ReleasePooledQuery(other);
    ReleasePooledQuery(otherCase);
    // Three texts are kept: the count without a condition, the one with 'a' and the one with 'A'.
    EXPECT_EQ(Pool().FreeCount(), 3);
}

TEST_F(PoolTest, TwoUsersOfOneTextGetTwoStatements) {
    Watcher watcher;
    TDVXQuery* a = AcquirePooledQuery(&first, "select 1 from RDB$DATABASE");
    TDVXQuery* b = AcquirePooledQuery(&first, "select 1 from RDB$DATABASE");
    // The first statement is still in use when the second is asked for, so it cannot be shared.
    EXPECT_NE(a, b);
    watcher.Watch(a);
    watcher.Watch(b);
    a->ExecQuery();
    b->ExecQuery();
    // The order decides which one survives: a takes the one place for this text, and b then finds
    // it taken.
    ReleasePooledQuery(a);
    ReleasePooledQuery(b); // one per text is kept: the second is freed
    EXPECT_TRUE(watcher.Freed(b));
    EXPECT_EQ(Pool().FreeCount(), 1);
    EXPECT_EQ(AcquirePooledQuery(&first, "select 1 from RDB$DATABASE"), a);
    ReleasePooledQuery(a);

    // Releasing twice, or a statement not from the pool, changes nothing.
    ReleasePooledQuery(a);
    // It has the pool's own database but was not acquired. It lives on the stack, so the pool must
    // neither keep nor delete it.
    TpDVXQuery own;
    own.SetDatabase(db.get());
    ReleasePooledQuery(&own);
    ReleasePooledQuery(nullptr);
    EXPECT_EQ(Pool().FreeCount(), 1);
    EXPECT_EQ(Pool().InUseCount(), 0);

    // No default database is set, so there is no pool to take a statement from.
    TDVXTransaction lonely;
    EXPECT_EQ(AcquirePooledQuery(&lonely, "select 1 from RDB$DATABASE"), nullptr);
    EXPECT_EQ(AcquirePooledQuery(nullptr, "select 1 from RDB$DATABASE"), nullptr);
}

TEST_F(PoolTest, AStatementFreedElsewhereLeavesOnlyItsOwnEntry) {
    TDVXQuery* a = AcquirePooledQuery(&first, "select 1 from RDB$DATABASE");
    TDVXQuery* b = AcquirePooledQuery(&first, "select 2 from RDB$DATABASE");
    TDVXQuery* c = AcquirePooledQuery(&first, "select 3 from RDB$DATABASE");
    ReleasePooledQuery(a);
    ReleasePooledQuery(b);
    // Deleting behind the pool's back must remove the entry too, or the next request for this text
    // would return a dangling pointer.
    delete a; // a free statement
    delete c; // one in use
    // Two were free and one was in use. Each delete takes one away, which leaves b free and none
    // in use.
    EXPECT_EQ(Pool().FreeCount(), 1);
    EXPECT_EQ(Pool().InUseCount(), 0);
    EXPECT_EQ(AcquirePooledQuery(&first, "select 2 from RDB$DATABASE"), b);
    // The new statement may be given the address a had, so it is checked by running it, not by
    // comparing pointers.
    TDVXQuery* fresh = AcquirePooledQuery(&first, "select 1 from RDB$DATABASE");
    fresh->ExecQuery();
    EXPECT_EQ(fresh->Fields(0).AsInteger(), 1);
    ReleasePooledQuery(b);
    ReleasePooledQuery(fresh);
}

TEST_F(PoolTest, FreeingTheDatabaseFreesItsPool) {
    Watcher watcher;
    TDVXQuery* free = AcquirePooledQuery(&first, "select 1 from RDB$DATABASE");
    TDVXQuery* inUse = AcquirePooledQuery(&first, "select RULE from LOG");
    watcher.Watch(free);
    watcher.Watch(inUse);
    free->ExecQuery();
    inUse->ExecQuery();
    ReleasePooledQuery(free);
    EXPECT_NE(CacheList().FindDatabaseCache(db.get()), nullptr);
    // After the reset this address serves only as a key to look up the pool; it is not followed.
    TDVXDatabase* gone = db.get();
    // The database goes while one statement is free, one is still in use and the first transaction
    // is active.
    db.reset();
    EXPECT_EQ(CacheList().FindDatabaseCache(gone), nullptr);
    EXPECT_TRUE(watcher.Freed(free));
    EXPECT_TRUE(watcher.Freed(inUse));
    EXPECT_FALSE(first.Active());
}
