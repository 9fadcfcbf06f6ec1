// The database of the tests of generated statements, row locks, new rows, applied cached
// updates and provider operations: table ORDERS (a key filled by a trigger, two columns with
// defaults, a computed column, a counter of UPDATEs that reach the server), CUSTOMERS beside
// it, a transaction that records what it executes, and a second attachment that plays the
// other user.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "DataSetTestSupport.h"

// Records the text of every statement executed in it (without the last line break).
class RecordingTransaction : public TDVXTransaction {
public:
    using TDVXTransaction::TDVXTransaction;
    void DoOnSQLExec(TDVXQuery* query, int kind) override;
    // The recorded texts that start with `prefix` (letter case ignored).
    std::vector<std::string> Executed(const std::string& prefix) const;

    std::vector<std::string> executed;
};

// A module "dm" owning database "db" (dialect 3, WIN1251) with default transaction "tr"
// (read committed, nowait), and "other", a second attachment to the same file with its own
// transaction "otherTr".
class OrdersDatabase {
public:
    OrdersDatabase();
    OrdersDatabase(const OrdersDatabase&) = delete;
    OrdersDatabase& operator=(const OrdersDatabase&) = delete;
    ~OrdersDatabase();

    // ORDERS holds exactly the rows (ID, NAME, QTY) given; the trigger counter is not reset.
    void ResetOrders(const std::vector<std::tuple<int, std::string, int>>& rows);
    // Runs statements without result in a transaction of their own on "other" and commits.
    void Execute(const std::string& sql);
    // An integer a singleton select gives in a new transaction of the second attachment:
    // what other users see.
    std::int64_t Committed(const std::string& sql);
    // UPDATEs of ORDERS rows that reached the server so far.
    std::int64_t UpdateCount();
    // A new extended data set "ds" on db/tr over `sql`, owned by the module.
    TestPDataSet* NewDataSet(const std::string& sql, const std::string& name = "ds");

    TempDatabase file;
    TComponent module;
    TDVXDatabase* db;
    RecordingTransaction* tr;
    TDVXDatabase* other;
    TDVXTransaction* otherTr;
};

// Makes `dataSet` write its statements for ORDERS (key ID) from its AutoUpdateOptions, each
// row's UPDATE and INSERT naming only the columns that row changed.
void GenerateStatementsPerRow(TestPDataSet& dataSet);

// The suite over one OrdersDatabase; after each test the other user's open transaction is
// rolled back too.
class OrdersTest : public SharedDatabaseSuite<OrdersDatabase, TestPDataSet> {
protected:
    void TearDown() override {
        delete ds;
        ds = nullptr;
        if (shared->otherTr->Active()) {
            shared->otherTr->Rollback();
        }
        SharedDatabaseSuite::TearDown();
    }
};
