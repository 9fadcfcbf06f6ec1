/*
 * Unpacks a workbook into a map of entry names to bytes, parses the sheet and the styles into
 * element trees, and fills the cell, row and column maps once, in the constructor. The later
 * queries read those maps and trees, while the drawing is parsed anew at each call. Absent XML
 * elements and attributes come back empty instead of raising an error, so lookups can be chained;
 * numbers that must be there go straight to std::stoi or std::stod, which throw on empty text.
 */
#include "tests/report_ui/XlsxReader.h"

#include <QXmlStreamReader>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>
#include <zlib.h>

#include "report_ui/qvOLEExl_Excel.h"
#include "tests/platform/core/TempFolder.h"

namespace {

// Reads a little-endian number of up to four bytes, from the highest byte down: 50 4B 05 06 gives
// 0x06054B50. The bounds check makes a cut-off record raise an error instead of reading past the
// string.
std::uint32_t Le(const std::string& bytes, std::size_t at, int size) {
    if (at + static_cast<std::size_t>(size) > bytes.size()) {
        throw std::runtime_error("zip: record past the end");
    }
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i) {
        value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    }
    return value;
}

// Unpacks one entry in a single call, into a buffer of exactly the size the directory gives. A
// stream that ends early, or does not fit or fill that size, is reported as damaged.
std::string Inflate(const std::string& data, std::size_t size) {
    std::string out(size, '\0');
    z_stream stream{};
    // Negative window bits select raw deflate data, as zip entries carry no zlib header or
    // checksum trailer.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) {
        throw std::runtime_error("zip: inflateInit2");
    }
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = inflate(&stream, Z_FINISH);
    // Ends the stream before the result is checked, so the throw below does not leak zlib's state.
    inflateEnd(&stream);
    if (result != Z_STREAM_END || stream.total_out != size) {
        throw std::runtime_error("zip: damaged entry");
    }
    return out;
}

// Goes through the central directory rather than the local headers, since the directory alone
// gives the position of each entry. Should a name occur twice, the later entry replaces the
// earlier one.
std::map<std::string, std::string> ReadZip(const std::string& bytes) {
    // The end record: signature, then the entry count, directory size and offset.
    std::size_t end = bytes.size() >= 22 ? bytes.size() - 22 : std::string::npos;
    // The end record is at least 22 bytes long and may be followed by a comment, so the search
    // starts 22 bytes from the end and steps back one byte at a time. After offset 0, npos marks
    // that nothing was found.
    while (end != std::string::npos && Le(bytes, end, 4) != 0x06054b50) {
        end = end == 0 ? std::string::npos : end - 1;
    }
    if (end == std::string::npos) {
        throw std::runtime_error("zip: no end record");
    }
    const std::uint32_t count = Le(bytes, end + 10, 2);
    std::size_t at = Le(bytes, end + 16, 4);
    std::map<std::string, std::string> entries;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (Le(bytes, at, 4) != 0x02014b50) {
            throw std::runtime_error("zip: bad directory entry");
        }
        const std::uint32_t method = Le(bytes, at + 10, 2);
        // Sizes are taken from the directory because a local header may hold zeros when the writer
        // learnt them only after the data.
        const std::uint32_t packed = Le(bytes, at + 20, 4);
        const std::uint32_t size = Le(bytes, at + 24, 4);
        const std::uint32_t nameLength = Le(bytes, at + 28, 2);
        const std::uint32_t extra = Le(bytes, at + 30, 2);
        const std::uint32_t comment = Le(bytes, at + 32, 2);
        const std::uint32_t local = Le(bytes, at + 42, 4);
        std::string name = bytes.substr(at + 46, nameLength);
        if (Le(bytes, local, 4) != 0x04034b50) {
            throw std::runtime_error("zip: bad local header of " + name);
        }
        // The local header has its own name and extra lengths, and its extra field may differ from
        // the directory's. With the header at 0, a name of 19 bytes and no extra field, the data
        // starts at 30 + 19 = 49.
        const std::size_t data = local + 30 + Le(bytes, local + 26, 2) + Le(bytes, local + 28, 2);
        std::string packedData = bytes.substr(data, packed);
        // Method 0 is stored data, taken as it is; any other method is treated as deflate.
        entries[name] = method == 0 ? packedData : Inflate(packedData, size);
        // The next directory record follows 46 fixed bytes and this one's three variable parts.
        at += 46 + nameLength + extra + comment;
    }
    return entries;
}

