#include "report_ui/qvOLEExl_Xlsx.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>
#include <xlsxwriter.h>

#include "platform/core/AnsiText.h"
#include "platform/core/Exceptions.h"
#include "platform/core/FileNameText.h"
#include "platform/core/SafeFile.h"
#include "platform/gui/Desktop.h"
#include "report_ui/qvOLEExl_Grid.h"
#include "report_ui/qvOLEExl_Values.h"

namespace {

// What a cell holds at most, in characters (one byte each in Windows-1251).
constexpr std::size_t kMaxCellText = 32767;
// Manual row breaks a sheet keeps.
constexpr std::size_t kMaxRowBreaks = 1023;
constexpr double kPointsPerInch = 72;
// Pictures are stored at 96 pixels per inch: a pixel is 0.75 points.
constexpr double kPointsPerPixel = 0.75;

// Bits of a cell's font style and borders.
constexpr std::uint8_t kBold = 1;
constexpr std::uint8_t kItalic = 2;
constexpr std::uint8_t kUnderline = 4;
constexpr std::uint8_t kBorderLeft = 1;
constexpr std::uint8_t kBorderRight = 2;
constexpr std::uint8_t kBorderTop = 4;
constexpr std::uint8_t kBorderBottom = 8;

// A cell's format as the program keeps it. The sheet starts with every cell wrapping its
// text in Arial 10 (the program's standard font), general alignment at the bottom.
struct TCellFormat {
    std::uint16_t FontName = 0; // index into the sheet's font names
    std::int16_t FontSize = 10;
    std::int32_t FontColor = 0;
    std::uint8_t FontStyle = 0;
    std::uint8_t Borders = 0;
    std::int16_t HorzAlign = 0; // 0: general
    std::int16_t VertAlign = xlVAlignBottom;
    std::int16_t Orientation = 0;
    std::int32_t FillColor = -1;    // -1: no fill
    std::uint16_t NumberFormat = 0; // index into the sheet's format codes; 0 general

    bool operator==(const TCellFormat&) const = default;
};

struct TCellFormatHash {
    std::size_t operator()(const TCellFormat& f) const noexcept {
        std::uint64_t a = f.FontName |
                          static_cast<std::uint64_t>(static_cast<std::uint16_t>(f.FontSize)) << 16 |
                          static_cast<std::uint64_t>(static_cast<std::uint32_t>(f.FontColor)) << 32;
        std::uint64_t b =
            f.FontStyle | static_cast<std::uint64_t>(f.Borders) << 8 |
            static_cast<std::uint64_t>(static_cast<std::uint16_t>(f.HorzAlign)) << 16 |
            static_cast<std::uint64_t>(static_cast<std::uint16_t>(f.VertAlign)) << 32 |
            static_cast<std::uint64_t>(static_cast<std::uint16_t>(f.Orientation)) << 48;
        std::uint64_t c = static_cast<std::uint32_t>(f.FillColor) |
                          static_cast<std::uint64_t>(f.NumberFormat) << 32;
        std::hash<std::uint64_t> h;
        return h(a) ^ (h(b) * 31) ^ (h(c) * 1009);
    }
};

// libxlsxwriter's colours are 0xRRGGBB, with black apart from "no colour".
lxw_color_t LxwColor(std::int32_t excelColor) {
    const std::uint32_t bgr = static_cast<std::uint32_t>(excelColor) & 0xFFFFFF;
    const lxw_color_t rgb = (bgr & 0xFF) << 16 | (bgr & 0xFF00) | (bgr >> 16);
    return rgb == 0 ? static_cast<lxw_color_t>(LXW_COLOR_BLACK) : rgb;
}

std::uint8_t LxwHorizontal(int alignment) {
    switch (alignment) {
    case xlHAlignLeft:
        return LXW_ALIGN_LEFT;
    case xlHAlignRight:
        return LXW_ALIGN_RIGHT;
    case xlHAlignJustify:
        return LXW_ALIGN_JUSTIFY;
    case xlCenter:
        return LXW_ALIGN_CENTER;
    default:
        return LXW_ALIGN_NONE;
    }
}

std::uint8_t LxwVertical(int alignment) {
    switch (alignment) {
    case xlVAlignTop:
        return LXW_ALIGN_VERTICAL_TOP;
    case xlCenter:
        return LXW_ALIGN_VERTICAL_CENTER;
    default:
        return LXW_ALIGN_VERTICAL_BOTTOM;
    }
}

// The sheet's text as stored: cut to what a cell holds, and with every "_xHHHH_" that the
// text holds itself escaped, since a reader takes that for an escaped character.
std::string SheetText(std::string_view text) {
    text = text.substr(0, std::min(text.size(), kMaxCellText));
    std::string escaped;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '_' && i + 6 < text.size() && text[i + 1] == 'x' && text[i + 6] == '_' &&
            std::all_of(text.begin() + static_cast<std::ptrdiff_t>(i) + 2,
                        text.begin() + static_cast<std::ptrdiff_t>(i) + 6,
                        [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); })) {
            escaped += "_x005F";
        }
        escaped += text[i];
    }
    return AnsiToUtf8(escaped);
}

