/*
 * Turns the text description of a report template into the bytes of a report's form property.
 * ParseTemplateDescription reads the text line by line into a plain TTemplateDescription,
 * MakeTemplate builds one page of bands and text objects from that, and MakeReportForm puts the
 * page into a temporary report and has it write itself to a stream. Parsing stops at the first
 * thing it cannot read, so a description is complete or not returned at all. MakeReportForm
 * changes state shared with the rest of the program, the platform's printer and the engine's, and
 * a guard puts both back.
 */
#include "app/ReportTemplates.h"

#include <map>
#include <sstream>

#include "platform/core/AnsiText.h"
#include "platform/core/NumberText.h"
#include "platform/core/ScopeGuard.h"
#include "platform/gui/Printers.h"
#include "report/QV_Class_Views.h"
#include "report/QV_Prntr.h"

namespace {

// A line of the description, for its messages.
class TDescriptionLine {
public:
    TDescriptionLine(int number, std::string_view text) : m_number(number), m_text(text) {}

    [[noreturn]] void Fail(const std::string& why) const {
        throw Exception("Report template description, line " + std::to_string(m_number) + ": " +
                        why);
    }

    // The cells of a table row, blanks around each removed.
    std::vector<std::string> Cells() const {
        std::vector<std::string> cells;
        std::string_view rest = m_text;
        // The row's opening bar is dropped first, so the line must start with one, which the
        // parser checks before it calls. After that each bar ends a cell: "| a | | b |" gives "a",
        // "" and "b", and a lone "|" gives no cells. A bar inside quotes ends a cell too.
        rest.remove_prefix(1);
        while (!rest.empty()) {
            const std::size_t bar = rest.find('|');
            if (bar == std::string_view::npos) {
                Fail("a row must end with \"|\"");
            }
            cells.push_back(Trim(rest.substr(0, bar)));
            rest.remove_prefix(bar + 1);
            if (Trim(rest).empty()) {
                break;
            }
        }
        return cells;
    }

    int Number(const std::string& cell) const {
        std::int32_t value = 0;
        if (!TryStrToInt(cell, value)) {
            Fail("\"" + cell + "\" is no whole number");
        }
        return value;
    }

    // What lies between a cell's outer quotes, as Windows-1251 text; empty for an empty cell.
    std::string Quoted(const std::string& cell) const {
        if (cell.empty()) {
            return {};
        }
        // The length is tested first so that a lone quote mark does not pass as both the opening
        // and the closing one. Two quote marks with nothing between them give an empty text, and
        // quote marks further inside are kept as they stand.
        if (cell.size() < 2 || cell.front() != '"' || cell.back() != '"') {
            Fail("a text must be quoted: " + cell);
        }
        return Utf8ToAnsi(cell.substr(1, cell.size() - 2));
    }

