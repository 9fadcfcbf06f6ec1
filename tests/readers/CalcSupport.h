// Opening files in LibreOffice Calc as a user opens them, headless, and reading what Calc
// made of them: one Calc run converts any number of files (each with its own import filter
// and options) into flat spreadsheet documents, whose first sheet's cells are read back, or
// prints them to PDF files.
#pragma once

#include <string>
#include <vector>

// A cell as Calc keeps it: its value type ("float", "string", "percentage", ...), the text
// it shows, its number and whether it holds a formula.
struct CalcCell {
    int Row = 0;
    int Column = 0;
    std::string Type;
    std::string Text;
    double Value = 0;
    bool Formula = false;
};

// One file for Calc to open: its import filter and options (empty: Calc chooses), and the
// flat document to save what it read as, or the PDF file (a name ending in ".pdf") to print
// it to as Calc prints it.
struct CalcJob {
    std::string Source;
    std::string Filter;
    std::string Options;
    std::string Target;
};

// The import filter of delimited text and its options for a Russian user's file: fields
// parted by ";", text in double quotes, Windows-1251, from line 1, Russian number rules.
inline constexpr const char* kCsvFilter = "Text - txt - csv (StarCalc)";
inline constexpr const char* kRussianCsvOptions = "59,34,34,1,,1049";

// Runs Calc once over the jobs with a profile of its own in `workFolder`. Fails the test
// (and answers false) when Calc is missing, reports a failure or does not end within a
// generous bound, or a target was not written.
bool ConvertWithCalc(const std::vector<CalcJob>& jobs, const std::string& workFolder);

// The cells of the first sheet of a flat spreadsheet document that hold a value or a text
// (UTF-8), row by row. Fails the test on a document it cannot read.
std::vector<CalcCell> ReadFirstSheet(const std::string& fodsFile);
