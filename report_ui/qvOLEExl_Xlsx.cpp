/*
 * Builds a one-sheet xlsx workbook through range-based calls and writes it with libxlsxwriter. The
 * setters change a current range in TSheet, which keeps the rows still to be written and a table
 * of distinct cell formats that cells refer to by index. TWriter takes the rows in ascending
 * order, passes them to the library and drops them, so a written row can't be changed any more.
 * SaveAs writes the remaining rows, then the page settings and pictures, closes the workbook in a
 * temporary file and copies it to the target. Start has to come before the other sheet calls,
 * since it creates the sheet they work on.
 */
#include "report_ui/qvOLEExl_Xlsx.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <map>
#include <optional>
#include <set>
#include <unistd.h>
#include <unordered_map>
#include <vector>
#include <xlsxwriter.h>

#include "platform/core/AnsiText.h"
#include "platform/core/Exceptions.h"
#include "platform/core/FileNameText.h"
#include "platform/core/SafeFile.h"
#include "platform/core/ScopeGuard.h"
#include "platform/core/SpoolFile.h"
#include "platform/core/Streams.h"
#include "platform/gui/Desktop.h"
#include "report_ui/qvOLEExl_Grid.h"
#include "report_ui/qvOLEExl_Values.h"

namespace {

// What a cell holds at most, in characters (one byte each in Windows-1251).
constexpr std::size_t kMaxCellText = 32767;
// Manual row breaks a sheet keeps.
constexpr std::size_t kMaxRowBreaks = 1023;
// Margins are kept in points, while the library takes inches.
constexpr double kPointsPerInch = 72;
// The papers a workbook names by code, from 1 (Letter) to 68 (A3 extra transverse), are the
// printer's papers of the same codes.
constexpr int kLastWorkbookPaper = 68;
// Pictures are stored at 96 pixels per inch: a pixel is 0.75 points.
constexpr double kPointsPerPixel = 0.75;

// Bits of a cell's font style and borders.
constexpr std::uint8_t kBold = 1;
constexpr std::uint8_t kItalic = 2;
constexpr std::uint8_t kUnderline = 4;
// These values repeat those of the font style bits, so the two sets must stay in their own fields,
// Borders and FontStyle.
constexpr std::uint8_t kBorderLeft = 1;
constexpr std::uint8_t kBorderRight = 2;
constexpr std::uint8_t kBorderTop = 4;
constexpr std::uint8_t kBorderBottom = 8;

// A cell's format as the program keeps it. The sheet starts with every cell wrapping its
// text in Arial 10 (the program's standard font), general alignment at the bottom.
struct TCellFormat {
    std::uint16_t FontName = 0; // index into the sheet's font names
    std::int16_t FontSize = 10;
    // Red is in the lowest byte, as LxwColor reads it. 0 is black and leaves the library's default
    // colour in place.
    std::int32_t FontColor = 0;
    std::uint8_t FontStyle = 0;
    std::uint8_t Borders = 0;
    std::int16_t HorzAlign = 0; // 0: general
    std::int16_t VertAlign = xlVAlignBottom;
    // Degrees, from -90 to 90 once set through SetOrientation.
    std::int16_t Orientation = 0;
    std::int32_t FillColor = -1;    // -1: no fill
    std::uint16_t NumberFormat = 0; // index into the sheet's format codes; 0 general

    // The format table finds duplicates with this, so a new field takes part in the comparison by
    // itself.
    bool operator==(const TCellFormat&) const = default;
};

// Packs the fields into three 64-bit words and mixes their hashes. The signed fields go through
// the unsigned type of their own width first: a negative alignment widened directly would set the
// bits of the fields packed above it. A field left out here would cost collisions but not
// correctness, because equality decides in the end.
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
    // Swaps the outer bytes: 0x0000FF, red in the lowest byte, becomes 0xFF0000. The mask drops
    // anything above the 24 colour bits.
    const std::uint32_t bgr = static_cast<std::uint32_t>(excelColor) & 0xFFFFFF;
    const lxw_color_t rgb = (bgr & 0xFF) << 16 | (bgr & 0xFF00) | (bgr >> 16);
    return rgb == 0 ? static_cast<lxw_color_t>(LXW_COLOR_BLACK) : rgb;
}

