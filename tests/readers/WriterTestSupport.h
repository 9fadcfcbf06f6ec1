// The word processor as a user's machine has it, run headless on the tests' documents: the
// documents converted to PDF in one run, the PDF read back with poppler's tools; and the rows
// of a report's pages as its exports receive them, to find in the PDF's lines.
#pragma once

#include <QImage>
#include <QRectF>
#include <optional>
#include <string>
#include <vector>

#include "report/QV_Class_Export.h"

// Converts the documents to PDF files of the same names in `folder` in one run of the word
// processor, with a profile of its own under `folder`. Fails the test when the run fails or
// takes longer than a generous bound.
void ConvertToPdf(const std::vector<std::string>& documents, const std::string& folder);

// Page `page` (from 1) of the PDF as an image of `dpi` pixels an inch.
QImage PdfPageImage(const std::string& pdf, int page, int dpi);
// The box of the first word `word` (UTF-8) on the page, in points, or nothing.
std::optional<QRectF> PdfWordBox(const std::string& pdf, int page, const std::string& word);

// A text the way a reader shows it: control characters and no-break spaces as blanks, runs
// of blanks as one, none at either end (UTF-8).
std::string Shown(const std::string& text);

// The texts of one line of a page, left to right (UTF-8, as Shown gives them).
struct TPageRow {
    int Page = 0;
    std::vector<std::string> Texts;
};

// Records the lines of the text objects of the pages exported, grouped into the page's rows:
// the lines of one page that share a vertical position, in the order of their x. Writes no
// file.
class TPageRowRecorder : public TqvExportFilter {
public:
    bool WritesOwnFiles() const override { return true; }
    void OnBeginPage() override { ++m_page; }
    void OnText(const TRect& drawRect, int x, int y, const std::string& text, int frameTyp,
                TqvView* view) override;

    // The rows, by page and vertical position; empty texts are left out, and so are rows of
    // none.
    std::vector<TPageRow> Rows() const;

private:
    struct TLineAt {
        int Page;
        int Y;
        int X;
        std::string Text;
    };
    std::vector<TLineAt> m_lines;
    int m_page = 0;
};

// Where each row stands in the pages' texts: every row must be one line of its page holding
// its texts in order, whole words apart, each row below the one before it on the page.
// Answers a description of the first row that is not so, or an empty text.
std::string RowsOutOfPlace(const std::vector<TPageRow>& rows,
                           const std::vector<std::string>& pages);
