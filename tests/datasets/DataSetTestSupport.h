// Shared pieces of the data-set tests: a connected copy of the LOG database with a data
// set on it, SQL run outside the data set, and a data set that shows its record buffers.
#pragma once

#include <string>

#include "datasets/DVXDataSet.h"
#include "dbclient/DVXDatabase.h"
#include "tests/support/TempDatabase.h"

// The record buffer of the active record, for tests that look at slots.
class TestDataSet : public TDVXDataSet {
public:
    using TDataSet::ActiveBuffer;
    using TDataSet::ActiveRecord;
    using TDataSet::BufferCount;
    using TDVXDataSet::TDVXDataSet;
};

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

    TempDatabase file;
    TComponent module;
    TDVXDatabase* db;
    TDVXTransaction* tr;
    TestDataSet* ds;
};