std::uint8_t LxwHorizontal(int alignment) {
    // Values not listed here leave the horizontal alignment to the spreadsheet's general rule.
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
    // Bottom is also what a new TCellFormat starts with.
    default:
        return LXW_ALIGN_VERTICAL_BOTTOM;
    }
}

// The sheet's text as stored: cut to what a cell holds, and with every "_xHHHH_" that the
// text holds itself escaped, since a reader takes that for an escaped character.
std::string SheetText(std::string_view text) {
    // The cut comes before the conversion to UTF-8, while one byte is still one character. A cut
    // by bytes afterwards could split a character.
    text = text.substr(0, std::min(text.size(), kMaxCellText));
    std::string escaped;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // "_x0041_" is stored as "_x005F_x0041_": the escape stands for the first underscore, and
        // the rest of the text follows as it was. The test on i + 6 keeps the look-ahead inside
        // the text.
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
    // Width and height end at byte 24: 8 bytes of signature, 8 of chunk length and type, then two
    // words of 4 bytes.
    if (png.size() < 24) {
        return {0, 0};
    }
    // PNG stores its numbers with the highest byte first.
    auto word = [&](std::size_t at) {
        return static_cast<int>(static_cast<unsigned char>(png[at]) << 24 |
                                static_cast<unsigned char>(png[at + 1]) << 16 |
                                static_cast<unsigned char>(png[at + 2]) << 8 |
                                static_cast<unsigned char>(png[at + 3]));
    };
    return {word(16), word(20)};
}

// The message carries the name the caller asked for, not that of the temporary file. `code` is 0
// when the library failed and there is no system error to pass on.
[[noreturn]] void SaveFailed(const std::string& fileName, const std::string& reason, int code) {
    throw EOSError("Cannot create file \"" + fileName + "\". " + reason, code);
}

} // namespace

// The state of the sheet between calls. Rows is a window that starts at FirstRow and moves down as
// the writer consumes it. Everything else is kept by row or column number, or for the sheet as a
// whole. Rows and columns count from 1 here, and from 0 in the library.
struct TqvXlsxWorkbook::TSheet {
    // Both vectors are indexed by column - 1 and may differ in length. A column past the end of
    // Formats has format 0, one past the end of Values has no text.
    struct TRow {
        std::vector<std::uint32_t> Formats;
        std::vector<std::string> Values;
    };
    // Both corners belong to the area.
    struct TArea {
        int FirstColumn = 1;
        int FirstRow = 1;
        int LastColumn = 1;
        int LastRow = 1;
    };
    // Sizes are in points; a negative one keeps the picture's own size.
    struct TPicture {
        int Column = 1;
        int Row = 1;
        std::string Png;
        double Width = -1;
        double Height = -1;
    };

    // Puts the defaults at index 0 of each table. Other code relies on this: a zero index means a
    // default cell format, Arial or the general number format, and vectors that grow are filled
    // with it.
    TSheet() {
        FontNames.push_back("Arial");
        NumberFormats.push_back("");
        Formats.emplace_back();
        FormatIndex.emplace(Formats.front(), 0);
    }

    // A row not yet written, made when it is first touched.
    TRow& Row(int row) {
        if (row < FirstRow) {
            throw Exception("Row " + std::to_string(row) + " of the sheet is written already");
        }
        // Touching row 10 when FirstRow is 4 grows the window to 7 rows; the rows between stay
        // empty.
        const auto index = static_cast<std::size_t>(row - FirstRow);
        if (Rows.size() <= index) {
            Rows.resize(index + 1);
        }
        return Rows[index];
    }
    // The row if it holds anything, else nil.
    const TRow* FindRow(int row) const {
        // For a row above the window the index wraps to a huge value, but the test on FirstRow
        // comes first and it is not used.
        const auto index = static_cast<std::size_t>(row - FirstRow);
        return row >= FirstRow && index < Rows.size() ? &Rows[index] : nullptr;
    }
    // The last row that holds anything (cells, a height or a merged area), 0 for none.
    int LastRow() const {
        // With FirstRow 5 and three rows in the window, the cells end at row 7. Heights is as long
        // as the highest row given a height.
        int last = std::max(FirstRow - 1 + static_cast<int>(Rows.size()),
                            static_cast<int>(Heights.size()));
        if (!PendingMerges.empty()) {
            for (const auto& [first, area] : PendingMerges) {
                last = std::max(last, area.LastRow);
            }
        }
        return last;
    }

