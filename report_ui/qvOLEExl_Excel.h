// The spreadsheet program as the export drives it: the operations it receives (an
// abstract sink: a workbook writer, or a recorder in tests), the names of its cells, and
// TQvExcel, the wrapper through which the export makes every call on the current range.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/FontStyles.h"
#include "platform/gui/Graphics.h"

class TGraphic;

// The sheet's size: a cell name past it names nothing.
inline constexpr int kSheetRows = 1048576;
inline constexpr int kSheetColumns = 16384;
// The tallest row the program takes, in points.
inline constexpr double kMaxRowHeight = 409;

// The letters of a column from 1: A to Z, then AA to ZZ, then AAA on (XFD is 16384).
std::string ColumnName(int column);
// The column's letters followed by the row number: CellName(27, 3) is "AA3".
std::string CellName(int column, int row);
// The column and row of a cell name within the sheet; false for anything else.
bool ParseCellName(std::string_view name, int& column, int& row);

// The values of a rectangle of cells: the texts of the cells that were given one, kept in
// reading order; every other cell is empty. Cells are mostly given in reading order, which
// costs nothing more than appending.
class TqvValueArray {
public:
    TqvValueArray(int rows, int columns) : m_rows(rows), m_columns(columns) {}

    int Rows() const { return m_rows; }
    int Columns() const { return m_columns; }
    // The rectangle's height; the cells below it are forgotten.
    void SetRows(int rows);
    // The text of a cell from (0, 0); empty when it was given none.
    const std::string& At(int row, int column) const;
    // Gives a cell its text (an empty one empties it); nothing is checked.
    void Set(int row, int column, std::string text);
    // Calls f(row, column, text) for every cell with a text, in reading order.
    template <class F> void ForEachCell(F f) const {
        for (const TCell& cell : m_cells) {
            if (!cell.Text.empty()) {
                f(cell.Row, cell.Column, cell.Text);
            }
        }
    }

private:
    struct TCell {
        int Row;
        int Column;
        std::string Text;
    };

    int m_rows;
    int m_columns;
    std::vector<TCell> m_cells;
};

// Excel's codes the export uses.
inline constexpr int xlEdgeLeft = 7;
inline constexpr int xlEdgeTop = 8;
inline constexpr int xlEdgeBottom = 9;
inline constexpr int xlEdgeRight = 10;
inline constexpr int xlPortrait = 1;
inline constexpr int xlLandscape = 2;
// The text number format: a cell keeps what is put into it as written.
inline constexpr const char* kTextNumberFormat = "@";

// The spreadsheet program: one workbook whose first sheet wraps text in every cell, and
// the current range that the formatting calls act on. Rows and columns count from 1;
// colours are 0x00BBGGRR (as TColor); lengths are points, column widths characters.
// Text is library text (Windows-1251). A call the program refuses raises.
class TqvExcelSink {
public:
    virtual ~TqvExcelSink() = default;

    // A new workbook with its first sheet, whose cells wrap their text.
    virtual void Start() = 0;
    // Whether every cell of the sheet wraps its text.
    virtual void SetWrapText(bool wrap) = 0;
    // Shown to the user once saved (or hidden).
    virtual void SetVisible(bool visible) = 0;
    // The current range by its corner cells' names ("B2", "D5"); raises for a name
    // outside the sheet.
    virtual void SetRange(const std::string& first, const std::string& last) = 0;
    virtual void Select() = 0;
    virtual void SetColumnWidth(int column, double width) = 0;
    virtual void SetRowHeight(int row, double height) = 0;
    // A manual page break above the row.
    virtual void SetPageBreak(int row) = 0;
    virtual void SetPageSetup(int orientation, double left, double right, double top,
                              double bottom) = 0;
    // The paper by its code (the printer's numbering: 1 Letter, 9 A4, ...).
    virtual void SetPaperSize(int paperSize) = 0;
    // The print scaled down so that the sheet's columns fit `pages` pages across, its
    // rows breaking where a page is full or at a manual break.
    virtual void SetFitToPagesWide(int pages) = 0;

