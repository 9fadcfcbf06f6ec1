// The import's records through the import window's INSERT statement and its
// transaction, as the importer's insert sink.
#pragma once

#include "app/ImportLogCore.h"

class TDVXQuery;
class TDVXTransaction;

// Runs on the thread that runs the import; the statement and the transaction are that
// thread's for the import's duration (their server errors come from its own status
// vector). Both must outlive the sink.
class TQueryInsertSink : public TImportInsertSink {
public:
    // `insert` has the eleven parameters of TImportValues, in that order, and runs in
    // `transaction`.
    TQueryInsertSink(TDVXQuery& insert, TDVXTransaction& transaction)
        : m_insert(insert), m_transaction(transaction) {}

    void StartTransaction() override;
    void Commit() override;
    // Sets each parameter to its value as text (the server converts it to the column's
    // type) or to NULL, and executes the statement, which is prepared on its first
    // execution. Raises the statement's error.
    void Insert(const TImportValues& values) override;

private:
    TDVXQuery& m_insert;
    TDVXTransaction& m_transaction;
};
