// The import's records through the import window's INSERT statement and its
// transaction, as the importer's insert sink.
#pragma once

#include <functional>
#include <memory>

#include "app/import/ImportLogCore.h"

class TDVXDatabase;
class TDVXQuery;
class TDVXTransaction;

// The text of the table that keeps the runs' commit marks, as resources/schema.sql makes it.
extern const char* const kImportRunTableSQL;

// Gives a connected LOG database made before the runs' commit marks their table, if the
// user may change the database; answers whether the table is there afterwards. A database
// that stays without it is still served: its runs are told committed by their rows.
bool UpgradeImportDatabase(TDVXDatabase& database);

// What the engine tells of the connected database's file, as one text: the machine the
// engine runs on, the file's identity on that machine's file system (device and inode; where
// the engine does not give it, the engine's full name of the file) and the database's
// creation. The same file reached embedded or through a server, under any name, tells the
// same; a copy of the file (another inode) or another database put in its place does not.
// Raises the server's error.
std::string DatabaseIdentity(TDVXDatabase& database);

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
    // The statement's database: its DBName, and for its identity what the engine tells (see
    // DatabaseIdentity).
    TImportDatabase Database() override;
    std::int64_t GeneratorValue() override;
    bool CommittedRowsAbove(std::int64_t id) override;
    bool MarksRuns() override;
    void MarkRun(const std::string& runId) override;
    bool RunMarked(const std::string& runId) override;
    // Sets each parameter to its value as text (the server converts it to the column's
    // type) or to NULL, and executes the statement, which is prepared on its first
    // execution. Raises EImportRecordRefused with the server's first message line when
    // the server refuses the values (a conversion, an overflow, a truncation, a
    // constraint) or a value is too long to be sent. A clash of the generated key is the
    // generator's fault, not the line's: Exception saying so, with the server's lines. Any
    // other error as it is.
    void Insert(const TImportValues& values) override;

private:
    TDVXQuery& m_insert;
    TDVXTransaction& m_transaction;
    // Runs `ask` in the transaction, or in one of its own when none is open.
    bool Ask(const std::function<bool()>& ask);

    std::unique_ptr<TDVXQuery> m_generator;
    std::unique_ptr<TDVXQuery> m_rowsAbove;
    std::unique_ptr<TDVXQuery> m_marksRuns;
    std::unique_ptr<TDVXQuery> m_markRun;
    std::unique_ptr<TDVXQuery> m_runMarked;
};
