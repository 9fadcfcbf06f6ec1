/*
 * Runs outside tools on exported documents and compares what they show with what the report sent
 * to its exports. ConvertToPdf makes the PDF files that pdftoppm and pdftotext then read, while
 * TPageRowRecorder, used as an export filter, gathers the report's own text lines and groups them
 * into rows. RowsOutOfPlace brings the two together page by page. Both sides pass through Shown
 * first, so differences in blanks and control characters do not count.
 */
#include "tests/readers/WriterTestSupport.h"

#include <QProcess>
#include <QRegularExpression>
#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>
#include <tuple>

#include "platform/core/AnsiText.h"
#include "tests/support/gui/PrintTestSupport.h"

void ConvertToPdf(const std::vector<std::string>& documents, const std::string& folder) {
    // A separate profile keeps this run from being handed to an office instance already open under
    // the user's profile. The URL is built by plain joining, so `folder` has to be an absolute
    // path.
    QStringList arguments = {
        QString::fromStdString("-env:UserInstallation=file://" + folder + "/profile"),
        "--headless",
        "--convert-to",
        "pdf",
        "--outdir",
        QString::fromStdString(folder)};
    for (const std::string& document : documents) {
        arguments << QString::fromStdString(document);
    }
    QProcess process;
    process.start("soffice", arguments);
    // A bound for a failure only: a run takes seconds.
    constexpr int kDeadlineMs = 600000;
    // False also when the program could not be started. The assertion leaves the function, so the
    // exit code is read only from a process that has ended.
    ASSERT_TRUE(process.waitForFinished(kDeadlineMs))
        << "the word processor did not finish: " << process.readAllStandardError().toStdString();
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    // Each target is looked for as well as the exit code, so a document skipped in the run is
    // named. Only the last extension changes: "rules-grid-0.rtf" gives "rules-grid-0.pdf", and
    // documents differing only in extension would share one target.
    for (const std::string& document : documents) {
        const std::filesystem::path pdf =
            std::filesystem::path(folder) /
            std::filesystem::path(document).filename().replace_extension(".pdf");
        EXPECT_TRUE(std::filesystem::exists(pdf)) << pdf << " was not made";
    }
}

QImage PdfPageImage(const std::string& pdf, int page, int dpi) {
    const std::string prefix = std::filesystem::path(pdf).replace_extension().string() + "-page";
    const QString number = QString::number(page);
    // With -singlefile the tool adds no page number to the name, so the image is found at prefix +
    // ".png". A later call for the same PDF overwrites that file, but the returned image is
    // already loaded.
    RunTool("pdftoppm",
            {"-r", QString::number(dpi), "-f", number, "-l", number, "-png", "-singlefile",
             QString::fromStdString(pdf), QString::fromStdString(prefix)});
    return QImage(QString::fromStdString(prefix + ".png"));
}

std::optional<QRectF> PdfWordBox(const std::string& pdf, int page, const std::string& word) {
    const QString number = QString::number(page);
    const QString boxes = RunTool(
        "pdftotext", {"-bbox", "-f", number, "-l", number, QString::fromStdString(pdf), "-"});
    // The word is escaped because texts such as "=1+1" hold characters with a meaning in patterns.
    // It must match a whole word element, so "10" does not find "100".
    const QRegularExpression box(
        R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">)re" +
        QRegularExpression::escape(QString::fromStdString(word)) + "</word>");
    const QRegularExpressionMatch match = box.match(boxes);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    const auto at = [&](int i) { return match.captured(i).toDouble(); };
    // The captures are the left, top, right and bottom edges, with y growing downwards from the
    // top of the page.
    return QRectF(QPointF(at(1), at(2)), QPointF(at(3), at(4)));
}

std::string Shown(const std::string& text) {
    std::string blanked;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // A no-break space is the byte pair C2 A0 in UTF-8. The pair is tested as a whole because
        // A0 alone also ends other characters, such as the Cyrillic "Р" (D0 A0).
        if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xA0) {
            blanked += ' ';
            ++i;
        } else {
            blanked += c < 0x20 ? ' ' : static_cast<char>(c);
        }
    }
    std::string shown;
    for (char c : blanked) {
        // A blank is kept only after a non-blank, which drops leading ones and shortens runs. At
        // most one is left at the end, removed below: " a\t b " becomes "a b".
        if (c != ' ' || (!shown.empty() && shown.back() != ' ')) {
            shown += c;
        }
    }
    if (!shown.empty() && shown.back() == ' ') {
        shown.pop_back();
    }
    return shown;
}

