#include "bench/BenchSupport.h"

#include "app/Startup.h"
#include "app/Unit1.h"
#include "dbclient/DVXDatabase.h"
#include "dbclient/IB_Intf.h"
#include "dbclient/dvx.h"
#include "dbclient/pDVXDatabase.h"
#include "platform/core/IniFiles.h"
#include "platform/gui/Application.h"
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

TBenchProgram::TBenchProgram(TApplication& application) {
    SetProgramIniFileName(m_settings.File("traffic.INI"));
    TIniFile(m_settings.File("traffic.INI")).WriteString("Main", "BasePath", m_file.Path());
    CreateProgram(&application);
    if (!Database().Connected()) {
        throw Exception("no connection to " + m_file.Path());
    }
}

TBenchProgram::~TBenchProgram() {
    delete dmConnection;
    dmConnection = nullptr;
}

TForm1& TBenchProgram::Form() const {
    return *Form1;
}

TDVXDatabase& TBenchProgram::Database() const {
    return *dmConnection->dDatabase;
}
