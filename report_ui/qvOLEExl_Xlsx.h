// The spreadsheet program's stand-in that writes an .xlsx workbook: every call changes a
// model of the sheet as the program would change its cells, and the rows of the model are
// written in order through libxlsxwriter's constant-memory writer, with one shared format
// per distinct cell format: the rows handed over by CompleteRows at once (and forgotten),
// the rest at SaveAs. The workbook grows in a file without a name in the temporary folder
// (TMPDIR) until SaveAs puts it in its place.
#pragma once

#include <memory>
#include <string>

#include "report_ui/qvOLEExl_Excel.h"

// Start makes the workbook; every other call needs one.
class TqvXlsxWorkbook : public TqvExcelSink {
public:
    TqvXlsxWorkbook();
    ~TqvXlsxWorkbook() override;

    void Start() override;
    void SetWrapText(bool wrap) override;
    // A visible workbook is opened with the desktop's handler once it is saved.
    void SetVisible(bool visible) override;
    void SetRange(const std::string& first, const std::string& last) override;
    void Select() override;
    void SetColumnWidth(int column, double width) override;
    void SetRowHeight(int row, double height) override;
    void SetPageBreak(int row) override;
    // Margins in points (written in inches).
    void SetPageSetup(int orientation, double left, double right, double top,
                      double bottom) override;
    // A code the workbook file does not name (above 68, the printer's own papers) leaves
    // the reader's paper.
    void SetPaperSize(int paperSize) override;
    void SetFitToPagesWide(int pages) override;
    void Merge() override;
    void SetFontName(const std::string& name) override;
    void SetFontSize(int size) override;
    void SetFontColor(int color) override;
    void SetFontStyle(bool bold, bool italic, bool underline) override;
    void SetHorizontalAlignment(int alignment) override;
    void SetVerticalAlignment(int alignment) override;
    void SetOrientation(int degrees) override;
    void SetBorder(int edge) override;
    void SetFillColor(int color) override;
    void SetNumberFormat(const std::string& format) override;
    // A text that reads as a number under the program's format settings becomes a
    // number cell showing the same decimals and grouping, unless its cell has the text
    // format "@"; every other text is a string cell (never a formula). Texts longer than
    // a cell holds (32,767 characters) are cut.
    void SetValues(const TqvValueArray& values) override;
    void PastePicture(const std::string& png) override;
    void SetPictureSize(int index, double width, double height) override;
    // Writes the rows up to `lastRow`; a later call that changes one of them raises.
    void CompleteRows(int lastRow) override;
    // Writes the rest of the workbook, then copies it into a file that takes the name once
    // complete (TPendingFile); raises EOSError (the file is then left as it was) when either
    // fails.
    void SaveAs(const std::string& fileName) override;
    // Forgets the workbook and removes what it wrote.
    void Quit() override;

private:
    struct TSheet;
    struct TWriter;
    std::unique_ptr<TSheet> m_sheet;
    // Made with the first row written; refers to m_sheet.
    std::unique_ptr<TWriter> m_writer;
};