// Builds the tree with a stack of the elements still open. `root` stands above the document's own
// element, so the stack has a parent for it too. Malformed XML marks the test as failed but does
// not stop it: what was read up to the error is returned.
XmlElement ParseXml(const std::string& text, const std::string& what) {
    QXmlStreamReader reader(QByteArray::fromStdString(text));
    XmlElement root;
    std::vector<XmlElement*> open{&root};
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            XmlElement element;
            element.Name = reader.name().toString().toStdString();
            for (const QXmlStreamAttribute& attribute : reader.attributes()) {
                // name() leaves out the namespace prefix, so callers ask for "embed" where the
                // entry has "r:embed".
                element.Attributes[attribute.name().toString().toStdString()] =
                    attribute.value().toString().toStdString();
            }
            open.back()->Children.push_back(std::move(element));
            // The pointer stays good while the element is open: a vector of children grows only
            // when its owner is on top of the stack, and by then the earlier children are closed
            // and off it.
            open.push_back(&open.back()->Children.back());
        } else if (reader.isEndElement()) {
            open.pop_back();
        } else if (reader.isCharacters()) {
            // Text goes to the innermost open element only, so a parent's Text does not include
            // its children's.
            open.back()->Text += reader.text().toString().toStdString();
        }
    }
    if (reader.hasError()) {
        ADD_FAILURE() << what << ": " << reader.errorString().toStdString();
    }
    return root.Children.empty() ? XmlElement{} : std::move(root.Children.front());
}

// "_xHHHH_" stands for the character of that code, as the program reads stored text.
std::string Unescape(const std::string& text) {
    // "a_x000D_b" becomes "a", character 13, "b": at i = 1 the four digits are read, i moves on by
    // 6 to the closing underscore, and the loop steps past it. Codes from 0x80 up stay as written,
    // since a single byte would not be valid UTF-8.
    std::string result;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '_' && i + 6 < text.size() && text[i + 1] == 'x' && text[i + 6] == '_') {
            char* end = nullptr;
            const std::string hex = text.substr(i + 2, 4);
            const long code = std::strtol(hex.c_str(), &end, 16);
            if (end == hex.c_str() + 4 && code < 0x80) {
                result += static_cast<char>(code);
                i += 6;
                continue;
            }
        }
        result += text[i];
    }
    return result;
}

// The text of a string item: its <t>, or its runs' <t>s.
std::string ItemText(const XmlElement& item) {
    std::string text;
    // FindAll looks at every depth, so a plain <t> and those inside runs are found alike, in
    // reading order.
    for (const XmlElement* t : item.FindAll("t")) {
        text += t->Text;
    }
    return Unescape(text);
}

std::string BuiltinNumberFormat(int id) {
    static const std::map<int, std::string> builtin = {{0, "General"}, {1, "0"},        {2, "0.00"},
                                                       {3, "#,##0"},   {4, "#,##0.00"}, {49, "@"}};
    auto found = builtin.find(id);
    // An id not in the table gives a readable name such as "builtin 14", which a failed comparison
    // will show.
    return found == builtin.end() ? "builtin " + std::to_string(id) : found->second;
}

} // namespace

std::string XmlElement::Attribute(const std::string& name) const {
    auto found = Attributes.find(name);
    return found == Attributes.end() ? std::string() : found->second;
}

// The shared empty element lets a chain of Child() calls pass over a missing level and end in "".
// Parsed elements have names, so an empty Name tells a caller that the child is absent.
const XmlElement& XmlElement::Child(const std::string& name) const {
    static const XmlElement none;
    for (const XmlElement& child : Children) {
        if (child.Name == name) {
            return child;
        }
    }
    return none;
}

// Walks depth first, each element before its children, and leaves out the starting element. The
// pointers lead into this tree, so it must outlive them and stay unchanged; a temporary from Xml()
// has to be kept in a variable first.
std::vector<const XmlElement*> XmlElement::FindAll(const std::string& name) const {
    std::vector<const XmlElement*> found;
    std::function<void(const XmlElement&)> walk = [&](const XmlElement& element) {
        for (const XmlElement& child : element.Children) {
            if (child.Name == name) {
                found.push_back(&child);
            }
            walk(child);
        }
    };
    walk(*this);
    return found;
}

