/*
 * Fills the program's LOG with a few rows and drives the main window to build reports from them.
 * The constructor silences the export filters' dialogs and stores what Rows() yields; after that,
 * Build() picks a report's item, presses the window's button and returns the report that the
 * choice points to. Figure() stands apart: it decides which texts of a report count as numbers, so
 * that they can be compared with what a spreadsheet read.
 */
#include "tests/readers/CalcReports.h"

#include <cctype>
#include <cstdlib>

#include "app/Unit1.h"
#include "platform/core/AnsiText.h"
#include "report/QV_Class.h"
#include "report_ui/QV_E_CSV.h"
#include "report_ui/QV_E_HTM.h"
#include "report_ui/qvOLEExl.h"
#include "tests/app/AppTestSupport.h"

const std::vector<std::string> kHostileTexts = {"=1+1", "=HYPERLINK(\"http://x\")", "+7", "@x",
                                                "-5"};

namespace {

constexpr long long kMegabyte = 1048576;

// SQL text of a string.
std::string Quoted(const std::string& text) {
    // An apostrophe inside the text is doubled, so that it does not end the SQL literal: a'b
    // becomes 'a''b'.
    std::string quoted = "'";
    for (char c : text) {
        quoted += c;
        if (c == '\'') {
            quoted += '\'';
        }
    }
    return quoted + "'";
}

// One row per log text, as rule, DNS name and (when it fits) protocol. Received: 1,234.5 MB,
// then 2,000, 3,000 ... MB; sent: a quarter of a megabyte more a row, the "-5" row -5 MB.
std::vector<std::string> Rows() {
    std::vector<std::string> rows;
    for (std::size_t i = 0; i < kHostileTexts.size(); ++i) {
        const std::string text = kHostileTexts[i];
        // Of the present texts only the HYPERLINK formula is longer than 10 bytes; its row gets
        // TCP and shows the text as rule and DNS name only.
        const std::string protocol = text.size() <= 10 ? text : "TCP";
        // One digit for the date and both addresses; a tenth text would give the day "010".
        const std::string n = std::to_string(i + 1);
        const long long received =
            i == 0 ? 1294467072LL : static_cast<long long>(i + 1) * 1000 * kMegabyte;
        // Multiplied before dividing, so no fraction is lost: the second row gets 2 * 1048576 / 4
        // = 524288 bytes, half a megabyte.
        const long long sent =
            text == "-5" ? -5 * kMegabyte : static_cast<long long>(i + 1) * kMegabyte / 4;
        rows.push_back(Insert("'2008-05-0" + n + " 10:00:00', " + Quoted(text) + ", " +
                              Quoted(protocol) + ", 'lan', '10.0.0." + n +
                              "', 1000, 'wan', '192.168.1." + n + "', 80, " + std::to_string(sent) +
                              ", " + std::to_string(received)));
        // Each row has its own destination address, so the update reaches just the row inserted
        // before it.
        rows.push_back("UPDATE LOG SET DNS = " + Quoted(text) + " WHERE CONNDESTIP = '192.168.1." +
                       n + "'");
    }
    return rows;
}

} // namespace

std::optional<double> Figure(const std::string& padded) {
    const std::size_t first = padded.find_first_not_of(' ');
    if (first == std::string::npos) {
        return std::nullopt;
    }
    const std::string text = padded.substr(first, padded.find_last_not_of(' ') - first + 1);
    // Gathers the number in the form strtod reads, dropping group blanks: "1 234,50" becomes
    // "1234.50".
    std::string number;
    bool digit = false;
    bool comma = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (std::isdigit(static_cast<unsigned char>(c))) {
            number += c;
            digit = true;
        } else if (c == '-' && i == 0) {
            number += c;
        } else if (c == ',' && digit && !comma) {
            number += '.';
            comma = true;
        } else if (c == ' ' && digit && !comma) {
            continue;
        } else if (text.compare(i, 2, "\u00A0") == 0 && digit && !comma) {
            // The no-break space is two bytes in UTF-8; this steps over the second one.
            ++i;
        } else {
            return std::nullopt;
        }
    }
    // A figure needs a comma with a digit after it, so "-5,00" is one, while "-5" and "12," stay
    // texts.
    if (!comma || number.back() == '.') {
        return std::nullopt;
    }
    return std::strtod(number.c_str(), nullptr);
}

const std::vector<ReaderReports::TChoice> ReaderReports::kChoices = {
    {"По протоколам", "protocols", &TForm1::qvReportPROTO},
    {"По правилам и IP", "rules", &TForm1::qvReportRULES},
    {"По IP получателя", "destinations", &TForm1::qvReportDESTIP},
};

ReaderReports::ReaderReports() {
    for (TqvExportFilter* filter : std::initializer_list<TqvExportFilter*>{
             Form().qvCSVExport1, Form().qvHTMExport1, Form().qvOLEExcelExport1}) {
        filter->ShowDialog = false;
    }
    Execute(Database(), Rows());
}

TqvReport& ReaderReports::Build(const TChoice& choice) {
    Choose(choice.item, true, "4");
    Form().Button1Click();
    return *(Form().*choice.report);
}
