/*
 * Binds each parsed value to the INSERT parameter at the same index and executes it, leaving
 * errors to the caller.
 */
#include "app/ImportLogSink.h"

#include "dbclient/DVXDatabase.h"
#include "dbclient/DVXQuery.h"

void TQueryInsertSink::StartTransaction() {
    m_transaction.StartTransaction();
}

void TQueryInsertSink::Commit() {
    m_transaction.Commit();
}

void TQueryInsertSink::Insert(const TImportValues& values) {
    TDVXXSQLDA& params = m_insert.Params();
    for (int i = 0; i < kImportFieldCount; ++i) {
        const std::optional<std::string>& value = values[static_cast<std::size_t>(i)];
        // Tests presence, not length: a line ending in "rule=" sends empty text, while one without
        // the key sends NULL.
        if (value) {
            params.Vars(i).SetAsString(*value);
        } else {
            // The statement is reused for every record, so a missing value must overwrite the
            // previous record's.
            params.Vars(i).SetIsNull(true);
        }
    }
    m_insert.ExecQuery();
}