// The pixel size of PNG bytes (from the header chunk); 0 x 0 when they are none.
std::pair<int, int> PngSize(const std::string& png) {
    if (png.size() < 24) {
        return {0, 0};
    }
    auto word = [&](std::size_t at) {
        return static_cast<int>(static_cast<unsigned char>(png[at]) << 24 |
                                static_cast<unsigned char>(png[at + 1]) << 16 |
                                static_cast<unsigned char>(png[at + 2]) << 8 |
                                static_cast<unsigned char>(png[at + 3]));
    };
    return {word(16), word(20)};
}

[[noreturn]] void SaveFailed(const std::string& fileName, const std::string& reason, int code) {
    throw EOSError("Cannot create file \"" + fileName + "\". " + reason, code);
}

} // namespace

struct TqvXlsxWorkbook::TSheet {
    struct TRow {
        std::vector<std::uint32_t> Formats;
        std::vector<std::string> Values;
        double Height = -1;
    };
    struct TArea {
        int FirstColumn = 1;
        int FirstRow = 1;
        int LastColumn = 1;
        int LastRow = 1;
    };
    struct TPicture {
        int Column = 1;
        int Row = 1;
        std::string Png;
        double Width = -1;
        double Height = -1;
    };

    TSheet() {
        FontNames.push_back("Arial");
        NumberFormats.push_back("");
        Formats.emplace_back();
        FormatIndex.emplace(Formats.front(), 0);
    }

    TRow& Row(int row) {
        if (Rows.size() < static_cast<std::size_t>(row)) {
            Rows.resize(static_cast<std::size_t>(row));
        }
        return Rows[static_cast<std::size_t>(row) - 1];
    }

    std::uint32_t Intern(const TCellFormat& format) {
        auto [found, added] =
            FormatIndex.emplace(format, static_cast<std::uint32_t>(Formats.size()));
        if (added) {
            Formats.push_back(format);
        }
        return found->second;
    }

    template <class Names> static std::uint16_t Name(Names& names, const std::string& name) {
        auto found = std::find(names.begin(), names.end(), name);
        if (found == names.end()) {
            names.push_back(name);
            return static_cast<std::uint16_t>(names.size() - 1);
        }
        return static_cast<std::uint16_t>(found - names.begin());
    }

    // Applies `change` to the format of every cell of the range. A range holds few
    // distinct formats: each is changed and interned once.
    template <class Change> void ChangeRange(Change change) {
        std::vector<std::pair<std::uint32_t, std::uint32_t>> changed;
        for (int r = Range.FirstRow; r <= Range.LastRow; ++r) {
            std::vector<std::uint32_t>& formats = Row(r).Formats;
            if (formats.size() < static_cast<std::size_t>(Range.LastColumn)) {
                formats.resize(static_cast<std::size_t>(Range.LastColumn), 0);
            }
            for (int c = Range.FirstColumn; c <= Range.LastColumn; ++c) {
                std::uint32_t& cell = formats[static_cast<std::size_t>(c) - 1];
                auto done = std::find_if(changed.begin(), changed.end(),
                                         [cell](const auto& pair) { return pair.first == cell; });
                if (done == changed.end()) {
                    TCellFormat format = Formats[cell];
                    change(format);
                    done = changed.insert(changed.end(), {cell, Intern(format)});
                }
                cell = done->second;
            }
        }
    }

