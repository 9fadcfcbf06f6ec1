/*
 * Opens the database with the program's connection settings and reads rows in short transactions
 * of their own. StoredNumbers combines both: it connects for this one call and collects a single
 * column through ForEachRow.
 */
#include "tests/support/import/LogDatabase.h"

#include "app/import/LogConnection.h"

void ConnectLikeTheProgram(TpDVXDatabase& database, const std::string& path) {
    SetLogConnection(database, path);
    database.SetSaveDBParams(false);
    database.Open();
}

void ForEachRow(TDVXDatabase& database, const std::string& select,
                const std::function<void(TDVXQuery& query)>& row) {
    TDVXTransaction transaction;
    transaction.SetDefaultDatabase(&database);
    transaction.TRParams().SetText("read\r\nread_committed\r\nrec_version\r\nnowait");
    TDVXQuery query;
    query.SetDatabase(&database);
    query.SetTransaction(&transaction);
    query.SQL().SetText(select);
    transaction.StartTransaction();
    // The end is tested before the first call, so an empty result never reaches the callback. The
    // callback must not advance the query, since the loop does that.
    for (query.ExecQuery(); !query.Eof(); query.FetchNext()) {
        row(query);
    }
    transaction.Commit();
}

std::vector<int> StoredNumbers(const std::string& path) {
    TpDVXDatabase database;
    ConnectLikeTheProgram(database, path);
    std::vector<int> numbers;
    // Sorted by value, with duplicates kept, so a record imported twice shows up in a comparison.
    ForEachRow(database, "SELECT ORIGSENT FROM LOG ORDER BY ORIGSENT",
               [&](TDVXQuery& query) { numbers.push_back(query.Fields(0).AsInteger()); });
    return numbers;
}
