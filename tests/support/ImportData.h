// The import's INSERT on LOG and rows of text values for it, as the syslog import sets
// them (shared by the statement tests and the import benchmark).
#pragma once

#include <string>
#include <vector>

#include "platform/core/DateTime.h"

// The INSERT statement of the import window, line by line as it is stored.
std::string ImportInsertText();
// The eleven parameter values of row `row` (0-based), as text: a time stamp, the rule,
// protocol, interfaces, addresses, ports and byte counts. Rows differ from each other.
std::vector<std::string> ImportValues(int row);
// The time stamp of row `row` (2024-03-05 00:00:00 plus `row` seconds).
TDateTime ImportTime(int row);
// An EXECUTE BLOCK that inserts `rows` rows into LOG on the server: row i (0-based) has
// the time stamp 2024-03-05 00:00:00 plus i seconds and otherwise the values
// ImportValues(i) gives, DNS null; IDs come from the LOG trigger (1, 2, ...).
std::string FillLogSQL(int rows);