    // Sets the edge's border on the cells along that edge of the range.
    void SetEdge(std::uint8_t border, bool column, int line) {
        TArea saved = Range;
        if (column) {
            Range.FirstColumn = Range.LastColumn = line;
        } else {
            Range.FirstRow = Range.LastRow = line;
        }
        ChangeRange([border](TCellFormat& f) { f.Borders |= border; });
        Range = saved;
    }

    std::vector<TRow> Rows;
    std::vector<TCellFormat> Formats;
    std::unordered_map<TCellFormat, std::uint32_t, TCellFormatHash> FormatIndex;
    std::vector<std::string> FontNames;
    std::vector<std::string> NumberFormats;
    std::map<int, double> ColumnWidths;
    std::set<int> PageBreaks;
    std::vector<TArea> Merged;
    std::vector<TPicture> Pictures;
    TArea Range;
    TArea Selection;
    int Orientation = xlPortrait;
    double Margins[4] = {-1, -1, -1, -1};
    bool Visible = false;
};

namespace {

// A workbook being written: freed unless closed.
class TWorkbookWriter {
public:
    explicit TWorkbookWriter(const std::string& fileName) {
        lxw_workbook_options options{};
        m_workbook = workbook_new_opt(fileName.c_str(), &options);
        if (m_workbook == nullptr) {
            throw Exception("The workbook could not be created");
        }
        m_worksheet = workbook_add_worksheet(m_workbook, nullptr);
        if (m_worksheet == nullptr) {
            throw Exception("The worksheet could not be created");
        }
    }
    TWorkbookWriter(const TWorkbookWriter&) = delete;
    TWorkbookWriter& operator=(const TWorkbookWriter&) = delete;
    ~TWorkbookWriter() {
        if (m_workbook != nullptr) {
            lxw_workbook_free(m_workbook);
        }
    }

    lxw_workbook* Workbook() const { return m_workbook; }
    lxw_worksheet* Worksheet() const { return m_worksheet; }

    // Writes the file; the workbook is freed whatever happens.
    lxw_error Close() { return workbook_close(std::exchange(m_workbook, nullptr)); }

private:
    lxw_workbook* m_workbook = nullptr;
    lxw_worksheet* m_worksheet = nullptr;
};

void Check(lxw_error error) {
    if (error != LXW_NO_ERROR) {
        throw Exception(std::string("The workbook could not be written: ") + lxw_strerror(error));
    }
}

} // namespace

TqvXlsxWorkbook::TqvXlsxWorkbook() = default;

TqvXlsxWorkbook::~TqvXlsxWorkbook() = default;

void TqvXlsxWorkbook::Start() {
    m_sheet = std::make_unique<TSheet>();
}

void TqvXlsxWorkbook::SetVisible(bool visible) {
    m_sheet->Visible = visible;
}

void TqvXlsxWorkbook::SetRange(const std::string& first, const std::string& last) {
    TSheet::TArea area;
    if (!ParseCellName(first, area.FirstColumn, area.FirstRow) ||
        !ParseCellName(last, area.LastColumn, area.LastRow)) {
        throw Exception("The range " + first + ":" + last + " lies outside the sheet");
    }
    if (area.LastColumn < area.FirstColumn) {
        std::swap(area.LastColumn, area.FirstColumn);
    }
    if (area.LastRow < area.FirstRow) {
        std::swap(area.LastRow, area.FirstRow);
    }
    m_sheet->Range = area;
}

void TqvXlsxWorkbook::Select() {
    m_sheet->Selection = m_sheet->Range;
}

void TqvXlsxWorkbook::SetColumnWidth(int column, double width) {
    m_sheet->ColumnWidths[column] = width;
}

void TqvXlsxWorkbook::SetRowHeight(int row, double height) {
    m_sheet->Row(row).Height = height;
}

void TqvXlsxWorkbook::SetPageBreak(int row) {
    m_sheet->PageBreaks.insert(row);
}

void TqvXlsxWorkbook::SetPageSetup(int orientation, double left, double right, double top,
                                   double bottom) {
    m_sheet->Orientation = orientation;
    m_sheet->Margins[0] = left;
    m_sheet->Margins[1] = right;
    m_sheet->Margins[2] = top;
    m_sheet->Margins[3] = bottom;
}