XlsxBook::XlsxBook(const std::string& fileName) {
    m_entries = ReadZip(TempFolder::Read(fileName));
    m_sheet = Xml("xl/worksheets/sheet1.xml");
    m_styles = Xml("xl/styles.xml");
    std::vector<std::string> strings;
    // The shared table is optional, as a workbook may keep its strings in the cells.
    if (Has("xl/sharedStrings.xml")) {
        const XmlElement table = Xml("xl/sharedStrings.xml");
        for (const XmlElement* item : table.FindAll("si")) {
            // Cells refer to these strings by position, so each item needs its slot, even an empty
            // one.
            strings.push_back(ItemText(*item));
        }
    }
    for (const XmlElement* row : m_sheet.FindAll("row")) {
        // Rows without a written height get no entry in the map.
        if (!row->Attribute("ht").empty()) {
            m_rowHeights[std::stoi(row->Attribute("r"))] = std::stod(row->Attribute("ht"));
        }
        for (const XmlElement& c : row->Children) {
            XlsxCell cell;
            cell.Style = c.Attribute("s").empty() ? 0 : std::stoi(c.Attribute("s"));
            cell.Formula = !c.Child("f").Name.empty();
            const std::string type = c.Attribute("t");
            const std::string value = c.Child("v").Text;
            if (type == "s") {
                cell.Type = "s";
                // The value is an index into the shared table, counted from 0; one outside it
                // throws.
                cell.Text = strings.at(static_cast<std::size_t>(std::stoi(value)));
            } else if (type == "inlineStr" || type == "str") {
                cell.Type = "s";
                // "str" is a formula's text result and stands in <v>, whereas an inline string
                // stands in <is> and may have runs.
                cell.Text = type == "str" ? value : ItemText(c.Child("is"));
            } else if (!value.empty()) {
                cell.Type = "n";
                cell.Number = std::stod(value);
            }
            m_cells[c.Attribute("r")] = cell;
        }
    }
    for (const XmlElement* col : m_sheet.FindAll("col")) {
        // One <col> covers a range: min 2 and max 4 give columns 2, 3 and 4 the same width.
        for (int c = std::stoi(col->Attribute("min")); c <= std::stoi(col->Attribute("max")); ++c) {
            m_columnWidths[c] = std::stod(col->Attribute("width"));
        }
    }
}

bool XlsxBook::Has(const std::string& entry) const {
    return m_entries.count(entry) != 0;
}

std::string XlsxBook::Entry(const std::string& entry) const {
    auto found = m_entries.find(entry);
    if (found == m_entries.end()) {
        throw std::runtime_error("no entry " + entry);
    }
    return found->second;
}

XmlElement XlsxBook::Xml(const std::string& entry) const {
    return ParseXml(Entry(entry), entry);
}

XlsxCell XlsxBook::Cell(const std::string& name) const {
    auto found = m_cells.find(name);
    return found == m_cells.end() ? XlsxCell{} : found->second;
}

