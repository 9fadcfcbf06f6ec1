// TpDVXQuery: notifications around execution and the retry hook; reading text-blob
// columns into string lists.
#include "dbclient/pDVXQuery.h"

#include "dbclient/DVXMiscellaneous.h"
#include "dbclient/dvx.h"

// Runs a statement with optional callbacks before, after and on failure, and reads a text blob
// column of the current row. A failed execution is repeated for as long as the error callback asks
// for it. The blob helpers report failure through their result instead of an exception.
TpDVXQuery::TpDVXQuery(TComponent* owner) : TDVXQuery(owner) {}

void TpDVXQuery::ExecQuery() {
    if (BeforeExecute) {
        BeforeExecute(this);
    }
    for (;;) {
        // Set anew for each attempt, so a callback that leaves it alone makes the error go on to
        // the caller.
        TDataAction action = daFail;
        try {
            TDVXQuery::ExecQuery();
            break;
        } catch (EDVXError& error) {
            if (!OnExecuteError) {
                throw;
            }
            OnExecuteError(*this, error, action);
            if (action == daFail) {
                throw;
            }
            if (action == daAbort) {
                Abort();
            }
        }
    }
    // Reached only after a successful attempt; BeforeExecute isn't repeated for retries.
    if (AfterExecute) {
        AfterExecute(this);
    }
}

// The list is written only at the end, so a closed query, an unknown column or one that isn't a
// text blob leaves it as it was.
bool ReadBlobFieldToStrings(TDVXQuery& query, std::string_view columnName, TStrings* list) {
    if (!query.Open() || list == nullptr) {
        return false;
    }
    try {
        int index = query.FieldIndex(columnName);
        if (index < 0) {
            return false;
        }
        TDVXXSQLVAR& column = query.Fields(index);
        if (column.SQLType() != SQL_BLOB || column.Data()->sqlsubtype != isc_blob_text) {
            return false;
        }
        TDVXBlobStream stream;
        stream.SetMode(bmRead);
        stream.SetDatabase(query.Database());
        stream.SetTransaction(query.Transaction());
        stream.SetBlobID(column.AsQuad());
        list->SetText(stream.AsString());
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// An empty result may mean an empty blob or a failed read; callers who must tell them apart need
// ReadBlobFieldToStrings.
std::string ReadBlobFieldText(TDVXQuery& query, std::string_view columnName) {
    TStringList lines;
    return ReadBlobFieldToStrings(query, columnName, &lines) ? lines.Text() : std::string();
}
