/*
 * Sets up a database with two attachments to one file: data sets work through "db" and its
 * recording transaction, while set-up statements and checks go through "other". Because reads on
 * "other" use their own transactions, they show only what "tr" has committed. The recorder
 * collects statement texts as they run, and tests compare them with what an operation should send.
 */
#include "OrdersTestSupport.h"

#include <any>
#include <tuple>

#include "platform/core/AnsiText.h"
#include "tests/dbclient/DatabaseTestSupport.h"

void RecordingTransaction::DoOnSQLExec(TDVXQuery* query, int kind) {
    if (kind == 0) {
        std::string text = query->SQL().Text();
        // The list text ends with a line break, so "delete from T\r\n" is stored as "delete from
        // T". Breaks inside a text stay, and expected texts must contain them.
        if (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0) {
            text.resize(text.size() - 2);
        }
        executed.push_back(text);
    }
    TDVXTransaction::DoOnSQLExec(query, kind);
}

std::vector<std::string> RecordingTransaction::Executed(const std::string& prefix) const {
    std::vector<std::string> result;
    for (const std::string& text : executed) {
        // A text shorter than the prefix yields a shorter piece and cannot match; an empty prefix
        // matches every text.
        if (AnsiUpperCase(text.substr(0, prefix.size())) == AnsiUpperCase(prefix)) {
            result.push_back(text);
        }
    }
    return result;
}

OrdersDatabase::OrdersDatabase() {
    module.SetName("dm");
    db = new TDVXDatabase(&module);
    db->SetName("db");
    UseTestParams(*db, file.Path());
    db->SetSynchronizeTime(false);
    tr = new RecordingTransaction(&module);
    tr->SetName("tr");
    tr->TRParams().SetText("read_committed\r\nrec_version\r\nnowait");
    db->SetDefaultTransaction(tr);
    other = new TDVXDatabase(&module);
    other->SetName("other");
    UseTestParams(*other, file.Path());
    other->SetSynchronizeTime(false);
    otherTr = new TDVXTransaction(&module);
    otherTr->SetName("otherTr");
    otherTr->TRParams().SetText("read_committed\r\nrec_version\r\nnowait");
    other->SetDefaultTransaction(otherTr);
    // Execute runs on "other", so it must be open before the first CREATE. "db" opens last, when
    // the tables and triggers are already committed.
    other->Open();
    Execute("CREATE TABLE ORDERS (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20) DEFAULT "
            "'none', QTY INTEGER DEFAULT 7, TOTAL COMPUTED BY (QTY * 2))");
    Execute("CREATE TABLE CUSTOMERS (ID INTEGER NOT NULL PRIMARY KEY, CITY VARCHAR(20))");
    Execute("CREATE GENERATOR ORDERS_ID");
    // Keys from the trigger stay clear of the rows the tests write.
    Execute("SET GENERATOR ORDERS_ID TO 100");
    Execute("CREATE GENERATOR ORDERS_UPDATES");
    Execute("CREATE TRIGGER ORDERS_BI FOR ORDERS BEFORE INSERT AS BEGIN IF (NEW.ID IS NULL) "
            "THEN NEW.ID = GEN_ID(ORDERS_ID, 1); END");
    // Generators stand outside transaction control, so an UPDATE that is later rolled back still
    // counts.
    Execute("CREATE TRIGGER ORDERS_BU FOR ORDERS BEFORE UPDATE AS DECLARE N BIGINT; BEGIN "
            "N = GEN_ID(ORDERS_UPDATES, 1); END");
    db->Open();
}

OrdersDatabase::~OrdersDatabase() {
    module.DestroyComponents();
}

void OrdersDatabase::ResetOrders(const std::vector<std::tuple<int, std::string, int>>& rows) {
    // One block deletes and inserts in a single statement. With no rows it becomes "EXECUTE BLOCK
    // AS BEGIN DELETE FROM ORDERS; END", which leaves the table empty. It updates nothing, so
    // UpdateCount stays as it was.
    std::string sql = "EXECUTE BLOCK AS BEGIN DELETE FROM ORDERS; ";
    for (const auto& [id, name, qty] : rows) {
        sql += "INSERT INTO ORDERS (ID, NAME, QTY) VALUES (" + std::to_string(id) + ", '" + name +
               "', " + std::to_string(qty) + "); ";
    }
    Execute(sql + "END");
}

void OrdersDatabase::Execute(const std::string& sql) {
    TDVXTransaction writer;
    writer.SetDefaultDatabase(other);
    writer.StartTransaction();
    ExecuteImmediate(writer, sql);
    writer.Commit();
}

std::int64_t OrdersDatabase::Committed(const std::string& sql) {
    TDVXTransaction reader;
    reader.SetDefaultDatabase(other);
    reader.StartTransaction();
    const std::any value = SelectValue(reader, sql);
    reader.Commit();
    // The select must give a 64-bit integer, as count(*) and gen_id do; another type makes
    // any_cast throw.
    return std::any_cast<std::int64_t>(value);
}

std::int64_t OrdersDatabase::UpdateCount() {
    // A step of 0 reads the generator without moving it.
    return Committed("select gen_id(ORDERS_UPDATES, 0) from RDB$DATABASE");
}

TestPDataSet* OrdersDatabase::NewDataSet(const std::string& sql, const std::string& name) {
    auto* dataSet = new TestPDataSet(&module);
    dataSet->SetName(name);
    dataSet->SetDatabase(db);
    dataSet->SelectSQL().SetText(sql);
    return dataSet;
}

void GenerateStatementsPerRow(TestPDataSet& dataSet) {
    TAutoUpdateOptions& options = dataSet.AutoUpdateOptions();
    options.SetUpdateTableName("ORDERS");
    options.SetKeyFields("ID");
    options.SetAutoReWriteSqls(true);
    options.SetCanChangeSQLs(true);
    options.SetUpdateOnlyModifiedFields(true);
}
