/*
 * Prepares the INSERT and its transaction on an already given database, and asks the import's own
 * sink how it names a database.
 */
#include "tests/support/import/ImportStatement.h"

#include "app/import/ImportLogCore.h"
#include "app/import/ImportLogSink.h"
#include "tests/support/import/LogDatabase.h"

TImportStatement::TImportStatement(TpDVXDatabase& database) {
    // With nowait, a lock conflict fails at once instead of blocking.
    transaction.TRParams().SetText("write\r\nread_committed\r\nrec_version\r\nnowait");
    transaction.SetTimeoutAction(TARollback);
    transaction.SetTPBMode(tpbDefault);
    transaction.SetDefaultDatabase(&database);
    insert.SQL().SetText(ImportInsertText());
    insert.SetDatabase(&database);
    insert.SetTransaction(&transaction);
}

TImportDatabase ImportDatabaseAt(const std::string& path) {
    TpDVXDatabase database;
    ConnectLikeTheProgram(database, path);
    TImportStatement statement(database);
    // The sink is a temporary used only for its answer; no row is inserted.
    return TQueryInsertSink(statement.insert, statement.transaction).Database();
}
