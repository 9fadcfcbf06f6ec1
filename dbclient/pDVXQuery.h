// TpDVXQuery: the statement that forms, the application and the statement pool create:
// TDVXQuery with notifications around each execution and a retry hook for its errors;
// and the routines that read a text-blob column of an open statement.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "dbclient/DVXQuery.h"
#include "platform/data/DatabaseError.h"

class EDVXError;
class TpDVXQuery;

// Consulted when an execution raises a library error; `action` starts as daFail.
using TDVXQueryErrorEvent =
    std::function<void(TpDVXQuery& query, EDVXError& error, TDataAction& action)>;

class TpDVXQuery : public TDVXQuery {
public:
    explicit TpDVXQuery(TComponent* owner = nullptr);

    // BeforeExecute; then the execution, repeated while OnExecuteError answers daRetry
    // (daFail re-raises the error, daAbort raises the silent EAbort); then AfterExecute.
    // Errors that are no EDVXError pass straight through, without AfterExecute.
    void ExecQuery() override;

    // Free text kept with the statement.
    const std::string& Description() const { return m_description; }
    void SetDescription(const std::string& description) { m_description = description; }
    // The library's version text.
    static std::string About() { return "4.8.0"; }

    TNotifyEvent BeforeExecute;
    TNotifyEvent AfterExecute;
    TDVXQueryErrorEvent OnExecuteError;

private:
    std::string m_description;
};

// Reads a text blob (subtype 1) of the current row into `list` (its lines replaced). False,
// and the list untouched, unless the cursor is open, the list is given and the statement
// has a text-blob column of that name; false too when reading fails.
bool ReadBlobFieldToStrings(TDVXQuery& query, std::string_view columnName, TStrings* list);
// The list's text of ReadBlobFieldToStrings (lines ending in CR LF), or "" when it fails.
std::string ReadBlobFieldText(TDVXQuery& query, std::string_view columnName);
