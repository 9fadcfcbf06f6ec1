/*
 * Turns the calls made on a spreadsheet sink into text that a test can compare. The overrides
 * format their arguments and hand one line to Write, which appends it to the ExcelCalls given at
 * construction and then informs OnCall. The recorder keeps no state but that reference, so sinks
 * from one factory share a log. Tests read it back through Starting, Between and Applied.
 */
#include "tests/report_ui/ExcelRecorder.h"

#include <QImage>
#include <algorithm>
#include <cstdio>

std::vector<std::string> ExcelCalls::Starting(const std::string& prefix) const {
    std::vector<std::string> found;
    std::copy_if(Lines.begin(), Lines.end(), std::back_inserter(found),
                 [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
    return found;
}

std::vector<std::string> ExcelCalls::Between(const std::string& from, const std::string& to) const {
    // A missing `from` gives an empty result, a missing `to` runs to the last line. The search for
    // `to` begins at `first` itself, so equal arguments give nothing.
    auto first = std::find(Lines.begin(), Lines.end(), from);
    auto last = std::find(first, Lines.end(), to);
    return {first, last};
}

std::vector<std::string> ExcelCalls::Applied(const std::string& prefix) const {
    std::vector<std::string> found;
    // Lines recorded before the first Range line are reported as acting on A1.
    std::string range = "A1";
    for (const std::string& line : Lines) {
        // "Range A1:C1" leaves "A1:C1" in force until the next Range line. As this branch comes
        // first, Range lines themselves are never returned.
        if (line.rfind("Range ", 0) == 0) {
            range = line.substr(6);
        } else if (line.rfind(prefix, 0) == 0) {
            found.push_back(range + " " + line);
        }
    }
    return found;
}

TqvExcelSinkFactory ExcelRecorder::Factory(ExcelCalls& calls) {
    // The lambda holds a reference, so `calls` must outlive the factory and the sinks it makes.
    return [&calls] { return std::make_unique<ExcelRecorder>(calls); };
}

void ExcelRecorder::Write(const std::string& line) {
    m_calls.Lines.push_back(line);
    // The line is stored first, so OnCall finds it at the end of Lines. An unset OnCall is skipped
    // because calling an empty std::function throws.
    if (m_calls.OnCall) {
        m_calls.OnCall(line);
    }
}

std::string Num(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.4f", value);
    std::string result = text;
    // The decimal point stops the stripping: 100 goes from "100.0000" to "100." and then to "100",
    // and 12.5 stays "12.5".
    result.erase(result.find_last_not_of('0') + 1);
    if (result.back() == '.') {
        result.pop_back();
    }
    // A tiny negative such as -0.00001 is printed as "-0.0000" and stripped to "-0".
    return result == "-0" ? "0" : result;
}

void ExcelRecorder::SetWrapText(bool wrap) {
    Write(std::string("Cells.WrapText ") + (wrap ? "1" : "0"));
}

void ExcelRecorder::CompleteRows(int lastRow) {
    Write("Rows(1:" + std::to_string(lastRow) + ").Complete");
}

void ExcelRecorder::SetVisible(bool visible) {
    Write(std::string("Visible ") + (visible ? "1" : "0"));
}

void ExcelRecorder::SetRange(const std::string& first, const std::string& last) {
    Write("Range " + (first == last ? first : first + ":" + last));
}

void ExcelRecorder::SetColumnWidth(int column, double width) {
    Write("Columns(" + std::to_string(column) + ").ColumnWidth " + Num(width));
}

void ExcelRecorder::SetRowHeight(int row, double height) {
    Write("Rows(" + std::to_string(row) + ").RowHeight " + Num(height));
}

void ExcelRecorder::SetPageBreak(int row) {
    Write("Rows(" + std::to_string(row) + ").PageBreak");
}

void ExcelRecorder::SetPageSetup(int orientation, double left, double right, double top,
                                 double bottom) {
    Write("PageSetup " + std::to_string(orientation) + " " + Num(left) + " " + Num(right) + " " +
          Num(top) + " " + Num(bottom));
}

void ExcelRecorder::SetPaperSize(int paperSize) {
    Write("PageSetup.PaperSize " + std::to_string(paperSize));
}

void ExcelRecorder::SetFitToPagesWide(int pages) {
    Write("PageSetup.FitToPagesWide " + std::to_string(pages));
}

void ExcelRecorder::SetFontSize(int size) {
    Write("Font.Size " + std::to_string(size));
}

void ExcelRecorder::SetFontColor(int color) {
    Write("Font.Color " + std::to_string(color));
}

void ExcelRecorder::SetFontStyle(bool bold, bool italic, bool underline) {
    std::string style = std::string(bold ? "B" : "") + (italic ? "I" : "") + (underline ? "U" : "");
    // Bold with underline gives "BU"; the dash keeps a call that clears all three styles visible
    // in the log.
    Write("Font.Style " + (style.empty() ? "-" : style));
}

void ExcelRecorder::SetHorizontalAlignment(int alignment) {
    Write("HorizontalAlignment " + std::to_string(alignment));
}

void ExcelRecorder::SetVerticalAlignment(int alignment) {
    Write("VerticalAlignment " + std::to_string(alignment));
}

void ExcelRecorder::SetOrientation(int degrees) {
    Write("Orientation " + std::to_string(degrees));
}

void ExcelRecorder::SetBorder(int edge) {
    Write("Borders(" + std::to_string(edge) + ")");
}

void ExcelRecorder::SetFillColor(int color) {
    Write("Interior.Color " + std::to_string(color));
}

void ExcelRecorder::SetValues(const TqvValueArray& values) {
    Write("Value " + std::to_string(values.Rows()) + "x" + std::to_string(values.Columns()));
    // The rows follow the "Value 2x3" line, so OnCall runs before they are in Values. Rows of
    // successive calls are appended without a separator.
    for (int r = 0; r < values.Rows(); ++r) {
        std::string row;
        for (int c = 0; c < values.Columns(); ++c) {
            row += (c > 0 ? "|" : "") + values.At(r, c);
        }
        m_calls.Values.push_back(row);
    }
}

void ExcelRecorder::PastePicture(const std::string& png) {
    // The picture is decoded only for its size; data that is no PNG gives a null image and the
    // line "PasteSpecial 0x0".
    QImage image = QImage::fromData(reinterpret_cast<const uchar*>(png.data()),
                                    static_cast<int>(png.size()), "PNG");
    Write("PasteSpecial " + std::to_string(image.width()) + "x" + std::to_string(image.height()));
}

void ExcelRecorder::SetPictureSize(int index, double width, double height) {
    Write("Pictures(" + std::to_string(index) + ") " + Num(width) + "x" + Num(height));
}
