// The spreadsheet export of the rules report (its bands as the template lays them out:
// page header with title and column captions, group header per rule, one data row per
// record, group footer with the sums, the total at the end), fed page by page into the
// filter and saved as a workbook, against writing the same cells, formats, rows,
// columns, merged areas and page breaks with libxlsxwriter directly, in the same run.
// Then the export of half the records, to see how the time grows with the rows. Before
// both, the peak resident memory of a process exporting the report, each page's objects
// made for its replay only, at half the records and at all of them.
//
// Usage: bench_excel_export [records] [rounds]. Runs headless; each side gets a warm-up
// round and then `rounds` rounds, the order alternating; medians. The ratios are the
// export's time over the direct writing's, and the full export's over the half one's.
#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <tuple>
#include <unistd.h>
#include <vector>
#include <xlsxwriter.h>

#include "bench/BenchRounds.h"
#include "platform/core/AnsiText.h"
#include "platform/core/NumberText.h"
#include "report/QV_Class_Views.h"
#include "report_ui/qvOLEExl.h"
#include "report_ui/qvOLEExl_Values.h"

namespace {

// The template's columns: left edges and widths of its text objects.
constexpr int kTitleLeft = 30;
constexpr int kTitleWidth = 696;
constexpr int kRuleLeft = 164;
constexpr int kRuleWidth = 160;
constexpr int kGroupWidth = 250;
constexpr int kIpLeft = 324;
constexpr int kReceivedLeft = 424;
constexpr int kSentLeft = 524;
constexpr int kCellWidth = 100;
constexpr int kSentWidth = 118;
constexpr int kRowHeight = 20;
// Where the data bands start under the page header, and where a page ends.
constexpr int kBandsTop = 107;
constexpr int kPageBottom = 1080;
constexpr int kRecordsPerRule = 50;

enum TKind { kTitle, kCaptions, kGroup, kData, kSums, kTotal };

// One band printed on a page: its kind, its top on the page and its texts.
struct TBand {
    TKind Kind;
    int Top;
    std::vector<std::string> Texts;
};

std::string Megabytes(double bytes) {
    return FormatFloat("#,##0.00", bytes / 1048576);
}

// The pages of the report over `records` made-up records, as band lists, handed to
// `onPage` one by one as they are made.
void RulesReport(int records, const std::function<void(std::vector<TBand>&)>& onPage) {
    std::mt19937 random(20261212);
    std::vector<TBand> page;
    int y = kPageBottom;
    auto place = [&](TKind kind, std::vector<std::string> texts) {
        if (y + kRowHeight > kPageBottom) {
            if (!page.empty()) {
                onPage(page);
                page.clear();
            }
            page.push_back({kTitle, 36, {Utf8ToAnsi("Отчет по правилам и IP источника")}});
            page.push_back({kCaptions,
                            87,
                            {"RULE", Utf8ToAnsi("IP источника"), Utf8ToAnsi("Получено, Мб"),
                             Utf8ToAnsi("Отправлено, мб")}});
            y = kBandsTop;
        }
        page.push_back({kind, y, std::move(texts)});
        y += kRowHeight;
    };
    double received = 0;
    double sent = 0;
    double totalReceived = 0;
    double totalSent = 0;
    for (int r = 0; r < records; ++r) {
        if (r % kRecordsPerRule == 0) {
            place(kGroup, {"rule-" + IntToStr(r / kRecordsPerRule)});
        }
        const double in = static_cast<double>(random() % 4000000000U);
        const double out = static_cast<double>(random() % 400000000U);
        received += in;
        sent += out;
        place(kData, {"10." + IntToStr(random() % 256) + "." + IntToStr(random() % 256) + "." +
                          IntToStr(random() % 256),
                      Megabytes(in), Megabytes(out)});
        if (r % kRecordsPerRule == kRecordsPerRule - 1 || r == records - 1) {
            place(kSums, {Megabytes(received), Megabytes(sent)});
            totalReceived += received;
            totalSent += sent;
            received = sent = 0;
        }
    }
    place(kTotal, {Utf8ToAnsi("ВСЕГО:"), Megabytes(totalReceived), Megabytes(totalSent)});
    onPage(page);
}

// All pages of the report over `records` records.
std::vector<std::vector<TBand>> RulesReport(int records) {
    std::vector<std::vector<TBand>> pages;
    RulesReport(records, [&](std::vector<TBand>& page) { pages.push_back(std::move(page)); });
    return pages;
}

// A band's text objects: left edge, width, text index, bold, size, alignment, frame.
struct TCell {
    int Left;
    int Width;
    std::size_t Text;
    bool Bold;
    int Size;
    int Alignment;
    int Frame;
};

std::vector<TCell> CellsOf(TKind kind) {
    switch (kind) {
    case kTitle:
        return {{kTitleLeft, kTitleWidth, 0, true, 16, 2, 0}};
    case kCaptions:
        return {{kRuleLeft, kRuleWidth, 0, true, 10, 0, 15},
                {kIpLeft, kCellWidth, 1, true, 10, 0, 15},
                {kReceivedLeft, kCellWidth, 2, true, 10, 1, 15},
                {kSentLeft, kSentWidth, 3, true, 10, 1, 15}};
    case kGroup:
        return {{kRuleLeft, kGroupWidth, 0, true, 12, 0, 0}};
    case kData:
        return {{kIpLeft, kCellWidth, 0, false, 10, 0, 15},
                {kReceivedLeft, kCellWidth, 1, false, 10, 1, 15},
                {kSentLeft, kSentWidth, 2, false, 10, 1, 15}};
    case kSums:
        return {{kReceivedLeft, kCellWidth, 0, true, 10, 1, 15},
                {kSentLeft, kSentWidth, 1, true, 10, 1, 15}};
    case kTotal:
        return {{kIpLeft, kCellWidth, 0, true, 10, 0, 15},
                {kReceivedLeft, kCellWidth, 1, true, 10, 1, 15},
                {kSentLeft, kSentWidth, 2, true, 10, 1, 15}};
    }
    return {};
}

int BandHeight(TKind kind) {
    return kind == kTitle ? 36 : kRowHeight;
}

// A page's objects as the replay hands them to the filter.
std::vector<std::unique_ptr<TqvView>> PageObjects(const std::vector<TBand>& page) {
    std::vector<std::unique_ptr<TqvView>> objects;
    for (const TBand& band : page) {
        for (const TCell& cell : CellsOf(band.Kind)) {
            auto memo = std::make_unique<TqvMemoView>();
            memo->SetBounds(cell.Left, band.Top, cell.Width, BandHeight(band.Kind));
            memo->Memo.SetText(band.Texts[cell.Text]);
            memo->Font.SetSize(cell.Size);
            memo->Font.SetStyle(cell.Bold ? TFontStyles{fsBold} : TFontStyles{});
            memo->Alignment = cell.Alignment;
            memo->FrameTyp = static_cast<std::uint16_t>(cell.Frame);
            objects.push_back(std::move(memo));
        }
    }
    return objects;
}

std::vector<std::vector<std::unique_ptr<TqvView>>>
Objects(const std::vector<std::vector<TBand>>& pages) {
    std::vector<std::vector<std::unique_ptr<TqvView>>> objects;
    for (const std::vector<TBand>& page : pages) {
        objects.push_back(PageObjects(page));
    }
    return objects;
}

void FeedPage(TqvOLEExcelExport& filter, const std::vector<std::unique_ptr<TqvView>>& page) {
    filter.OnBeginPage();
    for (const std::unique_ptr<TqvView>& view : page) {
        filter.OnData(view->Left, view->Top, view.get());
    }
    filter.OnEndPage();
}

double ExportSeconds(const std::vector<std::vector<std::unique_ptr<TqvView>>>& pages,
                     const std::string& file) {
    const Clock::time_point start = Clock::now();
    TqvOLEExcelExport filter;
    filter.ShowDialog = false;
    filter.OnBeginDoc();
    for (const auto& page : pages) {
        FeedPage(filter, page);
    }
    filter.OnEndDoc();
    filter.FinishExport(file);
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The peak resident memory (MiB) of a process of its own that exports the report over
// `records` records, each page's objects made as the replay makes them and gone after it;
// with 0 records, of the process that exports nothing.
double ExportPeakMemory(int records, const std::string& file) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (records > 0) {
            TqvOLEExcelExport filter;
            filter.ShowDialog = false;
            filter.OnBeginDoc();
            RulesReport(records,
                        [&](std::vector<TBand>& page) { FeedPage(filter, PageObjects(page)); });
            filter.OnEndDoc();
            filter.FinishExport(file);
        }
        ::_exit(0);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || ::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "the export's process failed\n");
        std::exit(1);
    }
    return static_cast<double>(usage.ru_maxrss) / 1024;
}

