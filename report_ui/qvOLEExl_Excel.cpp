/*
 * Drives a spreadsheet through a replaceable sink and supplies the helpers for cell names, cell
 * values and PNG pictures that go with it. Start obtains the sink from SinkFactory, which by
 * default makes a TqvXlsxWorkbook; the other calls convert their arguments and pass them on. Range
 * formatting works on state held in the sink: SetRange comes first, then the font, fill, border
 * and merge calls. Quit or the destructor ends the sink.
 */
#include "report_ui/qvOLEExl_Excel.h"

#include <QBuffer>
#include <QImage>
#include <algorithm>

#include "platform/core/Exceptions.h"
#include "platform/core/NumberText.h"
#include "platform/gui/Bitmaps.h"
#include "report_ui/qvOLEExl_Xlsx.h"

namespace {

// Pictures are stored at 96 pixels per inch (in dots per metre).
constexpr int kDotsPerMetre = 3780;

// The mask keeps the 24 colour bits, so nothing from the high byte of a TColor reaches the sink.
int ExcelColor(TColor color) {
    return static_cast<int>(ColorToRGB(color) & 0xFFFFFF);
}

} // namespace

// Copying into a bitmap first lets any TGraphic be encoded the same way. The density is only
// stored with the image; the pixels are not resampled.
std::string GraphicToPng(const TGraphic& graphic) {
    TBitmap bitmap;
    bitmap.Assign(graphic);
    QImage image = bitmap.Image();
    image.setDotsPerMeterX(kDotsPerMetre);
    image.setDotsPerMeterY(kDotsPerMetre);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return {png.constData(), static_cast<std::size_t>(png.size())};
}

// Letters count from 1 with no zero digit, hence the -1 before each division. Column 28 gives 27 %
// 26 = 1, "B", then 27 / 26 = 1, "A": "AB". Column 26 stops after "Z". A column of 0 or below
// gives an empty string.
std::string ColumnName(int column) {
    std::string letters;
    for (int rest = column; rest > 0; rest = (rest - 1) / 26) {
        letters.insert(letters.begin(), static_cast<char>('A' + (rest - 1) % 26));
    }
    return letters;
}

std::string CellName(int column, int row) {
    return ColumnName(column) + IntToStr(row);
}

// The reverse of CellName: "AB12" gives column 1 * 26 + 2 = 28 and row 12. Only capital letters
// are accepted, and column and row are written only on success.
bool ParseCellName(std::string_view name, int& column, int& row) {
    std::size_t letters = 0;
    long long col = 0;
    for (; letters < name.size() && name[letters] >= 'A' && name[letters] <= 'Z'; ++letters) {
        col = col * 26 + (name[letters] - 'A' + 1);
        // Tested after each letter, so that a long run of letters is refused before col can
        // overflow.
        if (col > kSheetColumns) {
            return false;
        }
    }
    std::string_view digits = name.substr(letters);
    // Refusing a leading 0 also rules out row 0, and at most seven digits keep the number small
    // until it is compared with kSheetRows.
    if (letters == 0 || digits.empty() || digits[0] == '0' || digits.size() > 7) {
        return false;
    }
    long long number = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') {
            return false;
        }
        number = number * 10 + (c - '0');
    }
    if (number > kSheetRows) {
        return false;
    }
    column = static_cast<int>(col);
    row = static_cast<int>(number);
    return true;
}

// A binary search, which relies on Set keeping m_cells ordered by row, then column. A cell never
// set answers with the shared empty string, so the reference is valid either way; one into m_cells
// lasts only until the array changes.
const std::string& TqvValueArray::At(int row, int column) const {
    static const std::string kEmpty;
    auto found = std::lower_bound(m_cells.begin(), m_cells.end(), std::pair(row, column),
                                  [](const TCell& cell, const std::pair<int, int>& at) {
                                      return std::pair(cell.Row, cell.Column) < at;
                                  });
    return found != m_cells.end() && found->Row == row && found->Column == column ? found->Text
                                                                                  : kEmpty;
}

// Because the cells are ordered by row, those cut off by a smaller count are all at the end. A
// larger count drops nothing.
void TqvValueArray::SetRows(int rows) {
    m_rows = rows;
    while (!m_cells.empty() && m_cells.back().Row >= rows) {
        m_cells.pop_back();
    }
}

// Cells arriving in row and column order are simply appended; others cost a search and perhaps a
// shift of the cells behind. Setting the same cell twice keeps the later text.
void TqvValueArray::Set(int row, int column, std::string text) {
    const auto at = std::pair(row, column);
    if (m_cells.empty() || std::pair(m_cells.back().Row, m_cells.back().Column) < at) {
        m_cells.push_back({row, column, std::move(text)});
        return;
    }
    auto found = std::lower_bound(m_cells.begin(), m_cells.end(), at,
                                  [](const TCell& cell, const std::pair<int, int>& p) {
                                      return std::pair(cell.Row, cell.Column) < p;
                                  });
    if (found != m_cells.end() && found->Row == row && found->Column == column) {
        found->Text = std::move(text);
    } else {
        m_cells.insert(found, {row, column, std::move(text)});
    }
}

TQvExcel::TQvExcel(TComponent* owner)
    : TComponent(owner), SinkFactory([] { return std::make_unique<TqvXlsxWorkbook>(); }) {}

TQvExcel::~TQvExcel() {
    if (m_sink) {
        try {
            m_sink->Quit();
        } catch (...) {
            // The program may be gone already; nothing is left to do for it.
        }
    }
}

// Does not raise: m_created turns true only after the sink has both been made and started, and
// callers can test it through Created.
void TQvExcel::Start() {
    m_created = false;
    try {
        m_sink = SinkFactory();
        m_sink->Start();
        m_created = true;
    } catch (...) {
        // The first call of the export reports that the program could not be reached.
        m_sink.reset();
    }
}

