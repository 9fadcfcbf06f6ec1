// The main window's three reports for the reader tests: the program on a small LOG whose
// log texts mean something to spreadsheets (rule, protocol and DNS names that read as
// formulas, a link, a sign or a figure), with received figures of 1,000 MB and more and
// sent ones below, so that a reader can tell which heading a figure belongs under.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tests/app/ReportsTestSupport.h"
#include "tests/platform/core/TempFolder.h"

// The log texts, as the reports show them (UTF-8).
extern const std::vector<std::string> kHostileTexts;

// The number a report's figure shows ("1 234,50", "-5,00": digits grouped by a blank or a
// no-break space, a decimal comma; blanks around), or nothing for any other text (UTF-8).
std::optional<double> Figure(const std::string& text);

class ReaderReports : public ReportsPage {
protected:
    // Stores the rows; the window's filters show no options dialog.
    ReaderReports();

    struct TChoice {
        // The report's item in the window and a file name for its exports.
        const char* item;
        const char* name;
        TqvReport* TForm1::*report;
    };
    static const std::vector<TChoice> kChoices;

    // Builds the report through the window over the whole period, the third report for
    // four of the five destinations (the fifth makes the "Прочие адреса:" figures).
    TqvReport& Build(const TChoice& choice);

    TempFolder folder;
};
