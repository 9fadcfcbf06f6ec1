/*
 * Gives the database tests their connection settings, direct ways to run SQL, and a ready-made
 * failure status. The SQL helpers call the client library through ClientApi rather than through
 * the query classes, so a test can check data independently of them. Except in
 * CreateDialect1Database, they work in a transaction, and errors are reported through its Call or
 * the database's.
 */
#include "tests/dbclient/DatabaseTestSupport.h"

#include <ctime>

#include "dbclient/IB_Intf.h"
#include "dbclient/dvx.h"

namespace {

// 25569 is the number of days from 30 December 1899 to 1 January 1970. timegm reads the fields as
// UTC, so no local offset creeps in, and it may change its argument, hence the copy. Noon on 2
// January 1970 gives 25569 + 1.5 = 25570.5.
double DaysSince1899(const tm& t) {
    tm copy = t;
    return 25569.0 + static_cast<double>(timegm(&copy)) / 86400.0;
}

} // namespace

void UseTestParams(TDVXDatabase& database, const std::string& path) {
    database.SetDBName(path);
    database.DBParams().SetText("user_name=SYSDBA\r\nlc_ctype=WIN1251");
    database.SetSQLDialect(3);
}

void ExecuteImmediate(TDVXTransaction& transaction, const std::string& sql,
                      TDVXDatabase* database) {
    if (database == nullptr) {
        database = transaction.DefaultDatabase();
    }
    // Length 0 tells the library that the text ends at its null character.
    transaction.Call(ClientApi::isc_dsql_execute_immediate(
        StatusVector(), database->HandleAddress(), transaction.HandleAddress(), 0, sql.c_str(),
        static_cast<unsigned short>(database->SQLDialect()), nullptr));
}

// Returns the single column of a one-row query: an int64 for integers, a double for dates and
// timestamps, and an empty value for NULL. The transaction must already be active.
std::any SelectValue(TDVXTransaction& transaction, const std::string& sql) {
    TDVXDatabase& database = *transaction.DefaultDatabase();
    alignas(XSQLDA) unsigned char buffer[sizeof(XSQLDA)] = {};
    auto* out = reinterpret_cast<XSQLDA*>(buffer);
    out->version = SQLDA_VERSION1;
    out->sqln = 1;
    isc_stmt_handle statement = 0;
    database.Call(
        ClientApi::isc_dsql_alloc_statement2(StatusVector(), database.HandleAddress(), &statement));
    // Drops the statement on every way out, including the exceptions below.
    struct Free {
        isc_stmt_handle& statement;
        ~Free() { ClientApi::isc_dsql_free_statement(StatusVector(), &statement, DSQL_drop); }
    } free{statement};
    auto dialect = static_cast<unsigned short>(database.SQLDialect());
    transaction.Call(ClientApi::isc_dsql_prepare(StatusVector(), transaction.HandleAddress(),
                                                 &statement, 0, sql.c_str(), dialect, out));
    XSQLVAR& column = out->sqlvar[0];
    ISC_INT64 integer = 0;
    ISC_TIMESTAMP timestamp{};
    ISC_DATE date = 0;
    short isNull = 0;
    column.sqlind = &isNull;
    // The low bit of sqltype only marks a column as nullable.
    switch (column.sqltype & ~1) {
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64:
        // Asks the library to convert every integer width to 64 bits, so one buffer serves all
        // three.
        column.sqltype = SQL_INT64 | 1;
        column.sqlscale = 0;
        column.sqllen = sizeof integer;
        column.sqldata = reinterpret_cast<char*>(&integer);
        break;
    case SQL_TIMESTAMP:
        column.sqldata = reinterpret_cast<char*>(&timestamp);
        break;
    case SQL_TYPE_DATE:
        column.sqldata = reinterpret_cast<char*>(&date);
        break;
    default:
        throw Exception("unsupported column type in a test query");
    }
    transaction.Call(ClientApi::isc_dsql_execute2(StatusVector(), transaction.HandleAddress(),
                                                  &statement, 1, nullptr, out));
    if (isNull != 0) {
        return {};
    }
    tm decoded{};
    switch (column.sqltype & ~1) {
    case SQL_TIMESTAMP:
        ClientApi::isc_decode_timestamp(&timestamp, &decoded);
        // The decoded fields stop at whole seconds. The time counts ten-thousandths of a second,
        // 864000000 to a day, so a remainder of 5000 adds half a second.
        return DaysSince1899(decoded) + (timestamp.timestamp_time % 10000) / 864000000.0;
    case SQL_TYPE_DATE:
        ClientApi::isc_decode_sql_date(&date, &decoded);
        return DaysSince1899(decoded);
    default:
        return static_cast<std::int64_t>(integer);
    }
}

// Reads in a transaction of its own, so it sees only committed rows. The database must be open.
std::int64_t CountLogRows(TDVXDatabase& database) {
    TDVXTransaction reader;
    reader.SetDefaultDatabase(&database);
    reader.StartTransaction();
    auto count = std::any_cast<std::int64_t>(SelectValue(reader, "SELECT COUNT(*) FROM LOG"));
    reader.Commit();
    return count;
}

void CreateDialect1Database(const std::string& path) {
    CheckClientLibrary();
    isc_db_handle database = 0;
    isc_tr_handle transaction = 0;
    std::string sql = "CREATE DATABASE '" + path + "' USER 'SYSDBA'";
    if (ClientApi::isc_dsql_execute_immediate(StatusVector(), &database, &transaction, 0,
                                              sql.c_str(), 1, nullptr) > 0) {
        RaiseStatusError(nullptr);
    }
    // Creating the database also attaches to it, so the handle must be released.
    ClientApi::isc_detach_database(StatusVector(), &database);
}

// Builds the shortest valid error vector and returns its code, as a failing library call would.
ISC_STATUS FailStatus(ISC_STATUS* status, ISC_STATUS code) {
    status[0] = isc_arg_gds;
    status[1] = code;
    status[2] = isc_arg_end;
    return code;
}