// The gate for calls that need a running program: it raises rather than dereference a null sink
// before Start, after a failed Start or after Quit.
TqvExcelSink& TQvExcel::Sink() {
    if (!m_created) {
        throw EVariantError("Invalid variant operation");
    }
    return *m_sink;
}

void TQvExcel::SetWrapText(bool wrap) {
    Sink().SetWrapText(wrap);
}

void TQvExcel::CompleteRows(int lastRow) {
    Sink().CompleteRows(lastRow);
}

// Without a started program this is silently ignored, where the calls through Sink raise.
void TQvExcel::SetVisible(bool visible) {
    if (!m_created) {
        return;
    }
    Visible = visible;
    m_sink->SetVisible(visible);
}

// Takes a corner and a size, and passes both corners inclusively: column 2, row 3, 3 columns by 2
// rows become "B3" and "D4". An empty size never reaches the sink, whose earlier range then stays
// in force for the formatting that follows.
void TQvExcel::SetRange(int col, int row, int cols, int rows) {
    if (cols <= 0 || rows <= 0) {
        return;
    }
    Sink().SetRange(CellName(col, row), CellName(col + cols - 1, row + rows - 1));
}

void TQvExcel::SetColumnWidth(int col, double width) {
    Sink().SetColumnWidth(col, width);
}

void TQvExcel::SetRowHeight(int row, double height) {
    Sink().SetRowHeight(row, std::min(height, kMaxRowHeight));
}

void TQvExcel::Merge() {
    Sink().Merge();
}

void TQvExcel::SetFontName(const std::string& name) {
    if (!name.empty()) {
        Sink().SetFontName(name);
    }
}

void TQvExcel::SetFontSize(int size) {
    Sink().SetFontSize(size);
}

void TQvExcel::SetFontColor(TColor color) {
    Sink().SetFontColor(ExcelColor(color));
}

void TQvExcel::SetFontStyle(TFontStyles style) {
    Sink().SetFontStyle(style.Contains(fsBold), style.Contains(fsItalic),
                        style.Contains(fsUnderline));
}

// The range is selected before it is aligned, here and in SetVertAlign; the font and fill calls do
// without.
void TQvExcel::SetHorzAlign(int alignment) {
    TqvExcelSink& sink = Sink();
    sink.Select();
    sink.SetHorizontalAlignment(alignment);
}

void TQvExcel::SetVertAlign(int alignment) {
    TqvExcelSink& sink = Sink();
    sink.Select();
    sink.SetVerticalAlignment(alignment);
}

void TQvExcel::SetOrientation(int degrees) {
    Sink().SetOrientation(degrees);
}

// frameTyp is a set of bits, one for each side: 5 = 4 + 1 draws the left and right edges. A clear
// bit leaves its edge untouched rather than removing a border.
void TQvExcel::SetBorders(int frameTyp) {
    static constexpr std::pair<int, int> kEdges[] = {
        {4, xlEdgeLeft}, {1, xlEdgeRight}, {8, xlEdgeTop}, {2, xlEdgeBottom}};
    TqvExcelSink& sink = Sink();
    for (const auto& [bit, edge] : kEdges) {
        if ((frameTyp & bit) != 0) {
            sink.SetBorder(edge);
        }
    }
}

void TQvExcel::SetFillColor(TColor color) {
    Sink().SetFillColor(ExcelColor(color));
}

// Sink() is called inside the try, so a program that was not started is passed over here as well,
// as in SetPaperSize and SetFitToPagesWide.
void TQvExcel::SetPageSetup(int orientation, double left, double right, double top, double bottom) {
    try {
        Sink().SetPageSetup(orientation, left, right, top, bottom);
    } catch (...) {
        // A page set-up the program refuses leaves its own.
    }
}

void TQvExcel::SetPaperSize(int paperSize) {
    try {
        Sink().SetPaperSize(paperSize);
    } catch (...) {
        // A paper the program does not know leaves its own.
    }
}

void TQvExcel::SetFitToPagesWide(int pages) {
    try {
        Sink().SetFitToPagesWide(pages);
    } catch (...) {
        // As a refused page set-up: the program prints at its own scale.
    }
}

void TQvExcel::SetNumberFormat(const std::string& format) {
    Sink().SetNumberFormat(format);
}

void TQvExcel::SetPageBreak(int row) {
    Sink().SetPageBreak(row);
}

void TQvExcel::SetValues(const TqvValueArray& values) {
    Sink().SetValues(values);
}

void TQvExcel::PastePicture(const TGraphic& graphic) {
    TqvExcelSink& sink = Sink();
    sink.PastePicture(GraphicToPng(graphic));
}

void TQvExcel::PastePicture(const std::string& png) {
    Sink().PastePicture(png);
}

void TQvExcel::SetPictureSize(int index, double width, double height) {
    Sink().SetPictureSize(index, width, height);
}

void TQvExcel::SelectFirstCell() {
    TqvExcelSink& sink = Sink();
    sink.SetRange(CellName(1, 1), CellName(1, 1));
    sink.Select();
}

void TQvExcel::SaveAs(const std::string& fileName) {
    Sink().SaveAs(fileName);
}

// The sink is moved out and m_created cleared before the sink's own Quit runs. Should that raise,
// this object already counts as stopped and the destructor does not quit a second time. Repeated
// calls do nothing, and Start may follow.
void TQvExcel::Quit() {
    if (m_sink) {
        std::unique_ptr<TqvExcelSink> sink = std::move(m_sink);
        m_created = false;
        sink->Quit();
    }
}
