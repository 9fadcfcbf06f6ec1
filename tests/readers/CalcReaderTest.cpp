// The workbook and the CSV file of the main window's three reports opened in LibreOffice
// Calc as a Russian user opens them (one Calc run for all six files): the figures are
// numbers standing in the columns of their headings, and log texts that look like formulas
// stay texts; no cell holds a formula. So too for a small template whose headings have each
// alignment over right-aligned figures; and Calc prints each report's workbook on the
// preview's pages and paper.
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <map>

#include "app/ReportTemplates.h"
#include "platform/core/AnsiText.h"
#include "platform/gui/Dialogs.h"
#include "report/QV_Class.h"
#include "report/QV_Class_EMFPages.h"
#include "report_ui/QV_E_CSV.h"
#include "report_ui/QV_View.h"
#include "report_ui/qvOLEExl.h"
#include "tests/readers/CalcReports.h"
#include "tests/readers/CalcSupport.h"
#include "tests/support/gui/GuiTestApplication.h"
#include "tests/support/gui/PrintTestSupport.h"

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

// The numbers of the sheet by the heading above them in their column: the heading of the
// latest row above that holds one of `headings` (a text starting with it), "" for none.
std::map<std::string, std::vector<double>> NumbersByHeading(const std::vector<CalcCell>& cells,
                                                            const Strings& headings) {
    std::map<std::string, std::vector<double>> numbers;
    std::map<int, std::string> headingOf;
    int headingRow = -1;
    for (const CalcCell& cell : cells) {
        for (const std::string& heading : headings) {
            if (cell.Text.starts_with(heading)) {
                if (cell.Row != headingRow) {
                    headingOf.clear();
                    headingRow = cell.Row;
                }
                headingOf[cell.Column] = heading;
            }
        }
        if (cell.Type == "float") {
            const auto found = headingOf.find(cell.Column);
            numbers[found == headingOf.end() ? "" : found->second].push_back(cell.Value);
        }
    }
    return numbers;
}

// A page of text objects only: headings aligned left, centred and right over right-aligned
// figures of the same objects' places, each column's figures of their own thousand.
constexpr char kSmallTemplate[] = R"(
report qvSmallReport

| paper | width | height | orientation | margins | use margins | columns | column gap |
|---|---|---|---|---|---|---|---|
| 9 | 2100 | 2970 | portrait | 0 0 0 0 | yes | 0 | 0 |

| band | type | top | height | data |
|---|---|---|---|---|
| Band1 | report title | 40 | 120 | |

| object | band | left | top | width | height | text | size | style | alignment | frame | format |
|---|---|---|---|---|---|---|---|---|---|---|---|
| Head1 | Band1 | 60 | 40 | 130 | 20 | "Received" | 10 | bold | left | all four sides | text |
| Head2 | Band1 | 190 | 40 | 130 | 20 | "Sent" | 10 | bold | centre | all four sides | text |
| Head3 | Band1 | 320 | 40 | 130 | 20 | "Dropped" | 10 | bold | right | all four sides | text |
| Memo1 | Band1 | 60 | 60 | 130 | 20 | "1 001,25" | 10 | regular | right | all four sides | text |
| Memo2 | Band1 | 190 | 60 | 130 | 20 | "2 001,50" | 10 | regular | right | all four sides | text |
| Memo3 | Band1 | 320 | 60 | 130 | 20 | "3 001,75" | 10 | regular | right | all four sides | text |
| Memo4 | Band1 | 60 | 80 | 130 | 20 | "1 002,25" | 10 | regular | right | all four sides | text |
| Memo5 | Band1 | 190 | 80 | 130 | 20 | "2 002,50" | 10 | regular | right | all four sides | text |
| Memo6 | Band1 | 320 | 80 | 130 | 20 | "3 002,75" | 10 | regular | right | all four sides | text |
)";

class CalcReadsTheExports : public ReaderReports {
protected:
    // Exports the report's workbook and CSV file as `name` + ".xlsx" and ".csv" into the
    // folder, and adds the jobs that have Calc read them into `name` + "-xlsx.fods" and
    // "-csv.fods".
    void ExportBoth(TqvReport& report, const std::string& name, std::vector<CalcJob>& jobs) {
        const std::string base = folder.File(name);
        ScriptedDialogs dialogs;
        report.ExportTo(*Form().qvOLEExcelExport1, base + ".xlsx");
        report.ExportTo(*Form().qvCSVExport1, base + ".csv");
        jobs.push_back({base + ".xlsx", "", "", base + "-xlsx.fods"});
        jobs.push_back({base + ".csv", kCsvFilter, kRussianCsvOptions, base + "-csv.fods"});
    }
};

} // namespace