    // On the current range.
    virtual void Merge() = 0;
    virtual void SetFontName(const std::string& name) = 0;
    virtual void SetFontSize(int size) = 0;
    virtual void SetFontColor(int color) = 0;
    virtual void SetFontStyle(bool bold, bool italic, bool underline) = 0;
    virtual void SetHorizontalAlignment(int alignment) = 0;
    virtual void SetVerticalAlignment(int alignment) = 0;
    virtual void SetOrientation(int degrees) = 0;
    // A continuous line on one edge of the range (xlEdgeLeft ... xlEdgeRight).
    virtual void SetBorder(int edge) = 0;
    virtual void SetFillColor(int color) = 0;
    virtual void SetNumberFormat(const std::string& format) = 0;
    // The array's values from the range's first cell on.
    virtual void SetValues(const TqvValueArray& values) = 0;
    // A picture (PNG bytes) with its top-left corner at the range's first cell; the
    // sheet's pictures count from 1 in pasting order.
    virtual void PastePicture(const std::string& png) = 0;
    virtual void SetPictureSize(int index, double width, double height) = 0;

    // The rows up to `lastRow` will not change any more (a program takes no notice; a
    // writer may write them out and forget them); a later call on them raises.
    virtual void CompleteRows(int lastRow) = 0;

    // Writes the workbook; raises when it is not written.
    virtual void SaveAs(const std::string& fileName) = 0;
    virtual void Quit() = 0;
};

using TqvExcelSinkFactory = std::function<std::unique_ptr<TqvExcelSink>()>;

// The graphic as PNG bytes at 96 pixels per inch, as pictures are pasted.
std::string GraphicToPng(const TGraphic& graphic);

// The automation wrapper. Start makes the sink; every other call goes to it and raises
// EVariantError while none was started (the program could not be reached).
class TQvExcel : public TComponent {
public:
    explicit TQvExcel(TComponent* owner = nullptr);
    // Quits a started program; errors are ignored.
    ~TQvExcel() override;

    // Starts the program with a new workbook; a failure leaves Created false and is not
    // reported.
    void Start();
    // Whether every cell wraps its text (they do from Start on).
    void SetWrapText(bool wrap);
    bool Created() const { return m_created; }
    // Nothing unless Created.
    void SetVisible(bool visible);
    // The current range: cols x rows cells from (col, row); nothing for no cells.
    void SetRange(int col, int row, int cols, int rows);
    void SetColumnWidth(int col, double width);
    // At most 409 points, the tallest row the program takes.
    void SetRowHeight(int row, double height);
    void Merge();
    // Nothing for an empty name.
    void SetFontName(const std::string& name);
    void SetFontSize(int size);
    void SetFontColor(TColor color);
    void SetFontStyle(TFontStyles style);
    // The range is selected first.
    void SetHorzAlign(int alignment);
    void SetVertAlign(int alignment);
    void SetOrientation(int degrees);
    // A continuous line on each edge of the frame bits: 4 left, 1 right, 8 top, 2 bottom.
    void SetBorders(int frameTyp);
    void SetFillColor(TColor color);
    // The page's orientation (xlPortrait, xlLandscape) and margins in points; errors
    // are ignored.
    void SetPageSetup(int orientation, double left, double right, double top, double bottom);
    // The paper by its code; errors are ignored.
    void SetPaperSize(int paperSize);
    // The print fits the columns to `pages` pages across; errors are ignored.
    void SetFitToPagesWide(int pages);
    void SetNumberFormat(const std::string& format);
    void SetPageBreak(int row);
    void SetValues(const TqvValueArray& values);
    // The graphic as a PNG picture at the current range.
    void PastePicture(const TGraphic& graphic);
    // A picture of PNG bytes (GraphicToPng) at the current range.
    void PastePicture(const std::string& png);
    void SetPictureSize(int index, double width, double height);
    // Selects cell A1.
    void SelectFirstCell();
    void CompleteRows(int lastRow);
    void SaveAs(const std::string& fileName);
    void Quit();

    // Shown after the export (published).
    bool Visible = false;
    // Makes the program's stand-in; a workbook writer unless replaced (tests record).
    TqvExcelSinkFactory SinkFactory;

private:
    TqvExcelSink& Sink();

    std::unique_ptr<TqvExcelSink> m_sink;
    bool m_created = false;
};