void TqvXlsxWorkbook::Merge() {
    const TSheet::TArea& range = m_sheet->Range;
    if (range.FirstColumn != range.LastColumn || range.FirstRow != range.LastRow) {
        m_sheet->Merged.push_back(range);
    }
}

void TqvXlsxWorkbook::SetFontName(const std::string& name) {
    const std::uint16_t index = TSheet::Name(m_sheet->FontNames, name);
    m_sheet->ChangeRange([index](TCellFormat& f) { f.FontName = index; });
}

void TqvXlsxWorkbook::SetFontSize(int size) {
    const auto points = static_cast<std::int16_t>(std::clamp(size, 1, 409));
    m_sheet->ChangeRange([points](TCellFormat& f) { f.FontSize = points; });
}

void TqvXlsxWorkbook::SetFontColor(int color) {
    m_sheet->ChangeRange([color](TCellFormat& f) { f.FontColor = color; });
}

void TqvXlsxWorkbook::SetFontStyle(bool bold, bool italic, bool underline) {
    const auto style = static_cast<std::uint8_t>((bold ? kBold : 0) | (italic ? kItalic : 0) |
                                                 (underline ? kUnderline : 0));
    m_sheet->ChangeRange([style](TCellFormat& f) { f.FontStyle = style; });
}

void TqvXlsxWorkbook::SetHorizontalAlignment(int alignment) {
    const auto value = static_cast<std::int16_t>(alignment);
    m_sheet->ChangeRange([value](TCellFormat& f) { f.HorzAlign = value; });
}

void TqvXlsxWorkbook::SetVerticalAlignment(int alignment) {
    const auto value = static_cast<std::int16_t>(alignment);
    m_sheet->ChangeRange([value](TCellFormat& f) { f.VertAlign = value; });
}

void TqvXlsxWorkbook::SetOrientation(int degrees) {
    const auto value = static_cast<std::int16_t>(std::clamp(degrees, -90, 90));
    m_sheet->ChangeRange([value](TCellFormat& f) { f.Orientation = value; });
}

void TqvXlsxWorkbook::SetBorder(int edge) {
    const TSheet::TArea& range = m_sheet->Range;
    switch (edge) {
    case xlEdgeLeft:
        m_sheet->SetEdge(kBorderLeft, true, range.FirstColumn);
        break;
    case xlEdgeRight:
        m_sheet->SetEdge(kBorderRight, true, range.LastColumn);
        break;
    case xlEdgeTop:
        m_sheet->SetEdge(kBorderTop, false, range.FirstRow);
        break;
    case xlEdgeBottom:
        m_sheet->SetEdge(kBorderBottom, false, range.LastRow);
        break;
    default:
        throw Exception("Unknown border edge " + std::to_string(edge));
    }
}

void TqvXlsxWorkbook::SetFillColor(int color) {
    m_sheet->ChangeRange([color](TCellFormat& f) { f.FillColor = color & 0xFFFFFF; });
}

void TqvXlsxWorkbook::SetNumberFormat(const std::string& format) {
    const std::uint16_t index = TSheet::Name(m_sheet->NumberFormats, format);
    m_sheet->ChangeRange([index](TCellFormat& f) { f.NumberFormat = index; });
}

void TqvXlsxWorkbook::SetValues(const TqvValueArray& values) {
    const TSheet::TArea& range = m_sheet->Range;
    const int rows = std::min(values.Rows(), range.LastRow - range.FirstRow + 1);
    const int columns = std::min(values.Columns(), range.LastColumn - range.FirstColumn + 1);
    for (int r = 0; r < rows; ++r) {
        std::vector<std::string>& cells = m_sheet->Row(range.FirstRow + r).Values;
        if (cells.size() < static_cast<std::size_t>(range.FirstColumn + columns - 1)) {
            cells.resize(static_cast<std::size_t>(range.FirstColumn + columns - 1));
        }
        for (int c = 0; c < columns; ++c) {
            cells[static_cast<std::size_t>(range.FirstColumn + c) - 1] = values.At(r, c);
        }
    }
}

void TqvXlsxWorkbook::PastePicture(const std::string& png) {
    m_sheet->Pictures.push_back({m_sheet->Range.FirstColumn, m_sheet->Range.FirstRow, png});
}