// The same sheet written directly: the grid's rows and columns, every cell of every row
// with its format (blank cells with the plain one), the merged title and group cells, the
// page breaks, and the numbers as numbers.
double DirectSeconds(const std::vector<std::vector<TBand>>& pages, const std::string& file) {
    const Clock::time_point start = Clock::now();
    const std::vector<int> columns{kTitleLeft,
                                   kRuleLeft,
                                   kIpLeft,
                                   414,
                                   kReceivedLeft,
                                   kSentLeft,
                                   kSentLeft + kSentWidth,
                                   kTitleLeft + kTitleWidth};
    // The rows: every band's top and bottom on the stacked pages.
    std::vector<int> rows;
    std::vector<int> pageEnds;
    int offset = 0;
    for (const std::vector<TBand>& page : pages) {
        int bottom = offset;
        for (const TBand& band : page) {
            rows.push_back(band.Top + offset);
            rows.push_back(band.Top + offset + BandHeight(band.Kind));
            bottom = std::max(bottom, band.Top + offset + BandHeight(band.Kind));
        }
        pageEnds.push_back(bottom);
        offset = bottom;
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    auto rowOf = [&](int y) {
        return static_cast<lxw_row_t>(std::lower_bound(rows.begin(), rows.end(), y) - rows.begin());
    };
    auto columnOf = [&](int x) {
        return static_cast<lxw_col_t>(std::lower_bound(columns.begin(), columns.end(), x) -
                                      columns.begin());
    };

    lxw_workbook_options options{};
    lxw_workbook* workbook = workbook_new_opt(file.c_str(), &options);
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, nullptr);
    std::map<std::tuple<bool, int, int, int, bool>, lxw_format*> formats;
    auto format = [&](bool bold, int size, int alignment, int frame, bool number) {
        lxw_format*& made = formats[{bold, size, alignment, frame, number}];
        if (made == nullptr) {
            made = workbook_add_format(workbook);
            format_set_text_wrap(made);
            format_set_font_name(made, "Arial");
            format_set_font_size(made, size);
            if (bold) {
                format_set_bold(made);
            }
            format_set_align(made, alignment == 1   ? LXW_ALIGN_RIGHT
                                   : alignment == 2 ? LXW_ALIGN_CENTER
                                                    : LXW_ALIGN_LEFT);
            format_set_align(made, LXW_ALIGN_VERTICAL_TOP);
            if (frame != 0) {
                format_set_border(made, LXW_BORDER_THIN);
            }
            if (number) {
                format_set_num_format(made, "#,##0.00");
            }
        }
        return made;
    };
    const auto lastColumn = static_cast<lxw_col_t>(columns.size() - 2);
    for (lxw_col_t c = 0; c <= lastColumn; ++c) {
        worksheet_set_column(sheet, c, c, (columns[c + 1] - columns[c]) / 8.0, nullptr);
    }
    // Every cell once: a text, a number or a formatted blank.
    struct TSheetCell {
        const std::string* Text = nullptr;
        bool Number = false;
        lxw_format* Format = nullptr;
    };
    std::vector<std::vector<TSheetCell>> cells(rows.size(),
                                               std::vector<TSheetCell>(lastColumn + 1));
    offset = 0;
    for (std::size_t p = 0; p < pages.size(); ++p) {
        for (const TBand& band : pages[p]) {
            const lxw_row_t row = rowOf(band.Top + offset);
            for (const TCell& cell : CellsOf(band.Kind)) {
                const lxw_col_t column = columnOf(cell.Left);
                const bool number = cell.Alignment == 1 && band.Kind != kCaptions;
                lxw_format* shown =
                    format(cell.Bold, cell.Size, cell.Alignment, cell.Frame, number);
                if (band.Kind == kTitle || band.Kind == kGroup) {
                    const lxw_col_t last = band.Kind == kTitle ? lastColumn : column + 1;
                    worksheet_merge_range(sheet, row, column, row, last, "", shown);
                }
                cells[row][column] = {&band.Texts[cell.Text], number, shown};
            }
        }
        offset = pageEnds[p];
    }
    lxw_format* blank = format(false, 10, 0, 0, false);
    for (std::size_t r = 0; r + 1 < rows.size(); ++r) {
        const auto row = static_cast<lxw_row_t>(r);
        worksheet_set_row(sheet, row, (rows[r + 1] - rows[r]) / 1.3, nullptr);
        for (lxw_col_t c = 0; c <= lastColumn; ++c) {
            const TSheetCell& cell = cells[r][c];
            if (cell.Text == nullptr) {
                worksheet_write_blank(sheet, row, c, blank);
            } else if (cell.Number) {
                std::optional<TqvCellNumber> value = ReadCellNumber(*cell.Text);
                worksheet_write_number(sheet, row, c, value ? value->Value : 0, cell.Format);
            } else {
                worksheet_write_string(sheet, row, c, AnsiToUtf8(*cell.Text).c_str(), cell.Format);
            }
        }
    }
    std::vector<lxw_row_t> breaks;
    for (int end : pageEnds) {
        if (breaks.size() < 1023) {
            breaks.push_back(rowOf(end) + 1);
        }
    }
    breaks.push_back(0);
    worksheet_set_h_pagebreaks(sheet, breaks.data());
    if (workbook_close(workbook) != LXW_NO_ERROR) {
        std::fprintf(stderr, "the direct workbook was not written\n");
        std::exit(1);
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    const int records = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    const std::string folder =
        (std::filesystem::temp_directory_path() / ("bench-excel-" + std::to_string(::getpid())))
            .string();
    std::filesystem::create_directories(folder);

    // Measured first, while this process holds nothing of the report that a child would
    // count as its own.
    const double idlePeak = ExportPeakMemory(0, folder + "/none.xlsx");
    const double halfPeak = ExportPeakMemory(records / 2, folder + "/half.xlsx");
    const double fullPeak = ExportPeakMemory(records, folder + "/export.xlsx");
    TBounds bounds;
    std::printf("peak resident memory of a process exporting %d records %.1f MiB, %d records "
                "%.1f MiB %s, none %.1f MiB\n",
                records / 2, halfPeak, records, fullPeak, bounds.AtMost(fullPeak, 20).c_str(),
                idlePeak);

    const std::vector<std::vector<TBand>> pages = RulesReport(records);
    const std::vector<std::vector<TBand>> halfPages = RulesReport(records / 2);
    const auto objects = Objects(pages);
    const auto halfObjects = Objects(halfPages);
    std::size_t count = 0;
    for (const auto& page : objects) {
        count += page.size();
    }
    std::printf("%d records: %zu pages, %zu text objects\n", records, pages.size(), count);

    const auto [exportTime, directTime] = AlternatingMedians(
        rounds, [&] { return ExportSeconds(objects, folder + "/export.xlsx"); },
        [&] { return DirectSeconds(pages, folder + "/direct.xlsx"); });
    std::printf("export %.3f s, direct libxlsxwriter %.3f s: ratio %.2f %s\n", exportTime,
                directTime, exportTime / directTime,
                bounds.AtMost(exportTime / directTime, 3.4).c_str());
    std::printf("file sizes: export %ju bytes, direct %ju bytes\n",
                static_cast<std::uintmax_t>(std::filesystem::file_size(folder + "/export.xlsx")),
                static_cast<std::uintmax_t>(std::filesystem::file_size(folder + "/direct.xlsx")));

    const auto [fullTime, halfTime] = AlternatingMedians(
        rounds, [&] { return ExportSeconds(objects, folder + "/export.xlsx"); },
        [&] { return ExportSeconds(halfObjects, folder + "/half.xlsx"); });
    std::printf("export of %d records %.3f s, of %d %.3f s: ratio %.2f %s\n", records, fullTime,
                records / 2, halfTime, fullTime / halfTime,
                bounds.AtMost(fullTime / halfTime, 2.3).c_str());
    std::filesystem::remove_all(folder);
    return bounds.Result();
}
