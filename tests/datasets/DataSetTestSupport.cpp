/*
 * Builds a connected test database whose module "dm" owns the database, its default transaction
 * and the data sets, so one call frees them together. Statements meant to be committed go through
 * a short separate transaction, while data sets read through "tr". The two cursor helpers start
 * from the first row and move the active row of the data set they are given.
 */
#include "DataSetTestSupport.h"

#include "tests/dbclient/DatabaseTestSupport.h"
#include "tests/support/ImportData.h"

DataSetDatabase::DataSetDatabase() {
    module.SetName("dm");
    db = new TDVXDatabase(&module);
    db->SetName("db");
    UseTestParams(*db, file.Path());
    db->SetSynchronizeTime(false);
    tr = new TDVXTransaction(&module);
    tr->SetName("tr");
    tr->TRParams().SetText("read_committed\r\nrec_version\r\nnowait");
    db->SetDefaultTransaction(tr);
    db->Open();
    // The data set only gets its text here; a test opens it after setting its options.
    ds = NewDataSet("select * from LOG order by ID", "ds");
}

DataSetDatabase::~DataSetDatabase() {
    // Runs before the members are destroyed, so the components are gone before `file`.
    module.DestroyComponents();
}

void DataSetDatabase::Execute(const std::string& sql) {
    // A separate transaction leaves "tr" and its open data sets alone. If the statement throws,
    // Commit is not reached.
    TDVXTransaction writer;
    writer.SetDefaultDatabase(db);
    writer.StartTransaction();
    ExecuteImmediate(writer, sql);
    writer.Commit();
}

void DataSetDatabase::FillLog(int rows) {
    Execute(FillLogSQL(rows));
}

TestDataSet* DataSetDatabase::NewDataSet(const std::string& sql, const std::string& name) {
    auto* dataSet = new TestDataSet(&module);
    if (!name.empty()) {
        dataSet->SetName(name);
    }
    dataSet->SetDatabase(db);
    dataSet->SelectSQL().SetText(sql);
    return dataSet;
}

TestPDataSet* DataSetDatabase::NewPDataSet(const std::string& sql, const std::string& name) {
    auto* dataSet = new TestPDataSet(&module);
    if (!name.empty()) {
        dataSet->SetName(name);
    }
    dataSet->SetDatabase(db);
    dataSet->SelectSQL().SetText(sql);
    return dataSet;
}

std::vector<int> IntegerColumn(TDataSet& dataSet, const char* fieldName) {
    std::vector<int> values;
    dataSet.First();
    while (!dataSet.Eof()) {
        values.push_back(dataSet.FieldByName(fieldName)->AsInteger());
        dataSet.Next();
    }
    dataSet.First();
    return values;
}

bool GoToId(TDataSet& dataSet, int id) {
    dataSet.First();
    // Eof is tested first, so no field is read past the last row or in an empty set.
    while (!dataSet.Eof() && dataSet.FieldByName("ID")->AsInteger() != id) {
        dataSet.Next();
    }
    return !dataSet.Eof();
}