// Follows the cell's style number to its <xf>, and that record's ids to the font, border, fill and
// number format. A cell that is not in the sheet is looked up as style 0.
XlsxCellStyle XlsxBook::Style(const std::string& name) const {
    XlsxCellStyle style;
    // Searching below cellXfs matters: cellStyleXfs holds <xf> elements too, and counting them
    // would shift the index.
    const std::vector<const XmlElement*> xfs = m_styles.Child("cellXfs").FindAll("xf");
    const XmlElement& xf = *xfs.at(static_cast<std::size_t>(Cell(name).Style));
    auto index = [&](const char* attribute) {
        return static_cast<std::size_t>(std::stoi(xf.Attribute(attribute)));
    };
    const XmlElement& font = *m_styles.Child("fonts").FindAll("font").at(index("fontId"));
    style.FontName = font.Child("name").Attribute("val");
    style.FontSize = std::stod(font.Child("sz").Attribute("val"));
    style.Bold = !font.Child("b").Name.empty();
    style.Italic = !font.Child("i").Name.empty();
    style.Underline = !font.Child("u").Name.empty();
    style.FontColor = font.Child("color").Attribute("rgb");
    const XmlElement& alignment = xf.Child("alignment");
    style.Horizontal = alignment.Attribute("horizontal");
    style.Vertical = alignment.Attribute("vertical");
    style.Rotation = alignment.Attribute("textRotation").empty()
                         ? 0
                         : std::stoi(alignment.Attribute("textRotation"));
    style.Wrap = alignment.Attribute("wrapText") == "1";
    const XmlElement& border = *m_styles.Child("borders").FindAll("border").at(index("borderId"));
    const std::pair<const char*, char> sides[] = {
        {"left", 'L'}, {"right", 'R'}, {"top", 'T'}, {"bottom", 'B'}};
    // The order of `sides` fixes the order of the letters: thin left and bottom lines give "LB"
    // however the file lists them.
    for (const auto& [side, letter] : sides) {
        if (border.Child(side).Attribute("style") == "thin") {
            style.Borders += letter;
        }
    }
    const XmlElement& fill =
        m_styles.Child("fills").FindAll("fill").at(index("fillId"))->Child("patternFill");
    if (fill.Attribute("patternType") == "solid") {
        style.FillColor = fill.Child("fgColor").Attribute("rgb");
    }
    const int numberFormat = std::stoi(xf.Attribute("numFmtId"));
    style.NumberFormat = BuiltinNumberFormat(numberFormat);
    // A format defined in the workbook replaces the built-in name set above.
    for (const XmlElement* format : m_styles.FindAll("numFmt")) {
        if (std::stoi(format->Attribute("numFmtId")) == numberFormat) {
            style.NumberFormat = format->Attribute("formatCode");
        }
    }
    return style;
}

std::vector<std::string> XlsxBook::Merges() const {
    std::vector<std::string> merges;
    for (const XmlElement* merge : m_sheet.FindAll("mergeCell")) {
        merges.push_back(merge->Attribute("ref"));
    }
    return merges;
}

std::vector<int> XlsxBook::RowBreaks() const {
    std::vector<int> breaks;
    for (const XmlElement* brk : m_sheet.Child("rowBreaks").FindAll("brk")) {
        breaks.push_back(std::stoi(brk->Attribute("id")));
    }
    return breaks;
}

std::string XlsxBook::Orientation() const {
    return m_sheet.Child("pageSetup").Attribute("orientation");
}

std::string XlsxBook::PaperSize() const {
    return m_sheet.Child("pageSetup").Attribute("paperSize");
}

std::string XlsxBook::FitToPages() const {
    // The page counts take effect only with this flag, so without it they are ignored even when
    // written.
    if (m_sheet.Child("sheetPr").Child("pageSetUpPr").Attribute("fitToPage") != "1") {
        return "";
    }
    const XmlElement& setup = m_sheet.Child("pageSetup");
    // Either count is 1 when not written.
    const auto count = [&](const char* name) {
        const std::string value = setup.Attribute(name);
        return value.empty() ? std::string("1") : value;
    };
    return count("fitToWidth") + "x" + count("fitToHeight");
}

double XlsxBook::Margin(const std::string& side) const {
    return std::stod(m_sheet.Child("pageMargins").Attribute(side));
}

std::vector<XlsxBook::Picture> XlsxBook::Pictures() const {
    std::vector<Picture> pictures;
    if (!Has("xl/drawings/drawing1.xml")) {
        return pictures;
    }
    // There are 914400 EMU to an inch and 72 points, hence 12700 to a point; a cx of 25400 is 2
    // points.
    constexpr double kEmuPerPoint = 12700;
    const XmlElement drawing = Xml("xl/drawings/drawing1.xml");
    for (const XmlElement* anchor : drawing.FindAll("twoCellAnchor")) {
        const XmlElement& from = anchor->Child("from");
        Picture picture;
        // Anchors count from 0 and CellName from 1: col 1, row 2 is "B3".
        picture.Cell =
            CellName(std::stoi(from.Child("col").Text) + 1, std::stoi(from.Child("row").Text) + 1);
        for (const XmlElement* ext : anchor->FindAll("ext")) {
            // Extension lists also use elements named ext, without a size; the test for cx passes
            // over them.
            if (!ext->Attribute("cx").empty()) {
                picture.Width = std::stod(ext->Attribute("cx")) / kEmuPerPoint;
                picture.Height = std::stod(ext->Attribute("cy")) / kEmuPerPoint;
            }
        }
        pictures.push_back(picture);
    }
    return pictures;
}
