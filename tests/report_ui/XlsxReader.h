// Reading a written .xlsx workbook back: its zip entries (a small reader over zlib), each
// XML entry as a tree, and the first sheet's cells, styles, rows, columns, merged areas,
// page breaks, page set-up and pictures as a spreadsheet program reads them.
#pragma once

#include <map>
#include <string>
#include <vector>

// One XML element with its attributes (local names), text and children.
struct XmlElement {
    std::string Name;
    std::map<std::string, std::string> Attributes;
    std::string Text;
    std::vector<XmlElement> Children;

    std::string Attribute(const std::string& name) const;
    // The first child of that name, or an empty element.
    const XmlElement& Child(const std::string& name) const;
    // Every element of that name below this one, in document order.
    std::vector<const XmlElement*> FindAll(const std::string& name) const;
};

// The style of a cell as the program shows it.
struct XlsxCellStyle {
    std::string FontName;
    double FontSize = 0;
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    std::string FontColor;  // "FF" + RRGGBB, or "" for automatic
    std::string Horizontal; // "" general, "left", "center", ...
    std::string Vertical;   // "" bottom, "top", "center"
    int Rotation = 0;
    bool Wrap = false;
    std::string Borders;      // of "LRTB", the sides with a thin line
    std::string FillColor;    // "FF" + RRGGBB, or "" for none
    std::string NumberFormat; // "General", "@", "#,##0.00", ...
};

struct XlsxCell {
    // "s" string, "n" number, "" none.
    std::string Type;
    std::string Text;
    double Number = 0;
    bool Formula = false;
    int Style = 0;
};

class XlsxBook {
public:
    // Raises std::runtime_error when the file is no zip or an entry cannot be read.
    explicit XlsxBook(const std::string& fileName);

    bool Has(const std::string& entry) const;
    std::string Entry(const std::string& entry) const;
    // The entry parsed; fails the test (ADD_FAILURE) on malformed XML.
    XmlElement Xml(const std::string& entry) const;

    // The first sheet, by cell name ("B3").
    const std::map<std::string, XlsxCell>& Cells() const { return m_cells; }
    XlsxCell Cell(const std::string& name) const;
    XlsxCellStyle Style(const std::string& name) const;
    // Row heights by row number and column widths by column number (as written, the
    // program's characters with its padding).
    const std::map<int, double>& RowHeights() const { return m_rowHeights; }
    const std::map<int, double>& ColumnWidths() const { return m_columnWidths; }
    std::vector<std::string> Merges() const;
    // The ids of the manual row breaks (the row above which the page ends, from 0).
    std::vector<int> RowBreaks() const;
    std::string Orientation() const;
    // The paper's code ("9"), or "" for the reader's own.
    std::string PaperSize() const;
    // The pages across and down the print is fitted to ("1x0": one across, as many down as
    // needed), or "" for a print at a scale.
    std::string FitToPages() const;
    // "left", "right", "top", "bottom" in inches.
    double Margin(const std::string& side) const;
    // Each picture's anchor cell and its size in points.
    struct Picture {
        std::string Cell;
        double Width = 0;
        double Height = 0;
    };
    std::vector<Picture> Pictures() const;

private:
    std::map<std::string, std::string> m_entries;
    std::map<std::string, XlsxCell> m_cells;
    std::map<int, double> m_rowHeights;
    std::map<int, double> m_columnWidths;
    XmlElement m_sheet;
    XmlElement m_styles;
};