    // The lookup is exact, including case: "left" is found and "Left" fails. The result's type
    // follows from the map passed in.
    template <class T>
    T Word(const std::string& cell, const std::map<std::string, T>& words) const {
        const auto found = words.find(cell);
        if (found == words.end()) {
            Fail("\"" + cell + "\" is none of the words this column takes");
        }
        return found->second;
    }

private:
    int m_number;
    // Only a view: the text handed to the constructor must outlive this object. The parser passes
    // a string declared in the same pass of its loop.
    std::string_view m_text;
};

enum class TTable { None, Page, Bands, Objects };

// There is no word for btNone, the default of TTemplateBand::Type, so a band read from a
// description has one of these types.
const std::map<std::string, TqvBandType> kBandTypes = {
    {"page header", btPageHeader},       {"master data", btMasterData},
    {"master footer", btMasterFooter},   {"group header", btGroupHeader},
    {"group footer", btGroupFooter},     {"report title", btReportTitle},
    {"report summary", btReportSummary}, {"page footer", btPageFooter},
};
const std::map<std::string, bool> kStyles = {{"bold", true}, {"regular", false}};
const std::map<std::string, int> kAlignments = {{"left", 0}, {"right", 1}, {"centre", 2}};
const std::map<std::string, bool> kFrames = {{"all four sides", true}, {"none", false}};
const std::map<std::string, bool> kFormats = {{"number", true}, {"text", false}};
const std::map<std::string, std::uint8_t> kOrientations = {{"portrait", kPortrait},
                                                           {"landscape", kLandscape}};
const std::map<std::string, bool> kYesNo = {{"yes", true}, {"no", false}};

// A description has one page, so a second row in the page table overwrites what the first one set.
void ReadPageRow(const TDescriptionLine& line, const std::vector<std::string>& cells,
                 TTemplatePage& page) {
    if (cells.size() != 8) {
        line.Fail("a page row has 8 cells");
    }
    page.PaperSize = line.Number(cells[0]);
    page.Width = line.Number(cells[1]);
    page.Height = line.Number(cells[2]);
    page.Orientation = line.Word(cells[3], kOrientations);
    // The four margins share one cell, separated by blanks: "10 20 30 40" gives left 10, top 20,
    // right 30 and bottom 40.
    std::istringstream margins(cells[4]);
    std::string left, top, right, bottom;
    if (!(margins >> left >> top >> right >> bottom)) {
        line.Fail("the margins are four numbers");
    }
    page.Margins =
        Rect(line.Number(left), line.Number(top), line.Number(right), line.Number(bottom));
    page.UseMargins = line.Word(cells[5], kYesNo);
    page.ColCount = line.Number(cells[6]);
    page.ColGap = line.Number(cells[7]);
}

TTemplateBand ReadBandRow(const TDescriptionLine& line, const std::vector<std::string>& cells) {
    if (cells.size() != 5) {
        line.Fail("a band row has 5 cells");
    }
    // The values must stay in the order in which TTemplateBand declares its fields. A braced list
    // is evaluated from left to right, so the leftmost bad cell is the one reported.
    return {cells[0], line.Word(cells[1], kBandTypes), line.Number(cells[2]), line.Number(cells[3]),
            line.Quoted(cells[4])};
}

TTemplateMemo ReadObjectRow(const TDescriptionLine& line, const std::vector<std::string>& cells) {
    if (cells.size() != 12) {
        line.Fail("an object row has 12 cells");
    }
    TTemplateMemo memo;
    memo.Name = cells[0];
    memo.Band = cells[1];
    memo.Left = line.Number(cells[2]);
    memo.Top = line.Number(cells[3]);
    memo.Width = line.Number(cells[4]);
    memo.Height = line.Number(cells[5]);
    memo.Text = line.Quoted(cells[6]);
    memo.FontSize = line.Number(cells[7]);
    memo.Bold = line.Word(cells[8], kStyles);
    memo.Alignment = line.Word(cells[9], kAlignments);
    memo.Framed = line.Word(cells[10], kFrames);
    memo.Number = line.Word(cells[11], kFormats);
    return memo;
}

} // namespace

// Two variables carry the state from line to line: `table` is the table the rows belong to and
// `headerRead` tells whether its row of dashes has passed. The first row picks the table by its
// first cell, the second is skipped unread, and the following ones are data.
TTemplateDescription ParseTemplateDescription(std::string_view text) {
    TTemplateDescription description;
    TTable table = TTable::None;
    bool headerRead = false;
    int number = 0;
    while (!text.empty()) {
        // Counted before any line is skipped, so messages give the line's number in the file,
        // starting at 1.
        ++number;
        const std::size_t end = text.find('\n');
        std::string_view raw = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!raw.empty() && raw.back() == '\r') {
            raw.remove_suffix(1);
        }
        const std::string trimmed = Trim(raw);
        const TDescriptionLine line(number, trimmed);
        if (trimmed.empty() || trimmed.front() == '#') {
            // A blank line or a comment ends the table; the next row must then be a row of column
            // names.
            table = TTable::None;
            continue;
        }
        if (trimmed.front() != '|') {
            const std::size_t blank = trimmed.find(' ');
            const std::string key = trimmed.substr(0, blank);
            const std::string value = blank == std::string::npos ? "" : Trim(trimmed.substr(blank));
            if (key == "report") {
                description.Report = value;
            } else if (key == "printer") {
                description.Printer = Utf8ToAnsi(value);
            } else {
                line.Fail("\"" + key + "\" is neither \"report\" nor \"printer\"");
            }
            continue;
        }
        const std::vector<std::string> cells = line.Cells();
        if (table == TTable::None) {
            // The condition yields a new string in both cases, and the reference keeps it alive to
            // the end of the block. A row without cells gives an empty text, which fails below.
            const std::string& first = cells.empty() ? std::string() : cells.front();
            table = first == "paper"    ? TTable::Page
                    : first == "band"   ? TTable::Bands
                    : first == "object" ? TTable::Objects
                                        : TTable::None;
            if (table == TTable::None) {
                line.Fail("a table starts with the column \"paper\", \"band\" or \"object\"");
            }
            headerRead = false;
            continue;
        }
        if (!headerRead) {
            // The row of dashes under the column names.
            headerRead = true;
            continue;
        }
        switch (table) {
        case TTable::Page:
            ReadPageRow(line, cells, description.Page);
            break;
        case TTable::Bands:
            description.Bands.push_back(ReadBandRow(line, cells));
            break;
        case TTable::Objects:
            description.Memos.push_back(ReadObjectRow(line, cells));
            break;
        case TTable::None:
            break;
        }
    }
    // The report's name is the one entry that must be there; without a page row or a table the
    // defaults and empty lists stay.
    if (description.Report.empty()) {
        throw Exception("Report template description: the report is not named");
    }
    return description;
}

