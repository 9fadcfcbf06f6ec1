#include "bench/BenchDatabase.h"

#include "dbclient/IB_Intf.h"
#include "dbclient/dvx.h"
#include "tests/support/ImportData.h"

void Check(ISC_STATUS result) {
    if (result > 0) {
        RaiseStatusError(nullptr);
    }
}

void ExecuteImmediate(TDVXDatabase& database, const std::string& sql) {
    TDVXTransaction writer;
    writer.SetDefaultDatabase(&database);
    writer.StartTransaction();
    writer.Call(ClientApi::isc_dsql_execute_immediate(StatusVector(), database.HandleAddress(),
                                                      writer.HandleAddress(), 0, sql.c_str(), 3,
                                                      nullptr));
    writer.Commit();
}

void FillLog(TDVXDatabase& database, int rows) {
    ExecuteImmediate(database, FillLogSQL(rows));
}

TBenchDatabase::TBenchDatabase(const std::string& transactionParams) {
    m_database.SetDBName(m_file.Path());
    m_database.DBParams().SetText("user_name=SYSDBA\r\nlc_ctype=WIN1251");
    m_database.SetSQLDialect(3);
    m_database.SetSynchronizeTime(false);
    m_transaction.SetDefaultDatabase(&m_database);
    m_transaction.TRParams().SetText(transactionParams);
    m_database.SetDefaultTransaction(&m_transaction);
    m_database.Open();
}