void TPageRowRecorder::OnText(const TRect& /*drawRect*/, int x, int y, const std::string& text,
                              int /*frameTyp*/, TqvView* /*view*/) {
    // OnBeginPage has to come before a page's texts: it raises m_page, so the first page is 1.
    m_lines.push_back({m_page, y, x, AnsiToUtf8(text)});
}

std::vector<TPageRow> TPageRowRecorder::Rows() const {
    std::vector<TLineAt> lines = m_lines;
    // Exports may send texts in any order, so they are sorted by page, then y, then x. Texts at
    // the same place keep the order in which they came.
    std::stable_sort(lines.begin(), lines.end(), [](const TLineAt& a, const TLineAt& b) {
        return std::tie(a.Page, a.Y, a.X) < std::tie(b.Page, b.Y, b.X);
    });
    std::vector<TPageRow> rows;
    const TLineAt* previous = nullptr;
    for (const TLineAt& line : lines) {
        const std::string text = Shown(line.Text);
        if (text.empty()) {
            continue;
        }
        // Texts "B" at x 200 and "A" at x 10, both at y 40, form one row {A, B}; a text at y 41
        // opens another. Skipped empty texts never become `previous`, so the first text kept
        // always opens a row and rows.back() exists.
        if (previous == nullptr || previous->Page != line.Page || previous->Y != line.Y) {
            rows.push_back({line.Page, {}});
        }
        rows.back().Texts.push_back(text);
        previous = &line;
    }
    return rows;
}

namespace {

// The texts stand in the line in order, each a whole word or run of words.
bool HoldsInOrder(const std::string& line, const std::vector<std::string>& texts) {
    std::size_t from = 0;
    for (const std::string& text : texts) {
        std::size_t at = line.find(text, from);
        while (at != std::string::npos) {
            const std::size_t end = at + text.size();
            // Shown has left plain blanks as the only separators, so a blank or the line's edge on
            // both sides marks whole words. In "100 10" the text "10" is refused at 0 and accepted
            // at 4.
            if ((at == 0 || line[at - 1] == ' ') && (end == line.size() || line[end] == ' ')) {
                break;
            }
            at = line.find(text, at + 1);
        }
        if (at == std::string::npos) {
            return false;
        }
        // The next text is sought after this one, so a text given twice must stand in the line
        // twice.
        from = at + text.size();
    }
    return true;
}

std::vector<std::string> ShownLines(const std::string& page) {
    std::vector<std::string> lines;
    std::istringstream in(page);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(Shown(line));
    }
    return lines;
}

} // namespace

std::string RowsOutOfPlace(const std::vector<TPageRow>& rows,
                           const std::vector<std::string>& pages) {
    int page = 0;
    std::vector<std::string> lines;
    std::size_t next = 0;
    for (const TPageRow& row : rows) {
        // Lines are loaded when the page changes, so the rows must come grouped by page, as Rows
        // gives them.
        if (row.Page != page) {
            page = row.Page;
            if (page < 1 || static_cast<std::size_t>(page) > pages.size()) {
                return "the document has no page " + std::to_string(page);
            }
            lines = ShownLines(pages[static_cast<std::size_t>(page) - 1]);
            next = 0;
        }
        // Lines between two rows are passed over, so additional text on the page is no failure.
        const auto found =
            std::find_if(lines.begin() + static_cast<std::ptrdiff_t>(next), lines.end(),
                         [&](const std::string& line) { return HoldsInOrder(line, row.Texts); });
        if (found == lines.end()) {
            std::string description = "page " + std::to_string(page) + ": the row";
            for (const std::string& text : row.Texts) {
                description += " [" + text + "]";
            }
            description += " is not one line below the row before; the page reads:\n";
            for (std::size_t i = next; i < lines.size(); ++i) {
                description += lines[i] + "\n";
            }
            return description;
        }
        // Starting past the line found makes two equal rows need two lines.
        next = static_cast<std::size_t>(found - lines.begin()) + 1;
    }
    return {};
}