    // Returns the index of an equal format or adds this one. Entries are not removed, so an index
    // kept in a cell stays valid, but adding may move the vector: hold no reference into Formats
    // across a call.
    std::uint32_t Intern(const TCellFormat& format) {
        auto [found, added] =
            FormatIndex.emplace(format, static_cast<std::uint32_t>(Formats.size()));
        if (added) {
            Formats.push_back(format);
        }
        return found->second;
    }

    // The index of the name in the list, which is added at the end if it is new. The lists just
    // grow, so the indexes held by cell formats keep their meaning.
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
        // Pairs of old and new format index. For cells with formats 0, 0 and 3 `change` runs
        // twice, and the second cell takes its result from here.
        std::vector<std::pair<std::uint32_t, std::uint32_t>> changed;
        for (int r = Range.FirstRow; r <= Range.LastRow; ++r) {
            std::vector<std::uint32_t>& formats = Row(r).Formats;
            // Columns that had no format yet start from the default one, index 0.
            if (formats.size() < static_cast<std::size_t>(Range.LastColumn)) {
                formats.resize(static_cast<std::size_t>(Range.LastColumn), 0);
            }
            for (int c = Range.FirstColumn; c <= Range.LastColumn; ++c) {
                std::uint32_t& cell = formats[static_cast<std::size_t>(c) - 1];
                auto done = std::find_if(changed.begin(), changed.end(),
                                         [cell](const auto& pair) { return pair.first == cell; });
                if (done == changed.end()) {
                    // Works on a copy, since cells outside the range may share the table's entry.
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
        // ChangeRange works on Range, so Range is narrowed to one column or row for the call and
        // then put back. The border bit is added to those already there, so edges set one after
        // another add up.
        TArea saved = Range;
        if (column) {
            Range.FirstColumn = Range.LastColumn = line;
        } else {
            Range.FirstRow = Range.LastRow = line;
        }
        ChangeRange([border](TCellFormat& f) { f.Borders |= border; });
        Range = saved;
    }

    // The rows not yet written, from FirstRow on.
    std::deque<TRow> Rows;
    // The number of the row at Rows[0]. Both have to move together, as WriteRows does; rows below
    // this number are written.
    int FirstRow = 1;
    // Row heights by row from 1 (-1: none set).
    std::vector<double> Heights;
    // The distinct formats by index, and the way back from a format to its index. Intern keeps the
    // two in step.
    std::vector<TCellFormat> Formats;
    std::unordered_map<TCellFormat, std::uint32_t, TCellFormatHash> FormatIndex;
    std::vector<std::string> FontNames;
    std::vector<std::string> NumberFormats;
    // Width by column, counted from 1. SaveAs hands the widths over, so they can still change
    // after rows are written.
    std::map<int, double> ColumnWidths;
    // Rows that start a new page. The set sorts them and drops duplicates.
    std::set<int> PageBreaks;
    // Merged areas whose first row is not yet written, by that row.
    std::multimap<int, TArea> PendingMerges;
    std::vector<TPicture> Pictures;
    // The current range, which the formatting calls, SetValues, Merge and PastePicture work on. A
    // new sheet starts at its first cell.
    TArea Range;
    TArea Selection;
    int Orientation = xlPortrait;
    // Left, right, top and bottom in points. While the first is negative the library's margins
    // stay.
    double Margins[4] = {-1, -1, -1, -1};
    // 0: none.
    int PaperSize = 0;
    // 0: the sheet is not fitted to a number of pages.
    int PagesWide = 0;
    bool Visible = false;
    // Holds for the whole sheet and is read when a library format is made.
    bool Wrap = true;
};

namespace {

// Turns a library error code into an exception, so that a failed cell or setting stops the
// writing.
void Check(lxw_error error) {
    if (error != LXW_NO_ERROR) {
        throw Exception(std::string("The workbook could not be written: ") + lxw_strerror(error));
    }
}

} // namespace

// The workbook being written in rows, in order, which are forgotten once written. It grows in
// a file without a name in the temporary folder (OpenUnnamedFile), which the library writes
// through /proc/self/fd and which goes with the writer or the process, killed or not; the
// library's own work files there lose their names as soon as it has made them. Without /proc
// the workbook has a name of this process's there (TempNameBeside), which the writer removes,
// or the next writer once this process has ended.
struct TqvXlsxWorkbook::TWriter {
    explicit TWriter(TSheet& sheet) : m_sheet(sheet), m_folder(TemporaryFolder()) {
        // The library opens its output by name, and this folder gives an open descriptor one.
        if (::access("/proc/self/fd", X_OK) == 0) {
            m_fd = OpenUnnamedFile(m_folder);
            if (m_fd < 0) {
                // errno is kept at once, since building the message may change it.
                const int code = errno;
                throw EWriteError("Cannot create a file in \"" + m_folder + "\". " +
                                  std::strerror(code));
            }
            m_file = "/proc/self/fd/" + std::to_string(m_fd);
        } else {
            const std::string workbook = m_folder + "/workbook.xlsx";
            RemoveStaleTempFiles(workbook);
            m_file = TempNameBeside(workbook);
            m_named = true;
        }
        lxw_workbook_options options{};
        // The library then holds one row of cells at a time and puts it out when a later row
        // begins. This is why cells must reach it row by row, downwards.
        options.constant_memory = LXW_TRUE;
        options.tmpdir = m_folder.data();
        m_workbook = workbook_new_opt(m_file.c_str(), &options);
        if (m_workbook != nullptr) {
            m_worksheet = workbook_add_worksheet(m_workbook, nullptr);
        }
        // Covers both failures, as the worksheet stays null when there is no workbook. The
        // destructor doesn't run for a constructor that throws, so the descriptor or the named
        // file has to be released here.
        if (m_worksheet == nullptr) {
            Discard();
            throw Exception("The workbook could not be created");
        }
    }
    // The writer owns a descriptor or a named file and the library's workbook; a copy would
    // release them twice.
    TWriter(const TWriter&) = delete;
    TWriter& operator=(const TWriter&) = delete;
    ~TWriter() { Discard(); }

    // The workbook's file once closed.
    const std::string& File() const { return m_file; }
    lxw_worksheet* Worksheet() const { return m_worksheet; }

    // Writes the rows up to `last` and forgets them.
    void WriteRows(int last) {
        // FirstRow moves on after each row, so WriteRow finds its row at the front of the window.
        // The window may be empty already when just a height or a merged area reaches this far
        // down. A `last` above FirstRow writes nothing.
        for (int r = m_sheet.FirstRow; r <= last; ++r) {
            WriteRow(r);
            if (!m_sheet.Rows.empty()) {
                m_sheet.Rows.pop_front();
            }
            m_sheet.FirstRow = r + 1;
        }
    }

    // The library's format for an index of the sheet's table, made on first use and kept, so cells
    // with equal formats share one. The list is enlarged here because writing number cells can add
    // formats to the table. The library's formats belong to the workbook and go with it.
    lxw_format* Format(std::uint32_t index) {
        if (m_formats.size() < m_sheet.Formats.size()) {
            m_formats.resize(m_sheet.Formats.size(), nullptr);
        }
        if (m_formats[index] == nullptr) {
            m_formats[index] = MakeFormat(m_sheet.Formats[index]);
        }
        return m_formats[index];
    }

    // Writes the file; the workbook is freed whatever happens.
    lxw_error Close() {
        // Both pointers are cleared because the library frees the workbook with its sheet, and
        // Discard must not free it again. The descriptor stays open: the unnamed file has to last
        // until it is copied.
        m_worksheet = nullptr;
        return workbook_close(std::exchange(m_workbook, nullptr));
    }

private:
    // Font, size and vertical alignment are set in all cases, the rest where it differs from the
    // default. The library's own default font is Calibri 11, so leaving out the font would change
    // plain cells.
    lxw_format* MakeFormat(const TCellFormat& f) {
        lxw_format* made = workbook_add_format(m_workbook);
        if (m_sheet.Wrap) {
            format_set_text_wrap(made);
        }
        format_set_font_name(made, AnsiToUtf8(m_sheet.FontNames[f.FontName]).c_str());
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
        // The library tells horizontal from vertical values itself, so this call doesn't undo the
        // horizontal one.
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
        // Black is 0 and a real fill, which is why "no fill" is negative. A background colour
        // alone gives a solid fill.
        if (f.FillColor >= 0) {
            format_set_bg_color(made, LxwColor(f.FillColor));
        }
        if (f.NumberFormat != 0) {
            format_set_num_format(made, AnsiToUtf8(m_sheet.NumberFormats[f.NumberFormat]).c_str());
        }
        return made;
    }

    // A merged area's cells are written as the merge leaves them, the top-left cell's format
    // on those that have neither value nor format of their own; the area itself is written
    // with its last row, when the writer takes no more cells above it.
    struct TMerge {
        TSheet::TArea Area;
        // Index of the top-left cell's format, taken while the area's first row is still in the
        // window.
        std::uint32_t Format = 0;
    };

    // Writes one row in a fixed order: height, merged areas that begin here, merged areas that end
    // here, then the cells from left to right. An empty cell with the default format outside any
    // merged area is not written at all.
    void WriteRow(int r) {
        const TSheet::TRow* row = m_sheet.FindRow(r);
        const auto sheetRow = static_cast<lxw_row_t>(r - 1);
        // -1 marks a row without a height of its own, which keeps the default.
        if (static_cast<std::size_t>(r) <= m_sheet.Heights.size() &&
            m_sheet.Heights[static_cast<std::size_t>(r) - 1] >= 0) {
            Check(worksheet_set_row(m_worksheet, sheetRow,
                                    m_sheet.Heights[static_cast<std::size_t>(r) - 1], nullptr));
        }
        // Moves the areas that begin at this row from the sheet to m_merges, where they stay until
        // their last row. The map is ordered by first row, so the loop can stop at the first later
        // one. push_back copies the area before the step of the loop erases it.
        for (auto found = m_sheet.PendingMerges.begin();
             found != m_sheet.PendingMerges.end() && found->first <= r;
             found = m_sheet.PendingMerges.erase(found)) {
            const TSheet::TArea& area = found->second;
            const TSheet::TRow* first = m_sheet.FindRow(area.FirstRow);
            const std::uint32_t format =
                first != nullptr &&
                        static_cast<std::size_t>(area.FirstColumn) <= first->Formats.size()
                    ? first->Formats[static_cast<std::size_t>(area.FirstColumn) - 1]
                    : 0;
            m_merges.push_back({area, format});
        }
        // The row extends to the last column of each merged area over it, even where it has no
        // cells of its own, so that the area's blanks are written too.
        std::size_t columns =
            row != nullptr ? std::max(row->Formats.size(), row->Values.size()) : 0;
        for (const TMerge& merge : m_merges) {
            columns = std::max(columns, static_cast<std::size_t>(merge.Area.LastColumn));
            if (merge.Area.LastRow == r) {
                // Must come before this row's cells: the call fills the area with an empty text
                // and blanks, and the cells written afterwards replace those. The other way round
                // a value in the area would be lost.
                Check(worksheet_merge_range(
                    m_worksheet, static_cast<lxw_row_t>(merge.Area.FirstRow - 1),
                    static_cast<lxw_col_t>(merge.Area.FirstColumn - 1),
                    static_cast<lxw_row_t>(merge.Area.LastRow - 1),
                    static_cast<lxw_col_t>(merge.Area.LastColumn - 1), "", Format(merge.Format)));
            }
        }
        // A cell with this number format keeps its text as it is, even one that reads as a number.
        // Looking up the index may add the code to the list, which changes no cell.
        const auto textFormat = TSheet::Name(m_sheet.NumberFormats, kTextNumberFormat);
        for (std::size_t c = 0; c < columns; ++c) {
            const std::uint32_t formatIndex =
                row != nullptr && c < row->Formats.size() ? row->Formats[c] : 0;
            const std::string* value =
                row != nullptr && c < row->Values.size() ? &row->Values[c] : nullptr;
            const auto sheetColumn = static_cast<lxw_col_t>(c);
            if (value != nullptr && !value->empty()) {
                const TCellFormat& cell = m_sheet.Formats[formatIndex];
                std::optional<TqvCellNumber> number;
                if (cell.NumberFormat != textFormat) {
                    number = ReadCellNumber(*value);
                }
                if (number) {
                    // Copied because Intern may move the table that `cell` refers to.
                    TCellFormat shown = cell;
                    // A cell without a number format takes the one its text shows: "12,50" with a
                    // decimal comma gets "0.00". A format set by the caller is kept.
                    if (shown.NumberFormat == 0) {
                        shown.NumberFormat =
                            TSheet::Name(m_sheet.NumberFormats, NumberFormatCode(*number));
                    }
                    Check(worksheet_write_number(m_worksheet, sheetRow, sheetColumn, number->Value,
                                                 Format(m_sheet.Intern(shown))));
                } else {
                    Check(worksheet_write_string(m_worksheet, sheetRow, sheetColumn,
                                                 SheetText(*value).c_str(), Format(formatIndex)));
                }
            } else if (formatIndex != 0) {
                // An empty cell is still written when it has a format, or its borders and fill
                // would be missing.
                Check(
                    worksheet_write_blank(m_worksheet, sheetRow, sheetColumn, Format(formatIndex)));
            } else if (const TMerge* merge = MergeAt(static_cast<int>(c) + 1)) {
                Check(worksheet_write_blank(m_worksheet, sheetRow, sheetColumn,
                                            Format(merge->Format)));
            }
        }
        // Areas that end here are done; the rest go on to the next row.
        std::erase_if(m_merges, [r](const TMerge& merge) { return merge.Area.LastRow <= r; });
    }

    // Tests columns alone, since m_merges holds just the areas over the row being written. Takes
    // the column counted from 1 and returns null outside them.
    const TMerge* MergeAt(int column) const {
        for (const TMerge& merge : m_merges) {
            if (column >= merge.Area.FirstColumn && column <= merge.Area.LastColumn) {
                return &merge;
            }
        }
        return nullptr;
    }

    // Frees what is still held and marks it as gone, so a second call does nothing. After Close
    // just the file is left to release. The workbook goes first, while its file still exists.
    void Discard() noexcept {
        if (m_workbook != nullptr) {
            lxw_workbook_free(m_workbook);
            m_workbook = nullptr;
        }
        if (m_fd >= 0) {
            ::close(std::exchange(m_fd, -1));
        }
        if (m_named) {
            ::unlink(m_file.c_str());
            m_named = false;
        }
    }

    // A reference, so the writer must go before the sheet does. Start and Quit reset them in that
    // order.
    TSheet& m_sheet;
    std::string m_folder;
    // The workbook's file: the unnamed one's descriptor, or its name (m_named).
    int m_fd = -1;
    std::string m_file;
    bool m_named = false;
    lxw_workbook* m_workbook = nullptr;
    lxw_worksheet* m_worksheet = nullptr;
    // By index of the sheet's format table; null until first used.
    std::vector<lxw_format*> m_formats;
    // The merged areas over the row being written.
    std::vector<TMerge> m_merges;
};

namespace {

// Copies the file `written` into the descriptor, raising SaveFailed with `fileName`.
void CopyInto(const std::string& written, int fd, const std::string& fileName) {
    // Opening the file by name gives a descriptor that reads from the start, wherever the writing
    // left off.
    TFileDescriptor source(::open(written.c_str(), O_RDONLY | O_CLOEXEC));
    if (source.Get() < 0) {
        const int code = errno;
        SaveFailed(fileName, std::strerror(code), code);
    }
    // Copies in blocks of 64 KiB. A short read is fine, as the loop goes by what it got; an
    // interrupted one is repeated, and 0 bytes mean the end.
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const ssize_t got = ::read(source.Get(), buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            const int code = errno;
            SaveFailed(fileName, std::strerror(code), code);
        }
        if (got == 0) {
            return;
        }
        if (const int code = WriteFully(fd, buffer.data(), static_cast<std::size_t>(got));
            code != 0) {
            SaveFailed(fileName, std::strerror(code), code);
        }
    }
}

// Puts the closed workbook `written` in the place of `target` (a file-system name), raising
// SaveFailed with `fileName` when it cannot: copied into a file that takes the target's name
// when complete (TPendingFile).
void CopyIntoPlace(const std::string& written, const std::string& target,
                   const std::string& fileName) {
    // Optional so that the file can be made inside the try block and outlive it. The catch raises
    // the error again under the name the caller gave.
    std::optional<TPendingFile> file;
    try {
        file.emplace(target);
    } catch (const EOSError& e) {
        SaveFailed(fileName, std::strerror(e.ErrorCode()), e.ErrorCode());
    }
    CopyInto(written, file->Descriptor(), fileName);
    // Reached after a complete copy; a failure in CopyInto leaves before the target is replaced.
    if (const int code = file->Replace(); code != 0) {
        SaveFailed(fileName, std::strerror(code), code);
    }
}

} // namespace

TqvXlsxWorkbook::TqvXlsxWorkbook() = default;

TqvXlsxWorkbook::~TqvXlsxWorkbook() = default;

// Begins an empty sheet and drops an unfinished one. The writer goes first because it refers to
// the old sheet.
void TqvXlsxWorkbook::Start() {
    m_writer.reset();
    m_sheet = std::make_unique<TSheet>();
}

// Call this before rows are written: library formats already made keep the setting they were made
// with.
void TqvXlsxWorkbook::SetWrapText(bool wrap) {
    m_sheet->Wrap = wrap;
}

void TqvXlsxWorkbook::SetVisible(bool visible) {
    m_sheet->Visible = visible;
}

void TqvXlsxWorkbook::SetRange(const std::string& first, const std::string& last) {
    // Parsed into a local area, so a name that fails leaves the current range as it was.
    TSheet::TArea area;
    if (!ParseCellName(first, area.FirstColumn, area.FirstRow) ||
        !ParseCellName(last, area.LastColumn, area.LastRow)) {
        throw Exception("The range " + first + ":" + last + " lies outside the sheet");
    }
    // The corners may come in either order: "C5" and "A2" give columns 1 to 3 and rows 2 to 5.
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

// The height goes out together with the row, so it is refused once the row is written. Setting row
// 4 first fills rows 1 to 3 with -1, none set.
void TqvXlsxWorkbook::SetRowHeight(int row, double height) {
    if (row < m_sheet->FirstRow) {
        throw Exception("Row " + std::to_string(row) + " of the sheet is written already");
    }
    std::vector<double>& heights = m_sheet->Heights;
    if (heights.size() < static_cast<std::size_t>(row)) {
        heights.resize(static_cast<std::size_t>(row), -1);
    }
    heights[static_cast<std::size_t>(row) - 1] = height;
}
// The page starts with this row. SaveAs passes row - 1, because the library names the row above
// the break: 21 becomes 20, a break between rows 20 and 21.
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

// A code outside 1 to 68 becomes 0, which leaves the library's default paper.
void TqvXlsxWorkbook::SetPaperSize(int paperSize) {
    m_sheet->PaperSize = paperSize >= 1 && paperSize <= kLastWorkbookPaper ? paperSize : 0;
}

void TqvXlsxWorkbook::SetFitToPagesWide(int pages) {
    m_sheet->PagesWide = std::max(pages, 0);
}

void TqvXlsxWorkbook::Merge() {
    const TSheet::TArea& range = m_sheet->Range;
    // A single cell is skipped, as the library refuses to merge one.
    if (range.FirstColumn != range.LastColumn || range.FirstRow != range.LastRow) {
        // Called for its effect: it raises an error if the row is written already, and makes the
        // row so that the writer finds it when it takes the area's format.
        m_sheet->Row(range.FirstRow);
        m_sheet->PendingMerges.emplace(range.FirstRow, range);
    }
}

void TqvXlsxWorkbook::SetFontName(const std::string& name) {
    const std::uint16_t index = TSheet::Name(m_sheet->FontNames, name);
    m_sheet->ChangeRange([index](TCellFormat& f) { f.FontName = index; });
}

void TqvXlsxWorkbook::SetFontSize(int size) {
    // Limited to the sizes Excel accepts, 1 to 409 points.
    const auto points = static_cast<std::int16_t>(std::clamp(size, 1, 409));
    m_sheet->ChangeRange([points](TCellFormat& f) { f.FontSize = points; });
}

void TqvXlsxWorkbook::SetFontColor(int color) {
    m_sheet->ChangeRange([color](TCellFormat& f) { f.FontColor = color; });
}

// Replaces all three styles at once, unlike borders, which add up.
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
    // A reference to the range that SetEdge narrows for a while. The line number is passed by
    // value, so it doesn't change with it.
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
    // The mask keeps the colour from being negative, which would mean no fill.
    m_sheet->ChangeRange([color](TCellFormat& f) { f.FillColor = color & 0xFFFFFF; });
}

void TqvXlsxWorkbook::SetNumberFormat(const std::string& format) {
    const std::uint16_t index = TSheet::Name(m_sheet->NumberFormats, format);
    m_sheet->ChangeRange([index](TCellFormat& f) { f.NumberFormat = index; });
}

// Writes the part where the array and the range overlap. For the range B2:D3 and an array of 2
// rows by 5 columns, three columns are taken and land at indexes 1 to 3 of each row; the other two
// are dropped. Range cells beyond a smaller array keep their values.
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
    // The top-left cell of the range anchors the picture. Width and Height stay at -1 until
    // SetPictureSize is called.
    m_sheet->Pictures.push_back({m_sheet->Range.FirstColumn, m_sheet->Range.FirstRow, png});
}

