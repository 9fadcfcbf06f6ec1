#include "bench/BenchSupport.h"

#include <algorithm>

#include "app/Startup.h"
#include "app/Unit1.h"
#include "dbclient/DVXDatabase.h"
#include "dbclient/IB_Intf.h"
#include "dbclient/dvx.h"
#include "dbclient/pDVXDatabase.h"
#include "platform/core/IniFiles.h"
#include "platform/gui/Application.h"
#include "tests/support/ImportData.h"

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

void Check(ISC_STATUS result) {
    if (result > 0) {
        RaiseStatusError(nullptr);
    }
}

void FillLog(TDVXDatabase& database, int rows) {
    TDVXTransaction writer;
    writer.SetDefaultDatabase(&database);
    writer.StartTransaction();
    writer.Call(ClientApi::isc_dsql_execute_immediate(StatusVector(), database.HandleAddress(),
                                                      writer.HandleAddress(), 0,
                                                      FillLogSQL(rows).c_str(), 3, nullptr));
    writer.Commit();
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
