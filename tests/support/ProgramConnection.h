// A connection to a LOG database made as the program makes it (WIN1251 text, dialect 3,
// the embedded engine for a path without a host), for tests, helper programs and
// benchmarks that work without the program's windows.
#pragma once

#include <string>

class TpDVXDatabase;

void ConnectLikeTheProgram(TpDVXDatabase& database, const std::string& path);
