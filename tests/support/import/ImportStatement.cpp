#include "tests/support/import/ImportStatement.h"

#include "app/import/ImportLogCore.h"

TImportStatement::TImportStatement(TpDVXDatabase& database) {
    transaction.TRParams().SetText("write\r\nread_committed\r\nrec_version\r\nnowait");
    transaction.SetTimeoutAction(TARollback);
    transaction.SetTPBMode(tpbDefault);
    transaction.SetDefaultDatabase(&database);
    insert.SQL().SetText(ImportInsertText());
    insert.SetDatabase(&database);
    insert.SetTransaction(&transaction);
}