void TqvXlsxWorkbook::SetPictureSize(int index, double width, double height) {
    if (index < 1 || index > static_cast<int>(m_sheet->Pictures.size())) {
        throw Exception("The sheet has no picture " + std::to_string(index));
    }
    TSheet::TPicture& picture = m_sheet->Pictures[static_cast<std::size_t>(index) - 1];
    picture.Width = width;
    picture.Height = height;
}

void TqvXlsxWorkbook::Quit() {
    m_sheet.reset();
}

void TqvXlsxWorkbook::SaveAs(const std::string& fileName) {
    const std::string target = AnsiToFileName(fileName);
    std::string temporary;
    try {
        TFileDescriptor created(CreateFileBeside(target, temporary));
    } catch (const EOSError& e) {
        SaveFailed(fileName, std::strerror(e.ErrorCode()), e.ErrorCode());
    }
    try {
        TSheet& sheet = *m_sheet;
        TWorkbookWriter writer(temporary);
        lxw_worksheet* worksheet = writer.Worksheet();

        std::vector<lxw_format*> formats(sheet.Formats.size(), nullptr);
        auto format = [&](std::uint32_t index) {
            if (formats.size() < sheet.Formats.size()) {
                formats.resize(sheet.Formats.size(), nullptr);
            }
            if (formats[index] == nullptr) {
                const TCellFormat& f = sheet.Formats[index];
                lxw_format* made = workbook_add_format(writer.Workbook());
                format_set_text_wrap(made);
                format_set_font_name(made, AnsiToUtf8(sheet.FontNames[f.FontName]).c_str());
                format_set_font_size(made, f.FontSize);
                if (f.FontColor != 0) {
                    format_set_font_color(made, LxwColor(f.FontColor));
                }
                if ((f.FontStyle & kBold) != 0) {
                    format_set_bold(made);
                }
                if ((f.FontStyle & kItalic) != 0) {
                    format_set_italic(made);
                }
                if ((f.FontStyle & kUnderline) != 0) {
                    format_set_underline(made, LXW_UNDERLINE_SINGLE);
                }
                if (f.HorzAlign != 0) {
                    format_set_align(made, LxwHorizontal(f.HorzAlign));
                }
                format_set_align(made, LxwVertical(f.VertAlign));
                if (f.Orientation != 0) {
                    format_set_rotation(made, f.Orientation);
                }
                if ((f.Borders & kBorderLeft) != 0) {
                    format_set_left(made, LXW_BORDER_THIN);
                }
                if ((f.Borders & kBorderRight) != 0) {
                    format_set_right(made, LXW_BORDER_THIN);
                }
                if ((f.Borders & kBorderTop) != 0) {
                    format_set_top(made, LXW_BORDER_THIN);
                }
                if ((f.Borders & kBorderBottom) != 0) {
                    format_set_bottom(made, LXW_BORDER_THIN);
                }
                if (f.FillColor >= 0) {
                    format_set_bg_color(made, LxwColor(f.FillColor));
                }
                if (f.NumberFormat != 0) {
                    format_set_num_format(made,
                                          AnsiToUtf8(sheet.NumberFormats[f.NumberFormat]).c_str());
                }
                formats[index] = made;
            }
            return formats[index];
        };
        const auto textFormat = TSheet::Name(sheet.NumberFormats, kTextNumberFormat);

        if (sheet.Orientation == xlLandscape) {
            worksheet_set_landscape(worksheet);
        }
        if (sheet.Margins[0] >= 0) {
            worksheet_set_margins(
                worksheet, sheet.Margins[0] / kPointsPerInch, sheet.Margins[1] / kPointsPerInch,
                sheet.Margins[2] / kPointsPerInch, sheet.Margins[3] / kPointsPerInch);
        }
        for (const auto& [column, width] : sheet.ColumnWidths) {
            Check(worksheet_set_column(worksheet, static_cast<lxw_col_t>(column - 1),
                                       static_cast<lxw_col_t>(column - 1), width, nullptr));
        }
        auto cellFormat = [&](int row, int column) -> std::uint32_t {
            const std::vector<std::uint32_t>& cells = sheet.Row(row).Formats;
            return static_cast<std::size_t>(column) <= cells.size()
                       ? cells[static_cast<std::size_t>(column) - 1]
                       : 0;
        };
        for (const TSheet::TArea& area : sheet.Merged) {
            Check(worksheet_merge_range(worksheet, static_cast<lxw_row_t>(area.FirstRow - 1),
                                        static_cast<lxw_col_t>(area.FirstColumn - 1),
                                        static_cast<lxw_row_t>(area.LastRow - 1),
                                        static_cast<lxw_col_t>(area.LastColumn - 1), "",
                                        format(cellFormat(area.FirstRow, area.FirstColumn))));
        }
        for (std::size_t r = 0; r < sheet.Rows.size(); ++r) {
            const TSheet::TRow& row = sheet.Rows[r];
            const auto sheetRow = static_cast<lxw_row_t>(r);
            if (row.Height >= 0) {
                Check(worksheet_set_row(worksheet, sheetRow, row.Height, nullptr));
            }
            const std::size_t columns = std::max(row.Formats.size(), row.Values.size());
            for (std::size_t c = 0; c < columns; ++c) {
                const std::uint32_t formatIndex = c < row.Formats.size() ? row.Formats[c] : 0;
                const std::string* value = c < row.Values.size() ? &row.Values[c] : nullptr;
                const auto sheetColumn = static_cast<lxw_col_t>(c);
                if (value != nullptr && !value->empty()) {
                    const TCellFormat& cell = sheet.Formats[formatIndex];
                    std::optional<TqvCellNumber> number;
                    if (cell.NumberFormat != textFormat) {
                        number = ReadCellNumber(*value);
                    }
                    if (number) {
                        TCellFormat shown = cell;
                        if (shown.NumberFormat == 0) {
                            shown.NumberFormat =
                                TSheet::Name(sheet.NumberFormats, NumberFormatCode(*number));
                        }
                        Check(worksheet_write_number(worksheet, sheetRow, sheetColumn,
                                                     number->Value, format(sheet.Intern(shown))));
                    } else {
                        Check(worksheet_write_string(worksheet, sheetRow, sheetColumn,
                                                     SheetText(*value).c_str(),
                                                     format(formatIndex)));
                    }
                } else if (formatIndex != 0) {
                    Check(worksheet_write_blank(worksheet, sheetRow, sheetColumn,
                                                format(formatIndex)));
                }
            }
        }
        std::vector<lxw_row_t> breaks;
        for (int row : sheet.PageBreaks) {
            if (breaks.size() == kMaxRowBreaks) {
                break;
            }
            breaks.push_back(static_cast<lxw_row_t>(row - 1));
        }
        if (!breaks.empty()) {
            breaks.push_back(0);
            Check(worksheet_set_h_pagebreaks(worksheet, breaks.data()));
        }
        for (const TSheet::TPicture& picture : sheet.Pictures) {
            lxw_image_options options{};
            const auto [width, height] = PngSize(picture.Png);
            options.x_scale =
                picture.Width >= 0 && width > 0 ? picture.Width / (width * kPointsPerPixel) : 1.0;
            options.y_scale = picture.Height >= 0 && height > 0
                                  ? picture.Height / (height * kPointsPerPixel)
                                  : 1.0;
            Check(worksheet_insert_image_buffer_opt(
                worksheet, static_cast<lxw_row_t>(picture.Row - 1),
                static_cast<lxw_col_t>(picture.Column - 1),
                reinterpret_cast<const unsigned char*>(picture.Png.data()), picture.Png.size(),
                &options));
        }
        worksheet_set_selection(worksheet, static_cast<lxw_row_t>(sheet.Selection.FirstRow - 1),
                                static_cast<lxw_col_t>(sheet.Selection.FirstColumn - 1),
                                static_cast<lxw_row_t>(sheet.Selection.LastRow - 1),
                                static_cast<lxw_col_t>(sheet.Selection.LastColumn - 1));
        if (lxw_error error = writer.Close(); error != LXW_NO_ERROR) {
            SaveFailed(fileName, lxw_strerror(error), 0);
        }
        if (const int code = ReplaceKeepingMode(temporary, target); code != 0) {
            SaveFailed(fileName, std::strerror(code), code);
        }
    } catch (...) {
        std::remove(temporary.c_str());
        throw;
    }
    if (m_sheet->Visible) {
        OpenDocument(fileName);
    }
}
