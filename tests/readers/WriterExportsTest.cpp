// The main window's RTF (in paragraphs and as tables) and grid RTF exports of its three
// reports, opened by the word processor as a user opens them (headless, converted to PDF in
// one run) over a LOG whose texts come from the network: a rule named "=1+1", a tab inside a
// rule name, Cyrillic. The document has the preview's pages, every row of a page stands on
// one line of that page with its texts in order, at the stored scale and at the smallest and
// the largest the options dialogs accept; the grid shows the report's fill and frames.
#include <QImage>
#include <QRegularExpression>
#include <filesystem>
#include <gtest/gtest.h>

#include "app/Unit1.h"
#include "report/QV_Class.h"
#include "report/QV_Class_EMFPages.h"
#include "report/QV_Class_Views.h"
#include "report_ui/QV_E_RTF.h"
#include "report_ui/QV_View.h"
#include "report_ui/qvRtfExp.h"
#include "tests/app/ReportsTestSupport.h"
#include "tests/platform/core/TempFolder.h"
#include "tests/readers/WriterTestSupport.h"
#include "tests/support/gui/PrintTestSupport.h"

namespace {

// The rules, each in every text column of the reports (rule, protocol, interface, DNS).
const char* const kRules[] = {"=1+1", "tab\there", "Правило"};
// Rows a rule: the rules and destinations reports run over three pages.
constexpr int kSources = 40;

struct TReportChoice {
    const char* item;
    TqvReport* TForm1::*report;
    const char* name;
};

const TReportChoice kReports[] = {
    {"По протоколам", &TForm1::qvReportPROTO, "protocols"},
    {"По правилам и IP", &TForm1::qvReportRULES, "rules"},
    {"По IP получателя", &TForm1::qvReportDESTIP, "destinations"},
};

// A document written, with what its reader must show.
struct TDocument {
    std::string Name;
    int Pages = 0;
    std::vector<TPageRow> Rows;
};

class WriterReadsTheRtfExports : public ReportsPage {
protected:
    WriterReadsTheRtfExports() {
        Form().qvRTFExport1->ShowDialog = false;
        Form().qvRtfAdvExport1->ShowDialog = false;
    }

    // Builds the report through the window, every destination listed.
    TqvReport& Build(const TReportChoice& choice) {
        Choose(choice.item, true, "0");
        Form().Button1Click();
        return *(Form().*choice.report);
    }

    int PageCount() { return Form().qvPreview1->Window->Pages->Count(); }

    static std::vector<TPageRow> RowsOf(TqvReport& report) {
        TPageRowRecorder recorder;
        report.ExportTo(recorder, "");
        return recorder.Rows();
    }

    static std::string Pdf(const std::string& document) {
        return std::filesystem::path(document).replace_extension(".pdf").string();
    }

    TempFolder folder;
};

// Page 1's cell of the word: filled yellow right of the word, or white; with a frame line
// just above the word, or none.
void ExpectCell(const std::string& pdf, const std::string& word, bool filled, bool framed) {
    SCOPED_TRACE(word);
    const std::optional<QRectF> box = PdfWordBox(pdf, 1, word);
    ASSERT_TRUE(box.has_value());
    constexpr int kDpi = 144;
    constexpr double kPixelsAPoint = kDpi / 72.0;
    const QImage image = PdfPageImage(pdf, 1, kDpi);
    const int x = static_cast<int>((box->right() + 4) * kPixelsAPoint);
    const QColor inside = image.pixelColor(x, static_cast<int>(box->center().y() * kPixelsAPoint));
    if (filled) {
        EXPECT_TRUE(inside.red() > 200 && inside.green() > 200 && inside.blue() < 100)
            << inside.name().toStdString();
    } else {
        EXPECT_TRUE(inside.red() > 230 && inside.green() > 230 && inside.blue() > 230)
            << inside.name().toStdString();
    }
    bool line = false;
    const int top = static_cast<int>(box->top() * kPixelsAPoint);
    for (int above = 1; above <= 12; ++above) {
        line = line || qGray(image.pixel(x, top - above)) < 128;
    }
    EXPECT_EQ(line, framed);
}

} // namespace

TEST_F(WriterReadsTheRtfExports, EveryPageAndRowOfThePreviewStaysAPageAndALine) {
    for (int rule = 0; rule < 3; ++rule) {
        Execute(Database(), {RuleOfManyPairs(kRules[rule], rule + 1, kSources)});
    }
    // A fill for the grid to show: the rules report's heading "RULE".
    Form().qvReportRULES->FindObject("Memo11")->FillColor = clYellow;
    // The RTF export's ScaleX as the window stores it, then the dialog's bounds, in paragraphs
    // and as tables; the grid's scales as stored and at its dialog's bounds (1 % and
    // 10000 %).
    const double rtfScales[] = {1.3, kMinExportScale, kMaxExportScale};
    const double gridScales[] = {1.0, 0.01, 100.0};
    std::vector<TDocument> documents;
    for (const TReportChoice& choice : kReports) {
        SCOPED_TRACE(choice.name);
        TqvReport& report = Build(choice);
        const std::vector<TPageRow> rows = RowsOf(report);
        ASSERT_FALSE(rows.empty());
        for (int i = 0; i < 3; ++i) {
            const std::string suffix = "-" + std::to_string(i) + ".rtf";
            TqvRTFExport& rtf = *Form().qvRTFExport1;
            rtf.ScaleX = rtfScales[i];
            for (bool table : {false, true}) {
                rtf.ConvertToTable = table;
                documents.push_back(
                    {folder.File(std::string(choice.name) + (table ? "-table" : "") + suffix),
                     PageCount(), rows});
                report.ExportTo(rtf, documents.back().Name);
            }
            TqvRtfAdvExport& grid = *Form().qvRtfAdvExport1;
            grid.ScaleX = gridScales[i];
            grid.ScaleY = gridScales[i];
            documents.push_back(
                {folder.File(std::string(choice.name) + "-grid" + suffix), PageCount(), rows});
            report.ExportTo(grid, documents.back().Name);
        }
    }
    EXPECT_EQ(documents[9].Pages, 3) << "the rules report runs over pages";
    EXPECT_EQ(documents[18].Pages, 3) << "so does the destinations report";

    std::vector<std::string> names;
    for (const TDocument& document : documents) {
        names.push_back(document.Name);
    }
    ConvertToPdf(names, folder.Path());
    for (const TDocument& document : documents) {
        SCOPED_TRACE(document.Name);
        const std::vector<std::string> pages = PdfPageTexts(Pdf(document.Name));
        EXPECT_EQ(static_cast<int>(pages.size()), document.Pages);
        EXPECT_EQ(RowsOutOfPlace(document.Rows, pages), "");
    }

    // The grid at its stored scale: the report's fill and frames where the report has them.
    const std::string grid = Pdf(folder.File("rules-grid-0.rtf"));
    ExpectCell(grid, "RULE", true, true);
    ExpectCell(grid, "10.1.0.0", false, true);
    ExpectCell(grid, "Отчет", false, false);
}
