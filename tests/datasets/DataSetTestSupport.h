// Shared pieces of the data-set tests: a connected copy of the LOG database with a data
// set on it, SQL run outside the data set, and a data set that shows its record buffers.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datasets/DVXDataSet.h"
#include "datasets/pDVXDataSet.h"
#include "dbclient/DVXDatabase.h"
#include "dbclient/dvx.h"
#include "tests/support/TempDatabase.h"

// The record buffer of the active record, for tests that look at slots.
class TestDataSet : public TDVXDataSet {
public:
    using TDataSet::ActiveBuffer;
    using TDataSet::ActiveRecord;
    using TDataSet::BufferCount;
    using TDVXDataSet::CachedRecord;
    using TDVXDataSet::TDVXDataSet;
    // The cached-updates status of the active row.
    TCachedUpdateStatus CachedStatus() const { return UpdateStatusOf(ActiveBuffer()); }
};

// The extended data set with the same view of its rows.
class TestPDataSet : public TpDVXDataSet {
public:
    using TDataSet::ActiveBuffer;
    using TpDVXDataSet::TpDVXDataSet;
    TCachedUpdateStatus CachedStatus() const { return UpdateStatusOf(ActiveBuffer()); }
};

// The values of one integer field over the visible rows from the first, leaving the data
// set on its first row.
std::vector<int> IntegerColumn(TDataSet& dataSet, const char* fieldName);
// Walks from the first row to the one whose field ID is `id`; false (at Eof) when none is.
bool GoToId(TDataSet& dataSet, int id);

// The client error number `action` raises; -1 when it raises nothing or another kind.
template <class F> int ClientError(F action) {
    try {
        action();
    } catch (const EDVXClientError& error) {
        return error.ErrorCode();
    }
    return -1;
}

// A module "dm" owning database "db" (connected, dialect 3, WIN1251) with default
// transaction "tr", and data set "ds" on them.
class DataSetDatabase {
public:
    DataSetDatabase();
    DataSetDatabase(const DataSetDatabase&) = delete;
    DataSetDatabase& operator=(const DataSetDatabase&) = delete;
    ~DataSetDatabase();

    // Runs statements without result in a transaction of their own and commits.
    void Execute(const std::string& sql);
    // Fills LOG with `rows` rows on the server (tests/support/ImportData.h).
    void FillLog(int rows);
    // A new data set on db/tr over `sql`, owned by the module.
    TestDataSet* NewDataSet(const std::string& sql, const std::string& name = "");
    TestPDataSet* NewPDataSet(const std::string& sql, const std::string& name = "");

    TempDatabase file;
    TComponent module;
    TDVXDatabase* db;
    TDVXTransaction* tr;
    TestDataSet* ds;
};

// A suite over one `Database` for all its tests (made before the first, deleted after the
// last), and the data set "ds" a test makes; after each test "ds" is deleted and the
// database's "tr" committed, so that the next test starts from committed rows.
template <class Database, class DataSet> class SharedDatabaseSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() { shared = new Database(); }
    static void TearDownTestSuite() {
        delete shared;
        shared = nullptr;
    }
    void TearDown() override {
        delete ds;
        ds = nullptr;
        if (shared->tr->Active()) {
            shared->tr->Commit();
        }
    }

    inline static Database* shared = nullptr;
    DataSet* ds = nullptr;
};

using DataSetSuite = SharedDatabaseSuite<DataSetDatabase, TestDataSet>;
