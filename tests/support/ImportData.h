// Rows of text values for an INSERT on LOG, as the syslog import sets them, and LOG filled on
// the server (shared by the statement tests and the benchmarks).
#pragma once

#include <string>
#include <vector>

#include "platform/core/DateTime.h"

// An INSERT of one LOG row from eleven named parameters, :DATE_TIME to :TERMSENT, in the
// order of ImportValues.
std::string LogInsertSQL();
// The eleven parameter values of row `row` (0-based), as text: a time stamp, the rule,
// protocol, interfaces, addresses, ports and byte counts. Rows differ from each other.
std::vector<std::string> ImportValues(int row);
// The time stamp of row `row` (2024-03-05 00:00:00 plus `row` seconds).
TDateTime ImportTime(int row);
// An EXECUTE BLOCK that inserts `rows` rows into LOG on the server: row i (0-based) has
// the time stamp 2024-03-05 00:00:00 plus i seconds (or what the SQL expression `stamp`
// makes of :I) and otherwise the values ImportValues(i) gives, DNS null; IDs come from the
// LOG trigger (1, 2, ...).
std::string
FillLogSQL(int rows,
           const std::string& stamp = "DATEADD(:I SECOND TO TIMESTAMP '2024-03-05 00:00:00')");