void MakeTemplate(const TTemplateDescription& description, TqvReport& report) {
    report.Clear();
    const TTemplatePage& paper = description.Page;
    TqvPage& page = report.Pages().Add();
    page.ChangePaper(paper.PaperSize, paper.Width, paper.Height, paper.Orientation, kDefaultBin);
    page.Margins = paper.Margins;
    page.UseMargins = paper.UseMargins;
    page.ColCount = paper.ColCount;
    page.ColGap = paper.ColGap;
    // Read back once ChangePaper has set the paper, and converted from tenths of a millimetre to
    // report units, so that each band spans the whole sheet.
    const int pageWidth = TenthsToUnits(page.PaperWidth);
    for (const TTemplateBand& band : description.Bands) {
        auto view = std::make_unique<TqvBandView>();
        view->Name = band.Name;
        // The same field has two uses: a band keeps its type here, while a text object keeps its
        // frame lines, as set below.
        view->FrameTyp = band.Type;
        view->SetBounds(0, band.Top, pageWidth, band.Height);
        view->Flags = kTemplateBandFlags;
        view->FormatText = band.Data;
        page.Objects.push_back(std::move(view));
    }
    for (const TTemplateMemo& memo : description.Memos) {
        auto view = std::make_unique<TqvMemoView>();
        view->Name = memo.Name;
        view->SetBounds(memo.Left, memo.Top, memo.Width, memo.Height);
        view->Memo.Add(memo.Text);
        view->Flags = kTemplateMemoFlags;
        view->Font.SetName("Arial");
        view->Font.SetSize(memo.FontSize);
        view->Font.SetStyle(memo.Bold ? TFontStyles{fsBold} : TFontStyles{});
        view->Font.SetColor(clBlack);
        view->Alignment = memo.Alignment;
        view->FrameTyp = memo.Framed ? kFrameLeft | kFrameTop | kFrameRight | kFrameBottom : 0;
        view->FrameWidth = 1;
        view->FormatWord = memo.Number ? kNumberFormat : kTextFormat;
        page.Objects.push_back(std::move(view));
    }
}

std::string MakeReportForm(const TTemplateDescription& description) {
    TPrinter& platform = Printer();
    TPrinterDescription standIn;
    standIn.Name = description.Printer;
    // A4 in tenths of a millimetre: 2100 is 210 mm and 2970 is 297 mm.
    standIn.Papers = {{0, "A4", 2100, 2970}};
    standIn.Defaults.Fields = dmPaperSize | dmOrientation;
    standIn.Defaults.PaperSize = 9;
    platform.SetPrinterDescriptions({standIn});
    TqvPrinter& engine = EnginePrinter();
    engine.BindPrinter(&platform);
    // The system's printers come back however the template's making ends.
    TOnExit systemPrinters([&] {
        platform.UseSystemPrinters();
        engine.BindPrinter(&platform);
    });
    std::string form;
    const int index = engine.Printers.IndexOf(description.Printer);
    if (index < 0) {
        throw Exception("The stand-in printer \"" + description.Printer + "\" is not listed");
    }
    engine.SetPrinterIndex(index);
    TqvReport report;
    report.SetName(description.Report);
    report.StoreInDFM = true;
    MakeTemplate(description, report);
    TMemoryStream stream;
    report.WriteReportForm(stream);
    // The length is passed explicitly because the stream is binary and may hold zero bytes. The
    // bytes are copied, since the memory belongs to the stream, which ends with this method.
    form.assign(reinterpret_cast<const char*>(stream.Memory()),
                static_cast<std::size_t>(stream.Size()));
    return form;
}
