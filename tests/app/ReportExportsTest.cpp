// The main window's three reports exported end to end through the window's own filters, as
// the preview's Save exports them, over a LOG whose texts mean something to HTML, CSV and
// RTF: each file read back as its readers read it gives the texts the pages show; the
// images are one a page; a folder that refuses files and a filter failing on the way leave
// an older document as it was and nothing beside it.
#include <QImage>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>

#include "app/Unit1.h"
#include "platform/core/AnsiText.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Streams.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/Jpeg.h"
#include "report/QV_Class.h"
#include "report/QV_Class_EMFPages.h"
#include "report_ui/QV_E_CSV.h"
#include "report_ui/QV_E_HTM.h"
#include "report_ui/QV_E_RTF.h"
#include "report_ui/QV_E_TXT.h"
#include "report_ui/QV_View.h"
#include "report_ui/qvOLEExl.h"
#include "report_ui/qvRtfExp.h"
#include "report_ui/qvexpimg.h"
#include "tests/app/ReportsTestSupport.h"
#include "tests/platform/core/EndedProcess.h"
#include "tests/platform/core/FileSizeLimit.h"
#include "tests/platform/core/TempFolder.h"
#include "tests/platform/core/WithoutPrivileges.h"
#include "tests/report_ui/XlsxReader.h"
#include "tests/support/gui/GuiTestApplication.h"

