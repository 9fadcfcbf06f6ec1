/*
 * Fills in a database object's name, connection parameters and dialect; opening it is left to the
 * caller.
 */
#include "app/import/LogConnection.h"

#include "dbclient/DVXDatabase.h"

const int kLocalPageCachePages = 32768;

bool IsLocalDatabaseName(const std::string& name) {
    return name.find(':') == std::string::npos;
}

void SetLogConnection(TDVXDatabase& database, const std::string& name) {
    TStringList params;
    params.Add("lc_ctype=WIN1251");
    params.Add("user_name=SYSDBA");
    params.Add("sql_role_name=");
    if (IsLocalDatabaseName(name)) {
        // Produces "config=DefaultDbCachePages=32768"; a name with a colon gets no such entry.
        params.Add("config=DefaultDbCachePages=" + std::to_string(kLocalPageCachePages));
    }
    database.SetDBName(name);
    database.SetDBParams(params);
    database.SetSQLDialect(3);
}