TEST_F(CalcReadsTheExports, FiguresAreNumbersAndLogTextsStayTexts) {
    std::vector<CalcJob> jobs;
    std::map<std::string, TShown> shown;
    for (const TChoice& choice : kChoices) {
        SCOPED_TRACE(choice.item);
        TqvReport& report = Build(choice);
        shown[choice.name] = ShownBy(Shown(report));
        ExportBoth(report, choice.name, jobs);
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
            // Received figures (1,000 MB and more here) under "Получено", sent ones under
            // "Отправлено".
            std::map<std::string, std::vector<double>> byHeading =
                NumbersByHeading(cells, {"Получено", "Отправлено"});
            std::vector<double> received;
            std::vector<double> sent;
            for (double figure : report.Figures) {
                (figure >= 1000 ? received : sent).push_back(figure);
            }
            for (const auto& [heading, figures] :
                 {std::pair{"Получено", received}, std::pair{"Отправлено", sent}}) {
                SCOPED_TRACE(heading);
                ExpectSameFigures(byHeading[heading], figures);
            }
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

TEST_F(CalcReadsTheExports, FiguresOfASmallTemplateStandUnderTheirHeadingsWhateverTheAlignment) {
    TqvReport report(&Form());
    report.SetName("qvSmallReport");
    MakeTemplate(ParseTemplateDescription(kSmallTemplate), report);
    ASSERT_TRUE(report.PrepareReport());
    std::vector<CalcJob> jobs;
    ExportBoth(report, "small", jobs);
    ASSERT_TRUE(ConvertWithCalc(jobs, folder.Path()));
    for (const char* format : {"xlsx", "csv"}) {
        SCOPED_TRACE(format);
        const std::map<std::string, std::vector<double>> byHeading =
            NumbersByHeading(ReadFirstSheet(folder.File(std::string("small-") + format + ".fods")),
                             {"Received", "Sent", "Dropped"});
        EXPECT_EQ(byHeading,
                  (std::map<std::string, std::vector<double>>{{"Received", {1001.25, 1002.25}},
                                                              {"Sent", {2001.5, 2002.5}},
                                                              {"Dropped", {3001.75, 3002.75}}}));
    }
}

// Three rules of forty sources and destinations run the rules and destinations reports over
// pages; every page shows the report's title once.
TEST_F(CalcReadsTheExports, AWorkbookPrintsOnThePagesAndPaperOfThePreview) {
    const char* const rules[] = {"=1+1", "tab\there", "Правило"};
    for (int rule = 0; rule < 3; ++rule) {
        Execute(Database(), {RuleOfManyPairs(rules[rule], rule + 1, 40)});
    }
    std::vector<CalcJob> jobs;
    std::map<std::string, std::vector<std::pair<int, int>>> papers;
    for (const TChoice& choice : kChoices) {
        SCOPED_TRACE(choice.item);
        Choose(choice.item, true, "0");
        Form().Button1Click();
        TqvReport& report = *(Form().*choice.report);
        // The paper of each page the preview shows, in points.
        std::vector<std::pair<int, int>>& paper = papers[choice.name];
        TqvEMFPages& pages = *Form().qvPreview1->Window->Pages;
        for (int i = 0; i < pages.Count(); ++i) {
            const auto points = [](int tenths) {
                return static_cast<int>(std::lround(tenths * 72.0 / 254));
            };
            paper.emplace_back(points(pages.Pages(i).Width), points(pages.Pages(i).Height));
        }
        const std::string base = folder.File(choice.name);
        ScriptedDialogs dialogs;
        report.ExportTo(*Form().qvOLEExcelExport1, base + ".xlsx");
        jobs.push_back({base + ".xlsx", "", "", base + ".pdf"});
    }
    EXPECT_EQ(papers["protocols"].size(), 1U);
    EXPECT_GT(papers["rules"].size(), 1U) << "the rules report runs over pages";
    EXPECT_GT(papers["destinations"].size(), 1U) << "so does the destinations report";
    ASSERT_TRUE(ConvertWithCalc(jobs, folder.Path()));
    for (const TChoice& choice : kChoices) {
        SCOPED_TRACE(choice.name);
        const std::string pdf = folder.File(std::string(choice.name) + ".pdf");
        EXPECT_EQ(PdfPageSizes(pdf), papers[choice.name]);
        for (const std::string& page : PdfPageTexts(pdf)) {
            std::size_t titles = 0;
            for (std::size_t at = page.find("Отчет по"); at != std::string::npos;
                 at = page.find("Отчет по", at + 1)) {
                ++titles;
            }
            EXPECT_EQ(titles, 1U) << page;
        }
    }
}