void TqvXlsxWorkbook::SetPictureSize(int index, double width, double height) {
    // Pictures are numbered from 1 in the order they were pasted.
    if (index < 1 || index > static_cast<int>(m_sheet->Pictures.size())) {
        throw Exception("The sheet has no picture " + std::to_string(index));
    }
    TSheet::TPicture& picture = m_sheet->Pictures[static_cast<std::size_t>(index) - 1];
    picture.Width = width;
    picture.Height = height;
}

// Lets a long report release its rows as it goes. Afterwards rows up to `lastRow` can't be
// formatted, filled or given a height: those calls raise an error.
void TqvXlsxWorkbook::CompleteRows(int lastRow) {
    if (!m_writer) {
        m_writer = std::make_unique<TWriter>(*m_sheet);
    }
    m_writer->WriteRows(lastRow);
}

void TqvXlsxWorkbook::Quit() {
    m_writer.reset();
    m_sheet.reset();
}

void TqvXlsxWorkbook::SaveAs(const std::string& fileName) {
    TSheet& sheet = *m_sheet;
    if (!m_writer) {
        m_writer = std::make_unique<TWriter>(sheet);
    }
    TWriter& writer = *m_writer;
    // Fetched here because Close clears the writer's pointer.
    lxw_worksheet* worksheet = writer.Worksheet();
    {
        // The workbook's writer goes however the save ends: a later save starts a new one.
        TOnExit done([this] { m_writer.reset(); });
        // The rows go first; the settings below are kept by the library until the workbook is
        // closed, so they may follow.
        writer.WriteRows(sheet.LastRow());
        if (sheet.Orientation == xlLandscape) {
            worksheet_set_landscape(worksheet);
        }
        // SetPageSetup sets the four margins together, so the first one speaks for all.
        if (sheet.Margins[0] >= 0) {
            worksheet_set_margins(
                worksheet, sheet.Margins[0] / kPointsPerInch, sheet.Margins[1] / kPointsPerInch,
                sheet.Margins[2] / kPointsPerInch, sheet.Margins[3] / kPointsPerInch);
        }
        if (sheet.PaperSize > 0) {
            worksheet_set_paper(worksheet, static_cast<std::uint8_t>(sheet.PaperSize));
        }
        if (sheet.PagesWide > 0) {
            // As tall as the rows need.
            worksheet_fit_to_pages(worksheet, static_cast<std::uint16_t>(sheet.PagesWide), 0);
        }
        for (const auto& [column, width] : sheet.ColumnWidths) {
            Check(worksheet_set_column(worksheet, static_cast<lxw_col_t>(column - 1),
                                       static_cast<lxw_col_t>(column - 1), width, nullptr));
        }
        std::vector<lxw_row_t> breaks;
        // In ascending order, so beyond the limit it is the lowest breaks of the sheet that are
        // dropped.
        for (int row : sheet.PageBreaks) {
            if (breaks.size() == kMaxRowBreaks) {
                break;
            }
            breaks.push_back(static_cast<lxw_row_t>(row - 1));
        }
        if (!breaks.empty()) {
            // The library reads the list up to a zero.
            breaks.push_back(0);
            Check(worksheet_set_h_pagebreaks(worksheet, breaks.data()));
        }
        for (const TSheet::TPicture& picture : sheet.Pictures) {
            lxw_image_options options{};
            const auto [width, height] = PngSize(picture.Png);
            // The wanted size over the natural one, for each direction by itself: 200 pixels are
            // 150 points, so a width of 75 gives 0.5. Without a wanted size or a readable one the
            // scale stays 1.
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
        // Closing makes the library put the file together, so the copy has to wait for it.
        if (lxw_error error = writer.Close(); error != LXW_NO_ERROR) {
            SaveFailed(fileName, lxw_strerror(error), 0);
        }
        // The file system gets the converted name, while messages keep the caller's.
        CopyIntoPlace(writer.File(), AnsiToFileName(fileName), fileName);
    }
    // Reached after a successful save, when the writer and its temporary file are gone; a failed
    // save leaves by exception.
    if (sheet.Visible) {
        OpenDocument(fileName);
    }
}
