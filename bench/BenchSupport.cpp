/*
 * Starts the whole program on a temporary database and hands out its main form and connection
 * through the program's own globals.
 */
#include "bench/BenchSupport.h"

#include "app/Startup.h"
#include "app/Unit1.h"
#include "dbclient/pDVXDatabase.h"
#include "platform/core/IniFiles.h"
#include "platform/gui/Application.h"

TBenchProgram::TBenchProgram(TApplication& application) {
    // The INI file must name the database before CreateProgram runs, as the connection is made
    // from it.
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