namespace {

using Strings = std::vector<std::string>;

// Mark-up of HTML, the CSV delimiter and quote, RTF's group and escape characters, and
// Cyrillic (UTF-8).
const char* const kTexts[] = {"<b>&\"x\"", "a;b", "{\\}", "Привет"};

// One row per text, which stands in every text column the reports show (rule, protocol,
// interface, DNS); the first receives 1,234.5 MB, a number shown with a group separator.
Strings RowsOfTheTexts() {
    // Four rows, n from 1 to 4, each with its own source 10.0.0.n and destination 192.168.1.n. The
    // texts go straight into SQL literals between single quotes, which works because none of
    // kTexts holds an apostrophe; a text with one would have to be escaped here.
    Strings rows;
    for (int i = 0; i < 4; ++i) {
        // The database gets the texts in the ANSI code page, while the expectations stay in UTF-8
        // as kTexts has them.
        const std::string text = Utf8ToAnsi(kTexts[i]);
        const std::string n = std::to_string(i + 1);
        // The first row gets 1,294,467,072 bytes, which is 1234.5 * 1048576; the others get a
        // whole 2, 3 and 4 MB. The sent bytes are (i + 1) * 524288, so half a MB more with each
        // row.
        const long long received = i == 0 ? 1294467072LL : (i + 1) * 1048576LL;
        rows.push_back(Insert("'2008-0" + n + "-01 10:00:00', '" + text + "', '" + text +
                              "', 'lan', '10.0.0." + n + "', 1000, '" + text + "', '192.168.1." +
                              n + "', 80, " + std::to_string((i + 1) * 524288) + ", " +
                              std::to_string(received)));
        // The DNS name is set by a second statement, which finds its row by the destination
        // address; that works because each row has a destination of its own.
        rows.push_back("UPDATE LOG SET DNS = '" + text + "' WHERE CONNDESTIP = '192.168.1." + n +
                       "'");
    }
    return rows;
}

// Ties the entry chosen in the window to the form's member that holds the report it builds. The
// member pointer is resolved against the form in Build.
struct TReportChoice {
    const char* item;
    TqvReport* TForm1::*report;
};

// Tests pick entries by index: [0] and [2] where the rows of the texts are enough, [1] where a
// report of three pages is needed. A change of order here changes what those tests build.
const TReportChoice kReports[] = {
    {"По протоколам", &TForm1::qvReportPROTO},
    {"По правилам и IP", &TForm1::qvReportRULES},
    {"По IP получателя", &TForm1::qvReportDESTIP},
};

// A no-break space as a blank, blanks at either end removed.
std::string Clean(std::string text) {
    // U+00A0 takes two bytes in UTF-8, hence the 2 in the replacement. The loop ends because each
    // pass removes one of them, and it runs before the trimming so that no-break spaces at the
    // ends go too.
    for (std::size_t at = text.find("\u00A0"); at != std::string::npos; at = text.find("\u00A0")) {
        text.replace(at, 2, " ");
    }
    const std::size_t first = text.find_first_not_of(' ');
    // A text of nothing but blanks ends here, since the length computed below needs at least one
    // other character.
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Both sides of a comparison go through this, so the order in which a format writes its texts does
// not matter, while a text missing or written twice still shows.
Strings Sorted(Strings texts) {
    std::sort(texts.begin(), texts.end());
    return texts;
}

// The texts that are not empty, cleaned, in order.
Strings Sorted(const std::vector<TLine>& lines) {
    // The texts are cleaned the same way as those read back from the documents, and empty ones are
    // dropped on both sides, so that blank lines and empty cells do not count as differences.
    Strings texts;
    for (const TLine& line : lines) {
        if (std::string text = Clean(line.Text); !text.empty()) {
            texts.push_back(text);
        }
    }
    return Sorted(texts);
}

// The whole text of each object, its wrapped lines joined by the blank the wrap took, cleaned
// and sorted: what a filter that keeps an object's text together writes.
Strings SortedObjectTexts(const std::vector<TLine>& lines) {
    // Works on neighbouring lines: a line continues the text before it when page, object and
    // position are equal. It therefore relies on the lines of one object following each other in
    // `lines`.
    Strings texts;
    const TLine* previous = nullptr;
    for (const TLine& line : lines) {
        // The position is compared as well as the object, because one object can stand on a page
        // more than once, and each place is a text of its own.
        const bool sameObject = previous != nullptr && previous->Page == line.Page &&
                                previous->Object == line.Object && previous->X == line.X &&
                                previous->Y == line.Y;
        if (sameObject) {
            texts.back() += " " + line.Text;
        } else {
            texts.push_back(line.Text);
        }
        previous = &line;
    }
    // Cleaning waits until the lines are joined, so that an empty line inside an object does not
    // split its text and an object with nothing but blanks is dropped as a whole.
    Strings cleaned;
    for (const std::string& text : texts) {
        if (std::string clean = Clean(text); !clean.empty()) {
            cleaned.push_back(clean);
        }
    }
    return Sorted(cleaned);
}

// Common end of the CSV, RTF and workbook readers: takes one piece in the ANSI code page and adds
// it in UTF-8, cleaned as the expected texts are, or adds nothing when it is empty.
void CutInto(Strings& texts, const std::string& ansi) {
    if (std::string text = Clean(AnsiToUtf8(ansi)); !text.empty()) {
        texts.push_back(text);
    }
}

// The texts of every table cell of an HTML document (Windows-1251) as QTextDocument reads
// it, each cell once.
Strings HtmlCellTexts(const std::string& bytes) {
    QTextDocument document;
    // setHtml takes text that is already decoded, so the bytes are converted here first and a
    // charset named in the document has no say.
    document.setHtml(QString::fromStdString(AnsiToUtf8(bytes)));
    Strings texts;
    int tables = 0;
    // Goes over the top-level frames and reads the tables among them; text outside a table is not
    // collected, so a report text written there would be missing from the result and fail the
    // comparison.
    for (QTextFrame* frame : document.rootFrame()->childFrames()) {
        auto* table = qobject_cast<QTextTable*>(frame);
        if (table == nullptr) {
            continue;
        }
        ++tables;
        for (int row = 0; row < table->rows(); ++row) {
            for (int column = 0; column < table->columns(); ++column) {
                // For a merged cell cellAt gives the same cell at each position it covers, with
                // the row and column where it starts. Without the check below, a cell over three
                // columns would be read three times.
                const QTextTableCell cell = table->cellAt(row, column);
                // A cell over several columns or rows is read once, where it starts.
                if (cell.row() != row || cell.column() != column) {
                    continue;
                }
                // Selects from the cell's first position to its last, so a cell of several
                // paragraphs or formats gives one text.
                QTextCursor cursor = cell.firstCursorPosition();
                cursor.setPosition(cell.lastPosition(), QTextCursor::KeepAnchor);
                if (std::string text = Clean(cursor.selectedText().toStdString()); !text.empty()) {
                    texts.push_back(text);
                }
            }
        }
    }
    EXPECT_EQ(tables, 1) << "the document is one table";
    return Sorted(texts);
}

// The texts of an RTF document cut at its paragraph, cell, row, tab and line marks, with
// escaped characters and \'hh bytes read back; the font and colour tables and every
// destination group are left out. Fails the test when the braces do not balance or
// anything follows the document's group.
Strings RtfTexts(const std::string& rtf) {
    // One pass over the bytes: braces move `depth`, control words cut or skip, and other
    // characters gather in `piece` until a mark hands it to CutInto. `piece` stays in the ANSI
    // code page until then.
    Strings texts;
    std::string piece;
    int depth = 0;
    // The depth of the group being left out, 0 for none.
    int skipped = 0;
    // True just for the token right after a "{". The loop copies it to `starts` and clears it at
    // once, since a destination word counts as one only when it opens its group.
    bool groupStart = false;
    const auto keep = [&](char c) {
        if (skipped == 0) {
            piece += c;
        }
    };
    std::size_t i = 0;
    while (i < rtf.size()) {
        const char c = rtf[i];
        const bool starts = groupStart;
        groupStart = false;
        if (c == '{') {
            ++depth;
            groupStart = true;
            ++i;
        } else if (c == '}') {
            if (depth == 0) {
                ADD_FAILURE() << "a } closes no group at " << i;
                break;
            }
            // Compared before `depth` goes down, so that the brace closing the skipped group
            // itself ends the skipping. In {\rtf1{\fonttbl{\f0 Arial;}}x} the table is skipped
            // from depth 2; the inner group closes at depth 3 and changes nothing, the next brace
            // closes at 2, and x is kept.
            if (skipped == depth) {
                skipped = 0;
            }
            --depth;
            ++i;
            // The outermost group is closed, so the document is over and nothing but line ends may
            // follow.
            if (depth == 0) {
                EXPECT_EQ(rtf.find_first_not_of("\r\n", i), std::string::npos)
                    << "text after the document's group";
                break;
            }
        } else if (c == '\\' && i + 1 < rtf.size()) {
            const char next = rtf[i + 1];
            if (next == '\\' || next == '{' || next == '}') {
                keep(next);
                i += 2;
            } else if (next == '\'') {
                // Two hex digits give one byte of the ANSI code page: \'cf becomes 0xCF, the
                // letter П in Windows-1251.
                keep(static_cast<char>(std::strtol(rtf.substr(i + 2, 2).c_str(), nullptr, 16)));
                i += 4;
            } else if (next == '*') {
                // A group opened by \* is skipped from its own depth. When an outer group is being
                // skipped already its depth stays, or the end of the inner group would turn the
                // text on again too early.
                skipped = skipped == 0 && starts ? depth : skipped;
                i += 2;
            } else {
                // A control word is its letters, an optional minus, digits, and one blank that
                // ends the word and is no text: after \fs20 followed by a blank and 12, the text
                // is 12. A second blank would be kept.
                std::size_t end = i + 1;
                while (end < rtf.size() && std::isalpha(static_cast<unsigned char>(rtf[end]))) {
                    ++end;
                }
                const std::string word = rtf.substr(i + 1, end - i - 1);
                // No letters after the backslash means a control symbol this reader does not know;
                // it is reported rather than dropped in silence.
                EXPECT_FALSE(word.empty()) << "a control symbol \\" << next << " at " << i;
                if (end < rtf.size() && rtf[end] == '-') {
                    ++end;
                }
                while (end < rtf.size() && std::isdigit(static_cast<unsigned char>(rtf[end]))) {
                    ++end;
                }
                if (end < rtf.size() && rtf[end] == ' ') {
                    ++end;
                }
                // For such a symbol `end` may still stand on the character after the backslash; i
                // + 2 steps over it, so that it is not taken for text.
                i = std::max(end, i + 2);
                // Marks inside a skipped group do not cut the text around it. Braces are handled
                // above in either case, so the depth stays right.
                if (skipped != 0) {
                    continue;
                }
                // These groups are written without \*, so they are known by name.
                if (starts && (word == "fonttbl" || word == "colortbl" || word == "pict")) {
                    skipped = depth;
                } else if (word == "par" || word == "cell" || word == "row" || word == "tab" ||
                           word == "line" || word == "page") {
                    // The words are compared whole, so \pard or \cellx, which merely begin like a
                    // mark, do not cut a text in two.
                    CutInto(texts, piece);
                    piece.clear();
                }
            }
        } else {
            // Raw line ends in RTF source are no text; a line break shown on the page is a control
            // word.
            if (c != '\r' && c != '\n') {
                keep(c);
            }
            ++i;
        }
    }
    EXPECT_EQ(depth, 0) << "every { is closed";
    // Text after the last mark has no mark to cut it, so it is taken here.
    CutInto(texts, piece);
    return Sorted(texts);
}

// The records of a CSV document as RFC 4180 reads them: fields parted by ";", a field in
// double quotes holding anything with its quotes doubled, records ended by CR LF. Fails
// the test where the document breaks those rules.
std::vector<Strings> ReadCsv(const std::string& text) {
    std::vector<Strings> records;
    Strings record;
    std::string field;
    // A quote opens a quoted field just here, at the start of a field; further on it breaks the
    // rules and is reported below.
    bool fieldStart = true;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (fieldStart && c == '"') {
            // Reads up to the closing quote, with semicolons and line ends as plain text. A
            // doubled quote gives one and goes on: "<b>&""x""" reads as <b>&"x", where the last of
            // the three quotes at the end is the closing one.
            for (++i;; ++i) {
                if (i >= text.size()) {
                    ADD_FAILURE() << "a quoted field is not closed";
                    return records;
                }
                if (text[i] == '"') {
                    if (i + 1 < text.size() && text[i + 1] == '"') {
                        field += '"';
                        ++i;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += text[i];
            }
            // After the closing quote the field has to end: by a delimiter, by the end of the
            // record, or with the document.
            EXPECT_TRUE(i == text.size() || text[i] == ';' || text[i] == '\r')
                << "text after a closing quote at " << i;
            fieldStart = false;
        } else if (c == ';') {
            record.push_back(field);
            field.clear();
            fieldStart = true;
            ++i;
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            // The field before CR LF is added even when it is empty, so a record ending in a
            // semicolon has an empty last field, and an empty line is a record of one empty field.
            record.push_back(field);
            records.push_back(record);
            record.clear();
            field.clear();
            fieldStart = true;
            i += 2;
        } else {
            // The breach is reported, but the character is still added and reading goes on, so the
            // later comparison shows the text as it stood.
            EXPECT_TRUE(c != '"' && c != '\r' && c != '\n')
                << "a bare quote or line end inside a field at " << i;
            field += c;
            fieldStart = false;
            ++i;
        }
    }
    // CR LF empties both, so something left in either means that the last record lacks its line
    // end.
    EXPECT_TRUE(field.empty() && record.empty()) << "the last record is ended";
    return records;
}

// Flattens the records into texts; empty fields are dropped, so what is compared is which texts
// the document holds, not the column each stands in.
Strings CsvTexts(const std::string& bytes) {
    Strings texts;
    for (const Strings& record : ReadCsv(bytes)) {
        for (const std::string& field : record) {
            CutInto(texts, field);
        }
    }
    return Sorted(texts);
}

// The number a report text shows ("1 234,50"), or nothing for other texts.
std::optional<double> ShownNumber(const std::string& text) {
    // Builds a form strtod can read: blanks between groups are dropped and the first comma becomes
    // a point, so "1 234,50" gives "1234.50" and 1234.5. A second comma, a point, a minus or a
    // letter makes it a text, as with an address like 10.0.0.1.
    std::string digits;
    bool comma = false;
    for (char c : Clean(text)) {
        if (std::isdigit(static_cast<unsigned char>(c))) {
            digits += c;
        } else if (c == ',' && !comma && !digits.empty()) {
            digits += '.';
            comma = true;
        } else if (c != ' ') {
            return std::nullopt;
        }
    }
    // Without decimals it is no figure here: "12" and "12," both give nothing. The test for the
    // comma comes first because `digits` may be empty, and it is not when a comma was taken.
    if (!comma || digits.back() == '.') {
        return std::nullopt;
    }
    return std::strtod(digits.c_str(), nullptr);
}

// Fixture of the export tests: Build makes a report through the window, the filters are the
// window's own, and each test writes into a temporary folder whose listing shows whatever an
// export leaves behind.
class ReportExports : public ReportsPage {
protected:
    // Without this a filter would ask for its settings in a dialog during ExportTo. It reaches the
    // window's filters alone; a test that makes its own filter has to switch the dialog off
    // itself.
    ReportExports() {
        for (TqvExportFilter* filter : Filters()) {
            filter->ShowDialog = false;
        }
    }

    // The window's filters that write one document.
    std::vector<std::pair<const char*, TqvExportFilter*>> DocumentFilters() {
        // The two RTF filters get different file names, so that both can write into one folder
        // without the second replacing the first.
        return {{"doc.txt", Form().qvTextExport1},    {"doc.csv", Form().qvCSVExport1},
                {"doc.htm", Form().qvHTMExport1},     {"doc.rtf", Form().qvRTFExport1},
                {"grid.rtf", Form().qvRtfAdvExport1}, {"doc.xlsx", Form().qvOLEExcelExport1}};
    }
    std::vector<TqvExportFilter*> Filters() {
        std::vector<TqvExportFilter*> filters;
        for (const auto& entry : DocumentFilters()) {
            filters.push_back(entry.second);
        }
        // The image filter is kept out of DocumentFilters because it writes one file a page, not
        // one document.
        filters.push_back(Form().qvJPEGExport1);
        return filters;
    }

    // A way of writing the report's file: the name chosen, the file it writes (the first page
    // for the images), how it writes.
    struct TWriter {
        // The two names differ for the images: "doc.jpg" is chosen and "doc_1.jpg" is written.
        // Tests put the older file under `replaced` and export to `chosen`.
        std::string chosen;
        std::string replaced;
        std::function<void(const std::string& fileName)> write;
    };
    // Every filter of the window, and the prepared-report file.
    std::vector<TWriter> Writers(TqvReport& report) {
        // The writers hold a reference to the report and pointers to the window's filters, so they
        // may be used just as long as both exist.
        std::vector<TWriter> writers;
        for (const auto& [name, filter] : DocumentFilters()) {
            // The pointer is copied into the lambda, since the loop's `filter` is gone by the time
            // `write` is called.
            writers.push_back({name, name, [&report, filter = filter](const std::string& fileName) {
                                   report.ExportTo(*filter, fileName);
                               }});
        }
        writers.push_back({"doc.jpg", "doc_1.jpg", [&](const std::string& fileName) {
                               report.ExportTo(*Form().qvJPEGExport1, fileName);
                           }});
        writers.push_back({"doc.qvp", "doc.qvp", [&report](const std::string& fileName) {
                               report.SavePreparedReport(fileName);
                           }});
        return writers;
    }

    // Builds the report through the window.
    TqvReport& Build(const TReportChoice& choice) {
        // The choice has to be made before the click, which builds the report chosen at that
        // moment. The report returned belongs to the form.
        Choose(choice.item, true);
        Form().Button1Click();
        return *(Form().*choice.report);
    }

    // The preview's pages.
    int PageCount() { return Form().qvPreview1->Window->Pages->Count(); }

    TempFolder folder;
};

} // namespace

// The pages shown are the reference. The formats written line by line are compared with the single
// lines, the workbook with whole object texts, because a cell holds a wrapped text in one piece.
TEST_F(ReportExports, EachFileReadBackHoldsTheTextsOfEveryReport) {
    Execute(Database(), RowsOfTheTexts());
    for (const TReportChoice& choice : kReports) {
        SCOPED_TRACE(choice.item);
        TqvReport& report = Build(choice);
        const std::vector<TLine> lines = Shown(report);
        const Strings expected = Sorted(lines);
        const Strings wholeTexts = SortedObjectTexts(lines);
        // Makes sure that the special texts are on the pages at all; otherwise the comparisons
        // below could agree without having tested them.
        for (const char* text : kTexts) {
            ASSERT_NE(std::find(expected.begin(), expected.end(), text), expected.end())
                << "the report shows " << text;
        }

        report.ExportTo(*Form().qvHTMExport1, folder.File("doc.htm"));
        EXPECT_EQ(HtmlCellTexts(TempFolder::Read(folder.File("doc.htm"))), expected) << "HTML";
        report.ExportTo(*Form().qvRTFExport1, folder.File("doc.rtf"));
        EXPECT_EQ(RtfTexts(TempFolder::Read(folder.File("doc.rtf"))), expected) << "RTF";
        report.ExportTo(*Form().qvRtfAdvExport1, folder.File("grid.rtf"));
        // The grid's cells show the lines the page shows.
        EXPECT_EQ(RtfTexts(TempFolder::Read(folder.File("grid.rtf"))), expected) << "grid RTF";
        report.ExportTo(*Form().qvCSVExport1, folder.File("doc.csv"));
        EXPECT_EQ(CsvTexts(TempFolder::Read(folder.File("doc.csv"))), expected) << "CSV";

        // The text file: every line of the pages stands in one of its lines.
        report.ExportTo(*Form().qvTextExport1, folder.File("doc.txt"));
        // Cut at CR LF by hand. When the last line has no line end, find gives npos and min turns
        // that into the text's size, after which `at` passes the size and the loop ends.
        const std::string text = AnsiToUtf8(TempFolder::Read(folder.File("doc.txt")));
        Strings fileLines;
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t end = std::min(text.find("\r\n", at), text.size());
            fileLines.push_back(Clean(text.substr(at, end - at)));
            at = end + 2;
        }
        // A search within lines rather than equality, since one line of the text file can hold the
        // texts of several objects side by side.
        for (const std::string& line : expected) {
            EXPECT_TRUE(std::any_of(fileLines.begin(), fileLines.end(),
                                    [&](const std::string& fileLine) {
                                        return fileLine.find(line) != std::string::npos;
                                    }))
                << "the text file holds " << line;
        }

        // The workbook: texts as string cells, the figures as number cells.
        ScriptedDialogs dialogs;
        report.ExportTo(*Form().qvOLEExcelExport1, folder.File("doc.xlsx"));
        // The workbook export shows a message first, which the scripted dialogs take in place of a
        // user, so they have to stand before ExportTo is called.
        ASSERT_EQ(dialogs.Shown().size(), 1U);
        EXPECT_EQ(dialogs.Shown()[0].text,
                  Utf8ToAnsi("ВНИМАНИЕ! Если количество страниц больше 1 - экспорт в Excel может "
                             "занять продолжительное время"));
        const XlsxBook book(folder.File("doc.xlsx"));
        Strings strings;
        Strings numbers;
        Strings shownStrings;
        Strings shownNumbers;
        for (const auto& [name, cell] : book.Cells()) {
            EXPECT_FALSE(cell.Formula) << name;
            if (cell.Type == "s") {
                // The cell's text is UTF-8 and CutInto expects the ANSI code page, hence the
                // conversion there and back.
                CutInto(strings, Utf8ToAnsi(cell.Text));
            } else if (cell.Type == "n") {
                // Both sides are written by std::to_string with six decimals, so 1234.5 is
                // "1234.500000" in each and the figures can be sorted and compared as texts.
                numbers.push_back(std::to_string(cell.Number));
            }
        }
        // Parts the shown texts by the rule the workbook is held to: one that reads as a figure
        // with decimals has to be a number cell, each other one a string cell.
        for (const std::string& line : wholeTexts) {
            if (const std::optional<double> number = ShownNumber(line)) {
                shownNumbers.push_back(std::to_string(*number));
            } else {
                shownStrings.push_back(line);
            }
        }
        EXPECT_EQ(Sorted(strings), Sorted(shownStrings)) << "spreadsheet texts";
        EXPECT_EQ(Sorted(numbers), Sorted(shownNumbers)) << "spreadsheet figures";
        // Two empty lists would be equal as well, so at least one figure has to be shown.
        EXPECT_FALSE(shownNumbers.empty());
    }
    // The three reports were exported under the same six names, so each pass replaced the files of
    // the one before.
    EXPECT_EQ(folder.Listing(), "doc.csv;doc.htm;doc.rtf;doc.txt;doc.xlsx;grid.rtf;")
        << "no file beside the documents";
}

TEST_F(ReportExports, TheImagesAreOneAPageCroppedToItsObjectsOrOfThePagesSize) {
    Execute(Database(), {OneRuleOfManySources(120)});
    TqvReport& report = Build(kReports[1]);
    // The file names and the loop below count on three pages.
    ASSERT_EQ(PageCount(), 3);
    TqvJPEGExport& filter = *Form().qvJPEGExport1;
    // The second pass writes over the images of the first, so the listing stays the same and the
    // sizes read are those of the new setting.
    for (bool crop : {true, false}) {
        SCOPED_TRACE(crop ? "cropped" : "whole pages");
        filter.CropImages = crop;
        report.ExportTo(filter, folder.File("rules.jpg"));
        EXPECT_EQ(folder.Listing(), "rules_1.jpg;rules_2.jpg;rules_3.jpg;");
        TqvEMFPages& pages = *Form().qvPreview1->Window->Pages;
        for (int page = 1; page <= 3; ++page) {
            SCOPED_TRACE(page);
            const std::string bytes =
                TempFolder::Read(folder.File("rules_" + std::to_string(page) + ".jpg"));
            const QImage image =
                DecodeJpeg(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
            // One pixel a report unit: A4 on the virtual printer, or from the objects' top
            // left corner to one past their farthest edges.
            QSize expected(758, 1071);
            if (crop) {
                // The page's objects are loaded before they are read. Pages are counted from 0
                // here and from 1 in the file names, hence page - 1.
                pages.LoadPageObjects(page - 1);
                QRect bounds;
                for (const auto& view : pages.Pages(page - 1).Page->Objects) {
                    // The union starts from a null rectangle, which adds nothing. An object at
                    // Left 10 with Width 100 gives a rectangle 101 wide, covering pixels 10 to
                    // 110.
                    bounds |= QRect(view->Left, view->Top, view->Width + 1, view->Height + 1);
                }
                expected = bounds.size();
            }
            EXPECT_EQ(image.size(), expected);
        }
    }
    // The filter belongs to the window, so the setting would otherwise stay with it.
    filter.CropImages = true;
}

TEST_F(ReportExports, ThePreviewsSaveOffersEachFilterOnceAndWritesTheChosenOne) {
    Execute(Database(), RowsOfTheTexts());
    TqvReport& report = Build(kReports[0]);
    const Strings expected = Sorted(Shown(report));
    // Pairs of caption and mask, parted by bars. Their order gives the entry numbers a dialog
    // answers with, counted from 1: the report file is 1 and CSV is 8.
    const std::string offered =
        "Report file (*.qvp)|*.qvp|Rich Text file (*.rtf)|*.rtf|HTML file (*.htm)|*.htm|"
        "Excel file (*.xlsx)|*.xlsx|Rich text file advanced (*.rtf)|*.rtf|"
        "JPEG file (*.jpg)|*.jpg|ASCII Text file (*.txt)|*.txt|CSV File (*.csv)|*.csv";
    ScriptedDialogs dialogs;
    // The eighth entry: CSV.
    dialogs.Answer(TDialogAnswer(mrOk, folder.File("saved"), 8));
    // The answer is queued before the click, as the dialog opens within it. The name chosen has no
    // extension, so "saved.csv" in the listing shows that the entry added its own.
    Form().qvPreview1->Window->SaveBtnClick();
    ASSERT_EQ(dialogs.Shown().size(), 1U);
    EXPECT_EQ(dialogs.Shown()[0].kind, TDialogKind::dkSaveDialog);
    EXPECT_EQ(dialogs.Shown()[0].text, offered);
    EXPECT_EQ(folder.Listing(), "saved.csv;");
    EXPECT_EQ(CsvTexts(TempFolder::Read(folder.File("saved.csv"))), expected);
    EXPECT_EQ(PageCount(), 1) << "the preview keeps its pages";
}

TEST_F(ReportExports, TheSavedFileIsTheNameChosenWithTheEntrysExtension) {
    Execute(Database(), RowsOfTheTexts());
    Build(kReports[0]);
    // The entry (1 the report file, 8 CSV), the name chosen and the file written: a name
    // ending in the entry's extension (in any case) is kept, another entry's extension or
    // none becomes the entry's, and any other ending is part of the name.
    struct SaveCase {
        // The names of 2008 and 2009 differ just in their ending: if ".2008" were taken for an
        // extension and replaced, both would become "Отчет 01.05.csv" and the second would
        // overwrite the first.
        int entry;
        const char* chosen;
        const char* written;
    } cases[] = {
        {8, "Отчет 01.05.2008", "Отчет 01.05.2008.csv"},
        {8, "Отчет 01.05.2009", "Отчет 01.05.2009.csv"},
        {1, "Отчет 01.05.2008", "Отчет 01.05.2008.qvp"},
        {8, "saved.CSV", "saved.CSV"},
        {8, "saved.txt", "saved.csv"},
        {1, "saved.csv", "saved.qvp"},
        {8, "noext", "noext.csv"},
        {8, "dot.", "dot.csv"},
    };
    std::vector<std::string> written;
    for (const SaveCase& c : cases) {
        SCOPED_TRACE(c.chosen);
        ScriptedDialogs dialogs;
        // The dialog answers with a name in the ANSI code page, while the file is looked for under
        // its UTF-8 name, so the Cyrillic cases also test that conversion.
        dialogs.Answer(TDialogAnswer(mrOk, folder.File(Utf8ToAnsi(c.chosen)), c.entry));
        Form().qvPreview1->Window->SaveBtnClick();
        written.push_back(c.written);
        EXPECT_TRUE(std::filesystem::exists(folder.File(c.written)));
    }
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
        files.push_back(entry.path().filename().string());
    }
    // The eight written names are all different, "saved.CSV" and "saved.csv" by case alone, so a
    // lost, overwritten or additional file makes the lists differ.
    EXPECT_EQ(Sorted(files), Sorted(written)) << "one file a name, nothing overwritten";
}

TEST_F(ReportExports, AFileThatCannotBeWrittenIsReportedWithTheSystemsReasonAndNothingChanges) {
    Execute(Database(), RowsOfTheTexts());
    TqvReport& report = Build(kReports[2]);
    // The code selects how the failure is brought about and also which system text the message has
    // to end with.
    struct Failure {
        const char* what;
        int code;
    } failures[] = {{"a folder that takes no files", EACCES}, {"a full disk", EFBIG}};
    for (const Failure& failure : failures) {
        for (const TWriter& writer : Writers(report)) {
            SCOPED_TRACE(std::string(failure.what) + ", " + writer.chosen);
            TempFolder out;
            const std::string older = out.File(writer.replaced);
            // Written before the folder is closed or the size limited, since the test's own write
            // would fail after that.
            TempFolder::Write(older, "the older document");
            ScriptedDialogs dialogs;
            const auto write = [&] {
                try {
                    // Lives inside the try block, so the limit is lifted while the exception
                    // leaves it, before the message is checked and files are read again.
                    std::optional<FileSizeLimit> full;
                    if (failure.code == EFBIG) {
                        full.emplace(10);
                    }
                    writer.write(out.File(writer.chosen));
                    ADD_FAILURE() << "written";
                } catch (const Exception& e) {
                    // The message ends in a full stop, a blank and the text strerror gives for the
                    // code, so the user sees the cause and not just that writing failed.
                    EXPECT_TRUE(std::string(e.what()).ends_with(std::string(". ") +
                                                                std::strerror(failure.code)))
                        << "the system's reason: " << e.what();
                }
            };
            if (failure.code == EACCES) {
                // Mode 0555 lets the folder be listed and entered but takes no new, renamed or
                // removed files. Root is not held back by it, hence the run without privileges;
                // afterwards the owner's rights are given back so that the folder can be cleaned
                // up.
                ASSERT_EQ(::chmod(out.Path().c_str(), 0555), 0);
                RunWithoutPrivileges(write);
                ::chmod(out.Path().c_str(), 0700);
            } else {
                write();
            }
            EXPECT_EQ(out.Listing(), writer.replaced + ";") << "no document, no images";
            EXPECT_EQ(TempFolder::Read(older), "the older document");
        }
    }
}

TEST_F(ReportExports, ANameThatIsASymbolicLinkStaysOneAndTheFileItNamesGetsTheExport) {
    Execute(Database(), RowsOfTheTexts());
    TqvReport& report = Build(kReports[0]);
    for (const TWriter& writer : Writers(report)) {
        SCOPED_TRACE(writer.chosen);
        TempFolder out;
        TempFolder elsewhere;
        // The real file lies in another folder than the link, so a temporary file left beside
        // either of them would be seen. For the images the link has the name of the first page,
        // "doc_1.jpg".
        const std::string real = elsewhere.File("real" + writer.replaced);
        TempFolder::Write(real, "the older document");
        ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
        std::filesystem::create_symlink(real, out.File(writer.replaced));
        ScriptedDialogs dialogs;
        writer.write(out.File(writer.chosen));
        // Replacing the name itself would leave a plain file in place of the link and the real
        // file unchanged; these checks and the content check below rule out both.
        EXPECT_TRUE(std::filesystem::is_symlink(out.File(writer.replaced)));
        EXPECT_EQ(std::filesystem::read_symlink(out.File(writer.replaced)), real);
        EXPECT_NE(TempFolder::Read(real), "the older document");
        EXPECT_EQ(elsewhere.Listing(), "real" + writer.replaced + ";") << "nothing beside it";
        struct stat written {};
        ASSERT_EQ(::stat(real.c_str(), &written), 0);
        // The mask removes the file type from st_mode and leaves the permission bits to compare
        // with the 0640 set above.
        EXPECT_EQ(written.st_mode & 07777, 0640U) << "the mode of the file replaced";
    }
}

namespace {

// A filter of the window's kind whose second page fails after the filter wrote it.
template <class F> class TFailingFilter : public F {
public:
    // The base class ends the page first, so the failure comes when the filter has already
    // produced output for two pages.
    void OnEndPage() override {
        F::OnEndPage();
        if (++m_pages == 2) {
            throw EWriteError("The disk is full");
        }
    }

private:
    // Counts over the life of the filter, so each run that is to fail needs a new object.
    int m_pages = 0;
};

} // namespace

TEST_F(ReportExports, AFilterFailingOnTheWayKeepsTheOlderFileAndLeavesNoTemporaryOne) {
    Execute(Database(), {OneRuleOfManySources(120)});
    TqvReport& report = Build(kReports[1]);
    // At least two pages are needed for the filter to fail; with three it fails before the report
    // is over.
    ASSERT_EQ(PageCount(), 3);
    struct Case {
        const char* name;
        // A function rather than a filter, so that each case starts with a page count of 0.
        std::function<std::unique_ptr<TqvExportFilter>()> make;
    } cases[] = {
        {"doc.txt", [] { return std::make_unique<TFailingFilter<TqvTextExport>>(); }},
        {"doc.csv", [] { return std::make_unique<TFailingFilter<TqvCSVExport>>(); }},
        {"doc.htm", [] { return std::make_unique<TFailingFilter<TqvHTMExport>>(); }},
        {"doc.rtf", [] { return std::make_unique<TFailingFilter<TqvRTFExport>>(); }},
        {"grid.rtf", [] { return std::make_unique<TFailingFilter<TqvRtfAdvExport>>(); }},
        {"doc.xlsx", [] { return std::make_unique<TFailingFilter<TqvOLEExcelExport>>(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder::Write(folder.File(c.name), "the older document");
        std::unique_ptr<TqvExportFilter> filter = c.make();
        // The fixture switched off the dialogs of the window's filters, not of this one.
        filter->ShowDialog = false;
        // The error has to reach the caller with its own type after ExportTo has cleaned up.
        EXPECT_THROW(report.ExportTo(*filter, folder.File(c.name)), EWriteError);
        EXPECT_EQ(TempFolder::Read(folder.File(c.name)), "the older document");
        EXPECT_EQ(folder.Listing(), std::string(c.name) + ";") << "nothing beside it";
        // Removed so that the next case's listing holds its own name alone.
        std::filesystem::remove(folder.File(c.name));
    }
    EXPECT_EQ(PageCount(), 3) << "the preview has its pages back";
}

TEST_F(ReportExports, AnExportOverAnEarlierFileKeepsItsModeAndClearsWhatAKilledExportLeft) {
    Execute(Database(), RowsOfTheTexts());
    TqvReport& report = Build(kReports[0]);
    const std::vector<TWriter> writers = Writers(report);
    // The temporary names carry the process id of the export that made them: "doc.txt", the id,
    // ".0.tmp". The id of an ended process marks a file left behind; the parent's id stands for an
    // export still at work, as the parent runs while the test does.
    const std::string ended = std::to_string(EndedProcessId());
    const std::string running = std::to_string(::getppid());
    for (const TWriter& writer : writers) {
        SCOPED_TRACE(writer.chosen);
        TempFolder out;
        TempFolder::Write(out.File(writer.replaced), "the earlier document");
        ASSERT_EQ(::chmod(out.File(writer.replaced).c_str(), 0640), 0);
        // A killed export's temporary file, and one of an export that still runs.
        const std::string killed = writer.replaced + "." + ended + ".0.tmp";
        const std::string working = writer.replaced + "." + running + ".0.tmp";
        TempFolder::Write(out.File(killed), "left by a killed export");
        TempFolder::Write(out.File(working), "an export at work");
        ScriptedDialogs dialogs;
        // One export has to do three things here: replace the document with its mode kept, remove
        // the ended process's file, and leave the running one's untouched, since deleting that
        // would break an export in progress.
        writer.write(out.File(writer.chosen));
        EXPECT_NE(TempFolder::Read(out.File(writer.replaced)), "the earlier document");
        struct stat written {};
        ASSERT_EQ(::stat(out.File(writer.replaced).c_str(), &written), 0);
        EXPECT_EQ(written.st_mode & 07777, 0640U) << "the mode of the file replaced";
        EXPECT_FALSE(std::filesystem::exists(out.File(killed)));
        EXPECT_EQ(TempFolder::Read(out.File(working)), "an export at work");
    }
}
