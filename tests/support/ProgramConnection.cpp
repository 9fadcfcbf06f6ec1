/*
 * Sets the path, login parameters and dialect before opening the database; the parameters name a
 * user but no password.
 */
#include "tests/support/ProgramConnection.h"

#include "dbclient/pDVXDatabase.h"

void ConnectLikeTheProgram(TpDVXDatabase& database, const std::string& path) {
    database.SetDBName(path);
    database.DBParams().SetText("lc_ctype=WIN1251\r\nuser_name=SYSDBA\r\nsql_role_name=");
    database.SetSQLDialect(3);
    database.SetSaveDBParams(false);
    database.Open();
}
