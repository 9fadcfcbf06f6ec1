// The workbook and the CSV file of the main window's three reports opened in LibreOffice
// Calc as a Russian user opens them (one Calc run for all six files): the figures are
// numbers, and log texts that look like formulas stay texts; no cell holds a formula.
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <map>

#include "platform/core/AnsiText.h"
#include "platform/gui/Dialogs.h"
#include "report/QV_Class.h"
#include "report_ui/QV_E_CSV.h"
#include "report_ui/qvOLEExl.h"
#include "tests/readers/CalcReports.h"
#include "tests/readers/CalcSupport.h"
#include "tests/support/gui/GuiTestApplication.h"

namespace {

using Strings = std::vector<std::string>;

// What the preview shows of a report: its figures and its texts (UTF-8, whole lines).
struct TShown {
    std::vector<double> Figures;
    Strings Texts;
};

TShown ShownBy(const std::vector<TLine>& lines) {
    TShown shown;
    for (const TLine& line : lines) {
        if (const std::optional<double> figure = Figure(line.Text)) {
            shown.Figures.push_back(*figure);
        } else {
            shown.Texts.push_back(line.Text);
        }
    }
    return shown;
}

std::vector<double> Sorted(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values;
}

// Compares the numbers to the hundredth the reports show them with.
void ExpectSameFigures(std::vector<double> read, std::vector<double> shown) {
    read = Sorted(read);
    shown = Sorted(shown);
    ASSERT_EQ(read.size(), shown.size());
    for (std::size_t i = 0; i < read.size(); ++i) {
        EXPECT_NEAR(read[i], shown[i], 0.001) << i;
    }
}

class CalcReadsTheExports : public ReaderReports {};

} // namespace

TEST_F(CalcReadsTheExports, FiguresAreNumbersAndLogTextsStayTexts) {
    std::vector<CalcJob> jobs;
    std::map<std::string, TShown> shown;
    for (const TChoice& choice : kChoices) {
        SCOPED_TRACE(choice.item);
        TqvReport& report = Build(choice);
        shown[choice.name] = ShownBy(Shown(report));
        const std::string base = folder.File(choice.name);
        ScriptedDialogs dialogs;
        report.ExportTo(*Form().qvOLEExcelExport1, base + ".xlsx");
        report.ExportTo(*Form().qvCSVExport1, base + ".csv");
        jobs.push_back({base + ".xlsx", "", "", base + "-xlsx.fods"});
        jobs.push_back({base + ".csv", kCsvFilter, kRussianCsvOptions, base + "-csv.fods"});
    }
    ASSERT_TRUE(ConvertWithCalc(jobs, folder.Path()));

    for (const TChoice& choice : kChoices) {
        const TShown& report = shown[choice.name];
        // A text that reads as a figure ("-5") is one to a spreadsheet, whatever it names.
        std::vector<double> numbers = report.Figures;
        for (const std::string& text : report.Texts) {
            if (text == "-5") {
                numbers.push_back(-5);
            }
        }
        for (const char* format : {"xlsx", "csv"}) {
            SCOPED_TRACE(std::string(choice.name) + " " + format);
            const std::vector<CalcCell> cells =
                ReadFirstSheet(folder.File(std::string(choice.name) + "-" + format + ".fods"));
            std::vector<double> read;
            std::map<std::string, const CalcCell*> texts;
            for (const CalcCell& cell : cells) {
                EXPECT_FALSE(cell.Formula) << cell.Text << " at " << cell.Row << "," << cell.Column;
                if (cell.Type == "float") {
                    read.push_back(cell.Value);
                } else {
                    texts.emplace(cell.Text, &cell);
                }
            }
            ExpectSameFigures(read, numbers);
            // The CSV file marks what a spreadsheet would evaluate with an apostrophe,
            // which Calc keeps in the text; the workbook's cells are texts as they are.
            const std::string mark = std::string(format) == "csv" ? "'" : "";
            int hostile = 0;
            for (const std::string& text : kHostileTexts) {
                if (text == "-5" || std::find(report.Texts.begin(), report.Texts.end(), text) ==
                                        report.Texts.end()) {
                    continue;
                }
                ++hostile;
                auto found = texts.find(mark + text);
                if (found == texts.end()) {
                    ADD_FAILURE() << text << " is no text of the sheet";
                    continue;
                }
                EXPECT_EQ(found->second->Type, "string") << text;
            }
            EXPECT_GE(hostile, 3) << "the report shows the log texts";
            // Cyrillic comes through: the headings are read as the report shows them.
            for (const char* heading : {"Протокол", "Отправлено, мб"}) {
                if (std::find(report.Texts.begin(), report.Texts.end(), heading) !=
                    report.Texts.end()) {
                    EXPECT_NE(texts.find(heading), texts.end()) << heading;
                }
            }
        }
    }
}
