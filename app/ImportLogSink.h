// The import's records through the import window's INSERT statement and its
// transaction, as the importer's insert sink.
#pragma once

#include <memory>

#include "app/ImportLogCore.h"

class TDVXQuery;
class TDVXTransaction;

// Runs on the thread that runs the import; the statements and the transaction are that
// thread's for the import's duration (their server errors come from its own status
// vector). The insert statement and the transaction must outlive the sink, which is made
// on the main thread (it binds two statements of its own to their database).
class TQueryInsertSink : public TImportInsertSink {
public:
    // `insert` has the eleven parameters of TImportValues, in that order, and runs in
    // `transaction`, on a connected database.
    TQueryInsertSink(TDVXQuery& insert, TDVXTransaction& transaction);
    ~TQueryInsertSink() override;

    void StartTransaction() override;
    void Commit() override;
    void Rollback() override;
    std::int64_t GeneratorValue() override;
    bool CommittedRowsAbove(std::int64_t id) override;
    // Sets each parameter to its value as text (the server converts it to the column's
    // type) or to NULL, and executes the statement, which is prepared on its first
    // execution. Raises EImportRecordRefused with the server's first message line when
    // the server refuses the values (a conversion, an overflow, a truncation, a
    // constraint) or a value is too long to be sent; any other error as it is.
    void Insert(const TImportValues& values) override;

private:
    TDVXQuery& m_insert;
    TDVXTransaction& m_transaction;
    std::unique_ptr<TDVXQuery> m_generator;
    std::unique_ptr<TDVXQuery> m_rowsAbove;
};
